/*
 * Keeps one current shot, one current pass and one waiting pass ending, handed out by reference so
 * that callers change them in place.
 */
#include "cmn/ai/core/shotrecord.h"

#include "cmn/ai/core/aiobject.h"

namespace {
ShotRecord s_shot;
ShotRecord s_pass;
PassEnding s_ending;

// A missing puck counts as unowned.
std::int32_t puckOwner() {
    const tPuckActor* p = AI_GetPuck();
    return p ? p->ownerHandle : -1;
}
} // namespace

ShotRecord& SHOT_GetCurrent() {
    return s_shot;
}

ShotRecord& PASS_GetCurrent() {
    return s_pass;
}

PassEnding& PASS_GetEnding() {
    return s_ending;
}

void SHOT_ResetRecords() {
    s_shot = ShotRecord();
    s_pass = ShotRecord();
    s_ending = PassEnding();
}

// Only the flags and the actor are reset; target, speed and the rest keep their old values, so
// check SHOT_IsActive before reading them.
void SHOT_Clear() {
    s_shot.flags = 0;
    s_shot.actor = -1;
}

bool SHOT_IsActive() {
    return (s_shot.flags & SHOT_FLAG_ACTIVE) != 0;
}

CAIObject* SHOT_GetShooter() {
    return SHOT_IsActive() ? AI_GetObject(s_shot.actor) : nullptr;
}

bool SHOT_IsQuickShot() {
    return SHOT_IsActive() && (s_shot.flags & SHOT_FLAG_QUICK) != 0;
}

void SHOT_UpdateBookkeeping() {
    const std::int32_t owner = puckOwner();
    // This branch must return first: releasing the puck takes it from the shooter, and the
    // ownership test below would then clear a shot still in flight.
    if ((s_shot.flags & SHOT_FLAG_ACTIVE) && (s_shot.flags & SHOT_FLAG_RELEASED)) {
        if (owner >= 0)
            SHOT_Clear();
        return;
    }
    if (s_shot.actor >= 0 && owner != s_shot.actor)
        SHOT_Clear();
}

bool PASS_HasReceiver() {
    return s_pass.receiver >= 0;
}

tPlayer* PASS_GetReceiver() {
    return s_pass.receiver >= 0 ? AI_GetPlayer(s_pass.receiver) : nullptr;
}
