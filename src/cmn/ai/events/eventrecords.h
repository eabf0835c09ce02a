// Records that match events carry and that more than one floor fills or
// reads: the goal (event 22), the hit (event 90), a resolved contact and the
// stoppage reasons.
#pragma once

#include <cstddef>
#include <cstdint>

struct Skater;

// Event 22's record. Its layout is read by offset and copied whole, so the
// players are 32-bit actor handles (-1 none) where pointers once stood.
struct GoalRecord {
    std::uint8_t shootout;     // a shoot-out is running
    std::uint8_t owngoal;      // goal kind 2 or 3
    std::uint8_t goalietouch;  // last toucher a goalie, puck state 0, 1 or 5
    std::uint8_t powerplay;    // the scoring team may dress more skaters
    std::uint8_t shorthanded;  // ... fewer skaters
    std::uint8_t goaliescorer; // the scorer is a goalie
    std::uint8_t shotbit;      // the current shot's quick-shot bit
    std::uint8_t zero7;
    std::uint8_t breakaway; // and no opposing skater ahead of the scorer
    std::uint8_t shotflag;  // the mark byte of the shot in progress
    std::uint8_t attempt;   // penalty-shot or shoot-out attempt
    std::uint8_t onetimer;  // released right after a reception
    std::uint8_t goalieout; // the goalie in net was out of position
    std::uint8_t trickler;  // lower than 40 and slower than 8 mph
    std::uint8_t clockstopped;
    std::uint8_t highgoal;  // higher than 144
    std::uint8_t goaliefar; // the goalie stood farther than 288 from his net
    std::uint8_t emptynet;  // no goalie
    std::uint8_t zero18;
    std::uint8_t team;          // scoring team 0/1
    std::uint8_t extraattacker; // 1 or 2 when the scoring team's goalie slot is empty, else 0
    std::uint8_t scorernumber;  // roster byte 2 + 1
    std::uint8_t period;
    std::uint8_t announce;
    std::uint8_t scorerzone; // zone codes in the scorer's attack frame
    std::uint8_t goaliezone;
    std::uint8_t teamindex;  // as the scoring team's Coach holds it
    std::uint8_t shotbyte16; // the current shot's action class
    std::uint8_t scorerhandle8;
    std::uint8_t goaliehandle8; // 0xFF none
    std::int8_t skaterdiff;     // skaters allowed, scoring team less the other; 0 in a shoot-out
    std::uint8_t zero31;
    std::int16_t secondsleft; // in the period
    std::int16_t attempts;    // shoot-out attempts taken
    std::int16_t statword1;   // the scoring team's statistic words
    std::int16_t statword2;
    std::int16_t scorernumber16; // roster byte 2 + 1
    std::uint8_t zero42[2];
    std::int32_t mph;     // puck speed in miles per hour
    std::int32_t time;    // game-timer time
    std::int32_t statsum; // statword1 + statword2
    std::uint8_t zero56[4];
    std::int32_t animrequest; // the scorer's animation request, with a shot in progress
    float puck[3];
    std::int32_t scorer;  // handle
    std::int32_t assist1; // handle, -1 none (always none in an attempt)
    std::int32_t assist2;
    std::int32_t goalie; // handle, -1 for an empty net
    std::uint8_t zero92[8];

    Skater* Scorer() const;
    Skater* FirstAssist() const;
    Skater* SecondAssist() const;
    Skater* Goalie() const;
};
static_assert(sizeof(GoalRecord) == 100);
static_assert(offsetof(GoalRecord, team) == 19);
static_assert(offsetof(GoalRecord, skaterdiff) == 30);
static_assert(offsetof(GoalRecord, secondsleft) == 32);
static_assert(offsetof(GoalRecord, scorernumber16) == 40);
static_assert(offsetof(GoalRecord, mph) == 44);
static_assert(offsetof(GoalRecord, animrequest) == 60);
static_assert(offsetof(GoalRecord, puck) == 64);
static_assert(offsetof(GoalRecord, scorer) == 76);
static_assert(offsetof(GoalRecord, goalie) == 88);

// The record of the current hit (event 90), 40 bytes; the broadcaster keeps the
// latest one.
struct HitRecord {
    std::int32_t hitter; // actor handle
    std::int32_t hit;    // actor handle
    std::int32_t counter;
    std::int32_t time;
    float position[3];     // quarter inches
    std::int32_t strength; // 17 and above can injure
    std::uint8_t flaga;    // the contact code's flags, read by the penalty choice
    std::uint8_t flagb;
    std::uint8_t flagc;
    std::uint8_t type; // 0..7
    std::uint8_t pad[4];
};
static_assert(sizeof(HitRecord) == 40);
static_assert(offsetof(HitRecord, flaga) == 32);
static_assert(offsetof(HitRecord, flagb) == 33);
static_assert(offsetof(HitRecord, flagc) == 34);

// A resolved contact, as the contact code hands it over.
struct ContactRecord {
    std::int32_t checker = -1;     // actor handle of the player who made the contact
    std::int32_t victim = -1;      // actor handle of the player hit
    std::int32_t kind = 0;         // 1..6; 4 can draw a penalty shot
    std::int32_t subkind = 0;      // 0..7, selects the base weight
    std::int32_t behind = 0;       // non-zero: the contact came from behind
    std::uint8_t analysis[8] = {}; // contact analysis; byte 5 marks a possible injury
};

// Stoppage reasons and penalty kinds: one numbering for the pending call, the
// whistle and events 47-50.
enum RuleReason : std::int32_t {
    RULE_PERIOD_END = 3,
    RULE_ATTEMPT_OVER = 5, // also a puck out of reach above the ice
    RULE_ICING = 6,
    RULE_OFFSIDE = 7,
    RULE_TWO_LINE_PASS = 8,
    RULE_GOAL = 9,
    RULE_PUCK_FROZEN = 10, // also a substitution that stops play
    RULE_PUCK_OUT_OF_PLAY = 11,
    RULE_PUCK_SHOT_OUT = 12,
    RULE_PUCK_DEFLECTED_OUT = 13,
    RULE_GOALIE_FREEZE = 14,
    RULE_END_ZONE_STOPPAGE = 15,
    RULE_INJURY = 17,
    RULE_INJURY_DELAYED = 19,
    RULE_FIGHT_OVER = 20,
    RULE_PENALTY_FIRST = 21, // 21-32, 34-39 and 45 are penalty kinds
    RULE_PENALTY_SHOT = 33,
    RULE_FIGHT_PENALTY_A = 38,
    RULE_FIGHT_PENALTY_B = 39,
};
