#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aicore.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/prediction.h"
#include "cmn/ai/core/stratpos.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/match/faceoff.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/defence/nd_defense.h"
#include "cmn/ai/team/offence/stratoff_rush.h"
#include "cmn/ai/team/roles.h"
#include "cmn/ai/team/strat_faceoff.h"
#include "cmn/ai/team/tacass.h"
#include "support/ai_world.h"
#include "support/program_tick.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

namespace {

constexpr float G = 4176.0f;

// A match on the program's tick with both teams' lines on the ice: the
// goalie in position 0, skaters team x 20 + 0..4 in positions 1..5 (the
// centre, position 4, skater 3), each also in the strategy position of his
// line position.
class Strategy : public ::testing::Test {
protected:
    Strategy() : world(777) {
        program = std::make_unique<ProgramTick>(world);
        for (int team = 0; team < 2; ++team) {
            Coach* c = COACH_Get(team);
            for (int pos = 0; pos <= 5; ++pos) {
                Skater* s = SKATER_Get(team * 20 + (pos == 0 ? 18 : pos - 1));
                c->PutOnIce(s, pos);
                STRAT_SetPosition(s, c, pos);
                // The restart placement puts the on-ice table's players on.
                AI_SetOnIcePlayer(team * 6 + pos, s, pos);
            }
        }
    }
    ~Strategy() override { g_TeamAIStrategyCode = 0; }
    static RoleSlot* Slot(int h) { return ROLES_SlotOf(h); }
    static void Run(int h) { ROLES_Run(Slot(h)); }
    static std::array<std::int32_t, 5> Keys(const Coach* c) {
        std::array<std::int32_t, 5> k{};
        for (int pos = 2; pos <= 6; ++pos)
            k[pos - 2] = STRAT_GetAssigned(c, pos);
        return k;
    }
    FakeAIWorld world;
    std::unique_ptr<ProgramTick> program;
};

TEST_F(Strategy, SetPlaysAssignByFamilyDepthAndPowerPlay) {
    Coach* c = COACH_Get(0);
    TeamLineup* l = TEAMLINEUP_Get(0);
    // Position 6 gets a skater too; position 1 the leader.
    Skater* leader = SKATER_Get(5);
    // Skaters off the ice hold no line position of the goalie's.
    leader->role->position = 1;
    SKATER_Get(6)->role->position = 6;
    STRAT_SetPosition(leader, c, 1);
    STRAT_SetPosition(SKATER_Get(6), c, 6);
    STRAT_SetRushLeader(leader);
    l->strategyPositions[3]->hand = 0;
    const struct {
        std::int32_t strategy;
        bool pp;
        float depth, x;
        std::array<std::int32_t, 5> keys; // positions 2..6
    } cases[] = {
        // Family A: deep leader within 720 of the middle, 4 last takes 53.
        {1, false, G - 300.0f, 500.0f, {49, 48, 53, 54, 56}},
        {5, true, G - 300.0f, -500.0f, {49, 48, 53, 54, 56}}, // 5 is family A on the PP
        {4, true, G - 300.0f, 500.0f, {89, 90, 92, 93, 89}},  // 4 is family C
        {4, false, G - 300.0f, 500.0f, {87, 86, 90, 92, 89}},
        {3, false, G - 1000.0f, 1000.0f, {88, 86, 91, 92, 89}},
        {2, false, G - 3000.0f, 1000.0f, {67, 69, 71, 74, 70}}, // the leader cycles
        {6, true, G - 300.0f, 500.0f, {69, 74, 73, 72, 70}},
    };
    for (const auto& k : cases) {
        g_TeamAIStrategyCode = k.strategy;
        c->skatersAllowed = k.pp ? 5 : 4;
        COACH_Get(1)->skatersAllowed = 4;
        leader->role->posZ = k.depth;
        AI_Traj(leader->actor).position[0] = k.x;
        STRAT_RunSetPlays(c);
        EXPECT_EQ(Keys(c), k.keys) << k.strategy << " " << k.pp << " " << k.depth;
    }
    // An empty position takes no key and the others are still assigned.
    g_TeamAIStrategyCode = 1;
    c->skatersAllowed = 4;
    leader->role->posZ = G - 300.0f;
    AI_Traj(leader->actor).position[0] = 500.0f;
    l->strategyPositions[5] = nullptr;
    STRAT_RunSetPlays(c);
    EXPECT_EQ(Keys(c), (std::array<std::int32_t, 5>{49, 48, 53, -1, 56}));
}

TEST_F(Strategy, ASetPlayRoleFollowsItsStrategyKey) {
    g_TeamAIStrategyCode = 1;
    Skater* s = SKATER_Get(0);
    RoleSlot* slot = Slot(0);
    ROLES_PopAbove(slot);
    ROLES_Push(slot, 47);
    s->role->strategyKey = 49;
    STRAT_RoleFamilyDispatch(slot);
    EXPECT_EQ(slot->top->key, 49);
    // A new key: the old role leaves at the next check and the dispatcher,
    // the top again, pushes the new one.
    s->role->strategyKey = 52;
    ROLES_Update();
    ASSERT_EQ(slot->top->key, 47);
    STRAT_RoleFamilyDispatch(slot);
    EXPECT_EQ(slot->top->key, 52);
    // Another family's strategy: the dispatcher finishes.
    g_TeamAIStrategyCode = 3;
    ROLES_PopAbove(slot);
    ROLES_Push(slot, 47);
    STRAT_RoleFamilyDispatch(slot);
    ROLES_Update();
    EXPECT_FALSE(ROLES_Contains(slot, 47));
}

TEST_F(Strategy, TheFaceoffRolePlacesPlayersCountsSkatersAndTheTakerDraws) {
    ASSERT_TRUE(program->RunUntilState(GAME_STATE_FACEOFF));
    program->Tick();
    for (int h : {0, 3, 18, 23, 38})
        EXPECT_TRUE(ROLES_Contains(Slot(h), 14)) << h;
    // The line-up is set: every participant is placed at his spot; only
    // skaters are counted.
    MATCH().faceoff.phase = 2;
    for (int team = 0; team < 2; ++team) {
        COACH_Get(team)->faceoffWord = 0;
        for (int h : {team * 20 + 18, team * 20 + 0, team * 20 + 1, team * 20 + 2, team * 20 + 3,
                      team * 20 + 4}) {
            ROLE_Get(h)->faceoffState = 0;
            Run(h);
            float x = 0, z = 0;
            ASSERT_TRUE(STRAT_GetFaceoffSpot(h, &x, &z));
            EXPECT_EQ(AIOBJ_GetPosition(AIOBJ_Get(h)).x, x) << h;
            EXPECT_EQ(AIOBJ_GetPosition(AIOBJ_Get(h)).z, z) << h;
        }
        EXPECT_EQ(COACH_Get(team)->faceoffWord, 5) << team;
    }
    // The centre becomes the taker; at the drop he acts (a fixed seed).
    Run(3);
    ASSERT_EQ(ROLE_Get(3)->faceoffState, 3);
    SKATER_Get(3)->current[9] = 100;
    SKATER_Get(23)->current[9] = 50;
    MATCH().faceoff.phase = 5;
    MATCH().faceoff.timer = 0;
    MATCH().faceofftiming[0] = 10;
    MATCH().draw.direction[0] = 0;
    const std::uint32_t before = AIUTIL_GetRandomCalls();
    Run(3);
    EXPECT_EQ(AIUTIL_GetRandomCalls() - before, 3u); // the team's draw, the ten, the side
    const int d = MATCH().draw.direction[0];
    EXPECT_TRUE(d == 1 || d == 7 || d == 3 || d == 5) << d;
    // Below the drop counter he waits.
    MATCH().faceofftiming[1] = -5;
    MATCH().faceoff.timer = 0;
    ROLE_Get(23)->faceoffState = 3;
    const std::uint32_t calls = AIUTIL_GetRandomCalls();
    Run(23);
    EXPECT_EQ(AIUTIL_GetRandomCalls(), calls);
}

TEST_F(Strategy, GoalReactionsSplitScorerMatesAndTheOtherTeam) {
    ASSERT_TRUE(program->RunUntilState(GAME_STATE_LIVE));
    g_GameFlow.state = GAME_STATE_STOPPAGE;
    g_GameFlow.reason = 9;
    GAME_SetStoppage();
    GAME_SetRulePlayer(2);
    const struct { int handle, key; } cases[] = {{2, 10}, {0, 11}, {4, 11}, {21, 12}, {24, 12}};
    for (const auto& c : cases) {
        ROLES_PopAbove(Slot(c.handle));
        Run(c.handle);
        EXPECT_TRUE(ROLES_Contains(Slot(c.handle), 8)) << c.handle;
        EXPECT_TRUE(ROLES_Contains(Slot(c.handle), c.key)) << c.handle;
    }
}

TEST_F(Strategy, AShootoutShooterFinishesWhenHeReceivesThePuck) {
    ASSERT_TRUE(program->RunUntilState(GAME_STATE_LIVE));
    g_GameFlow.state = GAME_STATE_STOPPAGE;
    g_GameFlow.reason = 33;
    GAME_SetStoppage();
    MATCH().clockstopped = 1;
    GAME_SetShooter(3);
    ROLES_PopAbove(Slot(3));
    Run(3);
    ASSERT_TRUE(ROLES_Contains(Slot(3), 15));
    EXPECT_EQ(Slot(3)->top->finished, 0);
    AI_SetPuckCarrier(SKATER_Get(3));
    Run(3);
    EXPECT_EQ(Slot(3)->top->key, 15);
    EXPECT_EQ(Slot(3)->top->finished, 1);
    ROLES_Update();
    EXPECT_FALSE(ROLES_Contains(Slot(3), 15));
    MATCH().clockstopped = 0;
}

TEST_F(Strategy, OffensivePressureBringsTheNeutralZoneDefenceNearerThePuck) {
    ASSERT_TRUE(program->RunUntilState(GAME_STATE_LIVE));
    const int h = 3; // strategy position 4
    Skater* s = SKATER_Get(h);
    RoleSlot* slot = Slot(h);
    PUCK_Get()->position[2] = 0.0f;
    PUCK_Get()->velocity[2] = 0.0f;
    RULES().ruleevent.offside = 0;
    float z[2];
    for (int i = 0; i < 2; ++i) {
        s->ownCoach->activeStrategy.offensivePressure = static_cast<std::uint8_t>(i ? 4 : 0);
        ROLES_PopAbove(slot);
        ROLES_Push(slot, 31);
        STRAT_RoleNeutralDefence(slot);
        z[i] = AI_GetTactician(h)->target[2];
    }
    EXPECT_FLOAT_EQ(std::abs(z[0]), 1680.0f);
    EXPECT_FLOAT_EQ(std::abs(z[1]), 1680.0f - 960.0f);
}

TEST_F(Strategy, ACheckPursuitInterceptsOrGivesUpByItsRoll) {
    ASSERT_TRUE(program->RunUntilState(GAME_STATE_LIVE));
    CPlayerRole* r = ROLE_Get(1);
    auto* a = AI_GetSkating(1);
    a->controller = -1;
    AI_ClearPuckCarrier();
    AI_Traj(a).position[0] = 0.0f;
    AI_Traj(a).position[2] = 0.0f;
    AI_Traj(AI_GetSkating(21)).position[0] = 0.0f;
    AI_Traj(AI_GetSkating(21)).position[2] = 1000.0f;
    // The target heads up the ice (+z), whatever way the placement faced him.
    AI_GetPrediction(21)->aim = CAngle(0.0f);
    PUCK_Get()->owner = 22; // not free: the roll decides
    for (int rating : {50, 100}) {
        SKATER_Get(1)->current[10] = static_cast<std::uint8_t>(rating);
        r->checkTarget = ROLE_Get(21);
        r->checkCounter = 0;
        const bool go = PeekMatchRandom(250) < rating + AITUNE_GetTeamAggression(0);
        TACASS_PursueCheckTarget(a);
        if (go) {
            EXPECT_EQ(r->checkCounter, 2) << rating;
            EXPECT_EQ(a->actionActive, 1);
            EXPECT_GT(AI_GetTactician(1)->target[2], 900.0f); // ahead of the target's spot
        } else {
            EXPECT_EQ(r->checkTarget, nullptr) << rating;
            EXPECT_EQ(r->checkCounter, 0);
        }
    }
    // Within 192 the check is tried and the pursuit ends; so does a target
    // who carries the puck.
    r->checkTarget = ROLE_Get(21);
    r->checkCounter = 5;
    AI_Traj(AI_GetSkating(21)).position[2] = 100.0f;
    TACASS_PursueCheckTarget(a);
    EXPECT_EQ(r->checkTarget, nullptr);
    r->checkTarget = ROLE_Get(21);
    AI_SetPuckCarrier(SKATER_Get(21));
    TACASS_PursueCheckTarget(a);
    EXPECT_EQ(r->checkTarget, nullptr);
}

TEST_F(Strategy, RushAssignmentsByFamily) {
    Coach* c = COACH_Get(0);
    TeamLineup* l = TEAMLINEUP_Get(0);
    Skater* leader = SKATER_Get(5);
    // Skaters off the ice hold no line position of the goalie's.
    leader->role->position = 1;
    SKATER_Get(6)->role->position = 6;
    STRAT_SetPosition(leader, c, 1);
    STRAT_SetPosition(SKATER_Get(6), c, 6);
    STRAT_SetRushLeader(leader);
    STRAT_SetCoverageCount(2);
    leader->role->posZ = 3000.0f;
    l->strategyPositions[2]->role->posZ = 1000.0f;
    l->strategyPositions[3]->role->posZ = 500.0f;
    const struct {
        std::int32_t strategy;
        std::array<std::int32_t, 5> keys; // positions 2..6, each after the one before
    } cases[] = {
        {1, {34, 35, 39, 40, 36}}, // A: position 2 deeper than 3, the leader deeper still
        {3, {33, 37, 39, 40, 36}}, // C: 3 and 2 swap from what they held
        {2, {34, 33, 39, 40, 36}}, // B
    };
    for (const auto& k : cases) {
        g_TeamAIStrategyCode = k.strategy;
        STRAT_StartRush(c);
        EXPECT_EQ(Keys(c), k.keys) << k.strategy;
    }
    // Without position 3, position 2 goes to the slot.
    l->strategyPositions[3] = nullptr;
    g_TeamAIStrategyCode = 1;
    STRAT_StartRush(c);
    EXPECT_EQ(STRAT_GetAssigned(c, 2), 33);
    STRAT_SetCoverageCount(0);
}

TEST_F(Strategy, TheSituationSummaryFindsPlayersByOnIcePosition) {
    EXPECT_EQ(AI_GetPositionRole(0, 4), 3);
    EXPECT_EQ(AI_GetPositionRole(1, 1), 20);
    EXPECT_EQ(AI_GetPositionRole(1, 0), -1); // the goalie is no position role
    EXPECT_EQ(AI_GetPositionRole(2, 1), -1);
    EXPECT_TRUE(AI_IsCentre(3));
    EXPECT_TRUE(AI_IsCentre(23));
    EXPECT_FALSE(AI_IsCentre(2));
    EXPECT_FALSE(AI_IsCentre(40));
    COACH_Get(0)->UndressPlayer(SKATER_Get(3));
    EXPECT_FALSE(AI_IsCentre(3));
}

TEST_F(Strategy, PerPlayerExitsFollowPossessionPositionsAndTheStrategyKey) {
    RoleSlot* slot = Slot(0); // strategy position 1
    AI_SetPuckCarrier(SKATER_Get(2));
    AI_SetTeamInPossession(COACH_Get(0));
    EXPECT_FALSE(ROLES_TestExit(slot, ROLEX_NOT_POSSESSION, 18));
    AI_ClearPuckCarrier(); // a pass in flight: the team keeps possession
    EXPECT_FALSE(ROLES_TestExit(slot, ROLEX_NOT_POSSESSION, 18));
    AI_SetPuckCarrier(SKATER_Get(22));
    AI_SetTeamInPossession(COACH_Get(1));
    EXPECT_TRUE(ROLES_TestExit(slot, ROLEX_NOT_POSSESSION, 18));
    EXPECT_TRUE(ROLES_TestExit(slot, ROLEX_OTHER_HAS_PUCK, 20));
    EXPECT_FALSE(ROLES_TestExit(slot, ROLEX_HAS_PUCK, 20));
    EXPECT_TRUE(ROLES_TestExit(slot, ROLEX_NOT_DEFENCEMAN, 21));
    EXPECT_FALSE(ROLES_TestExit(slot, ROLEX_NOT_FORWARD, 22));
    EXPECT_FALSE(ROLES_TestExit(Slot(3), ROLEX_NOT_DEFENCEMAN, 21)); // position 4
    ROLE_Get(0)->strategyKey = 49;
    EXPECT_TRUE(ROLES_TestExit(slot, ROLEX_STRATEGY_KEY_GONE, 48));
}

TEST_F(Strategy, TheSituationWordReadsThePuckInTheLastTouchFrame) {
    ASSERT_TRUE(program->RunUntilState(GAME_STATE_LIVE));
    AI_ClearPuckCarrier();
    const struct {
        float z;
        std::int32_t frame;
        std::uint32_t bits; // beside live play
    } cases[] = {
        {2000.0f, 0, ROLEX_PUCK_PAST_OWN_BLUE | ROLEX_PUCK_OUT_OF_NEUTRAL},
        {2000.0f, 1, ROLEX_PUCK_SHORT_OF_BLUE | ROLEX_PUCK_OUT_OF_NEUTRAL},
        {0.0f, 1, ROLEX_PUCK_SHORT_OF_BLUE | ROLEX_PUCK_PAST_OWN_BLUE},
        {-1316.0f, 0, ROLEX_PUCK_SHORT_OF_BLUE | ROLEX_PUCK_PAST_OWN_BLUE},
        {2000.0f, -1, ROLEX_PUCK_OUT_OF_NEUTRAL}, // nobody touched it yet
    };
    for (const auto& c : cases) {
        PUCK_Get()->position[0] = 100.0f;
        PUCK_Get()->position[2] = c.z;
        AI_UpdatePuckFrames();
        RULES().ruleevent.puckframe = c.frame;
        EXPECT_EQ(ROLES_GetSituation(), ROLEX_LIVE | c.bits) << c.z << " " << c.frame;
    }
    AI_SetPuckCarrier(SKATER_Get(2));
    GAME_SetStoppage();
    EXPECT_EQ(ROLES_GetSituation(),
              ROLEX_STOPPED | ROLEX_SOMEONE_HAS_PUCK | ROLEX_PUCK_OUT_OF_NEUTRAL);
    GAME_ClearStoppage();
}

} // namespace

// A restored coach whose team byte is damaged names no team in possession.
TEST_F(Strategy, PossessionIgnoresACoachWithADamagedTeam) {
    AI_SetTeamInPossession(COACH_Get(0));
    const RulesBlock before = RULES();
    Coach* c = COACH_Get(1);
    const auto team = c->team;
    c->team = 0x7f;
    AI_SetTeamInPossession(c);
    c->team = team;
    EXPECT_EQ(std::memcmp(&before, &RULES(), sizeof before), 0);
}
