#include "anim_fixture.h"
#include "lib/anim/player_banks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(AnimEvents, ValuesSplitAfterANudgeAndNamesFindTheirChannels) {
    struct Case {
        float value;
        std::int32_t high, low;
    } cases[] = {{3.99995f, 0, 4}, {65536.0f, 1, 0},    {131075.0f, 2, 3},
                 {0, 0, 0},        {-2.0f, -1, 0xFFFF}, {-0.5f, 0, 0}};
    for (const Case& c : cases) {
        std::int32_t high = -9, low = -9;
        ANIMEVENT_Split(c.value, &high, &low);
        EXPECT_EQ(high, c.high) << c.value;
        EXPECT_EQ(low, c.low) << c.value;
    }
    EXPECT_EQ(ANIMEVENT_ChannelOf("event.SFX"), 0);
    EXPECT_EQ(ANIMEVENT_ChannelOf("event.CAMERA"), 16);
    EXPECT_EQ(ANIMEVENT_ChannelOf("event.Phase"), -1);
    EXPECT_EQ(ANIMEVENT_ChannelOf("event.sfx"), -2);
    EXPECT_EQ(ANIMEVENT_ChannelOf("event.SFXX"), -2);
    EXPECT_EQ(ANIMEVENT_ChannelOf(nullptr), -2);
    EXPECT_EQ(ANIMEVENT_Name(18), nullptr);
}

TEST(AnimEvents, ListenerValueMaps) {
    struct Expression {
        std::int32_t value;
        int index;
    } expressions[] = {{0, 4},  {1, 11}, {2, 11}, {3, 8},  {16, 8}, {17, 9},  {30, 5}, {33, 12},
                       {48, 2}, {55, 6}, {61, 7}, {82, 3}, {90, 1}, {95, 10}, {96, 0}, {-1, 0}};
    for (const Expression& e : expressions)
        EXPECT_EQ(FACEEXPR_MapValue(e.value), e.index) << e.value;
    EXPECT_EQ(FACEANIM_MapValue(54), 54);
    EXPECT_EQ(FACEANIM_MapValue(55), 0);
    EXPECT_EQ(FACEANIM_MapValue(0), 0);
    struct Grip {
        std::int32_t high, low;
        int left, right;
    } grips[] = {{16, 7, 5, 0},   {15, 7, 0, 23},  {18, 0, 8, 0}, {19, 0, 0, 26},
                 {20, 13, 18, 0}, {21, 17, 0, 20}, {18, 4, 0, 0}, {18, 39, 5, 0},
                 {18, 23, 0, 0},  {18, -1, 0, 0},  {17, 0, 0, 0}};
    for (const Grip& g : grips) {
        EXPECT_EQ(HANDANIM_MapLeft(g.high, g.low), g.left) << g.high << "," << g.low;
        EXPECT_EQ(HANDANIM_MapRight(g.high, g.low), g.right) << g.high << "," << g.low;
    }
}

TEST_F(AnimRuntime, NameListsGiveOnlyWholeEntries) {
    std::vector<char> file(24 * 3 + 10, 0);
    std::strcpy(file.data(), "skate_r_fwd");
    std::memcpy(file.data() + 48, "abcdefghijklmnopqrstuvwx", 24); // no terminator
    CAnimNameMap map;
    map.SetFromFile(file.data(), std::uint32_t(file.size()), 647);
    EXPECT_EQ(map.Count(), 3);
    EXPECT_STREQ(map.Entry(0), "skate_r_fwd");
    EXPECT_EQ(std::memcmp(map.Entry(2), "abcdefghijklmnopqrstuvwx", 24), 0);
    EXPECT_EQ(map.Entry(3), nullptr);
    map.SetFromFile(file.data(), std::uint32_t(file.size()), 2);
    EXPECT_EQ(map.Count(), 2);
    map.SetFromFile(file.data(), 23, 647);
    EXPECT_EQ(map.Count(), 0);
    ASSERT_TRUE(map.Allocate(5));
    EXPECT_EQ(map.Count(), 5);
    EXPECT_EQ(map.Entry(4)[23], 0);
    map.Release();
    EXPECT_EQ(map.Entry(0), nullptr);
}
