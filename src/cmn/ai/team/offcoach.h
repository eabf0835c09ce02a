// The team statistics record, the per-team counters kept from the match's
// events, and the shoot-out results round by round.
#pragma once

#include <cstddef>
#include <cstdint>

struct Skater;

// One per team in the match settings (92 bytes, little-endian words).
#pragma pack(push, 1)
struct TeamStatsRecord {
    std::uint16_t word0;
    std::uint16_t goalsFor;
    std::uint16_t goalsAgainst;
    std::uint16_t timesShortHanded;
    std::uint16_t shortHandedGoals;
    std::uint16_t shortHandedGoalsAgainst;
    std::uint16_t emptyNetGoals;
    std::uint16_t emptyNetGoalsAgainst;
    std::uint16_t shots;
    std::uint16_t zoneShots; // from inside the attacking zone
    std::uint16_t powerPlayOpportunities;
    std::uint16_t powerPlayGoals;
    std::uint16_t powerPlayGoalsAgainst;
    std::uint16_t powerPlaySeconds;
    std::uint16_t penalties;
    std::uint16_t penaltySeconds;
    std::uint16_t zoneSeconds;
    std::uint16_t count28;
    std::uint16_t count58; // never above count28
    std::uint16_t quickShotGoals;
    std::uint16_t count94;
    std::uint16_t latchGoals;
    std::uint16_t word44;
    std::uint16_t penaltyShotGoals;
    std::uint16_t count90;
    std::uint16_t count56;
    std::uint16_t count29;
    std::uint16_t words54[2]; // 54: the penalty shots awarded (match statistics)
    std::uint8_t periodGoals[4];
    std::uint8_t logScoringGoalie[10];
    std::uint8_t logConcedingGoalie[10];
    std::uint8_t logScorer[10]; // 255 when a goalie scored
};
#pragma pack(pop)
static_assert(sizeof(TeamStatsRecord) == 92);
static_assert(offsetof(TeamStatsRecord, goalsFor) == 2);
static_assert(offsetof(TeamStatsRecord, shots) == 16);
static_assert(offsetof(TeamStatsRecord, count29) == 52);
static_assert(offsetof(TeamStatsRecord, words54) == 54);
static_assert(offsetof(TeamStatsRecord, periodGoals) == 58);
static_assert(offsetof(TeamStatsRecord, logScorer) == 82);

// The per-controller statistics index of the player: his human controller,
// else -1 for team 0 and -2 for team 1.
std::int32_t COACH_GetStatIndex(const Skater* s);

// The counters of the team's events (the actor's team).
void OFFCOACH_CountShot(int team, bool insideZone);
void OFFCOACH_CountEvent(int team, int id); // 28, 29, 56, 58, 90, 94
void OFFCOACH_CountAdvantage(int team);     // the team gains a skater advantage
void OFFCOACH_ZoneSecond(int team);         // a second with its carrier in the zone
void OFFCOACH_PowerPlaySecond();            // for the team with more skaters allowed

// Shoot-out results: per team rounds 0..5 (0 not taken, 1 scored, 2 missed)
// and the rounds scored.
void SHOOTOUT_Reset();
std::uint8_t SHOOTOUT_GetResult(int team, int round); // round 6: the total
void SHOOTOUT_StartSuddenDeath();
void SHOOTOUT_RecordGoal(std::int32_t attempt);
void SHOOTOUT_RecordMiss(std::int32_t attempt);
