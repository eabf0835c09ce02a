/*
 * Runs a skater's stick plays on an opponent or a loose puck: a poke, a sweep with an optional
 * further phase, and a stick lift. A start function plays an animation with a step function and an
 * end callback and marks the control record busy. The poke and sweep steps move the skater first
 * and then test his blade, and a contact goes to the puck possession, to CSTICK_KnockPuck or to
 * CSTICK_Resolve. A lift links checker and victim instead, and CSTICK_Step works on that link.
 * EndAction frees the skater after a poke or sweep; a lift ends through TACASS_FollowEnd.
 */
#include "cmn/ai/team/defence/cstickcheck.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/flowcalls.h"
#include "lib/platform/core/fieldtable.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/proximity.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/core/skeltrajectory.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/twoplayeranim.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/defence/ccheck.h"
#include "cmn/ai/team/defence/defhelpers.h"
#include "cmn/ai/team/tacass.h"
#include "lib/anim/anim_ctrl.h"
#include "lib/anim/anim_request.h"
#include "lib/platform/math/trig.h"

namespace {

constexpr float kDegree = kAnglePi / 180.0f;
constexpr std::uint32_t kReacting = 0x1;
constexpr std::uint32_t kLiftTarget = 0x20;
constexpr float kSearchReachSq = 230400.0f; // 480 squared
constexpr float kEndMargin = 3.0f;
// Follow-up flags of the controlled player's commands, by handle.
std::uint8_t s_followUp[AI_HANDLES] = {};

SAIControl* Ctl(const CAIObject* a) {
    return a ? AI_GetControlRecord(a->handle) : nullptr;
}

tCanSkate* Skating(CAIObject* a) {
    return a && a->handle <= AI_HANDLE_REFEREE ? AI_GetSkating(a->handle) : nullptr;
}

bool Moving(const CAIObject* a) {
    const CAIStateMachine* m = a ? AI_GetStateMachine(a->handle) : nullptr;
    return m && m->IsLocomotion();
}

// Mask value 2 locks a computer-run skater and value 1 one with a controller, so an action can be
// barred to one and open to the other.
bool OrderLocked(const CAIObject* a) {
    const auto* s = CLASS_cast<const tCanSkate*>(a);
    return s && (s->actionMask & (s->controller < 0 ? 2 : 1));
}

int Rating(const CAIObject* a, int index) {
    const Skater* s = a ? SKATER_Get(a->handle) : nullptr;
    return s ? Skater::GetRating(s, index, 0) : 0;
}

// The link packs two things: bit 0 says that there is a partner, the bits above hold his handle. A
// link of 11 is the partner with handle 5; with bit 0 clear there is none.
CAIObject* Partner(const CAIObject* a) {
    const SAIControl* c = Ctl(a);
    return c && (c->link & 1) ? AI_GetObject(c->link >> 1) : nullptr;
}

CAIObject* ActorOf(CAnimCtrl* ctrl) {
    return ctrl && ctrl->request ? AI_GetObject(ctrl->request->index) : nullptr;
}

// The stick play is over: he goes back to skating, or he would hold the
// play's last pose and ignore every order from then on. The frames the play
// had left are his down time before he may reach for the puck again.
void EndAction(CAIObject* a) {
    if (!a)
        return;
    // The down time comes from the frames the play had left, so it is set before the change to
    // idle ends the play.
    defence::SetDownTime(a);
    if (SAIControl* c = Ctl(a)) {
        c->flags &= ~(AICTL_BUSY | AICTL_STICK_CHECK);
        // A 9 left standing here would make the next CSTICK_StartSweep ask for a follow-up instead
        // of starting a sweep.
        c->actionKind = 0;
    }
    if (CAIStateMachine* m = AI_GetStateMachine(a->handle))
        m->ChangeToIdle();
}

// The blade's sweep this tick: from where the pose cache drew it last to
// where the pose has it now. False without a skeleton trajectory.
bool Blade(const CAIObject* a, BODYCOLL_Capsule* out, float radius) {
    const auto* t = a ? CLASS_cast<const CSkelTrajectory*>(a->trajectory) : nullptr;
    if (!t)
        return false;
    BODYCOLL_MakeCapsule(out, radius, t, nullptr, nullptr);
    return true;
}

// The puck is a moving point: a capsule of radius 0 from its previous to its present position. A
// fast puck that crosses the blade's path between two ticks is therefore still met, and the
// blade's radius is the whole reach.
bool BladeTouchesPuck(const CAIObject* a) {
    BODYCOLL_Capsule blade, puck;
    if (!Blade(a, &blade, AI_GetTuning().pokeeffect[0]))
        return false;
    const tPuckActor* p = AI_GetPuck();
    const CAITrajectory* t = p ? p->trajectory : nullptr;
    if (!t)
        return false;
    puck.endA = {t->previousPosition.x, t->previousPosition.y, t->previousPosition.z, 1};
    puck.endB = {t->position.x, t->position.y, t->position.z, 1};
    puck.radius = 0;
    return BODYCOLL_MovingSpheresTouch(&blade, &puck);
}

// Tests one body, the nearest opponent within 480 units of the checker's position, by the capsules
// of both skeletons. Without a skeleton trajectory on either side there is no contact.
CAIObject* BladeTouchesBody(CAIObject* a) {
    const CFVector3 at = AIOBJ_GetPosition(a);
    CAIObject* o =
        AIUTIL_FindNearestPlayer(a, at, 1 - a->team, kSearchReachSq, 0, CAngle(0.0f), false, -1.0f);
    const auto* mine = CLASS_cast<const CSkelTrajectory*>(a->trajectory);
    const auto* theirs = o ? CLASS_cast<const CSkelTrajectory*>(o->trajectory) : nullptr;
    if (!mine || !theirs)
        return nullptr;
    return BODYCOLL_CapsuleContact(mine, theirs, AI_GetTuning().pokeeffect[1], nullptr, nullptr)
               ? o
               : nullptr;
}

// The stick's contacts of one step of a poke or sweep; lossKind is the
// carrier's puck-loss kind, bodyKind the body contact's kind.
void StickContacts(CAIObject* a, std::int32_t lossKind, std::int32_t bodyKind) {
    // A checker who has the puck himself makes no contacts, so he can't knock it off his own
    // stick.
    if (!a || AI_HasPuck(a))
        return;
    // A loose puck is struck away at once; a carried one is left to the possession, which gets the
    // loss kind of the play. The body test below is independent, so one step can count both
    // contacts.
    if (BladeTouchesPuck(a)) {
        if (g_PuckPossession.carrier < 0)
            CSTICK_KnockPuck(a);
        else
            g_PuckPossession.ApplyHit(lossKind);
    }
    if (CAIObject* victim = BladeTouchesBody(a)) {
        if (AI_HasPuck(victim))
            g_PuckPossession.ApplyHit(bodyKind == 4 ? 7 : 9);
        CSTICK_Resolve(bodyKind, victim, a);
    }
}

// In another pair's locked move, or linked to a partner.
bool HeldByAnother(const CAIObject* target) {
    const SAIControl* c = Ctl(target);
    return c && (AI_IsInLockedMove(target) || (c->link & 1));
}

// A skater without a current animation counts as at the end, so that he can't stay stuck in a
// play. Otherwise the last 3 frames count: with a length of 40 the end begins at frame 37.
bool NearEnd(const CAIObject* a) {
    AnimFrame f{};
    return !a->GetCurrentAnim(&f) || f.last || f.length - f.frame <= kEndMargin;
}

// Turns the facing by at most the limit in one call. With the puck 10 degrees off and a limit of
// 2.3 a still puck is faced after five calls.
void TurnTowardsPuck(CAIObject* a, float limitDeg) {
    const tPuck* puck = PUCK_Get();
    if (!puck)
        return;
    AITrajView t = AI_Traj(a);
    const CAngle to(
        MATH_atan2(puck->position[0] - t.position[0], puck->position[2] - t.position[2]));
    t.SetFacing(t.Facing() + CAngle::ClampSigned(to - t.Facing(), CAngle(limitDeg * kDegree)));
}

// Animation 30, the poke to the front, is the one that homes in on a puck within 480 units; the
// side and back pokes keep their facing. Contacts are tested after the step, at the new position,
// and before the poke may end.
void PokeGlide(CAIObject* a) {
    AITrajView t = AI_Traj(a);
    AnimFrame f{};
    const tPuck* puck = PUCK_Get();
    if (a->GetCurrentAnim(&f) && f.anim == 30 && puck &&
        AIUTIL_DistSqToPoint(a, puck->position[0], puck->position[2]) < kSearchReachSq) {
        TurnTowardsPuck(a, 2.3f);
        *t.speed *= 0.99f;
    }
    t.Step();
    StickContacts(a, 6, 4);
    if (NearEnd(a))
        EndAction(a);
}

// A sweep from standing turns to the puck in each step, a skating one while it is faster than 25.
// Starting at 40, the factor 0.975 alone brings it below that after 19 steps.
void SweepStep(CAIObject* a, bool turning) {
    AITrajView t = AI_Traj(a);
    if (turning || *t.speed > 25.0f)
        TurnTowardsPuck(a, 2.5f);
    *t.speed *= 0.975f;
    t.Step();
    StickContacts(a, 8, 9);
}

void SweepGlide(CAIObject* a) {
    SweepStep(a, false);
}

// PlayAnim takes a plain step function without arguments, so each value of the turning flag has
// its own wrapper.
void SweepTurnGlide(CAIObject* a) {
    SweepStep(a, true);
}

// Near the end of each sweep phase the sweep goes on with its follow-up
// animations (16, then by direction 28, 27, 26, 26) or ends.
void OnSweepEnd(CAnimCtrl* ctrl) {
    // When a next animation is already waiting the play has been replaced, and ending it here
    // would break into the new one.
    if (!ctrl || ctrl->next)
        return;
    CAIObject* a = ActorOf(ctrl);
    AnimFrame f{};
    if (!a || !a->GetCurrentAnim(&f))
        return EndAction(a);
    if (f.anim == 15 || f.anim == 25) {
        a->PlayAnim(16, 0, 1.0f, 0.0f, 4.0f, OnSweepEnd, SweepGlide);
        return;
    }
    // The request is looked at when 16 ends and at no other phase. The flag may stay set
    // afterwards: 26, 27 and 28 match neither test, so the sweep ends after them.
    if (f.anim == 16 && s_followUp[a->handle]) {
        static constexpr std::int32_t kBy[4] = {28, 27, 26, 26};
        const tPuck* puck = PUCK_Get();
        const std::int32_t o = puck ? CAIObject::GetOctantTo(a, puck->position) : 0;
        // Two neighbouring octants share an entry: octant 3 gives index 1 and animation 27,
        // octants 4 to 7 give 26.
        a->PlayAnim(kBy[(o & 7) / 2], 0, 1.0f, 0.0f, 4.0f, OnSweepEnd, SweepGlide);
        return;
    }
    EndAction(a);
}

void OnStickEnd(CAnimCtrl* ctrl) {
    if (ctrl && !ctrl->next)
        EndAction(ActorOf(ctrl));
}

// Lets the animation carry the skater while his motion agrees with it: heading within 10 degrees
// of facing and speed less than 3 from the drive speed. The motion is captured last in the
// condition, after these tests have passed. Otherwise he glides on, losing one percent of speed a
// step.
void LiftGlide(CAIObject* a) {
    AITrajView t = AI_Traj(a);
    auto* skel = CLASS_cast<CSkelTrajectory*>(a->trajectory);
    const float drive = skel ? skel->GetDriveSpeed() : 0.0f;
    const float diff = *t.speed - drive;
    if (skel && CAngle::Magnitude(t.Heading() - t.Facing()) < 10.0f * kDegree && diff < 3.0f &&
        diff > -3.0f && skel->CaptureAnimMotion()) {
        skel->ApplyAnimMotion();
        return;
    }
    *t.speed *= 0.99f;
    t.Step();
}

// The hit record of a stick contact, and its reaction.
void StickHit(CAIObject* checker, CAIObject* victim, std::int32_t octant, std::int32_t level,
              std::int32_t power) {
    CheckRecord r;
    TACASS_FollowInit(&r, checker, victim, octant, level);
    r.power = power;
    CCHECK_VictimReaction(&r);
}

// The foul check of a stick contact; 1 when a penalty was called.
int Judge(CAIObject* checker, CAIObject* victim, std::int32_t octant) {
    ContactRecord contact;
    contact.checker = checker->handle;
    contact.victim = victim->handle;
    contact.kind = 6;
    contact.subkind = octant;
    return AI_MatchFlow().JudgeFoul(SKATER_Get(checker->handle), contact, 0);
}

} // namespace

// Octants 7, 0 and 1 give 30 whether he skates or stands. The others differ: octant 5 is 33
// skating and 31 standing. The mask keeps any octant inside the tables.
std::int32_t CSTICK_PokeAnim(std::int32_t octant, bool moving) {
    static constexpr std::int32_t kSkating[8] = {30, 30, 34, 34, 34, 33, 33, 30};
    static constexpr std::int32_t kStill[8] = {30, 30, 32, 32, 32, 31, 31, 30};
    return (moving ? kSkating : kStill)[octant & 7];
}

std::int32_t CSTICK_TryStickCheck(CAIObject* checker, CAIObject* target, std::int32_t kind,
                                  const float* direction) {
    const SAIControl* c = Ctl(checker);
    if (!c || (c->flags & AICTL_BUSY) || checker->solverNode || OrderLocked(checker))
        return CSTICK_REFUSED;
    // Without a target the puck carrier is the one tested for being a goalie. The lift still
    // receives the null target and makes its own search.
    const CAIObject* aimed = target ? target : AI_GetObject(g_PuckPossession.carrier);
    if (aimed && aimed->kind == 1)
        return CSTICK_REFUSED;
    std::int32_t result;
    if (kind == 1) {
        // A computer-run checker doesn't poke at a loose puck; one with a controller may.
        if (g_PuckPossession.carrier < 0 && checker->controller < 0)
            return CSTICK_REFUSED;
        result = CSTICK_StartPoke(checker, direction);
    } else {
        result = CSTICK_StartStickLift(target, checker);
    }
    if (result != CSTICK_REFUSED) {
        // The event's value is the result less one: 0 a standing poke, 1 a skating poke, 2 a lift.
        ZRVBC_BroadcastEvent(EV_POKE_CHECK, checker->handle, result - 1);
    }
    return result;
}

// Makes no busy or lock test of its own; CSTICK_TryStickCheck does that first. The busy mark set
// here is taken off by EndAction, reached from PokeGlide near the end or from OnStickEnd.
std::int32_t CSTICK_StartPoke(CAIObject* checker, const float* direction) {
    SAIControl* c = Ctl(checker);
    if (!c)
        return CSTICK_REFUSED;
    std::int32_t octant;
    if (direction) {
        octant = AIUTIL_AngleToOctant(CAngle(*direction) - AIOBJ_GetFacing(checker));
        if (TWOPLAYER_Hand(checker) == 1)
            octant = AIUTIL_MirrorOctant(octant);
    } else {
        const tPuck* puck = PUCK_Get();
        octant = puck ? CAIObject::GetOctantTo(checker, puck->position) : 0;
    }
    const bool moving = Moving(checker);
    checker->PlayAnim(CSTICK_PokeAnim(octant, moving), 0, 1.0f, 0.0f, 4.0f, OnStickEnd, PokeGlide);
    c->actionKind = moving ? 4 : 8;
    c->flags |= AICTL_BUSY | AICTL_STICK_CHECK;
    return moving ? CSTICK_POKE_SKATING : CSTICK_POKE;
}

void CSTICK_StartSweep(CAIObject* checker, std::int32_t) {
    SAIControl* c = Ctl(checker);
    if (!c || OrderLocked(checker) || checker->solverNode)
        return;
    // Tested before the busy flag, because a running sweep is itself busy and would be turned away
    // there.
    if (c->actionKind == 9) {
        // A running sweep goes on to its next phase.
        s_followUp[checker->handle] = 1;
        return;
    }
    if (c->flags & AICTL_BUSY)
        return;
    // Clears a request left from an earlier sweep, which would otherwise lengthen this one
    // unasked.
    s_followUp[checker->handle] = 0;
    const bool moving = Moving(checker);
    AI_Traj(checker).AddSpeed(moving ? 3.0f : 12.0f);
    checker->PlayAnim(moving ? 15 : 25, 0, 1.0f, 0.0f, 4.0f, OnSweepEnd,
                      moving ? SweepGlide : SweepTurnGlide);
    c->flags |= AICTL_BUSY | AICTL_STICK_CHECK;
    c->actionKind = 9;
}

// Takes the target first and the checker second, the reverse of CSTICK_TryStickCheck. A lift that
// finds nobody is still played and returns CSTICK_LIFT, without a link.
std::int32_t CSTICK_StartStickLift(CAIObject* target, CAIObject* checker) {
    tCanSkate* a = Skating(checker);
    SAIControl* c = Ctl(a);
    if (!a || !c || !a->CanStartAction())
        return CSTICK_REFUSED;
    c->flags &= ~AICTL_STICK_CHECK;
    if (!target) {
        CFVector4 stick{0, 0, 0, 1};
        if (auto* t = CLASS_cast<CSkelTrajectory*>(a->trajectory))
            t->GetBonePosition(kProbeBlade, &stick, t->side);
        else
            stick = {AIOBJ_GetPosition(a).x, 0, AIOBJ_GetPosition(a).z, 1};
        CAIObject* near =
            AIUTIL_FindNearestPlayer(a, CFVector3(stick.x, stick.y, stick.z), 1 - a->team,
                                     kSearchReachSq, 0, CAngle(0.0f), false, -1.0f);
        tCanSkate* n = Skating(near);
        target = n && n->CanAct() ? n : nullptr;
    } else if (HeldByAnother(target)) {
        // Taking him would overwrite his pair's move and link, and their
        // ends would no longer free each other.
        target = nullptr;
    }
    // The lone lift, kept when there is no target or neither move set fits. In the second case the
    // two are still linked below, and CSTICK_Step tests the stick's reach instead of a move frame.
    std::int32_t anim = 24;
    float start = 0;
    void (*step)(CAIObject*) = LiftGlide;
    if (target) {
        const CTwoPlayerMove* move = TWOPLAYER_FindBestMove(TWOPLAYER_GetLiftSet(), a, target);
        if (!move)
            move = TWOPLAYER_FindBestMove(TWOPLAYER_GetOpenIceSet(), a, target);
        if (move) {
            AI_BeginLockedMove(a, target, move, 4);
            anim = move->initiatorAnim;
            if (anim == 622 && move->handPair == 1)
                start = 16.0f;
            step = TACASS_FollowUpdate;
        }
    }
    a->PlayAnim(anim, 0, 1.0f, start, 3.0f, TACASS_FollowEnd, step);
    if (target) {
        // The link is set on both sides, so that Partner finds the other from either one.
        AI_SetLink(a, target);
        AI_SetLink(target, a);
        if (SAIControl* ct = Ctl(target))
            ct->flags |= kLiftTarget;
    }
    c->flags |= AICTL_BUSY | AICTL_STICK_CHECK;
    // Clears the low four bits, which CSTICK_LiftContact uses to let a move's contact count once.
    c->stickBits &= 0xF0;
    c->actionKind = 6;
    return CSTICK_LIFT;
}

void CSTICK_EnableFollowUp(CAIObject* actor) {
    if (actor && actor->handle < AI_HANDLES)
        s_followUp[actor->handle] = 1;
}

// A victim in action 6 or 7 can't be tripped. With a checker's rating of 70 against 75, a poke
// needs a draw of at least 14, a sweep 17 and another contact 16, since an equal sum fails.
bool CSTICK_Resolve(std::int32_t kind, CAIObject* victim, CAIObject* checker) {
    const SAIControl* cv = Ctl(victim);
    if (!victim || !checker || (cv && (cv->actionKind == 6 || cv->actionKind == 7)))
        return false;
    const std::int32_t margin = kind == 4 ? 8 : kind == 9 ? 11 : 10;
    if (!(Rating(checker, 11) + AIUTIL_Random(20) - margin > Rating(victim, 3)))
        return false;
    // He staggers; a called penalty takes him down.
    StickHit(checker, victim, 4, AI_HasPuck(victim) ? 0 : 1, 0);
    if (Judge(checker, victim, 4))
        StickHit(checker, victim, 4, 4, 0);
    return true;
}

void CSTICK_KnockPuck(CAIObject* checker) {
    tPuckActor* puck = AI_GetPuck();
    auto* traj = puck ? CLASS_cast<CPuckTrajectory*>(puck->trajectory) : nullptr;
    if (!checker || !traj)
        return;
    PUCK_RecordTouch(checker, false);
    const AITrajView t = AI_Traj(checker);
    // A goalie sends the puck where he faces. A skater sends it along his motion, up to 22 degrees
    // to either side.
    CAngle heading = checker->kind == 1 ? t.Facing() : t.Heading();
    if (checker->kind != 1)
        heading += CAngle(static_cast<float>(AIUTIL_Random(45) - 22) * kDegree);
    // At speed 30 the puck leaves with 46 to 50. A backward speed large enough to make the sum
    // negative is turned positive.
    float speed = *t.speed + 20.0f - static_cast<float>(AIUTIL_Random(5));
    if (speed < 0)
        speed = -speed;
    PUCK_SetMotion(traj, heading.value, speed, 0.0f);
}

void CSTICK_LiftContact(CAIObject* checker, CAIObject* victim) {
    SAIControl* c = Ctl(checker);
    SAIControl* cv = Ctl(victim);
    if (!c || !cv)
        return;
    const auto* move = AI_LockedMove(c);
    // Outside a locked move a contact just slows the victim by 7 percent a call, about half his
    // speed after ten.
    if (!AI_IsInLockedMove(checker) || !move) {
        *AI_Traj(victim).speed *= 0.93f;
        return;
    }
    AnimFrame f{};
    // A move into the boards has its contact at the board frame less the lead: 30 with a lead of
    // 12 gives frame 18. Other moves use the partner's start frame.
    const float contact = move->GetBoardFrame() >= 0 ? move->GetBoardFrame() - move->leadFrames
                                                     : move->partnerStartFrame;
    if ((c->stickBits & 0xF) || !checker->GetCurrentAnim(&f) || f.frame < contact)
        return;
    // Marks the contact as done, since this is called again in later ticks while the frame stays
    // past the contact.
    c->stickBits |= 1;
    // The victim is released for the reaction and marked busy again after it, now with the contact
    // pending.
    cv->flags &= ~(AICTL_BUSY | kReacting);
    // The move's reaction; a move into the boards takes him down.
    const bool falls = move->GetBoardFrame() >= 0;
    StickHit(checker, victim, falls ? 6 : 5, falls ? 2 : 0, 10);
    cv->flags |= AICTL_BUSY | AICTL_CONTACT_PENDING;
    cv->actionKind = 6;
    AI_SetLink(victim, checker);
    // The verdict is not used here: unlike in CSTICK_Resolve, a penalty adds no second fall.
    Judge(checker, victim, falls ? 6 : 5);
}

void CSTICK_Step(CAIObject* actor) {
    CAIObject* partner = Partner(actor);
    // A checker who has gained the puck stops working on his partner, even if the link still
    // stands.
    if (!actor || !partner || AI_HasPuck(actor))
        return;
    if (AI_IsInLockedMove(actor)) {
        CSTICK_LiftContact(actor, partner);
        return;
    }
    // Outside a move: the stick point within the puck reach of his partner.
    CFVector4 stick{0, 0, 0, 1};
    auto* t = CLASS_cast<CSkelTrajectory*>(actor->trajectory);
    if (!t)
        return;
    t->GetBonePosition(kProbeBlade, &stick, t->side);
    const float reach = AI_GetTuning().pokeeffect[0];
    if (AIUTIL_DistSqToPoint(partner, stick.x, stick.z) <= reach * reach)
        CSTICK_LiftContact(actor, partner);
}

void CSTICK_ClearFollowUps() {
    for (std::uint8_t& followUp : s_followUp)
        followUp = 0;
}

StateBlock STICKCHECK_State(int index) {
    // Index 0 is the live array itself, not a copy; another index gives an empty block.
    return index == 0 ? StateBlock{&s_followUp, sizeof s_followUp} : StateBlock{};
}

// The move callbacks' names for the whole-state walk.
namespace {
// A new local step or end function given to PlayAnim needs its line here too, or the walk has no
// name for it.
AIMOVE_NAMED(SweepGlide);
AIMOVE_NAMED(SweepTurnGlide);
AIMOVE_NAMED(LiftGlide);
AIMOVE_NAMED(PokeGlide);
ANIMCALLBACK_NAMED(OnSweepEnd);
ANIMCALLBACK_NAMED(OnStickEnd);
} // namespace
