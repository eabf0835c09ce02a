/*
 * Sends skaters onto the ice, off it and after a check target, and steers the actor of a stick
 * lift beside his partner. The three actions share the actor's action mask and active flag: a
 * finished action has its bits moved up four places, one that must run again keeps them low.
 * Between calls a pursuit lives in the role's check target and counter. In a lift, the update step
 * follows the link to the partner, and the end handler later removes the lock, the links and the
 * flags.
 */
#include "cmn/ai/team/tacass.h"
#include "cmn/ai/core/aistate.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/prediction.h"
#include "cmn/ai/core/skeltrajectory.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/twoplayeranim.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/bench.h"
#include "cmn/ai/team/defence/ccheck.h"
#include "cmn/ai/team/movedispatch.h"
#include "lib/anim/anim_ctrl.h"
#include "lib/anim/anim_request.h"
#include "lib/platform/math/numeric.h"
#include "lib/platform/math/trig.h"

#include <cmath>

namespace {

// The low four bits move into the high four and the old high bits are lost: 0x12 becomes 0x20. A
// right shift by four brings the low bits back, which the pursuit uses to stay pending.
void endAction(tCanSkate* a) {
    a->actionActive = 0;
    a->actionMask = static_cast<std::uint8_t>(a->actionMask << 4);
}

// x of a point given in the actor's own frame (see CPlayerRole's frames).
float frameX(const CAIObject* a, float x) {
    const auto* b = CLASS_cast<const tThinkingBiped*>(a);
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

// The blend of the plays made with the default blend.
constexpr float kDefaultBlend = 3.0f;
// The lift flags: the lifter's stick play, the lifted partner.
constexpr std::uint32_t kStickPlay = AICTL_STICK_CHECK;
constexpr std::uint32_t kLiftTarget = 0x20;

// Bit 0 of the link says it is valid and the rest is the handle: 11 is binary 1011, so the partner
// is 5.
CAIObject* partnerOf(const CAIObject* a) {
    const SAIControl* c = a ? AI_GetControlRecord(a->handle) : nullptr;
    return c && (c->link & 1) ? AI_GetObject(c->link >> 1) : nullptr;
}

CAIObject* actorOf(const CAnimCtrl* event) {
    const CAnimRequest* r = event ? event->request : nullptr;
    return r ? AI_GetObject(r->index) : nullptr;
}

// A velocity that is not finite is dropped and the old motion stays. A zero velocity keeps the old
// heading, as it has no direction to give.
void setVelocity(CAIObject* a, float vx, float vz) {
    if (!std::isfinite(vx) || !std::isfinite(vz))
        return;
    if (a->trajectory) {
        a->trajectory->SetVelocity(CFVector3(vx, 0, vz));
        return;
    }
    AITrajView t = AI_Traj(a);
    t.SetSpeed(MATH_length2d(vx, vz));
    if (vx != 0 || vz != 0)
        t.SetHeading(CAngle(MATH_atan2(vx, vz)));
}

} // namespace

void TACASS_ComeOnIce(CAIObject* actor) {
    auto* a = CLASS_cast<tCanSkate*>(actor);
    if (!a)
        return;
    const std::uint8_t mask = a->actionMask;
    if (AIOBJ_MoveTo(a, frameX(a, 1680.0f), 0.0f, 2, 1, 1, nullptr, 1.0f) < 0)
        a->actionMask = mask; // the order was refused: the action stays pending
}

void TACASS_LeaveIce(CAIObject* actor) {
    auto* a = CLASS_cast<tCanSkate*>(actor);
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
    // These are squared distances, 576 and 240. At 600 he heads for the door point, at 400 for the
    // board line at the door's z in speed class 1, and at 200 he gets that same order and then
    // jumps.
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
    auto* a = CLASS_cast<tCanSkate*>(actor);
    CPlayerRole* r = actor ? ROLE_Get(actor->handle) : nullptr;
    if (!a)
        return;
    // Closed up front, so the early returns leave the action ended; the branch that keeps chasing
    // opens it again.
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
    // Counter 0 means not yet decided. Rating 80 and aggression 20 make 100: a roll of 99 goes, a
    // roll of 100 does so only if the puck is free. A refusal sets 60, which the next test ends at
    // once.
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
    // The first pursuing call leaves 2 here and the 59th leaves 60, so the 60th call gives up.
    ++r->checkCounter;
    // 36864 is 192 squared. From there outward he keeps moving; closer in he tries the check, and
    // the pursuit ends whatever comes of it.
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
    // The cap bounds the lead: from 1000 away he aims 500 ahead of the target, from 3000 away 960
    // ahead.
    const float d = std::fmin(std::sqrt(AIUTIL_DistSq(actor, t)), 1920.0f);
    const CAIPrediction* p = AI_GetPrediction(t->handle);
    const float aim = p ? p->aim.value : AIOBJ_GetFacing(t).value;
    const CFVector3 at = AIOBJ_GetPosition(t);
    const float x = at.x + MATH_sin(aim) * d * 0.5f;
    const float z = at.z + MATH_cos(aim) * d * 0.5f;
    AIOBJ_MoveTo(actor, x, z, speedClass, 0, 4, t, 1.0f);
}

// The record is reset first, so a missing attacker or victim leaves the push quadrant at its
// default, and a missing victim leaves his fields so too.
void TACASS_FollowInit(CheckRecord* r, CAIObject* attacker, CAIObject* victim, std::int32_t octant,
                       std::int32_t value) {
    if (!r)
        return;
    *r = CheckRecord{};
    r->attacker = attacker;
    r->victim = victim;
    r->kind = 1;
    r->octant = octant;
    if (attacker && victim) {
        const CFVector3 pa = AIOBJ_GetPosition(attacker), pb = AIOBJ_GetPosition(victim);
        r->pushQuadrant = AIUTIL_QuadrantBetweenPoints(pa.x, pa.z, pb.x, pb.z);
    }
    r->tableValue = 2;
    r->level = value;
    const float sa = attacker ? *AI_Traj(attacker).speed : 0.0f;
    r->attackerSpeed = sa > 0.05f ? sa : 0.05f;
    if (victim) {
        const AITrajView t = AI_Traj(victim);
        r->victimSpeed = *t.speed;
        r->victimHeading = *t.heading;
        r->victimHadPuck = AI_HasPuck(victim) ? 1 : 0;
    }
}

void TACASS_FollowUpdate(CAIObject* actor) {
    if (!actor)
        return;
    CAIObject* partner = partnerOf(actor);
    const SAIControl* c = AI_GetControlRecord(actor->handle);
    if (!partner) {
        AIACTION_EndNormallyFor(actor);
        return;
    }
    const auto* move = AI_LockedMove(c);
    AnimFrame f{};
    if (!move || !AI_IsInLockedMove(actor) || !AI_IsInLockedMove(partner) ||
        !actor->GetCurrentAnim(&f)) {
        AIMOTION_AnimDriven(actor);
        return;
    }
    const float t = move->leadFrames - f.frame;
    if (t >= 0) {
        // Onto the contact place: a 1/t share of the way each frame.
        CFVector3 offset(0, 0, 0);
        CAngle facing(0.0f);
        move->GetContactOffset(actor, partner, &offset, &facing);
        // With 12 to go at t = 4 he covers 3, then a third of 9, half of 6 and the last 3, so the
        // steps are even if the partner stands still and one frame passes per call. From t = 1
        // down the whole gap closes at once, which also avoids dividing by zero.
        const float k = t > 1 ? 1.0f / t : 1.0f;
        AITrajView me = AI_Traj(actor);
        me.SetFacing(CAngle::Lerp(me.Facing(), AIOBJ_GetFacing(partner) + facing, k));
        const CFVector3 pp = AIOBJ_GetPosition(partner), pa = AIOBJ_GetPosition(actor);
        setVelocity(actor, k * (pp.x + offset.x - pa.x), k * (pp.z + offset.z - pa.z));
        if (t < 1 && partner->handle < 40)
            partner->solverNode = nullptr;
    } else {
        if (auto* skel = CLASS_cast<CSkelTrajectory*>(actor->trajectory))
            if (skel->CaptureAnimMotion())
                skel->ApplyAnimMotion();
        const CFVector3 d = move->GetPositionCorrection(1, partner);
        // Read after the animation's motion was applied, so the correction is added on top of it.
        const AITrajView me = AI_Traj(actor);
        setVelocity(actor, *me.speed * MATH_sin(*me.heading) + d.x,
                    *me.speed * MATH_cos(*me.heading) + d.z);
    }
    AIMOTION_Step(actor);
}

void TACASS_FollowEnd(CAnimCtrl* event) {
    // With an animation of 40 frames nothing happens at frame 36; from 37 on the cleanup runs.
    if (!event || event->next || event->frameCount - event->currentFrame > kDefaultBlend)
        return;
    CAIObject* a = actorOf(event);
    if (!a)
        return;
    // Looked up before the links are cleared, because the actor's link is what leads to the
    // partner.
    CAIObject* partner = partnerOf(a);
    AI_EndLockedMove(a, partner, 5);
    if (partner) {
        AI_ClearLink(partner);
        if (SAIControl* cp = AI_GetControlRecord(partner->handle))
            cp->flags &= ~kLiftTarget;
    }
    AI_ClearLink(a);
    if (SAIControl* c = AI_GetControlRecord(a->handle))
        c->flags &= ~kStickPlay;
    AIACTION_EndOnTime(event);
    // The frames left become the pickup delay: end 40 and now 37.6 give 40 - 37 = 3, as the
    // current frame is cut, not rounded. If the test fails the old delay stays.
    const float end = event->frameCount, now = event->currentFrame;
    if (std::isfinite(end) && std::isfinite(now) && end < 1e6f && now > -1e6f && now < 1e6f)
        a->pickupDelay = MATH_roundtoint(end) - static_cast<std::int32_t>(now);
}

// The move callbacks' names for the whole-state walk.
namespace {
AIMOVE_NAMED(TACASS_FollowUpdate);
ANIMCALLBACK_NAMED(TACASS_FollowEnd);
} // namespace
