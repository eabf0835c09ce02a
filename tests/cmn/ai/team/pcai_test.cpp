#include "cmn/ai/team/pcai.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/evaluate.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/restart.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/coach.h"
#include "cmn/ai/team/defence/nd_defense.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

namespace {

// Both teams dressed; team 0's centre 3 carries the puck towards the net he
// attacks, which lies at +z or -z by the ends: positions are given in his
// attack frame (depth z towards that net).
class CarrierDecisions : public ::testing::Test {
protected:
    void SetUp() override {
        world.DressLineups();
        // The nets' actors own their positions: on their goal lines, as a new
        // game's placement leaves them.
        ENGINE_ResetNets();
        AI_AssignSides(); // the sides for the period first
        Refresh();
        carrier = AIOBJ_Get(3);
        const auto* b = static_cast<const tThinkingBiped*>(carrier);
        sign = AIOBJ_GetPosition(b->GetAttackNet()).z > 0 ? 1.0f : -1.0f;
        for (int h = 0; h < 40; ++h)
            if (CAIObject* a = AIOBJ_Get(h))
                a->facing = sign > 0 ? 0.0f : kAnglePi;
        for (int h : {0, 1, 2, 3, 4, 20, 21, 22, 23, 24})
            Put(h, 1800.0f + 40.0f * static_cast<float>(h), h < 20 ? -3000.0f : 3000.0f);
        Put(18, 0, -4000);
        Put(38, 0, 4000);
        for (int h : {0, 1, 2, 3, 4, 18, 20, 21, 22, 23, 24, 38}) {
            SKATER_Get(h)->status = 2; // dressed for the shift
            AIOBJ_Get(h)->shown = 1;
        }
        // The mask radii as the tuning set-up gives them.
        AITuning& t = AI_GetTuning();
        t.skaterNearFeet = 10;
        t.skaterFarFeet = 22;
        t.goalieNearFeet = 15;
        t.goalieFarFeet = 30;
        TeamAIReset();
    }
    // (x, depth) in team 0's attack frame.
    void Put(int h, float x, float depth) {
        world.Place(h, sign * x, sign * depth);
        if (PUCK_Get() && h == 3)
            world.PlacePuck(sign * x, sign * (depth + 30.0f));
    }
    void Refresh() {
        for (int team = 0; team < 2; ++team)
            COACH_Get(team)->UpdateSides();
    }
    void Carry(int frames) {
        AI_GetPuck()->SetOwnerHandle(3);
        PUCK_Get()->owner = 3;
        AI_SetPuckCarrier(SKATER_Get(3));
        g_PuckPossession.frameswithpuck = frames;
    }
    static void TeamAIReset() { TEAMAI_GetBreakawayCounts() = BreakawayCounts(); }
    std::int32_t Evaluate(std::int32_t play, Skater** receiver = nullptr) {
        Skater* r = nullptr;
        return PCAI_Evaluate(play, SKATER_Get(3), carrier, receiver ? receiver : &r);
    }

    FakeAIWorld world;
    CAIObject* carrier = nullptr;
    float sign = 1.0f;
};

TEST(PcaiTables, ZoneLookupOrderAndIcing) {
    FakeAIWorld world;
    const struct {
        PcaiTable table;
        std::uint32_t zone;
        std::int32_t play;
        float value;
    } cases[] = {
        {PCAI_TABLE_KEEP, 0x8000 | 1, 0, 400}, // 0x8000 is looked up before 1
        {PCAI_TABLE_KEEP, 1, 0, 200},
        {PCAI_TABLE_KEEP, 2 | 64, 5, 300},  // 2 first
        {PCAI_TABLE_PASS, 16 | 32, 4, 130}, // 32 before 16
        {PCAI_TABLE_RECEIVER, 0x400, 6, 175},
        {PCAI_TABLE_SHOT, 0x4000 | 0x200, 7, 300},
        {PCAI_TABLE_SHOT, 0x100, 7, 0},
        {PCAI_TABLE_DUMP, 0x100, 7, 270},
        {PCAI_TABLE_DUMP, 0, 0, 0},
        {PCAI_TABLE_KEEP, 2, 8, 0}, // no such play
    };
    for (const auto& c : cases)
        EXPECT_EQ(PCAI_ZoneValue(c.table, c.zone, c.play), c.value) << c.table << " " << c.zone;
    GAMEOPT_SetWord(GAMEOPT_GetWord() | 1u << 10); // the icing rule
    EXPECT_EQ(PCAI_ZoneValue(PCAI_TABLE_DUMP, 0x100, 7), 190);
    EXPECT_EQ(PCAI_ZoneValue(PCAI_TABLE_KEEP, 0x100, 7), 320);
}

TEST(PcaiTables, OctantOperations) {
    const std::uint8_t neighbours[8] = {0x82, 0x05, 0x0A, 0x14, 0x28, 0x50, 0xA0, 0x41};
    for (int o = 0; o < 8; ++o) {
        EXPECT_EQ(PCAI_OctantBit(o), 1u << o);
        EXPECT_EQ(PCAI_OctantNeighbours(o), neighbours[o]);
    }
    for (int o : {-1, 8})
        EXPECT_EQ(PCAI_OctantBit(o) | PCAI_OctantNeighbours(o), 0) << o;
    CPlayerRole r;
    r.nearOctants = 0x04;
    r.farOctants = 0x40;
    EXPECT_TRUE(PCAI_NearOpponentInOctant(&r, 2));
    EXPECT_FALSE(PCAI_NearOpponentInOctant(&r, 6));
    EXPECT_TRUE(PCAI_FarOpponentInOctant(&r, 6));
    EXPECT_FALSE(PCAI_FarOpponentInOctant(nullptr, 6));
    // Each group counts once: 65 + 55 + 35 and 40 + 30 + 20.
    r.nearOctants = 0xFF;
    r.farOctants = 0xFF;
    EXPECT_FLOAT_EQ(PCAI_Pressure(&r), 245);
}

TEST(PcaiTables, TheChoiceAndItsTies) {
    const struct {
        bool receiver;
        float pass, keep, shot, dump;
        std::int32_t code;
    } cases[] = {
        {true, 100, 50, 100, 50, PCAI_SHOOT}, // an equal pass does not beat the shot
        {true, 101, 50, 100, 50, PCAI_PASS},  // keep equal to dump: the dump comparison
        {true, 101, 50, 100, 101, PCAI_PASS}, // an equal dump loses to the pass
        {true, 101, 50, 100, 102, PCAI_DUMP},
        {true, 101, 101, 100, 50, PCAI_PASS}, // an equal keep loses to the pass
        {true, 101, 102, 100, 50, PCAI_KEEP},
        {false, 500, 50, 100, 50, PCAI_SHOOT}, // no receiver, no pass
        {false, 0, 100, 100, 50, PCAI_SHOOT},  // an equal keep loses to the shot
        {false, 0, 100, 100, 100, PCAI_SHOOT}, // keep equal to dump, dump equal to shot
        {false, 0, 100, 99, 100, PCAI_DUMP},
        {false, 0, 101, 100, 100, PCAI_KEEP},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PCAI_Choose(c.receiver, c.pass, c.keep, c.shot, c.dump), c.code)
            << c.pass << " " << c.keep << " " << c.shot << " " << c.dump;
}

TEST_F(CarrierDecisions, OpponentMasksBySkaterAndGoalieRadii) {
    // Team 0's skater 3 in the neutral zone, team 1 around him.
    Put(3, 0, 0);
    Put(20, 0, 400); // ahead within 10 feet: near
    Put(21, 900, 0); // beside within 22 feet: far
    AIOBJ_Get(22)->facing = sign > 0 ? kAnglePi : 0.0f;
    Put(22, 0, -1000);   // behind him and facing away: skating away
    Put(23, -1056, 0);   // exactly 22 feet: nothing
    Put(38, -200, -200); // a goalie never counts
    SKATER_Get(3)->hand = 0;
    // Team 0's goalie 18 with a skater 12 feet ahead: near by the goalie's radii.
    Put(18, 3000, -3000);
    Put(2, 3000, -2424); // a team-mate in between never counts
    Put(0, 2400, -3000);
    world.Place(24, sign * 3000, sign * (-3000 + 576));
    Refresh();
    PCAI_UpdateOpponentMasks();
    const CPlayerRole* r = ROLE_Get(3);
    EXPECT_EQ(r->nearOctants, 0x01);
    EXPECT_EQ(r->farOctants, 0x04); // on his right
    // Facing him, the one behind counts.
    AIOBJ_Get(22)->facing = AIOBJ_Get(3)->facing;
    AI_TakeRecordPlacement(AIOBJ_Get(22));
    PCAI_UpdateOpponentMasks();
    EXPECT_EQ(r->farOctants, 0x04 | 0x10);
    EXPECT_EQ(ROLE_Get(18)->nearOctants, 0x01);
    EXPECT_EQ(ROLE_Get(18)->farOctants, 0);
    // The opposing goalie's near groups: octant 0, 7, 1, then 2 and 6 together.
    ROLE_Get(38)->nearOctants = 0x01 | 0x02 | 0x40 | 0x04;
    EXPECT_FLOAT_EQ(AI_CountGoalieNearOctantGroups(carrier), 3.0f);
    ROLE_Get(38)->nearOctants = 0xFF;
    EXPECT_FLOAT_EQ(AI_CountGoalieNearOctantGroups(carrier), 4.0f);
    TEAMLINEUP_Get(1)->slot[0] = nullptr;
    EXPECT_FLOAT_EQ(AI_CountGoalieNearOctantGroups(carrier), 0.0f);
}

TEST_F(CarrierDecisions, PlaysSixAndSevenNeverShoot) {
    Put(3, 0, 3700); // in front of the net
    Refresh();
    Carry(100);
    ASSERT_TRUE(ROLE_Get(3)->zoneFlags & 2);
    EXPECT_EQ(Evaluate(0), PCAI_SHOOT);
    for (int play : {6, 7})
        EXPECT_NE(Evaluate(play), PCAI_SHOOT) << play;
}

TEST_F(CarrierDecisions, AFreshCarrierShootsOnlyInFrontOfTheNet) {
    Put(3, 0, 3700);
    Put(0, 200, 3500); // a free mate in the zone
    Refresh();
    Carry(15); // skill level 0: 15 ticks
    Skater* receiver = nullptr;
    EXPECT_EQ(Evaluate(0, &receiver), PCAI_SHOOT);
    EXPECT_EQ(receiver, nullptr) << "no pass is rated";
    Put(3, 600, 2000); // in the zone, not in front of the net
    Refresh();
    ASSERT_FALSE(ROLE_Get(3)->zoneFlags & 2);
    EXPECT_EQ(Evaluate(0, &receiver), PCAI_KEEP);
    EXPECT_EQ(receiver, nullptr);
    Carry(16);
    Evaluate(0, &receiver);
    EXPECT_NE(receiver, nullptr);
}

// A computer side's receiver takes the puck as a one-timer where his own
// evaluation would shoot; in the neutral zone never.
TEST_F(CarrierDecisions, TheComputersReceptionKindFollowsTheEvaluation) {
    Put(3, 0, 3700);
    Refresh();
    Carry(100);
    ASSERT_EQ(Evaluate(0), PCAI_SHOOT);
    EXPECT_EQ(COACH_GetReceptionKind(carrier), 1);
    Put(3, 0, 0);
    Refresh();
    EXPECT_EQ(COACH_GetReceptionKind(carrier), 0);
}

TEST_F(CarrierDecisions, ReceiversBehindTheBlueLineAreRuledOutUnderPlaysZeroToFive) {
    Put(3, 0, 2500);
    for (int h : {0, 1, 2, 4})
        Put(h, 300.0f * static_cast<float>(h) - 600.0f, 1000); // all short of the line
    Refresh();
    Carry(100);
    Skater* best = nullptr;
    PCAI_BestPassValue(0, SKATER_Get(3), carrier, &best);
    ASSERT_NE(best, nullptr) << "one is chosen when all are ruled out";
    for (int h : {0, 1, 2, 4})
        EXPECT_LT(ROLE_Get(h)->receiverScore, -90000.0f) << h;
    EXPECT_EQ(ROLE_Get(18)->receiverScore, 0.0f) << "goalies are skipped";
    Put(1, 300, 2600); // one over the line
    Refresh();
    PCAI_BestPassValue(0, SKATER_Get(3), carrier, &best);
    EXPECT_EQ(best, SKATER_Get(1));
    EXPECT_GT(ROLE_Get(1)->receiverScore, 0.0f);
}

TEST_F(CarrierDecisions, OnlyAComputerCarrierWhoWantsADekeDraws) {
    Put(3, 0, 3000); // deep in the zone, the net straight ahead
    Refresh();
    Carry(100);
    SKATER_Get(3)->current[8] = 95;
    ASSERT_EQ(TEAMAI_GetBreakawayCounts().defenders, 0);
    const struct {
        std::int32_t controller;
        float depth;
        bool draws;
    } cases[] = {
        {-1, 3000, true},  // wants one: the chance is drawn
        {0, 3000, false},  // a person's carrier wants it without a draw
        {-1, 1800, false}, // too far out: no deke wanted, nothing drawn
    };
    for (const auto& c : cases) {
        Put(3, 0, c.depth);
        Refresh();
        carrier->controller = c.controller;
        AIUTIL_ClearRandomCalls();
        const bool want = PCAI_TryDeke(carrier);
        EXPECT_EQ(AIUTIL_GetRandomCalls(), c.draws ? 1u : 0u) << c.depth;
        if (c.controller >= 0) {
            EXPECT_TRUE(want);
        }
        if (c.depth < 2000) {
            EXPECT_FALSE(want);
        }
    }
}

TEST_F(CarrierDecisions, DecideActsOnlyForAComputerCarrier) {
    Put(3, 0, 3700);
    Refresh();
    Carry(100);
    carrier->controller = 0;
    EXPECT_EQ(PCAI_Decide(0, ROLE_Get(3), SKATER_Get(3), carrier), PCAI_KEEP);
    carrier->controller = -1;
    EXPECT_EQ(PCAI_Decide(0, ROLE_Get(3), SKATER_Get(4), carrier), PCAI_KEEP) << "not the carrier";
    // The shot frees the shoot machine's hold.
    carrier->shoot.Step();
    ASSERT_EQ(carrier->shoot.armed, 1);
    EXPECT_EQ(PCAI_Decide(0, ROLE_Get(3), SKATER_Get(3), carrier), PCAI_SHOOT);
    EXPECT_EQ(carrier->shoot.armed, 0);
}

} // namespace
