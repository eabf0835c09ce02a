// The team pages' commands as the match applies them: command 19 makes the
// strategy word the coach's and the set-up's, command 22 replaces the side's
// line table (and only it) and starts the chosen goalie.
#include "cmn/ai/airecords.h"
#include "cmn/ai/match/matchworld.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/loop/gameplay.h"
#include "support/ctrl_packet.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using testsupport::ApplyCommand;
using testsupport::Words;

class TeamCommands : public ::testing::Test {
protected:
    void SetUp() override {
        AI_ResetWorld();
        GAMEDATA_Reset(&g_GameData);
        for (int side = 0; side < 2; ++side) {
            std::snprintf(g_GameData.team[side].text0, 28, "Side %d", side);
            auto* lines = Lines(side);
            // Bytes 0 to 63 get 0 to 17 over and over, so byte 18 holds 0 again. The two writes
            // after the loop then put 18 and 19 at bytes 52 and 53, the starting goalie and the
            // backup.
            for (int j = 0; j < 64; ++j)
                lines[j] = std::uint8_t(j % 18);
            lines[52] = 18;
            lines[53] = 19;
        }
        SHELL_ConnectMatch();
    }
    void TearDown() override {
        SHELL_DisconnectMatch();
        GAMEDATA_Reset(&g_GameData);
        AI_ResetWorld();
    }
    static std::uint8_t* Lines(int side) {
        // The table is addressed as raw bytes from forwardLines on, and the tests use 65 of them,
        // so they depend on the record's layout from that field.
        return reinterpret_cast<std::uint8_t*>(&g_GameData.team[side].forwardLines);
    }
};

TEST_F(TeamCommands, TheStrategyWordReachesTheCoachAndTheSetUp) {
    Coach* coach = COACH_Get(1);
    ASSERT_NE(coach, nullptr);
    // Offence pressure 3, defence 1; line fields 1, 0, 2, 0.
    const std::uint32_t word = 3u << 27 | 1u << 24 | 1u << 0 | 2u << 6 | 1u << 31;
    ApplyCommand(19, Words({word}), CTRL_SIDE1);
    EXPECT_EQ(g_GameData.team[1].wordD, word);
    EXPECT_EQ(g_GameData.team[0].wordD, 0u) << "the other side keeps its word";
    EXPECT_EQ(coach->activeStrategy.offensivePressure, 3);
    EXPECT_EQ(coach->activeStrategy.defensivePressure, 1);
    StrategyBlock decoded;
    Coach::DecodeStrategyWord(word, &decoded);
    // Comparing the whole block with the decoder's own result also covers the line fields, which
    // the two checks above leave out.
    EXPECT_EQ(std::memcmp(&coach->activeStrategy, &decoded, sizeof decoded), 0);
}

TEST_F(TeamCommands, TheLineTableReplacesOnlyTheLinesAndStartsTheChosenGoalie) {
    std::uint8_t table[65];
    std::memcpy(table, Lines(0), sizeof table);
    std::swap(table[52], table[53]);
    std::swap(table[0], table[1]);
    // SetUp's loop stops at byte 63, so this mark in byte 64 shows that the command copies the
    // table's last byte too.
    table[64] = 0x5A;
    const GameTeamRecord before = g_GameData.team[0];
    Coach* coach = COACH_Get(0);
    ASSERT_NE(coach, nullptr);
    // Skater 18 starts in net. The swap above put 19 at byte 52, so only a goalie change made by
    // the command can satisfy the last check.
    coach->goalieInNet = SKATER_Get(18);
    ApplyCommand(22, table, sizeof table, CTRL_SIDE0);
    EXPECT_EQ(std::memcmp(Lines(0), table, sizeof table), 0);
    EXPECT_STREQ(g_GameData.team[0].text0, "Side 0") << "the names stay";
    EXPECT_EQ(g_GameData.team[0].teamWord, before.teamWord);
    EXPECT_EQ(std::memcmp(g_GameData.team[0].players, before.players, sizeof before.players), 0);
    EXPECT_EQ(Lines(1)[52], 18) << "the other side keeps its lines";
    EXPECT_EQ(coach->goalieInNet, SKATER_Get(19)) << "the backup goes in";
}

} // namespace
