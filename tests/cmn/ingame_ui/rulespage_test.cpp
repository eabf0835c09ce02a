// The rules page's rows over copies of the option word and the rules block:
// each row's bits, row 7 stored from both bits, and the commands the page
// posts when it is done (only for what differs, never a write of the live
// values); read-only rows take no keys.
#include "cmn/ingame_ui/rulespage.h"

#include "gameinput_fixture.h"

#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/gameinput.h"
#include "lib/platform/core/lebytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class RulesPageTest : public GameInputTest {
protected:
    void SetUp() override {
        GameInputTest::SetUp();
        Start();
        GMInitMENU();
    }
    void TearDown() override {
        GMENU_FreeSlot(0);
        GMENU_Shutdown();
        GameInputTest::TearDown();
    }
    // The page's rows and a done button opened in slot 0, focus on row 0.
    GmenuControl* Open(RulesCopy* copy, bool editable) {
        GmenuControl* c = GMENU_AllocControls(RULES_ROWS + 1, 0, 0);
        GMENU_InitTextButton(&c[RULES_ROWS], 275, 285, 0x11, 300, 20, "Done", nullptr, 0);
        RULES_BuildRows(c, copy, 60, 75, editable, &c[RULES_ROWS]);
        GMENU_OpenSlot(c, RULES_ROWS + 1, 0);
        GMENU_SetParents(c, RULES_ROWS + 1, nullptr);
        GMENU_SetFocus(editable ? &c[0] : &c[RULES_ROWS], 0);
        return c;
    }
};

TEST_F(RulesPageTest, EachRowReadsAndWritesItsBits) {
    RulesCopy copy{};
    copy.option = 5u << 6 | 3u << 23 | 1u << 10 | 1u << 14; // row 7 from bit 14 alone
    copy.block[0] = 0xF7;                                   // row 0: the low four bits
    const int shown[RULES_ROWS] = {7, 5, 3, 0, 1, 0, 0, 1};
    for (int row = 0; row < RULES_ROWS; ++row)
        EXPECT_EQ(RULES_GetRow(copy, row), shown[row]) << row;
    const struct {
        int row, value;
        std::uint32_t option, block0;
    } writes[] = {
        {7, 1, (copy.option & ~(3u << 13)) | 1u << 13, 0xF7}, // bit 13 set, bit 14 cleared
        {1, 9, (copy.option & ~(7u << 6)) | 5u << 6, 0xF7},   // clamped to 6 steps
        {0, 2, copy.option, 0xF2},
        {3, 1, copy.option | 1u << 9, 0xF7},
        {2, -4, copy.option & ~(3u << 23), 0xF7},
    };
    for (const auto& w : writes) {
        RulesCopy c = copy;
        RULES_SetRow(&c, w.row, w.value);
        EXPECT_EQ(c.option, w.option) << w.row;
        EXPECT_EQ(c.block[0], w.block0) << w.row;
    }
    RulesCopy c = copy;
    RULES_SetRow(&c, 8, 1);
    RULES_SetRow(nullptr, 0, 1);
    EXPECT_EQ(c.option, copy.option);
    EXPECT_EQ(RULES_GetRow(copy, -1), 0);
}

TEST_F(RulesPageTest, DonePostsOnlyWhatChangedAndLeavesTheLiveValues) {
    g_GameData.optionWord = 2u << 6;
    g_GameData.sliders[0] = 3;
    const std::uint32_t live = g_GameData.optionWord;
    RulesCopy copy = RULES_CopyLive();
    GmenuControl* c = Open(&copy, true);
    Press(2); // row 1: the slider of bits 6-8
    Press(1);
    Press(1);
    Press(2);
    Press(2); // row 3: bit 9
    Press(1);
    EXPECT_EQ(RULES_GetRow(copy, 1), 4);
    EXPECT_EQ(RULES_GetRow(copy, 3), 1);
    EXPECT_EQ(GMENU_GetValue(&c[1]), 4);
    EXPECT_TRUE(Commands().empty()) << "nothing leaves while the page is open";

    EXPECT_EQ(RULES_PostChanges(copy), 1) << "the block is as it was";
    const std::vector<Bytes> sent = Commands();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 8u);
    EXPECT_EQ(sent[0][2], 20);
    EXPECT_EQ(Word(sent[0], 4), 4u << 6 | 1u << 9);
    EXPECT_EQ(g_GameData.optionWord, live) << "the command's tick writes it";

    RulesCopy same = RULES_CopyLive();
    EXPECT_EQ(RULES_PostChanges(same), 0);
    same.block[3] = 1;
    EXPECT_EQ(RULES_PostChanges(same), 1);
    const std::vector<Bytes> block = Commands();
    ASSERT_EQ(block.size(), 1u);
    EXPECT_EQ(block[0][2], 27);
    EXPECT_EQ(block[0].size(), 20u);
    EXPECT_EQ(Word(block[0], 4), 3u);
    EXPECT_EQ(Word(block[0], 16), 1u);
}

TEST_F(RulesPageTest, AReadOnlyPageTakesNoKeys) {
    RulesCopy copy = RULES_CopyLive();
    GmenuControl* c = Open(&copy, false);
    Press(0); // up from done: the rows cannot take the focus
    EXPECT_EQ(GMENU_GetFocus(0), &c[RULES_ROWS]);
    Press(2);
    EXPECT_EQ(GMENU_GetFocus(0), &c[RULES_ROWS]);
    EXPECT_EQ(RULES_PostChanges(copy), 0);
    EXPECT_TRUE(Commands().empty());
}

} // namespace
