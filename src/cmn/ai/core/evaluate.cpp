/*
 * Grades how an actor stands to his position as 0, 1 or 2, using angles on the ice between his
 * movement target, the puck and the nets. Small helpers fetch those points, giving the origin
 * where a tactician, puck or net is lacking, and the AngleTest functions compare the directions in
 * degrees. A skater's evaluation takes one of three routes: puck chaser, marking without
 * possession, or supporting in possession. It is not a pure query, since one branch rewrites the
 * skater's movement order. The last function stands apart and counts bits in the opposing goalie's
 * role record.
 */
#include "cmn/ai/core/evaluate.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "lib/platform/math/trig.h"

namespace {

const float* posOf(const CAIObject* a) {
    return AI_Traj(a).position;
}

CAngle dirTo(const CAIObject* from, const float to[3]) {
    const float* p = posOf(from);
    // The x difference goes first, so angle zero points along +z; height plays no part.
    return CAngle(MATH_atan2(to[0] - p[0], to[2] - p[2]));
}

float between(CAngle a, CAngle b) {
    // Unsigned, in degrees, so the tests below need not care which side the turn is on.
    return CAngle::Magnitude(a - b) / kAngleDegree;
}

const float* targetOf(const CAIObject* a) {
    const CTactician* t = AI_GetTactician(a->handle);
    static const float none[3] = {0, 0, 0};
    return t ? t->target : none;
}

const float* puckPos() {
    static const float none[3] = {0, 0, 0};
    const tPuck* p = PUCK_Get();
    return p ? p->position : none;
}

const float* netPos(const CAIObject* a, bool attack) {
    const auto* b = CLASS_cast<const tThinkingBiped*>(a);
    const CAIObject* net = b ? (attack ? b->GetAttackNet() : b->GetDefendNet()) : nullptr;
    static const float none[3] = {0, 0, 0};
    return net ? posOf(net) : none;
}

bool attacksPositive(const CAIObject* a) {
    const auto* b = CLASS_cast<const tThinkingBiped*>(a);
    return b && b->attacksPositive;
}

Skater* carrier() {
    return SKATER_Get(g_PuckPossession.carrier);
}

float distSq(const float a[3], const float b[3]) {
    const float dx = a[0] - b[0], dz = a[2] - b[2];
    return dx * dx + dz * dz;
}

// His marks, the z of his role position and his position code.
struct RoleView {
    // An actor without a role keeps these defaults, and the null first mark then keeps him out of
    // the marking branch of EvaluatePosition.
    const Skater* marks[3] = {nullptr, nullptr, nullptr};
    float posZ = 0;
    int positionCode = 0;
};
RoleView roleOf(const CAIObject* a) {
    RoleView v;
    if (const CPlayerRole* r = ROLE_Get(a->handle)) {
        for (int i = 0; i < 3; ++i)
            v.marks[i] = r->markActors[i];
        v.posZ = r->posZ;
        v.positionCode = r->position;
    }
    return v;
}
// Whether the skater is his team's puck chaser.
bool isPuckChaser(const CAIObject* a) {
    const TeamLineup* l = TEAMLINEUP_Get(a->team);
    // The null check matters: without it a lineup with no chaser would match an actor for whom
    // SKATER_Get gives null.
    return l && l->puckChaser && l->puckChaser == SKATER_Get(a->handle);
}

// The near-net answer of steps 7 and 8.
int nearNetAnswer(const CAIObject* a) {
    const int r = AngleTest_TargetNearNet(a, 67);
    // With no carrier a full 2 is lowered to 1. A target 50 degrees off the own net gives 2
    // against a carrier but 1 for a loose puck; 80 degrees gives 1 either way.
    return carrier() || r != 2 ? r : 1;
}
} // namespace

bool AngleTest_PuckBehind(const CAIObject* a) {
    return between(dirTo(a, puckPos()), dirTo(a, targetOf(a))) >= 135.0f;
}

bool AngleTest_AttackLane(const CAIObject* a) {
    const CAngle net = dirTo(a, netPos(a, true));
    // Puck and attacked net lie roughly the same way while the target lies behind him, so
    // following the order would turn him away from both.
    return between(net, dirTo(a, puckPos())) <= 60.0f &&
           between(net, dirTo(a, targetOf(a))) >= 135.0f;
}

int AngleTest_PuckAhead(const CAIObject* a) {
    const Skater* c = carrier();
    // The angle is taken to the carrier when there is one, but the depth test below uses the
    // puck's own z.
    const float* p = c ? c->position : puckPos();
    const float m = between(dirTo(a, netPos(a, false)), dirTo(a, p));
    const int ang = m > 100.0f ? 2 : m > 80.0f ? 1 : 0;
    const float z = posOf(a)[2];
    const float zp = puckPos()[2];
    int ahead;
    if (attacksPositive(a))
        ahead = zp > z + 192 ? 2 : zp > z ? 1 : 0;
    else
        ahead = zp < z - 192 ? 2 : zp < z ? 1 : 0;
    if (ang == 0 || ahead == 0)
        return 0;
    // Either grade at 0 vetoes. At 90 degrees from the own net, a puck 100 units ahead gives 1 and
    // one 300 ahead gives 2.
    return ang == 1 && ahead == 1 ? 1 : 2;
}

int AngleTest_TargetNearNet(const CAIObject* a, int degrees) {
    const float m = between(dirTo(a, targetOf(a)), dirTo(a, netPos(a, false)));
    return m < static_cast<float>(degrees) ? 2 : m < 90.0f ? 1 : 0;
}

// Apart from its answer this may replace the tactician's target, so calling it twice in a tick
// need not give the same result.
int tSkater::EvaluatePosition() {
    const int team = this->team == 1 ? 1 : 0;
    if (isPuckChaser(this))
        return AngleTest_PuckBehind(this) ? 1 : 0;
    CTactician* t = AI_GetTactician(handle);
    const RoleView role = roleOf(this);
    const Skater* c = carrier();
    const bool hasPuck = RULES().possessionTeam == team;
    if (!hasPuck && role.marks[0] && t) {
        const float* me = posOf(this);
        const bool positive = attacksPositive != 0;
        if (!positive && t->target[2] > RINK_GOALLINE)
            return 0;
        if (me[2] > RINK_GOALLINE || (positive && t->target[2] < -RINK_GOALLINE) ||
            me[2] < -RINK_GOALLINE)
            return 0;
        if (role.posZ > RINK_GOALLINE - 1440)
            return 0;
        bool marked = false;
        for (const Skater* mk : role.marks)
            marked = marked || (c && mk == c);
        const float* defend = netPos(this, false);
        const CAIStateMachine* m = AI_GetStateMachine(handle);
        // Near means within 192 units of the target, in locomotion, and already closer to the
        // defended net than the target is, so going on would only take him farther from that net.
        const bool near = MATH_length2d(me[0] - t->target[0], me[2] - t->target[2]) < 192.0f && m &&
                          m->IsLocomotion() && distSq(me, defend) < distSq(t->target, defend);
        // The puck's z in the skater's attack frame.
        const float frameZ = positive ? puckPos()[2] : -puckPos()[2];
        const bool defender = role.positionCode == 1 || role.positionCode == 2;
        if (near) {
            // A marked skater implies a carrier, so c is not null when the distance is taken.
            if (!marked || MATH_sqrt(distSq(me, c->position)) > 240.0f) {
                // He is good enough where he stands: his own position becomes the target and the
                // order is eased to match.
                t->SetTarget(me[0], me[1], me[2]);
                t->arriveMode = 1;
                t->speedClass = 1;
                return 1;
            }
        } else if (!marked) {
            if (frameZ <= 288 - RINK_BLUELINE)
                return 0;
            if (!defender && (frameZ <= RINK_BLUELINE || AngleTest_PuckAhead(this) == 0))
                return 0;
            const CAIObject* follow = t->targetActor;
            if (follow && between(dirTo(this, t->target), dirTo(this, posOf(follow))) < 90.0f)
                return 0;
            return nearNetAnswer(this);
        }
        // Reached when the carrier is one of his marks and the skater is either not near his
        // target or within 240 units of that carrier.
        if (!defender && frameZ <= RINK_BLUELINE)
            return 0;
        return AngleTest_PuckAhead(this) != 0 ? nearNetAnswer(this) : 0;
    }
    if (hasPuck && (!c || c->handle != handle))
        return AngleTest_AttackLane(this) ? 2 : 0;
    return 0;
}

int tRefereeActor::EvaluatePosition() {
    const CTactician* t = AI_GetTactician(handle);
    if (!t)
        return 0;
    // Arrival is tested first, because the direction to a target he stands on says nothing useful.
    if (t->HasArrived())
        return 1;
    const float m = between(dirTo(this, t->target), dirTo(this, puckPos()));
    return m < 80.0f ? 0 : m < 100.0f ? 1 : 2;
}

float AI_CountGoalieNearOctantGroups(const CAIObject* actor) {
    const Skater* s = actor ? SKATER_Get(actor->handle) : nullptr;
    const TeamLineup* other = s ? s->otherLineup : nullptr;
    const Skater* g = other ? other->slot[0] : nullptr;
    const CPlayerRole* r = g ? ROLE_Get(g->handle) : nullptr;
    if (!r)
        return 0.0f;
    float n = 0;
    // 0x44 joins two octants in one group, so both bits together still add 1: a mask of 0x45 gives
    // 2.0.
    for (std::uint8_t group : {0x01, 0x80, 0x02, 0x44})
        if (r->nearOctants & group)
            n += 1.0f;
    return n;
}
