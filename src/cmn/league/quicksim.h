// The quick simulation: a league game nobody watches is settled in one call
// from the set-up block of the simulation executor. It draws every chance
// from the program-wide C-style generator, reseeded from the set-up's game
// number and seed word at the start, in a fixed order, so one set-up always
// gives one result: score with overtime and shoot-out, shots by period, goal
// events, plus/minus, penalties, faceoffs, ice time, goalie lines with a
// possible change and the decisions, injuries and the three stars. The league
// records the result as it records a played game.
#pragma once

#include <cstdint>

class CGameExecutor;
struct GameData;

// Kinds of game events (byte 3 of an entry).
enum QuickSimEvent : std::uint8_t {
    QSEV_GOAL = 0x20,
    QSEV_POWERPLAYGOAL = 0x21,
    QSEV_SHORTHANDEDGOAL = 0x22,
    QSEV_PERIOD = 0x40, // a period marker: 3 overtime, 255 shoot-out
};
constexpr std::uint8_t QUICKSIM_NOPLAYER = 20; // scorer or assist slot of nobody
constexpr std::uint8_t QUICKSIM_OVERTIME = 3;
constexpr std::uint8_t QUICKSIM_SHOOTOUT = 255;

// Plays the game of the executor's set-up and fills its result half (which
// it clears first).
void QUICKSIM_PlayGame(CGameExecutor* executor);

// The 16-bit words of a side's team statistics record in the set-up block,
// where the match keeps them too (little-endian byte offsets).
enum QuickSimTeamStat : int {
    QSTAT_GOALSFOR = 2,
    QSTAT_GOALSAGAINST = 4,
    QSTAT_SHGOALS = 8,
    QSTAT_SHGOALSAGAINST = 10,
    QSTAT_EMPTYNETGOALS = 12, // the quick simulation scores none
    QSTAT_SHOTS = 16,
    QSTAT_PPOPPORTUNITIES = 20,
    QSTAT_PPGOALS = 22,
    QSTAT_PPGOALSAGAINST = 24,
    QSTAT_PENALTIES = 28,      // the match's; the quick simulation writes none
    QSTAT_PENALTYSECONDS = 30, // likewise
    QSTAT_GOALSBYPERIOD = 58,  // four bytes: periods 1..3 and overtime
};
// A 16-bit word of the record; 0 for an offset outside it.
std::int32_t QUICKSIM_GetTeamWord(const GameData& data, int side, int offset);

// The fields of a skater's game record that share packed words.
struct QuickSimSkaterLine {
    std::int32_t faceoffsTaken, faceoffsWon, extra2, extra3;
    std::int32_t shots, extra1, shootoutGoals, winningGoal, tyingGoal;
    std::int32_t injuryKind, injuryClass, misconduct, fight;
};
QuickSimSkaterLine QUICKSIM_GetSkaterLine(const GameData& data, int side, int player);

// Goalie game record bytes.
enum QuickSimGoalieByte : int {
    QGOALIE_ASSISTS = 5,
    QGOALIE_GOALSAGAINST = 6,
    QGOALIE_LOSTBYTWO = 7,
    QGOALIE_DECISION = 8,
    QGOALIE_STARTED = 9,
    QGOALIE_PENALTYMINUTES = 10,
    QGOALIE_CHANGED = 11,
};
std::int32_t QUICKSIM_GetGoalieByte(const GameData& data, int side, int goalie, int byte);
// Time played in seconds and shots against.
std::int32_t QUICKSIM_GetGoalieTime(const GameData& data, int side, int goalie);
std::int32_t QUICKSIM_GetGoalieShotsAgainst(const GameData& data, int side, int goalie);
