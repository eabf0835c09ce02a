// Penalties: the match penalty list.
#pragma once

#include <cstddef>
#include <cstdint>

struct Skater;

// The infraction list: what the referee called since the last whistle, at
// most 10 entries of bytes.
struct PenaltyRecord {
    std::uint8_t team;
    std::uint8_t player; // index in the team, 0..19
    std::uint8_t reason; // the infraction code
    std::uint8_t flags;  // severity: 2 minor, 4 double minor, 8 major, 16 misconduct; 0 cancelled
};
struct PenaltyList {
    static constexpr int kCapacity = 10;
    PenaltyRecord records[kCapacity];
    std::uint8_t count;
    std::uint8_t teampenalties[2]; // per team: called, or running after the whistle
    // Does nothing when full; counts the player's team only for his first
    // record. Returns the index of his earlier record, else -1.
    int Add(std::int32_t team, std::int32_t player, std::int32_t reason, std::int32_t flags);
};
static_assert(sizeof(PenaltyList) == 43);
PenaltyList& PENALTY_GetList();
// A called severity as the assessment reads it: 2, 4, 8 or 16 stay, 0 stays
// (nothing), any other value takes its highest known bit, else minor.
std::uint8_t PENALTY_MapSeverity(std::int32_t severity);

// One entry of the penalty log that the overlay and the commentary read.
struct PenaltyLogEntry {
    std::uint8_t handlePlus1; // 0 empty
    std::uint8_t flag;        // 1 when a teammate serves it
    std::uint8_t text[4];     // carried for the rules code
    std::uint8_t code;
    std::uint8_t severity;
};
static_assert(sizeof(PenaltyLogEntry) == 8);

// The record of event 72: the clock and up to five log entries (code 0 none).
#pragma pack(push, 1)
struct PenaltyLogEvent {
    std::int16_t secondsLeft;
    std::int16_t period;
    PenaltyLogEntry entries[5];
};
#pragma pack(pop)
static_assert(sizeof(PenaltyLogEvent) == 44);

// A team's player's penalty slot; only slot 0 runs, later slots wait.
struct PenaltySlot {
    std::uint8_t minor;  // 1 for a minor
    std::uint8_t counts; // 1 when it makes the team short-handed
    std::uint8_t active;
    std::uint8_t queue; // 0 running, else the place in the team's waiting stack
    std::int32_t secondsLeft;
};
static_assert(sizeof(PenaltySlot) == 8);

// The penalties, kept in the match state's AI book.
struct PenaltyBook {
    PenaltySlot slot[2][20][4];
    std::uint8_t stack[2];       // waiting penalties per team
    std::uint8_t released[2];    // minors released in the current assessment
    std::uint8_t allowedCopy[2]; // skaters allowed at the start of a tick
    std::uint8_t firstReleased;  // handle + 1 of the tick's first released player
    std::uint8_t outOfGame;      // handle + 1 of the last player sent out, for the overlay
    PenaltyList infractions;
    std::uint8_t boxed[4];     // handle + 1 of the first four sent to the box at a whistle
    std::uint8_t goalieServer; // handle + 1 of the last goalie penalty's server
    std::uint8_t goalieCode;   // and its code
};
static_assert(offsetof(PenaltyBook, infractions) == 1288);
static_assert(sizeof(PenaltyBook) == 1340);

PenaltyBook& PENALTY_Book();
void PENALTY_ClearBook();
// The referee's call against the player: appended to the infraction list
// while it has room. Returns the index of the player's earlier entry, else -1
// (also when the list is full and nothing is recorded).
int PENALTY_CallInfraction(const Skater* s, std::int32_t code, std::int32_t severity);
// At the whistle (not while a fight runs): the infraction list becomes
// penalties, players go to the box, the list empties.
void PENALTY_Assess();
// Enters a penalty of the player index 0..19 of the team; a goalie's is
// served by a teammate of the on-ice chain.
void PENALTY_Add(bool isMinor, std::int32_t seconds, int team, int index, bool counts,
                 std::int32_t code);
void PENALTY_AddGoaliePenalty(Skater* goalie, bool isMinor, std::int32_t seconds, bool counts,
                              std::int32_t code);
// The first minor called against the team scored on is cancelled.
void PENALTY_CancelMinor(int scoringTeam);
std::int32_t PENALTY_GetInfractionCount(int team);
void PENALTY_ClearLists();
// The log: one entry per handle (an update keeps the more severe penalty).
void PENALTY_LogAdd(std::int32_t handle, std::int32_t server, std::int32_t code,
                    std::int32_t severity);
void PENALTY_LogDispatch(int index);
// Every entry as event 72 (five to a record), then the log is empty.
void PENALTY_FlushLog();
// Once per clock second of live play (not in a shoot-out).
void PENALTY_Tick();
// After a goal: when the scoring team was the stronger (and the setting lets
// a power-play goal end a minor), the short-handed team's running counting
// minor with the fewest seconds left ends.
void PENALTY_PowerPlayGoal(int scoringTeam);
// The player is let out through the box door later (servesPenalty 255).
void PENALTY_MarkServerReleased(Skater* s);
// Seconds until even strength; 0 at even strength or while the short-handed
// team is switched short-handed.
std::int32_t AI_GetPowerPlayTimeLeft();
std::int32_t AI_CountInPenaltyBox(int team);
bool PENALTY_HasEnoughPlayers(int team);

// The number of skaters the team may dress (the coach's), never below 3.
void PENALTY_DecSkatersAllowed(int team);
void PENALTY_DecBothSkatersAllowed();
// Up to 5.
void PENALTY_IncSkatersAllowed(int team);
