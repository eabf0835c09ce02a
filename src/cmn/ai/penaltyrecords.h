// The penalty records, kept in the match state's AI book: the infraction
// list, the log entries, the players' penalty slots. Every floor may read
// them; calling, assessing and serving penalties is the match flow's
// (cmn/ai/match/penalty.h).
#pragma once

#include <cstddef>
#include <cstdint>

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
