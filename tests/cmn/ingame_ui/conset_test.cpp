// The controller set-up's assignment record leaves the screen only as
// command 23 with its 28 bytes, and only when it differs from the live one.
#include "cmn/ingame_ui/conset.h"

#include "gameinput_fixture.h"

#include <gtest/gtest.h>

namespace {

class ConsetTest : public GameInputTest {
protected:
    void SetUp() override {
        GameInputTest::SetUp();
        Start();
    }
};

TEST_F(ConsetTest, TheAssignmentIsPostedOnlyWhenItChanged) {
    g_GameData.slotFlags[5] = 7;
    g_GameData.slotBytes[5] = 1;
    const std::uint32_t liveFlags = g_GameData.activeControllers | CONSET_LOCKBIT << 5;
    g_GameData.activeControllers = liveFlags;
    ConsetAssignment work = CONSET_CopyLive();
    EXPECT_EQ(CONSET_PostChanges(work), 0);
    EXPECT_TRUE(Commands().empty());

    // The goalie's controller moves to slot 4 of the home side and is locked.
    work.profile[4] = work.profile[5];
    work.session[4] = work.session[5];
    work.profile[5] = work.session[5] = 0;
    work.flags = (work.flags & ~(CONSET_LOCKBIT << 5)) | CONSET_LOCKBIT << 4;
    EXPECT_EQ(CONSET_PostChanges(work), 1);
    const std::vector<Bytes> sent = Commands();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 4u + 28u);
    EXPECT_EQ(sent[0][2], 23);
    EXPECT_EQ(sent[0][4 + 4], 7);
    EXPECT_EQ(sent[0][4 + 12 + 4], 1);
    EXPECT_EQ(sent[0][4 + 5], 0);
    EXPECT_EQ(Word(sent[0], 4 + 24), work.flags);
    EXPECT_EQ(g_GameData.slotFlags[5], 7) << "the command's tick writes the live record";
    EXPECT_EQ(g_GameData.activeControllers, liveFlags);
}

} // namespace
