/*
 * Role routines for stoppages, face-offs and the breakout and neutral-zone play, plus a few
 * team-level steps. Some routines only choose: they look at the game state and the player's
 * position and push another role key on the slot. The others act on the player by a move, an
 * animation or a direct write to his trajectory, or finish the role when it no longer fits. The
 * face-off part shares s_spot: STRAT_EnterFaceoff must fill a player's entry and reset his
 * faceoffState before STRAT_RoleFaceoff walks him through approach, stance and draw.
 */
#include "cmn/ai/team/strat_faceoff.h"
#include "cmn/ai/core/flowcalls.h"
#include "cmn/ai/faceoffstate.h"
#include "lib/platform/core/fieldtable.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/clockstate.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/prediction.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/stratpos.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/fightrecord.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/goalie/goaliepose.h"
#include "cmn/ai/team/movedispatch.h"
#include "cmn/ai/team/offence/cpass.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "cmn/ai/team/offence/stratoff_rush.h"
#include "cmn/ai/team/pcai.h"
#include "cmn/ai/team/roles.h"
#include "lib/platform/math/angle.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265f;

// The face-off position each participant's role computed when it began.
float s_spot[AI_SKATER_HANDLES][2];

// Guards each use of the handle as an index into s_spot, so a null skater or a handle out of range
// is turned away before the array is touched.
bool validHandle(const Skater* s) {
    return s && s->handle >= 0 && s->handle < AI_SKATER_HANDLES;
}

// Multiplying by this turns rink z into z towards the attacked net, and multiplying again turns it
// back. An actor that is no tThinkingBiped counts as attacking -z.
float dirOf(const CAIObject* a) {
    const auto* b = CLASS_cast<const tThinkingBiped*>(a);
    return b && b->attacksPositive ? 1.0f : -1.0f;
}

CAIObject* puckActor() {
    return AI_GetPuck();
}

// Does not return null: without a puck the caller reads the rink's origin. With one, the pointer
// leads to the puck's own position, not to a copy.
const float* puckPos() {
    const tPuck* p = PUCK_Get();
    static const float zero[3] = {0, 0, 0};
    return p ? p->position : zero;
}

// The null test matters: with nobody on the puck the carrier is null too, and a null skater would
// otherwise match it.
bool isCarrier(const Skater* s) {
    return s && AI_GetPuckCarrier() == s;
}

// The puck released when he holds it.
void releasePuck(const Skater* s) {
    // Carrier and owner handle are cleared together so that the two records of who has the puck
    // agree.
    if (isCarrier(s)) {
        AI_ClearPuckCarrier();
        PUCK_SetOwnerHandle(-1);
    }
}

// Whether a stoppage animation may start: not script-driven, not busy and
// no puck reception running.
bool mayAnimate(const CAIObject* a) {
    const SAIControl* c = a ? AI_GetControlRecord(a->handle) : nullptr;
    // A player without a control record counts as not busy.
    return a && !a->scriptDriven && !(c && (c->flags & AICTL_BUSY)) && !a->solverNode;
}

// The caller checks mayAnimate first. The busy flag set here makes that check fail on later runs,
// so a role that runs every tick does not restart the animation while the flag stands.
void playStoppageAnim(CAIObject* a, const Skater* s, std::int32_t id) {
    releasePuck(s);
    a->PlayAnim(id, 0, 1.0f, 0.0f, 6.0f, AIACTION_StoppageEnd, AIACTION_StoppageMotion);
    if (SAIControl* c = AI_GetControlRecord(a->handle))
        c->flags |= AICTL_BUSY;
}

bool goalStoppage() {
    return GAMESTATE_GetStoppageReason() == 9;
}

const Skater* scorer() {
    return SKATER_Get(GAME_GetRulePlayer());
}

float halfWidth() {
    return AIARENA_Get().halfwidth;
}

// A skater without a coach counts as pressure 0, which leaves the base distances in the zone-play
// roles unchanged.
int pressureOf(const Skater* s) {
    return s && s->ownCoach ? s->ownCoach->activeStrategy.offensivePressure : 0;
}

// The predicted puck (4 ticks ahead; the puck's own position without a
// prediction).
CFVector3 predictedPuck() {
    // Straight-line prediction on x and z only; the height stays as it is. A puck at z 100 moving
    // 50 a tick is expected at z 300.
    const float* p = puckPos();
    const tPuck* puck = PUCK_Get();
    CFVector3 v{p[0], p[1], p[2]};
    if (puck) {
        v.x += puck->velocity[0] * 4.0f;
        v.z += puck->velocity[2] * 4.0f;
    }
    return v;
}

// The face-off module's ready step for one participant: his stance.
void readyStep(Skater* s) {
    AI_MatchFlow().StartFaceoffStance(s);
}

bool readyFlag(const Skater* s) {
    return s && (s->faceoffflags & FACEOFF_BUSY);
}

void faceoffApproach(Skater* s, tCanSkate* a, CPlayerRole* r) {
    const float px = s_spot[s->handle][0], pz = s_spot[s->handle][1];
    const CFVector3 p = AIOBJ_GetPosition(a);
    const float dir = dirOf(a);
    const float dist = std::sqrt((p.x - px) * (p.x - px) + (p.z - pz) * (p.z - pz));
    const float toLine = std::fabs(p.z - pz);
    auto* biped = CLASS_cast<tThinkingBiped*>(a);
    int arrived = 0;
    // True when he is mostly to the side of the spot. With 600 across and 100 along z the distance
    // is about 608, more than 200, so he first heads for a point 1152 back on his own side. As he
    // drops back the z gap grows, and from about 347 the test fails and he goes straight to the
    // spot.
    if (dist > 2.0f * toLine && std::fabs(p.x - px) > 48.0f) {
        // Round to his own side of the spot first, facing his own net.
        AIOBJ_MoveTo(a, px, pz - 1152.0f * dir, 2, 1, 4, biped ? biped->GetDefendNet() : nullptr,
                     1.0f);
        return;
    }
    arrived = AIOBJ_MoveTo(a, px, pz, 1, 4, 4, biped ? biped->GetAttackNet() : nullptr, 1.0f);
    // Adds one on each call that finds him arrived; goalies are left out.
    if (arrived == 1 && r->position != 0 && !AI_IsGoalie(s) && s->ownCoach)
        ++s->ownCoach->faceoffWord;
}

// Puts him on the spot by writing the trajectory, without skating there. Height is left alone. A
// goalie faces the puck, the others face the net they attack. The mirror call comes last because
// the record must take over the finished position and angles.
void placeAtSpot(Skater* s, tCanSkate* a) {
    const float px = s_spot[s->handle][0], pz = s_spot[s->handle][1];
    AITrajView v = AI_Traj(a);
    v.position[0] = px;
    v.position[2] = pz;
    v.SetSpeed(0.0f);
    float facing;
    if (AI_IsGoalie(s)) {
        const float* pk = puckPos();
        facing = AIUTIL_AngleBetweenPoints(px, pz, pk[0], pk[2]).value;
    } else {
        facing = dirOf(a) > 0 ? 0.0f : kPi;
    }
    v.SetFacing(CAngle(facing));
    v.SetHeading(CAngle(facing));
    AI_MirrorToRecord(a); // the record and facing follow
}

} // namespace

// Returns the receiver's handle, or -1 without an actor. The mask wraps the direction into 0..7,
// so 9 is played as 1. The receiver is read after PASS_Quick, since it belongs to the pass that
// call starts.
std::int32_t AI_DrawPlay(Skater* s, int direction) {
    CAIObject* actor = AIOBJ_Get(s ? s->handle : -1);
    if (!actor)
        return -1;
    // The draw goes at once to the team-mate found in the recorded direction.
    PASS_Quick(actor, CAngle::Scale(direction & 7), 1);
    return PASS_GetCurrent().receiver;
}

// Fills in a draw only for a side whose taker has no controller, and keeps a choice already in
// 0..6. So -1 or 7 becomes 1, while 3 stays. A side without a coach or taker is left as it is.
void FACEOFF_TeamStrategy() {
    // The straight draw back (237), the one the stance's draw mode takes too.
    constexpr std::int16_t kComputerDraw = 1;
    DrawRecord& d = MATCH().draw;
    for (int side = 0; side < 2; ++side) {
        const Coach* c = COACH_Get(side);
        const Skater* taker = c ? SKATER_Get(c->line[COACH_LINE_SLOT0 + 4]) : nullptr;
        if (taker && taker->controllerslot < 0 && (d.choice[side] < 0 || d.choice[side] >= 7))
            d.choice[side] = kComputerDraw;
    }
}

// On false, x and z are not written. True only means that the handle is in range: a player who has
// not entered a face-off since the reset gets 0, 0.
bool STRAT_GetFaceoffSpot(int handle, float* x, float* z) {
    if (handle < 0 || handle >= AI_SKATER_HANDLES)
        return false;
    *x = s_spot[handle][0];
    *z = s_spot[handle][1];
    return true;
}

void STRAT_ZonePlayStep(Coach* coach) {
    if (coach && !STRAT_GetRushLeader())
        STRAT_OrderPositionsB(coach);
}

// Picks the stoppage role, and the first case that fits wins. A face-off comes before everything
// else, then goalies are handled apart, then the skaters' cases run from goal to default.
void STRAT_RoleStoppage(RoleSlot* slot) {
    Skater* s = ROLES_SkaterOf(slot);
    tCanSkate* a = ROLES_ActorOf(slot);
    if (!s || !a)
        return;
    if (GAMESTATE_IsFaceoff()) {
        ROLES_Push(slot, 14);
        return;
    }
    const Skater* sc = scorer();
    if (AI_IsGoalie(s) || (s->role && s->role->position == 0)) {
        // The goalie who conceded is posed directly and gets no role pushed, so this choice is
        // made again on the next run. With an unknown scorer or a goal by his own side he goes on
        // to the push below.
        if (goalStoppage() && sc && sc->team != s->team) {
            if (auto* g = CLASS_cast<tGoalie*>(a))
                GOALIE_StoppagePose(g);
            return;
        }
        const auto* p = CLASS_cast<const tPlayer*>(a);
        ROLES_Push(slot, p && p->fightFlag ? 5 : 7);
        return;
    }
    // The order is the priority: a goal hides a fight, and a fight hides the end of the period.
    // Key 9 needs a real lead, so 3-2 gives 9 to the leading side, while 2-2 gives 13 to both.
    if (goalStoppage())
        ROLES_Push(slot, 8);
    else if (CLOCK_IsStopped() && GAME_GetShooter() == s->handle)
        ROLES_Push(slot, 15);
    else if (s->ownLineup && (s->ownLineup->flags & 0x10))
        ROLES_Push(slot, 14);
    else if (FIGHT_IsActive())
        ROLES_Push(slot, 4);
    else if (AI_MatchFlow().CheckPeriodEnd(0) == 0 && s->ownCoach && s->otherCoach &&
             s->ownCoach->goals > s->otherCoach->goals)
        ROLES_Push(slot, 9);
    else
        ROLES_Push(slot, 13);
}

// A save in progress is left to run; the position is updated only outside one.
void STRAT_RoleGoalieStoppage(RoleSlot* slot) {
    auto* g = CLASS_cast<tGoalie*>(ROLES_ActorOf(slot));
    if (g && !GOALIE_IsInSaveState(g))
        GOALIE_UpdatePosition(g);
}

void STRAT_RoleGoalReaction(RoleSlot* slot) {
    const Skater* s = ROLES_SkaterOf(slot);
    const Skater* sc = scorer();
    if (!s)
        return;
    // The scorer is tested first because he also passes the team test. An unknown scorer ends in
    // the last case, the same as a goal by the other side.
    if (sc == s)
        ROLES_Push(slot, 10);
    else if (sc && sc->team == s->team)
        ROLES_Push(slot, 11);
    else
        ROLES_Push(slot, 12);
}

void STRAT_RoleCelebrate(RoleSlot* slot) {
    tCanSkate* a = ROLES_ActorOf(slot);
    if (!mayAnimate(a))
        return;
    playStoppageAnim(a, ROLES_SkaterOf(slot), 229 + AIUTIL_Random(3));
}

void STRAT_RoleConcede(RoleSlot* slot) {
    tCanSkate* a = ROLES_ActorOf(slot);
    const Skater* s = ROLES_SkaterOf(slot);
    if (!mayAnimate(a) || !s || !s->role)
        return;
    // The cheap tests come first, and the search for a team-mate runs only if they leave him
    // alone. Being close to the boards spoils it only when he also faces them.
    bool alone = s->role->nearOctants == 0 && s->role->farOctants == 0 &&
                 !(AIOBJ_FacesBoards(a) && AIOBJ_IsNearBoardsWithin(a, 720.0f));
    if (alone) {
        // 518400 is 720 squared, the same reach as the boards test above, and the angle is 60
        // degrees. A team-mate found here switches the animation from 233 to 232.
        const CAIObject* mate =
            AIUTIL_FindNearestPlayer(a, AIOBJ_GetPosition(a), s->team, 518400.0f, kPi / 3.0f,
                                     AIOBJ_GetFacing(a), true, 0.0f);
        alone = mate == nullptr;
    }
    playStoppageAnim(a, s, alone ? 233 : 232);
}

void STRAT_RoleStoppageIdle(RoleSlot* slot) {
    tCanSkate* a = ROLES_ActorOf(slot);
    const Skater* s = ROLES_SkaterOf(slot);
    // Only players without a controller and with no assignment idle here, so a person's player is
    // not taken over by an animation.
    if (!a || !s || !s->role || a->controller >= 0 || s->role->assignment != 0)
        return;
    const SAIControl* c = AI_GetControlRecord(a->handle);
    const std::int32_t kind = c ? c->actionKind : 0;
    if (kind == 6 || kind == 9 || kind == 10 || !mayAnimate(a))
        return;
    playStoppageAnim(a, s, 570 + AIUTIL_Random(2));
}

// The spot is worked out once, on entry, and the later states only read it. If no position can be
// calculated he keeps the place where he stands.
void STRAT_EnterFaceoff(RoleSlot* slot) {
    const Skater* s = ROLES_SkaterOf(slot);
    if (!validHandle(s))
        return;
    float x = 0, z = 0;
    if (!FACEOFF_CalcTakerPosition(s, &x, &z)) {
        const CFVector3 p = AIOBJ_GetPosition(s->actor);
        x = p.x;
        z = p.z;
    }
    s_spot[s->handle][0] = x;
    s_spot[s->handle][1] = z;
    if (s->role)
        s->role->faceoffState = 0;
}

// State 0 is the approach, 1 waits for step 2, 2 repeats the stance and 3 is the draw, reached
// only by strategy position 4. The speed is zeroed on each run before the state is looked at.
void STRAT_RoleFaceoff(RoleSlot* slot) {
    Skater* s = ROLES_SkaterOf(slot);
    tCanSkate* a = ROLES_ActorOf(slot);
    if (!validHandle(s) || !a || !s->role)
        return;
    CPlayerRole* r = s->role;
    AI_Traj(a).SetSpeed(0.0f);
    const std::int32_t step = FACEOFF_GetSpotKind();
    const bool goalie = AI_IsGoalie(s) || r->position == 0;
    switch (r->faceoffState) {
    case 0:
        // The approach goes on only in step 1 and without the busy flag. Once either changes he is
        // put on the spot at once, even if he is still on his way.
        if (!readyFlag(s) && step == 1) {
            faceoffApproach(s, a, r);
            break;
        }
        placeAtSpot(s, a);
        readyStep(s);
        if (!goalie && s->ownCoach)
            ++s->ownCoach->faceoffWord;
        r->faceoffState = 1;
        break;
    case 1:
        // Goalies do not pass this test and stay in state 1 until the role is entered again.
        if (!goalie && step == 2)
            r->faceoffState = r->strategyPosition == 4 ? 3 : 2;
        break;
    case 2:
        readyStep(s);
        break;
    case 3: {
        const int team = s->team == 1 ? 1 : 0;
        const auto* biped = CLASS_cast<const tThinkingBiped*>(a);
        const bool positive = biped && biped->attacksPositive;
        const FaceoffRecord& f = MATCH().faceoff;
        // The try for an early draw waits until the timer is no higher than the team's own timing.
        // A failed roll is tried again on each later run that still meets this test.
        if (step == 5 && MATCH().faceofftiming[team] >= f.timer) {
            const int own = Skater::GetRating(s, 9, 0);
            const TeamLineup* other = s->otherLineup;
            const int opp = other && other->slot[4] ? Skater::GetRating(other->slot[4], 9, 0) : 0;
            const std::int32_t t = AITUNE_GetTeamInt(team);
            // The draws in this order: the team's, the ten, then the side.
            const std::int32_t roll = AIUTIL_Random(t);
            const std::int32_t bonus = AIUTIL_Random(10);
            // Ratings of 80 against 70 with a bonus of 5 give 10, so a roll below 10 succeeds.
            // With equal ratings a bonus of 8 leaves 3, and a bonus of 5 or less cannot win. A
            // missing opponent counts as rating 0.
            if (roll < own - opp - 5 + bonus) {
                const bool high = AIUTIL_Random(1000) > 499;
                // The pairs 5 and 1, 3 and 7, and 4 and 0 below are four apart in eight
                // directions, so each end of the rink gets the other's draw turned half round.
                AI_MatchFlow().ChooseFaceoffDraw(s, high ? (positive ? 5 : 1) : (positive ? 3 : 7));
            }
        } else if (step == 6 && (a->controller < 0 || f.timer < -15) && AIUTIL_Random(100) < 12) {
            // The hold is zero only during the call, which then chooses as if none were set, and
            // the saved value is put back afterwards.
            const std::int16_t hold = MATCH().faceoffhold;
            MATCH().faceoffhold = 0;
            AI_MatchFlow().ChooseFaceoffDraw(s, positive ? 4 : 0);
            MATCH().faceoffhold = hold;
        }
        break;
    }
    default:
        break;
    }
}

// The shooter waits 720 on his own side of centre: z is -720 when he attacks +z and 720 otherwise.
// Until the drop he is pinned there on each run, afterwards he skates there, and the role ends
// once he has the puck.
void STRAT_RoleShootoutShooter(RoleSlot* slot) {
    Skater* s = ROLES_SkaterOf(slot);
    tCanSkate* a = ROLES_ActorOf(slot);
    if (!s || !a)
        return;
    if (isCarrier(s)) {
        ROLES_Finish(slot);
        return;
    }
    const float z = -720.0f * dirOf(a);
    if (FACEOFF_IsWaitingForDrop()) {
        AITrajView v = AI_Traj(a);
        v.position[0] = 0.0f;
        v.position[2] = z;
        v.SetSpeed(0.0f);
        return;
    }
    AIOBJ_MoveTo(a, 0.0f, z, 1, 1, 1, puckActor(), 1.0f);
}

// Zone play: z is measured towards the attacked net (negated for a team
// attacking -z); x is the rink's own.

void STRAT_RoleBreakout(RoleSlot* slot) {
    Skater* s = ROLES_SkaterOf(slot);
    if (!s || !s->role)
        return;
    const Skater* carrier = AI_GetPuckCarrier();
    const int pos = s->role->strategyPosition;
    // Fails for the carrier himself, and for position 1 while nobody has the puck; both take key
    // 20 at the end. Inside the branch position 1 therefore has a carrier to ask about.
    if ((carrier || pos != 1) && carrier != s) {
        switch (pos) {
        case 1:
            ROLES_Push(slot, AI_IsGoalie(carrier) ? 22 : 20);
            break;
        case 2:
        case 3:
        case 6:
            ROLES_Push(slot, 22);
            break;
        case 4:
        case 5:
            ROLES_Push(slot, 21);
            break;
        default:
            break;
        }
        return;
    }
    ROLES_Push(slot, 20);
}

// The target lies 1056 ahead of where he is now, in his present lane, so it moves on with him. For
// posZ -2000 it is -944 in the team's view, which is z 944 for a side attacking -z.
void STRAT_RoleBreakoutSupport(RoleSlot* slot) {
    tCanSkate* a = ROLES_ActorOf(slot);
    Skater* s = ROLES_SkaterOf(slot);
    if (!a || !s || !s->role)
        return;
    const float dir = dirOf(a);
    const CFVector3 p = AIOBJ_GetPosition(a);
    AIOBJ_MoveTo(a, p.x, (s->role->posZ + 1056.0f) * dir, 3, 3, 4, puckActor(), 0.85f);
    PCAI_Decide(6, s->role, s, a);
}

// Position 4 covers the middle in front of his own net, the other player the side away from the
// puck. Both branches work in the team's view, and z is turned into rink z only in the final move.
void STRAT_RoleBreakoutDefence(RoleSlot* slot) {
    tCanSkate* a = ROLES_ActorOf(slot);
    const Skater* s = ROLES_SkaterOf(slot);
    if (!a || !s || !s->role)
        return;
    const float dir = dirOf(a);
    const float W = halfWidth();
    const float* pk = puckPos();
    const float side = pk[0] < 0.0f ? -1.0f : 1.0f;
    const bool taker = s->role->strategyPosition == 4;
    float x, z;
    int cls;
    float scale = 0.75f;
    // The absolute value makes this hold for both ends: the second branch is for a puck within 192
    // of either goal line or beyond it.
    if (std::fabs(pk[2]) <= RINK_GOALLINE - 192.0f) {
        if (taker) {
            x = 0.0f;
            z = -(RINK_GOALLINE - 1920.0f);
            cls = 1;
        } else {
            x = -side * (W - 240.0f);
            if (std::fabs(x - pk[0]) < 960.0f)
                x -= side * 720.0f;
            z = pk[2] * dir;
            cls = 2;
        }
    } else if (taker) {
        x = 0.0f;
        z = -(RINK_GOALLINE - 720.0f);
        cls = 1;
    } else {
        x = -side * W;
        if (std::fabs(x - pk[0]) < 720.0f)
            x -= side * 720.0f;
        // Each step of pressure moves him 120 further out: pressure 2 puts him 720 in front of his
        // own goal line.
        z = -(RINK_GOALLINE - (480.0f + 120.0f * static_cast<float>(pressureOf(s))));
        cls = 2;
    }
    AIOBJ_MoveTo(a, x, z * dir, cls, taker ? 0 : 3, 4, puckActor(), scale);
}

void STRAT_RoleBreakoutForward(RoleSlot* slot) {
    Skater* s = ROLES_SkaterOf(slot);
    if (!s || !s->role)
        return;
    const int pos = s->role->strategyPosition;
    int key = 25;
    if (pos == 6) {
        key = 23;
    } else if (pos == 2 || pos == 3) {
        const TeamLineup* l = s->ownLineup;
        const Skater* partner = l ? l->strategyPositions[pos == 2 ? 3 : 2] : nullptr;
        const Skater* last = nullptr;
        // The guard ends the walk after as many steps as there are handles, even if the list does
        // not end.
        int guard = AI_SKATER_HANDLES;
        for (const Skater* t = TEAMLIST_First(s->team, 0); t && guard-- > 0;
             t = TEAMLIST_Next(t, 0))
            last = t;
        // Of the pair 2 and 3 only the one who is last in the team list may take 24, and only
        // while his partner does not have it. Otherwise both could leave the same job; the rest
        // get 25.
        const bool lastOfList = l && last == s;
        if (partner && lastOfList && partner->role && partner->role->strategyKey != 24)
            key = 24;
    }
    // Stored because the partner's choice reads it.
    s->role->strategyKey = key;
    ROLES_Push(slot, key);
}

void STRAT_RoleBehindNet(RoleSlot* slot) {
    tCanSkate* a = ROLES_ActorOf(slot);
    const Skater* s = ROLES_SkaterOf(slot);
    if (!a || !s || !s->role)
        return;
    const int pos = s->role->strategyPosition;
    // The position can change while the role is on the stack, so it is checked on each run.
    if (pos != 1 && pos != 6) {
        ROLES_Finish(slot);
        return;
    }
    AIOBJ_CircleAroundNet(a, 2, 0.0f, -RINK_GOALLINE * dirOf(a), 960.0f, 960.0f, 1);
}

void STRAT_RoleBreakoutWinger(RoleSlot* slot) {
    tCanSkate* a = ROLES_ActorOf(slot);
    const Skater* s = ROLES_SkaterOf(slot);
    if (!a || !s || !s->role)
        return;
    const int pos = s->role->strategyPosition;
    if (pos != 2 && pos != 3) {
        ROLES_Finish(slot);
        return;
    }
    const float dir = dirOf(a);
    const Skater* leader = STRAT_GetRushLeader();
    const float leaderZ = leader && leader->role ? leader->role->posZ : 0.0f;
    const float leaderX = leader && leader->actor ? AIOBJ_GetPosition(leader->actor).x : 0.0f;
    if (leaderZ < -(RINK_GOALLINE - 192.0f)) {
        // With the leader close to or behind his own goal line, the winger circles 1296 in front
        // of it, plus 432 for each step of pressure: 1728 at pressure 1.
        const float z = 1296.0f - RINK_GOALLINE + 432.0f * static_cast<float>(pressureOf(s));
        AIOBJ_CircleAround(a, 1, AIOBJ_GetPosition(a).x, z * dir, 432.0f, 432.0f, 1);
        return;
    }
    const float W = halfWidth();
    float x = 0.0f;
    // A leader near the middle sends him 576 to the other side; a leader at 0, or none at all,
    // gives +576. With the leader out wide he takes the middle himself.
    if (std::fabs(leaderX) < 720.0f)
        x = leaderX > 0.0f ? -576.0f : 576.0f;
    if (x > W - 432.0f)
        x = W - 432.0f;
    if (x < -(W - 432.0f))
        x = -(W - 432.0f);
    const float* frame = AI_FrameForTeam(s->team);
    const float puckZ = frame ? frame[1] : 0.0f;
    const int cls = s->role->posZ - 768.0f < puckZ ? 3 : 2;
    AIOBJ_MoveTo(a, x, 0.0f, cls, 3, 4, puckActor(), 0.5f);
}

void STRAT_RoleStretch(RoleSlot* slot) {
    tCanSkate* a = ROLES_ActorOf(slot);
    const Skater* s = ROLES_SkaterOf(slot);
    if (!a || !s || !s->role)
        return;
    const float W = halfWidth();
    const float dir = dirOf(a);
    const CFVector3 pred = predictedPuck();
    float x = -(W - 144.0f);
    if (std::fabs(x - pred.x) < 960.0f)
        x += 720.0f * (x < pred.x ? -1.0f : 1.0f);
    // Limits the lane on the inner side only: he comes no further in than 432 from the -x boards.
    if (x > -(W - 432.0f))
        x = -(W - 432.0f);
    const Skater* leader = STRAT_GetRushLeader();
    const bool deep = leader && leader->role && leader->role->posZ < -(RINK_GOALLINE + 144.0f);
    // He stays ahead of the predicted puck. With the puck at -1000 in the team's view and pressure
    // 1 the target is -1000 + 240 + 1440 = 680; a leader behind his own net shortens the lead by
    // 336.
    const float z =
        pred.z * dir + 240.0f * static_cast<float>(pressureOf(s)) + (deep ? 1104.0f : 1440.0f);
    // 1327104 is 1152 squared, so no root is needed.
    const bool far = AIUTIL_DistSqToPoint(a, x, z * dir) > 1327104.0f;
    AIOBJ_MoveTo(a, x, z * dir, far ? 3 : 2, 3, 4, puckActor(), far ? 0.35f : 0.5f);
}

void STRAT_RoleNeutral(RoleSlot* slot) {
    Skater* s = ROLES_SkaterOf(slot);
    if (!s || !s->role)
        return;
    const int pos = s->role->strategyPosition;
    if (pos == 4 || pos == 5) {
        ROLES_Push(slot, 31);
        return;
    }
    s->role->strategyKey = 27;
    ROLES_Push(slot, 27);
}

void STRAT_RoleNeutralForward(RoleSlot* slot) {
    tCanSkate* a = ROLES_ActorOf(slot);
    Skater* s = ROLES_SkaterOf(slot);
    if (!a || !s || !s->role)
        return;
    const float dir = dirOf(a);
    const CFVector3 p = AIOBJ_GetPosition(a);
    const bool hold = RULES().ruleevent.offside != 0;
    // While offside is set, even the carrier does not head over the line but takes the onside
    // targets below.
    if (isCarrier(s) && !hold) {
        AIOBJ_MoveTo(a, p.x, (RINK_BLUELINE + 480.0f) * dir, 3, 3, 4, puckActor(), 0.75f);
        PCAI_Decide(7, s->role, s, a);
        return;
    }
    const float posZ = s->role->posZ;
    if (posZ < RINK_BLUELINE - 768.0f && !isCarrier(s)) {
        s->role->strategyKey = 28;
        ROLES_Push(slot, 28);
        return;
    }
    float x = p.x;
    float z = posZ > RINK_BLUELINE ? RINK_BLUELINE - 384.0f : RINK_BLUELINE - 336.0f;
    const float* pk = puckPos();
    // Keeps a lane of his own beside the puck: at x 400 with the puck at 100 he moves out to 1168.
    // The carrier is left out, as the puck is always near him.
    if (!isCarrier(s) && std::fabs(x - pk[0]) < 768.0f)
        x += x < pk[0] ? -768.0f : 768.0f;
    const float* frame = AI_FrameForTeam(s->team);
    const float puckZ = frame ? frame[1] : 0.0f;
    int cls = 2;
    float scale = 0.85f;
    // The cases run from over the line, who comes back to 576 short of it, through well ahead of
    // the puck to level with it. A player more than 480 behind the puck keeps the values set
    // above.
    if (posZ > RINK_BLUELINE) {
        cls = 3;
        scale = 0.35f;
        z = RINK_BLUELINE - 576.0f;
    } else if (posZ - puckZ > 480.0f) {
        cls = 1;
        scale = 0.75f;
    } else if (std::fabs(posZ - puckZ) <= 480.0f) {
        cls = 3;
        scale = 0.5f;
    }
    AIOBJ_MoveTo(a, x, z * dir, cls, 0, 4, puckActor(), scale);
    PCAI_Decide(7, s->role, s, a);
}

void STRAT_RoleBoardWingerSide(RoleSlot* slot) {
    const tCanSkate* a = ROLES_ActorOf(slot);
    if (a)
        ROLES_Push(slot, AIOBJ_GetPosition(a).x < 0.0f ? 30 : 29);
}

void STRAT_RoleBoardWinger(RoleSlot* slot) {
    tCanSkate* a = ROLES_ActorOf(slot);
    Skater* s = ROLES_SkaterOf(slot);
    // Takes the running instance and not the top, because a role may also run below the top and
    // the key must be its own.
    const RoleInstance* top = slot ? slot->current : nullptr;
    if (!a || !s || !s->role || !top)
        return;
    const float W = halfWidth();
    const float dir = dirOf(a);
    // Key 29 means the lane at -x, any other key the one at +x.
    float x = top->key == 29 ? -(W - 480.0f) : W - 480.0f;
    float z = RINK_BLUELINE;
    int cls = 3;
    // Uses the distance from centre without the attacking direction, so the limits are the same at
    // both ends.
    const float depth = std::fabs(AIOBJ_GetPosition(a).z);
    if (depth > RINK_BLUELINE) {
        x = AIOBJ_GetPosition(a).x;
        z = RINK_BLUELINE - 480.0f;
        cls = 3;
    } else if (depth > RINK_BLUELINE - 576.0f) {
        z = RINK_BLUELINE - 288.0f;
        cls = 2;
    }
    AIOBJ_MoveTo(a, x, z * dir, cls, 0, 4, puckActor(), 0.5f);
    PCAI_Decide(7, s->role, s, a);
}

void STRAT_RoleNeutralDefence(RoleSlot* slot) {
    tCanSkate* a = ROLES_ActorOf(slot);
    const Skater* s = ROLES_SkaterOf(slot);
    if (!a || !s || !s->role)
        return;
    const float dir = dirOf(a);
    const CFVector3 p = AIOBJ_GetPosition(a);
    float x = p.x < 0.0f ? -960.0f : 960.0f;
    const TeamLineup* l = s->ownLineup;
    const int pos = s->role->strategyPosition;
    const Skater* partner = l ? l->strategyPositions[pos == 4 ? 5 : 4] : nullptr;
    // When the partner is within 960 of the lane he moves out by another 960, from 960 to 1920, so
    // that the two do not share it.
    if (partner && partner->actor && std::fabs(AIOBJ_GetPosition(partner->actor).x - x) < 960.0f)
        x += x < 0.0f ? -960.0f : 960.0f;
    float z = 0.0f;
    // He trails the predicted puck by 1680, less 240 for each step of pressure: 1200 at pressure
    // 2. While offside is set he holds the centre line instead.
    if (RULES().ruleevent.offside == 0)
        z = predictedPuck().z * dir - (1680.0f - 240.0f * static_cast<float>(pressureOf(s)));
    // 1440000 is 1200 squared; beyond that distance the move uses the other class and scale.
    const bool far = AIUTIL_DistSqToPoint(a, x, z * dir) > 1440000.0f;
    AIOBJ_MoveTo(a, x, z * dir, far ? 3 : 2, 1, 1, puckActor(), far ? 0.75f : 0.85f);
}

void FACEOFFSTRAT_Reset() {
    std::memset(s_spot, 0, sizeof s_spot);
}

// Block 0 is s_spot itself, not a copy, so writing through it changes the spots in use. Any other
// index gives an empty block.
StateBlock FACEOFFSTRAT_State(int index) {
    return index == 0 ? StateBlock{&s_spot, sizeof s_spot} : StateBlock{};
}
