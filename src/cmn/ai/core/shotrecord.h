// The current shot and the current pass: the records the shooting and
// passing code fill and the puck and the actors read.
#pragma once

#include "lib/platform/math/angle.h"

#include <cstddef>
#include <cstdint>

class CAIObject;
class tPlayer;

// Shot kinds: what a position calls for (the skater's shot flags keep it).
enum { SHOT_KIND_NET = 1, SHOT_KIND_DUMP = 2, SHOT_KIND_CLEAR = 3 };

// One puck action: the current shot or the current pass. Saved raw with the
// match state, so the actor is a handle and the pass animation an index.
#pragma pack(push, 1)
struct ShotRecord {
    std::int32_t animEntry = -1; // pass: index into the pass animation table, -1 none
    std::uint16_t flags = 0;     // shot: 1 active, 2 released, 4 quick shot
    std::uint16_t pad6 = 0;
    std::int32_t spare = 0;
    std::int32_t kind = 0;        // pass kind 0..3
    std::int32_t actionClass = 0; // shot power class 1..3; 4 for a pass
    std::int32_t actor = -1;      // handle of the shooter or passer, -1 none
    std::int32_t targetZone = -1; // 0..7, -1 none, 8 chosen by the goalie logic
    float target[3] = {0, 0, 0};
    std::int16_t speed = 0; // quarter inches per tick
    std::int16_t lift = 0;
    CAngle direction{0.0f};
    std::uint8_t mark = 0;
    std::uint8_t pad49 = 0;
    std::int16_t receiver = -1; // pass: handle of the receiver, -1 none
    CAngle passDirection{0.0f};
};
#pragma pack(pop)
static_assert(sizeof(ShotRecord) == 56);
static_assert(offsetof(ShotRecord, flags) == 4);
static_assert(offsetof(ShotRecord, actor) == 20);
static_assert(offsetof(ShotRecord, target) == 28);
static_assert(offsetof(ShotRecord, speed) == 40);
static_assert(offsetof(ShotRecord, mark) == 48);
static_assert(offsetof(ShotRecord, receiver) == 50);

constexpr std::uint16_t SHOT_FLAG_ACTIVE = 0x1;
constexpr std::uint16_t SHOT_FLAG_RELEASED = 0x2;
constexpr std::uint16_t SHOT_FLAG_QUICK = 0x4;

// The two records. They live here until the match state block carries them.
ShotRecord& SHOT_GetCurrent();
ShotRecord& PASS_GetCurrent();
void SHOT_ResetRecords(); // the pass ending too

// A pass released to a receiver waits here for its one ending (received,
// intercepted or lost), which its next possessor or the whistle decides: a
// bounce or a slowing puck ends the pass record, which the players read,
// but not the pass.
struct PassEnding {
    std::int32_t passer = -1; // handle; -1 when no pass waits
    std::int32_t receiver = -1;
    std::int32_t kind = 0;
};
static_assert(sizeof(PassEnding) == 12);
PassEnding& PASS_GetEnding();

void SHOT_Clear();
bool SHOT_IsActive();
CAIObject* SHOT_GetShooter();
bool SHOT_IsQuickShot();
// Every tick from the puck step: a released shot ends once anybody carries
// the puck; one not yet released once its shooter no longer owns it.
void SHOT_UpdateBookkeeping();
bool PASS_HasReceiver();
tPlayer* PASS_GetReceiver();
