/*
 * Turns a shooter's order into puck motion. His z along the rink picks the shot's kind; SHOT_Take
 * moves the choices waiting on the skater into the current shot record, SHOT_Start marks shooter
 * and flags, and SHOT_Release works out speed and aim or direction and sets the puck moving. The
 * steps share that one record, so their order matters: the shooter must be in it before the
 * release, and the event is built from it only afterwards. A release that makes no shot on net
 * clears the record on the way.
 */
#include "cmn/ai/team/offence/shot.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/aitrace.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/flowcalls.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/shotevent.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/goalie/goaliesave.h"
#include "cmn/ai/team/goalie/goalieshot.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/gametimer.h"
#include "lib/platform/math/trig.h"

#include <cmath>

namespace {
constexpr float kGoalieCatch = 128.0f;
constexpr float kClassTwoLift = 13.5f;

// The kind tests read this z without asking which way he attacks, while points on the ice take
// their sign from AttacksPositive. An actor without a role counts as standing at 0.
float PosZ(const CAIObject* actor) {
    const CPlayerRole* role = ROLE_Get(actor->handle);
    return role ? role->posZ : 0.0f;
}

// Anything that is not a thinking biped counts as attacking the negative end.
bool AttacksPositive(const CAIObject* actor) {
    const auto* biped = CLASS_cast<const tThinkingBiped*>(actor);
    return biped && biped->attacksPositive;
}

std::int32_t HandOf(const CAIObject* actor) {
    const Skater* s = SKATER_Get(actor->handle);
    return s ? s->hand : 0;
}

// A person drives him and his team word asks for chosen shot zones.
bool ChoosesZones(const CAIObject* actor) {
    // The team test also guards the array index below.
    if (actor->controller < 0 || actor->team > 1)
        return false;
    return (g_GameData.sideSettings[actor->team] & 0x400u) != 0;
}

tSkater* AsSkater(CAIObject* actor) {
    return CLASS_cast<tSkater*>(actor);
}

// The puck leaves the shooter (mode 1: the shot stays current).
void ReleasePuck(CAIObject* actor, int mode) {
    tPuckActor* puck = AI_GetPuck();
    // With mode 0 the record is wiped before the puck is let go, so whatever the caller still
    // wants in it, such as the shooter, has to be written again.
    if (!mode)
        SHOT_Clear();
    PUCK_SetVisible(true);
    AI_MatchFlow().NotePuckReleased();
    AI_ClearPuckCarrier();
    if (puck) {
        puck->SetOwnerHandle(-1);
        puck->pickupDelay = 2;
    }
    if (actor->kind == 0)
        actor->shoot.OnPuckReleased();
}

CPuckTrajectory* PuckTrajectory() {
    tPuckActor* puck = AI_GetPuck();
    return puck ? CLASS_cast<CPuckTrajectory*>(puck->trajectory) : nullptr;
}

// Where a shot on net goes unless the goalie's decision moves the aim point:
// the middle of the attacked net's goal line.
CFVector3 AimAtNet(const CAIObject* shooter) {
    const auto* biped = CLASS_cast<const tThinkingBiped*>(shooter);
    const CAIObject* net = biped ? biped->GetAttackNet() : nullptr;
    if (net)
        return AIOBJ_GetPosition(net);
    // Without a net object the aim falls back to x 0 on the goal line he attacks.
    return CFVector3(0, 0, AttacksPositive(shooter) ? RINK_GOALLINE : -RINK_GOALLINE);
}

tGoalie* OpposingGoalie(const CAIObject* shooter) {
    // 1 - team only flips between 0 and 1, so any higher team has no opponent. The result is also
    // null when the other coach has no goalie in net, and callers must test it.
    if (shooter->team > 1)
        return nullptr;
    const Coach* other = COACH_Get(1 - shooter->team);
    const std::int32_t h = other ? COACH_GoalieInNetHandle(other) : -1;
    return h >= 0 ? CLASS_cast<tGoalie*>(AI_GetObject(h)) : nullptr;
}
} // namespace

// Rounds to the nearest eighth of a turn by adding half an octant before the floor. -45 degrees
// becomes -22.5, or -0.5 octants, which floors to -1 and wraps to 7.
std::int32_t SHOT_AbsoluteOctant(CAngle a) {
    const auto o = static_cast<std::int32_t>(std::floor((a.value + kAnglePi / 8) * 4 / kAnglePi));
    // The remainder of a negative number is negative in C++, hence the second wrap.
    return ((o % 8) + 8) % 8;
}

// The bands run from the attacked end backwards. A z of exactly -240 is still a dump and just
// below it a clear, but at or behind his own goal line it is a dump again.
std::int32_t SHOT_ClassifyPosition(const CAIObject* actor) {
    const float z = PosZ(actor);
    if (z > RINK_BLUELINE - 240.0f)
        return SHOT_KIND_NET;
    if (z >= -240.0f)
        return SHOT_KIND_DUMP;
    if (z > -RINK_GOALLINE)
        return SHOT_KIND_CLEAR;
    return SHOT_KIND_DUMP;
}

std::int32_t SHOT_ChooseDumpTarget(const CAIObject* actor) {
    AIUTIL_Random(1); // keeps the sequence in step; the value has no use
    const CFVector3 at = AIOBJ_GetPosition(actor);
    if (at.x < 336.0f && PosZ(actor) < -RINK_GOALLINE)
        return 0;
    // Aims 336 to the shooter's own side of the centre on the attacked goal line; x 0 counts as
    // the positive side. The octant is relative to his facing, which SHOT_TakeFromDeke adds later.
    const float point[3] = {at.x >= 0 ? 336.0f : -336.0f, 0,
                            AttacksPositive(actor) ? RINK_GOALLINE : -RINK_GOALLINE};
    return CAIObject::GetOctantTo(actor, point);
}

// The reference point is held for a team attacking the positive end, so only its z is flipped for
// the other. The random draw of SHOT_ChooseDumpTarget happens only on the fallback path.
std::int32_t SHOT_ChooseZoneTarget(const CAIObject* actor) {
    const CFVector3* ref = SHOT_GetReferencePoint(2);
    if (!ref)
        return SHOT_ChooseDumpTarget(actor);
    const float point[3] = {ref->x, 0, AttacksPositive(actor) ? ref->z : -ref->z};
    return CAIObject::GetOctantTo(actor, point);
}

void SHOT_TakeFromDeke(CAIObject* skater, std::int32_t zone) {
    tSkater* s = AsSkater(skater);
    if (!s)
        return;
    const std::int32_t kind = SHOT_ClassifyPosition(skater);
    // skaterFlags carries the kind to SHOT_Take, which reads it back and then resets it.
    s->skaterFlags = static_cast<std::uint32_t>(kind);
    std::int32_t target = zone;
    if (kind != SHOT_KIND_NET) {
        target = SHOT_ChooseDumpTarget(skater);
        if (HandOf(skater) == 1)
            target = AIUTIL_MirrorOctant(target);
    }
    // Turns the relative octant into an absolute one: facing 90 degrees with target 1 gives 135
    // degrees, octant 3.
    s->shotDirOctant = SHOT_AbsoluteOctant(AIOBJ_GetFacing(skater) + CAngle::Scale(target));
    s->shotTarget = target;
    float charge = 3.0f;
    const CPlayerRole* role = ROLE_Get(skater->handle);
    // The rating scales the charge linearly: 0 gives 1, 40 gives 3 as in the default, and 100
    // gives 6.
    if (role && (role->zoneFlags & 0x6u))
        charge = 5.0f * static_cast<float>(CAIObject::GetRating(skater, 8, 1)) * 0.01f + 1.0f;
    SHOT_Take(skater, 1, charge);
}

void SHOT_Take(CAIObject* actor, std::int32_t powerclass, float charge) {
    // The order stays on the actor for the AI's diagnostics.
    actor->shotorder = {powerclass, charge};
    tSkater* s = AsSkater(actor);
    if (!s)
        return;
    const auto kind = static_cast<std::int32_t>(s->skaterFlags);
    ShotRecord& shot = SHOT_GetCurrent();
    if (kind == SHOT_KIND_NET) {
        // A shot on net gets no direction here, since SHOT_Release finds an aim point instead; -1
        // means no zone was chosen.
        shot.targetZone = ChoosesZones(actor) ? s->shotTarget : -1;
    } else {
        shot.targetZone = s->shotDirOctant;
        shot.direction = CAngle::Scale(s->shotDirOctant);
    }
    SHOT_Start(actor, kind, powerclass, charge);
    // Reset only after SHOT_Start, because SHOT_Release still reads shotTarget during that call.
    s->shotDirOctant = 0;
    s->shotTarget = 0;
    s->skaterFlags = 2;
    if (actor->control)
        actor->control->actionKind = 1;
}

void SHOT_Start(CAIObject* shooter, std::int32_t kind, std::int32_t powerclass, float charge) {
    if (auto* g = CLASS_cast<tGoalie*>(shooter))
        g->goalieFlags &= ~(0x10u | 0x02u);
    ShotRecord& shot = SHOT_GetCurrent();
    bool quick = false;
    // A quick shot is one on net within five frames of getting the puck from a teammate. The
    // previous carrier must be someone else, so regaining his own puck does not count.
    if (kind == SHOT_KIND_NET && g_PuckPossession.frameswithpuck <= 5) {
        const std::int32_t previous = RULES().previouscarrier;
        const CAIObject* passer = previous >= 0 ? AI_GetObject(previous) : nullptr;
        if (passer && previous != shooter->handle && passer->team == shooter->team) {
            ZRVBC_BroadcastEvent(EV_QUICK_SHOT, shooter->handle);
            quick = true;
        }
    }
    // SHOT_ComputeLift looks the shooter up through this field, so it must be set before the
    // release.
    shot.actor = shooter->handle;
    SHOT_Release(kind, shooter, powerclass, charge);
    // A release without a shot cleared the record; its event still names him.
    shot.actor = shooter->handle;
    // Kept in a local until now because a goalie's catch inside SHOT_Release clears the record.
    if (quick)
        shot.flags |= SHOT_FLAG_QUICK;
    shot.flags |= SHOT_FLAG_RELEASED;
    shot.actionClass = powerclass;
    // Other power classes release the puck without an event. The dispatch reads the actor, class
    // and aim, so it comes after they are stored.
    if (powerclass >= 1 && powerclass <= 3)
        SHOT_DispatchShotEvent(kind);
    PUCK_SetVisible(true);
}

void SHOT_Release(std::int32_t kind, CAIObject* shooter, std::int32_t powerclass, float charge) {
    ShotRecord& shot = SHOT_GetCurrent();
    SHOT_FormatSpeed(kind, charge, powerclass);
    // The lift is worked out from the direction as ordered, before SHOT_AdjustDumpAngle turns it
    // further down.
    if (kind == SHOT_KIND_DUMP || kind == SHOT_KIND_CLEAR)
        shot.lift = SHOT_ComputeLift(powerclass, kind);
    CPuckTrajectory* traj = PuckTrajectory();
    if (kind == SHOT_KIND_NET) {
        tGoalie* g = OpposingGoalie(shooter);
        if (g)
            GOALIESHOT_ForceSave(g);
        std::int32_t zone = -1;
        if (const tSkater* s = CLASS_cast<const tSkater*>(shooter); s && ChoosesZones(shooter))
            zone = s->shotTarget;
        shot.targetZone = SHOT_MirrorZone(shooter, zone);
        // A goalie this close who can reach the puck gets it at once, with no launch and no active
        // shot. The release comes first, as it would otherwise strip the owner and carrier from
        // the puck he was just given.
        if (g && g->CanReachPuck() && g->GetPuckDistance() < kGoalieCatch) {
            ReleasePuck(shooter, 0);
            PUCK_GiveTo(g);
            return;
        }
        CFVector3 aim = AimAtNet(shooter);
        // The decision may move the aim through the pointer, so launch and record both use the
        // point as it stands afterwards. The last argument is true when no zone was chosen.
        GOALIESHOT_Decide(g, &aim, static_cast<float>(shot.speed), shooter, shot.targetZone == -1);
        ReleasePuck(shooter, 1);
        if (traj) {
            PUCK_LaunchToward(traj, aim, static_cast<float>(shot.speed));
            // The wobble starts as after a bounce.
            traj->state.wobblePhase = CAngle(0.0f);
            traj->state.wobbleRate = CAngle(traj->wobbleRateTable.Evaluate(traj->speed));
            traj->state.wobbleTilt = CAngle(traj->wobbleTiltTable.Evaluate(traj->speed));
        }
        shot.flags |= SHOT_FLAG_ACTIVE;
        shot.target[0] = aim.x;
        shot.target[1] = aim.y;
        shot.target[2] = aim.z;
        if (g)
            GOALIE_UpdateSave(g);
        return;
    }
    // From deep in his own end, within 480 of the goal line or behind it, the ordered direction is
    // kept unchanged.
    if (PosZ(shooter) > -(RINK_GOALLINE - 480.0f))
        shot.direction = SHOT_AdjustDumpAngle(shooter, shot.direction);
    ReleasePuck(shooter, 0);
    if (traj) {
        PUCK_SetMotion(traj, shot.direction.value, static_cast<float>(shot.speed),
                       static_cast<float>(shot.lift));
        traj->UpdateTumble(false);
    }
    // Without the active flag this is no shot on net; SHOT_Start then adds only the released flag.
    shot.flags = 0;
}

std::int16_t SHOT_ComputeLift(std::int32_t powerclass, std::int32_t kind) {
    const AITuning& t = AI_GetTuning();
    const ShotRecord& shot = SHOT_GetCurrent();
    float lift = powerclass == 2 ? kClassTwoLift : t.dumpheight;
    if (kind == SHOT_KIND_CLEAR)
        lift *= t.softdumpheight;
    const CAIObject* shooter = AI_GetObject(shot.actor);
    const CAngle dir = shot.direction;
    if (shooter && shooter->trajectory) {
        CFVector3 v = shooter->trajectory->velocity;
        v.y = 0;
        const float len = std::sqrt(v.x * v.x + v.z * v.z);
        // d is the cosine between his skating direction and the shot: 1 along it, -1 against it, 0
        // across it or standing still. The lift factor is then 1.0, 0.7 or 0.85, the last also
        // used when no moving shooter is found.
        const float d = len > 0 ? (v.x * MATH_sin(dir.value) + v.z * MATH_cos(dir.value)) / len : 0;
        lift *= 0.85f + 0.15f * d;
    } else {
        lift *= 0.85f;
    }
    // Poor control costs up to a fifth of the lift: control 0 keeps 80 percent, 1 keeps all.
    lift *= 0.8f + 0.2f * g_PuckPossession.GetControl();
    const float z = shooter ? PosZ(shooter) : 0.0f;
    if (z > -(RINK_BLUELINE + 1440.0f) && z < 0 && dir.value > kAnglePi / 6 &&
        dir.value < kAnglePi - kAnglePi / 6) {
        // The cap matters only for a lift above 20 before this cut; 13.5 becomes 4.05 and stays.
        lift *= 0.3f;
        if (lift > 6.0f)
            lift = 6.0f;
    }
    const float units = lift / SHOT_MPH_PER_UNIT;
    // Converting an out-of-range float to a 16-bit integer is undefined, so the value is clamped
    // first. NaN, the only value unequal to itself, becomes 0.
    return static_cast<std::int16_t>(units != units      ? 0.0f
                                     : units > 32767.0f  ? 32767.0f
                                     : units < -32768.0f ? -32768.0f
                                                         : units);
}

CAngle SHOT_AdjustDumpAngle(const CAIObject* shooter, CAngle theta) {
    // In degrees these are 60, 120, 150, 210, 240 and 300; 0 points along positive z and 90 along
    // positive x.
    const float A = kAnglePi / 3, B = 2 * kAnglePi / 3, C = 5 * kAnglePi / 6, D = 7 * kAnglePi / 6,
                E = 4 * kAnglePi / 3, F = 5 * kAnglePi / 3;
    const float th = theta.value;
    CAngle l = theta;
    // Only computer-driven shooters are nudged and use up a random draw. The bands test the
    // incoming angle while the change goes into l, so one nudge cannot trigger another.
    if (shooter->controller < 0) {
        const auto r = static_cast<float>(AIUTIL_Random(5));
        if (th < A)
            l = l + CAngle::FromDegreesF(15 + r);
        else if (th > B && th < C)
            l = l - CAngle::FromDegreesF(15 + r);
        else if (th > D && th < E)
            l = l + CAngle::FromDegreesF(15 + r);
        else if (th > F)
            l = l - CAngle::FromDegreesF(15 + r);
        else
            l = l - CAngle::FromDegreesF(r);
    }
    // For everyone, a direction too far across the ice snaps to the band edge that leans towards
    // the attacked end. A computer shooter at 50 degrees who draws 3 reaches 68, which becomes 60
    // when attacking the positive end and 120 otherwise.
    const bool positive = AttacksPositive(shooter);
    if (l.value > A && l.value <= B)
        l = CAngle(positive ? A : B);
    else if (l.value > E && l.value < F)
        l = CAngle(positive ? F : E);
    return l;
}

void SHOT_DispatchShotEvent(std::int32_t kind) {
    const ShotRecord& shot = SHOT_GetCurrent();
    const CAIObject* shooter = AI_GetObject(shot.actor);
    const tPuckActor* puck = AI_GetPuck();
    // The record and the event pointing to it live on the stack, so they are gone once this
    // function returns.
    ShotEventRecord r;
    r.goalieShooter = shooter && shooter->kind == 1 ? 1 : 0;
    r.marked = shot.mark ? 1 : 0;
    r.zoneLatch = puck ? static_cast<std::uint8_t>(puck->zoneLatch) : 0;
    r.powerClass = static_cast<std::uint8_t>(shot.actionClass);
    r.speed = shot.speed;
    r.shooter = static_cast<std::int16_t>(shot.actor);
    r.powerClass32 = shot.actionClass;
    const std::int32_t time = g_ZRVTimer.m_sim.GetRaw();
    r.time = time;
    r.aimX = shot.target[0];
    if (shooter) {
        const CFVector3 p = AIOBJ_GetPosition(shooter);
        r.shooterPosition[0] = p.x;
        r.shooterPosition[1] = p.y;
        r.shooterPosition[2] = p.z;
    }
    if (puck) {
        const CFVector3 p = AIOBJ_GetPosition(puck);
        r.puckPosition[0] = p.x;
        r.puckPosition[1] = p.y;
        r.puckPosition[2] = p.z;
    }
    // A clear goes out under the last id, as would any kind other than net or dump.
    const std::int32_t id = kind == SHOT_KIND_NET
                                ? EV_PUCK_CONTACT
                                : (kind == SHOT_KIND_DUMP ? EV_PUCK_IMPACT : EV_PUCK_HIT);
    if (EventBroadcaster* b = ZRVBC_Get()) {
        const MatchEvent e{id, 0, time, &r};
        b->Dispatch(&e);
    }
}
