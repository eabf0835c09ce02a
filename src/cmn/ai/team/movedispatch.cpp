/*
 * Turns movement orders into the state of an actor's tactician: target point, target actor, speed
 * class, arrive mode and facing mode. The wrappers fill an order and pass it to the dispatcher,
 * which writes it, then lets later steps shift the target for team play, nets, boards and the blue
 * line before the arrival latch is updated. Circling writes the tactician directly and bypasses
 * that chain, with its own steering round the net. The steps share the tactician's target and
 * overwrite it in turn, so their order decides which one has the last word.
 */
#include "cmn/ai/team/movedispatch.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/adjusters.h"
#include "lib/platform/math/trig.h"

namespace {
// Offsets of the eight octants in hundredths, starting at +z and turning towards +x; 70 stands for
// the diagonal (100 * sin 45 degrees, rounded down). Both tables must keep the same index order.
constexpr int kOctantX[8] = {0, 70, 100, 70, 0, -70, -100, -70};
constexpr int kOctantZ[8] = {100, 70, 0, -70, -100, -70, 0, 70};

// Global suspension blocks everyone. Otherwise the mask has one bit per kind of control: 2 blocks
// a computer-controlled skater (controller below 0), 1 a person-controlled one. Actors that are
// not tCanSkate have no mask and accept.
bool acceptsOrders(const CAIObject* actor) {
    if (AI_GetSuspended())
        return false;
    const auto* s = CLASS_cast<const tCanSkate*>(actor);
    if (!s)
        return true;
    return !(s->actionMask & (s->controller < 0 ? 2 : 1));
}

bool computerControlled(const CAIObject* a) {
    return a->controller < 0;
}

// Person-controlled actors, goalies, the team's puck chaser, a player
// heading off (assignment 1) and an offside one keep their target.
bool SkipsAdjusters(const CAIObject* a) {
    if (a->controller >= 0 || a->kind == 1)
        return true;
    const Skater* s = SKATER_Get(a->handle);
    if (s && s->ownLineup && s->ownLineup->puckChaser == s)
        return true;
    const CPlayerRole* role = a->kind == 0 ? ROLE_Get(a->handle) : nullptr;
    return (role && role->assignment == 1) || AIOBJ_IsOffside(a);
}

// An actor that is not a thinking biped also yields 0 and is treated as attacking towards negative
// z.
int attackSide(const CAIObject* a) {
    const auto* b = CLASS_cast<const tThinkingBiped*>(a);
    return b && b->attacksPositive ? 1 : 0;
}
} // namespace

// Reads back what the last dispatch stored, so it is -1 after a direction order; actors that
// cannot skate give 0.
float AIOBJ_GetMoveSpeedFactor(const CAIObject* actor) {
    const auto* s = CLASS_cast<const tCanSkate*>(actor);
    return s ? s->speedFactor : 0.0f;
}

// The arrival result is read after the dispatch, so it refers to the target as the adjusters left
// it, not to the x and z passed in. An actor without a tactician gives 0.
int AIOBJ_MoveTo(CAIObject* actor, float x, float z, int speedClass, int arriveMode, int facing,
                 CAIObject* targetActor, float speedFactor) {
    if (!actor || !acceptsOrders(actor))
        return 0;
    if (AI_HasPuck(actor)) {
        // A puck carrier more than 1200 units beyond a blue line, at either end, gets his attack
        // net as target actor in place of the caller's.
        const float pz = AI_Traj(actor).position[2];
        if ((pz < 0 ? -pz : pz) > RINK_BLUELINE + 1200.0f)
            if (const auto* b = CLASS_cast<const tThinkingBiped*>(actor))
                targetActor = b->GetAttackNet();
    }
    AIMoveOrder order;
    order.targetActor = targetActor;
    order.facing = static_cast<std::int16_t>(facing);
    order.speedClass = static_cast<std::int16_t>(speedClass);
    order.x = x;
    order.z = z;
    order.arriveMode = static_cast<std::int16_t>(arriveMode);
    order.speedFactor = speedFactor;
    AIOBJ_Dispatch(actor, order);
    const CTactician* t = AI_GetTactician(actor->handle);
    return t && t->HasArrived() ? 1 : 0;
}

// Orders the actor to the spot where he already stands, at speed class 0. Facing 1 becomes facing
// mode 0, and the puck as target actor is replaced by its carrier in the dispatch.
int AIOBJ_StopFacingPuck(CAIObject* actor) {
    if (!actor || !acceptsOrders(actor))
        return -1;
    const float* p = AI_Traj(actor).position;
    return AIOBJ_MoveTo(actor, p[0], p[2], 0, 1, 1, AI_GetPuck(), 1.0f);
}

// Gives 1 even when the order was refused, for callers that need a fixed result.
int AIOBJ_StopFacingPuck1(CAIObject* actor) {
    AIOBJ_StopFacingPuck(actor);
    return 1;
}

int AIOBJ_MoveInDirection(CAIObject* actor, int speedClass, float angle, int arriveMode, int facing,
                          CAIObject* targetActor) {
    if (!actor)
        return 0;
    // The target is a point a fixed distance away, further for faster classes: 192 for class 0,
    // 384 for 1, 576 for anything else. It is worked out from the actor's position at the time of
    // the call, so a lasting heading needs repeated calls.
    const float d = speedClass == 0 ? 192.0f : speedClass == 1 ? 384.0f : 576.0f;
    AIPoint p;
    AIUTIL_PointAlongAngleXZ(actor, d, CAngle(angle), &p);
    AIMoveOrder order;
    order.targetActor = targetActor;
    order.facing = static_cast<std::int16_t>(facing);
    order.speedClass = static_cast<std::int16_t>(speedClass);
    order.x = p.x;
    order.z = p.z;
    order.arriveMode = static_cast<std::int16_t>(arriveMode);
    order.speedFactor = -1.0f;
    return AIOBJ_Dispatch(actor, order);
}

// Returns 1 on every path, even without a tactician, so the result says nothing about arrival.
int AIOBJ_Dispatch(CAIObject* actor, const AIMoveOrder& order) {
    CTactician* t = actor ? AI_GetTactician(actor->handle) : nullptr;
    if (!t)
        return 1;
    if (auto* s = CLASS_cast<tCanSkate*>(actor))
        s->speedFactor = order.speedFactor;
    t->speedClass = order.speedClass;
    // Speed class 3 is open to the computer only when one of the two low option bits is set;
    // otherwise it drops to 2. Person-controlled actors keep 3.
    if (t->speedClass == 3 && (GAMEOPT_GetWord() & 3) == 0 && computerControlled(actor))
        t->speedClass = 2;
    t->targetActor = order.targetActor;
    const tPuckActor* puck = AI_GetPuck();
    // The carrier is looked up once, at dispatch; a later change of possession needs a new order
    // to change the target actor.
    if (order.targetActor && order.targetActor == puck && g_PuckPossession.carrier >= 0)
        t->targetActor = AI_GetObject(g_PuckPossession.carrier);
    t->arriveMode = order.arriveMode >= 0 && order.arriveMode <= 4 ? order.arriveMode : 1;
    t->facingMode = order.facing == 1 ? 0 : order.facing == 4 ? 1 : 2;
    t->SetTarget(order.x, 0, order.z);
    // The adjusters read the target from the tactician, so it must be set first. Net avoidance
    // follows them because they may have moved it.
    AIOBJ_AdjustTarget(actor);
    if (computerControlled(actor))
        AIOBJ_AvoidNets(actor);
    const CPlayerRole* role = actor->kind <= 1 ? ROLE_Get(actor->handle) : nullptr;
    // A player with an assignment skips the board and onside steps, but the latch must still be
    // updated on this exit.
    if (role && role->assignment != 0) {
        t->UpdateArrivalLatch();
        return 1;
    }
    AIOBJ_AvoidBoards(actor);
    // On the team in possession, a computer player other than a goalie who stands on his target
    // switches to facing mode 0. The onside limit needs an actual carrier, so it is skipped while
    // the puck is loose.
    if (actor->kind != 5 && AI_IsTeamInPossession(actor)) {
        if (computerControlled(actor) && actor->kind != 1 && t->targetDistance == 0)
            t->facingMode = 0;
        if (g_PuckPossession.carrier >= 0)
            AIOBJ_KeepOnside(actor, t->target);
    }
    // Once arrived, a kind 5 actor takes his present position as target, so the remaining distance
    // does not pull him on.
    if (actor->kind == 5 && t->HasArrived()) {
        const float* p = AI_Traj(actor).position;
        t->SetTarget(p[0], p[1], p[2]);
    }
    t->UpdateArrivalLatch();
    return 1;
}

// Expects the ordered target to be in the tactician already and compares it with the result to set
// the skater's targetChanged. In a dispatch this happens before the net, board and onside steps,
// so their shifts do not count in that flag.
void AIOBJ_AdjustTarget(CAIObject* actor) {
    CTactician* t = actor ? AI_GetTactician(actor->handle) : nullptr;
    if (!t)
        return;
    const CFVector3 ordered(t->target[0], t->target[1], t->target[2]);
    if (actor->kind == 5) {
        AIOBJ_SetTargetIfMoved(actor, AIREF_KeepClear(actor));
    } else if (!SkipsAdjusters(actor)) {
        const bool own = AI_IsTeamInPossession(actor);
        // Spacing applies only when moving faster than 5. Lane opening has no such limit, and
        // support is for teammates of the carrier, not for the carrier himself.
        if (own && *AI_Traj(actor).speed > 5.0f)
            AIOBJ_KeepSpacing(actor);
        if (own) {
            AIOBJ_OpenLane(actor);
            const Skater* carrier = AI_GetPuckCarrier();
            if (carrier && carrier->handle != actor->handle)
                AIOBJ_SetTargetIfMoved(actor, AIOBJ_SupportCarrier(actor));
        }
    }
    if (Skater* s = SKATER_Get(actor->handle))
        s->targetChanged = ordered != CFVector3(t->target[0], t->target[1], t->target[2]);
}

void AIOBJ_KeepOnside(CAIObject* actor, const float point[3]) {
    CTactician* t = actor ? AI_GetTactician(actor->handle) : nullptr;
    const tPuck* puck = PUCK_Get();
    if (!t || !puck)
        return;
    // Beyond the zone line with the puck in the zone he stays in; with the
    // puck outside it he comes back out, so he is never offside.
    const float me = AI_Traj(actor).position[2];
    const float L = RINK_BLUELINE;
    const float pz = puck->position[2];
    float z = point[2];
    // An actor who has not crossed the line keeps his z. With me = L + 100 and the puck at L + 50,
    // a target z of L becomes L + 192; with the puck at L or short of it, a target of L + 300
    // becomes L - 192. The other branch mirrors this: 192 - L is -(L - 192).
    if (attackSide(actor)) {
        if (me > L && pz > L && z < L + 192)
            z = L + 192;
        else if (me > L && pz <= L && z > L - 192)
            z = L - 192;
    } else {
        if (me < -L && pz < -L && z > -L - 192)
            z = -L - 192;
        else if (me < -L && pz >= -L && z < 192 - L)
            z = 192 - L;
    }
    t->SetTarget(point[0], point[1], z);
}

// Top is the larger z. A segment can enter only through the two edges that face its start, so one
// z edge and one x edge are tested. Example: rectangle x -10..10, z 20..40, segment (0, 0) to (0,
// 50): the bottom line is crossed at x 0, within the width, and the x test fails since 0 is not
// beyond 10, so the result is 2. A start inside the rectangle gives -1.
int AIUTIL_SegmentRectSide(float x1, float z1, float x2, float z2, const AIRect& rect) {
    if ((x1 > rect.right && x2 > rect.right) || (x1 < rect.left && x2 < rect.left) ||
        (z1 > rect.top && z2 > rect.top) || (z1 < rect.bottom && z2 < rect.bottom))
        return -1;
    const bool towardsZ = z2 > z1, towardsX = x2 > x1;
    const int zEdge = towardsZ ? 2 : 0;
    const int xEdge = towardsX ? 3 : 1;
    const AIIntPoint p0{static_cast<std::int32_t>(x1), static_cast<std::int32_t>(z1)};
    const AIIntPoint p1{static_cast<std::int32_t>(x2), static_cast<std::int32_t>(z2)};
    const auto left = static_cast<std::int32_t>(rect.left);
    const auto top = static_cast<std::int32_t>(rect.top);
    const auto right = static_cast<std::int32_t>(rect.right);
    const auto bottom = static_cast<std::int32_t>(rect.bottom);
    float tz = -1, tx = -1;
    const std::int32_t lineZ = towardsZ ? bottom : top;
    // The start must lie before the edge's line, and the crossing must fall within the edge's
    // extent; otherwise the -1 stays and marks no hit. Coordinates are cut to whole units first.
    if (towardsZ ? p0.z < lineZ : p0.z > lineZ) {
        AIIntPoint at{0, lineZ};
        const float r = AIUTIL_LineXAtZ(p0, p1, &at);
        if (at.x >= left && at.x <= right)
            tz = r < 0 ? -r : r;
    }
    const std::int32_t lineX = towardsX ? left : right;
    if (towardsX ? p0.x < lineX : p0.x > lineX) {
        AIIntPoint at{lineX, 0};
        const float r = AIUTIL_LineZAtX(p0, p1, &at);
        if (at.z >= bottom && at.z <= top)
            tx = r;
    }
    // With both edges hit, the smaller value wins; a tie goes to the z edge.
    if (tz > 0)
        return tx >= 0 && tx < tz ? xEdge : zEdge;
    return tx > 0 ? xEdge : -1;
}

// Works on the target already in the tactician, so call it after SetTarget. It does nothing once
// the actor has arrived.
void AIOBJ_CircleAvoidNet(CAIObject* actor, bool active) {
    CTactician* t = actor ? AI_GetTactician(actor->handle) : nullptr;
    if (!active || !t || t->HasArrived())
        return;
    const RinkDimensions& rink = AIARENA_Get();
    const float margin = actor->radius + 48.0f;
    float target[3] = {t->target[0], t->target[1], t->target[2]};
    bool moved = false;
    const float lim[3] = {rink.halfwidth - margin, 0, rink.halflength - margin};
    // Only x (0) and z (2) are limited, keeping the target the actor's radius plus 48 off the
    // boards.
    for (int k = 0; k < 3; k += 2) {
        if (target[k] > lim[k]) {
            target[k] = lim[k];
            moved = true;
        } else if (target[k] < -lim[k]) {
            target[k] = -lim[k];
            moved = true;
        }
    }
    if (moved)
        t->SetTarget(target[0], target[1], target[2]);
    const float* me = AI_Traj(actor).position;
    // Only the net in the actor's own half of the rink is considered; z = 0 counts as the negative
    // half.
    const AIRect& r = AIARENA_GetNetRect(me[2] > 0 ? 0 : 1);
    const float left = r.left, top = r.top, right = r.right, bottom = r.bottom;
    const bool goalie = actor->kind == 1;
    float x = target[0], z = target[2];
    // A target within 48 of the net is moved 240 beyond the nearest edge. One lying 10 inside the
    // top edge has d[0] = 58; if that is the smallest, z becomes top + 240. These x and z are
    // working values for the path test and the choice of side below.
    if (!goalie && x >= left - 48 && x <= right + 48 && z >= bottom - 48 && z <= top + 48) {
        const float d[4] = {top + 48 - z, z - (bottom - 48), right + 48 - x, x - (left - 48)};
        int best = 0;
        for (int i = 1; i < 4; ++i)
            if (d[i] < d[best])
                best = i;
        if (best == 0)
            z = top + 240;
        else if (best == 1)
            z = bottom - 240;
        else if (best == 2)
            x = right + 240;
        else
            x = left - 240;
    }
    const float m = goalie ? 240.0f : 480.0f;
    const int edge = AIUTIL_SegmentRectSide(me[0], me[2], x, z, r);
    if (edge < 0)
        return;
    // The path would hit the net, so a point beside it replaces the target, on the side where the
    // goal of the move lies. With left -100, right 100, bottom 1000, edge 2 and x = 20, a skater
    // is sent to x = 580, z = 1480. A goalie uses the smaller margin of 240.
    if (edge == 0 || edge == 2) {
        x = x > (left + right) / 2 ? right + m : left - m;
        z = edge == 0 ? top - m : bottom + m;
    } else {
        z = z > (top + bottom) / 2 ? top + m : bottom - m;
        x = edge == 1 ? right + m : left - m;
    }
    t->SetTarget(x, target[1], z);
    if (!goalie)
        t->facingMode = t->arriveMode = 1;
}

int AIOBJ_CircleAround(CAIObject* actor, int speedClass, float x, float z, float scaleX,
                       float scaleZ, int direction) {
    CTactician* t = actor ? AI_GetTactician(actor->handle) : nullptr;
    if (!actor || !acceptsOrders(actor))
        return -1;
    if (!t)
        return 1;
    t->speedClass = speedClass;
    t->arriveMode = 0;
    t->targetActor = nullptr;
    t->facingMode = 1;
    const float* me = AI_Traj(actor).position;
    // Adding 7 modulo 8 steps back by one without going negative: octant 0 goes to 7.
    const int step = direction == 1 ? 1 : 7;
    int g = (AIUTIL_OctantBetweenPoints(x, z, me[0], me[2]) + step) % 8;
    // Takes g by reference, so the second call aims at the advanced octant. The scales are the
    // radii in x and z: octant 1 with scaleX 300 gives an x offset of 70 * 300 * 0.01 = 210.
    // Unequal scales make an ellipse.
    auto aim = [&] {
        t->SetTarget(x + static_cast<float>(kOctantX[g]) * scaleX * 0.01f, 0,
                     z + static_cast<float>(kOctantZ[g]) * scaleZ * 0.01f);
        AIOBJ_CircleAvoidNet(actor, true);
    };
    aim();
    // If the next octant point is already reached, the target moves one further, so the actor
    // keeps circling instead of stopping there.
    if (t->HasArrived()) {
        g = (g + step) % 8;
        aim();
    }
    return 1;
}

// Adds nothing of its own: the net avoidance is already part of the general circling, and the
// result codes are the same.
int AIOBJ_CircleAroundNet(CAIObject* actor, int speedClass, float x, float z, float scaleX,
                          float scaleZ, int direction) {
    return AIOBJ_CircleAround(actor, speedClass, x, z, scaleX, scaleZ, direction);
}
