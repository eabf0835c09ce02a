// What the match flow reads and writes of the match settings block: the
// option word, the game mode and game type bytes, the league context and the
// statistics the end of a match needs. The settings block fills it.
#pragma once

#include <cstdint>

// Per-player match statistics, as far as the three stars read them.
struct PlayerMatchStats {
    std::int32_t goals = 0;
    std::int32_t assists = 0;
    std::uint8_t stat7 = 0;
    std::uint8_t stat13 = 0;
    std::uint32_t flags = 0;       // bits 18 and 19 count towards a star
    std::int32_t saves = 0;        // goalies
    std::int32_t goalsagainst = 0; // goalies
    std::int32_t timeplayed = 0;   // 0: never played
};

struct TeamMatchStats {
    std::int32_t goalsfor = 0;
    std::int32_t goalsagainst = 0;
};

struct MatchSettings {
    std::uint32_t optionword = 0;
    std::uint8_t gamemode = 0;              // the set-up block's game-mode byte (offset 3484)
    std::uint8_t gametype = 0;              // league game type 1..5
    std::uint8_t leaguecontext[2] = {0, 0}; // byte 11 of each side's league context
    std::int32_t connectionmode = 0;
    std::int32_t snapshotsuppress = 0;
    PlayerMatchStats players[2][20];
    TeamMatchStats teams[2];
    std::int32_t stars[3] = {-1, -1, -1}; // team x 20 + player
    std::uint8_t overtime = 0;
};

MatchSettings& MATCHSET_Get();
void MATCHSET_Reset();

// The option word's fields.
inline std::uint32_t GAMEOPT_Field(std::uint32_t word, int lo, int width) {
    return (word >> lo) & ((1u << width) - 1);
}
std::uint32_t GAMEOPT_GetWord();
void GAMEOPT_SetWord(std::uint32_t word); // the command-20 path
int GAMEOPT_GetClockSpeed();              // stored value 0..15
int GAMEOPT_GetOvertimeMode();            // 0..5
int GAMEOPT_GetRefType();
bool GAMEOPT_ExtraAttackerRule();
std::int32_t GAMEOPT_GetFrequencyThreshold();
