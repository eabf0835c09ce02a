// Cover positioning: from the marks to a guarded move between the covered
// attackers and the defender's net.
#include "cmn/ai/team/defence/defcover.h"

#include "cmn/ai/clockstate.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/core/prediction.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/adjusters.h"
#include "cmn/ai/team/defence/defence.h"
#include "cmn/ai/team/defence/defhelpers.h"
#include "cmn/ai/team/defence/nd_defense.h"
#include "cmn/ai/team/movedispatch.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/ctrlqueue.h"

using namespace defence;

namespace {

// Without a net the centre of the ice stands in, so callers can measure distances without a null
// test.
const float* NetPos(const Skater* d) {
    static const float none[3] = {0, 0, 0};
    const CAIObject* n = DefendNet(d);
    return n ? Pos(n) : none;
}

const float* PuckPos() {
    return Pos(AI_GetPuck());
}

// The team's value is scaled by 48 to rink units: a value of 10 gives 480.
float CoverFeet(const Skater* d) {
    return AITUNE_GetTeamValueE(TeamOfSkater(d)) * 48.0f;
}

// Counts from 0 along the team list after passing over a goalie at its head. Null when the team is
// negative or the list is too short.
Skater* NthDeepest(int team, int n) {
    Skater* s = team >= 0 ? TEAMLIST_First(team, 0) : nullptr;
    if (s && AI_IsGoalie(s))
        s = TEAMLIST_Next(s, 0);
    for (int i = 0; i < n && s; ++i)
        s = TEAMLIST_Next(s, 0);
    return s;
}

// A net depth given as a floor: the point's z moved so that its net depth is
// at least d.
void AtLeastNetDepth(const Skater* s, float& z, float d) {
    // Depth grows from the centre line towards the skater's own net. For one attacking positive z,
    // a z of 300 is depth -300, and a floor of 600 moves it to -600.
    if (NetDepth(s, z) < d)
        z = AttacksPositive(s) ? -d : d;
}

// Angle 0 points along positive z, so the sine goes to x and the cosine to z.
void Along(float* p, CAngle a, float d) {
    p[0] += d * MATH_sin(a.value);
    p[1] += d * MATH_cos(a.value);
}

// Whether the team has no person's controller.
bool ComputerTeam(int team) {
    return CTRL_GetSideControllerCount(team) == 0;
}

} // namespace

// Dangerous means the puck carrier, or his line's puck chaser within 480 units of the puck. Much
// of the positioning below depends on this.
bool DEFENCE_IsDangerous(const Skater* a) {
    if (!a)
        return false;
    if (a == AI_GetPuckCarrier())
        return true;
    return a->ownLineup && a->ownLineup->puckChaser == a && Dist(Pos(a), PuckPos()) <= 480.0f;
}

CAngle DEFENCE_HeadingOf(const Skater* a) {
    const CAIPrediction* p = a ? AI_GetPrediction(a->handle) : nullptr;
    if (!p)
        return CAngle(0.0f);
    const CTactician* t = AI_GetTactician(a->handle);
    // A free skater is taken to head halfway between where he wants to go and where he is moving,
    // which shows a turn before his motion does.
    if (t && t->freeToMove == 1)
        return CAngle::Lerp(p->targetDirection, p->motionDirection, 0.5f);
    return p->motionDirection;
}

CoverTarget DEFENCE_CoverOne(const Skater* a) {
    CoverTarget t;
    if (!a || !a->actor)
        return t;
    t.valid = 1;
    t.x = Pos(a)[0];
    t.z = Pos(a)[2];
    t.speed = Speed(a);
    t.heading = DEFENCE_HeadingOf(a);
    t.dangerous = DEFENCE_IsDangerous(a);
    t.targetActor = a->actor;
    return t;
}

// Makes one point between two marks, drawn towards the greater threat. When they are more than
// 1440 apart along the rink one man can't hold both, and the one nearer the net is covered alone.
CoverTarget DEFENCE_CoverTwo(const Skater* d, const Skater* a, const Skater* b) {
    const float* net = NetPos(d);
    const float *pa = Pos(a), *pb = Pos(b);
    if (Abs(pa[2] - pb[2]) > 1440.0f)
        return DEFENCE_CoverOne(DistSq(pa, net) <= DistSq(pb, net) ? a : b);
    CoverTarget t;
    t.valid = 1;
    t.twoMark = 1;
    auto weight = [&](const Skater* s) {
        float k = 1.0f;
        if (DEFENCE_IsDangerous(s)) {
            const int slot = DEFENCE_SlotOf(DEFENCE_ATTACKING, s);
            int covering = 0;
            for (int i = 1; i <= 3; ++i) {
                const Skater* low = DEFENCE_Slot(DEFENCE_DEFENDING, i);
                covering += low && DEFENCE_CanCover(i, slot) && DEFENCE_IsMarkedBy(low, s);
            }
            // A dangerous man weighs three times as much until two of the defending slots 1 to 3
            // are marking him.
            if (covering < 2)
                k = 3.0f;
        }
        const CAIObject* n = AttackNet(s);
        const float dn = n ? Dist(Pos(s), Pos(n)) : 0.0f;
        // The weight falls with the distance to the net and with the distance from the middle; the
        // added 480 keeps both divisors above zero. A man 960 out in the middle against one 1920
        // out at x 480 weighs 3.33 times as much, so the point lies 23 percent of the way to the
        // second.
        return k / (dn + 480.0f) / (Abs(Pos(s)[0]) + 480.0f);
    };
    const float wa = weight(a), wb = weight(b);
    const float f = wb / (wa + wb);
    t.x = pa[0] + (pb[0] - pa[0]) * f;
    t.z = pa[2] + (pb[2] - pa[2]) * f;
    t.speed = DistSq(pa, net) <= DistSq(pb, net) ? Speed(a) : Speed(b);
    const float cover[3] = {t.x, 0, t.z};
    // A point too far from the net is pulled level with the mark who is nearer to it along the
    // rink.
    if (Dist(cover, net) > CoverFeet(d))
        t.z = Abs(pa[2] - net[2]) <= Abs(pb[2] - net[2]) ? pa[2] : pb[2];
    const float point[3] = {t.x, 0, t.z};
    if (DEFENCE_IsDangerous(a) || DEFENCE_IsDangerous(b)) {
        t.dangerous = 1;
        t.heading = DEFENCE_HeadingOf(DEFENCE_IsDangerous(a) ? a : b);
    } else {
        t.heading = Dir(point, net);
    }
    // With two marks there is no single man to watch, so the puck is the target.
    t.targetActor = AI_GetPuck();
    return t;
}

CoverTarget DEFENCE_BuildCoverTarget(const Skater* d, const Skater* const* marks, int n) {
    if (n <= 0 || !marks[0])
        return CoverTarget();
    if (n == 1)
        return DEFENCE_CoverOne(marks[0]);
    const Skater *a = marks[0], *b = marks[1];
    if (n >= 3 && marks[2]) {
        // The two nearest their attack net.
        const Skater* all[3] = {marks[0], marks[1], marks[2]};
        auto dn = [](const Skater* s) {
            const CAIObject* net = AttackNet(s);
            return net ? DistSq(Pos(s), Pos(net)) : 0.0f;
        };
        int far = 0;
        for (int i = 1; i < 3; ++i)
            if (dn(all[i]) > dn(all[far]))
                far = i;
        // Picks the two that remain: far 0 leaves 1 and 2, far 1 leaves 0 and 2, far 2 leaves 0
        // and 1.
        a = all[far == 0 ? 1 : 0];
        b = all[far == 2 ? 1 : 2];
    }
    return DEFENCE_CoverTwo(d, a, b);
}

// The multiplier DEFENCE_CoverGap puts on the distance a defender keeps from his cover point;
// larger means looser cover. It depends on his position, the puck's depth and, with the puck at
// negative depth, on the pressure.
float DEFENCE_GapFactor(const Skater* d) {
    const int pos = d && d->role ? d->role->position : 0;
    const bool forward = pos >= 3 && pos <= 6;
    const float base = pos == 4 ? 1.1f : 0.8f;
    const bool deepest = d && d == NthDeepest(TeamOfSkater(d), 0);
    if (DEFENCE_PuckDepth() >= 0) {
        if (IsDefenceman(d))
            return 1.4f;
        if (!forward)
            return 1.0f;
        const Skater* s4 = DEFENCE_Slot(DEFENCE_DEFENDING, 4);
        const Skater* s6 = DEFENCE_Slot(DEFENCE_DEFENDING, 6);
        if (!s4 || !s6)
            return base;
        float f = base * 1.2f;
        const std::uint32_t word =
            d->ownCoach && d->ownCoach->team < 2 ? g_GameData.team[d->ownCoach->team].wordD : 0u;
        const int field = static_cast<int>((word >> 12) & 7);
        const float x = Pos(d)[0], x4 = Pos(s4)[0], x6 = Pos(s6)[0];
        // True for the man farthest towards the puck's side, compared with slots 4 and 6.
        const bool puckSide = PuckPos()[0] > 0 ? x >= x4 && x >= x6 : x <= x4 && x <= x6;
        // A team setting of 2 tightens each forward who gets here, 1 just the one on the puck's
        // side. For position 4 the factor is then 1.1 * 1.2 * 0.35, about 0.46.
        if (field == 2 || (field == 1 && puckSide))
            f *= 0.35f;
        return f;
    }
    // Rounds the pressure to fifths: 0.5 gives 3 and 0.7 gives 4.
    const int a = static_cast<int>(5.0f * DEFENCE_PressureLevel(d) + 0.5f);
    if (IsDefenceman(d))
        return a < 5 || deepest ? 1.4f * 1.42f : 1.4f * 0.5f;
    if (!forward)
        return 1.0f;
    float f = deepest ? 1.4f : base;
    const Skater* carrier = AI_GetPuckCarrier();
    const Skater* first = d->role->markActors[0];
    // High pressure brings a forward closer and low pressure lets him off. At step 1, a base of
    // 0.8 with the carrier as his first mark gives 0.8 * 1.5 * 2.25 = 2.7. Steps 0 and 3 leave the
    // factor as it is.
    if (a >= 4)
        f *= deepest ? 0.8333333f : 0.6666667f;
    else if (a == 2 && carrier && first && first != carrier)
        f *= 1.5f;
    else if (a == 1) {
        if (first && first == carrier)
            f *= 1.5f;
        f *= 2.25f;
    }
    return f;
}

// How many ticks ahead to meet the mark. It is the defender's travel time at the mean of his
// present and top speed, reduced when the mark moves along the line between them and when he is
// wide of the net's front. Over 1200 units at a mean of 30 that is 40 ticks; for a mark crossing
// squarely, 45 degrees off the front, 20 remain. The cap is 60.
int DEFENCE_LeadTicks(const Skater* d, const CoverTarget& t) {
    const float* net = NetPos(d);
    const float cover[3] = {t.x, 0, t.z};
    // A harmless mark already close to the net is covered where he stands.
    if (!t.dangerous && Dist(cover, net) <= CoverFeet(d))
        return 0;
    const CTactician* tac = AI_GetTactician(d->handle);
    const float sum = (Speed(d) + (tac ? tac->topSpeed : 0.0f)) / 2;
    if (!(sum > 0))
        return 0;
    const float ticks = Dist(Pos(d), cover) / sum;
    const float s = Abs(MATH_sin((t.heading - Dir(cover, Pos(d))).value));
    const CAIObject* netActor = DefendNet(d);
    const CAngle facing = netActor ? AIOBJ_GetFacing(netActor) : CAngle(0.0f);
    const float c = MATH_cos((Dir(net, cover) - facing).value);
    float lead = Finite(c * c * s * ticks, 0.0f);
    lead = lead > 60.0f ? 60.0f : lead;
    return static_cast<int>(lead + 0.5f);
}

// Lets a defender who is already well placed stay nearer to where he is, by drawing the gap
// towards his own scaled distance from the point. The gap can shrink here but not grow.
float DEFENCE_HoldGap(const Skater* d, const CoverTarget& t, float gap, const float point[2]) {
    const float* E = Pos(d);
    if (IsDefenceman(d) && NetDepth(d, E[2]) < RINK_BLUELINE)
        return gap;
    const float* net = NetPos(d);
    const float cover[3] = {t.x, 0, t.z};
    const float pt[3] = {point[0], 0, point[1]};
    const float f = Dist(E, pt) * (IsDefenceman(d) ? 0.9f : 0.7f);
    // No holding when he is over 96 units farther from the net than the cover point, or when the
    // attacker is heading away from the net.
    if (Dist(E, net) > Dist(cover, net) + 96.0f || Diff(t.heading, Dir(cover, net)) > kAnglePi / 2)
        return gap;
    const CAngle toDef = Dir(cover, E);
    // Near 1 when he stands on the line to the net and the attacker comes straight at him. The
    // negated test below also turns away a value that is not a number.
    float q = MATH_cos((Dir(cover, net) - toDef).value) * MATH_cos((t.heading - toDef).value);
    if (!(q >= 0))
        return gap;
    if (IsDefenceman(d)) {
        const float cp = AITUNE_GetTeamValueE(TeamOfSkater(d)) * 48.0f;
        // A defenceman holds less the farther he is from his net, down to nothing at the cover
        // distance plus the goal line's depth.
        q *= MATH_sqrt(Clamp((RINK_GOALLINE - (Dist(E, net) - cp)) / RINK_GOALLINE, 0.0f, 1.0f));
    }
    const float Q = MATH_sqrt(q);
    // With a gap of 400, a scaled distance of 200 and q at 0.25, the root is 0.5 and the new gap
    // 300.
    if (f <= gap)
        gap = (1 - Q) * gap + Q * f;
    return gap;
}

float DEFENCE_CoverGap(const Skater* d, const CoverTarget& t, const float point[2]) {
    const float* net = NetPos(d);
    const float pt[3] = {point[0], 0, point[1]};
    const float cover[3] = {t.x, 0, t.z};
    const int team = TeamOfSkater(d);
    const float D = Dist(net, pt);
    const float P = DEFENCE_PressureLevel(d);
    const float F = DEFENCE_GapFactor(d);
    const float M = AITUNE_GetTeamValueC(team) * 48.0f;
    float C = AITUNE_GetTeamValueE(team) * 48.0f;
    const bool singleDanger = t.dangerous && !t.twoMark;
    if (!singleDanger)
        C *= 0.5f;
    float c = MATH_cos((Dir(cover, net) - t.heading).value);
    c = c > 0 ? c : 0;
    // The room left between point and net after a reserve in front of the net, which counts most
    // for a mark heading straight in. With D 1200, C 480, P 0.7 and c 1, the reserve is 720 and R
    // is 480. Below zero there is no room and he takes the point itself.
    const float R = D - c * C * (P + 0.8f);
    if (R < 0)
        return 0;
    const float L = F * M < R ? F * M : R;
    float gap = R * AITUNE_GetTeamValueD(team) * F / (P + 0.5f);
    if (!t.dangerous) {
        if (P > 0.5f || DEFENCE_PuckDepth() > RINK_BLUELINE)
            gap *= 1.25f;
        if (IsDefenceman(d))
            gap *= 1.33f;
    }
    if (t.twoMark) {
        gap *= 1.6f;
    } else if (t.dangerous) {
        const Skater* carrier = AI_GetPuckCarrier();
        const CTactician* ct = carrier ? AI_GetTactician(carrier->handle) : nullptr;
        const CAIPrediction* cp = carrier ? AI_GetPrediction(carrier->handle) : nullptr;
        if (ct && cp && ct->freeToMove == 1) {
            const float s = Abs(MATH_sin((cp->motionDirection - cp->targetDirection).value));
            const float near = Clamp((Dist(Pos(d), Pos(carrier)) - 480.0f) / 480.0f, 0.0f, 1.0f);
            // Gives ground to a carrier who is changing direction, in full within 480 units and
            // fading out at 960. For a turn of 90 degrees at 720 units that is 192.
            gap += 384.0f * s * (1 - near);
        }
    }
    // The limit comes after the additions above, so none of them can push him into the reserve.
    gap = gap < L ? gap : L;
    if (!t.twoMark && Diff(t.heading, Dir(cover, Pos(d))) > kAnglePi / 2 &&
        Dist(Pos(d), net) > 2400.0f)
        gap = L;
    return Finite(gap, 0.0f);
}

// A gap of D less 240 puts the man 240 in front of the net whatever the point. It is negative when
// the point is nearer than that, and DEFENCE_DefendPoint then leaves the point alone.
float DEFENCE_BoxGap(const Skater* d, const CoverTarget& t, const float point[2]) {
    const float pt[3] = {point[0], 0, point[1]};
    const float D = Dist(NetPos(d), pt);
    const CTeamDefence* def = DEFENCE_Get();
    if (def && def->mode == 2)
        return d == DEFENCE_Slot(DEFENCE_DEFENDING, 2) ? D - 240.0f : 0.0f;
    if (d == DEFENCE_BoxMember(1) && !t.dangerous && !t.twoMark)
        return D - 288.0f;
    return 0;
}

void DEFENCE_BoxClamp(float point[2], const Skater* d) {
    const CTeamDefence* def = DEFENCE_Get();
    const int mode = def ? def->mode : 0;
    const float* E = Pos(d);
    const float* net = NetPos(d);
    int member = -1;
    for (int i = 0; i < 4; ++i)
        if (DEFENCE_BoxMember(i) == d)
            member = i;
    // He keeps his place if, for each mark, he is near enough to the point and has net and mark on
    // nearly opposite sides of him. One mark that fails is enough to move him. The zone limits
    // below still apply to the place he keeps.
    bool holds = true;
    for (int i = 0; i < 3 && d->role; ++i) {
        const Skater* m = d->role->markActors[i];
        if (d->role->marks[i] < 0 || !m)
            continue;
        const float pt[3] = {point[0], 0, point[1]};
        const float radius = member == 0 || member == 1 ? 384.0f : 192.0f;
        holds = holds && Dist(E, pt) <= radius &&
                Diff(Dir(E, net), Dir(E, Pos(m))) > 150.0f * kAngleDegree;
    }
    if (holds) {
        point[0] = E[0];
        point[1] = E[2];
    }
    const bool puckRight = PuckPos()[0] >= 0;
    float x0 = 0, x1 = 0, o0 = 0, o1 = 0;
    if (mode == 2) {
        const int slot = DEFENCE_SlotOf(DEFENCE_DEFENDING, d);
        switch (slot) {
        case 2:
            x0 = -360, x1 = 360, o0 = 0, o1 = 720;
            break;
        case 1:
            x0 = puckRight ? 360 : -1080, x1 = puckRight ? 1080 : -360, o0 = 720, o1 = 1440;
            break;
        case 3:
            x0 = puckRight ? -1080 : 360, x1 = puckRight ? -360 : 1080, o0 = 720, o1 = 1440;
            break;
        case 4:
            x0 = -360, x1 = 360, o0 = 1440, o1 = 2160;
            break;
        default:
            return;
        }
    } else {
        const float h = mode == 1 ? 1080.0f : 720.0f;
        const bool near = member == 0 || member == 2;
        // Members 0 and 2 take the puck's side, 1 and 3 the other. Outside modes 1 and 2, with the
        // puck at positive x, member 0 has x 0 to 720 and the first 720 out from the goal line.
        const bool sideRight = near == puckRight;
        x0 = sideRight ? 0 : -h;
        x1 = sideRight ? h : 0;
        // Without a member 3 the lone upper man covers the full width.
        if (member == 2 && !DEFENCE_BoxMember(3))
            x0 = -h, x1 = h;
        if (member < 0)
            return;
        o0 = member < 2 ? 0 : h;
        o1 = member < 2 ? h : 2 * h;
    }
    point[0] = Clamp(point[0], x0, x1);
    // The zone is measured outwards from the goal line, so the depth is converted for the clamp
    // and back into a z of the right sign.
    const float out = Clamp(RINK_GOALLINE - NetDepth(d, point[1]), o0, o1);
    const float nd = RINK_GOALLINE - out;
    point[1] = AttacksPositive(d) ? -nd : nd;
}

// Moves the point in place towards the net by the gap. The box limit comes last, so the move can't
// carry him out of his zone.
void DEFENCE_DefendPoint(const Skater* d, const CoverTarget& t, float point[2]) {
    const bool box = DEFENCE_BoxMember(0) != nullptr;
    float gap = box ? DEFENCE_BoxGap(d, t, point) : DEFENCE_CoverGap(d, t, point);
    if (t.dangerous && !t.twoMark) {
        gap = DEFENCE_HoldGap(d, t, gap, point);
        if (t.speed <= 1.0f)
            gap *= 0.75f;
    }
    const float* net = NetPos(d);
    const float pt[3] = {point[0], 0, point[1]};
    // A point on the net itself has no direction to it and is left alone.
    if (Dist(pt, net) > 0 && gap > 0)
        Along(point, Dir(pt, net), Finite(gap, 0.0f));
    if (box)
        DEFENCE_BoxClamp(point, d);
}

void DEFENCE_PositionForCover(Skater* d, CoverTarget& t, float out[2]) {
    const float* E = Pos(d);
    const float* net = NetPos(d);
    const float cover[3] = {t.x, 0, t.z};
    const CAngle aNet = Dir(cover, net);
    const float hw = AIARENA_Get().halfwidth;
    float step;
    if (!t.dangerous && !t.twoMark) {
        if (Diff(t.heading, aNet) <= kAnglePi / 4 && Dist(E, cover) <= 960.0f) {
            step = t.speed;
        } else {
            // Written back into the target, so the lead and gap computed after this also take him
            // as heading for the net.
            t.heading = aNet;
            step = 0;
        }
    } else {
        // A dangerous or double target is led by half its speed plus 25 a tick: at speed 30 that
        // is 40, or 800 units over 20 ticks.
        step = t.speed / 2 + 25.0f;
    }
    float p[2] = {t.x, t.z};
    Along(p, t.heading, Finite(step * static_cast<float>(DEFENCE_LeadTicks(d, t)), 0.0f));
    p[1] = Clamp(p[1], -RINK_GOALLINE, RINK_GOALLINE);
    p[0] = Clamp(p[0], -hw, hw);
    DEFENCE_DefendPoint(d, t, p);
    // Sprint when he stands off the line from the cover point to his net.
    bool sprint = Diff(aNet, Dir(cover, E)) > 75.0f * kAngleDegree;
    if (Dist(E, net) <= 960.0f && Abs(E[0]) <= 480.0f && Abs(E[2]) < RINK_GOALLINE && !t.dangerous)
        sprint = false;
    if (Dist(E, cover) <= 720.0f && t.speed < 20.0f)
        sprint = false;
    // Goal-line band.
    const float pt[3] = {p[0], 0, p[1]};
    if (Dist(E, pt) <= 2400.0f) {
        // The goal line of the end he is in now, which need not be his own.
        const float G = E[2] >= 0 ? RINK_GOALLINE : -RINK_GOALLINE;
        const float sg = G > 0 ? 1.0f : -1.0f;
        if (Abs(E[2]) <= RINK_GOALLINE) {
            // The margin in front of the goal line is at least 240 near the middle. Farther out it
            // shrinks with the distance to the side: halfway to it 72 is left, at it nothing.
            float m = 144.0f * (hw - Abs(p[0])) / hw;
            if (Abs(p[0]) < 240.0f && m < 240.0f)
                m = 240.0f;
            if ((G - p[1]) * sg < m)
                p[1] = G - sg * m;
        } else if (Abs(E[0]) >= 240.0f) {
            // From behind the goal line and wide of the net, a point on the other side of the rink
            // is first brought 2400 out, so he doesn't cut through behind or into the net.
            const float m = (p[0] < 0) != (E[0] < 0) ? 2400.0f : 0.0f;
            if ((G - p[1]) * sg < m)
                p[1] = G - sg * m;
        }
    }
    const float puckNd = NetDepth(d, PuckPos()[2]);
    if (puckNd >= RINK_BLUELINE)
        AtLeastNetDepth(d, p[1], RINK_BLUELINE);
    if (IsDefenceman(d)) {
        if (NetDepth(d, p[1]) < 1796.0f) {
            const float mine = NetDepth(d, E[2]);
            for (int i = 1; i <= 6; ++i) {
                const Skater* a = DEFENCE_Slot(DEFENCE_ATTACKING, i);
                // An attacker deeper than 480 units in front of this defenceman is enough to keep
                // him at depth 1796 or more, so that nobody is left behind him.
                if (a && NetDepth(d, Pos(a)[2]) > mine - 480.0f) {
                    AtLeastNetDepth(d, p[1], 1796.0f);
                    break;
                }
            }
        }
        const bool second = d->role && d->role->marks[1] >= 0;
        if ((!t.dangerous || second) && DEFENCE_PuckDepth() > RINK_BLUELINE)
            p[0] = Clamp(p[0], -816.0f, 816.0f);
        if (!t.dangerous) {
            const int team = TeamOfSkater(d);
            if (d == NthDeepest(team, 0) || d == NthDeepest(team, 1)) {
                const Skater* third = NthDeepest(team, 2);
                // The two deepest men stay 240 behind the third while their point is shallower
                // than 2736.
                if (third && NetDepth(d, p[1]) < 2736.0f)
                    AtLeastNetDepth(d, p[1], NetDepth(d, Pos(third)[2]) + 240.0f);
            } else {
                AtLeastNetDepth(d, p[1], 2736.0f);
            }
        }
    }
    // Keeps the point from being farther up the ice than the puck, up to the blue line's depth.
    // With the puck at depth -500 the floor is -500.
    AtLeastNetDepth(d, p[1], puckNd >= RINK_BLUELINE ? RINK_BLUELINE : puckNd);
    // Holding ground against a fast attacker coming at him.
    const float pt2[3] = {p[0], 0, p[1]};
    if (Dist(E, pt2) <= 336.0f && t.speed > 40.0f &&
        Diff(Dir(E, pt2), Dir(E, net)) > kAnglePi / 2 && Diff(t.heading, aNet) <= kAnglePi / 2 &&
        Diff(t.heading, Dir(cover, E)) <= kAnglePi / 2) {
        p[0] = E[0];
        p[1] = E[2];
    }
    const int pos = d->role ? d->role->position : 0;
    // At skill level 0 a computer team stands off from its net against harmless marks, forwards by
    // 1680 and the others by 1200. It comes after the depth floors and can move the point past
    // them.
    if (AITUNE_GetSkillLevel() == 0 && ComputerTeam(TeamOfSkater(d)) && !t.dangerous &&
        Abs(p[1]) < RINK_GOALLINE) {
        const float lim = pos >= 3 && pos <= 6 ? 1680.0f : 1200.0f;
        const float pt3[3] = {p[0], 0, p[1]};
        const float dn = Dist(net, pt3);
        if (dn < lim) {
            // A point exactly on the net gives no direction, so the side facing the cover point is
            // used.
            const CAngle away = dn > 0 ? Dir(net, pt3) : aNet + CAngle(kAnglePi);
            p[0] = net[0];
            p[1] = net[2];
            Along(p, away, lim);
        }
    }
    if (out) {
        out[0] = p[0];
        out[1] = p[1];
    }
    const bool urgent = t.dangerous && Dist(E, net) <= CoverFeet(d);
    AIOBJ_MoveGuarded(d->actor, p[0], p[1], 2, t.targetActor, sprint, t.speed, urgent);
}

void DEFENCE_CoverMarks(CPlayerRole* role) {
    Skater* d = role ? role->skater : nullptr;
    if (!d || !d->actor)
        return;
    const Skater* marks[3];
    int n = 0;
    // Closes the holes between the marks, because DEFENCE_BuildCoverTarget expects them packed
    // from index 0.
    for (int i = 0; i < 3; ++i)
        if (role->marks[i] >= 0 && role->markActors[i])
            marks[n++] = role->markActors[i];
    if (n > 0) {
        CoverTarget t = DEFENCE_BuildCoverTarget(d, marks, n);
        if (t.valid)
            DEFENCE_PositionForCover(d, t);
        return;
    }
    // Without marks he waits near the centre: slots below 4 on the centre spot, the others 960 on
    // their own side of it.
    const int slot = DEFENCE_SlotOf(DEFENCE_DEFENDING, d);
    if (slot < 4) {
        AIOBJ_MoveTo(d->actor, 0, 0, 2, 1, 4, AI_GetPuck(), 1.0f);
        return;
    }
    const bool right = PuckPos()[0] >= 0;
    // The outer man on the puck's side goes to x 960 or, with the puck on the left, slot 4 to 0
    // and slot 6 to 960.
    const float x = slot == 5 ? 480.0f : (slot == 4) == right ? 960.0f : 0.0f;
    AIOBJ_MoveTo(d->actor, x, AttacksPositive(d) ? -960.0f : 960.0f, 2, 1, 4, AI_GetPuck(), 1.0f);
}

void DEFENCE_RunDefenderTactic(CPlayerRole* role) {
    // Nothing is ordered while the clock is stopped or for a skater under a person's controller,
    // whose own input moves him.
    if (!role || !role->actor || CLOCK_IsStopped() || role->actor->controller >= 0)
        return;
    DEFENCE_CoverMarks(role);
    DEFENCE_PressureCarrier(role);
}
