// Records that match events carry and that more than one floor fills or
// reads: the goal (event 22) and the hit (event 90).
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
