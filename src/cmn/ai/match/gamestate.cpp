#include "cmn/ai/match/gamestate.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/coach.h"
#include "cmn/ai/team/offence/offcoach.h"
#include "cmn/ai/team/referee.h"
#include "cmn/render_zqgl/actors/renderactor.h"

namespace {
// The face-off flag bytes of every player of the shift.
void SetShiftFlags(std::uint8_t value) {
    const AIActorList& list = AI_GetActorList();
    for (int i = 0; i < list.count && i < 14; ++i)
        if (CAIObject* a = list.actors[i])
            a->offIce = a->offIce2 = value;
}
} // namespace

void AI_FaceoffPrepare() {}
void AI_FaceoffSetup() {
    // A reception cut short by the whistle must not judge the next one.
    for (int h = 0; h < AI_SKATER_HANDLES; ++h)
        SKATER_Get(h)->receptionTick = -1;
    ENGINE_SetFaceoffFlags();
    COACH_PullGoalieAtFaceoff(COACH_Get(0));
    COACH_PullGoalieAtFaceoff(COACH_Get(1));
}
void AI_ResumeAfterWhistle() {}
// The attempt starts with nobody's touch on the puck, so the shooter's first
// touch counts for the attempt (a touch after someone else's does not).
void AI_ReleaseShooter() {
    GAME_ClearLastTouch();
}
void AI_ShooterClean() {}
void AI_FightClean() {}
void AI_OvertimePrepare(int) {}
void AI_PenaltyBox() {
    PENALTY_Assess();
}
void AI_NewGameSetup() {
    AI_PlaceNewGameLineups();
}
// Penalties end with the game's play: a player still in the box (or back from
// it) must be free to shoot, or his attempt never starts. A call made in the
// last seconds is assessed first (logged and counted with the game it was
// called in) and ends with the others; left to the whistle's own assessment,
// which comes after this set-up, it would send a shooter to the box.
void AI_ShootoutSetup() {
    PENALTY_Assess();
    PENALTY_EndAll();
}
void AI_ResetShootoutLineups() {
    AI_Trace("AI_ResetShootoutLineups");
}
void AI_PenaltyShotSetup() {}
void AI_ResetStoppage() {}
void AI_HideCrowdActor() {
    AI_SetAnimMode(AI_HANDLE_CROWD, 0);
    CRenderActorList* list = RENDER_GetActorList();
    if (CRenderActor* crowd = list ? list->Get(AI_HANDLE_CROWD) : nullptr)
        crowd->flags &= std::uint8_t(~2u); // the shown flag
}

bool LINECHG_IsChangePending() {
    return false;
}

void AI_FillStoppageSummary(StoppageSummary* r) {
    if (!r)
        return;
    const tPuck* puck = PUCK_Get();
    if (puck)
        for (int i = 0; i < 3; ++i)
            r->puck[i] = puck->position[i];
    const Skater* inNet[2] = {COACH_Get(0)->goalieInNet, COACH_Get(1)->goalieInNet};
    if (!inNet[0] && !inNet[1]) {
        r->netflag = 0;
    } else if (!inNet[0] || !inNet[1]) {
        // Only one net kept: nothing to show when the puck lies at the other end.
        const Skater* g = inNet[0] ? inNet[0] : inNet[1];
        r->netflag = puck && (g->position[2] > 0) != (puck->position[2] > 0) ? 0 : 1;
    } else {
        r->netflag = 1;
    }
    // A crowd at one net: skaters of both line-ups stand in front of the net
    // of the team that touched the puck last (its zones 2 and 3).
    const std::int32_t side = RULES().ruleevent.team;
    bool near[2] = {false, false};
    for (int team = 0; team < 2; ++team) {
        const TeamLineup* lineup = TEAMLINEUP_Get(team);
        for (int slot = 1; lineup && slot < 7 && !near[team]; ++slot) {
            const Skater* s = lineup->slot[slot];
            if (!s || AI_IsGoalie(s))
                continue;
            const std::int32_t zone = RULES_GetPlayerZone(s, side == 0 || side == 1 ? side : -1);
            near[team] = zone == 2 || zone == 3;
        }
    }
    r->positions = near[0] && near[1] ? 1 : 0;
}

void AI_Whistle() {
    COACH_ReplaceBeatenGoalie();
}
void AI_StoppageReset() {
    // A stoppage the rules did not call (a period's end, a restore, a
    // scripted one) still tells the referee; one they called already did.
    const std::uint8_t ref = REFEREE_GetState();
    if (ref != REF_TO_SPOT && ref != REF_TO_CENTRE)
        REFEREE_OnStoppage(GAMESTATE_GetStoppageReason());
}
void AI_NewGameReset() {
    REFEREE_OnStoppage(2);
}
void AI_ResetNets() {
    ENGINE_ResetNets();
}
void RULES_SetChecking(bool) {}

// With the line-ups placed, each team's face-off references start again
// from its taker's slot.
void AI_ResetFaceoffHelpers() {
    for (int team = 0; team < 2; ++team) {
        if (Coach* c = COACH_Get(team)) {
            c->ClearFaceoffState();
            c->LatchSlotFour();
        }
    }
}

void AI_RefereeDropPuck() {
    REFEREE_DropForFaceoff(AI_GetReferee());
}

// The players of the shift take no part in play from the face-off set-up to
// the drop: player collisions and the puck's contact pass leave them out.
void ENGINE_SetFaceoffFlags() {
    SetShiftFlags(1);
}

void ENGINE_ClearFaceoffFlags() {
    SetShiftFlags(0);
    if (tPuckActor* puck = AI_GetPuck())
        puck->offIce = 0;
}

// With the draw decided play goes on: both teams leave the neutral freeze of
// a new game and the chaser hold of a restore, and the winner's team attacks.
void COACH_FinishFaceoff() {
    for (int team = 0; team < 2; ++team) {
        if (Coach* c = COACH_Get(team))
            c->ClearFaceoffState();
        if (TeamLineup* l = TEAMLINEUP_Get(team))
            l->flags &= static_cast<std::uint8_t>(~(8u | 16u));
    }
    const Skater* winner = SKATER_Get(MATCH().draw.winner);
    if (Coach* c = winner ? COACH_Get(winner->team) : nullptr)
        AI_SetTeamInPossession(c);
    AI_ReleaseHeldGlides();
}

// The restart placement leaves each skater gliding on a looping request, which
// never ends by itself; at the drop they skate off where their roles send them.
void AI_ReleaseHeldGlides() {
    for (int h = 0; h < AI_HANDLE_REFEREE; ++h) {
        CAIObject* a = AI_GetObject(h);
        CAIStateMachine* m = AI_GetStateMachine(h);
        if (!a || a->kind != 0 || !a->skater || !AI_IsOnIce(a->skater) || !m ||
            m->current != CPlayAnimState::Get())
            continue;
        const AICurrentAnim cur = AI_GetCurrentAnim(a);
        if (cur.has && (cur.nodeFlags & 0x10u))
            m->ChangeToIdle();
    }
}
