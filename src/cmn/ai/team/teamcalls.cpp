/*
 * Plugs the team-level code into the AI core: one object implements the core's interface and hands
 * each call on to the roles, defence, bench, shot, goalie, pass or check code. Control comes from
 * the core through the installed pointer, so the core needs no knowledge of these modules. The
 * object holds no data of its own; what a call changes lives in the module it reaches. Apart from
 * rebound control, which is worked out here, the methods add next to no logic.
 */
#include "cmn/ai/team/teamcalls.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/lineartable.h"
#include "cmn/ai/core/teamcalls.h"
#include "cmn/ai/team/bench.h"
#include "cmn/ai/team/defence/defence.h"
#include "cmn/ai/team/defence/nd_defense.h"
#include "cmn/ai/team/goalie/goaliepose.h"
#include "cmn/ai/team/goalie/goalieshot.h"
#include "cmn/ai/team/linechg.h"
#include "cmn/ai/team/offence/cpass.h"
#include "cmn/ai/team/offence/shot.h"
#include "cmn/ai/team/referee.h"
#include "cmn/ai/team/roles.h"
#include "cmn/ai/team/tacass.h"

namespace {
class TeamAI final : public AITeamAI {
public:
    void ResetRoles() override {
        // The order matters: the role tables and the two callbacks are handed over first, and the
        // roles are then registered on that base.
        ROLES_Init(ROLES_DEFINITIONS, ROLES_INSTANCES, ROLES_SLOTS, ROLES_GetSituation,
                   ROLES_TestExit);
        ROLES_RegisterAll();
    }
    RoleSlot* CreateRoleStack(CPlayerRole* owner) override { return ROLES_CreateSlot(owner, 0); }
    void PopRolesAbove(RoleSlot* slot) override { ROLES_PopAbove(slot); }
    void CreateDefence() override { DEFENCE_Create(); }
    void DestroyDefence() override { DEFENCE_Destroy(); }
    void ResetDefence() override { DEFENCE_Reset(); }
    // The caller's flag picks the rule: attacking and defending teams have separate tests for
    // whether this skater may change.
    bool DefenceAllowsChange(const Skater* s, bool attacking) override {
        return attacking ? DEFENCE_CanChangeAttacking(s) : DEFENCE_CanChangeDefending(s);
    }
    void InitReferee() override { REFEREE_Init(); }
    void DrainEnergy(CAIObject* actor) override { LINECHG_DrainEnergy(actor); }
    std::int32_t ClassifyShotPosition(const CAIObject* actor) override {
        return SHOT_ClassifyPosition(actor);
    }
    std::int32_t ChooseDumpTarget(const CAIObject* actor) override {
        return SHOT_ChooseDumpTarget(actor);
    }
    std::int32_t ChooseZoneTarget(const CAIObject* actor) override {
        return SHOT_ChooseZoneTarget(actor);
    }
    void ComeOnIce(CAIObject* actor) override { TACASS_ComeOnIce(actor); }
    void LeaveIce(CAIObject* actor) override { TACASS_LeaveIce(actor); }
    void PursueCheckTarget(CAIObject* actor) override { TACASS_PursueCheckTarget(actor); }
    void UpdateBenches() override { BENCH_Update(); }
    void EnterFromBench(Skater* s) override { BENCH_EnterFromBench(s); }
    void LeavePenaltyBox(Skater* s) override { BENCH_LeavePenaltyBox(s); }
    bool GoalieAcceptsCatch(const tGoalie* goalie) override { return GOALIE_AcceptsCatch(goalie); }
    bool GoalieIsSaving(const tGoalie* goalie) override { return GOALIE_IsSaving(goalie); }
    void ClearGoalieContacts() override { GOALIE_ClearPendingContacts(); }
    float ReboundControlChance(const CAIObject* goalie, float puckSpeed) override {
        // Without a model or either of its tables the chance is 0. Otherwise one table is read at
        // the puck's speed, the other at the goalie's rating, and the sum is scaled: 0.3 and 0.2
        // with a scale of 1.5 give 0.75. The result is not clamped here, so the tables and the
        // scale set its range.
        const GoalieSaveModel* m = GOALIESHOT_GetModel();
        if (!m || !m->reboundSpeedTable || !m->reboundRatingTable)
            return 0;
        const float rating = static_cast<float>(CAIObject::GetRating(goalie, 8, 0));
        return (m->reboundSpeedTable->Evaluate(puckSpeed) +
                m->reboundRatingTable->Evaluate(rating)) *
               AI_GetTuning().ReboundControlScale;
    }
    void PassTaken(CAIObject* taker) override { PASS_OnPuckTaken(taker); }
    void PassEvent(std::int32_t cause, CAIObject* actor) override {
        PASS_OnPuckEvent(cause, actor);
    }
};
// It has static storage, so the pointer given to the core stays valid after the connecting call
// returns, and connecting again after a disconnect reuses the same object.
TeamAI s_teamAI;
} // namespace

void AI_ConnectTeamAI() {
    AI_SetTeamAI(&s_teamAI);
}

void AI_DisconnectTeamAI() {
    AI_SetTeamAI(nullptr);
}
