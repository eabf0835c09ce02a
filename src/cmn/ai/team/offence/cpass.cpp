/*
 * Carries a pass from request to ending. PASS_Start fills the shared shot record and plays an
 * animation, whose callback reaches PASS_OnReleaseFrame and lets the puck go on the table's
 * release frame; PASS_Quick skips the animation. PASS_ReleasePuck launches the puck from that
 * record and, if a receiver is named, opens a PassEnding. From then on the two live apart: the
 * record may close while the ending waits for the next possessor, who settles whether the pass was
 * received, intercepted or lost.
 */
#include "cmn/ai/team/offence/cpass.h"
#include "cmn/ai/core/aistate.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/core/shoot_machine.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/ctrlplayer.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "cmn/ai/team/pcai.h"
#include "lib/platform/math/trig.h"

#include <cmath>

namespace {

// Row order matters, because StartAnimation computes the index: 0 to 7 by octant for flat passes,
// 8 to 15 by octant for lifted ones, 16 to 18 for goalies. A drop pass borrows row 4.
constexpr PassAnim kAnims[PASS_ANIMS] = {
    {240, 4, 4, 3}, {241, 4, 4, 3}, {242, 4, 3, 2}, {243, 4, 3, 3}, {244, 4, 3, 3},
    {245, 4, 4, 4}, {246, 4, 4, 3}, {247, 4, 4, 2}, {274, 4, 4, 5}, {275, 4, 4, 4},
    {276, 4, 3, 4}, {277, 4, 3, 5}, {278, 4, 3, 3}, {279, 4, 4, 5}, {280, 4, 4, 4},
    {281, 4, 4, 4}, {112, 4, 4, 4}, {113, 4, 4, 5}, {114, 4, 4, 5}};
// Indexed by octant; folds the eight directions onto the three goalie rows of kAnims.
constexpr std::int32_t kGoalieEntry[8] = {16, 16, 17, 17, 17, 18, 18, 18};

constexpr float kSpeedRange = 75.0f;
constexpr float kQuickSpeed = 105.0f;
constexpr float kDropSpeed = 28.0f;
constexpr float kLiftRatio = 3.0f;
// In feet: the code multiplies by 48 to get rink units, here 1056. kLeadFeet works the same way.
constexpr float kSkaterReach = 22.0f;
constexpr float kReachFactor = 1.2f;
constexpr float kGoaliePassFactor = 0.95f;
constexpr float kRatingWeight = 0.8f;
constexpr float kControlWeight = 0.8f;
constexpr float kLiftBase = 12.0f;
constexpr float kLiftSlope = 6.0f;
constexpr float kLeadFeet = 6.0f;
constexpr float kRimStrength = 2000.0f;
constexpr float kBlend = 3.0f;
// The lift of a class-1 shot at its lowest setting, in miles per hour.
constexpr float kClassOneLiftMph = 12.0f;
// The goalie flags cleared when the puck leaves him or is found gone on the release frame; 0x40 is
// the one StartAnimation sets.
constexpr std::uint32_t kGoalieHandling = 0x10 | 0x02 | 0x40;

std::int32_t Nearest(float x) {
    // Only NaN differs from itself, and it becomes 0. The limits below keep the cast inside the
    // int32 range, outside which it is undefined. Halves round upward: 2.5 gives 3, -2.5 gives -2.
    if (!(x == x))
        return 0;
    const float r = std::floor(x + 0.5f);
    return r > 2.0e9f ? 2000000000 : r < -2.0e9f ? -2000000000 : static_cast<std::int32_t>(r);
}

tGoalie* GoalieOf(CAIObject* a) {
    return CLASS_cast<tGoalie*>(a);
}

bool IsGoalie(const CAIObject* a) {
    return a && a->kind == 1;
}

const Skater* SkaterOf(const CAIObject* a) {
    return a ? SKATER_Get(a->handle) : nullptr;
}

bool OwnsPuck(const CAIObject* a) {
    const tPuckActor* p = AI_GetPuck();
    return a && p && p->ownerHandle >= 0 && p->ownerHandle == a->handle;
}

CPuckTrajectory* PuckTrajectory() {
    tPuckActor* p = AI_GetPuck();
    return p ? CLASS_cast<CPuckTrajectory*>(p->trajectory) : nullptr;
}

CFVector3 PuckPos() {
    const tPuckActor* p = AI_GetPuck();
    return p ? AIOBJ_GetPosition(p) : CFVector3(0, 0, 0);
}

float BaseSpeed() {
    return AI_GetTuning().passspeed;
}

CFVector3 VelocityOf(const CAIObject* a) {
    AITrajView tr = AI_Traj(a);
    // Headings are measured from the z axis, so the sine gives x and the cosine gives z.
    const float h = *tr.heading, s = *tr.speed;
    return CFVector3(MATH_sin(h) * s, 0, MATH_cos(h) * s);
}

// The passer lies within pi/3 of the receiver's facing.
bool FacesPasser(const CAIObject* receiver, const CAIObject* passer) {
    const CAngle d = AIUTIL_AngleBetween(receiver, passer) - AIOBJ_GetFacing(receiver);
    return CAngle::Magnitude(d) <= kAnglePi / 3;
}

void PassMotion(CAIObject* actor) {
    AIMOTION_AnimDriven(actor);
    PASS_OnReleaseFrame(actor);
}

void EndAction(CAIObject* a) {
    // Clears only kind 1, so an action of another kind that has replaced the pass is left alone.
    if (SAIControl* c = AI_GetControlRecord(a->handle); c && c->actionKind == 1)
        c->actionKind = 0;
}

void StartAnimation(CAIObject* passer, CAIObject* receiver) {
    ShotRecord& rec = PASS_GetCurrent();
    tGoalie* g = GoalieOf(passer);
    SAIControl* ctl = AI_GetControlRecord(passer->handle);
    if (g && ctl && (ctl->flags & AICTL_BUSY))
        return;
    std::int32_t o;
    if (receiver) {
        const CFVector3 p = AIOBJ_GetPosition(receiver);
        const float v[3] = {p.x, p.y, p.z};
        o = CAIObject::GetOctantTo(passer, v);
    } else {
        // With no receiver to look at, the octant comes from the pass direction relative to the
        // passer's facing, mirrored for skaters whose hand is 1.
        o = AIUTIL_AngleToOctant(rec.passDirection - AIOBJ_GetFacing(passer));
        const Skater* s = SkaterOf(passer);
        if (s && s->hand == 1)
            o = AIUTIL_MirrorOctant(o);
    }
    // Keeps the index within 0 to 7 for kGoalieEntry and the eight-row blocks of kAnims.
    o &= 7;
    std::int32_t entry = o;
    if (g)
        entry = kGoalieEntry[o];
    else if (rec.kind == PASS_LIFTED)
        entry = 8 + o;
    else if (rec.kind == PASS_DROP)
        entry = 4;
    // PASS_OnReleaseFrame looks up the release frame by this entry, so it must name the animation
    // played below.
    rec.animEntry = entry;
    rec.actionClass = kAnims[entry].actionClass;
    rec.flags = 0;
    rec.mark = 0;
    passer->PlayAnim(kAnims[entry].anim, 1, 1.0f, 0.0f, kBlend, AIACTION_EndOnTime, PassMotion);
    // Marks a pass under way: PASS_Start and PASS_ToPlayer refuse this passer until EndAction
    // clears it.
    if (ctl)
        ctl->actionKind = 1;
    if (g)
        g->goalieFlags |= 0x40;
}

void CloseRecord() {
    ShotRecord& rec = PASS_GetCurrent();
    rec.receiver = -1;
    rec.actor = -1;
}

void Broadcast34(const CAIObject* taker) {
    const RulesBlock& r = RULES();
    ZRVBC_BroadcastEvent(EV_PLAYER_SOUND, taker ? taker->handle : -1, r.possessionTeam,
                         r.possessionCoach, r.previouscarrier >= 0 ? r.previouscarrier : -1);
}

void Dispatch29(const CAIObject* taker, std::int32_t passerHandle, std::int32_t kind) {
    const CAIObject* passer = AI_GetObject(passerHandle);
    // Speed and position are the puck's at the moment of taking, not at the release. A missing
    // taker is sent as 0xFF, and a missing passer counts as team 0 and no goalie.
    PassReceivedEvent e{};
    e.goaliePasser = IsGoalie(passer) ? 1 : 0;
    e.lifted = kind == PASS_LIFTED ? 1 : 0;
    e.team = passer ? passer->team : 0;
    e.taker = static_cast<std::uint8_t>(taker ? taker->handle : 0xFF);
    e.passer = static_cast<std::uint8_t>(passerHandle);
    e.mph = SHOT_PuckSpeedMph();
    const CFVector3 p = PuckPos();
    e.position[0] = p.x;
    e.position[1] = p.y;
    e.position[2] = p.z;
    ZRVBC_DispatchPayload(EV_PASS_RECEIVED, &e);
}

void Broadcast31(const CAIObject* taker, std::int32_t passerHandle) {
    ZRVBC_BroadcastEvent(EV_PASS_INTERCEPTED, taker ? taker->handle : -1, passerHandle);
}

void Dispatch30(std::int32_t passerHandle, const CAIObject* actor) {
    const CAIObject* passer = AI_GetObject(passerHandle);
    const PassLostEvent e{static_cast<std::uint8_t>(passer ? passer->team : 0),
                          static_cast<std::uint16_t>(passerHandle),
                          static_cast<std::uint16_t>(actor ? actor->handle : 0xFFFF)};
    ZRVBC_DispatchPayload(EV_PASS_LOST, &e);
}

// The released pass ends with its next possessor: the receiver or a
// team-mate receives it, an opponent intercepts it, and anybody else (the
// whistle, the referee) leaves it lost.
void EndReleasedPass(const CAIObject* taker) {
    // Sides are judged by the receiver's team, so if the receiver can't be found, any player who
    // takes the puck counts as intercepting.
    PassEnding& open = PASS_GetEnding();
    const CAIObject* receiver = AI_GetObject(open.receiver);
    const bool player = taker && taker->handle < AI_HANDLE_REFEREE;
    if (player && receiver && (taker == receiver || taker->team == receiver->team))
        Dispatch29(taker, open.passer, open.kind);
    else if (player)
        Broadcast31(taker, open.passer);
    else
        Dispatch30(open.passer, taker);
    // Emptied only after the event has read passer and kind. Callers test for an open passer
    // first, so this also keeps one pass from ending twice.
    open = PassEnding();
}

} // namespace

const PassAnim& PASS_GetAnim(int entry) {
    return kAnims[entry >= 0 && entry < PASS_ANIMS ? entry : 0];
}

// Settles speed first, then receiver and direction, because the lead depends on the speed. Every
// refusal comes before the first write to the shared record, so a refused call leaves another
// player's pass intact.
bool PASS_Start(CAIObject* passer, CAngle direction, std::int32_t strength, std::int32_t kind,
                CAIObject* receiver) {
    if (!passer || kind < PASS_FLAT || kind > PASS_CLEAR)
        return false;
    const SAIControl* ctl = AI_GetControlRecord(passer->handle);
    if ((ctl && ctl->actionKind == 1) || AI_IsInLockedMove(passer))
        return false;
    const tGoalie* g = GoalieOf(passer);
    if (g && (g->goalieFlags & 0x05))
        return false;
    ShotRecord& rec = PASS_GetCurrent();
    rec.actor = passer->handle;
    rec.actionClass = 4;
    rec.kind = kind;
    const float base = BaseSpeed();
    const float lifted = AI_GetTuning().saucerpassspeed;
    float S = 0;
    bool lead = false;
    if (kind == PASS_DROP) {
        // Only a placeholder: PASS_LaunchPuck puts in kDropSpeed. As lead stays false, a drop pass
        // names no receiver.
        S = 0;
    } else if (strength <= PASS_SHORT) {
        S = kind == PASS_LIFTED ? lifted : base;
        if (receiver && kind != PASS_LIFTED) {
            const float d2 = AIUTIL_DistSq(passer, receiver);
            // Squared distances of 480 and 1200 units, 10 and 25 feet. A pass that isn't lifted
            // gains a fifth of its speed between them.
            if (d2 > 230400.0f && d2 < 1440000.0f)
                S *= 1.2f;
        }
        lead = true;
    } else if (strength < PASS_LONG) {
        // Strength adds its share of kSpeedRange to the base: 3300 of 4950 adds 50.
        S = kSpeedRange * static_cast<float>(strength) / static_cast<float>(PASS_LONG) +
            (kind == PASS_LIFTED ? lifted : base);
        lead = true;
    } else {
        // From PASS_LONG up, lead stays false: the pass follows the given direction and the record
        // names no receiver, even if the caller passed one.
        if (strength > PASS_WILD) {
            // The first draw picks the side and the second the size: 3 and 7 turn the pass by -17
            // degrees. Separate statements fix the order in which the random numbers are used up.
            const std::int32_t r1 = AIUTIL_Random(10);
            const std::int32_t r2 = AIUTIL_Random(10);
            const float turn = static_cast<float>(10 + r2);
            direction = direction + CAngle::FromDegreesF(r1 < 5 ? -turn : turn);
        }
        S = kSpeedRange + base;
    }
    // A skater's rating moves only a fifth of the speed: a scaled rating of 0.5 gives a factor of
    // 0.9.
    if (g)
        S *= kGoaliePassFactor;
    else
        S *= (1.0f - kRatingWeight) * Skater::GetRatingScaled(SkaterOf(passer), 6, 0) +
             kRatingWeight;
    const std::int32_t speed = Nearest(S);
    // The record stores 16 bits, so the speed is limited before it is narrowed.
    rec.speed = static_cast<std::int16_t>(speed > 32767 ? 32767 : speed < -32768 ? -32768 : speed);
    // The receiver kept here decides later whether PASS_ReleasePuck sends the pass event and opens
    // an ending.
    if (receiver && kind != PASS_CLEAR && lead) {
        rec.receiver = static_cast<std::int16_t>(receiver->handle);
        rec.passDirection = PASS_LeadAngle(S, direction, receiver, kind != PASS_FLAT);
    } else {
        rec.receiver = -1;
        rec.passDirection = direction;
    }
    const CFVector3 p = AIOBJ_GetPosition(passer);
    rec.target[0] = p.x + 10.0f * MATH_sin(rec.passDirection.value);
    rec.target[1] = 0;
    rec.target[2] = p.z + 10.0f * MATH_cos(rec.passDirection.value);
    // Hands over the receiver only if the record kept him; otherwise the animation follows the
    // pass direction.
    StartAnimation(passer, rec.receiver >= 0 ? receiver : nullptr);
    return true;
}

// Sets a point up to 6 feet from the receiver, moves it with his velocity tick by tick, and aims
// where the puck can reach it. Lead and velocity both shrink by f as he nears the net he attacks:
// at 600 units f is 0.5 and L is 144. From 1200 units on, or without a net, f is 1.
CAngle PASS_LeadAngle(float u, CAngle fallback, const CAIObject* receiver, bool noDecay) {
    const auto* biped = CLASS_cast<const tThinkingBiped*>(receiver);
    if (!biped)
        return fallback;
    const CAIObject* net = biped->GetAttackNet();
    const float toNet = net ? MATH_sqrt(AIUTIL_DistSq(receiver, net)) : 1200.0f;
    const float f = toNet / 1200.0f < 1.0f ? toNet / 1200.0f : 1.0f;
    const float L = kLeadFeet * 48.0f * f;
    const CFVector3 puck = PuckPos();
    const CFVector3 at = AIOBJ_GetPosition(receiver);
    const CAngle facing = AIOBJ_GetFacing(receiver);
    // Which side of his facing the puck comes from picks the side of the lead point, 45 degrees
    // off that facing.
    const CAngle delta = AIUTIL_AngleToPoint(puck, at) - facing;
    const CAngle leadDir =
        delta.value < kAnglePi ? facing - g_AnglePiOver4 : facing + g_AnglePiOver4;
    float tx = at.x + L * MATH_sin(leadDir.value);
    float tz = at.z + L * MATH_cos(leadDir.value);
    const CFVector3 v = VelocityOf(receiver);
    const float vx = v.x * f, vz = v.z * f;
    auto dist = [&] { return MATH_length2d(tx - puck.x, tz - puck.z); };
    // A point within a foot of the puck needs no search and is aimed at as it stands.
    if (dist() > 48.0f) {
        const CPuckTrajectory* traj = PuckTrajectory();
        const float friction = traj ? traj->iceFriction + traj->iceDrag : 0.0f;
        float travelled = 0;
        bool found = false;
        for (int n = 0; n < 90; ++n) {
            tx += vx;
            tz += vz;
            travelled += u;
            if (!noDecay) {
                // The friction sum enters with its sign: at -1, a speed of 100 falls to 99 in one
                // tick. A speed below zero ends the search with no meeting point.
                u += u * 0.01f * friction;
                if (u < 0)
                    break;
            }
            // Compares the way to the moved point with the distance the puck has covered, allowing
            // one foot. For a still point 1000 units off and a constant 100 per tick, the tenth
            // tick meets it.
            if (dist() - travelled <= 48.0f) {
                found = true;
                break;
            }
        }
        if (!found)
            return fallback;
    }
    const float dx = tx - puck.x, dz = tz - puck.z;
    // Puck and point nearly coincide, so the angle between them would mean nothing.
    if (dx * dx + dz * dz < 0.001f)
        return fallback;
    return CAngle(MATH_atan2(dx, dz));
}

// Tries a drop pass to a close trailing team-mate first; otherwise picks flat or lifted from the
// opponents around both players and the strength from the distance.
bool PASS_ToPlayer(CAIObject* passer, CAIObject* receiver) {
    if (!passer || !receiver)
        return false;
    const SAIControl* ctl = AI_GetControlRecord(passer->handle);
    if (ctl && ctl->actionKind == 1)
        return false;
    const CPlayerRole* pr = ROLE_Get(passer->handle);
    const CPlayerRole* rr = ROLE_Get(receiver->handle);
    if (passer->kind == 0 && rr && *AI_Traj(passer).speed > 30.0f &&
        !((rr->nearOctants | rr->farOctants) & PCAI_FRONT)) {
        const float* frame = AI_GetAttackFrame();
        const float pz = frame ? frame[1] : 0.0f;
        // For the drop, pz must lie above 0 and more than 30 feet short of the goal line, and the
        // receiver within 768 units, 16 feet, and facing the passer.
        if (pz > 0 && pz < RINK_GOALLINE - 1440.0f && AIUTIL_DistSq(passer, receiver) < 589824.0f &&
            FacesPasser(receiver, passer)) {
            // Half a turn from the facing sends the puck straight behind the passer.
            PASS_Start(passer, AIOBJ_GetFacing(passer) - g_AnglePi, 0, PASS_DROP, nullptr);
            return true;
        }
    }
    const CAngle theta = AIUTIL_AngleBetween(passer, receiver);
    const CFVector3 puck = PuckPos(), at = AIOBJ_GetPosition(receiver);
    const float dx = at.x - puck.x, dy = at.y - puck.y, dz = at.z - puck.z;
    const float d = MATH_sqrt(dx * dx + dy * dy + dz * dz);
    std::int32_t kind = PASS_FLAT;
    // A goalie's pass stays flat whatever stands in the way.
    if (passer->kind != 1) {
        const CFVector3 rp = at, pp = AIOBJ_GetPosition(passer);
        const float rv[3] = {rp.x, rp.y, rp.z}, pv[3] = {pp.x, pp.y, pp.z};
        const std::int32_t o1 = CAIObject::GetOctantTo(passer, rv);
        const std::int32_t o2 = CAIObject::GetOctantTo(receiver, pv);
        // A near opponent towards the receiver lifts the pass at any distance. Beyond 26.4 feet a
        // far opponent at either end does so too; between 22 and 26.4 feet it takes one far from
        // the passer or near the receiver. Anything shorter stays flat.
        if (PCAI_NearOpponentInOctant(pr, o1))
            kind = PASS_LIFTED;
        else if (d > 48.0f * kSkaterReach * kReachFactor)
            kind = PCAI_FarOpponentInOctant(pr, o1) || PCAI_FarOpponentInOctant(rr, o2)
                       ? PASS_LIFTED
                       : PASS_FLAT;
        else if (d > 48.0f * kSkaterReach)
            kind = PCAI_FarOpponentInOctant(pr, o1) || PCAI_NearOpponentInOctant(rr, o2)
                       ? PASS_LIFTED
                       : PASS_FLAT;
    }
    // Scales 3200 units to PASS_LONG: 1600 units give 2475. Distances under about 1493 units are
    // raised to PASS_SHORT, and the upper limit keeps these passes below PASS_WILD, so they aren't
    // turned astray.
    std::int32_t strength = Nearest(d * PASS_LONG / (9600.0f / kLiftRatio));
    strength = strength < PASS_SHORT ? PASS_SHORT : strength > PASS_LONG ? PASS_LONG : strength;
    return PASS_Start(passer, theta, strength, kind, receiver);
}

void PASS_Rim(CAIObject* actor) {
    const auto* c = CLASS_cast<const tCanSkate*>(actor);
    if (!c || !OwnsPuck(actor) || SHOT_IsActive())
        return;
    // The blocking bit differs for players with a controller and those without.
    if (c->actionMask & (c->controller < 0 ? 0x2 : 0x1))
        return;
    const RinkDimensions& rink = AIARENA_Get();
    const CFVector3 p = AIOBJ_GetPosition(actor);
    // Aims at the corner on the side and end where he stands, 6 feet beyond the goal line.
    const float x = p.x < 0 ? -rink.width : rink.width;
    const float z = p.z < 0 ? -(rink.goalline + 288.0f) : rink.goalline + 288.0f;
    const CAngle dir = AIUTIL_AngleBetweenPoints(p.x, p.z, x, z);
    // At a scaled rating of 1 this is 1400, still under PASS_SHORT, so PASS_Start begins from the
    // base speed.
    const std::int32_t strength =
        Nearest(kRimStrength * (0.4f + 0.3f * Skater::GetRatingScaled(SkaterOf(actor), 6, 0)));
    PASS_Start(actor, dir, strength, PASS_FLAT, nullptr);
}

void PASS_Clear(CAIObject* actor) {
    if (!actor)
        return;
    if (!IsGoalie(actor)) {
        SHOOTMACHINE_Release(actor);
        return;
    }
    const CFVector3 p = AIOBJ_GetPosition(actor);
    // Past the goal line and within 5 feet of the middle, a clearance along his facing could run
    // into the net, so the puck goes to the corner instead.
    if (std::fabs(p.x) < 240.0f && std::fabs(p.z) > AIARENA_Get().goalline)
        PASS_Rim(actor);
    else
        PASS_Start(actor, AIOBJ_GetFacing(actor), PASS_LONG, PASS_CLEAR, nullptr);
}

// Writes the record itself, without PASS_Start's refusals or rating factor, and releases in the
// same call. The passer must already be the carrier, as nothing here tests it.
bool PASS_Quick(CAIObject* passer, CAngle direction, std::int32_t wide) {
    if (!passer)
        return false;
    CAIObject* receiver = PLAYERCTL_FindMateInDirection(passer, direction, wide != 0);
    ShotRecord& rec = PASS_GetCurrent();
    rec.actor = passer->handle;
    rec.actionClass = 4;
    rec.kind = PASS_FLAT;
    // The record keeps the quick pass's own speed for the launch.
    rec.speed = static_cast<std::int16_t>(kQuickSpeed);
    rec.passDirection =
        receiver ? PASS_LeadAngle(kQuickSpeed, direction, receiver, false) : direction;
    rec.receiver = static_cast<std::int16_t>(receiver ? receiver->handle : -1);
    PASS_ReleasePuck(passer);
    return true;
}

// Turns the record into puck motion. It must run while the record still describes this pass, since
// speed, direction, receiver and kind all come from it.
void PASS_LaunchPuck(CAIObject* passer) {
    const ShotRecord& rec = PASS_GetCurrent();
    const float base = BaseSpeed();
    // Possession control moves a fifth of the speed: a recorded 100 at control 0.5 leaves at 90.
    float S = static_cast<float>(rec.speed) *
              (kControlWeight + (1.0f - kControlWeight) * g_PuckPossession.GetControl());
    CAngle D = rec.passDirection;
    // The receiver has moved on during the animation, so the lead is worked out again from the
    // present positions, with the recorded direction as fallback.
    if (const CAIObject* r = AI_GetObject(rec.receiver); r && rec.receiver >= 0)
        D = PASS_LeadAngle(S, D, r, rec.kind != PASS_FLAT);
    if (rec.kind == PASS_FLAT && S <= base)
        S = base;
    if (rec.kind == PASS_DROP)
        S = kDropSpeed;
    CPuckTrajectory* traj = PuckTrajectory();
    if (!traj)
        return;
    const float top = kSpeedRange + base;
    // The lift grows with the speed: at half of top the share is 3 and a lifted pass rises at 15,
    // at full top 18. Flat and drop passes keep vy at 0.
    const float share = top > 0 ? S / top * kLiftSlope : 0.0f;
    float vy = 0;
    if (rec.kind == PASS_LIFTED)
        vy = share + kLiftBase;
    else if (rec.kind == PASS_CLEAR)
        vy = 2.0f * (kClassOneLiftMph / SHOT_MPH_PER_UNIT) + share;
    PUCK_SetMotion(traj, D.value, S, vy);
    if (rec.kind == PASS_CLEAR)
        traj->UpdateTumble(false);
    const auto* g = CLASS_cast<const tGoalie*>(passer);
    if (!g)
        return;
    // A goalie's pass never crosses the mouth of his own net.
    const float sign = g->attacksPositive ? 1.0f : -1.0f;
    // Multiplying by sign puts the goalie's own goal line at -line whichever way he attacks.
    const CFVector3 p = traj->position, v = traj->velocity;
    const float line = AIARENA_Get().goalline;
    if (sign * p.z >= -line && sign * v.z < 0) {
        // Ticks until the puck reaches that line. From 400 units in front, closing at 20 per tick,
        // t is 20; starting at x 0 with 5 per tick sideways it would cross at 100, inside the 144
        // limit, so it is turned towards 192 on that side with its speed and lift kept.
        const float t = (-line - sign * p.z) / (sign * v.z);
        const float x = sign * p.x + sign * v.x * t;
        if (std::fabs(x) <= 144.0f) {
            const float crossX = p.x + v.x * t;
            const float tx = crossX < 0 ? -192.0f : 192.0f;
            const float tz = -line * sign;
            const float speed = MATH_length2d(v.x, v.z);
            PUCK_SetMotion(traj, MATH_atan2(tx - p.x, tz - p.z), speed, v.y);
        }
    }
}

void PASS_ReleasePuck(CAIObject* passer) {
    if (!passer)
        return;
    PASS_LaunchPuck(passer);
    passer->ReleasePuck(0);
    AnimFrame f{};
    if (passer->GetCurrentAnim(&f)) {
        // The delay covers the rest of the animation less one frame: length 20 at frame 4 gives
        // 15.
        const std::int32_t left = Nearest(f.length - f.frame) - 1;
        passer->pickupDelay = left > 0 ? left : 0;
    }
    // Read after the launch, so the sound cue carries the speed of the pass itself.
    const std::int32_t mph = SHOT_PuckSpeedMph();
    if (tGoalie* g = GoalieOf(passer)) {
        CUE_Post(CueSoundEvent{82, passer->handle, mph, 1});
        g->goalieFlags &= ~kGoalieHandling;
    } else {
        CUE_Post(CueSoundEvent{104, passer->handle, mph, -1});
    }
    GAME_SetPuckOwner(5);
    ShotRecord& rec = PASS_GetCurrent();
    CAIObject* receiver = rec.receiver >= 0 ? AI_GetObject(rec.receiver) : nullptr;
    // A pass without a receiver sends no pass event and opens no ending.
    if (!receiver)
        return;
    const CFVector3 p = PuckPos();
    const PassEvent e{static_cast<std::uint16_t>(passer->handle),
                      static_cast<std::uint16_t>(receiver->handle), static_cast<std::int16_t>(p.x),
                      static_cast<std::int16_t>(p.z)};
    ZRVBC_DispatchPayload(EV_PASS, &e);
    // A pass still open (none should be: its passer took the puck since)
    // is lost before this one opens.
    if (PASS_GetEnding().passer >= 0)
        EndReleasedPass(nullptr);
    PASS_GetEnding() = PassEnding{passer->handle, receiver->handle, rec.kind};
    Skater* rs = SKATER_Get(receiver->handle);
    if (rs && rs->ownLineup)
        rs->ownLineup->puckChaser = rs;
}

void PASS_OnReleaseFrame(CAIObject* passer) {
    if (!passer)
        return;
    AnimFrame f{};
    // Without an animation no release frame will come, and an actionKind left at 1 would block his
    // next pass.
    if (!passer->GetCurrentAnim(&f)) {
        EndAction(passer);
        return;
    }
    const ShotRecord& rec = PASS_GetCurrent();
    // The record is shared, so it must still belong to this passer before its entry is trusted.
    // The cast drops fractions: frame 3.6 matches release frame 3.
    if (rec.actor == passer->handle && rec.animEntry >= 0 && rec.animEntry < PASS_ANIMS &&
        static_cast<std::int32_t>(f.frame) == kAnims[rec.animEntry].releaseFrame) {
        // If the puck was taken off him before this frame, nothing is launched and only a goalie's
        // handling flags are cleared.
        if (OwnsPuck(passer))
            PASS_ReleasePuck(passer);
        else if (tGoalie* g = GoalieOf(passer))
            g->goalieFlags &= ~kGoalieHandling;
    }
    // The action ends four frames early: a length of 20 stops at frame 16.
    if (f.length - f.frame <= 4.0f) {
        EndAction(passer);
        passer->StopAction();
    }
}

void PASS_OnPuckTaken(CAIObject* taker) {
    // A pass that never left its passer's stick (the puck was taken off
    // him during the pass animation) ends nothing: a plain pickup.
    if (PASS_GetEnding().passer >= 0)
        EndReleasedPass(taker);
    else
        Broadcast34(taker);
    // With the actor gone from the record, a pass animation still playing can no longer release
    // the puck.
    CloseRecord();
}

void PASS_OnPuckEvent(std::int32_t cause, CAIObject* actor) {
    const ShotRecord& rec = PASS_GetCurrent();
    PassEnding& open = PASS_GetEnding();
    // The pass these causes end: the released one, else the record's.
    const bool released = open.passer >= 0;
    // A newer pass may have overwritten the record since the release, so passer and kind both come
    // from the ending while one is open.
    const std::int32_t passer = released ? open.passer : rec.actor;
    switch (cause) {
    case 0:
    case 1:
        Dispatch29(actor, passer, released ? open.kind : rec.kind);
        break;
    case 3:
        Broadcast31(actor, passer);
        break;
    case 4:
        // Reports a lost pass only if there was one, released or recorded with both passer and
        // receiver; otherwise it is a plain pickup.
        if (released || (rec.actor >= 0 && rec.receiver >= 0))
            Dispatch30(passer, actor);
        else
            Broadcast34(actor);
        break;
    default:
        // The pass record ends; the released pass waits for its possessor.
        CloseRecord();
        return;
    }
    // Reached by causes 0, 1, 3 and 4, which use up the pass; the default branch has already
    // returned with the ending still open.
    open = PassEnding();
    CloseRecord();
}

void PASS_OnStoppage() {
    // A null taker makes the pass count as lost. A pass still in its animation has no ending yet
    // and is left as it is.
    if (PASS_GetEnding().passer >= 0)
        EndReleasedPass(nullptr);
}

// The move callbacks' names for the whole-state walk.
namespace {
AIMOVE_NAMED(PassMotion);
} // namespace
