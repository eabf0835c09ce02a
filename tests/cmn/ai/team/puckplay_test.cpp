#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aisolver.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/shoot_machine.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/defence/nd_defense.h"
#include "cmn/ai/team/puckplay.h"
#include "cmn/ai/team/roles.h"
#include "cmn/shell/ctrlqueue.h"
#include "support/ai_world.h"
#include "support/fake_player_ai.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// A state that notes its operations under its name.
class NotingState : public CShootState {
public:
    NotingState(Calls& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    CShootState* chain = nullptr; // asked for by Enter, once
    void Exit(CShootMachine&) override { m_log.push_back(m_name + " exit"); }
    void Enter(CShootMachine& m) override {
        m_log.push_back(m_name + " enter");
        m.next = chain;
        chain = nullptr;
    }
    void Update(CShootMachine& m) override {
        m_log.push_back(m_name + " update " + std::to_string(m.owner->handle));
    }

private:
    Calls& m_log;
    std::string m_name;
};

class PuckPlay : public ::testing::Test {
protected:
    void SetUp() override {
        CTRL_SetMatch(&kCtrl);
        s_humans[0] = s_humans[1] = 0;
        CTRL_RecountControllers();
    }
    void TearDown() override {
        s_humans[0] = s_humans[1] = 0;
        CTRL_RecountControllers();
        CTRL_SetMatch(nullptr);
    }
    static void Humans(int side, int n) {
        s_humans[side] = n;
        CTRL_RecountControllers();
    }
    // The team's puck list, nearest first.
    static void List(int team, std::vector<std::pair<std::int32_t, float>> entries) {
        TeamListHead& head = TEAMLINEUP_Get(team)->lists[TEAMLIST_PUCK];
        head = TeamListHead();
        Skater* last = nullptr;
        for (const auto& [handle, dist] : entries) {
            Skater* s = SKATER_Get(handle);
            s->nodes[TEAMLIST_PUCK].next = -1;
            s->nodes[TEAMLIST_PUCK].distance = dist;
            (last ? last->nodes[TEAMLIST_PUCK].next : head.first) = handle;
            last = s;
            ++head.count;
        }
    }

    FakeAIWorld world;
    FakePlayerAI ai;
    static inline int s_humans[2] = {0, 0};
    // The human controllers per side, as the match's set-up would count them.
    struct HumanCount final : CtrlMatch {
        std::int32_t SideControllers(int side) override { return s_humans[side]; }
    };
    static inline HumanCount kCtrl;
};

TEST_F(PuckPlay, StepActionsTakesPendingChangesThenUpdatesSkatersOnly) {
    Calls log;
    NotingState a(log, "a"), b(log, "b"), c(log, "c");
    List(0, {{3, 100}, {18, 200}}); // 18 is team 0's goalie
    List(1, {{25, 50}});
    AIOBJ_Get(3)->shoot.current = &a;
    AIOBJ_Get(3)->shoot.next = &b;
    b.chain = &c; // b's Enter asks for c at once
    AIOBJ_Get(18)->shoot.next = &a;
    AIOBJ_Get(25)->shoot.current = &a;
    AIOBJ_Get(25)->shoot.next = nullptr;
    PUCKPLAY_StepActions();
    EXPECT_EQ(log, (Calls{"a exit", "b enter", "b exit", "c enter", "c update 3", "a update 25"}));
    EXPECT_EQ(AIOBJ_Get(3)->shoot.current, &c);
    EXPECT_EQ(AIOBJ_Get(3)->shoot.next, nullptr);
    EXPECT_EQ(AIOBJ_Get(18)->shoot.next, &a); // goalies are not stepped
}

TEST_F(PuckPlay, LoosePuckWalksEachTeamWithinThePursuitRadius) {
    const float r = 22.0f * 48.0f;
    List(0, {{4, 10}, {18, 20}, {5, 30}, {6, 40}, {7, r}, {8, r + 100}});
    List(1, {{21, 5}, {22, r - 1}});
    // Team 0 has a person whose one-timer request every computer mate takes.
    Humans(0, 1);
    COACH_Get(0)->oneTimerRequest = 2;
    AIOBJ_Get(5)->pickupDelay = 1; // cannot reach yet
    Calls log;
    NotingState busy(log, "busy");
    AIOBJ_Get(22)->shoot.current = &busy; // a shot under way
    AIOBJ_Get(22)->shoot.next = nullptr;
    PUCKPLAY_LoosePuck();
    // 18 is a goalie; the walk of team 0 ends at 7; 22 is busy with a shot.
    EXPECT_EQ(ai.Calls(),
              (Calls{"reception 4 kind 2 filter 0", "reception 6 kind 2 filter 0", "pickup 21"}));
}

TEST_F(PuckPlay, APuckMarkedOutOfPlayIsNeverChased) {
    List(0, {{4, 10}});
    PUCK_Get()->outofplay = 1000;
    PUCKPLAY_Dispatch();
    EXPECT_TRUE(ai.Calls().empty());
    PUCK_Get()->outofplay = 0;
    PUCKPLAY_Dispatch();
    EXPECT_EQ(ai.Calls(), Calls{"pickup 4"});
}

TEST_F(PuckPlay, NoChaseWhilePlayIsStopped) {
    List(0, {{4, 10}});
    GAME_SetStoppage();
    PUCKPLAY_Dispatch();
    EXPECT_TRUE(ai.Calls().empty());
}

// The carrier's one-timer: start frame 12, charge 7, power class 3.
class Carrier : public PuckPlay {
protected:
    void SetUp() override {
        PuckPlay::SetUp();
        plan.kind = 0;
        plan.endframe = 12.0f;
        plan.lastframe = 7.0f;
        plan.filterid = 3;
        carrier = AIOBJ_Get(4);
        carrier->solverNode = &plan;
        carrier->anim.playing = true;
        carrier->anim.frame = 12.6f;
        carrier->anim.endframe = 30.9f;
        PUCK_SetOwnerHandle(4);
        g_PuckPossession.frameswithpuck = 10; // carried long: no longer a reception
        GAME_SetStoppage();                   // the carrier's step runs in any play state
    }
    tISolverAnimData plan;
    CAIObject* carrier = nullptr;
};

TEST_F(Carrier, PlannedMoveStartsExactlyOnItsFrame) {
    PUCKPLAY_Dispatch();
    EXPECT_EQ(ai.Calls(), (Calls{"shot 4 class 3 charge 8.0", "followup 4"}));
    EXPECT_EQ(carrier->pickupDelay, 30 - 12);
}

TEST_F(Carrier, OneFrameLateItWaitsForTheNextPlan) {
    carrier->anim.frame = 13.0f;
    PUCKPLAY_Dispatch();
    EXPECT_TRUE(ai.Calls().empty());
    EXPECT_EQ(carrier->solverNode, &plan);
    EXPECT_EQ(carrier->pickupDelay, 0);
}

TEST_F(Carrier, ChargeRisesOnlyBelowNineAndWithoutAReception) {
    struct Case {
        float lastframe;
        bool receiving;
        const char* shot;
    } const cases[] = {
        {8.5f, false, "shot 4 class 3 charge 9.5"},
        {9.0f, false, "shot 4 class 3 charge 9.0"},
        {7.0f, true, "shot 4 class 3 charge 7.0"},
    };
    for (const Case& c : cases) {
        ai.Clear();
        PUCK_SetOwnerHandle(4); // the last shot released it
        g_PuckPossession.frameswithpuck = 10;
        carrier->receiving = c.receiving;
        plan.lastframe = c.lastframe;
        PUCKPLAY_Carrier();
        ASSERT_FALSE(ai.Calls().empty());
        EXPECT_EQ(ai.Calls()[0], c.shot);
    }
}

TEST_F(Carrier, WithoutAnAnimationThePlanIsDropped) {
    carrier->anim.playing = false;
    PUCKPLAY_Dispatch();
    EXPECT_EQ(carrier->solverNode, nullptr);
    EXPECT_TRUE(ai.Calls().empty());
}

TEST_F(Carrier, WithoutAPlanOnlyAHumanSideAsksForAReception) {
    carrier->solverNode = nullptr;
    COACH_Get(0)->oneTimerRequest = 1;
    PUCKPLAY_Dispatch();
    EXPECT_TRUE(ai.Calls().empty());
    Humans(0, 1);
    PUCKPLAY_Dispatch();
    EXPECT_EQ(ai.Calls(), Calls{"reception 4 kind 1 filter 0"});
    // A pickup has no move of its own to start: the same as no plan.
    ai.Clear();
    plan.kind = 1;
    carrier->solverNode = &plan;
    COACH_Get(0)->oneTimerRequest = 0;
    PUCKPLAY_Dispatch();
    EXPECT_TRUE(ai.Calls().empty());
    EXPECT_EQ(carrier->solverNode, &plan);
}

TEST_F(Carrier, AGoalieCarrierIsLeftToTheGoalieCode) {
    PUCK_SetOwnerHandle(18);
    AIOBJ_Get(18)->solverNode = &plan;
    AIOBJ_Get(18)->anim = carrier->anim;
    Humans(0, 1);
    COACH_Get(0)->oneTimerRequest = 1;
    PUCKPLAY_Dispatch();
    EXPECT_TRUE(ai.Calls().empty());
}

TEST_F(PuckPlay, ThreatMasksByOctantAndRadius) {
    // Team 0's skater 4 at the origin facing +z; team 1's players around him.
    auto place = [](std::int32_t h, float x, float z, float facing) {
        SKATER_Get(h)->position[0] = x;
        SKATER_Get(h)->position[2] = z;
        AIOBJ_Get(h)->facing = facing;
        AI_TakeRecordPlacement(AIOBJ_Get(h)); // the records lead, as after a restore
    };
    const float pi = 3.14159265f;
    place(4, 0, 0, 0);
    place(21, 0, 100, 0);   // ahead, inner
    place(22, 300, 0, 0);   // at his right (octant 2), outer
    place(23, 0, -300, pi); // behind, facing away from him: he is behind that one too
    place(24, 0, -300, 0);  // behind but facing him: counts
    place(38, -100, 0, 0);  // a goalie never counts
    place(25, 0, 600, 0);   // beyond the outer radius
    List(1, {{21, 0}, {22, 0}, {23, 0}, {38, 0}, {25, 0}});
    ThreatMasks m = AI_ThreatMasks(AIOBJ_Get(4), 400, 150);
    EXPECT_EQ(m.inner, 1u << 0);
    EXPECT_EQ(m.outer, 1u << 2);
    List(1, {{24, 0}});
    m = AI_ThreatMasks(AIOBJ_Get(4), 400, 150);
    EXPECT_EQ(m.outer, 1u << 4);
    // A left-handed player reads his octants mirrored.
    SKATER_Get(4)->hand = 1;
    List(1, {{22, 0}});
    EXPECT_EQ(AI_ThreatMasks(AIOBJ_Get(4), 400, 150).outer, 1u << 6);
    // On the inner radius is near; on the outer one is nothing.
    SKATER_Get(4)->hand = 0;
    place(21, 0, 150, 0);
    place(22, 400, 0, 0);
    List(1, {{21, 0}, {22, 0}});
    m = AI_ThreatMasks(AIOBJ_Get(4), 400, 150);
    EXPECT_EQ(m.inner, 1u << 0);
    EXPECT_EQ(m.outer, 0u);
}

TEST_F(PuckPlay, RoleStackHelpers) {
    ROLES_Init(ROLES_DEFINITIONS, ROLES_INSTANCES, ROLES_SLOTS, nullptr, nullptr);
    ROLES_RegisterAll();
    CAIObject* p = AIOBJ_Get(4);
    Skater* s = SKATER_Get(4);
    CPlayerRole* role = ROLE_Get(4);
    role->strategy = ROLES_CreateSlot(role, 0);
    RoleSlot* slot = role->strategy;
    ASSERT_NE(slot, nullptr);
    s->status = 2;
    AI_PushActionState(p);
    s->status = 1;
    AI_PushActionState(p);
    ASSERT_EQ(slot->top->key, 1);
    EXPECT_EQ(slot->top->below->key, 2);
    const std::pair<std::int32_t, std::int32_t> modes[] = {{2, 66}, {6, 66}, {3, 85},
                                                           {4, 85}, {1, 47}, {5, 47}};
    for (const auto& [code, state] : modes) {
        g_TeamAIStrategyCode = code;
        AI_PushModeAction(p);
        EXPECT_EQ(slot->top->key, state) << code;
        ROLES_Finish(slot); // back to the two roles below
        ROLES_Update();
        EXPECT_EQ(slot->top->key, 1);
    }
    MATCH().clockstopped = 1; // an attempt runs
    g_TeamAIStrategyCode = 2;
    AI_PushModeAction(p);
    EXPECT_EQ(slot->top->key, 47);
    EXPECT_EQ(slot->top->below->key, 1);
    AI_SetQueueSkipFlag(p);
    EXPECT_EQ(slot->top->finished, 0);
    s->status = 0;
    AI_SetQueueSkipFlag(p);
    EXPECT_EQ(slot->top->finished, 1);
    ROLES_Shutdown();
    role->strategy = nullptr;
}

} // namespace
