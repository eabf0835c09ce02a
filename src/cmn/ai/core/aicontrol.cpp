#include "cmn/ai/core/aicontrol.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/twoplayeranim.h"

#include <type_traits>

namespace aicontrol_tables {
SAIControl records[kRecords];
} // namespace aicontrol_tables

namespace {
static_assert(aicontrol_tables::kRecords == AI_HANDLES);
SAIControl (&s_control)[AI_HANDLES] = aicontrol_tables::records;
static_assert(std::is_trivially_copyable_v<SAIControl>);

SAIControl* recordOf(const CAIObject* actor) {
    return actor ? AI_GetControlRecord(actor->handle) : nullptr;
}
} // namespace

SAIControl* AI_ControlRecords() {
    return s_control;
}

const CTwoPlayerMove* AI_LockedMove(const SAIControl* c) {
    return c ? TWOPLAYER_MoveAt(c->lockedMove) : nullptr;
}

SAIControl* AI_GetControl(int handle) {
    return AI_GetControlRecord(handle);
}

void AI_ClearControl(CAIObject* actor) {
    if (SAIControl* c = recordOf(actor))
        *c = SAIControl();
}

void AI_ClearAllControl() {
    for (SAIControl& c : s_control)
        c = SAIControl();
}

void AI_ResetControlRecords() {
    // The shutdown releases the choreography's replay state beside it.
    AI_ClearAllControl();
}

bool AI_IsInLockedMove(const CAIObject* actor) {
    const SAIControl* c = recordOf(actor);
    return c && ((c->flags & (AICTL_LOCK_INITIATOR | AICTL_LOCK_PARTNER)) || c->lockedMove >= 0);
}

void AI_SetLink(CAIObject* actor, const CAIObject* partner) {
    SAIControl* c = recordOf(actor);
    if (!c || !partner)
        return;
    c->link = static_cast<std::uint8_t>(1 | (partner->handle & 0x7F) << 1);
}

void AI_ClearLink(CAIObject* actor) {
    if (SAIControl* c = recordOf(actor))
        c->link = static_cast<std::uint8_t>(127 << 1);
}

void AI_BeginLockedMove(CAIObject* a, CAIObject* b, const CTwoPlayerMove* move,
                        std::int32_t value) {
    if (!a || !b)
        return;
    const tPuckActor* puck = AI_GetPuck();
    if (puck && puck->ownerHandle == a->handle)
        a->ReleasePuck(0);
    for (CAIObject* x : {a, b}) {
        SAIControl* c = recordOf(x);
        if (!c)
            continue;
        c->lockedMove = c->lockedMoveCopy = TWOPLAYER_MoveIndex(move);
        c->lockedMoveValue = value;
        c->lockCleared0 = c->lockCleared1 = 0;
        c->hasPositionCorrection = c->hasFacingCorrection = 0;
    }
    if (SAIControl* c = recordOf(a))
        c->flags |= AICTL_LOCK_INITIATOR;
    if (SAIControl* c = recordOf(b))
        c->flags |= AICTL_LOCK_PARTNER;
    AI_SetLink(a, b);
    AI_SetLink(b, a);
}

namespace {
// The other half of a's locked move once the links between them are gone (a
// checked skater who stays up lets go of the checker, whose follow-through
// then lets go of him): the actor holding the same move with the opposite
// role whose link names a or no one.
CAIObject* LockedPartnerOf(const CAIObject* a) {
    const SAIControl* ca = recordOf(a);
    if (!ca || ca->lockedMove < 0)
        return nullptr;
    const std::uint32_t other =
        (ca->flags & AICTL_LOCK_INITIATOR) ? AICTL_LOCK_PARTNER : AICTL_LOCK_INITIATOR;
    const std::uint8_t toA = static_cast<std::uint8_t>(1 | (a->handle & 0x7F) << 1);
    for (int h = 0; h < AI_HANDLES; ++h) {
        const SAIControl* c = AI_GetControlRecord(h);
        if (h != a->handle && c && (c->flags & other) && c->lockedMove == ca->lockedMove &&
            (c->link == toA || !(c->link & 1)))
            return AI_GetObject(h);
    }
    return nullptr;
}
} // namespace

void AI_EndLockedMove(CAIObject* a, CAIObject* b, std::int32_t value) {
    // A locked move is a pair: neither half may be left frozen in it, also
    // when the partner named is not the one the move holds (another
    // player's check or lift took over the link meanwhile). Frozen, the
    // other half skips the boards for the rest of the match.
    CAIObject* heldA = LockedPartnerOf(a);
    CAIObject* heldB = LockedPartnerOf(b);
    if (heldA == b)
        heldA = nullptr;
    if (heldB == a || heldB == heldA)
        heldB = nullptr;
    for (CAIObject* x : {a, b, heldA, heldB}) {
        SAIControl* c = recordOf(x);
        if (!c)
            continue;
        c->lockedMove = -1;
        c->lockedMoveValue = value;
        c->flags &= ~(AICTL_LOCK_INITIATOR | AICTL_LOCK_PARTNER);
        AI_ClearLink(x);
    }
}
