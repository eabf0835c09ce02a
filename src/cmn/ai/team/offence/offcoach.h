// The team statistics record, the per-team counters kept from the match's
// events, and the shoot-out results round by round.
#pragma once

#include <cstddef>
#include <cstdint>

struct Skater;
struct MatchEvent;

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
// id: EV_QUICK_SHOT, EV_PASS_RECEIVED, EV_PASS, EV_SHOT_FLAGGED, EV_HIT or
// EV_ZONE_ENTRY; any other counts nothing.
void OFFCOACH_CountEvent(int team, int id);
void OFFCOACH_CountAdvantage(int team); // the team gains a skater advantage
void OFFCOACH_ZoneSecond(int team);     // a second with its carrier in the zone
void OFFCOACH_PowerPlaySecond();        // for the team with more skaters allowed

// The player statistics record's places as the team AI writes them (the
// record is GamePlayerStats; skaters and goalies share its 20 bytes).
enum PlayerStatPlace : int {
    PSTAT_SECONDS = 0,             // 16-bit, both
    PSTAT_SHOTS_AGAINST = 2,       // goalie, 16-bit: shots on his goal, goals included
    PSTAT_GOALS = 2,               // skater
    PSTAT_ASSISTS = 3,             // skater
    PSTAT_PENALTY_MINUTES = 4,     // skater
    PSTAT_GOALIE_GOALS = 4,        // goalie
    PSTAT_PLUS_MINUS = 5,          // skater, signed
    PSTAT_GOALIE_ASSISTS = 5,      // goalie
    PSTAT_PP_GOALS = 6,            // skater
    PSTAT_GOALS_AGAINST = 6,       // goalie
    PSTAT_SH_GOALS = 7,            // skater
    PSTAT_EMPTY_NET_AGAINST = 7,   // goalie, conceded while pulled
    PSTAT_FIRST_FLAGS = 8,         // skater, 32-bit
    PSTAT_OF_RECORD = 8,           // goalie: 1 = goalie of record
    PSTAT_GOALIE_PENALTY_MIN = 10, // goalie
    PSTAT_SECOND_FLAGS = 12,       // skater, 32-bit (the stars' flag word)
    PSTAT_SHOTS = 12,              // skater: shots on goal, the flag word's low byte
    PSTAT_HITS = 13,               // skater: hits given, the flag word's second byte
    PSTAT_CONCEDE_WORD = 12,       // goalie, 16-bit
    PSTAT_GOALIE_SHOT_WORD = 14,   // goalie, 16-bit
    PSTAT_SHOT_WORD = 16,          // skater, 32-bit
};

// The record of event 84 (a shoot-out goal): the attempt counter, the time.
struct ShootoutGoalEvent {
    std::int32_t attempt;
    std::int32_t time;
};

// The offence coach's statistics handlers join the match's broadcaster
// (priority -1, after the events module's own subscribers). The match start
// calls it once, right after it creates the broadcaster; without one it
// subscribes nothing. The shot handler listens to the shot-on-goal
// statistic (21).
void OFFCOACH_Subscribe();

// Goalie pulls of the team brain.
struct Coach;
// Trailing by one late in the third period (a fresh draw each call that gets
// to the clock test) with the puck deep enough when the team has it, and no
// delayed call waiting against the team.
bool COACH_ShouldPullGoalie(Coach* coach);
// Play on, the team carries the puck in its attacking zone, the goalie in net.
bool COACH_CanPullNow(const Coach* coach);
void COACH_PullGoalieAtFaceoff(Coach* coach);
void COACH_PullGoalieInPlay(Coach* coach);

// Shoot-out results: per team rounds 0..5 (0 not taken, 1 scored, 2 missed)
// and the rounds scored.
void SHOOTOUT_Reset();
std::uint8_t SHOOTOUT_GetResult(int team, int round); // round 6: the total
void SHOOTOUT_StartSuddenDeath();
void SHOOTOUT_RecordGoal(std::int32_t attempt);
void SHOOTOUT_RecordMiss(std::int32_t attempt);
// The attempt's line-ups: every on-ice entry emptied, the shooting team's
// (attempt & 1) shooter of slot (attempt mod 10) / 2 at centre (entry 6t + 1,
// code 4) and remembered as the shooter, the other team's starting goalie in
// his net.
void SHOOTOUT_SetupAttempt(std::int32_t attempt);
// The remembered shooter and the other team's goalie placed again, nobody
// else; nothing without a remembered shooter.
void SHOOTOUT_RestoreShooter();

// The file's state carried from tick to tick (the shoot-out rounds), one block for the
// whole-state walk.
struct StateBlock;
StateBlock OFFCOACH_ShootoutState(int index);
