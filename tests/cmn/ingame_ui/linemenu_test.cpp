// The line-change menu over the in-game input: its rows by the skaters on
// the ice, the keys that choose a row, back, the timeout and where it does
// not open. A choice reaches the match only as a line command (2..6) in the
// local ring.
#include "gameinput_fixture.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/clockstate.h"
#include "cmn/ingame_ui/linemenu.h"
#include "cmn/shell/gametimer.h"

namespace {

class LineMenuTest : public GameInputTest {
protected:
    void SetUp() override {
        GameInputTest::SetUp();
        Bind(0, 0);
        Start();
        COACH_Get(0)->skatersAllowed = 5;
        COACH_Get(1)->skatersAllowed = 5;
        COACH_Get(0)->lineOnIce = 1;
        g_ZRVTimer.m_sim.SetTime(0);
    }
    void TearDown() override {
        GMENU_CloseLineMenus();
        GameInputTest::TearDown();
    }
    // The side's menu as the line-change key opens it (with its timeout).
    void Open(std::int32_t side, std::int32_t timeout = 0) {
        std::int32_t request[4] = {side, timeout, 0, side};
        GMENU_OpenLineMenu(request);
    }
    // The line commands posted: their command bytes.
    std::vector<int> LineCommands() {
        std::vector<int> out;
        for (const Bytes& b : Commands())
            if (b.size() >= 4)
                out.push_back(b[2]);
        return out;
    }
    void Event(std::int32_t code) {
        GMENU_Dispatch(code, 0, 0, 0);
        GMENU_RunFrameTasks(0);
        GMENU_RunFrameTasks(1);
    }
};

TEST_F(LineMenuTest, RowsAndTitleFollowTheSkatersOnTheIce) {
    struct Case {
        int own, other, rows, title;
    };
    for (const Case c :
         {Case{5, 5, 4, 540}, Case{5, 4, 2, 538}, Case{4, 5, 2, 539}, Case{3, 4, 2, 539}}) {
        COACH_Get(0)->skatersAllowed = std::uint8_t(c.own);
        COACH_Get(1)->skatersAllowed = std::uint8_t(c.other);
        Open(0);
        const LineMenuInfo info = GMENU_LineMenuInfo(0);
        EXPECT_EQ(info.rows, c.rows) << c.own << " against " << c.other;
        EXPECT_EQ(info.title, c.title) << c.own << " against " << c.other;
        // Live play: the line on the ice is selected.
        EXPECT_EQ(info.selected, 1);
        GMENU_CloseLineMenu(0);
        EXPECT_FALSE(GMENU_IsLineMenuOpen(0));
    }
    EXPECT_TRUE(LineCommands().empty()) << "closing without a choice posts nothing";
}

TEST_F(LineMenuTest, TheDirectKeysOfAPowerPlay) {
    COACH_Get(1)->skatersAllowed = 4; // a power play: two rows
    Open(0);
    Event(37); // rows 3 and 4 are not there
    Event(38);
    EXPECT_TRUE(GMENU_IsLineMenuOpen(0));
    EXPECT_TRUE(LineCommands().empty());
    Event(39); // the extra attacker's key is not filtered
    EXPECT_FALSE(GMENU_IsLineMenuOpen(0));
    EXPECT_EQ(LineCommands(), std::vector<int>{6});
    // The away side's keys, on its own slot.
    Open(1);
    Event(46);
    EXPECT_EQ(LineCommands(), std::vector<int>{3});
}

TEST_F(LineMenuTest, SelectTakesTheFocusedRowAndBackTheFirst) {
    Open(0);
    Event(33); // the line-change key again: the next row
    EXPECT_EQ(GMENU_LineMenuInfo(0).selected, 2);
    Event(13); // select
    EXPECT_EQ(LineCommands(), std::vector<int>{4});
    Open(0);
    Event(33);
    Event(18); // back: the row selected when it opened
    EXPECT_EQ(LineCommands(), std::vector<int>{3});
}

TEST_F(LineMenuTest, TheKeysRestThirtyFourTicksAndTheMenuCloses) {
    Open(0, 1);
    g_ZRVTimer.m_sim.SetTime(34 * CGameTimer::kUnitsPerTick);
    GMENU_RunFrameTasks(0);
    EXPECT_TRUE(UiEvents().empty());
    g_ZRVTimer.m_sim.SetTime(35 * CGameTimer::kUnitsPerTick);
    GMENU_RunFrameTasks(0);
    EXPECT_EQ(UiEvents(), std::vector<std::int32_t>{13});
}

TEST_F(LineMenuTest, NothingOpensWhileTheClockIsStoppedOrAMenuIsUp) {
    MATCH().clockstopped = 1;
    Open(0);
    EXPECT_FALSE(GMENU_IsLineMenuOpen(0));
    MATCH().clockstopped = 0;
    GMENU_SetMenuActive(true);
    Open(1);
    EXPECT_FALSE(GMENU_IsLineMenuOpen(1));
    GMENU_SetMenuActive(false);
    // The match flow's opening needs a person at the side: the away side
    // has none.
    GMENU_OpenLineMenuAuto(1);
    EXPECT_FALSE(GMENU_IsLineMenuOpen(1));
    GMENU_OpenLineMenuAuto(0);
    EXPECT_TRUE(GMENU_LineMenuInfo(0).pending);
    EXPECT_EQ(GMENU_GetSideMode(0), GMMODE_HOMEMENU) << "the side's keys drive the menu";
    GMENU_CloseHomeLineMenu();
    EXPECT_EQ(GMENU_GetSideMode(0), GMMODE_PLAY);
}

} // namespace
