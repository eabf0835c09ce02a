/*
 * Covers the helpers that turn match state into commentary facts: the zone a point lies in, the
 * team to talk about, the faceoff code and the third goal in a row. The zone tests need only
 * ZONE_Setup, while the others write controllers, team statistics and the goal log into global
 * records that their fixture saves and restores. Results are plain codes or bit words, so the
 * tables list inputs beside the exact number expected.
 */
#include "cmn/audio/commentzone.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/events/eventrecords.h"
#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/math/random.h"

#include <gtest/gtest.h>

namespace {

// Before the set-up only the 0x80000 bit is returned, even for a point in the slot. Some zones
// have a mirror image and some do not: zone 3 accepts z of -1316 and 1316, zone 4 accepts -3500
// but not 3500. Zone numbers outside the table, such as -1 and 10, contain nothing.
TEST(CommentaryZones, PointsAreClassifiedWithEdgesAndMirrorImages) {
    ZONE_Reset();
    EXPECT_EQ(ZONE_GetFlags(0, 0, -3500), 0x80000u) << "not set up yet";
    ZONE_Setup();
    const struct {
        int zone;
        float x, z;
        int in;
    } points[] = {
        {1, 744, 740, 1},    {1, 0, 0, 1},        {1, 745, 0, 0},      {1, -744, -740.9f, 1},
        {0, 2000, 0, 1},     {0, 1896, -4080, 1}, {0, -2000, 0, 0},    {0, 1800, 0, 0},
        {3, 0, -1316, 1},    {3, 0, 1316, 1},     {3, 0, -1000, 0},    {4, 0, -3500, 1},
        {4, -240, -4176, 1}, {4, 241, -3500, 0},  {4, 0, 3500, 0},     {6, -100, -3000, 1},
        {6, 0, 3000, 0},     {9, 2000, -4790, 1}, {9, -2000, 4790, 1}, {9, 0, -4790, 0},
        {2, 0, 0, 0},        {-1, 0, 0, 0},       {10, 0, 0, 0},
    };
    for (const auto& p : points)
        EXPECT_EQ(ZONE_Contains(p.zone, p.x, p.z), p.in)
            << "zone " << p.zone << " at " << p.x << ", " << p.z;

    // Side 0 attacks towards negative z and side 1 towards positive z. The point (0, -3500) is
    // thus the slot for side 0, with 0x100 set, but the defending end for side 1, with 0x200. On
    // the line at -1316 the 0x10 bit is still set; at -1400 it gives way to 0x100.
    const struct {
        const char* what;
        int side;
        float x, z;
        std::uint32_t flags;
    } words[] = {
        {"centre ice", 0, 0, 0, 0x80011},
        {"the slot", 0, 0, -3500, 0x80000 | 0x4000 | 0x20000 | 0x100},
        {"the high slot, right", 0, 100, -3000, 0x80000 | 0x2000 | 0x20 | 0x100},
        {"the defending end", 0, 0, 3000, 0x80200},
        {"on the blue line", 0, 0, -1316, 0x80010},
        {"just inside the blue line", 0, 0, -1400, 0x80000 | 4 | 0x4000 | 0x100},
        {"a corner", 0, -2000, -4790, 0x80000 | 0x4000 | 8 | 0x100},
        {"along the boards", 0, 2000, -3000, 0x80000 | 0x1000 | 0x2000 | 0x100},
        {"side 1 at the mirrored slot", 1, 100, 3000, 0x80000 | 0x4000 | 0x100},
        {"side 1's left wing", 1, -100, 3000, 0x80000 | 0x2000 | 0x100},
        {"side 1 defending", 1, 0, -3500, 0x80200},
        {"side 1 in the defending band", 1, 0, -1400, 0x80000 | 0x200 | 2 | 0x200},
    };
    for (const auto& w : words)
        EXPECT_EQ(ZONE_GetFlags(w.side, w.x, w.z), w.flags) << w.what;
}

class CommentaryTeams : public ::testing::Test {
protected:
    void SetUp() override {
        match_ = MATCH();
        data_ = g_GameData;
        ASSERT_TRUE(AI_InitObjects());
        AI_ResetAndInitObjects();
        // Slot -1 means nobody controls the skater. Clearing them all first lets a test decide
        // exactly which side has people; handles without a skater are skipped.
        for (int h = 0; h < 40; ++h)
            if (Skater* s = SKATER_Get(h))
                s->controllerslot = -1;
    }
    void TearDown() override {
        AI_DestroyObjects();
        MATCH() = match_;
        g_GameData = data_;
    }
    static void Control(int handle, int slot) { SKATER_Get(handle)->controllerslot = slot; }
    // Stores a team statistic as a little-endian 16-bit value at the given offset, the form in
    // which the faceoff code reads it.
    static void TeamWord(int team, int place, int value) {
        LE_store16(g_GameData.teamStats[team] + place, std::uint16_t(value));
    }

    MatchState match_{};
    GameData data_{};
};

TEST_F(CommentaryTeams, TheFocusTeamIsTheSideWithPeopleElseAPresentationDraw) {
    int focus = 7, other = 7;
    // Handle 3 belongs to side 0 and handle 24 to side 1. The pick returns the focus team and also
    // stores it, with the opponent in the second output.
    Control(3, 0);
    EXPECT_EQ(PBP_PickFocusTeam(&focus, &other), 0);
    EXPECT_EQ(other, 1);
    Control(3, -1);
    Control(24, 6);
    EXPECT_EQ(PBP_PickFocusTeam(&focus, &other), 1);
    EXPECT_EQ(other, 0);

    // Both sides (or neither): either team, drawn from presentation only.
    Control(3, 0);
    RAND_Seed(5);
    MATH_seedrandom(5);
    // The first value of each generator after seeding is noted and both are seeded again. If the
    // 64 picks took even one number from either, the draws at the end would not match. Keeping
    // gameplay random numbers untouched matters because presentation must not change how a match
    // plays out.
    const int gameplay = RAND_Next();
    const std::uint32_t platform = MATH_random();
    RAND_Seed(5);
    MATH_seedrandom(5);
    int seen[2] = {0, 0};
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(PBP_PickFocusTeam(&focus, &other), focus);
        ASSERT_TRUE(focus == 0 || focus == 1);
        ASSERT_EQ(other, 1 - focus);
        ++seen[focus];
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_EQ(RAND_Next(), gameplay);
    EXPECT_EQ(MATH_random(), platform);
}

// The late score counts only in period 2, at an end spot and with the clock between the limits: 30
// seconds qualifies, 10 and 60 do not. Switching the ends flag turns row 4 from the attacking end
// into the own end, so being behind by one no longer gives 3.
TEST_F(CommentaryTeams, TheFaceoffCodeReadsTheSpotTheLateScoreAndTheShare) {
    const struct {
        const char* what;
        int row;
        std::uint8_t ends;
        int period, seconds, goalsfor, against, won, wonother;
        std::int32_t code;
    } cases[] = {
        {"centre ice, late and behind", 2, 1, 2, 30, 1, 2, 0, 0, 0},
        {"early in the game", 4, 1, 0, 30, 1, 2, 0, 0, 0},
        {"attacking end, behind by one", 4, 1, 2, 30, 1, 2, 0, 0, 3},
        {"the ends switched", 4, 0, 2, 30, 1, 2, 0, 0, 0},
        {"own end, ahead by one", 0, 1, 2, 30, 2, 1, 0, 0, 2},
        {"level at an end", 0, 1, 2, 30, 2, 2, 0, 0, 2},
        {"ten seconds left", 4, 1, 2, 10, 1, 2, 0, 0, 0},
        {"a minute left", 4, 1, 2, 60, 1, 2, 0, 0, 0},
        {"share of 20 draws", 2, 1, 0, 300, 0, 0, 2, 18, 0},
        {"losing draws", 2, 1, 0, 300, 0, 0, 2, 19, 4},
        {"winning draws", 2, 1, 0, 300, 0, 0, 19, 2, 8},
    };
    for (const auto& c : cases) {
        MATCH().faceoff.row = c.row;
        MATCH().endsflag = c.ends;
        MATCH().period = std::int16_t(c.period);
        MATCH().secondsleft = std::int16_t(c.seconds);
        // The share is taken over both teams' wins: 2 of 20 is 10 percent and gives 0, 2 of 21 is
        // 9.5 percent and gives 4, and 19 of 21 is about 90 percent and gives 8.
        TeamWord(0, 2, c.goalsfor);
        TeamWord(0, 4, c.against);
        TeamWord(0, 16, c.won);
        TeamWord(1, 16, c.wonother);
        EXPECT_EQ(PBP_GetFaceoffCode(0, 1), c.code) << c.what;
    }
}

TEST_F(CommentaryTeams, TheThirdGoalInARowIsTold) {
    // Rebuilds the log from the start. Byte 3 carries the flags, with 0x20 marking a goal, and
    // byte 5 the player.
    const auto log = [](std::initializer_list<std::pair<int, int>> entries) {
        g_GameData.logCount = 0;
        for (auto [flags, player] : entries) {
            GameLogEntry& e = g_GameData.log[g_GameData.logCount++];
            e = GameLogEntry{};
            e.bytes[3] = std::uint8_t(flags);
            e.bytes[5] = std::uint8_t(player);
        }
    };
    GoalRecord goal{};
    goal.scorer = 23;
    // Scorer 23 is player 3 of side 1, as each side has 20 handles.
    g_GameData.playerStats[1][3].goals = 3;
    // The entry without the goal flag lies between the goals and must not break the row.
    log({{0x20, 23}, {0x20, 23}, {0, 4}, {0x20, 23}});
    EXPECT_EQ(PBP_IsThreeInRow(23), 1);
    EXPECT_EQ(PBP_GetTripleCode(goal), 2);
    // Three goals by the scorer but another player's in between: the code is 1 for a triple, not 2
    // for one in a row.
    log({{0x20, 23}, {0x20, 4}, {0x20, 23}, {0x20, 23}});
    EXPECT_EQ(PBP_IsThreeInRow(23), 0);
    EXPECT_EQ(PBP_GetTripleCode(goal), 1);
    // Entries 2 and 3 still hold the scorer's goals from the previous log, so a 0 here shows that
    // the search respects logCount.
    log({{0x20, 23}, {0x20, 23}});
    EXPECT_EQ(PBP_IsThreeInRow(23), 0);
    g_GameData.playerStats[1][3].goals = 2;
    EXPECT_EQ(PBP_GetTripleCode(goal), 0);
    // A goal without a scorer must give 0 and not be used as an index into the statistics.
    goal.scorer = -1;
    EXPECT_EQ(PBP_GetTripleCode(goal), 0);
}

} // namespace
