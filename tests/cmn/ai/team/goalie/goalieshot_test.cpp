/*
 * Checks how a shot at the net is resolved, from the quality of the chance through the accuracy
 * draw, the zone and the aim point to the goalie's scheduled save. The outcome that the accuracy
 * draw returns is what the zone and class functions take as input, and the chosen zone is kept in
 * the current shot record, where later steps read it. The functions work on global state, so the
 * fixture rebuilds the world and the tests then write puck, goalie, shooter and shot values
 * straight into it. Tests of random choices set the match's random state, peek at the coming draws
 * and compare the result with them.
 */
#include "cmn/ai/match/matchworld.h"
#include "cmn/ai/team/goalie/goalieshot.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/lineartable.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/goalie/goaliepose.h"
#include "cmn/ai/team/offence/cshoot.h"

#include <gtest/gtest.h>

namespace {

// Order matters in SetUp: old objects go first, the world is reset, and only then are objects
// created and the nets, the goalie and the shot record touched. Create refuses to run while a
// model exists, so TearDown has to destroy it or the next test's SetUp would fail its assertion.
class GoalieShots : public ::testing::Test {
protected:
    void SetUp() override {
        AI_DestroyObjects();
        AI_ResetWorld();
        MATCH().endsflag = 0;
        ASSERT_TRUE(AI_InitObjects());
        AI_ResetAndInitObjects();
        SHOT_ResetRecords();
        // The goal ends are set by hand so that the distances and aim points expected below rest
        // on known net positions.
        NET_Get(44)->position[2] = -4166;
        NET_Get(45)->position[2] = 4166;
        g = AI_GetGoalie(0, 0);
        g->trajectory = nullptr;
        g->skater = SKATER_Get(g->handle);
        ASSERT_TRUE(GoalieSaveModel::Create());
    }
    void TearDown() override {
        GoalieSaveModel::Destroy();
        AI_DestroyObjects();
    }
    // The goalie at (x, z) facing centre ice, planes rebuilt.
    void Stand(float x, float z) {
        Skater* s = SKATER_Get(g->handle);
        s->position[0] = x;
        s->position[1] = 0;
        s->position[2] = z;
        // The facing and position have to be in place before the planes are rebuilt, or the planes
        // would describe the previous stance.
        g->facing = 3.14159265f;
        GOALIE_BuildPlanes(g);
    }
    void Puck(float x, float y, float z) {
        PUCK_Get()->position[0] = x;
        PUCK_Get()->position[1] = y;
        PUCK_Get()->position[2] = z;
    }
    tGoalie* g = nullptr;
};

// The second Create must return false and leave the same model in place. The table checks pin
// single points of each curve, so a changed breakpoint shows up here before it shifts the save
// results.
TEST_F(GoalieShots, ModelTablesAndSingleCreation) {
    GoalieSaveModel* m = GOALIESHOT_GetModel();
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(GoalieSaveModel::Create());
    EXPECT_EQ(GOALIESHOT_GetModel(), m);
    EXPECT_FLOAT_EQ(m->lowShotTable->Evaluate(1000), 100);
    EXPECT_FLOAT_EQ(m->lowShotTable->Evaluate(2036), 75);
    EXPECT_FLOAT_EQ(m->speedTable->Evaluate(66), 80);
    EXPECT_FLOAT_EQ(m->distanceTable->Evaluate(6000), 60);
    EXPECT_FLOAT_EQ(m->angleTable->Evaluate(0.15f), 91.5f);
    EXPECT_NEAR(m->reboundSpeedTable->Evaluate(176), 0, 1);
    EXPECT_FLOAT_EQ(m->reboundRatingTable->Evaluate(75), 0);
    EXPECT_FLOAT_EQ(m->pickupTable->Evaluate(1), 5);
    GoalieSaveModel::Destroy();
    EXPECT_EQ(GOALIESHOT_GetModel(), nullptr);
    GoalieSaveModel::Destroy(); // a second destroy is harmless
}

// Zones 0, 8 and 4 form the centre column from top to bottom, 1 to 3 run down one side and 5 to 7
// climb the other. The neighbour, mirror and low-zone results all follow from that ring.
TEST_F(GoalieShots, ClassNeighbourAndLowZones) {
    struct Case {
        int outcome, zone, cls;
    };
    // Outcomes 0 and 1 stay in class 0 whatever the zone here, while 2 and 3 split by zone: zone 0
    // has a class of its own, 3 for outcome 2 and 6 for outcome 3.
    const Case classes[] = {{0, 3, 0}, {1, 7, 0}, {2, 0, 3}, {2, 6, 1}, {2, 4, 2},
                            {2, 8, 2}, {3, 0, 6}, {3, 5, 4}, {3, 1, 5}, {3, 8, 5}};
    for (const Case& c : classes)
        EXPECT_EQ(GOALIESHOT_ClassOf(c.outcome, c.zone), c.cls) << c.outcome << "/" << c.zone;
    EXPECT_EQ(GOALIESHOT_Neighbour(8, 0), 6);
    EXPECT_EQ(GOALIESHOT_Neighbour(8, 2), 4);
    EXPECT_EQ(GOALIESHOT_Neighbour(0, 1), 7);
    // Mirroring swaps the two sides, so 1 becomes 7, while the centre zones 4 and 8 map to
    // themselves.
    EXPECT_EQ(GOALIESHOT_MirrorZone(1), 7);
    EXPECT_EQ(GOALIESHOT_MirrorZone(8), 8);
    EXPECT_EQ(GOALIESHOT_MirrorZone(4), 4);
    // A low shot: high zones on a side drop to the bottom of that side.
    EXPECT_EQ(GOALIESHOT_LowZone(1, 0), 3);
    EXPECT_EQ(GOALIESHOT_LowZone(2, 2), 3);
    EXPECT_EQ(GOALIESHOT_LowZone(7, 0), 5);
    EXPECT_EQ(GOALIESHOT_LowZone(0, 1), 4);
    EXPECT_EQ(GOALIESHOT_LowZone(3, 0), 3);
    // The middle zone has no side to drop to, so a miss there picks 3 or 5 at random. The state is
    // saved first to prove that the pick consumes a draw from the match's own generator.
    const std::uint32_t before = MATCH().randomstate;
    const int z = GOALIESHOT_LowZone(8, 2);
    EXPECT_TRUE(z == 3 || z == 5);
    EXPECT_NE(MATCH().randomstate, before); // the miss draws its side
}

TEST_F(GoalieShots, ZoneAtGoalieByCrossing) {
    Stand(0, 4100);
    Puck(0, 0, 3000);
    // Straight shots cross the plane close to the aim: centre column by height.
    EXPECT_EQ(GOALIESHOT_ZoneAtGoalie(g, 4), 4);
    EXPECT_EQ(GOALIESHOT_ZoneAtGoalie(g, 8), 8);
    EXPECT_EQ(GOALIESHOT_ZoneAtGoalie(g, 0), 0);
    // Side zones stay on their side as seen by the goalie.
    const int a = GOALIESHOT_ZoneAtGoalie(g, 6);
    const int b = GOALIESHOT_ZoneAtGoalie(g, 2);
    // The exact height row depends on where the line crosses the goalie's plane, so only the side
    // is pinned down.
    EXPECT_TRUE(a == 5 || a == 6 || a == 7) << a;
    EXPECT_TRUE(b == 1 || b == 2 || b == 3) << b;
    // Without a goalie there is no plane to cross, and the answer is zone 0.
    EXPECT_EQ(GOALIESHOT_ZoneAtGoalie(nullptr, 6), 0);
}

// A save succeeds when the shot's quality does not exceed the goalie's score. Quality equal to the
// factor is still saved and 0.01 more is not, which fixes the comparison as inclusive.
TEST_F(GoalieShots, SaveTestUsesTheMirroredZoneRating) {
    AITuning& t = AI_GetTuning();
    t.teamsavefactor[0] = t.teamsavefactor[1] = 1.0f;
    t.teamSave[0] = t.teamSave[1] = 90.0f;
    const float factor = AITUNE_GetTeamSaveFactor(g->team);
    ASSERT_GT(factor, 0);
    // The factor has to lie below the cap of 100, otherwise the step to factor + 0.01 would not
    // separate a save from a goal.
    ASSERT_LT(factor, 100);
    Skater* s = g->skater;
    s->current[16] = 100; // rating 100: no spread, score = factor
    s->current[4] = 50;
    s->hand = 1; // zone 1 is read as zone 7: rating 16
    GOALIESHOT_GetModel()->quality = factor;
    EXPECT_TRUE(GOALIESHOT_SaveSucceeds(1, g));
    GOALIESHOT_GetModel()->quality = factor + 0.01f;
    EXPECT_FALSE(GOALIESHOT_SaveSucceeds(1, g));
    // Unmirrored, rating 4 (50) gives at most 1.314 x the factor... but capped at 100.
    s->hand = 0;
    // The score is random here, so only values beyond both ends can be asserted: 100.5 lies above
    // the cap and always beats him, 0 never does.
    GOALIESHOT_GetModel()->quality = 100.5f;
    EXPECT_FALSE(GOALIESHOT_SaveSucceeds(1, g));
    GOALIESHOT_GetModel()->quality = 0;
    EXPECT_TRUE(GOALIESHOT_SaveSucceeds(1, g));
}

// Each call overwrites the target zone in the current shot record, which is the only result to
// read. With no goalie to shoot around, the pick is the middle zone 8.
TEST_F(GoalieShots, OpenZoneAgainstADownGoalieAimsHigh) {
    Stand(100, 4100); // off centre: the −x post side is the open one
    Puck(0, 0, 3000);
    g->goalieState = 3;
    GOALIESHOT_PickOpenZone(g);
    const int z = SHOT_GetCurrent().targetZone;
    EXPECT_TRUE(z == 7 || z == 0 || z == 1) << z;
    EXPECT_NE(z, 0); // not centred
    GOALIESHOT_PickOpenZone(nullptr);
    EXPECT_EQ(SHOT_GetCurrent().targetZone, 8);
    // Centred: both posts equally far (134.7 across) give side 1, high row.
    Stand(0, 4100);
    g->goalieState = 1;
    GOALIESHOT_PickOpenZone(g);
    EXPECT_EQ(SHOT_GetCurrent().targetZone, 1);
    // Puck just in front of him: both post lines cross within 24 (16.7).
    Puck(0, 0, 4090);
    GOALIESHOT_PickOpenZone(g);
    EXPECT_EQ(SHOT_GetCurrent().targetZone, 0);
}

// The aim point depends on the end attacked, on the zone and on whether the shot is meant to miss.
// Reversing the attack negates x as well as z, so a zone keeps its side as the shooter sees it.
TEST_F(GoalieShots, AimPoints) {
    tSkater* shooter = AI_GetSkater(1, 0); // team 1 attacks the positive end
    shooter->attacksPositive = 1;
    shooter->trajectory = nullptr;
    Skater* s = SKATER_Get(shooter->handle);
    s->position[0] = 0;
    s->position[2] = 3000;
    Puck(0, 0, 3000);
    CFVector3 p = GOALIESHOT_AimPoint(shooter, 6, 0);
    EXPECT_FLOAT_EQ(p.x, 96);
    EXPECT_FLOAT_EQ(p.y, 96);
    EXPECT_FLOAT_EQ(p.z, 4176);
    // Off target straight in front: the offset lies across the rink.
    p = GOALIESHOT_AimPoint(shooter, 6, 1);
    EXPECT_NEAR(p.x, -168, 0.01);
    EXPECT_NEAR(p.z, 4176, 0.01);
    // The other end mirrors x.
    shooter->attacksPositive = 0;
    s->position[2] = -3000;
    p = GOALIESHOT_AimPoint(shooter, 6, 0);
    EXPECT_FLOAT_EQ(p.x, -96);
    EXPECT_FLOAT_EQ(p.z, -4176);
    // From behind the goal line: the middle of the net, 48 beyond the line.
    s->position[2] = -4200;
    p = GOALIESHOT_AimPoint(shooter, 3, 0);
    EXPECT_FLOAT_EQ(p.x, 0);
    EXPECT_FLOAT_EQ(p.y, 96);
    EXPECT_FLOAT_EQ(p.z, -4224);
}

} // namespace

#include "support/ai_world.h"

namespace {

// Two draws decide the outcome. The first is held against a limit that falls as quality rises: at
// quality 100 any draw above 0 is on target. Otherwise the second draw splits the failures 55, 40
// and 5 in a hundred into outcomes 1, 3 and 2.
TEST_F(GoalieShots, AccuracyDrawsAgainstQualityAndBias) {
    for (std::uint32_t seed = 1; seed < 300; ++seed) {
        // Multiplying by a large odd number wraps around 32 bits and spreads neighbouring seeds
        // far apart, so the loop does not test near-identical states.
        MATCH().randomstate = seed * 2654435761u;
        const int first = PeekMatchRandom(100, 0);
        const int second = PeekMatchRandom(100, 1);
        const int expect = first > 0 ? 0 : second < 55 ? 1 : second < 95 ? 3 : 2;
        EXPECT_EQ(GOALIESHOT_DecideAccuracy(100, 0), expect) << seed;
        // Quality 0 never puts the first draw above 100.
        const int second0 = PeekMatchRandom(100, 1);
        EXPECT_EQ(GOALIESHOT_DecideAccuracy(0, 0), second0 < 55 ? 1 : second0 < 95 ? 3 : 2);
    }
}

// Each row of weights adds up to 1, so the quality stays on the same scale as its scores. The
// terms are shooter, angle, speed, puck control and distance, in that order.
TEST_F(GoalieShots, QualityIsTheWeightedSumOfTheFiveScores) {
    tSkater* shooter = AI_GetSkater(0, 2);
    shooter->trajectory = nullptr;
    shooter->attacksPositive = 1;
    Skater* s = SKATER_Get(shooter->handle);
    // No goalie in the other side's net: 100 with no lookup.
    s->otherLineup = nullptr;
    // A marker value: if it is still -1 after the call, the early return was taken before any
    // score was stored.
    GOALIESHOT_GetModel()->speedScore = -1;
    EXPECT_FLOAT_EQ(SHOTQUALITY_Evaluate(shooter), 100);
    EXPECT_FLOAT_EQ(GOALIESHOT_GetModel()->speedScore, -1);

    TeamLineup other;
    other.slot[0] = SKATER_Get(38);
    s->otherLineup = &other;
    const CAIObject* net = shooter->GetAttackNet();
    ASSERT_NE(net, nullptr);
    const CFVector3 n = AIOBJ_GetPosition(net);
    s->position[0] = n.x;
    s->position[2] = n.z - 1166; // straight out in front
    // The two ratings 80 and 90 give the shooter score of 85 expected below, and a puck control of
    // 0.5 gives 50.
    s->current[5] = 80;
    s->current[4] = 90;
    s->puckcontrol = 0.5f;
    SHOT_GetCurrent().speed = 0;
    const float angle = n.z > 0 ? 92.0f : 55.0f; // straight at the net, or reversed
    shooter->attacksPositive = n.z > 0 ? 1 : 0;
    const float dist = 90 - 1.5f * 446 / 480;
    static const float w[4][5] = {{0.20f, 0.20f, 0.23f, 0.07f, 0.30f},
                                  {0.10f, 0.24f, 0.24f, 0.08f, 0.34f},
                                  {0.05f, 0.27f, 0.25f, 0.09f, 0.34f},
                                  {0.05f, 0.25f, 0.26f, 0.10f, 0.34f}};
    const float* k = w[AITUNE_GetSkillLevel()];
    // With the first row and the angle at 92 this is 17 + 18.4 + 9.2 + 3.5 + 26.58, about 74.68.
    const float expect = k[0] * 85 + k[1] * angle + k[2] * 40 + k[3] * 50 + k[4] * dist;
    EXPECT_NEAR(SHOTQUALITY_Evaluate(shooter), expect, 0.01);
    EXPECT_FLOAT_EQ(GOALIESHOT_GetModel()->shooterScore, 85);
    EXPECT_FLOAT_EQ(GOALIESHOT_GetModel()->controlScore, 50);
    EXPECT_NEAR(GOALIESHOT_GetModel()->distanceScore, dist, 0.01);
}

} // namespace

#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/team/goalie/goaliesave.h"
#include "goalcovwrite/goalcovwrite.h"

namespace {

// A null goalie keeps the table zone equal to the aimed zone. Misses and shots off the iron cannot
// use the centre zones 4 and 8, which become 0, and slow on-target shots from far out fall to the
// bottom row: 1 to 3, 0 to 4, 7 to 5.
TEST_F(GoalieShots, ZoneClassAndLowShotsOfTheOutcome) {
    tSkater* shooter = AI_GetSkater(1, 0);
    shooter->attacksPositive = 1;
    struct Case {
        int outcome, recordZone;
        float speed, puckZ;
        int zone, cls;
    };
    // From 3700 a shot of 100 stays up (42.6 against 20.5); from the blue
    // line one of 30 goes low (12.8 against 100).
    const Case cases[] = {
        {GSHOT_MISS, 8, 100, 3700, 0, 3},     {GSHOT_IRON, 4, 100, 3700, 0, 6},
        {GSHOT_IRON, 6, 100, 3700, 6, 4},     {GSHOT_MISS, 2, 100, 3700, 2, 2},
        {GSHOT_ON_TARGET, 1, 30, 1316, 3, 0}, {GSHOT_ON_TARGET, 0, 30, 1316, 4, 0},
        {GSHOT_ON_TARGET, 7, 30, 1316, 5, 0}, {GSHOT_ON_TARGET, 7, 100, 3700, 7, 0}};
    for (const Case& c : cases) {
        SHOT_GetCurrent().targetZone = c.recordZone;
        Puck(0, 0, c.puckZ);
        int zone = -1, table = -1, cls = -1;
        GOALIESHOT_ChooseZone(c.outcome, false, nullptr, shooter, c.speed, &zone, &table, &cls);
        EXPECT_EQ(zone, c.zone) << c.outcome << "/" << c.recordZone;
        EXPECT_EQ(table, zone);
        EXPECT_EQ(cls, c.cls) << c.outcome << "/" << c.recordZone;
    }
    // A chosen zone shot into a neighbour: drawn and written back.
    Puck(0, 0, 3700);
    for (std::uint32_t seed = 1; seed < 40; ++seed) {
        MATCH().randomstate = seed * 2654435761u;
        // ChooseZone writes its pick back into the record, so the start zone has to be restored on
        // every pass.
        SHOT_GetCurrent().targetZone = 5;
        const int expect = GOALIESHOT_Neighbour(5, PeekMatchRandom(3, 0));
        int zone = -1;
        GOALIESHOT_ChooseZone(GSHOT_NEIGHBOUR, false, nullptr, shooter, 100, &zone, nullptr,
                              nullptr);
        EXPECT_EQ(zone, expect);
        EXPECT_EQ(SHOT_GetCurrent().targetZone, expect);
    }
}

// The coverage row has no first span, so a save can be found only by the retry on second spans.
// The aim then moves from the zone's point to the place where the goalie meets the puck.
TEST_F(GoalieShots, ScheduledSaveRetriedOnSecondSpansAndMovesTheAim) {
    Stand(0, 4100);
    Puck(0, 0, 3000);
    AI_GetTuning().LobMaxRise = 75.0f;
    CPuckTrajectory traj(46, nullptr);
    // The puck holds a plain pointer to this local object, so it is cleared at the end, before the
    // object goes out of scope and TearDown runs.
    AI_GetPuck()->trajectory = &traj;
    SHOT_GetCurrent().speed = 100;
    // Coverage 46 (state 1, zone 8): only a second span, on row 15 at step 3.
    std::vector<goalcovwrite::Record> bank(61);
    goalcovwrite::Row& row = bank[46].steps[3].rows[15];
    row.present = row.two = true;
    row.first[1] = 0;
    row.last[1] = 39;
    const auto bytes = goalcovwrite::Bank(bank);
    ASSERT_EQ(GOALIE_LoadCoverage(bytes.data(), bytes.size()), 61);
    g->goalieState = 1;
    GoalieSaveRequest rq;
    rq.goalie = g;
    rq.speed = 100;
    rq.zone = rq.tableZone = 8;
    struct Case {
        bool save;
        int cls, state;
        float puckZ;
        bool scheduled;
    };
    // Scheduling works with the save flag either way, but needs class 0, a goalie state that
    // allows it and a puck still far enough out. Each of the last four cases breaks one of these
    // conditions.
    const Case cases[] = {{false, 0, 1, 3000, true},  {true, 0, 1, 3000, true},
                          {false, 1, 1, 3000, false}, {false, 0, 7, 3000, false},
                          {false, 0, 8, 3000, false}, {false, 0, 1, 3600, false}}; // in the crease
    for (const Case& c : cases) {
        // A save left over from the previous case would make the flag check below pass or fail for
        // the wrong reason.
        GOALIE_CancelSave(g);
        g->goalieFlags = 0;
        g->goalieState = c.state;
        rq.cls = c.cls;
        Puck(0, 0, c.puckZ);
        CFVector3 aim(1, 2, 3);
        EXPECT_EQ(GOALIE_TryScheduleSave(c.save, rq, &aim), c.scheduled)
            << c.save << c.cls << c.state << c.puckZ;
        EXPECT_EQ((g->goalieFlags & GOALIE_SAVE_SCHEDULED) != 0, c.scheduled);
        if (c.scheduled) {
            EXPECT_EQ(g->goalieAI->saveAnim, 186);
            // The contact frame is the step whose row was filled above, and the aim's depth is the
            // z at which the goalie stands.
            EXPECT_EQ(g->goalieAI->contactFrame, 3);
            EXPECT_FLOAT_EQ(aim.z, 4100);
        }
    }
    // The decision at the release: a live goalie's save point is the aim;
    // without a goalie the zone's aim point.
    tSkater* shooter = AI_GetSkater(1, 0);
    shooter->attacksPositive = 1;
    GOALIE_CancelSave(g);
    g->goalieFlags = 0;
    g->goalieState = 1;
    g->controller = -1;
    Puck(0, 0, 3000);
    MATCH().stoppage = 0;
    ASSERT_TRUE(GOALIE_CanActAlone(g));
    int scheduled = 0;
    // Whether a save is scheduled depends on the draws, so both results are accepted per seed and
    // the count afterwards proves that the scheduled branch was reached at least once.
    for (std::uint32_t seed = 1; seed < 20; ++seed) {
        MATCH().randomstate = seed * 2654435761u;
        SHOT_GetCurrent().targetZone = 8;
        CFVector3 aim;
        GOALIESHOT_Decide(g, &aim, 100, shooter, false);
        if (g->goalieFlags & GOALIE_SAVE_SCHEDULED) {
            ++scheduled;
            EXPECT_FLOAT_EQ(aim.z, g->goalieAI->savePoint[2]);
            EXPECT_FLOAT_EQ(aim.x, g->goalieAI->savePoint[0]);
        } else {
            // The zone is read back after the call because Decide may have changed it.
            const CFVector3 want = GOALIESHOT_AimPoint(shooter, SHOT_GetCurrent().targetZone, 0);
            EXPECT_FLOAT_EQ(aim.z, want.z);
        }
        GOALIE_CancelSave(g);
        g->goalieFlags = 0;
    }
    EXPECT_GT(scheduled, 0);
    // An impossible zone shows that Decide itself sets the middle zone when its last argument is
    // true.
    SHOT_GetCurrent().targetZone = -1;
    CFVector3 aim;
    GOALIESHOT_Decide(nullptr, &aim, 100, shooter, true);
    EXPECT_EQ(SHOT_GetCurrent().targetZone, 8);
    EXPECT_FLOAT_EQ(aim.z, 4176);
    AI_GetPuck()->trajectory = nullptr;
    // The coverage is global and would otherwise stay loaded for later tests.
    GOALIE_ClearCoverage();
}

} // namespace
