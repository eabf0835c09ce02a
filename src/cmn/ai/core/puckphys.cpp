/*
 * Advances the match's puck by one tick and settles who holds it. PUCK_Update runs PUCK_Step on
 * the puck actor's trajectory and then copies the result to the shared puck record. A negative
 * owner handle means loose: the puck flies, sticks and hands may take it, then bodies deflect or
 * catch it. A carried puck is tested against goalies and then moved with the carrier's pose. Both
 * paths end at the net, the boards and the goal line, each stage working on the position the one
 * before left. The remaining functions cover launches, rebounds, control rolls, touch history and
 * visibility.
 */
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/core/flowcalls.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/aitrace.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aicore.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/core/lineartable.h"
#include "cmn/ai/core/nettrajectory.h"
#include "cmn/ai/core/proximity.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/core/rinkshape.h"
#include "cmn/ai/core/shotrecord.h"
#include "cmn/ai/core/skeltrajectory.h"
#include "cmn/ai/core/teamcalls.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/events/shotevent.h"
#include "cmn/ai/faceoffstate.h"
#include "cmn/ai/fightrecord.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/physics/bodycoll.h"
#include "cmn/ai/physics/puckbody.h"
#include "cmn/ai/rink.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "lib/anim/player_part.h"
#include "lib/platform/math/numeric.h"
#include "lib/platform/math/random.h"
#include "lib/platform/math/trig.h"

#include <cmath>

namespace {
constexpr float kCarriedSpeedCap = 192.0f;
constexpr float kSlowShotReset = 15.0f;
constexpr float kStuckCeiling = 288.0f;
// The count must exceed this, so the stoppage comes on the 91st tick in a row.
constexpr int kStuckTicks = 90;
constexpr float kGlassOffset = 24.0f;
constexpr std::int32_t kDeadPuckLock = 1000;
// The possession counter runs downwards while the puck is loose, hence the negative mark.
constexpr std::int32_t kLooseTicksForEvent = -256;
constexpr float kMissWide = 384.0f;
constexpr float kMissNear = 180.0f;
constexpr float kMouthHalfWidth = 144.0f;
constexpr float kMouthHeight = 192.0f;
constexpr float kNetProximity = 480.0f;
// Compared with a squared speed, so it stands for a speed of 15.
constexpr float kPostEventSpeedSq = 225.0f;
// For a unit normal this means a surface within about 29 degrees of level, as on top of the net.
constexpr float kNetTopNormal = 0.875f;
constexpr float kCrossbarNudge = 2.0f;
constexpr float kSlideOffSpeed = 5.0f;
constexpr float kSlideOffPush = 8.0f;
constexpr float kNettingPull = 4.0f;
constexpr float kBladeAbovePuck = 24.0f;
constexpr float kCarriedSweepFloor = 24.0f;
constexpr std::int32_t kHitKindPuck = 10;
constexpr std::uint32_t kGoalieOutOfNet = 0x10;
constexpr float kNudgeSpeed = 4.0f, kNudgeOut = 4.0f, kNudgeSide = 2.0f;
constexpr std::int32_t kFaceoffGrace = 30;
constexpr float kBlueLineWindow = 720.0f;
constexpr float kZoneEntryNear = 240.0f, kZoneEntryFar = 720.0f;
constexpr std::int32_t kReceiveCue = 48;
constexpr std::int32_t kPartPost = 35, kPartCrossbar = 36, kPartInside = 37, kPartOutside = 38;

// The default listener reports no broken glass, so a hard shot falls through to the ordinary
// bounce in PUCK_CollideBoards.
class NoGlass final : public IPuckGlass {
public:
    bool Impact(const CFVector3&) override { return false; }
};
NoGlass s_noGlass;
IPuckGlass* s_glass = &s_noGlass;

float absf(float v) {
    return v < 0 ? -v : v;
}

// Keeps the position at numbered points of the step. A loose tick writes 1 to 3 and a carried one
// 4 and 5, so the other branch's entries remain from earlier ticks.
void stage(tPuckActor* puck, int i, const CPuckTrajectory& traj) {
    puck->stagePositions[i][0] = traj.position.x;
    puck->stagePositions[i][1] = traj.position.y;
    puck->stagePositions[i][2] = traj.position.z;
}

std::int32_t lastToucher() {
    return GAME_GetLastTouchHandle();
}

// The pass in flight ends without a taker.
void endPass() {
    AI_TeamAI().PassEvent(2, nullptr);
}
} // namespace

// Resolves the skater's handle to his actor; a null record does nothing.
void PUCK_GiveTo(Skater* s) {
    if (s)
        PUCK_GiveTo(AI_GetObject(s->handle));
}

// Makes the actor the owner and settles everything tied to a change of possession: the pass, the
// zone latch, the touch history, the shot and the visibility. It answers true even when the actor
// or the puck is missing, so the result does not prove a handover.
bool PUCK_GiveTo(CAIObject* actor) {
    tPuckActor* puck = AI_GetPuck();
    if (!actor || !puck)
        return true;
    puck->SetOwnerHandle(actor->handle);
    AI_TeamAI().PassTaken(actor);
    AI_TeamAI().ClearGoalieContacts();
    puck->zoneLatch = 0;
    // The referee can own the puck too, at a faceoff; the steps meant for players must leave him
    // out.
    const bool player = actor->handle < AI_HANDLE_REFEREE;
    const bool goalie = player && actor->kind == 1;
    if (player && !goalie)
        GAME_SetPuckOwner(4);
    // The save pair needs the previous toucher, so it is set before PUCK_RecordTouch below can
    // replace him.
    if (goalie && GAME_GetLastTouchHandle() != actor->handle)
        AI_MatchFlow().SetSavePair(actor->handle, GAME_GetLastTouchHandle(), 0);
    if (auto* traj = CLASS_cast<CPuckTrajectory*>(puck->trajectory)) {
        const CFVector3 v = traj->velocity;
        // The vertical speed is dropped so a caught puck does not go on rising or falling.
        traj->SetVelocity(CFVector3(v.x, 0, v.z));
        traj->LayFlat();
    }
    // The other team's two older touchers are forgotten, while its latest one in slot 0 stays.
    if (actor->handle != AI_HANDLE_REFEREE && actor->team < 2)
        if (Coach* other = COACH_Get(1 - actor->team))
            other->touchers[1] = other->touchers[2] = -1;
    PUCK_RecordTouch(actor, true);
    puck->Give(actor);
    SHOT_Clear();
    PUCK_SetVisible(true);
    // Ends any lockout left over from an earlier missed reception.
    actor->puckLockout = 0;
    if (player)
        ZRVBC_BroadcastEvent(EV_STORY_CUE, actor->handle, kReceiveCue);
    return true;
}

// The pointer is kept, not copied, so the listener must outlive its use. Null brings back the
// default, and s_glass can be called without a check.
void PUCK_SetGlass(IPuckGlass* glass) {
    s_glass = glass ? glass : &s_noGlass;
}

bool RENDER_GlassImpact(const CFVector3& point) {
    return s_glass->Impact(point);
}

void PUCK_TakeRecordPlacement(CPuckTrajectory* traj) {
    const tPuck* record = PUCK_Get();
    if (!record || !traj)
        return;
    const float* p = record->position;
    const float* v = record->velocity;
    traj->SetPosition3(p[0], p[1], p[2]);
    // A placed puck has not travelled. Without this, the contact tests would sweep from the old
    // spot to the new one and hit whatever stands between.
    traj->previousPosition = traj->position;
    traj->SetVelocity(CFVector3(v[0], v[1], v[2]));
}

void PUCK_MirrorToRecord(const CPuckTrajectory* traj) {
    tPuck* record = PUCK_Get();
    if (!record || !traj)
        return;
    for (int i = 0; i < 3; ++i) {
        // Reads x, y and z as three consecutive floats, so the vector's members must keep that
        // layout.
        record->position[i] = (&traj->position.x)[i];
        record->velocity[i] = (&traj->velocity.x)[i];
    }
    record->speed = traj->speed;
}

// Writes the record first and lets the trajectory read it back, so both agree. With no puck actor
// only the record changes.
void PUCK_Place(const float position[3], const float velocity[3]) {
    tPuck* record = PUCK_Get();
    if (!record)
        return;
    for (int i = 0; i < 3; ++i) {
        record->position[i] = position[i];
        record->velocity[i] = velocity[i];
    }
    const tPuckActor* puck = AI_GetPuck();
    PUCK_TakeRecordPlacement(puck ? CLASS_cast<CPuckTrajectory*>(puck->trajectory) : nullptr);
}

void PUCK_Update() {
    tPuckActor* puck = AI_GetPuck();
    auto* traj = puck ? CLASS_cast<CPuckTrajectory*>(puck->trajectory) : nullptr;
    if (!traj)
        return;
    // The trajectory leads and the record follows: it is copied once, after the step, so code that
    // reads the record during the step sees the position from before it.
    PUCK_Step(puck, traj);
    PUCK_MirrorToRecord(traj);
    // The match's time limits and goal rules read the phase from the record.
    if (tPuck* record = PUCK_Get())
        record->tickcounter = puck->possessionCounter;
}

// Counts the ticks in a row that a loose puck stays above stick reach and below the ceiling.
// Leaving that band, gaining an owner or a stop in play starts the count again.
void PUCK_CountAirTicks(tPuckActor* puck, const CPuckTrajectory& traj) {
    const float low = AI_GetTuning().StickReachHeight - 4.0f;
    const float y = traj.position.y;
    if (!GAME_IsPlayLive() || puck->ownerHandle >= 0 || !(y > low && y < kStuckCeiling)) {
        puck->airTicks = 0;
        return;
    }
    // Past the limit the infraction is signalled on each further tick until the count resets.
    if (++puck->airTicks > kStuckTicks)
        AI_MatchFlow().SignalInfraction(nullptr, RULE_ATTEMPT_OVER, 0);
}

// A first filter before any player is tested: no fight, no delay running, low enough and slow
// enough. With MaxControlSpeed 40 and a margin of 10, a speed of 90 still passes.
bool PUCK_CanBePickedUp(const tPuckActor* puck, const CPuckTrajectory& traj) {
    const AITuning& t = AI_GetTuning();
    if (FIGHT_IsActive() || puck->pickupDelay > 0)
        return false;
    if (!(traj.position.y < t.StickReachHeight))
        return false;
    return traj.speed <= 2 * t.MaxControlSpeed + t.PickupSpeedMargin;
}

namespace {
float reachScaleOf(const CAIObject* actor) {
    const auto* s = CLASS_cast<const tCanSkate*>(actor);
    return s ? s->reachScale : 1.0f;
}

CFVector4 point4(const CFVector3& v) {
    return CFVector4(v.x, v.y, v.z, 1.0f);
}

// The stick blade of the skater's pose this tick. The render cache is not
// read: it is filled only when frames are drawn, so a contact taken from it
// would differ between a drawn and a headless match.
CFVector3 bladePoint(const CSkelTrajectory& skel) {
    CFVector4 p;
    skel.GetBonePosition(kProbeBlade, &p, skel.side);
    return CFVector3(p.x, p.y, p.z);
}

// A player's collision volumes follow his pose, whose root must stand where
// he is this tick (a drawn frame may have posed it between ticks).
CBodyCollision* PosedVolumes(CAIObject* player) {
    // Returns null when the player has no volumes. Volumes without a skeleton trajectory are
    // returned as they stand, without posing.
    auto* set = player ? static_cast<CBodyCollision*>(player->collision) : nullptr;
    if (const auto* skel = set ? CLASS_cast<const CSkelTrajectory*>(player->trajectory) : nullptr)
        skel->ApplyPose(skel->position, skel->facing);
    return set;
}

// The team that possessed the puck last, -1 none.
int lastPossessorTeam() {
    return RULES().possessionTeam;
}

// Packs a handle into an event's byte; 255 stands for nobody, including handles outside the skater
// range.
std::uint8_t idByte(std::int32_t h) {
    return h >= 0 && h < AI_SKATER_HANDLES ? static_cast<std::uint8_t>(h) : 255;
}
} // namespace

// Decides whether the actor gains the puck this tick. The stick is tried first, then the hands
// where allowed; a net frame in between cancels the contact. After that a goalie needs his team's
// consent and a skater must win the control roll, so true means control and not mere touch.
bool PUCK_CheckStickContact(CAIObject* actor, const CPuckTrajectory& traj, bool allowHands) {
    auto* skel = actor ? CLASS_cast<CSkelTrajectory*>(actor->trajectory) : nullptr;
    if (!skel)
        return false;
    const AITuning& t = AI_GetTuning();
    const bool goalie = actor->kind == 1;
    const bool nearBoards = AIUTIL_IsNearBoards(actor, 5.0f, 4.0f);
    const float scale = reachScaleOf(actor);
    const CFVector3& puckAt = traj.position;
    const CFVector3 blade = bladePoint(*skel);
    CFVector3 at = blade;
    bool contact = false;
    // The blade may be up to 24 above the puck. A blade below the puck passes this check and is
    // left to the sphere test.
    if (puckAt.y < t.StickReachHeight && blade.y - puckAt.y < kBladeAbovePuck) {
        float radius = scale * t.StickReach;
        // Goalies and players near the boards keep the full reach. Others get a third of it
        // without a planned reception; with one, the reach is full only within half a frame of the
        // planned contact. For contact frame 20, frame 20.4 reaches and frame 21 does not.
        if (!goalie && !nearBoards) {
            // A planned reception reaches only about its planned contact frame.
            AnimFrame f{};
            if (!actor->solverNode)
                radius /= 3.0f;
            else if (actor->GetCurrentAnim(&f) &&
                     !(absf(f.frame - AISOLVER_GetContactFrame(actor)) <= 0.5f))
                radius = 0.0f;
        }
        // The blade is a sphere that stands still and the puck a point moving from its previous to
        // its present position, so a fast puck cannot skip past the blade between ticks.
        BODYCOLL_Capsule stick{point4(blade), point4(blade), radius};
        BODYCOLL_Capsule disc{point4(traj.previousPosition), point4(puckAt), 0.0f};
        contact = radius > 0.0f && BODYCOLL_MovingSpheresTouch(&stick, &disc);
        if (contact) {
            // Just after the drop, a stick contact wins the puck at once, without the net test or
            // the control roll below.
            if (FACEOFF_GetTicksSinceDrop() < kFaceoffGrace)
                return true;
            // Distance from the skater to the nearer blue line, on either half: with the line at
            // 900, z = -1500 gives 600. Within the window, the team that had the puck last keeps
            // it without a roll.
            const float fromBlue = absf(absf(skel->position.z) - AIARENA_Get().blueline);
            if (lastPossessorTeam() == actor->team && fromBlue < kBlueLineWindow)
                return true;
        }
    }
    const SAIControl* control = AI_GetControlRecord(actor->handle);
    const bool handAction = control && control->actionKind == 1 &&
                            (control->actionStep == 5 || control->actionStep == 6);
    if (!contact && allowHands && (goalie || nearBoards || handAction) && skel->HasCurrentAnim()) {
        const float reach = scale * t.HandReach;
        // The first hand within reach decides, and the contact point moves to it so the net test
        // below runs from the hand and not from the blade.
        for (const int bone : {23, 22}) {
            CFVector3 hand;
            skel->GetBonePosition(bone, &hand);
            const CFVector3 d(puckAt.x - hand.x, puckAt.y - hand.y, puckAt.z - hand.z);
            if (d.Length() <= reach) {
                contact = true;
                at = hand;
                break;
            }
        }
    }
    if (!contact)
        return false;
    if (tNetActor* net = AIUTIL_GetNetNear(puckAt, kNetProximity)) {
        NetOutline outline;
        outline.Build(*static_cast<const CNetTrajectory*>(net->trajectory));
        if (outline.CrossOutline(at, puckAt, true) >= 0)
            return false; // the frame is between
    }
    if (goalie) {
        if (!AI_TeamAI().GoalieAcceptsCatch(static_cast<const tGoalie*>(actor)))
            return false;
        // The shot is credited here because PUCK_GiveTo, which follows a successful pickup, clears
        // it.
        PUCK_CreditShotAtNet(false, PUCK_Get(), 0);
        return true;
    }
    // Fields not set here keep the query's defaults, among them the match mode, the restriction
    // and the team reduction.
    PuckControlQuery q;
    q.speed = traj.speed;
    q.receiving = AIOBJ_IsReceivingPuck(actor);
    const int last = lastPossessorTeam();
    // With no earlier possessor the puck counts as nobody's, not as the opponents'.
    q.opponentsPuck = last >= 0 && last != actor->team;
    q.lastTouchRecorded = GAME_GetLastTouchHandle() >= 0;
    q.rating = CAIObject::GetRating(actor, 8, 0);
    return PUCK_SkaterControls(q);
}

namespace {
// Animation frames as whole ticks, bounded (damaged state may hold any float).
std::int32_t ticksOf(float frames) {
    // The negated test also sends NaN to 0, and the upper bound keeps the cast within the
    // integer's range, where it is defined.
    if (!(frames > 0))
        return 0;
    return frames < 1.0e6f ? static_cast<std::int32_t>(frames) : 1000000;
}
} // namespace

// Adds a timing rule to the contact test: a skater in a planned reception loses the puck if he
// first met it too late.
bool PUCK_SkaterTryPickup(CAIObject* skater, const CPuckTrajectory& traj) {
    // The taking is reported (events 29, 31 or 34) when the pass record
    // closes for the taker in PUCK_GiveTo.
    if (!PUCK_CheckStickContact(skater, traj, true))
        return false;
    Skater* rec = SKATER_Get(skater->handle);
    AnimFrame f{};
    // Without a running reception there is no timing to judge, and the contact alone is enough.
    if (!rec || !skater->solverNode || !AIOBJ_IsReceivingPuck(skater) ||
        !skater->GetCurrentAnim(&f))
        return true;
    const std::int32_t now = ticksOf(f.frame);
    // Remembers the frame of the first contact; a negative value means none yet. Later ticks are
    // judged by that first frame.
    if (rec->receptionTick < 0)
        rec->receptionTick = now;
    const float planned = AISOLVER_GetContactFrame(skater);
    // With a planned frame of 20 and a slack of 3, a first contact at frame 22 is in time and one
    // at 23 is not.
    if (planned + AI_GetTuning().ReceptionSlack > static_cast<float>(rec->receptionTick))
        return true;
    // Too late: the reception has missed the puck.
    rec->receptionTick = -1;
    // Locks him out for the rest of the animation: 40 frames long and now at 25 gives 15 ticks.
    skater->puckLockout = ticksOf(f.length - f.frame);
    return false;
}

// A goalie in a running save or stance does not pick up here; the puck meets his body in
// PUCK_CheckPlayerContacts instead. While his team counts him as saving, his hands are left out
// too.
bool PUCK_GoalieTryPickup(tGoalie* goalie, const CPuckTrajectory& traj) {
    if (!GAME_IsPlayLive() || (goalie->goalieFlags & (GOALIE_SAVE_RUNNING | GOALIE_STANCE_RUNNING)))
        return false;
    return PUCK_CheckStickContact(goalie, traj, !AI_TeamAI().GoalieIsSaving(goalie));
}

// Offers the puck to team 0's list and then to team 1's, and stops at the first taker. When two
// players could take it in the same tick, this order decides.
bool PUCK_CheckPickups(tPuckActor* puck, const CPuckTrajectory& traj) {
    for (int team = 0; team < 2; ++team) {
        // Bounds the walk by the number of skater handles, so a list linked in a circle still
        // ends.
        int guard = 0;
        for (Skater* s = TEAMLIST_First(team, TEAMLIST_PUCK); s && guard < AI_SKATER_HANDLES;
             s = TEAMLIST_Next(s, TEAMLIST_PUCK), ++guard) {
            CAIObject* actor = AI_GetObject(s->handle);
            if (!actor || actor->handle >= AI_HANDLE_REFEREE || !actor->CanReachPuck())
                continue;
            auto* goalie = actor->kind == 1 ? CLASS_cast<tGoalie*>(actor) : nullptr;
            const bool took = goalie ? PUCK_GoalieTryPickup(goalie, traj)
                                     : actor->kind == 0 && PUCK_SkaterTryPickup(actor, traj);
            if (took && puck->ownerHandle < 0) {
                PUCK_GiveTo(actor);
                return true;
            }
        }
    }
    return false;
}

// Lets the opposing goalie take the puck from a skater who carries it into his body. A carrying
// goalie is left out.
void PUCK_CheckCarriedContacts(tPuckActor* puck, const CPuckTrajectory& traj) {
    CAIObject* carrier = AI_GetObject(puck->ownerHandle);
    if (!carrier || carrier->kind == 1 || !carrier->trajectory)
        return;
    const float steal = AI_GetTuning().GoalieStealRadius;
    for (int team = 0; team < 2; ++team) {
        int guard = 0;
        // The walk stops at the first player beyond the steal radius, so it relies on the list
        // being sorted by distance to the puck.
        for (Skater* s = TEAMLIST_First(team, TEAMLIST_PUCK);
             s && guard < AI_SKATER_HANDLES && puck->ownerHandle >= 0 &&
             TEAMLIST_Distance(s, TEAMLIST_PUCK) <= steal;
             s = TEAMLIST_Next(s, TEAMLIST_PUCK), ++guard) {
            CAIObject* goalie = AI_GetObject(s->handle);
            CBodyCollision* set =
                goalie && goalie->kind == 1 && goalie != carrier ? PosedVolumes(goalie) : nullptr;
            if (!set)
                continue;
            // Swept from the carrier to the puck, kept above the goalie's pads.
            CFVector3 from = carrier->trajectory->position, to = traj.position;
            from.y = from.y < kCarriedSweepFloor ? kCarriedSweepFloor : from.y;
            to.y = to.y < kCarriedSweepFloor ? kCarriedSweepFloor : to.y;
            CPuckBody body;
            body.SetPositions(from, to);
            // The sweep starts at the carrier and not at the puck's last position, so a puck held
            // out past the goalie still counts as touching him.
            const bool touched = body.CollideWithSet(set);
            body.ResetContacts();
            if (touched && goalie->team != carrier->team) {
                // The old carrier lets go before the goalie becomes owner; the other way round,
                // the release would follow the new ownership.
                carrier->ReleasePuck(0);
                PUCK_GiveTo(goalie);
            }
        }
    }
}

namespace {
// To hundredths, as the pose cache rounds (values out of range kept).
CFVector3 round2(float x, float y, float z) {
    CFVector4 p(x, y, z, 1.0f);
    FEACTOR_RoundVec3(&p);
    return CFVector3(p.x, p.y, p.z);
}
bool isCatchPart(std::int32_t part) {
    return part == 34 || part == 3 || part == 31 || part == 32;
}
} // namespace

// Resolves the contacts gathered by a sweep and leaves the body with its new position and
// velocity. True means it was pressed below its resting height: it is then set on the ice without
// speed, which PUCK_GoalieHit treats as a catch.
bool PUCK_StepBody(CPuckBody* body) {
    {
        // The velocity follows the stored momentum through the inverse mass.
        GEOMLIB::DynamicState& s = body->Current();
        const float k = body->inverseMass;
        s.velocity = CFVector4(s.momentum.x * k, s.momentum.y * k, s.momentum.z * k, s.momentum.w);
    }
    body->ResolveContacts(1, AI_GetTuning().BodyRestitution);
    body->ApplyCorrection();
    GEOMLIB::DynamicState& s = body->Current();
    if (s.position.y < PUCK_REST_HEIGHT) {
        body->SetPosition(CFVector3(s.position.x, PUCK_REST_HEIGHT, s.position.z));
        body->SetVelocity(CFVector3(0, 0, 0));
        return true; // driven into the ice
    }
    CFVector3 v(s.velocity.x, s.velocity.y, s.velocity.z);
    // The limits come after the contacts are resolved, so they bound the bounce itself.
    PUCK_CapBodyVelocity(&v);
    body->SetVelocity(v);
    return false;
}

// Turns a contact with a goalie in his net into a catch or a rebound. The part and normal of the
// first contact are read before PUCK_StepBody resolves it, and the incoming speed before the
// trajectory is given its new velocity.
void PUCK_GoalieHit(tPuckActor* puck, CPuckTrajectory* traj, CAIObject* goalie, CPuckBody* body) {
    const GEOMLIB::CContact* first = body->contacts.head;
    const std::int32_t part = first && first->shapeB ? first->shapeB->partId : -1;
    const CFVector3 n = first ? first->plane.n : CFVector3(0, 0, 0);
    // The sweep fraction at first touch stands for the contact's weight.
    const float weight = first ? first->key : 0.0f;
    const float speedIn = traj->speed;
    const bool driven = PUCK_StepBody(body);
    const GEOMLIB::DynamicState& s = body->Current();
    CFVector3 v(s.velocity.x, s.velocity.y, s.velocity.z);
    // Horizontal speed before any kick. The test for a puck that hardly moves uses this value,
    // even if the kick below changes the velocity.
    const float h = MATH_sqrt(v.x * v.x + v.z * v.z);
    // A puck driven into the ice is not kicked. Otherwise a failed control roll sends the rebound
    // off to one side.
    if (!driven && goalie->reboundControl == 1 && !PUCK_GoalieControlsRebound(goalie, speedIn)) {
        const auto* biped = CLASS_cast<const tThinkingBiped*>(goalie);
        // A goalie guards the end his team does not attack, so his goal line is at positive z when
        // he attacks the negative end.
        const bool ownLinePositive = biped && !biped->attacksPositive;
        v = PUCK_KickRebound(v, ownLinePositive, GAME_GetLastTouchHandle() >= 0);
    }
    const CFVector3 at(s.position.x, s.position.y, s.position.z);
    traj->SetPositionVec(at);
    traj->SetVelocity(v);
    traj->contactWeight = weight;
    traj->contactPoint = at;
    // A catching part holds the puck only if no goalie's body was hit since the last launch; after
    // a first rebound the same part just deflects it.
    const bool caught = driven || (!puck->bodyTouchedGoalie && isCatchPart(part));
    if (!caught && h < kNudgeSpeed) {
        // A puck almost at rest against the goalie is pushed off along the contact normal. If the
        // normal points nearly sideways, z gets 2 more, so (1, 0, 0.05) also sends it along the
        // rink.
        CFVector3 push(v.x + n.x, v.y, v.z + n.z);
        if (absf(n.z) < 0.1f)
            push.z += n.z < 0 ? -kNudgeSide : kNudgeSide;
        traj->SetVelocity(push);
        traj->Translate(CFVector3(kNudgeOut * n.x, kNudgeOut * n.y, kNudgeOut * n.z));
    }
    // Must come before PUCK_GiveTo below, which clears the shot that both calls read.
    if (SHOT_IsActive()) {
        PUCK_CreditShotAtNet(false, PUCK_Get(), 1);
        PUCK_RecordSave(goalie, *traj, !caught);
    }
    if (caught) {
        traj->contactWeight = 1.0f;
        traj->contactPoint = at;
        PUCK_GiveTo(goalie);
        // PUCK_GiveTo shows the puck, so hiding it under the goalie has to come afterwards.
        PUCK_SetVisible(false);
        GAME_SetPuckOwner(4);
    } else {
        traj->UpdateTumble(true);
        AI_MatchFlow().PuckTouched(SKATER_Get(goalie->handle));
    }
    // Stays set through further contacts until PUCK_LaunchToward clears it.
    puck->bodyTouchedGoalie = 1;
    const CFVector3 p = traj->position;
    traj->SetPositionVec(round2(p.x, p.y, p.z));
}

// Sorts a body contact into three cases: a goalie in his net, a puck that already has an owner,
// and a loose puck off anybody else.
void PUCK_PlayerHit(tPuckActor* puck, CPuckTrajectory* traj, CAIObject* player, CPuckBody* body) {
    player->touchedThisTick = 1;
    auto* goalie = player->kind == 1 ? CLASS_cast<tGoalie*>(player) : nullptr;
    if (goalie && !(goalie->goalieFlags & kGoalieOutOfNet)) {
        // A goalie who touched the puck last and is still locked out is passed over, so a puck he
        // has just let go does not count as a new save.
        if (lastToucher() != player->handle || player->puckLockout == 0) {
            player->puckLockout = 0;
            if (puck->ownerHandle < 0)
                player->touchedByLoosePuck = 1;
            GAME_RecordLastTouch(SKATER_Get(player->handle));
            PUCK_GoalieHit(puck, traj, player, body);
            SHOT_Clear();
            endPass();
        }
    } else if (puck->ownerHandle >= 0) {
        // The puck can be owned here although the loop began with it loose, because a goalie
        // earlier in the same loop may have caught it. The possession object then handles the hit
        // and the puck is not deflected.
        g_PuckPossession.ApplyHit(kHitKindPuck);
    } else {
        if (SHOT_IsActive()) {
            // Names the previous toucher, so it must go out before PUCK_RecordTouch puts this
            // player in his place.
            ZRVBC_BroadcastEvent(EV_EVENT40, player->handle, lastToucher());
            SHOT_Clear();
        }
        // A deflection counts as a touch but not as possession, so the team's touch history is not
        // restarted.
        PUCK_RecordTouch(player, false);
        PUCK_StepBody(body);
        const GEOMLIB::DynamicState& s = body->Current();
        traj->SetPositionVec(round2(s.position.x, s.position.y, s.position.z));
        traj->SetVelocity(CFVector3(s.velocity.x, s.velocity.y, s.velocity.z));
        traj->UpdateTumble(true);
        endPass();
    }
    body->ResetContacts();
}

// Sweeps the puck against the players in handle order. A hit rewrites the trajectory, so later
// players are tested against the deflected puck.
void PUCK_CheckPlayerContacts(tPuckActor* puck, CPuckTrajectory* traj) {
    for (int h = 0; h < AI_HANDLE_REFEREE; ++h) {
        CAIObject* player = AI_GetObject(h);
        if (!player)
            continue;
        // Cleared ahead of the filters, so players who are skipped do not keep last tick's mark.
        player->touchedThisTick = 0;
        auto* set = static_cast<CBodyCollision*>(player->collision);
        const auto* skater = CLASS_cast<const tCanSkate*>(player);
        // Written as a negated test so that a distance that is not a number also skips the player.
        if (player->offIce || !set || !skater || !(skater->GetPuckDistance() < kNetProximity))
            continue;
        CPlayerAnimPartArray* parts = PLAYERANIM_GetParts();
        if (const CPlayerAnimPart* part = parts ? parts->GetPlayer(h) : nullptr)
            if (part->GetMode() == 1)
                continue; // seated on the bench

        // Called for its side effect: it poses the volumes the sweep below tests.
        PosedVolumes(player);
        CPuckBody body;
        body.SetPositions(traj->previousPosition, traj->position);
        if (body.CollideWithSet(set))
            PUCK_PlayerHit(puck, traj, player, &body);
        body.ResetContacts();
    }
}

// Reports once per possession that the carrier is well inside the attacking zone. The latch stops
// repeats until PUCK_GiveTo clears it.
void PUCK_CheckZoneEntry(tPuckActor* puck) {
    const auto* carrier = CLASS_cast<const tThinkingBiped*>(AI_GetObject(puck->ownerHandle));
    const auto* traj = carrier ? carrier->trajectory : nullptr;
    if (!traj || carrier->team > 1 || puck->zoneLatch)
        return;
    // Depth is measured in the attacking direction, so one test serves both ends. With the blue
    // line at 900, the event needs a depth between 1140 and 1620.
    const float depth = carrier->attacksPositive ? traj->position.z : -traj->position.z;
    const float blue = AIARENA_Get().blueline;
    if (!(depth > blue + kZoneEntryNear && depth < blue + kZoneEntryFar))
        return;
    puck->zoneLatch = 1;
    ZRVBC_BroadcastEvent(EV_ZONE_ENTRY, carrier->team, 0);
}

// Reports a shot on the net at whose end the puck is. Force skips the need for an active shot, but
// not the check for stopped play.
void PUCK_CreditShotAtNet(bool force, tPuck* puck, std::int32_t extra) {
    if (!puck || !(force || SHOT_IsActive()) || GAME_IsPlayStopped())
        return;
    // During a step the record still holds the position from before it. Only the half of the rink
    // matters here, and z = 0 counts as the negative end.
    const bool positiveEnd = puck->position[2] > 0;
    const Coach* c0 = COACH_Get(0);
    if (!c0)
        return;
    // Picks the team attacking that end: if team 0 attacks positive and the puck is at z = 500, it
    // is team 0.
    const int team = (Coach::AttackDirection(c0) == 1) == positiveEnd ? 0 : 1;
    const Coach* own = COACH_Get(team);
    const std::int32_t last = own ? own->touchers[0] : -1;
    if (last < 0)
        return;
    const CAIObject* shooter = SHOT_GetShooter();
    ShotOnGoalEvent e{};
    // The credit goes to the attacking team's latest toucher, while shotBy names the player of the
    // shot record; after a deflection the two can differ.
    e.shooter = idByte(last);
    e.goalie = idByte(COACH_GoalieInNetHandle(COACH_Get(1 - team)));
    e.period = static_cast<std::uint8_t>(MATCH().period);
    e.shootout = GAME_IsShootout() ? 1 : 0;
    e.forced = force ? 1 : 0;
    e.extra = static_cast<std::uint8_t>(extra);
    e.shotBy = idByte(shooter ? shooter->handle : -1);
    ZRVBC_DispatchPayload(EV_SHOT_SAVED, &e);
    if (shooter && (SHOT_GetCurrent().flags & SHOT_FLAG_QUICK))
        ZRVBC_BroadcastEvent(EV_SHOT_FLAGGED, shooter->handle);
}

void PUCK_RecordSave(const CAIObject* goalie, const CPuckTrajectory& traj, bool loose) {
    // A caught puck gets a different owner code from PUCK_GoalieHit afterwards, so this value
    // lasts only for a loose rebound.
    GAME_SetPuckOwner(3);
    const CAIObject* shooter = SHOT_GetShooter();
    SaveEvent e{};
    e.goalie = goalie ? goalie->handle : -1;
    e.position[0] = traj.position.x;
    e.position[1] = traj.position.y;
    e.position[2] = traj.position.z;
    e.loose = loose ? 1 : 0;
    e.shooter = idByte(shooter ? shooter->handle : -1);
    e.period = static_cast<std::uint8_t>(MATCH().period);
    // Presentation only: the style never feeds the simulation, so it is
    // drawn from the presentation's generator.
    const std::uint32_t r = std::uint32_t(RAND_NextPresentation()) % 100;
    // Out of 100 rolls, 11 give style 4, the next 20 style 2, the next 25 style 1 and the
    // remaining 44 style 8.
    e.style = r < 11 ? 4 : (r < 31 ? 2 : (r < 56 ? 1 : 8));
    ZRVBC_DispatchPayload(EV_SAVE, &e);
}

// Pins a carried puck to its carrier. With the referee it lies still on the faceoff spot; a
// carrier without a skeleton leaves it where it was.
void PUCK_FollowCarrier(tPuckActor* puck, CPuckTrajectory* traj) {
    if (puck->ownerHandle == AI_HANDLE_REFEREE) {
        traj->SetPosition3(FACEOFF_GetSpotX(), PUCK_REST_HEIGHT, FACEOFF_GetSpotZ());
        traj->SetVelocity(CFVector3(0, 0, 0));
        return;
    }
    const CAIObject* carrier = AI_GetObject(puck->ownerHandle);
    auto* skel = carrier ? CLASS_cast<CSkelTrajectory*>(carrier->trajectory) : nullptr;
    if (!skel)
        return;
    CFVector3 p;
    skel->GetBonePosition(28, &p);
    if (p.y < PUCK_REST_HEIGHT)
        p.y = PUCK_REST_HEIGHT;
    traj->LayFlat();
    // The old position is copied before the move, since the velocity is the distance covered in
    // this tick. A released puck thus leaves with the carrier's motion.
    const CFVector3 from = traj->position;
    traj->SetPositionVec(p);
    CFVector3 v(p.x - from.x, p.y - from.y, p.z - from.z);
    // A sudden jump in the pose would otherwise become an enormous speed.
    if (v.Length() > kCarriedSpeedCap)
        v.SetLength(kCarriedSpeedCap);
    traj->SetVelocity(v);
}

// True means the puck went through the glass and play was stopped; the caller must then skip the
// bounce. The random roll is made only for a puck fast enough, so slower ones do not use up a
// number.
bool PUCK_TryBreakGlass(tPuckActor* puck, CPuckTrajectory* traj) {
    const AITuning& t = AI_GetTuning();
    if (traj->speed < t.GlassBreakSpeed || AIUTIL_Random(100) > t.GlassBreakChance)
        return false;
    const RinkDimensions& r = AIARENA_Get();
    // The puck may already be past the boards, so the impact point is brought back to the rink's
    // outer limits.
    const float x = traj->position.x < -r.halfwidth
                        ? -r.halfwidth
                        : (traj->position.x > r.halfwidth ? r.halfwidth : traj->position.x);
    const float z = traj->position.z < -r.halflength
                        ? -r.halflength
                        : (traj->position.z > r.halflength ? r.halflength : traj->position.z);
    const float y = traj->position.y;
    // The glass listener has the last word. Nothing has been changed up to here, so a refusal
    // leaves a normal bounce possible.
    if (!RENDER_GlassImpact(CFVector3(x, y, z)))
        return false;
    const std::int32_t who = lastToucher();
    AI_MatchFlow().SignalInfraction(SKATER_Get(who), RULE_PUCK_SHOT_OUT, 0);
    ZRVBC_BroadcastEvent(EV_STOPPAGE_CALL, who, RULE_PUCK_SHOT_OUT);
    traj->SetSpeed(0);
    const CFVector3 out(x, y, z > 0 ? z + kGlassOffset : z - kGlassOffset);
    // Both positions move together, so the next contact test does not sweep back through the
    // glass.
    traj->position = traj->previousPosition = out;
    traj->SetVelocity(CFVector3(0, 0, 0));
    traj->StepFlight();
    puck->pickupDelay = kDeadPuckLock;
    return true;
}

// Runs on each step while outOfRink is set, beginning with the step after the puck crossed the
// boards, and renews the pickup lock each time.
void PUCK_LeaveRink(tPuckActor* puck) {
    const std::int32_t who = lastToucher();
    AI_MatchFlow().SignalInfraction(SKATER_Get(who), RULE_PUCK_FROZEN, 0);
    ZRVBC_BroadcastEvent(EV_STOPPAGE_CALL, who, RULE_PUCK_FROZEN);
    puck->pickupDelay = kDeadPuckLock;
}

// Handles a puck at the boards in one of three ways: over the top and out, through the glass, or
// back with a bounce. Carried pucks are pushed back too.
void PUCK_CollideBoards(tPuckActor* puck, CPuckTrajectory* traj) {
    CFVector3& p = traj->position;
    const std::int32_t zone = RINK_Region(p.x, p.z, PUCK_RADIUS);
    if (zone == 4)
        return;
    CFVector3 n;
    const float d = RINK_BoardDistance(p.x, p.z, zone, PUCK_RADIUS, &n);
    // A negative distance is how deep the puck has gone in; zero or more means no contact.
    if (!(d < 0))
        return;
    if (p.y >= RINK_BoardHeight(zone, p.z)) {
        puck->outOfRink = 1;
        return;
    }
    if (PUCK_TryBreakGlass(puck, traj))
        return;
    // Moves the puck out by its depth: d = -3 with normal (-1, 0, 0) shifts x by -3.
    traj->AddXZ(-d * n.x, -d * n.z);
    const CFVector3 v = traj->velocity;
    const float vn = v.x * n.x + v.z * n.z;
    // A puck already moving away needs only the position corrected; reflecting it would send it
    // back into the boards.
    if (vn >= 0)
        return;
    // Above the boards the puck strikes the glass: the scene ripples it.
    if (p.y > RINK_BOARD_TOP)
        CUE_Post(CueBoardsImpact{MATH_roundtoint(p.x), MATH_roundtoint(p.y), MATH_roundtoint(p.z),
                                 MATH_roundtoint(-vn)});
    const AITuning& t = AI_GetTuning();
    const CFVector3 normal(vn * n.x, 0, vn * n.z);
    const CFVector3 tangent(v.x - normal.x, v.y, v.z - normal.z);
    // Since vn is negative, the normal part points into the boards and is subtracted. For (10, 0,
    // 6) against normal (-1, 0, 0), with friction 0.9 and restitution 0.5, the result is (-5, 0,
    // 5.4).
    traj->SetVelocity(CFVector3(tangent.x * t.BoardFriction - normal.x * t.BoardRestitution,
                                tangent.y * t.BoardFriction,
                                tangent.z * t.BoardFriction - normal.z * t.BoardRestitution));
    // A carried puck brushing the boards keeps its shot and pass state; only a loose one ends
    // them.
    if (puck->ownerHandle < 0) {
        traj->UpdateTumble(true);
        ZRVBC_BroadcastEvent(EV_EVENT93);
        SHOT_Clear();
        endPass();
    }
}

// Keeps the possession counter, which rises while carried, falls while loose and is zero when play
// is stopped, and sends the events that depend on it.
void PUCK_TickEvents(tPuckActor* puck, const CPuckTrajectory& traj) {
    if (GAME_IsPlayStopped()) {
        puck->possessionCounter = 0;
        return;
    }
    if (puck->ownerHandle >= 0) {
        ++puck->possessionCounter;
        ZRVBC_BroadcastEvent(EV_CHANT);
        PUCK_CheckZoneEntry(puck);
        return;
    }
    if (traj.state.bounced)
        ZRVBC_BroadcastEvent(EV_EVENT97);
    // Tests for the exact value, so a long loose spell is reported once and not on each later
    // tick.
    if (--puck->possessionCounter == kLooseTicksForEvent) {
        const Skater* last = SKATER_Get(lastToucher());
        ZRVBC_BroadcastEvent(EV_LONG_LOOSE_PUCK, last ? last->team : -1);
        return;
    }
    const CAIObject* shooter = SHOT_GetShooter();
    if (!shooter)
        return;
    const auto* biped = CLASS_cast<const tThinkingBiped*>(shooter);
    // Turns z into the shooter's attacking direction, so that crossing the goal line is a rise at
    // either end.
    const float sign = biped && !biped->attacksPositive ? -1.0f : 1.0f;
    const float before = traj.previousPosition.z * sign, now = traj.position.z * sign;
    const float goalLine = AIARENA_Get().goalline;
    // True only on the tick that crosses the line, so one passage gives at most one miss.
    if (!(before < goalLine && now >= goalLine))
        return;
    const float ax = absf(traj.position.x);
    // An x of -400 is reported as wide (1) and -200 as near (0); closer than 180 sends no miss
    // event.
    if (ax >= kMissWide)
        ZRVBC_BroadcastEvent(EV_EVENT95, shooter->handle, 1);
    else if (ax >= kMissNear)
        ZRVBC_BroadcastEvent(EV_EVENT95, shooter->handle, 0);
}

// Finds a net within the horizontal distance, height ignored. The negative net is checked first
// and would win if both were in range.
tNetActor* AIUTIL_GetNetNear(const CFVector3& point, float dist) {
    for (const std::int32_t h : {AI_HANDLE_NET_NEG, AI_HANDLE_NET_POS}) {
        tNetActor* net = AI_GetNet(h);
        const auto* t = net ? CLASS_cast<const CNetTrajectory*>(net->trajectory) : nullptr;
        if (!t)
            continue;
        const float dx = t->position.x - point.x, dz = t->position.z - point.z;
        if (dx * dx + dz * dz <= dist * dist)
            return net;
    }
    return nullptr;
}

// Applies the outcome of a net contact: events and stoppage for a loose puck, small corrections by
// the part hit, and loss of the puck for a carrier. The corrections work on copies, and the
// trajectory is written once near the end.
void PUCK_ApplyNetContact(tPuckActor* puck, CPuckTrajectory* traj, std::int32_t net,
                          const PuckNetContact& c, const CFVector3& before) {
    CFVector3 p = c.position, v = c.velocity;
    const CFVector3& n = c.normal;
    const std::int32_t part = c.part;
    if (puck->ownerHandle < 0) {
        traj->UpdateTumble(true);
        SHOT_Clear();
        endPass();
        const bool fast = v.x * v.x + v.y * v.y + v.z * v.z > kPostEventSpeedSq;
        // At most 4 of horizontal and 5 of vertical speed, both compared as squares.
        const bool settled = v.x * v.x + v.z * v.z <= 16 && v.y * v.y <= 25;
        const bool high = p.y > AI_GetTuning().StickReachHeight - 4;
        if (fast && (part == kPartPost || part == kPartCrossbar)) {
            const bool outward = (p.x > 0 && v.x > 0) || (p.x < 0 && v.x < 0);
            ZRVBC_BroadcastEvent(EV_EVENT59, outward ? 1 : 0);
        } else if (part == kPartInside || part == kPartOutside) {
            ZRVBC_BroadcastEvent(EV_EVENT98);
        }
        if (settled && high && GAME_IsPlayLive() && n.y > kNetTopNormal) {
            // Resting on the frame: the defending goalie is the player of the stoppage.
            const int ends = GAME_GetEndsFlag() != 0 ? 1 : 0;
            // With the ends flag at 0, the negative net belongs to team 1 and the positive one to
            // team 0; a nonzero flag swaps them.
            const int team = net == AI_HANDLE_NET_NEG ? 1 - ends : ends;
            AI_MatchFlow().SignalInfraction(nullptr, RULE_PUCK_OUT_OF_PLAY, 0);
            GAME_SetRulePlayer(COACH_GoalieInNetHandle(COACH_Get(team)));
            ZRVBC_BroadcastEvent(EV_STOPPAGE_CALL, 0, RULE_PUCK_OUT_OF_PLAY);
        }
    }
    if (part == kPartInside) {
        const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        CUE_Post(CueNetImpact{net == AI_HANDLE_NET_POS ? 1 : 0, p.x, p.y, p.z, v.x, v.y, v.z,
                              static_cast<std::int32_t>(speed)});
    }
    if (part == kPartCrossbar) {
        // Off the crossbar the puck is nudged towards centre ice and up, then moved by its z speed
        // at once, so that it does not stay on the bar.
        v.z += p.z > 0 ? -kCrossbarNudge : kCrossbarNudge;
        p.y += kCrossbarNudge;
        p.z += v.z;
    }
    const float flat = v.x * v.x + v.z * v.z;
    // A puck with under 2 of horizontal speed could come to rest on top of the net, so there it is
    // made to slide off.
    if ((part == kPartCrossbar || part == kPartInside || part == kPartOutside) && flat < 4) {
        if (n.y > kNetTopNormal) {
            // Down the slope of the top: n x (n x up).
            CFVector3 down(n.x * n.y, -(n.x * n.x + n.z * n.z), n.y * n.z);
            // Replaces the old velocity with a slide of speed 5, and the step along the normal
            // lifts the puck clear of the surface.
            down.SetLength(kSlideOffSpeed);
            v = down;
            p = CFVector3(p.x + kSlideOffPush * n.x, p.y + kSlideOffPush * n.y,
                          p.z + kSlideOffPush * n.z);
        }
    } else if (part == kPartInside) {
        // Points from the resolved position to where the puck would have gone. Following it by 4
        // lets the puck sink a little into the netting; a zero vector is left out.
        CFVector3 d(traj->position.x - p.x, traj->position.y - p.y, traj->position.z - p.z);
        if (d.Normalize() > 0) {
            v = CFVector3(v.x + d.x, v.y + d.y, v.z + d.z);
            p = CFVector3(p.x + kNettingPull * d.x, p.y + kNettingPull * d.y,
                          p.z + kNettingPull * d.z);
        }
    }
    // Comes after all the nudges above, since some of them can move the puck down.
    if (p.y < PUCK_REST_HEIGHT)
        p.y = PUCK_REST_HEIGHT;
    traj->SetPositionVec(p);
    traj->SetVelocity(v);
    if (puck->ownerHandle >= 0) {
        CAIObject* owner = AI_GetObject(puck->ownerHandle);
        const auto* carrier = CLASS_cast<const tCanSkate*>(owner);
        const float reach = (carrier ? carrier->reachScale : 1.0f) * AI_GetTuning().StickReach;
        const CFVector3 moved(p.x - before.x, p.y - before.y, p.z - before.z);
        // If the net pushes the puck away by more than the carrier's stick reach, he loses it:
        // with a reach of 40, a shift of 45 does. When no actor stands behind the handle, only the
        // handle is cleared.
        if (moved.Length() > reach) {
            if (owner)
                owner->ReleasePuck(0);
            else
                puck->SetOwnerHandle(-1);
        }
    }
}

// Accepts a null net, as PUCK_Step passes on the result of its search unchecked.
void PUCK_CollideNet(tPuckActor* puck, CPuckTrajectory* traj, tNetActor* net) {
    auto* set = net ? static_cast<CBodyCollision*>(net->collision) : nullptr;
    const auto* placed = net ? CLASS_cast<const CNetTrajectory*>(net->trajectory) : nullptr;
    if (!puck || !traj || !set || !placed)
        return;
    set->TransformAll(placed->ModelMatrix()); // a knocked-off net has moved
    CPuckBody body;
    body.SetPositions(traj->previousPosition, traj->position);
    if (body.CollideWithSet(set)) {
        const GEOMLIB::CContact* first = body.contacts.head;
        const std::int32_t part = first && first->shapeB ? first->shapeB->partId : -1;
        const CFVector3 n = first ? first->plane.n : CFVector3(0, 0, 0);
        // A copy, because PUCK_ApplyNetContact changes the trajectory and then compares the new
        // position with this one.
        const CFVector3 before = traj->position;
        PUCK_StepBody(&body);
        const GEOMLIB::DynamicState& s = body.Current();
        PUCK_ApplyNetContact(puck, traj, net->handle,
                             {part, n, CFVector3(s.position.x, s.position.y, s.position.z),
                              CFVector3(s.velocity.x, s.velocity.y, s.velocity.z)},
                             before);
    }
    body.ResetContacts();
}

// Runs one tick for the puck. The owner handle is read again after each stage that can change it,
// since a pickup, a catch or a steal alters what must follow.
void PUCK_Step(tPuckActor* puck, CPuckTrajectory* traj) {
    if (!puck || !traj || GAMESTATE_IsOutsidePlay())
        return;
    if (puck->pickupDelay > 0)
        --puck->pickupDelay;
    PUCK_CountAirTicks(puck, *traj);
    stage(puck, 0, *traj);
    if (puck->ownerHandle < 0) {
        traj->StepFlight();
        stage(puck, 1, *traj);
        // A shot or pass that has slowed down this far is over, even if nobody touched it.
        if ((SHOT_IsActive() || PASS_HasReceiver()) && traj->speed < kSlowShotReset) {
            SHOT_Clear();
            endPass();
        }
        // Sticks and hands come before bodies, so a player who can control the puck takes it
        // before it bounces off him or somebody else.
        if (PUCK_CanBePickedUp(puck, *traj))
            PUCK_CheckPickups(puck, *traj);
        stage(puck, 2, *traj);
        if (puck->ownerHandle < 0)
            PUCK_CheckPlayerContacts(puck, traj);
        stage(puck, 3, *traj);
    } else {
        // May hand the puck to a goalie; the follow step below then uses the new owner.
        PUCK_CheckCarriedContacts(puck, *traj);
        stage(puck, 4, *traj);
        if (puck->ownerHandle >= 0) {
            PUCK_FollowCarrier(puck, traj);
            g_PuckPossession.Update();
        }
        stage(puck, 5, *traj);
    }
    stage(puck, 6, *traj);
    // A puck that has left the rink is no longer tested against net or boards.
    if (!puck->outOfRink) {
        tNetActor* net = AIUTIL_GetNetNear(traj->position, kNetProximity);
        PUCK_CollideNet(puck, traj, net);
        PUCK_CollideBoards(puck, traj);
        stage(puck, 7, *traj);
        if (net) {
            NetOutline outline;
            outline.Build(*static_cast<const CNetTrajectory*>(net->trajectory));
            // Checked after both collisions, so a puck turned away by the frame in this tick is
            // judged by its corrected position.
            if (outline.PuckCrossedGoalLine(traj->previousPosition, traj->position)) {
                AI_MatchFlow().PuckInNet(net->handle);
                SHOT_Clear();
                // A goal returns early and skips the shot bookkeeping, but the counters and events
                // of the tick still run.
                PUCK_TickEvents(puck, *traj);
                return;
            }
        }
    } else {
        PUCK_LeaveRink(puck);
    }
    SHOT_UpdateBookkeeping();
    PUCK_TickEvents(puck, *traj);
}

// Keeps each team's last three touchers, newest first, and tells the rules and the match state
// about the touch.
void PUCK_RecordTouch(CAIObject* actor, bool withPossession) {
    if (!actor)
        return;
    Coach* coach = COACH_Get(actor->team);
    // When the team gains possession anew, its earlier touchers no longer count.
    if (coach && withPossession && !AI_IsTeamInPossession(actor))
        coach->touchers[0] = coach->touchers[1] = coach->touchers[2] = -1;
    // The rules read the previous toucher, so they hear of the touch first.
    if (actor->handle != AI_HANDLE_REFEREE)
        AI_MatchFlow().PuckTouched(SKATER_Get(actor->handle));
    if (GAME_IsPlayLive() || GAMESTATE_IsFaceoff())
        GAME_RecordLastTouch(SKATER_Get(actor->handle));
    // Repeated touches by the same player do not shift the list, and the referee does not enter
    // it.
    if (!coach || actor->handle == AI_HANDLE_REFEREE || coach->touchers[0] == actor->handle)
        return;
    coach->touchers[2] = coach->touchers[1];
    coach->touchers[1] = coach->touchers[0];
    coach->touchers[0] = actor->handle;
    // Drops a player who would appear twice: after B and A, a new touch by B gives B, A, B, which
    // is stored as B, A, -1.
    if (coach->touchers[0] == coach->touchers[2])
        coach->touchers[2] = -1;
}

// Decides whether a skater who reached the puck controls it. Slow pucks and planned receptions are
// certain; faster ones need a roll that gets harder with speed and easier with rating.
bool PUCK_SkaterControls(const PuckControlQuery& q) {
    const AITuning& t = AI_GetTuning();
    if (q.speed < t.SureControlSpeed || q.receiving)
        return true;
    // Up to halfway between the sure and the maximum speed, control is certain as well, unless the
    // query is restricted.
    if (q.speed < (t.SureControlSpeed + t.MaxControlSpeed) * 0.5f && !q.restricted)
        return true;
    float chance = AITUNE_GetControlChance(q.opponentsPuck ? 3 : (q.matchMode & 3));
    if (q.opponentsPuck && q.lastTouchRecorded) {
        chance -= q.teamReduction;
        if (chance < 0)
            return false;
    }
    // A table chance of 1 or more skips the scaling, and with it the speed limit.
    if (chance < 1) {
        if (q.speed > t.MaxControlSpeed) {
            chance = 0;
        } else {
            const float a = q.opponentsPuck ? 1 - t.ControlTeamWeight : t.ControlTeamWeight;
            const float f = 1 - q.speed / t.MaxControlSpeed;
            const float r = (1 - t.ControlRatingFloor) * static_cast<float>(q.rating) * 0.01f +
                            t.ControlRatingFloor;
            // Example with chance 0.8, rating 50, floor 0.6, weight 0.7 and three quarters of the
            // maximum speed on an own puck: r = 0.8, f = 0.25, so 0.8 * 0.8 * 0.775 = 0.496, and n
            // becomes 50.
            chance = chance * r * ((1 - a) * f + a);
        }
    }
    const std::int32_t n = static_cast<std::int32_t>(chance * 100 + 0.5f);
    return AIUTIL_Random(100) < n;
}

// The chance is in thousandths, held between 0 and 999. The comparison includes equality, so even
// a chance of 0 succeeds on a roll of 0.
bool PUCK_GoalieControlsRebound(const CAIObject* goalie, float puckSpeed) {
    float chance = AI_TeamAI().ReboundControlChance(goalie, puckSpeed);
    chance = chance > 999 ? 999 : (chance > 0 ? chance : 0); // NaN too
    return static_cast<float>(AIUTIL_Random(1000)) <= chance;
}

void PUCK_CapBodyVelocity(CFVector3* v) {
    const AITuning& t = AI_GetTuning();
    // Scales the whole vector, not only y, to keep its direction. With a rise limit of 20, (60,
    // 40, 0) becomes (30, 20, 0).
    if (v->y > t.BodyMaxRise && v->y > 0) {
        const float k = t.BodyMaxRise / v->y;
        *v = CFVector3(v->x * k, t.BodyMaxRise, v->z * k);
    }
    // Measured after the first cut, so both limits hold: a speed limit of 15 turns that (30, 20,
    // 0) into (15, 10, 0).
    const float flat = MATH_sqrt(v->x * v->x + v->z * v->z);
    if (flat > t.BodyMaxSpeed) {
        const float k = t.BodyMaxSpeed / flat;
        *v = CFVector3(v->x * k, v->y * k, v->z * k);
    }
}

// Sends an uncontrolled rebound mostly sideways, turning it by at most 80 degrees from its present
// direction. Zero velocity comes back unchanged, as it has no direction to turn.
CFVector3 PUCK_KickRebound(const CFVector3& bodyVelocity, bool goalLinePositive,
                           bool lastTouchRecorded) {
    constexpr float kSin20 = 0.342f, kCos20 = 0.9396f, kRise = 0.75f;
    const float len = bodyVelocity.Length();
    if (len == 0)
        return bodyVelocity;
    const float s = len * AI_GetTuning().ReboundSpeedFactor;
    // The aim lies 20 degrees off the x axis. With s = 10, x speed -3 and a positive goal line it
    // is about (-9.4, y, 3.4); a recorded touch flips x and z to (9.4, y, -3.4).
    CFVector3 aim(bodyVelocity.x < 0 ? -kCos20 * s : kCos20 * s, kRise * bodyVelocity.y,
                  goalLinePositive ? kSin20 * s : -kSin20 * s);
    if (lastTouchRecorded) {
        aim.x = -aim.x;
        aim.z = -aim.z;
    }
    CFVector3 a(bodyVelocity.x / len, bodyVelocity.y / len, bodyVelocity.z / len);
    CFVector3 b = aim;
    if (b.Normalize() == 0)
        return CFVector3(a.x * s, a.y * s, a.z * s);
    float c = a.x * b.x + a.y * b.y + a.z * b.z;
    // Rounding can push the cosine just past 1, where the arc cosine is undefined.
    c = c > 1 ? 1 : (c < -1 ? -1 : c);
    const float limit = 80.0f * kAngleDegree;
    CFVector3 dir = b;
    if (MATH_acos(c) > limit) {
        // Turned by the limit in the plane of the two directions.
        CFVector3 perp(b.x - a.x * c, b.y - a.y * c, b.z - a.z * c);
        // This is the part of the aim at right angles to the present direction. It vanishes when
        // the two are opposite, so a horizontal sideways vector is used.
        if (perp.Normalize() == 0)
            perp = CFVector3(-a.z, 0, a.x); // opposite: any side will do
        const float cl = MATH_cos(limit), sl = MATH_sin(limit);
        dir = CFVector3(a.x * cl + perp.x * sl, a.y * cl + perp.y * sl, a.z * cl + perp.z * sl);
    }
    return CFVector3(dir.x * s, dir.y * s, dir.z * s);
}

void PUCK_SetMotion(CPuckTrajectory* traj, float heading, float speed, float verticalSpeed) {
    traj->SetHeadingAndSpeed(speed, CAngle(heading));
    // Set after the heading and speed, and written straight into the velocity.
    traj->velocity.y = verticalSpeed;
}

// Launches the puck at a target with the given horizontal speed, and adds the rise needed to meet
// a raised target. A speed of 0, or a target straight above or below, leaves the velocity as it
// was.
void PUCK_LaunchToward(CPuckTrajectory* traj, const CFVector3& target, float speed) {
    if (tPuckActor* puck = AI_GetPuck())
        puck->bodyTouchedGoalie = 0;
    if (speed == 0)
        return;
    const CFVector3& p = traj->position;
    const float dx = target.x - p.x, dy = target.y - p.y, dz = target.z - p.z;
    const float flat = MATH_sqrt(dx * dx + dz * dz);
    if (flat == 0)
        return;
    CFVector3 v(dx / flat * speed, traj->velocity.y, dz / flat * speed);
    const float D = MATH_sqrt(dx * dx + dy * dy + dz * dz);
    // For a target on the ice, the present vertical speed is kept and no random number is drawn.
    if (target.y > 0.1f && D > 0.1f) {
        const float t = D / speed;
        // Gravity is negative when it pulls down. With D = 200, speed 20, dy = 20 and gravity -1,
        // t is 10 and the rise is 2 + 5 = 7.
        float vy = dy / t - traj->gravity * t / 2;
        // The limit varies at random from 80 per cent of LobMaxRise upwards, so equal lobs can
        // differ in height.
        const float cap =
            AI_GetTuning().LobMaxRise * static_cast<float>(80 + AIUTIL_Random(20)) * 0.01f;
        if (vy > cap)
            vy = cap;
        v.y = vy;
    }
    traj->SetVelocity(v);
}

// Finds the velocity that carries the puck between two points at a given horizontal speed. False
// with a rise above maxRise still writes the clipped velocity, which falls short; false for bad
// input leaves the output untouched.
bool PUCK_BallisticVelocity(const CPuckTrajectory& traj, const CFVector3& from, const CFVector3& to,
                            float speed, float maxRise, CFVector3* out) {
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float flat = MATH_sqrt(dx * dx + dz * dz);
    if (!out || flat == 0 || speed <= 0)
        return false;
    const float t = flat / speed;
    // With 100 to cover at speed 20, t is 5; a climb of 10 under gravity -2 then needs 2 + 5 = 7.
    float vy = (to.y - from.y) / t - traj.gravity * t / 2;
    const bool fits = !(vy > maxRise);
    if (!fits)
        vy = maxRise;
    *out = CFVector3(dx / flat * speed, vy, dz / flat * speed);
    return fits;
}

// The reverse of PUCK_BallisticVelocity: from 0 with rise 7 and gravity -2, five ticks give (7 -
// 5) * 5 = 10. Gravity is added here, while the path predictor subtracts its fall rate.
float PUCK_HeightAfter(const CPuckTrajectory& traj, float y0, float vy, float t) {
    return y0 + (vy + traj.gravity * t / 2) * t;
}

// Extends the present velocity in a straight line to the goal line of the given side and checks
// the mouth there. Gravity and drag are left out, so it suits short distances best.
bool PUCK_IsHeadingIntoNet(const CPuckTrajectory& traj, int side) {
    const float line = side == 1 ? AIARENA_Get().goalline : -AIARENA_Get().goalline;
    const CFVector3& p = traj.position;
    const CFVector3& v = traj.velocity;
    if (v.z == 0)
        return false;
    const float t = (line - p.z) / v.z;
    // A negative time means the puck is moving away from that line or is already past it.
    if (t < 0)
        return false;
    const float x = p.x + v.x * t;
    const float y = p.y + v.y * t;
    return absf(x) < kMouthHalfWidth && y < kMouthHeight;
}

// Visibility is held in both the record and the actor, and the scene learns of it through the cue,
// so all three are set together.
void PUCK_SetVisible(bool visible) {
    if (tPuck* puck = PUCK_Get())
        puck->visible = visible ? 1 : 0;
    if (tPuckActor* puck = AI_GetPuck())
        puck->visible = visible ? 1 : 0;
    CUE_Post(CuePuckVisible{visible ? 1 : 0});
}

// Takes the two flags separately because they may differ; a missing record or actor leaves the
// default value.
PuckVisibility PUCK_GetVisibility() {
    PuckVisibility v;
    if (const tPuck* puck = PUCK_Get())
        v.record = puck->visible;
    if (const tPuckActor* puck = AI_GetPuck())
        v.actor = puck->visible;
    return v;
}

void PUCK_RestoreVisibility(const PuckVisibility& v) {
    if (tPuck* puck = PUCK_Get())
        puck->visible = v.record;
    if (tPuckActor* puck = AI_GetPuck())
        puck->visible = v.actor;
    // The scene follows the actor's flag when the two saved flags differ.
    CUE_Post(CuePuckVisible{v.actor != 0 ? 1 : 0});
}
