// The fight record that lies in the rules block and so travels with every
// snapshot: plain data, actors as handles.
#pragma once

#include <cstddef>
#include <cstdint>

enum FightState : std::uint8_t {
    FIGHT_STATE_NONE = 0,
    FIGHT_STATE_START = 1,
    FIGHT_STATE_WAIT = 2, // waiting for the game state
    FIGHT_STATE_SETUP = 3,
    FIGHT_STATE_FIGHTING = 4,
    FIGHT_STATE_DOWN = 5, // one fighter down
    FIGHT_STATE_END = 6,
    FIGHT_STATE_ENDED = 7,
    FIGHT_STATE_RELEASE = 8,
};

// Whether a fight runs, by the record: states 1..6, state 4, states 1..4.
bool FIGHT_IsActive();
bool FIGHT_IsFighting();
bool FIGHT_IsInProgress();

// One fighter (52 bytes).
struct FighterRecord {
    std::int32_t actor;    // skater handle, -1 none
    std::int32_t opponent; // index 0..1 of the opponent's record
    float x, z;            // quarter inches
    float heading;         // radians, [0, 2pi)
    std::uint8_t health;   // 100 at the start
    std::uint8_t skill;    // second-set rating 15 x 0.12
    std::uint8_t instigator;
    std::uint8_t inputset;    // an input was given this tick
    std::int32_t fightstate;  // set from the state pair after each move
    std::int32_t input;       // this tick's input
    std::int32_t lastpunch;   // 1 or 2
    std::int32_t guard;       // frames left in which a repeated punch is dropped
    std::int32_t requesttime; // game-timer time of the team's fight request
    std::int32_t reserved[2];
};
static_assert(sizeof(FighterRecord) == 52);

// The fight (160 bytes).
struct FightRecord {
    std::uint8_t state;     // FIGHT_STATE_*
    std::uint8_t result;    // 1 time limit, 2 team 1's fighter down, 3 team 0's
    std::uint8_t requested; // bit per team: its fight request is stored
    std::uint8_t promptsound;
    std::int32_t starttick; // simulation tick of the set-up
    float spotx, spotz;
    float spotz2;     // 2000 nearer centre ice
    float heading[2]; // the pair of facing angles
    FighterRecord fighter[2];
    std::int32_t move;        // current move 0..24
    std::int32_t moveside;    // the fighter who started it
    std::int32_t queuedmove;  // -1 none
    std::int32_t queuedowner; // 0 or 1
    std::int32_t queuedframe; // 999 none
    std::int32_t eventframe;  // the animation frame whose events ran last, -1 none
    std::int32_t endtick;     // simulation tick a fighter went down
};
static_assert(sizeof(FightRecord) == 160);
static_assert(offsetof(FightRecord, fighter) == 28);
static_assert(offsetof(FightRecord, move) == 132);
