/*
 * Forwards the calls that lower layers make through the AIMatchFlow interface to the match-level
 * functions that carry them out. One object without state serves the whole program: connecting
 * hands its address down, and disconnecting hands down null. The lower layers thus depend on the
 * interface alone and not on the rules, foul or face-off modules.
 */
#include "cmn/ai/match/flowcalls.h"

#include "cmn/ai/core/flowcalls.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/faceoff.h"
#include "cmn/ai/match/foul.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/goal.h"
#include "cmn/ai/match/injury.h"
#include "cmn/ai/match/matchend.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/match/situation.h"
#include "cmn/ai/team/teamcalls.h"

namespace {
class Flow final : public AIMatchFlow {
public:
    void SwitchControlToCarrier(std::int32_t player) override {
        GAME_SwitchControlToCarrier(player);
    }
    void PuckInNet(std::int32_t net) override { GOAL_OnPuckInNet(net); }
    void PuckTouched(Skater* player) override { RULES_OnPuckTouched(player); }
    void NoteTeamPossession(Skater* taker) override { GAME_NoteTeamPossession(taker); }
    void NotePuckReleased() override { GAME_NotePuckReleased(); }
    void SignalInfraction(Skater* player, std::int32_t reason, std::int32_t flags) override {
        RULES_SignalInfraction(player, reason, flags);
    }
    void SetSavePair(std::int32_t goalie, std::int32_t shooter, std::int32_t sticky) override {
        SITUATION_SetSavePair(goalie, shooter, sticky);
    }
    int InjuryOnContact(Skater* checker, Skater* victim, const ContactRecord& contact) override {
        return INJURY_OnContact(checker, victim, contact);
    }
    int JudgeFoul(Skater* checker, const ContactRecord& contact, int injury) override {
        return FOUL_Judge(checker, contact, injury);
    }
    int CheckPeriodEnd(int extra) override { return GAMEFLOW_CheckPeriodEnd(extra); }
    void PlaceFaceoffPuck() override { FACEOFF_PlacePuck(); }
    void RefereeDrop() override { FACEOFF_RefereeDrop(); }
    void SetRefereeReady() override { FACEOFF_SetRefereeReady(); }
    void StartFaceoffStance(Skater* taker) override { TFACE_StartStance(taker); }
    void ChooseFaceoffDraw(Skater* taker, int octant) override { TFACE_ChooseDraw(taker, octant); }
    // The handle is dropped because the whistle request takes no player: it decides from the state
    // of the match whether a whistle may go.
    void GoalieLeaves(std::int32_t) override { GAMEFLOW_RequestGoalieWhistle(); }
};
// Static lifetime keeps the address valid for as long as the flow stays connected.
Flow s_flow;
} // namespace

void AI_ConnectMatchFlow() {
    AI_SetMatchFlow(&s_flow);
    AI_ConnectTeamAI(); // the match flow runs the team AI
}

void AI_DisconnectMatchFlow() {
    // Null selects the default flow. The team AI is taken down too, because connecting the match
    // flow also connected it.
    AI_SetMatchFlow(nullptr);
    AI_DisconnectTeamAI();
}
