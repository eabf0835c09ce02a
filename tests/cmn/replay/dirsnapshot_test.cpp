// The director's scoreboard snapshot.
#include "cmn/ai/airecords.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/penaltyrecords.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/replay/director.h"
#include "cmn/replay/dirsnapshot.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class DirectorSnapshot : public ::testing::Test {
protected:
    void SetUp() override {
        MATCHSTATE_Reset();
        AI_ResetRecords();
        DIR_Reset();
        std::memset(&PENALTY_Book(), 0, sizeof(PenaltyBook));
        for (int t = 0; t < 2; ++t)
            for (int p = 0; p < 20; ++p)
                g_GameData.team[t].players[p].wordB = std::uint32_t(p + 2) << 1;
    }
    void TearDown() override {
        g_GameData = GameData{};
        std::memset(&PENALTY_Book(), 0, sizeof(PenaltyBook));
        DIR_Reset();
        AI_ResetRecords();
        MATCHSTATE_Reset();
    }
    static void Penalty(int team, int player, int slot, int seconds) {
        PenaltySlot& s = PENALTY_Book().slot[team][player][slot];
        s.active = 1;
        s.secondsLeft = seconds;
    }
};

TEST_F(DirectorSnapshot, TheBoardListsTheFivePenaltiesNearestToEndingWithTheClock) {
    // Player 3 (number 5) serves two penalties: their seconds add up.
    Penalty(0, 3, 0, 90);
    Penalty(0, 3, 1, 120);
    Penalty(0, 7, 0, 45);  // number 9
    Penalty(0, 1, 0, 45);  // number 3: the same time sorts by number
    Penalty(1, 0, 0, 300); // number 2
    MATCH().secondsleft = 754;
    MATCH().ticksleft = 0;
    MATCH().period = 1;
    DIR_SnapshotStats();
    const ScoreboardSnapshot& s = *DIR_GetSnapshot();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&s);
    EXPECT_EQ(bytes[4], 12); // minutes
    EXPECT_EQ(bytes[5], 34); // seconds
    EXPECT_EQ(bytes[7], 1);  // period
    EXPECT_EQ(bytes[8], 3);  // team 0: number 3 at 0:45
    EXPECT_EQ(bytes[9], 9);  // number 9 at 0:45
    EXPECT_EQ(bytes[10], 5); // number 5 at 3:30
    EXPECT_EQ(bytes[11], 0); // no more penalties: zeros
    EXPECT_EQ(bytes[18], 0); // 0:45
    EXPECT_EQ(bytes[28], 45);
    EXPECT_EQ(bytes[20], 3); // 3:30
    EXPECT_EQ(bytes[30], 30);
    EXPECT_EQ(bytes[13], 2); // team 1: number 2 at 5:00
    EXPECT_EQ(bytes[23], 5);
    EXPECT_EQ(bytes[33], 0);
    for (int i = 38; i < 43; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    // A skater out of the game shows no clock.
    SKATER_Get(7)->place = 4;
    DIR_SnapshotStats();
    EXPECT_EQ(DIR_GetSnapshot()->number[1], 5);
}

TEST_F(DirectorSnapshot, ADamagedSavesPenaltyTimesListAfterTheRealOnesWithoutOverflowing) {
    Penalty(0, 3, 0, 0x7FFFFFF0); // number 5: slots summing past the 32-bit range
    Penalty(0, 3, 1, 0x7FFFFFF0);
    Penalty(0, 7, 0, 45); // number 9
    PenaltyEntry top[5];
    DIR_TopIceTimes(0, top);
    EXPECT_EQ(top[0].number, 9);
    EXPECT_EQ(top[0].seconds, 45);
    EXPECT_EQ(top[1].number, 5);
    EXPECT_GT(top[1].seconds, 45);
}

} // namespace
