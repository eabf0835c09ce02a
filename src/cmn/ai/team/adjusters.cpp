/*
 * Bends the target held by an actor's tactician around players, boards and nets, and turns a move
 * request into a dispatched order. The public functions that return a point only compute it, and
 * give back the current target when no correction applies; the void ones store their result in the
 * tactician. Each correction therefore starts from the target the one before it left, and the
 * order of calls matters. Distances and directions are taken in the x-z plane, and height is
 * ignored.
 */
#include "cmn/ai/team/adjusters.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/faceoffstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/defence/nd_defense.h"
#include "cmn/ai/team/goalie/goaliepose.h"
#include "cmn/ai/team/movedispatch.h"
#include "lib/platform/math/trig.h"

namespace {

constexpr float kDetourStep = 1440.0f;
constexpr float kBoundsMargin = 1107.6924f;
constexpr float kFeet20 = 20.0f * 48.0f; // the fixed 20-feet tuning distances
constexpr float k120 = 120.0f * kAngleDegree;

const float* Pos(const CAIObject* a) {
    return AI_Traj(a).position;
}
float DistSq(const float* a, const float* b) {
    const float dx = a[0] - b[0], dz = a[2] - b[2];
    return dx * dx + dz * dz;
}
float Dist(const float* a, const float* b) {
    return MATH_length2d(a[0] - b[0], a[2] - b[2]);
}
// Angle 0 points along +z and a quarter turn points along +x, which is why x goes first into
// atan2. Along uses the same convention, with sine for x and cosine for z.
CAngle Dir(const float* a, const float* b) {
    return CAngle(MATH_atan2(b[0] - a[0], b[2] - a[2]));
}
float Diff(CAngle a, CAngle b) {
    return CAngle::Magnitude(a - b);
}
float Abs(float v) {
    return v < 0 ? -v : v;
}
AIPoint Along(const float* e, CAngle a, float d) {
    return {e[0] + d * MATH_sin(a.value), e[2] + d * MATH_cos(a.value)};
}
// A missing actor or tactician gives the point 0, 0, so callers can ask for the target before they
// check the actor for null.
AIPoint TargetOf(const CAIObject* a) {
    const CTactician* t = a ? AI_GetTactician(a->handle) : nullptr;
    return t ? AIPoint{t->target[0], t->target[2]} : AIPoint{0, 0};
}
// A target that stays is not set again (setting re-measures it).
void Set(CAIObject* a, AIPoint p) {
    CTactician* t = a ? AI_GetTactician(a->handle) : nullptr;
    if (t && (t->target[0] != p.x || t->target[2] != p.z))
        t->SetTarget(p.x, 0, p.z);
}
bool TargetChanged(const CAIObject* a) {
    const Skater* s = a ? SKATER_Get(a->handle) : nullptr;
    return s && s->targetChanged;
}
const CAIObject* DefendNetOf(const CAIObject* a) {
    if (!a || a->kind == 5)
        return nullptr;
    const auto* b = CLASS_cast<const tThinkingBiped*>(a);
    return b ? b->GetDefendNet() : nullptr;
}
const CAIObject* AttackNetOf(const CAIObject* a) {
    const auto* b = CLASS_cast<const tThinkingBiped*>(a);
    return b ? b->GetAttackNet() : nullptr;
}
bool IsCarrier(const CAIObject* a) {
    const Skater* c = AI_GetPuckCarrier();
    return a && c && c->handle == a->handle;
}

// The key is a squared distance, so it has to be compared with a squared radius.
struct Candidate {
    const CAIObject* player;
    float key;
};

// A side's seven slots with their squared distances from the point; the
// carrier's halved when asked. Sorted by insertion: equal keys keep their
// slot order.
int Candidates(int side, const float* from, bool halveCarrier, Candidate* out) {
    int n = 0;
    const Skater* carrier = AI_GetPuckCarrier();
    for (int i = 0; i < 7; ++i) {
        const Skater* s = DEFENCE_Slot(side, i);
        if (!s || !s->actor)
            continue;
        float key = DistSq(Pos(s->actor), from);
        // Halving the square makes the carrier count as about 0.71 times as far away. At 400 units
        // his key is 80000 instead of 160000, which falls inside a radius of 384 (147456).
        if (halveCarrier && s == carrier)
            key *= 0.5f;
        out[n++] = {s->actor, key};
    }
    for (int i = 1; i < n; ++i) {
        const Candidate v = out[i];
        int j = i - 1;
        while (j >= 0 && out[j].key > v.key) {
            out[j + 1] = out[j];
            --j;
        }
        out[j + 1] = v;
    }
    return n;
}

// The candidates within the radius, nearest first, up to the first outside.
int Within(Candidate* c, int n, float radius) {
    int k = 0;
    while (k < n && c[k].key < radius * radius)
        ++k;
    return k;
}

} // namespace

void AIOBJ_SetTargetIfMoved(CAIObject* actor, AIPoint p) {
    Set(actor, p);
}

// Steps 1440 units from the actor at a right angle to the direction of P, on one side or the
// other. The target stays when P is less than one unit away, where a direction means little, or
// when P lies 90 degrees or more off the way to the target and so is not in front.
AIPoint AIOBJ_Detour(const CAIObject* actor, const float P[3]) {
    const AIPoint T = TargetOf(actor);
    const float* E = Pos(actor);
    if (DistSq(E, P) < 1.0f)
        return T;
    const float Tv[3] = {T.x, 0, T.z};
    const CAngle aT = Dir(E, Tv), aP = Dir(E, P);
    if (Diff(aT, aP) >= kAnglePi / 2)
        return T;
    const CAngle left = aP + CAngle(kAnglePi / 2), right = aP - CAngle(kAnglePi / 2);
    // After the 90-degree check both tests say the same: the target is less than 30 degrees to the
    // right of P. At 20 degrees right it is 110 from left and 70 from right, so the actor's facing
    // picks the side; otherwise the target direction does.
    const bool turning = Diff(aT, left) < k120 && Diff(aT, right) > kAnglePi / 3;
    const CAIObject* ownNet = DefendNetOf(actor);
    const bool sameSide = (T.x > 0 && E[0] > 0) || (T.x <= 0 && E[0] <= 0);
    CAngle c;
    if (sameSide || (ownNet && Dist(E, Pos(ownNet)) <= kDetourStep)) {
        const CAngle R = turning ? AIOBJ_GetFacing(actor) : aT;
        c = Diff(left, R) < Diff(right, R) ? left : right;
    } else if (T.x > 0) {
        c = left.value < right.value ? left : right;
    } else {
        c = left.value > right.value ? left : right;
    }
    // A side too far off the target is swapped for the opposite one. With the target 40 degrees
    // right of P, left is 130 degrees away from it and right only 50.
    if (Diff(c, aT) > k120)
        c = c + CAngle(kAnglePi);
    AIPoint r = Along(E, c, kDetourStep);
    const CAIObject* nets[2] = {AIOBJ_Get(AI_HANDLE_NET_NEG), AIOBJ_Get(AI_HANDLE_NET_POS)};
    int at = -1;
    for (int i = 0; i < 2; ++i) {
        const float* n = Pos(nets[i]);
        // The comparison is exact, so P is treated as a net only when the caller passes that net's
        // own position.
        if (nets[i] && n[0] == P[0] && n[1] == P[1] && n[2] == P[2])
            at = i;
    }
    if (at < 0) {
        const RinkDimensions& rink = AIARENA_Get();
        // A step that ends too far outside the rink is replaced by the one to the other side,
        // which is not tested again.
        if (Abs(r.x) > rink.halfwidth + kBoundsMargin || Abs(r.z) > rink.halflength + kBoundsMargin)
            r = Along(E, c + CAngle(kAnglePi), kDetourStep);
        return r;
    }
    // When P is one net, the angle to the other net decides. An actor of kind 5 turns round if the
    // step leads towards that other net; others do so only while their team lacks the puck and the
    // step leads 90 to 120 degrees away from it.
    const float d = Diff(Dir(E, Pos(nets[1 - at])), c);
    if (actor->kind == 5) {
        if (d < kAnglePi / 2)
            r = Along(E, c + CAngle(kAnglePi), kDetourStep);
    } else if (!AI_IsTeamInPossession(actor) && d > kAnglePi / 2 && d < k120) {
        r = Along(E, c + CAngle(kAnglePi), kDetourStep);
    }
    return r;
}

AIPoint AIREF_KeepClear(const CAIObject* referee) {
    const AIPoint T = TargetOf(referee);
    const float* E = Pos(referee);
    // Short of the goal line, or within 90 ticks of a face-off drop, the target is left alone.
    if (Abs(E[2]) < RINK_GOALLINE || FACEOFF_GetTicksSinceDrop() < 90)
        return T;
    const float radius = TargetChanged(referee) ? 384.0f : 288.0f;
    Candidate def[7], att[7];
    const int nd = Within(def, Candidates(DEFENCE_DEFENDING, E, false, def), radius);
    const int na = Within(att, Candidates(DEFENCE_ATTACKING, E, true, att), radius);
    // One player alone causes no detour. With two or more inside, at least one list is non-empty,
    // which the choice of the nearest below relies on.
    if (nd + na < 2)
        return T;
    // The nearest of the merged lists; the attacking side's on equal keys.
    const Candidate& nearest = nd == 0 || (na > 0 && att[0].key <= def[0].key) ? att[0] : def[0];
    return AIOBJ_Detour(referee, Pos(nearest.player));
}

// Moves the actor's target around the near players of his own side: the attacking list if his team
// has possession, otherwise the defending one. The attacking list counts the carrier as nearer
// than he is.
void AIOBJ_KeepSpacing(CAIObject* actor) {
    if (!actor)
        return;
    const Coach* att = AI_GetPossessionCoach();
    const bool attacking = att && actor->team == att->team;
    Candidate c[7];
    const int n =
        Candidates(attacking ? DEFENCE_ATTACKING : DEFENCE_DEFENDING, Pos(actor), attacking, c);
    const int k = Within(c, n, TargetChanged(actor) ? 576.0f : 480.0f);
    // Each pass bends the target left by the pass before, so the farthest player inside the radius
    // has the last word. If the actor himself is listed, his distance of 0 makes AIOBJ_Detour
    // return the target unchanged.
    for (int i = 0; i < k; ++i)
        Set(actor, AIOBJ_Detour(actor, Pos(c[i].player)));
}

// Gives the share of 20 feet that counts as near the target, by arrive mode. It is 0 when the
// target is over 960 units away, or when the role's depth and the puck's depth lie on different
// sides of the blue line.
float AIOBJ_LaneWeight(const CAIObject* actor) {
    const AIPoint T = TargetOf(actor);
    const float Tv[3] = {T.x, 0, T.z};
    if (!actor || Dist(Pos(actor), Tv) > kFeet20)
        return 0;
    const CPlayerRole* role = actor->kind <= 1 ? ROLE_Get(actor->handle) : nullptr;
    const float depth = role ? role->posZ : 0.0f;
    if ((depth > RINK_BLUELINE) != (DEFENCE_PuckDepth() > RINK_BLUELINE))
        return 0;
    const CTactician* t = AI_GetTactician(actor->handle);
    // Without a tactician the mode reads as 1, which falls to the default and gives full weight.
    switch (t ? t->arriveMode : 1) {
    case 0:
        return 0.5f;
    case 2:
        return 0.1f;
    case 3:
        return 0.35f;
    case 4:
        return 0.15f;
    default:
        return 1.0f;
    }
}

bool AIOBJ_IsNearTarget(const CAIObject* actor) {
    const AIPoint T = TargetOf(actor);
    const float Tv[3] = {T.x, 0, T.z};
    // With arrive mode 0 the limit is 0.5 * 960 = 480 units. A weight of 0 can never pass, because
    // no distance is below 0.
    return actor && Dist(Pos(actor), Tv) < AIOBJ_LaneWeight(actor) * kFeet20;
}

AIPoint AIOBJ_LaneAwayFrom(const CAIObject* actor, const CAIObject* player) {
    const AIPoint T = TargetOf(actor);
    if (!actor || !player)
        return T;
    const float* E = Pos(actor);
    const float* puck = Pos(AI_GetPuck());
    const bool near = AIOBJ_IsNearTarget(actor);
    const CAngle aPk = Dir(E, puck), aD = Dir(E, Pos(player));
    // The player matters only if he stands close to the line to the puck: within 45 degrees, or 30
    // once the actor is near his target.
    if (Diff(aPk, aD) >= (near ? 30.0f : 45.0f) * kAngleDegree)
        return T;
    const float Tv[3] = {T.x, 0, T.z};
    const CAngle ref = near ? aPk : Dir(E, Tv);
    const CAngle a = aD + CAngle(kAnglePi / 2), b = aD - CAngle(kAnglePi / 2);
    const CAngle c = Diff(a, ref) <= Diff(b, ref) ? a : b;
    AIPoint r = Along(E, c, kDetourStep);
    // The step is reversed if it ends over 720 units outside the rink's half width. It is also
    // reversed, whatever its end point, when the puck is behind a goal line and the target is not.
    if (Abs(r.x) > AIARENA_Get().halfwidth + 720.0f ||
        (Abs(puck[2]) > RINK_GOALLINE && Abs(T.z) <= RINK_GOALLINE))
        r = Along(E, c + CAngle(kAnglePi), kDetourStep);
    return r;
}

void AIOBJ_OpenLane(CAIObject* actor) {
    CTactician* t = actor ? AI_GetTactician(actor->handle) : nullptr;
    if (!t)
        return;
    const bool near = AIOBJ_IsNearTarget(actor);
    const bool carrier = IsCarrier(actor);
    // Near the target the radius shrinks with the lane weight, for example to 480 in arrive mode
    // 0. A carrier gets 960, and anyone else 576 scaled by his move speed factor.
    float radius = near      ? kFeet20 * AIOBJ_LaneWeight(actor)
                   : carrier ? kFeet20
                             : 12.0f * 48.0f * AIOBJ_GetMoveSpeedFactor(actor);
    if (TargetChanged(actor))
        radius += 96.0f;
    Candidate c[7];
    const int k = Within(c, Candidates(DEFENCE_DEFENDING, Pos(actor), false, c), radius);
    const CAIObject* net = AttackNetOf(actor);
    // Close to the net he attacks, an actor keeps his target even with defenders around him.
    if (net && Dist(Pos(actor), Pos(net)) <= 720.0f)
        return;
    // Without the puck the actor first clears the line to the puck. If he is near his target he
    // stops there, slowed to speed class 1 when a defender was in range; otherwise the detours
    // below start from the new target.
    if (!carrier) {
        for (int i = 0; i < k; ++i) {
            Set(actor, AIOBJ_LaneAwayFrom(actor, c[i].player));
            if (near)
                t->speedClass = 1;
        }
        if (near)
            return;
    }
    for (int i = 0; i < k; ++i)
        Set(actor, AIOBJ_Detour(actor, Pos(c[i].player)));
}

// Within 480 units of the carrier (230400 is 480 squared), moves the target 960 units sideways to
// the carrier's facing, on the side nearer the present target. The step starts from the actor, not
// from the carrier.
AIPoint AIOBJ_SupportCarrier(const CAIObject* actor) {
    const AIPoint T = TargetOf(actor);
    const Skater* carrier = AI_GetPuckCarrier();
    if (!actor || !carrier || !carrier->actor)
        return T;
    const float* E = Pos(actor);
    if (DistSq(E, Pos(carrier->actor)) > 230400.0f)
        return T;
    const CAngle f = AIOBJ_GetFacing(carrier->actor);
    const float Tv[3] = {T.x, 0, T.z};
    const CAngle toT = Dir(E, Tv);
    const CAngle a = f + CAngle(kAnglePi / 2), b = f - CAngle(kAnglePi / 2);
    AIPoint r = Along(E, Diff(a, toT) <= Diff(b, toT) ? a : b, 960.0f);
    const float lim = RINK_GOALLINE - 240.0f;
    // Holds the point at least 240 units in front of either goal line.
    r.z = r.z > lim ? lim : r.z < -lim ? -lim : r.z;
    return r;
}

AIPoint AIOBJ_TurnFromBoards(const CAIObject* actor, const float P[3]) {
    const AIPoint T = TargetOf(actor);
    if (!actor || AIOBJ_IsNearTarget(actor))
        return T;
    const float* E = Pos(actor);
    const float Tv[3] = {T.x, 0, T.z};
    const CAngle aT = Dir(E, Tv), aB = Dir(E, P);
    const float m = Diff(aT, aB);
    if (m >= kAnglePi / 2)
        return T;
    const float d = Dist(E, P);
    // The turn grows as the board point gets closer and more directly ahead. At 30 degrees off it
    // and 480 units away, it is (90 - 30) * 0.5 = 30 degrees; at distance 0 the heading ends up
    // parallel to the boards. The caller must keep the distance below 960, or the turn changes
    // sign.
    const CAngle turn((kAnglePi / 2 - m) * (960.0f - d) / 960.0f);
    CAngle c;
    // More than 10 degrees off the board direction, the side follows from where the target lies.
    // Nearly head-on that says little, so the turn nearer the actor's facing is taken, with the
    // facing reversed when IsLocomotion gives 1.
    if (m > kAnglePi / 18) {
        c = (aT - aB).value <= kAnglePi / 2 ? aT + turn : aT - turn;
    } else {
        CAngle facing = AIOBJ_GetFacing(actor);
        const CAIStateMachine* sm = AI_GetStateMachine(actor->handle);
        if (sm && sm->IsLocomotion() == 1)
            facing = facing + CAngle(kAnglePi);
        const CAngle a = aT + turn, b = aT - turn;
        c = Diff(a, facing) <= Diff(b, facing) ? a : b;
    }
    return Along(E, c, 480.0f);
}

void AIOBJ_AvoidBoards(CAIObject* actor) {
    CTactician* t = actor ? AI_GetTactician(actor->handle) : nullptr;
    if (!t || actor->kind == 5 || actor->kind == 1 || t->speedClass == 0)
        return;
    const Skater* s = SKATER_Get(actor->handle);
    // The lineup's puck chaser may go right up to the boards, as may a controlled player while
    // nobody carries the puck.
    if (s && s->ownLineup && s->ownLineup->puckChaser == s)
        return;
    if (actor->controller >= 0 && !AI_GetPuckCarrier())
        return;
    const float* E = Pos(actor);
    CFVector3 P;
    AIARENA_NearestBoardPoint(&P, CFVector3(E[0], E[1], E[2]));
    const float p[3] = {P.x, P.y, P.z};
    // Both radii, 960 and 480, stay within the range AIOBJ_TurnFromBoards needs.
    const float R = IsCarrier(actor) ? kFeet20 : kFeet20 / 2;
    if (Dist(E, p) < R) {
        const AIPoint r = AIOBJ_TurnFromBoards(actor, p);
        Set(actor, r);
    }
}

namespace {
// The goalie in net of the team that defends the end (sign of end).
const tGoalie* GoalieDefending(int end) {
    for (int team = 0; team < 2; ++team) {
        const Coach* c = COACH_Get(team);
        const std::int32_t h = c ? COACH_GoalieInNetHandle(c) : -1;
        const auto* g = h >= 0 ? CLASS_cast<const tGoalie*>(AI_GetObject(h)) : nullptr;
        // A goalie whose team attacks the positive end defends the negative one, so the flag must
        // be set exactly when end is -1.
        if (g && (g->attacksPositive != 0) == (end < 0))
            return g;
    }
    return nullptr;
}
} // namespace

void AIOBJ_AvoidNets(CAIObject* actor) {
    if (!actor)
        return;
    // A kind 0 actor who has the puck while his shoot machine is busy keeps his target, so the net
    // does not turn him away in mid-shot.
    if (actor->kind == 0 && AI_HasPuck(actor) && !actor->shoot.IsIdle())
        return;
    AIOBJ_RouteRoundNet(actor, actor->kind != 1);
}

// Looks for a heading whose straight path misses the net at the actor's end, and changes nothing
// if the present target is already clear.
void AIOBJ_RouteRoundNet(CAIObject* actor, bool isSkater) {
    CTactician* t = actor ? AI_GetTactician(actor->handle) : nullptr;
    if (!t)
        return;
    const float* E = Pos(actor);
    // Only actors within 720 units of the goal line or beyond it, and within 960 units of the
    // middle, are checked.
    if (!(Abs(E[2]) >= RINK_GOALLINE - 720.0f && Abs(E[0]) <= 960.0f))
        return;
    const int end = E[2] > 0 ? 1 : -1;
    AINetOutline outline = AIARENA_NetOutline(end);
    if (isSkater) {
        const tGoalie* g = GoalieDefending(end);
        // For skaters, a goalie standing in his net box becomes part of the obstacle.
        if (g && GOALIE_IsInNetBox(g, 0, 0)) {
            const float* gp = Pos(g);
            AIARENA_AddGoalieToOutline(&outline, gp[0], gp[2], E[0]);
        }
    }
    const CFVector3 from(E[0], 0, E[2]);
    const auto hits = [&](AIPoint p) {
        return AIARENA_SegmentHitsNet(from, CFVector3(p.x, 0, p.z), end, isSkater, &outline);
    };
    const AIPoint T = TargetOf(actor);
    if (!hits(T))
        return;
    const float r = t->targetDistance < 576.0f    ? 576.0f
                    : t->targetDistance > 1200.0f ? 1200.0f
                                                  : t->targetDistance;
    const float Tv[3] = {T.x, 0, T.z};
    const CAngle a0 = Dir(E, Tv);
    // Tries 25 degrees to one side, then the other, then 50, and so on up to 175. The first clear
    // heading wins, so the turn is the smallest of those tried; if all fourteen are blocked the
    // target stays.
    for (float deg = 25.0f; deg <= 179.0f; deg += 25.0f) {
        for (const float sign : {1.0f, -1.0f}) {
            const AIPoint p = Along(E, a0 + CAngle(sign * deg * kAngleDegree), r);
            if (!hits(p)) {
                t->SetTarget(p.x, 0, p.z);
                t->arriveMode = 0;
                return;
            }
        }
    }
}

// Chooses speed class, facing and arrive mode for a move to the point and dispatches the order.
// Later rules override earlier ones, so their order matters. Returns 0 without an order when the
// actor cannot take one, AI is suspended or his action mask forbids it, and 1 otherwise.
int AIOBJ_MoveGuarded(CAIObject* actor, float x, float z, int arriveMode, CAIObject* targetActor,
                      bool forceSprint, float speed, bool hold) {
    CTactician* t = actor ? AI_GetTactician(actor->handle) : nullptr;
    auto* skating = CLASS_cast<tCanSkate*>(actor);
    if (!t || !skating || AI_GetSuspended() ||
        (skating->actionMask & (skating->controller < 0 ? 2 : 1)))
        return 0;
    const float* E = Pos(actor);
    float point[3] = {x, 0, z};
    const float D = Dist(E, point);
    const CAIStateMachine* sm = AI_GetStateMachine(actor->handle);
    const bool loco = sm && sm->IsLocomotion() == 1;
    // At 700 units the class is 2, but 3 when IsLocomotion gives 1, because the limits are then
    // halved or nearly so.
    const float th[3] = {loco ? 480.0f : 960.0f, loco ? 288.0f : 576.0f, loco ? 120.0f : 240.0f};
    int cls = D > th[0] ? 3 : D > th[1] ? 2 : D > th[2] ? 1 : 0;
    int facing = 4;
    // Closing rate: his own motion towards the point and the point's motion
    // since the target was last set.
    const AITrajView v = AI_Traj(actor);
    const CAngle toPoint = Dir(E, point);
    const float c1 = *v.speed * MATH_cos((toPoint - v.Heading()).value);
    const float m = Dist(t->target, point);
    // Positive when the point has moved towards the actor since the last target, negative when it
    // has moved away.
    const float c2 = m > 0 ? -m * MATH_cos((toPoint - Dir(t->target, point)).value) : 0.0f;
    bool skip = false;
    // If the gap is closing and the point itself helps, one class less is enough; if it opens
    // although the actor heads for the point, one more is needed. When neither closes it, he gets
    // class 2 with facing 1, and the class 0 handling below is skipped.
    if (c1 + c2 >= 0) {
        if (c1 < 0 || c2 > 0)
            cls = cls > 0 ? cls - 1 : 0;
    } else if (c1 >= 0) {
        cls = cls < 3 ? cls + 1 : 3;
    } else if (c2 > 0) {
        cls = cls > 0 ? cls - 1 : 0;
    } else {
        cls = 2;
        facing = 1;
        skip = true;
    }
    if (!skip && cls <= 0) {
        facing = 16;
        cls = speed > 25.0f && !t->HasArrived() ? 1 : 0;
    }
    if (forceSprint) {
        cls = 3;
        arriveMode = 2;
        // A negative speed matches no band, so the caller's arrive mode and the class worked out
        // so far stand.
        facing = 4;
    } else if (!hold) {
        if (speed >= 40.0f) {
            arriveMode = 2;
            if (loco && speed > *v.speed)
                cls = cls < 3 ? cls + 1 : 3;
        } else if (speed >= 25.0f) {
            arriveMode = 0;
        } else if (speed >= 0.0f) {
            arriveMode = 1;
            cls = cls > 1 ? 1 : cls;
        }
    } else {
        cls = cls < 1 ? 1 : cls;
        arriveMode = 2;
        facing = 4;
    }
    const CAIObject* net = DefendNetOf(actor);
    // A tuning value of 0 or less falls back to 20 feet, or 960 units.
    const float netFeet = AI_GetTuning().defendNetFeet > 0 ? AI_GetTuning().defendNetFeet : 20.0f;
    if (net && !hold && !forceSprint && Dist(E, Pos(net)) < netFeet * 48.0f) {
        arriveMode = 1;
        cls = cls > 1 ? 1 : cls;
    }
    const CPlayerRole* role = ROLE_Get(actor->handle);
    const int code = role ? role->position : 0;
    const auto* biped = CLASS_cast<const tThinkingBiped*>(actor);
    const bool positive = biped && biped->attacksPositive;
    // Positions 1 and 2 get full class once out of the zone they defend, even if a cap above had
    // lowered it.
    if ((code == 1 || code == 2) && (positive ? E[2] > -RINK_BLUELINE : E[2] < RINK_BLUELINE))
        cls = 3;
    if (Abs(E[2]) > RINK_GOALLINE) {
        arriveMode = 2;
    } else if (arriveMode == 1 && !forceSprint) {
        const bool nearNet = net && Dist(E, Pos(net)) <= 1200.0f &&
                             Dist(point, Pos(net)) <= 1200.0f && Abs(E[0]) < 720.0f &&
                             Abs(point[0]) < 720.0f;
        const float stop = code == 3 || code == 5 ? 144.0f : 240.0f;
        // Close enough to stop: the actor's own position becomes the ordered point, so he holds
        // where he is.
        if ((t->HasArrived() || nearNet) && D <= stop) {
            cls = 2;
            point[0] = E[0];
            point[2] = E[2];
            facing = 1;
        }
    }
    AIMoveOrder order;
    // The caller's target actor is used only while the actor is moving; at zero speed the order
    // names the puck.
    order.targetActor = *v.speed > 0 ? targetActor : AI_GetPuck();
    order.facing = static_cast<std::int16_t>(facing);
    order.speedClass = static_cast<std::int16_t>(cls);
    order.x = point[0];
    order.z = point[2];
    order.arriveMode = static_cast<std::int16_t>(arriveMode);
    order.speedFactor = -1.0f;
    AIOBJ_Dispatch(actor, order);
    return 1;
}
