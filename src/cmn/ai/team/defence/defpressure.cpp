// Pressure on the puck carrier: pursuit, body and stick plays.
#include "cmn/ai/clockstate.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/prediction.h"
#include "cmn/ai/core/shoot_machine.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/adjusters.h"
#include "cmn/ai/team/defence/ccheck.h"
#include "cmn/ai/team/defence/cstickcheck.h"
#include "cmn/ai/team/defence/defcover.h"
#include "cmn/ai/team/defence/defence.h"
#include "cmn/ai/team/defence/defhelpers.h"
#include "cmn/ai/team/defence/nd_defense.h"
#include "cmn/shell/ctrlqueue.h"

using namespace defence;

namespace {

// There is one record per skater handle, so a newly posted play replaces that skater's previous
// one. The index is the raw handle, which is why lookups go through the bounds check in
// DEFENCE_GetPlay.
DefencePlay s_plays[40];

// The extra angle of the goal-side test on top of its 15 degrees.
constexpr float kGoalSideAngle = 15.0f * kAngleDegree;

const float* PuckPos() {
    return Pos(AI_GetPuck());
}

// When the defender has no net this falls back to the origin, so the distance and angle tests
// still read three valid floats. The array is static because its address is returned.
const float* NetPos(const Skater* d) {
    static const float none[3] = {0, 0, 0};
    const CAIObject* n = DefendNet(d);
    return n ? Pos(n) : none;
}

// Converts feet to rink units at 48 to the foot, so a tuning value of 5 becomes a reach of 240.
float Feet(float f) {
    return f * 48.0f;
}

// Velocity in x and z from heading and speed.
void Velocity(const Skater* s, float v[2]) {
    // Sine feeds x and cosine feeds z, so heading 0 runs along +z and a quarter turn along +x.
    const AITrajView t = AI_Traj(s ? s->actor : nullptr);
    v[0] = *t.speed * MATH_sin(*t.heading);
    v[1] = *t.speed * MATH_cos(*t.heading);
}

// How fast the two close on each other (positive while approaching).
float ClosingSpeed(const Skater* d, const Skater* t) {
    return d && t ? AIUTIL_ClosingSpeed(d->actor, t->actor) : 0.0f;
}

CAngle HeadingOf(const Skater* s) {
    return AI_Traj(s ? s->actor : nullptr).Heading();
}

CAngle FacingOf(const Skater* s) {
    return AIOBJ_GetFacing(s ? s->actor : nullptr);
}

bool Faces(const Skater* d, const float* p, float within) {
    return Diff(FacingOf(d), Dir(Pos(d), p)) <= within;
}

// The defender faces the point 15 ticks ahead on the target's path.
bool FacesPath(const Skater* d, const Skater* t) {
    float v[2];
    Velocity(t, v);
    const float* pt = Pos(t);
    // A target at speed 20 on heading 0 gives a point 300 units further along z than he is now.
    const float ahead[3] = {pt[0] + 15.0f * v[0], 0, pt[2] + 15.0f * v[1]};
    return Faces(d, ahead, kAnglePi / 4);
}

// Compares the skater with the head of team list 0, or with the entry after it when a goalie heads
// the list. A skater without a team is not the deepest.
bool Deepest(const Skater* d) {
    const int team = TeamOfSkater(d);
    Skater* s = team >= 0 ? TEAMLIST_First(team, 0) : nullptr;
    if (s && AI_IsGoalie(s))
        s = TEAMLIST_Next(s, 0);
    return s && s == d;
}

bool ComputerDriven(const Skater* s) {
    return s && s->actor && s->actor->controller < 0;
}

// The skater that pressure is judged against: the carrier if there is one, then the attacking
// lineup's puck chaser, then the head of list 1 of the defender's own team. The result may be
// null, so callers test it.
Skater* Reference(const Skater* d) {
    if (Skater* c = AI_GetPuckCarrier())
        return c;
    const Coach* a = DEFENCE_AttackingCoach();
    if (a && a->lineup && a->lineup->puckChaser)
        return a->lineup->puckChaser;
    const int team = TeamOfSkater(d);
    return team >= 0 ? TEAMLIST_First(team, 1) : nullptr;
}

void Post(const Skater* d, int kind, const Skater* target, float reachSq = 0) {
    // A handle without a record drops the play silently. The default reachSq of 0 also wipes the
    // reach left by an earlier check order.
    if (DefencePlay* p = DEFENCE_GetPlay(d->handle)) {
        p->kind = kind;
        p->target = target ? target->actor : nullptr;
        p->reachSq = reachSq;
    }
}

// A stick play or a stop is made at once (the calls refuse what the
// defender cannot start); the stop turns him towards the puck.
void Make(const Skater* d, int kind, const Skater* target) {
    // The play is recorded before the actor test, so the record changes even when there is no
    // actor to carry it out.
    Post(d, kind, target);
    CAIObject* a = d->actor;
    CAIObject* t = target ? target->actor : nullptr;
    if (!a)
        return;
    switch (kind) {
    case DEFENCE_PLAY_SWEEP:
        CSTICK_StartSweep(a, 0);
        break;
    case DEFENCE_PLAY_STOP:
        CCHECK_Stop(a, -1);
        break;
    case DEFENCE_PLAY_STICK_LIFT:
        if (t)
            CSTICK_TryStickCheck(a, t, 0, nullptr);
        break;
    case DEFENCE_PLAY_POKE:
        CSTICK_TryStickCheck(a, t, 1, nullptr);
        break;
    default:
        break;
    }
}

bool LastManFewAttackers(const Skater* d) {
    // Entry 3 of the attacking census counts attackers beyond the blue line in their attacking
    // direction, so this holds for up to three of them. It relies on the census of the last
    // DEFENCE_Update.
    return Deepest(d) && DEFENCE_Census(DEFENCE_ATTACKING)[3] < 4;
}

bool ShouldSweepBeaten(const Skater* d, const Skater* c) {
    const float *pd = Pos(d), *pc = Pos(c), *net = NetPos(d);
    const CAIObject* attackNet = AttackNet(c);
    // The sweep needs a carrier at speed 35 or more, a defender inside his own zone, and a carrier
    // who is in front of the goal line and within 1440 units (30 feet) of the net he attacks.
    if (Speed(c) < 35.0f || OwnDepth(d) > -RINK_BLUELINE || Abs(pc[2]) > RINK_GOALLINE ||
        !attackNet || Dist(pc, Pos(attackNet)) > 1440.0f)
        return false;
    const float dist = Dist(pd, pc);
    // Distances from 5 to 20 feet qualify. Closer than that the other plays take over, and further
    // out the sweep is not considered.
    if (dist < 240.0f || dist > 960.0f)
        return false;
    // Gone past: the carrier lies well off the defender's line to his net.
    if (Diff(Dir(pd, net), Dir(pd, pc)) <= 110.0f * kAngleDegree)
        return false;
    return LastManFewAttackers(d);
}

bool IsGoalSide(const Skater* d, const Skater* c) {
    const float *pd = Pos(d), *pc = Pos(c), *net = NetPos(d);
    if (Abs(pd[2]) > RINK_GOALLINE || DEFENCE_PuckDepth() <= RINK_BLUELINE ||
        DEFENCE_IsMarkedBy(d, c))
        return false;
    // Seen from the carrier, the defender must lie less than 30 degrees off the line to the net. A
    // bearing 20 degrees off passes, one 30 degrees off fails.
    if (Diff(Dir(pc, pd), Dir(pc, net)) >= kGoalSideAngle + 15.0f * kAngleDegree)
        return false;
    // Not while the carrier is in a shot.
    return !c->actor || c->actor->shoot.IsIdle();
}

bool NearNetSweep(const Skater* d, const Skater* c) {
    const float *pd = Pos(d), *pc = Pos(c), *net = NetPos(d);
    // The attackers in the zone must at least equal the defenders there: 3 against 3 goes on, 2
    // against 3 ends here.
    if (DEFENCE_Census(DEFENCE_ATTACKING)[3] < DEFENCE_Census(DEFENCE_DEFENDING)[1])
        return false;
    if (Dist(pd, net) <= 720.0f && Faces(d, net, kAnglePi / 6))
        return false;
    const CAIObject* attackNet = AttackNet(c);
    if (Abs(pd[0]) >= 240.0f || !attackNet || Dist(pc, Pos(attackNet)) > 576.0f ||
        Dist(pd, net) > 768.0f || Abs(pc[2]) > RINK_GOALLINE)
        return false;
    // A defender who also holds a second mark goes through without a draw; with one mark or none
    // the random draw decides.
    const bool second = d->role && d->role->marks[1] >= 0;
    return second || AIUTIL_Random(100) <= 49;
}

bool ShouldStop(const Skater* d) {
    const float *pd = Pos(d), *net = NetPos(d);
    const CAIObject* n = DefendNet(d);
    // The stop is for a defender within 1200 units of his net and in front of it, meaning within
    // 85 degrees of the way the net faces.
    return n && Dist(pd, net) <= 1200.0f &&
           Diff(Dir(net, pd), AIOBJ_GetFacing(n)) <= 85.0f * kAngleDegree;
}

bool TryStickPlay(const Skater* d, const Skater* t, float reach) {
    const float *pd = Pos(d), *pt = Pos(t);
    // Turning the target's facing by half a circle makes the difference zero when the two look
    // straight at each other, so a face-to-face meeting rules out the lift.
    const bool facingEachOther = Diff(FacingOf(d), FacingOf(t) + CAngle(kAnglePi)) <= kAnglePi / 4;
    if (FacesPath(d, t) && Diff(HeadingOf(d), HeadingOf(t)) <= kAnglePi / 3 && !facingEachOther &&
        Faces(d, pt, kAnglePi / 4 + kAnglePi / 8) && Dist(pd, pt) <= reach) {
        Make(d, DEFENCE_PLAY_STICK_LIFT, t);
        return true;
    }
    const float* puck = PuckPos();
    // The poke takes headings more than 60 degrees apart and the lift takes those up to 60, so the
    // two cannot both apply. The range here is measured to the puck, not to the skater.
    if (Faces(d, puck, kAnglePi / 4) && Diff(HeadingOf(d), HeadingOf(t)) > kAnglePi / 3 &&
        ClosingSpeed(d, t) < 30.0f && Dist(pd, puck) <= reach) {
        Make(d, DEFENCE_PLAY_POKE, t);
        return true;
    }
    return false;
}

} // namespace

DefencePlay* DEFENCE_GetPlay(int handle) {
    return handle >= 0 && handle < 40 ? &s_plays[handle] : nullptr;
}

void DEFENCE_ClearPlays() {
    for (DefencePlay& p : s_plays)
        p = DefencePlay();
}

// Rates how well d is placed to chase r, as a sum of nearness, r's slowness and d's position
// relative to r's motion. DEFENCE_ShouldPursue wants more than 1.0, so each early return of 0
// means no pursuit.
float DEFENCE_PursuitScore(const Skater* d, const Skater* r) {
    const float *pd = Pos(d), *pr = Pos(r);
    if (IsDefenceman(d) && NetDepth(d, pd[2]) < RINK_BLUELINE)
        return 0;
    const float b = DEFENCE_PressureLevel(d) + 0.4f;
    // The ratio is squared, so a current[10] of 60 gives k = 0.8 and leaves 64 percent of the
    // radius.
    const float k = static_cast<float>(d->current[10]) / 75.0f;
    const float R = k * k * b * Feet(AITUNE_GetTeamValueB(TeamOfSkater(d)));
    // Written as a negated test so that a NaN radius is turned away as well as zero, before R is
    // used as a divisor.
    if (!(R > 0))
        return 0;
    const float dist = Dist(pd, pr);
    const CAIPrediction* pred = AI_GetPrediction(r->handle);
    const CAngle motion = pred ? pred->motionDirection : HeadingOf(r);
    // With R = 960, a distance of 480 adds 0.5 and a speed of 30 adds 0.4. A defender straight
    // ahead on r's path adds 1 for a total of 1.9; straight behind he adds 0 and the 0.9 falls
    // short.
    float score = (R - dist) / R + 0.02f * (50.0f - Speed(r)) +
                  (1.0f + MATH_cos((Dir(pr, pd) - motion).value)) / 2;
    if (DEFENCE_IsMarkedBy(d, r))
        score += 0.2f;
    if (IsDefenceman(d)) {
        // A defenceman loses score as the puck gets further from his net: 0.25 at 1430 units and a
        // full 1.0 at 2860.
        const float q = Dist(PuckPos(), NetPos(d)) / 2860.0f;
        score -= q * q;
    }
    return score;
}

bool DEFENCE_ShouldPursue(const Skater* d, const Skater* r) {
    if (!d || !r || !d->role)
        return false;
    // The last man back stays home while he has a second mark, whatever the score says.
    if (Deepest(d) && d->role->marks[1] >= 0)
        return false;
    const float p = DEFENCE_PressureLevel(d);
    const float b = p + 0.4f;
    const bool late = CLOCK_GetPeriod() == 2 && p >= 0.8f;
    // The patience limit in frames shrinks as pressure rises: level 0.6 gives 200 / 1.0 = 200,
    // level 1.6 gives 100, and the late case halves it.
    float c = 200.0f / b;
    if (late)
        c *= 0.5f;
    const Skater* carrier = AI_GetPuckCarrier();
    if (carrier && Dist(Pos(d), Pos(carrier)) <= 2400.0f) {
        const int slot = DEFENCE_SlotOf(DEFENCE_DEFENDING, d);
        // Slots 4 and 6 are partners. A computer-driven defender also watches the carrier when his
        // partner is not computer-driven.
        const Skater* partner = slot == 4   ? DEFENCE_Slot(DEFENCE_DEFENDING, 6)
                                : slot == 6 ? DEFENCE_Slot(DEFENCE_DEFENDING, 4)
                                            : nullptr;
        const bool watching = DEFENCE_IsMarkedBy(d, carrier) ||
                              (partner && ComputerDriven(d) && !ComputerDriven(partner));
        if (watching) {
            // A carrier standing still is given two thirds of the limit, so 200 becomes about 133.
            const float t = Speed(carrier) > 0 ? c : c * 0.6667f;
            if (static_cast<float>(g_PuckPossession.frameswithpuck) > t ||
                static_cast<float>(g_PuckPossession.runframes) > 2 * t) {
                if (Speed(carrier) <= 20.0f || OwnDepth(d) > RINK_BLUELINE ||
                    static_cast<float>(TEAMAI_GetBreakawayCounts().defenders) > 4 * t || late)
                    return true;
            }
        }
    }
    // The same radius as in DEFENCE_PursuitScore; a change to one formula has to be made in the
    // other as well.
    const float k = static_cast<float>(d->current[10]) / 75.0f;
    const float R = k * k * b * Feet(AITUNE_GetTeamValueB(TeamOfSkater(d)));
    return Dist(Pos(d), Pos(r)) <= R && DEFENCE_PursuitScore(d, r) > 1.0f;
}

void DEFENCE_Pursue(Skater* d, const Skater* c) {
    if (!d || !c || !c->actor)
        return;
    const CoverTarget t = DEFENCE_CoverOne(c);
    const CAIPrediction* pred = AI_GetPrediction(c->handle);
    const CAngle h =
        pred ? CAngle::Lerp(pred->targetDirection, pred->motionDirection, 0.5f) : HeadingOf(c);
    const float v = Speed(c);
    // The lead per tick is not plain speed: speed 5 gives 5, speed 30 gives 40 and speed 50 gives
    // 50. Mid-range carriers are therefore led by more than they actually travel.
    const float step = v <= 5.0f ? v : v / 2 + 25.0f;
    const float lead = step * static_cast<float>(DEFENCE_LeadTicks(d, t));
    const float* pc = Pos(c);
    const float x = pc[0] + Finite(lead, 0.0f) * MATH_sin(h.value);
    const float z = pc[2] + Finite(lead, 0.0f) * MATH_cos(h.value);
    // He sprints when he is more than 75 degrees off the carrier's line to the net, so has lost
    // the goal side, and the carrier is moving at 10 or more.
    const bool sprint = Diff(Dir(pc, NetPos(d)), Dir(pc, Pos(d))) > 75.0f * kAngleDegree && v >= 10;
    AIOBJ_MoveGuarded(d->actor, x, z, 2, c->actor, sprint, v, true);
}

bool DEFENCE_WantsBodyCheck(const Skater* d, const Skater* t) {
    if (!d || !t)
        return false;
    // The draw comes before the geometry tests, so each call with both skaters uses up a random
    // number. Pressure 0.2 passes on draws up to 20, and from 0.6 upwards a draw below 60 cannot
    // fail.
    if (DEFENCE_PressureLevel(d) * 100.0f < static_cast<float>(AIUTIL_Random(60)))
        return false;
    const float *pd = Pos(d), *pt = Pos(t);
    if (!Faces(d, pt, kAnglePi / 4))
        return false;
    // The limit is 1.5 times the check reach; DEFENCE_PlayOnCarrier applies the plain reach on top
    // of this.
    if (Dist(pd, pt) > 1.5f * Feet(AITUNE_GetTeamValueF(TeamOfSkater(d))))
        return false;
    if (Speed(t) == 0)
        return true;
    if (ClosingSpeed(d, t) > 40.0f && DEFENCE_PuckDepth() > 0)
        return true;
    return FacesPath(d, t) && Diff(HeadingOf(d), HeadingOf(t)) > kAnglePi / 3;
}

void DEFENCE_OrderBodyCheck(CPlayerRole* role, const Skater* target, float reachSq) {
    if (!role || !role->skater)
        return;
    // The play is posted first, so it stands even when the actor is busy and the pursuit below is
    // not started.
    Post(role->skater, DEFENCE_PLAY_CHECK, target, reachSq);
    // The actor's check pursuit carries the order out. Another running
    // action (on or off the ice) is not taken over, and the same target
    // ordered again keeps the pursuit's counter.
    tCanSkate* a = role->actor;
    CPlayerRole* victim = target ? ROLE_Get(target->handle) : nullptr;
    if (!a || !victim || (a->actionActive && a->actionKind != 3))
        return;
    if (a->actionActive && role->checkTarget == victim)
        return;
    // The target and counter are set together with the action, because a repeated order recognises
    // a running pursuit by checkTarget.
    role->checkTarget = victim;
    role->checkCounter = 0;
    a->actionActive = 1;
    a->actionKind = 3;
    a->actionMask = 3;
    a->actionTicks = 0;
}

bool DEFENCE_PlayOnCarrier(Skater* d, const Skater* t) {
    if (!d || !t || AI_IsGoalie(t) || !DEFENCE_IsDangerous(t))
        return false;
    // At skill level 0 most calls end here: draws below 90 make no play.
    if (AITUNE_GetSkillLevel() == 0 && AIUTIL_Random(100) < 90)
        return false;
    const float reach = Feet(AITUNE_GetTeamValueF(TeamOfSkater(d)));
    const float dist = Dist(Pos(d), Pos(t));
    // The order of the plays is their priority: full-reach check, sweep, stop, stick play, then
    // the short-range check. The first that applies ends the search.
    if (DEFENCE_WantsBodyCheck(d, t) && dist <= reach) {
        DEFENCE_OrderBodyCheck(d->role, t, reach * reach);
        return true;
    }
    if (ShouldSweepBeaten(d, t)) {
        // A skater who is not computer-driven gets no sweep, but the true result still keeps the
        // later plays from being tried.
        if (ComputerDriven(d))
            Make(d, DEFENCE_PLAY_SWEEP, t);
        return true;
    }
    if (IsGoalSide(d, t)) {
        if (NearNetSweep(d, t)) {
            if (ComputerDriven(d))
                Make(d, DEFENCE_PLAY_SWEEP, t);
            return true;
        }
        if (ShouldStop(d)) {
            Make(d, DEFENCE_PLAY_STOP, t);
            return true;
        }
    }
    if (TryStickPlay(d, t, Feet(AITUNE_GetTeamValueG(TeamOfSkater(d)))))
        return true;
    // Halving the reach divides its square by 4. The check is ordered either way, but unless the
    // defender faces the target within 67.5 degrees the result is false and the caller goes on to
    // his marks.
    if (dist <= reach / 2) {
        DEFENCE_OrderBodyCheck(d->role, t, reach * reach / 4);
        return Faces(d, Pos(t), kAnglePi / 4 + kAnglePi / 8);
    }
    return false;
}

void DEFENCE_PressureCarrier(CPlayerRole* role) {
    Skater* d = role ? role->skater : nullptr;
    if (!d || !d->actor)
        return;
    const Skater* ref = Reference(d);
    const Skater* carrier = AI_GetPuckCarrier();
    // Moving does not end the update; the pursuit sets where he skates and a play can still be
    // made in the same call.
    if (ref && carrier && DEFENCE_ShouldPursue(d, ref))
        DEFENCE_Pursue(d, carrier);
    if (ref && DEFENCE_PlayOnCarrier(d, ref))
        return;
    const float p = DEFENCE_PressureLevel(d);
    const int team = TeamOfSkater(d);
    for (int i = 0; i < 3; ++i) {
        const Skater* m = role->markActors[i];
        if (role->marks[i] < 0 || !m || Dist(Pos(d), Pos(m)) > 960.0f)
            continue;
        const CAIObject* attackNet = AttackNet(m);
        const float* pm = Pos(m);
        // In the slot means within the tuned distance of the net he attacks, less than 720 units
        // to either side and not behind the goal line.
        const bool inSlot = attackNet &&
                            Dist(pm, Pos(attackNet)) <= Feet(AITUNE_GetTeamValueH(team)) &&
                            Abs(pm[0]) < 720.0f && Abs(pm[2]) < RINK_GOALLINE;
        // The lift on a waiting mark is kept for slow pairs, with both skaters at 18 or less.
        if (inSlot && Dist(Pos(d), pm) <= Feet(AITUNE_GetTeamValueG(team)) && Speed(d) <= 18.0f &&
            Speed(m) <= 18.0f) {
            Make(d, DEFENCE_PLAY_STICK_LIFT, m);
            return;
        }
        const bool lastCarrier = m->handle == RULES().previouscarrier && !AI_IsGoalie(m);
        const bool chaser = d->ownLineup && d->ownLineup->puckChaser == d;
        // The previous carrier can still be hit while the puck is loose or for the new carrier's
        // first 20 frames. The range follows pressure: level 0.4 allows 384 units, and from level
        // 1.0 the 960 limit above rules. The team's own puck chaser is left out.
        if (lastCarrier && (!carrier || g_PuckPossession.frameswithpuck <= 20) &&
            ClosingSpeed(d, m) >= 30.0f && Dist(Pos(d), pm) <= p * 960.0f &&
            Faces(d, pm, kAnglePi / 4) && FacesPath(d, m) && !chaser) {
            DEFENCE_Pursue(d, m);
            const float reach = Feet(AITUNE_GetTeamValueF(team));
            DEFENCE_OrderBodyCheck(role, m, reach * reach);
            return;
        }
    }
}
