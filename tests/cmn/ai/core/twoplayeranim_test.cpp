#include "cmn/ai/core/twoplayeranim.h"

#include "cmn/ai/rink.h"
#include "cmn/gameinterface/gamedata.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr float kDeg = 3.14159265358979f / 180.0f;

std::vector<int> Anims(const CTwoPlayerMoveSet* s) {
    std::vector<int> out;
    for (int i = 0; i < s->count; ++i)
        out.push_back(s->items[i]->initiatorAnim);
    return out;
}

TEST(TwoPlayerMoves, SetsHoldTheirRowsInOrder) {
    TWOPLAYER_Init();
    ASSERT_NE(TWOPLAYER_GetCheckSet(0), nullptr);
    EXPECT_EQ(TWOPLAYER_GetCheckSet(4), nullptr);
    EXPECT_EQ(TWOPLAYER_GetCheckSet(-1), nullptr);
    EXPECT_EQ(TWOPLAYER_GetCheckSet(0)->count, 16);
    EXPECT_EQ(TWOPLAYER_GetCheckSet(1)->count, 20);
    EXPECT_EQ(TWOPLAYER_GetCheckSet(1)->capacity, 21);
    EXPECT_EQ(TWOPLAYER_GetCheckSet(2)->count, 13);
    EXPECT_EQ(TWOPLAYER_GetCheckSet(3)->count, 2);
    EXPECT_EQ(TWOPLAYER_GetLiftSet()->count, 11);
    EXPECT_EQ(TWOPLAYER_GetOpenIceSet()->count, 12);
    EXPECT_EQ(
        Anims(TWOPLAYER_GetCheckSet(0)),
        (std::vector<int>{598, 599, 599, 2, 6, 6, 8, 11, 582, 584, 586, 588, 582, 584, 586, 588}));
    EXPECT_EQ(Anims(TWOPLAYER_GetCheckSet(3)), (std::vector<int>{464, 580}));
    EXPECT_EQ(TWOPLAYER_GetCheckSet(2)->items[7], TWOPLAYER_GetMove('K', 20));
    TWOPLAYER_Shutdown();
    EXPECT_EQ(TWOPLAYER_GetCheckSet(0), nullptr);
    EXPECT_EQ(TWOPLAYER_GetLiftSet(), nullptr);
    EXPECT_NE(TWOPLAYER_GetMove('K', 0), nullptr); // the moves stay
    EXPECT_EQ(TWOPLAYER_GetMove('K', 36), nullptr);
    EXPECT_EQ(TWOPLAYER_GetMove('X', 0), nullptr);
}

TEST(TwoPlayerMoves, RowsTakeTheirGroupNumbersAndKeepTheirOwn) {
    TWOPLAYER_Init();
    const auto* k0 = static_cast<CBoardMove*>(TWOPLAYER_GetMove('K', 0));
    EXPECT_FLOAT_EQ(k0->partnerSpeed, 29.216f);
    EXPECT_FLOAT_EQ(k0->initiatorSpeed, -1.0f);
    EXPECT_FLOAT_EQ(k0->boardFrame, 19.0f);
    EXPECT_NEAR(k0->boardAngle, 270 * kDeg, 1e-5);         // -90 wrapped
    EXPECT_NEAR(k0->partnerBoardFacing, 220 * kDeg, 1e-5); // -140 wrapped
    EXPECT_EQ(k0->GetBoardMask(), 5);
    EXPECT_EQ(k0->hitLevel, 2);
    // K2 takes K0's numbers with its own animations and hand pair.
    const auto* k2 = static_cast<CBoardMove*>(TWOPLAYER_GetMove('K', 2));
    EXPECT_EQ(k2->initiatorAnim, 599);
    EXPECT_EQ(k2->partnerAnim, 3);
    EXPECT_EQ(k2->handPair, 1);
    EXPECT_FLOAT_EQ(k2->contactDistance, 108.704f);
    EXPECT_EQ(k2->GetBoardMask(), 7);
    const auto* k17 = static_cast<CBoardMove*>(TWOPLAYER_GetMove('K', 17));
    EXPECT_EQ(k17->GetBoardFrame(), -1.0f);
    EXPECT_EQ(k17->lockValue, 4);
    EXPECT_EQ(k17->GetInjuryValue(), 646);
    EXPECT_EQ(k17->hitLevel, 4);
    EXPECT_NEAR(k17->facingTolerance, 45 * kDeg, 1e-5);
    EXPECT_EQ(TWOPLAYER_GetMove('K', 33)->mirrorAllowed, 0);
    EXPECT_EQ(TWOPLAYER_GetMove('K', 32)->mirrorAllowed, 1);
    const auto* l7 = static_cast<CBoardMove*>(TWOPLAYER_GetMove('L', 7));
    EXPECT_EQ(l7->GetSizeClass(), 2);
    EXPECT_FLOAT_EQ(l7->GetBoardFrame(), 11.0f);
    EXPECT_EQ(l7->hitLevel, 1);
    const auto* l0 = static_cast<CBoardMove*>(TWOPLAYER_GetMove('L', 0));
    EXPECT_FLOAT_EQ(l0->leadFrames, 22.0f);
    EXPECT_FLOAT_EQ(l0->partnerStartFrame, 16.0f);
    EXPECT_EQ(l0->GetSizeClass(), -1);
    // Open-ice moves keep the base results.
    const CTwoPlayerMove* o11 = TWOPLAYER_GetMove('O', 11);
    EXPECT_EQ(o11->initiatorAnim, 615);
    EXPECT_EQ(o11->handPair, 1);
    EXPECT_FLOAT_EQ(o11->partnerSpeed, 50.8968f);
    EXPECT_EQ(o11->GetBoardFrame(), -1.0f);
    EXPECT_EQ(o11->GetBoardMask(), 7);
    EXPECT_EQ(o11->GetInjuryValue(), 0);
    TWOPLAYER_Shutdown();
}

TEST(TwoPlayerMoves, StretchTestUsesTheRinksListsWithAMarginOf240) {
    struct Case {
        bool wide;
        std::int32_t region;
        float x, z;
        int expected;
    };
    const Case cases[] = {
        {false, 1, 600, 0, 1},   // inside 270..1080
        {false, 1, 511, 0, 1},   // just inside 270 + 240
        {false, 1, 510, 0, 0},   // at the margin
        {false, 1, 0, 4000, 0},  // between stretches
        {false, 3, 0, 2000, 1},  // along z on the sides
        {false, 3, 2000, 0, 0},  // x is not the coordinate there
        {false, 7, 1400, 0, 1},  // 1066..1829
        {true, 7, 1400, 0, 0},   // the wide rink's gap 1143..1431
        {true, 5, 0, 4600, 0},   // 4402..4761 is too short for the margin
        {true, 3, 0, -3000, 1},  // -4377..-2058
        {false, 4, 500, 500, 0}, // centre
        {false, 0, 500, 500, 0}, // corner
    };
    for (const Case& c : cases) {
        g_GameData.optionWord = c.wide ? 1u << 17 : 0;
        AIARENA_SetRinkSize();
        EXPECT_EQ(TWOPLAYER_InStretch(c.region, c.x, c.z), c.expected)
            << "wide " << c.wide << " region " << c.region << " at " << c.x << "," << c.z;
    }
    g_GameData.optionWord = 0;
    AIARENA_SetRinkSize();
}

TEST(TwoPlayerMoves, SpeedWindowsFollowTheMoveSpeed) {
    struct Case {
        bool partner;
        float move, speed;
        bool fits;
    };
    const Case cases[] = {
        {false, -1, 500, true},                           // any speed
        {false, 10, 22, true},                            // below 15: up to m + 12
        {false, 10, 22.5f, false}, {false, 10, 0, true},  // below 20: no lower bound
        {false, 30, 18, true},                            // 60 percent
        {false, 30, 17.9f, false}, {false, 30, 42, true}, // 140 percent
        {false, 30, 42.1f, false}, {true, -1, 500, true}, {true, 12, 29, true}, // below 13: v + 17
        {true, 12, 29.1f, false},  {true, 14, 41, true},                        // v + 27 from 13
        {true, 14, 0, true},      // below 15: no lower bound
        {true, 20, 11.9f, false}, // 60 percent from 15
        {true, 20, 12, true},
    };
    for (const Case& c : cases) {
        const bool got = c.partner ? TWOPLAYER_PartnerSpeedFits(c.move, c.speed)
                                   : TWOPLAYER_InitiatorSpeedFits(c.move, c.speed);
        EXPECT_EQ(got, c.fits) << (c.partner ? "partner " : "initiator ") << c.move << " at "
                               << c.speed;
    }
}

} // namespace
