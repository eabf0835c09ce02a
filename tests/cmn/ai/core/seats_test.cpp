#include "cmn/ai/core/seats.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/bench.h"
#include "support/ai_world.h"
#include "support/arena_doors.h"

#include <gtest/gtest.h>

namespace {

class Seats : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AI_InitObjects());
        AIARENA_SetRinkSize();
        BENCH_InitSeats();
        AI_ClearOnIceTables();
        MATCH().stoppage = 0;
    }
    static Skater* P(int h) { return SKATER_Get(h); }
    static int Bench(int team, int seat) { return BENCH_Seats().bench[team][seat] - 1; }
    static int Box(int team, int seat) { return BENCH_Seats().box[team][seat] - 1; }
    FakeAIWorld world;
};

TEST_F(Seats, SentOffPlayersFillTheBenchAndTheTenthIsHidden) {
    for (int h = 0; h < 10; ++h)
        AIOBJ_SendOffIce(P(h), 1);
    EXPECT_EQ(Bench(0, 9), 9);
    EXPECT_EQ(P(9)->place, 2);
    EXPECT_EQ(AIOBJ_Get(9)->shown, 0);
    EXPECT_FLOAT_EQ(P(9)->position[2], 0.0f);
    EXPECT_EQ(P(3)->place, 1);
    EXPECT_EQ(AIOBJ_Get(3)->shown, 1);
    EXPECT_FLOAT_EQ(P(3)->position[2], 324.0f + 3 * 128.016f);
    EXPECT_FLOAT_EQ(P(3)->position[0], AIARENA_GetBenchOffset());
    EXPECT_EQ(AIOBJ_Get(3)->offIce, 1);
    EXPECT_EQ(AIOBJ_Get(3)->offIce2, 1);

    // Sent off again, he keeps his seat; team 1 sits at negative z.
    AIOBJ_SendOffIce(P(3), 1);
    EXPECT_EQ(BENCH_FindBenchSeat(0, 3), 3);
    AIOBJ_SendOffIce(P(20), 1);
    EXPECT_FLOAT_EQ(P(20)->position[2], -324.0f);

    // Out of the game: at the bench's centre, hidden, place 4.
    P(25)->leaveState = 3;
    AIOBJ_SendOffIce(P(25), 1);
    EXPECT_EQ(P(25)->place, 4);
    EXPECT_EQ(BENCH_FindBenchSeat(1, 25), -1);
}

TEST_F(Seats, APlayerEnteredFromAHiddenSeatSwapsIntoAVisibleOne) {
    for (int h = 0; h < 13; ++h)
        AIOBJ_SendOffIce(P(h), 1);
    AI_SetOnIcePlayer(0, P(0), 1); // the player in seat 0 is entered himself
    AI_SetOnIcePlayer(1, P(12), 2);
    EXPECT_EQ(Bench(0, 1), 12);
    EXPECT_EQ(Bench(0, 12), 1);
    EXPECT_EQ(P(12)->place, 1);
    EXPECT_EQ(P(1)->place, 2);

    // All nine visible players entered: he takes the first empty seat.
    BENCH_InitSeats();
    AI_ClearOnIceTables();
    for (int h = 0; h < 13; ++h)
        AIOBJ_SendOffIce(P(h), 1);
    BENCH_Seats().bench[0][10] = SEAT_EMPTY;
    for (int h = 0; h < 9; ++h)
        AI_SetOnIcePlayer(h, P(h), 1);
    AI_SetOnIcePlayer(9, P(12), 2);
    EXPECT_EQ(Bench(0, 10), 12);
    EXPECT_EQ(BENCH_Seats().bench[0][12], SEAT_EMPTY);

    // Nothing moves while play is stopped.
    MATCH().stoppage = 1;
    BENCH_SeatOnBench(12, P(13), 0, true);
    AI_SetOnIcePlayer(10, P(13), 3);
    EXPECT_EQ(Bench(0, 12), 13);
}

TEST_F(Seats, PenaltyBoxShiftDoorSeatAndCompaction) {
    BENCH_SeatInBox(0, 0, P(1), true);
    BENCH_SeatInBox(0, 1, P(2), true);
    BENCH_ShiftBoxSeats(0);
    EXPECT_EQ(BENCH_Seats().box[0][0], SEAT_EMPTY);
    EXPECT_EQ(Box(0, 1), 1);
    EXPECT_EQ(Box(0, 2), 2);
    EXPECT_FLOAT_EQ(P(2)->position[2], 220.08f);
    EXPECT_FLOAT_EQ(P(2)->position[0], -AIARENA_GetBenchOffset());

    // A released player in seat 2 with seat 0 taken swaps with its occupant.
    BENCH_SeatInBox(0, 0, P(3), true);
    BENCH_MoveToBoxDoorSeat(P(2));
    EXPECT_EQ(Box(0, 0), 2);
    EXPECT_EQ(Box(0, 2), 3);
    BENCH_LeaveBoxSeat(P(2), false);
    EXPECT_EQ(P(2)->place, 0);
    EXPECT_EQ(BENCH_FindBoxSeat(0, 2), -1);

    // Box seats close up only while nobody is ordered to the box.
    P(7)->leaveState = 2;
    BENCH_CompactSeats();
    EXPECT_EQ(BENCH_Seats().box[0][0], SEAT_EMPTY);
    P(7)->leaveState = 0;
    BENCH_CompactSeats();
    EXPECT_EQ(Box(0, 0), 1);
    EXPECT_EQ(Box(0, 1), 3);

    // Fifteen players in a box of fourteen: the last sits nowhere, hidden.
    BENCH_InitSeats();
    for (int h = 0; h < 15; ++h)
        AIOBJ_SendToPenaltyBox(P(h));
    EXPECT_EQ(BENCH_FindBoxSeat(0, 14), -1);
    EXPECT_EQ(P(14)->place, 3);
    EXPECT_EQ(AIOBJ_Get(14)->shown, 0);
}

TEST_F(Seats, CompactionLooksOnlyAtVisibleSeatsWhileARestartedPlayerIsOnHisWay) {
    for (int h = 0; h < 12; ++h)
        AIOBJ_SendOffIce(P(h), 1);
    BENCH_LeaveBenchSeat(P(2), true);
    P(2)->place = 0;
    P(15)->leaveState = 1;
    P(15)->place = 0; // sent off at a restart, not yet seated
    BENCH_CompactSeats();
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(Bench(0, i), i + 1);
    EXPECT_EQ(BENCH_Seats().bench[0][8], SEAT_EMPTY);
    P(15)->leaveState = 0;
    BENCH_CompactSeats();
    EXPECT_EQ(Bench(0, 8), 9);
    EXPECT_EQ(P(9)->place, 1);
}

// Leaving a seat without the glide: through the bench door facing the bench's
// heading, or out of the box through its door, which opens for his team.
// Without the walk's animation nothing is left holding him busy or on the path.
TEST_F(Seats, LeavingWithoutTheGlideGoesThroughTheDoors) {
    RecordingArenaDoors arena;
    arena.answer = 3;
    DOORS_Reset();
    AIOBJ_SendOffIce(P(21), 1);
    AIOBJ_SendToPenaltyBox(P(22));
    for (int h : {21, 22})
        AI_GetControlRecord(h)->flags = 0;
    BENCH_LeaveBenchSeat(P(21), false);
    EXPECT_EQ(P(21)->place, 0);
    EXPECT_FLOAT_EQ(P(21)->heading, AIARENA_GetBenchAngle().value);
    EXPECT_EQ(DOOR_Get(0, 1).state, 0); // the bench door is the walk's own
    BENCH_LeaveBoxSeat(P(22), false);
    EXPECT_EQ(P(22)->place, 0);
    EXPECT_FLOAT_EQ(P(22)->heading, AIARENA_GetPenaltyBoxAngle().value);
    EXPECT_EQ(DOOR_Get(1, 1).state, 1);
    EXPECT_EQ(DOOR_Get(1, 0).state, 0);
    const std::vector<RecordingArenaDoors::Swing> swings = {{3, 1, 30}};
    EXPECT_EQ(arena.swings, swings);
    for (int h : {21, 22})
        EXPECT_EQ(AI_GetControlRecord(h)->flags & (AICTL_BUSY | AICTL_ON_PATH), 0u) << h;
}

} // namespace
