/*
 * Pins down the numbers behind skating movement: when one stride may chain into another, speed
 * bands, stop and stop-turn timing, exit frames, turn modes and nearness to the boards. Most tests
 * feed small tables of cases straight into the functions, with boundary values next to each other
 * so that a changed comparison fails. The boards test alone creates actors, and it clears them and
 * the shared world afterwards. The turn mode test also writes shared state and sets it back.
 */
#include "cmn/ai/core/locomotion.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/match/matchworld.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/rink.h"
#include "cmn/gameinterface/gamedata.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds a playing animation from the values the chain and exit checks read; the default length of
// 30 matches the stride cases.
AICurrentAnim Anim(std::int32_t id, float frame, float length = 30) {
    AICurrentAnim c;
    c.has = true;
    c.id = id;
    c.frame = frame;
    c.length = length;
    return c;
}

TEST(LocoStride, StridesChainOnTheSameFoot) {
    struct Case {
        std::int32_t from;
        float frame, length, blend;
        std::int32_t wanted;
        std::int32_t id;
        float start;
        bool switched;
    };
    // When no switch happens, the result repeats the current id and frame. For 450, frame 25 lies
    // within the last 6 of 30 frames and 23 does not; for 393 the change comes at 29, one frame
    // before the length. A start frame is the wanted stride's contact plus one, so 35 starts at 14
    // because its list A contact is 13.
    const Case cases[] = {
        {35, 13.0f, 30, 6, 39, 39, 12.0f, true},  // row 28, list A: 11 + 1
        {35, 12.5f, 30, 6, 39, 35, 12.5f, false}, // 13 not reached yet
        {35, 3.0f, 30, 6, 39, 39, 2.0f, true},    // row 27, list B: 1 + 1
        {35, 7.0f, 30, 6, 39, 35, 7.0f, false},   // between contacts: the stride goes on
        {450, 25.0f, 30, 6, 35, 35, 14.0f, true}, // within the blend of the end, list A
        {450, 23.0f, 30, 6, 35, 450, 23.0f, false},
        {378, 2.0f, 30, 6, 37, 37, 0.0f, true},  // no list: at once from frame 0
        {452, 0.0f, 30, 6, 40, 40, 1.0f, true},  // at once, list B
        {393, 29.0f, 30, 6, 36, 36, 6.0f, true}, // at the end, list B
        {393, 28.5f, 30, 6, 36, 393, 28.5f, false},
        {451, 2.0f, 30, 6, 35, 35, 4.0f, true},   // the second row of 451 (at once)
        {41, 11.0f, 30, 6, 37, 37, 5.0f, true},   // turn exit frame, list B
        {999, 3.0f, 30, 6, 35, 999, 3.0f, false}, // no row at all
    };
    for (const Case& c : cases) {
        const AICurrentAnim cur = Anim(c.from, c.frame, c.length);
        const LocoStrideChoice got = LOCO_ChainStride(cur, c.blend, c.wanted);
        EXPECT_EQ(c.id, got.id) << c.from << "@" << c.frame;
        EXPECT_FLOAT_EQ(c.start, got.startFrame) << c.from << "@" << c.frame;
        EXPECT_EQ(c.switched, got.switched) << c.from << "@" << c.frame;
    }
}

TEST(LocoStride, TheStrideTableSelectsOnlyStridesByPuckSprintAndZone) {
    for (int puck = 0; puck < 2; ++puck)
        for (int sprint = 0; sprint < 2; ++sprint)
            for (int zone = 0; zone < 2; ++zone) {
                // Zone moves the index by 6 while puck and sprint reach only 0 to 3, so this
                // visits entries 0 to 3 and 6 to 9.
                const std::int32_t id = LOCO_STRIDE[puck + 2 * sprint + 6 * zone];
                EXPECT_TRUE(id >= 35 && id <= 40) << id;
                // The window from -1 to 100 spans the whole stride, so this asks whether the id
                // has a contact in the list at all.
                EXPECT_TRUE(LOCO_PassedContactFrame(LOCO_CONTACT_A, id, -1, 100));
                EXPECT_TRUE(LOCO_PassedContactFrame(LOCO_CONTACT_B, id, -1, 100));
            }
    // Passed within the last frame: low <= n < high.
    EXPECT_TRUE(LOCO_PassedContactFrame(LOCO_CONTACT_A, 35, 13, 14));
    // The contact at 13 does not count when the window ends there, only when it starts there.
    // Back-to-back windows therefore report a contact once, neither twice nor never.
    EXPECT_FALSE(LOCO_PassedContactFrame(LOCO_CONTACT_A, 35, 12, 13));
    EXPECT_FALSE(LOCO_PassedContactFrame(LOCO_CONTACT_A, 35, 13.5f, 14));
    EXPECT_FALSE(LOCO_PassedContactFrame(LOCO_CONTACT_B, 461, -1, 100));
}

TEST(LocoSpeed, BandsTurnRatesAndBraking) {
    LOCO_InitTables();
    struct Case {
        float speed;
        std::int32_t index;
    };
    // Bands are 5 wide, so 20 falls in band 4, and everything from 35 up shares band 7. Negative
    // speeds and NaN give 0, which keeps the result usable as a table index.
    const Case cases[] = {{0.0f, 0},  {4.99f, 0}, {5.0f, 1},  {20.0f, 4}, {34.99f, 6},
                          {35.0f, 7}, {80.0f, 7}, {-3.0f, 0}, {NAN, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.index, LOCO_SpeedIndex(c.speed)) << c.speed;
    EXPECT_FLOAT_EQ(0.07f, TURN[LOCO_SpeedIndex(20.0f)]);
    EXPECT_FLOAT_EQ(0.96f, DECEL[LOCO_SpeedIndex(20.0f)]);
    EXPECT_FLOAT_EQ(0.94f, DECEL[LOCO_SpeedIndex(40.0f)]);
    EXPECT_TRUE(LOCO_IsMoving(10.0f));
    EXPECT_FALSE(LOCO_IsMoving(9.99f));
    // Speed 10 already counts as moving but not yet as mid speed: that range leaves out both of
    // its ends, 10 and 45.
    EXPECT_FALSE(LOCO_IsMidSpeed(10.0f));
    EXPECT_TRUE(LOCO_IsMidSpeed(44.9f));
    EXPECT_FALSE(LOCO_IsMidSpeed(45.0f));
    EXPECT_TRUE(LOCO_IsStopTurnAnim(393));
    EXPECT_TRUE(LOCO_IsStopTurnAnim(396));
    EXPECT_FALSE(LOCO_IsStopTurnAnim(397));
}

TEST(LocoStop, StopTicksAndRatesTakeTheirCaps) {
    struct Case {
        float speed;
        bool sprint;
        float ticks, rate;
    };
    // Ticks are the speed above 5, divided by 3.06 in these rows: 11.12 leaves 6.12 and gives 2.
    // The rate is 15 over the ticks, so 2 ticks give 7.5 and 0.5 ticks would give 30, held at 9.9.
    // Sprinting raises the threshold to 7. Below the threshold, ticks of -1 mean no stop and the
    // rate stays 1.
    const Case cases[] = {
        {5.0f, false, 0.0f, 9.9f},  // no excess: the cap without dividing
        {4.9f, false, -1.0f, 1.0f}, // below the threshold
        {11.12f, false, 2.0f, 7.5f}, {7.0f, true, 0.0f, 9.9f},
        {6.9f, true, -1.0f, 1.0f},   {6.53f, false, 0.5f, 9.9f}, // 30.0 over the cap
    };
    for (const Case& c : cases) {
        const float t = LOCO_StopTicks(c.speed, c.sprint, 1.8f);
        EXPECT_NEAR(c.ticks, t, 1e-4f) << c.speed;
        EXPECT_NEAR(c.rate, LOCO_StopRate(t), 1e-4f) << c.speed;
    }
    EXPECT_FALSE(LOCO_IsLongStop(-1.0f));
    EXPECT_FALSE(LOCO_IsLongStop(0.0f));
    EXPECT_FALSE(LOCO_IsLongStop(5.25f));
    EXPECT_TRUE(LOCO_IsLongStop(5.3f));
}

TEST(LocoStop, StopTurnTicksRatesAndTheWorthOfAStop) {
    // Speed above 18 is divided by the braking: 3.6 over 1.8 gives 2. Sprinting moves the
    // threshold to 25. The braking is passed as a negative number here, unlike in LOCO_StopTicks.
    EXPECT_FLOAT_EQ(2.0f, LOCO_StopTurnTicks(21.6f, false, -1.8f));
    EXPECT_FLOAT_EQ(-1.0f, LOCO_StopTurnTicks(17.9f, false, -1.8f));
    EXPECT_FLOAT_EQ(-1.0f, LOCO_StopTurnTicks(24.9f, true, -1.8f));
    EXPECT_FLOAT_EQ(0.0f, LOCO_StopTurnTicks(25.0f, true, -1.8f));
    EXPECT_FLOAT_EQ(0.0f, LOCO_StopTurnTicks(30.0f, false, 0.0f)); // no braking: no ticks
    EXPECT_FLOAT_EQ(3.0f, LOCO_StopTurnRate(2.0f, 0, 15));
    EXPECT_FLOAT_EQ(6.0f, LOCO_StopTurnRate(2.0f, 15, 15)); // no span: 11 frames
    EXPECT_FLOAT_EQ(9.99f, LOCO_StopTurnRate(0.5f, 0, 15));
    // Zero ticks give the cap of 9.99 directly, and the -1 of a stop-turn that does not apply
    // gives the plain rate 1.
    EXPECT_FLOAT_EQ(9.99f, LOCO_StopTurnRate(0.0f, 0, 15));
    EXPECT_FLOAT_EQ(1.0f, LOCO_StopTurnRate(-1.0f, 0, 15));
    // The limit of 3.3 ticks is itself excluded. Without sprint and with braking 1.8, that takes a
    // speed above about 23.94.
    EXPECT_FALSE(LOCO_CanStopTurn(3.3f));
    EXPECT_TRUE(LOCO_CanStopTurn(3.31f));
    EXPECT_FALSE(LOCO_CanStopTurn(-1.0f));
    EXPECT_EQ(1, LOCO_TurnFrames(4.0f));
    EXPECT_EQ(1, LOCO_TurnFrames(0.0f));
    EXPECT_EQ(1, LOCO_TurnFrames(5.9f));
    // 20.5 becomes 16, four less with the fraction dropped; the short inputs above are held at one
    // frame.
    EXPECT_EQ(16, LOCO_TurnFrames(20.5f));
}

TEST(LocoTables, ExitTablesPassAtTheirFramesAndDriveFactorsByClass) {
    EXPECT_TRUE(AI_IsExitTablePassed(Anim(374, 6.0f), LOCO_SLOW_EXITS, 6));
    // An exit frame counts as passed just around its moment: 374 passes at 6 but no longer at 7.
    EXPECT_FALSE(AI_IsExitTablePassed(Anim(374, 7.0f), LOCO_SLOW_EXITS, 6));
    EXPECT_TRUE(AI_IsExitTablePassed(Anim(41, 11.5f), LOCO_TURN_EXITS, 6));
    EXPECT_TRUE(AI_IsExitTablePassed(Anim(387, 25.0f), LOCO_TURN_EXITS, 6));
    EXPECT_FALSE(AI_IsExitTablePassed(Anim(387, 24.0f), LOCO_TURN_EXITS, 6));
    EXPECT_FLOAT_EQ(0.51f, AI_LookupDriveFactor(LOCO_SLOW_DRIVE, 377, 0));
    EXPECT_FLOAT_EQ(0.9f, AI_LookupDriveFactor(LOCO_SLOW_DRIVE, 397, 1));
    EXPECT_FLOAT_EQ(0.42f, AI_LookupDriveFactor(LOCO_SLOW_DRIVE, 452, 0));
    EXPECT_FLOAT_EQ(1.0f, AI_LookupDriveFactor(LOCO_SLOW_DRIVE, 35, 0));
}

TEST(LocoTables, TurnModesAreKeptPerHandle) {
    LOCO_SetTurnMode(3, 4);
    LOCO_SetTurnMode(4, -1);
    LOCO_SetTurnMode(47, 2); // outside the handles: ignored
    EXPECT_EQ(4, LOCO_GetTurnMode(3));
    EXPECT_EQ(-1, LOCO_GetTurnMode(4));
    EXPECT_EQ(0, LOCO_GetTurnMode(47));
    // The modes outlive the test, so the two handles are put back to 0 for whatever runs next.
    LOCO_SetTurnMode(3, 0);
    LOCO_SetTurnMode(4, 0);
}

TEST(LocoArena, NearBoardsReportsTheSideBeforeTheEnd) {
    // Clears actors and world left by earlier tests before creating new ones, as both are shared.
    AI_DestroyObjects();
    AI_ResetWorld();
    ASSERT_TRUE(AI_InitObjects());
    const float w = AIARENA_Get().halfwidth;
    const float l = AIARENA_Get().halflength;
    struct Case {
        float x, z;
        std::int32_t near;
    };
    // The codes are 1 for the +z end, 2 for the -x side, 3 for the -z end and 4 for the +x side.
    // In a corner the side wins. A distance of exactly 100 is no longer near, as the last case
    // shows.
    const Case cases[] = {
        {0, 0, 0},      {-w + 50, 0, 2},     {w - 50, 0, 4},        {0, -l + 50, 3},
        {0, l - 50, 1}, {w - 50, l - 50, 4}, {-w + 50, -l + 50, 2}, {-w + 100, 0, 0},
    };
    CAIObject* a = AIOBJ_Get(5);
    for (const Case& c : cases) {
        AI_PlaceActor(5, c.x, c.z, 0, 0);
        EXPECT_EQ(c.near, AIARENA_GetNearBoards(a, 100)) << c.x << " " << c.z;
    }
    AI_DestroyObjects();
    AI_ResetWorld();
    GAMEDATA_Reset(&g_GameData);
}

} // namespace
