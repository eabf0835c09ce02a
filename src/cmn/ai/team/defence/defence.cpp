/*
 * Answers questions about where skaters and the puck stand, whether a skater can leave for the
 * bench, and whether a defender can go after the puck. Positions are turned into zones and halves
 * in the skater's own attack direction, so the same tests serve both teams. The two bench
 * questions combine distance to the bench door, the puck's present and predicted place, and the
 * census counts. The chase question runs through a chain of refusals built on the defender's marks
 * and the opposing chaser. Nothing is kept here between calls.
 */
#include "cmn/ai/team/defence/defence.h"

#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/puckpath.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/defence/defhelpers.h"
#include "cmn/ai/team/defence/nd_defense.h"
#include "lib/platform/math/angle.h"

using namespace defence;

namespace {

// The angle within which a defender's mark counts as ahead of him on the way
// to the puck, and the puck speed (a fraction of the 55.0 reference skating
// speed) above which a one-mark defender stays with his mark.
constexpr float kMarkAheadAngle = kAnglePi / 4;
// Works out at 33.0; the comparison in DEFENCE_MarkHolds is strict, so a puck at exactly this
// speed is not yet too fast.
constexpr float kChaseSpeed = 0.6f * 55.0f;

int Side(const Skater* s) {
    return AttacksPositive(s) ? 1 : 0;
}

CFVector3 Vec(const float* p) {
    return CFVector3(p[0], p[1], p[2]);
}

const float* PuckPos() {
    return Pos(AI_GetPuck());
}

// The puck's predicted point 0.025 x the skater's distance to it ahead.
CFVector3 PredictedPuck(const Skater* s) {
    // A skater 1200 away looks 30 ticks ahead, and the limit of 60 is reached at 2400. Finite has
    // to come before Clamp, because a NaN fails both of Clamp's comparisons and would reach the
    // integer cast.
    const float ticks = Finite(0.025f * Dist(Pos(s), PuckPos()), 0.0f);
    return CPuckPath::GetPosition(static_cast<int>(Clamp(ticks, 0.0f, 60.0f)), false);
}

Skater* DeepestOf(int team) {
    Skater* s = team >= 0 ? TEAMLIST_First(team, 0) : nullptr;
    // List order 0 may start with the goalie, who is passed over so that the answer is a skater;
    // the result is null for an unknown team or a list that runs out.
    if (s && AI_IsGoalie(s))
        s = TEAMLIST_Next(s, 0);
    return s;
}

Skater* OwnChaser(const Skater* s) {
    return s && s->ownLineup ? s->ownLineup->puckChaser : nullptr;
}

bool InSlots(int side, const Skater* s, int first, int last) {
    for (int i = first; i <= last; ++i)
        if (s && DEFENCE_Slot(side, i) == s)
            return true;
    return false;
}

// Attacking team census: 3 attacking zone, 4 attacking half; defending
// team: 1 defending zone, 4 attacking half, 5 own half.
int CensusOf(int side, int k) {
    return DEFENCE_Census(side)[k];
}

} // namespace

int DEFENCE_PuckZoneFor(const Skater* s) {
    return AIARENA_GetZone(Vec(PuckPos()), Side(s));
}

// A puck exactly on the centre line gives 4 for both teams, since neither z nor -z is below zero.
int DEFENCE_PuckHalfFor(const Skater* s) {
    const float z = PuckPos()[2];
    return (AttacksPositive(s) ? z : -z) < 0 ? 5 : 4;
}

int DEFENCE_SkaterZone(const Skater* s) {
    return OnIce(s) ? AIARENA_GetZone(Vec(Pos(s)), Side(s)) : 0;
}

int DEFENCE_SkaterHalf(const Skater* s) {
    return OnIce(s) ? AIARENA_GetHalf(Vec(Pos(s)), Side(s)) : 0;
}

bool DEFENCE_InAttackingHalf(const Skater* s) {
    return DEFENCE_SkaterHalf(s) == 4;
}

bool DEFENCE_LowGroupForward() {
    for (int i : {1, 3, 2})
        if (DEFENCE_InAttackingHalf(DEFENCE_Slot(DEFENCE_ATTACKING, i)))
            return true;
    return false;
}

bool DEFENCE_HighGroupForward() {
    for (int i : {4, 6, 5})
        if (DEFENCE_InAttackingHalf(DEFENCE_Slot(DEFENCE_ATTACKING, i)))
            return true;
    return false;
}

// The comparison is strict, so two skaters at equal distance both count as nearest.
bool DEFENCE_NearestLowTo(const Skater* s, const float point[3]) {
    if (!InSlots(DEFENCE_ATTACKING, s, 1, 3))
        return false;
    const float mine = DistSq(Pos(s), point);
    for (int i = 1; i <= 3; ++i) {
        const Skater* o = DEFENCE_Slot(DEFENCE_ATTACKING, i);
        if (o && o != s && DistSq(Pos(o), point) < mine)
            return false;
    }
    return true;
}

bool DEFENCE_FarthestHighFromDoor(const Skater* s, const float point[3]) {
    if (!s || InSlots(DEFENCE_ATTACKING, s, 1, 3))
        return false;
    const float mine = DistSq(Pos(s), point);
    for (int i : {4, 6, 5}) {
        const Skater* o = DEFENCE_Slot(DEFENCE_ATTACKING, i);
        // An empty slot counts as distance 0 and so can never be farther than the skater asked
        // about.
        const float d = o ? DistSq(Pos(o), point) : 0.0f;
        if (d > mine)
            return false;
    }
    return true;
}

namespace {
float BenchDistSq(const Skater* s) {
    const int team = TeamOfSkater(s);
    const float bench[3] = {AIARENA_GetBenchOffset(), 0,
                            team == 1 ? -AIARENA_DOOR2_Z : AIARENA_DOOR2_Z};
    return DistSq(Pos(s), bench);
}
} // namespace

bool DEFENCE_NearBench(const Skater* s) {
    if (!OnIce(s) || DEFENCE_SkaterZone(s) == 3)
        return false;
    // The square of 480. With the puck in the skater's attacking half the reach scales with
    // energy: 4096 keeps 480, 2048 gives q = 2 and a reach of 240, and the floor of 409.6 stops it
    // shrinking below 48.
    float limit = 230400.0f;
    if (DEFENCE_PuckHalfFor(s) == 4) {
        const float e =
            static_cast<float>(s->energy) < 409.6f ? 409.6f : static_cast<float>(s->energy);
        const float q = 4096.0f / e;
        limit = 230400.0f / (q * q);
    }
    return BenchDistSq(s) <= limit;
}

// The puck must be more than 480 away and the door within 480; energy plays no part here.
bool DEFENCE_NearBenchDefending(const Skater* s) {
    if (!OnIce(s) || DistSq(Pos(s), PuckPos()) <= 230400.0f)
        return false;
    return BenchDistSq(s) <= 230400.0f;
}

bool DEFENCE_CanChangeAttacking(const Skater* s) {
    if (!s || s == AI_GetPuckCarrier() || s == OwnChaser(s))
        return false;
    if (DEFENCE_NearBench(s))
        return true;
    const int puckZone = DEFENCE_PuckZoneFor(s);
    const int own = DEFENCE_SkaterZone(s);
    const CFVector3 predicted = PredictedPuck(s);
    const bool carried = AI_GetPuckCarrier() != nullptr;
    // A carried puck is judged where it is now, a loose one where it is predicted to be.
    const int half = carried ? DEFENCE_PuckHalfFor(s) : AIARENA_GetHalf(predicted, Side(s));
    // One man short still passes: three attackers in the attacking half against four defenders in
    // their own half is enough.
    const bool outnumbering = CensusOf(DEFENCE_ATTACKING, 4) >= CensusOf(DEFENCE_DEFENDING, 5) - 1;
    auto censusRule = [&] { return DEFENCE_InAttackingHalf(s) ? false : carried; };
    if (puckZone == 3) {
        if (own == 3)
            return false;
        if (s->role && s->role->assignment == 1)
            return true;
        if (CensusOf(DEFENCE_DEFENDING, 1) <= 1 && CensusOf(DEFENCE_ATTACKING, 3) == 0)
            return true;
        return outnumbering && censusRule();
    }
    if (puckZone == 2) {
        if (half == 4 && outnumbering)
            return censusRule();
        if (!InSlots(DEFENCE_ATTACKING, s, 4, 6))
            return true;
        if (CensusOf(DEFENCE_DEFENDING, 4) == 0)
            return true;
        CFVector3 door;
        AIARENA_GetDoorPoint2(&door, TeamOfSkater(s));
        const float p[3] = {door.x, door.y, door.z};
        // Of slots 4 to 6, the one farthest from the door stays while the others may go.
        return !DEFENCE_FarthestHighFromDoor(s, p);
    }
    // With the puck in the defending zone, only slots 1 to 3 may go, and the one nearest the
    // predicted puck stays.
    if (CensusOf(DEFENCE_DEFENDING, 4) > 0 || InSlots(DEFENCE_ATTACKING, s, 4, 6))
        return false;
    const float p[3] = {predicted.x, predicted.y, predicted.z};
    return !DEFENCE_NearestLowTo(s, p);
}

bool DEFENCE_CanChangeDefending(const Skater* s) {
    if (!s)
        return false;
    if (DEFENCE_NearBenchDefending(s))
        return true;
    if (s == DeepestOf(TeamOfSkater(s)))
        return false;
    const int d = DEFENCE_PuckZoneFor(s);
    const int e = AIARENA_GetZone(PredictedPuck(s), Side(s));
    const bool low = InSlots(DEFENCE_DEFENDING, s, 1, 3);
    // The present zone wins over the prediction: a puck in zone 1 predicted into zone 3 still
    // takes this branch, while one in zone 2 predicted into zone 3 takes the other.
    if (d == 1 || (d != 3 && e != 3))
        return !low && !DEFENCE_HighGroupForward();
    return low && !DEFENCE_LowGroupForward();
}

bool DEFENCE_MarkAhead(const Skater* d) {
    const Skater* m = d && d->role ? d->role->markActors[0] : nullptr;
    if (!m)
        return false;
    const float *pd = Pos(d), *pm = Pos(m), *pk = PuckPos();
    // The slack is 144 squared. A defender 300 from the puck gets 90000 + 20736 = 110736, so his
    // mark may be up to about 332 from it.
    return Diff(Dir(pd, pm), Dir(pd, pk)) <= kMarkAheadAngle &&
           DistSq(pm, pk) < DistSq(pd, pk) + 20736.0f;
}

bool DEFENCE_MarkHolds(const Skater* d) {
    const Skater* m = d && d->role ? d->role->markActors[0] : nullptr;
    if (!m)
        return false;
    const float *pd = Pos(d), *pk = PuckPos();
    if (Speed(AI_GetPuck()) > kChaseSpeed)
        return true;
    const Skater* chaser = d->otherLineup ? d->otherLineup->puckChaser : nullptr;
    // The deepest skater leaves the puck alone when the opposing chaser is more than 480 nearer to
    // it.
    if (d == DeepestOf(TeamOfSkater(d)) && chaser && Dist(Pos(chaser), pk) + 480.0f < Dist(pd, pk))
        return true;
    const CAIObject* net = DefendNet(d);
    return IsDefenceman(d) && net && Dist(pd, Pos(net)) <= 960.0f && Abs(pd[2]) < RINK_GOALLINE &&
           Dist(pd, Pos(m)) <= 480.0f;
}

bool DEFENCE_MayChase(const Skater* d) {
    if (!d || !d->role)
        return true;
    const float *pd = Pos(d), *pk = PuckPos();
    const Skater* chaser = d->otherLineup ? d->otherLineup->puckChaser : nullptr;
    if (d == DeepestOf(TeamOfSkater(d)) && OwnDepth(d) > 1920.0f - RINK_GOALLINE && chaser) {
        // The puck deeper than he stands, in the attacking team's frame.
        const float hisAttackingDepth = -OwnDepth(d);
        // A puck nearer his net than he is gives him more leave to chase: at 500 from the puck
        // with the chaser at 200, 200 + 336 is not below 500, so this test does not refuse him.
        const float margin = DEFENCE_PuckDepth() > hisAttackingDepth ? 336.0f : 0.0f;
        if (Dist(Pos(chaser), pk) + margin < Dist(pd, pk))
            return false;
    }
    if (DEFENCE_MarkAhead(d))
        return false;
    const std::int32_t* m = d->role->marks;
    const int count = (m[0] >= 0) + (m[1] >= 0) + (m[2] >= 0);
    if (count == 1 && DEFENCE_MarkHolds(d))
        return false;
    const Skater* a = d->role->markActors[0];
    const Skater* b = d->role->markActors[1];
    if (m[0] >= 0 && m[1] >= 0 && m[2] < 0 && a && b) {
        const CAngle ta = Dir(pd, Pos(a)), tb = Dir(pd, Pos(b)), tp = Dir(pd, pk);
        // Inside the wedge the two sums are equal but for rounding.
        return Diff(ta, tb) < Diff(tp, ta) + Diff(tp, tb) - 1.0e-4f;
    }
    return true;
}
