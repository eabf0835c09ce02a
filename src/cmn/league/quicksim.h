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

// The team result block of a side in the set-up block.
enum QuickSimTeamStat : int {
    QSTAT_SHOTS = 0,
    QSTAT_GOALSFOR = 2,
    QSTAT_GOALSAGAINST = 4,
    QSTAT_SHGOALS = 6,
    QSTAT_SHGOALSAGAINST = 8,
    QSTAT_FACEOFFSWON = 10,
    QSTAT_PPOPPORTUNITIES = 12,
    QSTAT_PPGOALS = 14,
    QSTAT_PPGOALSAGAINST = 16,
    QSTAT_SHOTSBYPERIOD = 18, // four bytes: periods 1..3 and overtime
    QSTAT_GOALSBYPERIOD = 22, // likewise
};
// A 16-bit field of the block (offsets 0..16).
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
