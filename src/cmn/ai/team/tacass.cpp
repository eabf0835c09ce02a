#include "cmn/ai/team/tacass.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/movedispatch.h"
#include "cmn/ai/core/prediction.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/bench.h"
#include "cmn/ai/team/ccheck.h"
#include "lib/platform/math/trig.h"

#include <cmath>

namespace {

void endAction(tCanSkate* a) {
    a->actionActive = 0;
    a->actionMask = static_cast<std::uint8_t>(a->actionMask << 4);
}

// x of a point given in the actor's own frame (see CPlayerRole's frames).
float frameX(const CAIObject* a, float x) {
    const auto* b = dynamic_cast<const tThinkingBiped*>(a);
    return b && b->attacksPositive ? -x : x;
}

bool puckFree() {
    const tPuck* p = PUCK_Get();
    return !AI_GetPuckCarrier() && (!p || p->owner < 0);
}

void endPursuit(CPlayerRole* r) {
    r->checkTarget = nullptr;
    r->checkCounter = 0;
}

} // namespace

void TACASS_ComeOnIce(CAIObject* actor) {
    auto* a = dynamic_cast<tCanSkate*>(actor);
    if (!a)
        return;
    const std::uint8_t mask = a->actionMask;
    if (AIOBJ_MoveTo(a, frameX(a, 1680.0f), 0.0f, 2, 1, 1, nullptr, 1.0f) < 0)
        a->actionMask = mask; // the order was refused: the action stays pending
}

void TACASS_LeaveIce(CAIObject* actor) {
    auto* a = dynamic_cast<tCanSkate*>(actor);
    const Skater* s = actor ? SKATER_Get(actor->handle) : nullptr;
    if (!a || !s)
        return;
    if (s->status == 2 && s->place == 0 && s->role && s->role->strategy) {
        endAction(a); // on the ice with a role: nothing to leave
        return;
    }
    if (a->kind == 1)
        if (SAIControl* c = AI_GetControlRecord(a->handle))
            c->flags &= ~AICTL_SAVE_POSE;
    float gx = 0, gz = 0;
    AIARENA_GetDoorPoint(s->team, &gx, &gz);
    const float d2 = AIUTIL_DistSqToPoint(a, gx, gz);
    if (d2 > 331776.0f) {
        AIOBJ_MoveTo(a, gx, gz, 2, 1, 1, nullptr, 1.0f);
        return;
    }
    AIOBJ_MoveTo(a, AIARENA_Get().halfwidth, gz, 1, 1, 1, nullptr, 1.0f);
    // At the boards he jumps over them; the jump seats him, so the action ends here.
    if (d2 <= 57600.0f) {
        endAction(a);
        BENCH_JumpBoards(a);
    }
}

void TACASS_PursueCheckTarget(CAIObject* actor) {
    auto* a = dynamic_cast<tCanSkate*>(actor);
    CPlayerRole* r = actor ? ROLE_Get(actor->handle) : nullptr;
    if (!a)
        return;
    a->actionActive = 0;
    a->actionMask = static_cast<std::uint8_t>(a->actionMask << 4);
    const Skater* target = r && r->checkTarget ? r->checkTarget->skater : nullptr;
    const Skater* self = r ? r->skater : nullptr;
    if (!target || !self || target->status != 2 || a->controller >= 0)
        return;
    CAIObject* t = target->actor;
    if (AI_GetPuckCarrier() == target) {
        if (t)
            CCHECK_TryCheckTarget(a, t);
        endPursuit(r);
        return;
    }
    if (r->checkCounter == 0) {
        const std::int32_t roll = AIUTIL_Random(250);
        const bool go =
            roll < Skater::GetRating(self, 10, 0) + AITUNE_GetTeamAggression(self->team);
        r->checkCounter = go || puckFree() ? 1 : 60;
    }
    if (r->checkCounter > 59) {
        endPursuit(r);
        return;
    }
    ++r->checkCounter;
    if (t && AIUTIL_DistSq(a, t) >= 36864.0f) {
        TACASS_InterceptMove(a, 3);
        a->actionActive = 1;
        a->actionMask = static_cast<std::uint8_t>(a->actionMask >> 4);
        return;
    }
    if (t)
        CCHECK_TryCheckTarget(a, t);
    endPursuit(r);
}

void TACASS_InterceptMove(CAIObject* actor, int speedClass) {
    const CPlayerRole* r = actor ? ROLE_Get(actor->handle) : nullptr;
    const Skater* target = r && r->checkTarget ? r->checkTarget->skater : nullptr;
    CAIObject* t = target ? static_cast<CAIObject*>(target->actor) : nullptr;
    if (!t)
        return;
    const float d = std::fmin(std::sqrt(AIUTIL_DistSq(actor, t)), 1920.0f);
    const CAIPrediction* p = AI_GetPrediction(t->handle);
    const float aim = p ? p->aim.value : AIOBJ_GetFacing(t).value;
    const CFVector3 at = AIOBJ_GetPosition(t);
    const float x = at.x + MATH_sin(aim) * d * 0.5f;
    const float z = at.z + MATH_cos(aim) * d * 0.5f;
    AIOBJ_MoveTo(actor, x, z, speedClass, 0, 4, t, 1.0f);
}
