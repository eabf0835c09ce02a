// The scoreboard snapshot the director keeps for the arena's scoreboard: the
// teams' goals and shots, the displayed clock and period, and the five
// penalties nearest to ending per team. Refreshed at a game or period start
// and once per clock second while the clock runs; the scoreboard only reads
// it. The layout is fixed: 43 bytes.
#pragma once

#include <cstdint>

struct ScoreboardSnapshot {
    std::uint8_t stats[4];       // low bytes: team 0 and 1 statistic word 1, then word 0
    std::uint8_t minutes;        // displayed minutes
    std::uint8_t seconds;        // low byte of the displayed time
    std::uint8_t tenths;         // 0..9
    std::uint8_t period;         // at most 3
    std::uint8_t number[10];     // penalty entries: team 0's five, then team 1's
    std::uint8_t penMinutes[10]; // their minutes left
    std::uint8_t penSeconds[10]; // and seconds
    std::uint8_t zero[5];
};
static_assert(sizeof(ScoreboardSnapshot) == 43);

// One team's penalty entry: the skater's number and the seconds left on his
// running penalties; 9999 seconds for a skater without one.
struct PenaltyEntry {
    std::int32_t seconds;
    std::int32_t number;
};
// The team's five entries nearest to ending, by seconds then number.
void DIR_TopIceTimes(int team, PenaltyEntry (&out)[5]);
void DIR_SnapshotStats();
const ScoreboardSnapshot* DIR_GetSnapshot();
// The render set-up clears it.
void DIR_ClearSnapshot();
