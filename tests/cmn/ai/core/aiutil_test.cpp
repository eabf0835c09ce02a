/*
 * Checks the AI helper functions against literal results: random draws, direction octants,
 * distances, line and circle geometry, rink zones, player choice and a coach's automatic pressure.
 * Tests that need skaters use a fixture that rebuilds the global AI world, place actors by handle
 * and then call the helpers, which work from that shared state. Because it is shared, later steps
 * in a test often build on earlier placements, so reordering them changes the expected numbers.
 * Many limits are pinned by a pair of values, one just inside and one just outside.
 */
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/match/matchworld.h"

#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/ai/tutorial/lessonmgr.h"
#include "cmn/ai/tutorial/streamhold.h"
#include "cmn/gameinterface/gamedata.h"
#include "lib/platform/math/plane.h"
#include "lib/platform/math/trig.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr float kDeg = kAnglePi / 180.0f;

// The draws go through the global generator and move MATCH().randomstate on, so two runs match
// only if they start from the same state.
std::vector<std::int32_t> Draw(int count, std::int32_t n = 1000) {
    std::vector<std::int32_t> out;
    for (int i = 0; i < count; ++i)
        out.push_back(AIUTIL_Random(n));
    return out;
}

TEST(AIRandom, AFixedSeedGivesTheRecordedSequenceAndEveryCallAdvances) {
    FakeAIWorld world(4242);
    AIUTIL_ClearRandomCalls();
    // Ranges of 1 and 0 give 0 and -5 gives -2, yet each of the eight calls still counts. The
    // final state is pinned below, so an early return for n = 0 that did not step the generator
    // would shift the later draws and that state.
    const std::int32_t ns[] = {1000, 1000, 1000, 1, 0, -5, 32767, 100};
    const std::int32_t expected[] = {398, 161, 864, 0, 0, -2, 22986, 41};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(AIUTIL_Random(ns[i]), expected[i]) << i;
    EXPECT_EQ(MATCH().randomstate, 3412751786u);
    EXPECT_EQ(AIUTIL_GetRandomCalls(), 8u);
    // n is read as a signed 16-bit value: 65536 + 100 draws like 100
    MATCH().randomstate = 4242;
    const std::int32_t first = AIUTIL_Random(1000);
    MATCH().randomstate = 4242;
    EXPECT_EQ(AIUTIL_Random(65536 + 1000), first);
}

TEST(AIRandom, ASnapshotRestoresTheSequence) {
    GAMEDATA_Reset(&g_GameData);
    FakeAIWorld world(77);
    CMilestone* milestone = CMilestone::Create();
    // Three draws move the state away from the seed before the milestone is taken, so a restore
    // that went back to the seed instead of the saved state would fail.
    Draw(3);
    milestone->Take();
    const std::vector<std::int32_t> after = Draw(6);
    milestone->RestoreLatest();
    EXPECT_EQ(Draw(6), after);
    CMilestone::Destroy();
    LESSONMGR_Destroy();
    STREAMHOLD_Destroy();
    MILESTONE_ClearRequests();
}

TEST(AIOctants, DeltaAndAngleOctants) {
    // The point form compares deltas, not angles, and its edge lies at a ratio of 1 to 2: dx 10,
    // dz 20 is octant 1 and dz 21 is octant 0, although that angle of about 25.5 degrees is past
    // the 22.5 where the angle form changes. Two equal points give 5, so no distance does not read
    // as ahead.
    EXPECT_EQ(AIUTIL_OctantBetweenPoints(0, 0, 10, 20), 1);
    EXPECT_EQ(AIUTIL_OctantBetweenPoints(0, 0, 10, 21), 0);
    EXPECT_EQ(AIUTIL_OctantBetweenPoints(0, 0, 0, 0), 5);
    EXPECT_EQ(AIUTIL_OctantBetweenPoints(0, 0, -21, 10), 6);
    EXPECT_EQ(AIUTIL_OctantBetweenPoints(0, 0, 0, -5), 4);
    EXPECT_EQ(AIUTIL_OctantBetweenPoints(0.9f, 0, 0.2f, 0), 5); // both truncate to 0
    EXPECT_EQ(AIUTIL_AngleToOctant(CAngle(22.4f * kDeg)), 0);
    EXPECT_EQ(AIUTIL_AngleToOctant(CAngle(22.6f * kDeg)), 1);
    // Sectors are 45 degrees wide and centred on their direction, as if half a sector were added
    // first: 340 + 22.5 wraps to 2.5, octant 0, and 180 + 22.5 = 202.5 falls in the fifth sector,
    // octant 4.
    EXPECT_EQ(AIUTIL_AngleToOctant(CAngle(340.0f * kDeg)), 0);
    EXPECT_EQ(AIUTIL_AngleToOctant(CAngle(180.0f * kDeg)), 4);
    // the two forms agree everywhere but on the float rounding of a sector's
    // very edge
    for (int i = 0; i < 3600; ++i) {
        // The samples lie 0.05 degrees off each tenth, so an edge falls midway between two of
        // them: i = 224 tests 22.45 and i = 225 tests 22.55.
        const CAngle a((static_cast<float>(i) * 0.1f + 0.05f) * kDeg);
        ASSERT_EQ(AIUTIL_AngleToOctantFast(a), AIUTIL_AngleToOctant(a)) << i;
    }
    EXPECT_EQ(AIUTIL_AngleToQuadrant(CAngle(44.0f * kDeg)), 0);
    EXPECT_EQ(AIUTIL_AngleToQuadrant(CAngle(46.0f * kDeg)), 1);
    EXPECT_EQ(AIUTIL_AngleToQuadrant(CAngle(316.0f * kDeg)), 0);
    EXPECT_EQ(AIUTIL_QuadrantBetweenPoints(0, 0, 5, 5), 0); // diagonal ahead
    // A side quadrant needs the sideways delta to be strictly larger: 6 against 5 is a side, while
    // 5 against 5 goes to ahead or behind by the sign of dz.
    EXPECT_EQ(AIUTIL_QuadrantBetweenPoints(0, 0, 6, 5), 1);
    EXPECT_EQ(AIUTIL_QuadrantBetweenPoints(0, 0, -6, 5), 3);
    EXPECT_EQ(AIUTIL_QuadrantBetweenPoints(0, 0, 5, -5), 2); // diagonal behind
    EXPECT_EQ(AIUTIL_QuadrantBetweenPoints(0, 0, 0, 0), 2);
    // Mirroring is 8 minus the octant, wrapped: 1 becomes 7, 0 and 4 stay, and an 8 is accepted
    // and becomes 0.
    const std::int32_t mirror[][2] = {{0, 0}, {1, 7}, {7, 1}, {8, 0}, {4, 4}};
    for (const auto& m : mirror)
        EXPECT_EQ(AIUTIL_MirrorOctant(m[0]), m[1]);
    // -2 eighths of a turn is -90 degrees, held as 270; SetDegrees wraps a negative angle in the
    // same way.
    EXPECT_FLOAT_EQ(CAngle::Scale(-2).value, 3 * kAnglePi / 2);
    CAngle a;
    a.SetDegrees(-90);
    EXPECT_FLOAT_EQ(a.value, 3 * kAnglePi / 2);
}

// The octant of a direction without the atan2 must be the atan2 form's
// answer for every input: densely round the circle, at and about every
// octant edge (where the shortcut must hand over to the chain), at lengths
// from denormal to huge, and for the zero, signed-zero, infinite and damaged
// inputs the chain itself answers.
TEST(AIOctants, TheDirectionOctantIsTheAtan2FormsAnswerEverywhere) {
    // The reference form passes dx first, so 0 lies along +z and the angle grows towards +x.
    const auto chain = [](float dx, float dz, CAngle facing) {
        return AIUTIL_AngleToOctant(CAngle(MATH_atan2(dx, dz)) - facing);
    };
    constexpr double kPi = 3.14159265358979323846;
    // Facings on odd multiples of pi / 8 put sector edges on the axes and diagonals: with pi / 8
    // itself, the edge at facing - pi / 8 is the +z axis. The values one float step below 2 pi and
    // pi / 8 test the rounding next to the wrap and next to an edge.
    std::vector<float> facings = {0.0f,
                                  1e-30f,
                                  kAnglePi / 8,
                                  kAnglePi / 4,
                                  kAnglePi,
                                  std::nextafter(kAngleTwoPi, 0.0f),
                                  std::nextafter(kAnglePi / 8, 0.0f),
                                  3 * kAnglePi / 8};
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        // The fixed seed gives the same jitter on each run, so a failure can be repeated. The top
        // 24 bits divided by 2^24 give a value from 0 up to, but not including, 1.
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    for (int i = 0; i < 24; ++i)
        facings.push_back(CAngle(float(next() * 2 * kPi)).value);
    const double lengths[] = {1.4e-45, 1e-20, 0.75, 37.5, 4096.0, 3e7, 1e38};
    long checked = 0;
    // A failed ASSERT_EQ returns from the lambda only, so the loops go on after a mismatch and the
    // count leaves that case out.
    const auto check = [&](double theta, double length, float facing) {
        const auto dx = float(length * std::sin(theta)), dz = float(length * std::cos(theta));
        const CAngle f(facing);
        ASSERT_EQ(AIUTIL_OctantOfDirection(dx, dz, f), chain(dx, dz, f))
            << "dx " << dx << " dz " << dz << " facing " << facing;
        ++checked;
    };
    for (float facing : facings) {
        for (int i = 0; i < 4096; ++i)
            for (double length : {0.75, 4096.0, 3e7})
                check((i + next()) * 2 * kPi / 4096, length, facing);
        // Every edge, and either side of it from a rounding's width to well
        // past the distance at which the shortcut answers.
        const double offsets[] = {0,    1e-8, 1e-7,   1e-6, 1e-5, 5e-5,
                                  1e-4, 2e-4, 2.1e-4, 3e-4, 1e-3, 0.01};
        // Edges are placed relative to the facing: edge 0 is 22.5 degrees before it, edge 1 is
        // 22.5 degrees after it, and the rest follow every 45 degrees.
        for (int edge = 0; edge < 8; ++edge)
            for (double off : offsets)
                for (double sign : {-1.0, 1.0})
                    for (double length : lengths)
                        check(facing + (2 * edge - 1) * kPi / 8 + sign * off, length, facing);
    }
    // Each of the 32 facings runs 4096 * 3 = 12288 angles round the circle and 8 * 12 * 2 * 7 =
    // 1344 near the edges, 436224 checks in all, so a loop that is cut short fails here.
    EXPECT_GT(checked, 400000);
    const float z = 0.0f, inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = {z, -z, 1.0f, -1.0f, 1.4e-45f, -1.4e-45f, 3.4e38f, inf, -inf, nan};
    for (float facing : {0.0f, kAnglePi / 8, 5.5f, nan})
        for (float dx : specials)
            for (float dz : specials) {
                const CAngle f{facing}; // a damaged facing is kept as it is
                EXPECT_EQ(AIUTIL_OctantOfDirection(dx, dz, f), chain(dx, dz, f))
                    << "dx " << dx << " dz " << dz << " facing " << facing;
            }
}

// Fixture for tests on placed actors. AIOBJ_Get, SKATER_Get and PUCK_Get hand out records of one
// global world, so it is built new before each test and cleared after it.
class AIActors : public ::testing::Test {
protected:
    // Old objects are destroyed first, since another suite may have left some. If AI_InitObjects
    // fails, the fatal assertion makes googletest skip the test body, which would otherwise run
    // without its actors. Tuning goes back to its defaults because expectations such as the board
    // margins come from it.
    void SetUp() override {
        AI_DestroyObjects();
        AI_ResetWorld();
        AI_ResetControlRecords(); // as a match's start does
        ASSERT_TRUE(AI_InitObjects());
        AIARENA_SetRinkSize();
        AI_GetTuning() = AITuning();
        std::uint32_t none[4] = {0, 0, 0, 0};
        AITUNE_Init(none);
    }
    // SetUp does not reset g_GameData, so the option and team words that tests write must be
    // cleared here or they would carry over into the next test.
    void TearDown() override {
        AI_DestroyObjects();
        AI_ResetWorld();
        GAMEDATA_Reset(&g_GameData);
    }
    // Heading and speed are read from the skater and passed back, so a test can move or turn an
    // actor without changing how he is moving.
    static CAIObject* Place(int handle, float x, float z, float facing = 0) {
        CAIObject* a = AIOBJ_Get(handle);
        a->facing = facing;
        const Skater* s = SKATER_Get(handle);
        AI_PlaceActor(handle, x, z, s->heading, s->speed);
        return a;
    }
};

TEST_F(AIActors, OctantToAPointTurnsWithTheFacingAndMirrorsForTheHand) {
    CAIObject* a = Place(3, 100, 100);
    const float right[3] = {300, 0, 100}; // +x: a quarter turn
    const float ahead[3] = {100, 0, 400};
    EXPECT_EQ(CAIObject::GetOctantTo(a, ahead), 0);
    EXPECT_EQ(CAIObject::GetOctantTo(a, right), 2);
    // Turning him moves the same points round him: +x goes from octant 2 to 0 and +z from 0 to 6.
    // Hand 1 then mirrors the 6 to 8 - 6 = 2.
    AI_Traj(a).SetFacing(CAngle(kAnglePi / 2)); // now facing +x
    EXPECT_EQ(CAIObject::GetOctantTo(a, right), 0);
    EXPECT_EQ(CAIObject::GetOctantTo(a, ahead), 6);
    SKATER_Get(3)->hand = 1;
    EXPECT_EQ(CAIObject::GetOctantTo(a, ahead), 2);
    EXPECT_EQ(AIOBJ_MirroredOctantTo(a, CFVector3(100, 0, 400)), 2);
    EXPECT_EQ(AIOBJ_OctantOfTurn(a, 0), 2); // +z seen from facing +x, mirrored
    // No mirroring here, although the hand is 1: facing +x is octant 2, and one more makes 3.
    EXPECT_EQ(AIOBJ_FacingOctantTurned(a, 1), 3);
    // without an actor nothing is ahead: no penalty shot from a missing record
    EXPECT_EQ(CAIObject::GetOctantTo(nullptr, ahead), 4);
}

TEST_F(AIActors, DistancesAndDirections) {
    CAIObject* a = Place(1, 0, 0);
    CAIObject* b = Place(2, 30, 40);
    EXPECT_FLOAT_EQ(AIUTIL_DistSq(a, b), 2500.0f);
    EXPECT_FLOAT_EQ(AIUTIL_DistSq(a, a), 0.0f);
    EXPECT_FLOAT_EQ(AIUTIL_DistSqToPoint(b, 30, 0), 1600.0f);
    // The approximation is the longer side plus half the shorter, 40 + 30 / 2 = 55, where the true
    // length is 50, so it cannot be mixed with exact distances.
    EXPECT_FLOAT_EQ(AIUTIL_ApproxDist(0, 0, 30, -40), 55.0f);
    EXPECT_NEAR(AIUTIL_AngleBetween(a, b).value, MATH_atan2(30, 40), 1e-6f);
    EXPECT_EQ(AIUTIL_AngleBetween(a, a).value, 0.0f);
    EXPECT_NEAR(AIUTIL_AngleBetweenPoints(0, 0, -1, 0).value, 3 * kAnglePi / 2, 1e-6f);
    AIPoint p;
    AIUTIL_PointAlongAngle(10, 10, 100, CAngle(kAnglePi / 2), &p);
    EXPECT_NEAR(p.x, 110, 1e-3f);
    EXPECT_NEAR(p.z, 10, 1e-3f);
    CFVector3 v(0, 7, 0);
    AIUTIL_PointAlongAngleFromActor(b, 10, CAngle(0.0f), &v);
    EXPECT_FLOAT_EQ(v.x, 30);
    EXPECT_FLOAT_EQ(v.z, 50);
    EXPECT_FLOAT_EQ(v.y, 7); // left as it was
    // the puck's carrier, else the actor's own puck distance
    PUCK_Get()->position[0] = 0;
    PUCK_Get()->position[2] = 10;
    EXPECT_FLOAT_EQ(AIOBJ_DistanceToPuckOrCarrier(b), MATH_sqrt(30 * 30 + 30 * 30));
    // The puck still lies at (0, 10), about 42.4 away, but once actor 1 carries it the distance is
    // taken to him at the origin, which is 50.
    AI_GetPuck()->SetOwnerHandle(1);
    EXPECT_FLOAT_EQ(AIOBJ_DistanceToPuckOrCarrier(b), 50.0f);
}

// Closing speed along the line between two skaters, the straight-line
// prediction (never below the ice) and the distance on the ice plane.
TEST_F(AIActors, ClosingSpeedPredictionAndDistance) {
    // The closing value is the relative velocity along the line between the two, positive while
    // the gap shrinks: 10 + 5 = 15 head on, 10 - 20 = -10 when b pulls away. Swapping the actors
    // must give the same number.
    struct Case {
        float headingA, speedA, headingB, speedB, closing;
    } cases[] = {
        {0, 10, kAnglePi, 5, 15},        // head on
        {0, 10, 0, 20, -10},             // b runs away faster
        {kAnglePi / 2, 10, 0, 0, 0},     // a crosses the line
        {kAnglePi, 10, kAnglePi, 10, 0}, // same velocity
    };
    for (const Case& c : cases) {
        AI_PlaceActor(1, 0, 0, c.headingA, c.speedA);
        AI_PlaceActor(2, 0, 100, c.headingB, c.speedB);
        const CAIObject* a = AIOBJ_Get(1);
        const CAIObject* b = AIOBJ_Get(2);
        EXPECT_NEAR(AIUTIL_ClosingSpeed(a, b), c.closing, 1e-4f) << c.headingA << " " << c.speedB;
        EXPECT_NEAR(AIUTIL_ClosingSpeed(b, a), c.closing, 1e-4f);
    }
    // Actor 1 still stands at the origin from the last case, so there is no line to measure along,
    // and the result has to be exactly 0 whatever the speeds.
    AI_PlaceActor(2, 0, 0, 0, 30);
    EXPECT_EQ(AIUTIL_ClosingSpeed(AIOBJ_Get(1), AIOBJ_Get(2)), 0.0f); // same spot

    AI_PlaceActor(1, 10, 20, 0, 10);
    CAIObject* a = AIOBJ_Get(1);
    // Height follows a straight line without gravity: 2 - 4 * 0.25 = 1, while after 3 the computed
    // -10 is held at 0. z runs on to 20 + 10 * 3 = 50.
    a->trajectory->position.y = 2;
    a->trajectory->velocity.y = -4;
    const CFVector3 soon = a->PredictPosition(0.25f);
    const CFVector3 later = a->PredictPosition(3);
    EXPECT_NEAR(soon.y, 1.0f, 1e-6f);
    EXPECT_NEAR(later.x, 10.0f, 1e-4f);
    EXPECT_NEAR(later.z, 50.0f, 1e-4f);
    EXPECT_EQ(later.y, 0.0f);
    EXPECT_FLOAT_EQ(a->DistanceTo(CFVector3(40, 500, 60)), 50.0f);
}

TEST_F(AIActors, RectanglesAndPoints) {
    // The distance outside is the larger of the two axis overshoots, not the diagonal: (20, 40) is
    // 10 over in x and 20 over in z, so 20, and (-40, -25) is 30 and 5 over, so 30. The margin of
    // PointInRect is inclusive: with 2, x = 12 counts and 12.5 does not.
    const AIRect r{-10, 20, 10, -20};
    EXPECT_EQ(AIUTIL_DistOutsideRect(0, 0, r), 0.0f);
    EXPECT_EQ(AIUTIL_DistOutsideRect(10, 20, r), 0.0f); // the corner is inside
    EXPECT_EQ(AIUTIL_DistOutsideRect(20, 40, r), 20.0f);
    EXPECT_EQ(AIUTIL_DistOutsideRect(-40, -25, r), 30.0f);
    EXPECT_TRUE(AIUTIL_PointInRect(12, 0, r, 2));
    EXPECT_FALSE(AIUTIL_PointInRect(12.5f, 0, r, 2));
    AIPoint p;
    AIUTIL_ClampPoint(&p, -50, 50, -10, 10, -20, 20);
    EXPECT_EQ(p.x, -10);
    EXPECT_EQ(p.z, 20);
    EXPECT_EQ(CFVector3(1, 2, 3) != CFVector3(1, 2, 3), 0);
    EXPECT_EQ(CFVector3(1, 2, 3) != CFVector3(1, 2.5f, 3), 1);
    CFPlane plane;
    plane.SetFromPointNormal(CFVector3(0, 5, 0), CFVector3(0, 1, 0));
    EXPECT_FLOAT_EQ(plane.SignedDistance(CFVector3(3, 8, 1)), 3.0f);
}

TEST_F(AIActors, SegmentCircleHits) {
    // The circle lies round the origin on the ice plane, and t is the fraction of the segment
    // covered: going from z 0 to 20, a radius of 10 is met at 0.5.
    AICircleHit h1{}, h2{};
    // starts inside, leaves: one hit in the first record
    EXPECT_EQ(AIUTIL_SegmentCircle(CFVector3(0, 0, 0), CFVector3(0, 0, 20), 10, &h1, &h2), 1);
    EXPECT_EQ(h1.valid, 1);
    EXPECT_FLOAT_EQ(h1.t, 0.5f);
    EXPECT_FLOAT_EQ(h1.point.z, 10.0f);
    EXPECT_EQ(h2.valid, 0);
    // crosses: two hits, the smaller t first
    h1 = h2 = AICircleHit{};
    EXPECT_EQ(AIUTIL_SegmentCircle(CFVector3(-20, 9, 0), CFVector3(20, 9, 0), 10, &h1, &h2), 2);
    EXPECT_FLOAT_EQ(h1.t, 0.25f);
    EXPECT_FLOAT_EQ(h1.point.x, -10.0f);
    EXPECT_FLOAT_EQ(h2.t, 0.75f);
    EXPECT_FLOAT_EQ(h2.point.y, 0.0f); // y not written
    // misses, a point segment, and a segment that stops short
    EXPECT_EQ(AIUTIL_SegmentCircle(CFVector3(-20, 0, 30), CFVector3(20, 0, 30), 10, &h1, &h2), 0);
    // The point (1, 1) lies inside the circle and still gives 0, so a result of 0 does not mean
    // outside. The next segment, if continued, would enter at t = 2 and leave at t = 4; crossings
    // past its end do not count.
    EXPECT_EQ(AIUTIL_SegmentCircle(CFVector3(1, 0, 1), CFVector3(1, 0, 1), 10, &h1, &h2), 0);
    EXPECT_EQ(AIUTIL_SegmentCircle(CFVector3(-30, 0, 0), CFVector3(-20, 0, 0), 10, &h1, &h2), 0);
}

TEST_F(AIActors, LineCrossingsAndRays) {
    // The point is both input and output: LineXAtZ reads z and writes x, LineZAtX does the
    // reverse. The result tells how far along the line the crossing lies, so z = 50 between 0 and
    // 100 gives 0.5.
    AIIntPoint io{0, 50};
    EXPECT_FLOAT_EQ(AIUTIL_LineXAtZ({0, 0}, {100, 100}, &io), 0.5f);
    EXPECT_EQ(io.x, 50);
    io = {7, 30};
    EXPECT_FLOAT_EQ(AIUTIL_LineXAtZ({0, 0}, {-10, 100}, &io), 0.3f);
    EXPECT_EQ(io.x, -3); // truncated toward zero
    io = {0, -50};
    EXPECT_FLOAT_EQ(AIUTIL_LineZAtX({0, 0}, {-100, 100}, &io), 0.0f); // x given -> r = 0
    // x = 50 lies behind the start of a line running from 0 to -100: r is -0.5 and z becomes -50,
    // but 0.5 is returned. The side of the start can be told from the point, not from the result.
    io = {50, 0};
    EXPECT_FLOAT_EQ(AIUTIL_LineZAtX({0, 0}, {-100, 100}, &io), 0.5f); // |r|
    EXPECT_EQ(io.z, -50);
    // a line parallel to the axis has no crossing: the point stays
    io = {9, 40};
    EXPECT_EQ(AIUTIL_LineXAtZ({0, 10}, {100, 10}, &io), 0.0f);
    EXPECT_EQ(io.x, 9);
    io = {9, 40};
    EXPECT_EQ(AIUTIL_LineZAtX({5, 0}, {5, 100}, &io), 0.0f);
    EXPECT_EQ(io.z, 40);
    // a crossing beyond the integer range is not written
    io = {3, 2000000000};
    // The line gains 1 in z over 2000000000 in x, so x would come out near 4e18, far beyond 32
    // bits.
    AIUTIL_LineXAtZ({0, 0}, {2000000000, 1}, &io);
    EXPECT_EQ(io.x, 3);

    // out.z names the plane on entry. Reaching 100 at 4 per unit takes t = 25, so x = 25 and y =
    // 50; for -100 t is negative, the plane lies behind the ray and the answer is false.
    CFVector3 out(0, 0, 100);
    EXPECT_TRUE(AIUTIL_RayToPlaneZ(CFVector3(0, 0, 0), CFVector3(1, 2, 4), &out));
    EXPECT_FLOAT_EQ(out.x, 25);
    EXPECT_FLOAT_EQ(out.y, 50);
    out = CFVector3(0, 0, -100);
    EXPECT_FALSE(AIUTIL_RayToPlaneZ(CFVector3(0, 0, 0), CFVector3(1, 2, 4), &out));
}

TEST_F(AIActors, ZonesCornersAndBoards) {
    // The middle zone, 2, includes 1316 on both sides of the centre. The second argument swaps the
    // end zones: 1317 is zone 3 for 1 and zone 1 for 0.
    EXPECT_EQ(AIARENA_GetZone(CFVector3(0, 0, 1316), 1), 2);
    EXPECT_EQ(AIARENA_GetZone(CFVector3(0, 0, 1317), 1), 3);
    EXPECT_EQ(AIARENA_GetZone(CFVector3(0, 0, 1317), 0), 1);
    EXPECT_EQ(AIARENA_GetZone(CFVector3(0, 0, -1316), 0), 2);
    EXPECT_EQ(AIARENA_GetHalf(CFVector3(0, 0, 0), 1), 4);
    EXPECT_EQ(AIARENA_GetHalf(CFVector3(0, 0, 1), 0), 5);
    EXPECT_TRUE(AIARENA_InCorner(CFVector3(-1100, 0, 3900)));
    EXPECT_FALSE(AIARENA_InCorner(CFVector3(-1080, 0, 3900)));
    EXPECT_TRUE(AIARENA_IsDeepInCorner(CFVector3(1900, 0, 4700), 200));
    EXPECT_FALSE(AIARENA_IsDeepInCorner(CFVector3(1900, 150, 4700), 200)); // height counts

    CFVector3 b;
    AIARENA_NearestBoardPoint(&b, CFVector3(1900, 30, 0)); // a side board
    EXPECT_EQ(b.x, 2040);
    EXPECT_EQ(b.z, 0);
    EXPECT_EQ(b.y, 0);
    AIARENA_NearestBoardPoint(&b, CFVector3(0, 0, 0)); // 0 counts as negative: the -x board
    EXPECT_EQ(b.x, -2040);
    AIARENA_NearestBoardPoint(&b, CFVector3(1500, 0, 4300)); // a corner
    const float dx = b.x - 1080, dz = b.z - 3840;
    EXPECT_NEAR(MATH_sqrt(dx * dx + dz * dz), 1080.0f, 0.05f);

    // board margins default to the tuning's 5 and 4 feet
    CAIObject* a = Place(5, 2040 - 5 * 48, 0);
    // With 48 units to the foot the limits are 2040 - 240 = 1800 in x and 4800 - 192 = 4608 in z,
    // both inclusive, and one of them is enough: (1799, 4608) is near and (1799, 4607) is not. A
    // negative margin selects the default, so 0 stays usable as a real margin.
    EXPECT_TRUE(AIUTIL_IsNearBoards(a, -1.0f, -1.0f));
    Place(5, 2040 - 5 * 48 - 1, 4800 - 4 * 48);
    EXPECT_TRUE(AIUTIL_IsNearBoards(a, -1.0f, -1.0f));
    Place(5, 2040 - 5 * 48 - 1, 4800 - 4 * 48 - 1);
    EXPECT_FALSE(AIUTIL_IsNearBoards(a, -1.0f, -1.0f));
    EXPECT_FALSE(AIUTIL_IsNearBoards(a, 0.0f, 0.0f)); // 0: the boards themselves
    Place(5, 1900, 0, kAnglePi / 2);                  // faces the +x boards
    EXPECT_TRUE(AIOBJ_FacesBoards(a));
    // He stands 2040 - 1900 = 140 from the boards, and this limit is strict, unlike the margins
    // above.
    EXPECT_TRUE(AIOBJ_IsNearBoardsWithin(a, 141));
    EXPECT_FALSE(AIOBJ_IsNearBoardsWithin(a, 140));
    AI_Traj(a).SetFacing(CAngle(3 * kAnglePi / 2));
    EXPECT_FALSE(AIOBJ_FacesBoards(a));
}

TEST_F(AIActors, BenchPointsAndNetRectangles) {
    float x = 0, z = 0;
    // This door point is set back by 105 to x = 2129, while GetDoorPoint2 gives 2234 as it is.
    AIARENA_GetDoorPoint(1, &x, &z);
    EXPECT_EQ(x, 2234.0f - 105.0f);
    EXPECT_EQ(z, -648.0f);
    CFVector3 d;
    AIARENA_GetDoorPoint2(&d, 0);
    EXPECT_EQ(d.x, 2234.0f);
    EXPECT_EQ(d.z, 1225.008f);
    g_GameData.optionWord = 1u << 17; // the wide rink
    EXPECT_EQ(AIARENA_GetBenchOffset(), 2594.0f);
    g_GameData.optionWord = 0;
    EXPECT_EQ(AIARENA_GetBenchAngle().value, CAngle::Negate(AIARENA_GetPenaltyBoxAngle()).value);
    AIARENA_InitNetRects();
    const AIRect& pos = AIARENA_GetNetRect(0);
    EXPECT_EQ(pos.top, 4176.0f + 192.0f);
    EXPECT_EQ(pos.bottom, 4176.0f);
    EXPECT_EQ(AIARENA_GetNetRect(1).bottom, -4176.0f - 192.0f);
}

TEST_F(AIActors, PlayerSelection) {
    for (int h = 0; h < 4; ++h)
        Place(h, 0, 100.0f * static_cast<float>(h + 1)); // 100, 200, 300, 400 along z
    TeamListHead& head = TEAMLINEUP_Get(0)->lists[TEAMLIST_PUCK];
    // The links run 3, 2, 1, 0 and end with -1, farthest first, so a search that stopped at its
    // first match would return the wrong player.
    head.first = 3;
    head.count = 4;
    for (int i = 0; i < 4; ++i)
        SKATER_Get(3 - i)->nodes[TEAMLIST_PUCK].next = i < 3 ? 2 - i : -1;
    CAIObject* self = AIOBJ_Get(0);
    // The minimum is a squared distance: actor 1 stands 200 away, 40000 squared, so a minimum of
    // exactly 40000 passes him over for actor 2.
    const CFVector3 origin(0, 0, 0);
    // the nearest qualifying one, never the actor himself
    EXPECT_EQ(AIUTIL_FindNearestPlayer(self, origin, 0, 1e9f, 0, CAngle(0.0f), false, 0),
              AIOBJ_Get(1));
    // the minimum distance is strict
    EXPECT_EQ(AIUTIL_FindNearestPlayer(self, origin, 0, 1e9f, 0, CAngle(0.0f), false, 40000),
              AIOBJ_Get(2));
    // with an angle: only players in the direction from the actor
    Place(2, 300, 100);
    // Actor 2 is now straight along +x from self. He is farther from the origin than actor 1,
    // 100000 squared against 40000, but the others lie along +z and fail the angle limit of 0.1.
    EXPECT_EQ(AIUTIL_FindNearestPlayer(self, origin, 0, 1e9f, 0.1f, CAngle(kAnglePi / 2), true, 0),
              AIOBJ_Get(2));
    EXPECT_EQ(AIUTIL_FindNearestPlayer(self, origin, 0, 100, 0, CAngle(0.0f), false, 0), nullptr);

    // body size: the two physique fields of the set-up record's first word
    g_GameData.team[0].players[2].wordA = 0x3FFu | (0x3FFu << 10);
    // The size is the sum of the two low 10-bit fields, 70 + 200; the 5 from bit 20 up is left
    // out. The same fields of wordA are all ones and would give 2046.
    g_GameData.team[0].players[2].rating[0] = 70u | (200u << 10) | (5u << 20);
    EXPECT_FLOAT_EQ(AIUTIL_BodySize(AIOBJ_Get(2)), 270.0f);

    // sweep classes
    const std::int32_t sweep[][2] = {{-1, 3}, {8, 3}, {0, 2}, {7, 2}, {2, 1}, {5, 0}};
    // -1 and 8 are accepted and give 3, while the 9 below is refused. The table ends on 5, whose
    // class 0 is what the refused call must leave, so its last row matters.
    for (const auto& s : sweep) {
        AIOBJ_SetSweepDirection(self, s[0]);
        EXPECT_EQ(AIOBJ_GetSweepDirection(self), s[1]) << s[0];
    }
    AIOBJ_SetSweepDirection(self, 9);
    EXPECT_EQ(AIOBJ_GetSweepDirection(self), 0); // left as it was

    // offside: only for the team with the puck, by its attack direction
    SKATER_Get(1)->attackdirection = 1;
    Place(1, 0, 1400);
    PUCK_Get()->position[2] = 1316;
    // The player at 1400 is past the line and the puck at 1316 is not, yet he is offside only
    // while his own team, coach 0, has the puck. At 1317 the puck is in the zone with him and the
    // call ends.
    RULES().possessionCoach = -1;
    EXPECT_FALSE(AIOBJ_IsOffside(AIOBJ_Get(1)));
    AI_SetTeamInPossession(COACH_Get(1));
    EXPECT_FALSE(AIOBJ_IsOffside(AIOBJ_Get(1)));
    AI_SetTeamInPossession(COACH_Get(0));
    EXPECT_TRUE(AIOBJ_IsOffside(AIOBJ_Get(1)));
    PUCK_Get()->position[2] = 1317;
    EXPECT_FALSE(AIOBJ_IsOffside(AIOBJ_Get(1)));
    // attacking towards -z
    SKATER_Get(1)->attackdirection = 0;
    Place(1, 0, -1400);
    PUCK_Get()->position[2] = -1316;
    EXPECT_TRUE(AIOBJ_IsOffside(AIOBJ_Get(1)));
}

TEST_F(AIActors, AvailablePlayers) {
    CAIObject* a = AIOBJ_Get(4);
    a->shown = 1;
    SKATER_Get(4)->status = 2;
    EXPECT_TRUE(AIOBJ_IsAvailablePlayer(a));
    AI_GetControl(4)->flags = 0x100;
    EXPECT_FALSE(AIOBJ_IsAvailablePlayer(a));
    // The flags stay at 0x40, which passes, so the refusal after it comes from outOfGame alone.
    AI_GetControl(4)->flags = 0x40;
    EXPECT_TRUE(AIOBJ_IsAvailablePlayer(a));
    SKATER_Get(4)->outOfGame = 1;
    EXPECT_FALSE(AIOBJ_IsAvailablePlayer(a));
    EXPECT_FALSE(AIOBJ_IsAvailablePlayer(AIOBJ_Get(AI_HANDLE_REFEREE)));
}

TEST(AutoPressure, TableOfCases) {
    // Packs the two settings as the strategy word holds them, three bits apart: 1 and 1 give
    // 0x09000000.
    auto word = [](std::int32_t o, std::int32_t p) {
        return static_cast<std::uint32_t>(o) << 27 | static_cast<std::uint32_t>(p) << 24;
    };
    struct Case {
        std::int32_t o, p, gf, ga, period, seconds, a, b;
        bool goalie;
        std::int32_t mode, eo, ep;
    };
    // Periods count from 0, so 2 is the third. The adjustment is added to the settings, and the
    // results here stay within 0 to 4: two goals behind late turns 1 into 3, two skaters fewer
    // turns 3 into 0. A lead can move the two apart, as 3 and 3 become 2 and 1 when up by three.
    const Case cases[] = {
        {1, 1, 0, 2, 2, 300, 5, 5, true, 2, 3, 3},  // trailing by two late: +2 both
        {1, 1, 0, 1, 2, 300, 5, 5, true, 2, 2, 2},  // by one: +1
        {1, 1, 0, 3, 2, 300, 5, 5, true, 2, 4, 4},  // by three: 4
        {0, 0, 0, 1, 2, 180, 5, 5, true, 2, 4, 4},  // the last three minutes
        {1, 1, 0, 2, 2, 601, 5, 5, true, 2, 2, 2},  // early: the ordinary rule
        {1, 1, 0, 2, 1, 100, 5, 5, true, 2, 2, 2},  // not the third period
        {3, 3, 5, 1, 0, 900, 5, 5, true, 2, 0, 0},  // up by four
        {3, 3, 3, 0, 0, 900, 5, 5, true, 2, 2, 1},  // up by three
        {3, 3, 2, 0, 0, 900, 5, 5, true, 2, 3, 2},  // up by two
        {2, 2, 0, 0, 0, 900, 5, 4, true, 2, 4, 4},  // one more skater: +2
        {1, 1, 0, 0, 0, 900, 5, 3, true, 2, 4, 4},  // two more: +3
        {3, 3, 0, 0, 0, 900, 4, 5, true, 2, 1, 1},  // one fewer: -2
        {3, 3, 0, 0, 0, 900, 3, 5, true, 2, 0, 0},  // two fewer: -3, clamped
        {1, 1, 0, 0, 0, 900, 5, 5, false, 2, 4, 4}, // no goalie in the net
        {1, 1, 0, 0, 0, 900, 5, 5, false, 1, 1, 1}, // capped in game mode 1
    };
    for (const Case& c : cases) {
        AutoPressureInput in{word(c.o, c.p), c.gf,  c.ga, c.period, c.seconds, c.a, c.b,
                             c.goalie,       c.mode};
        const AIPressure r = COACH_ComputeAutoPressure(in);
        EXPECT_EQ(r.offence, c.eo) << c.o << " " << c.gf << "-" << c.ga << " " << c.seconds;
        EXPECT_EQ(r.defence, c.ep) << c.p << " " << c.gf << "-" << c.ga << " " << c.seconds;
    }
}

TEST(AutoPressure, WritesTheStrategyWordOfTheTeamsSetUp) {
    FakeAIWorld world(5);
    // Settings are read from wordC and the result goes into wordD. The inputs match the first row
    // of the table above, so both fields become 3; the ones in wordD show that just bits 24 to 29
    // are replaced.
    g_GameData.team[1].wordC = (1u << 27) | (1u << 24);
    g_GameData.team[1].wordD = 0xFFFFFFFFu;
    g_GameData.optionWord = 2;
    COACH_Get(1)->score = 0;
    COACH_Get(0)->score = 2;
    COACH_Get(1)->goalieInNet = SKATER_Get(38);
    MATCH().period = 2;
    MATCH().secondsleft = 300;
    COACH_AutoPressure(COACH_Get(1));
    EXPECT_EQ(g_GameData.team[1].wordD, (0xFFFFFFFFu & ~(0x3Fu << 24)) | (3u << 27) | (3u << 24));
    // A plain TEST does not run the fixture's TearDown, so the option word is put back by hand.
    g_GameData.optionWord = 0;
}

} // namespace
