// Scrolling lists driven through the menu poll: the key list moves its
// window when the focus walks off an edge, the page list with every step;
// both arrows scroll with the pointer and vanish at the ends; rows out of
// the window are neither drawn nor hit, and a row that could not take the
// focus does not gain it by scrolling in.
#include "cmn/ingame_ui/scrolllist.h"

#include "menu_fixture.h"

#include "cmn/ingame_ui/controls.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> gListEvents; // what the list's user handler received

int ListHandler(GmenuControl*, std::int32_t event) {
    if (event <= GMEV_LEFT)
        gListEvents.push_back(event);
    return 0;
}

class ScrollListTest : public MenuArtFixture {
protected:
    void SetUp() override {
        MenuArtFixture::SetUp();
        gListEvents.clear();
    }
    // n rows 20 pixels apart, 100 x 18 each, in their own array.
    static GmenuControl* Rows(int n, std::uint32_t inherit = 0) {
        GmenuControl* rows = GMENU_AllocControls(n, 0, inherit);
        for (int i = 0; i < n; ++i) {
            GMENU_InitListButton(&rows[i], "row", 0, 0, 20 * i, 100, 18, nullptr);
            rows[i].flags |= std::uint32_t(i);
        }
        return rows;
    }
    static GmenuControl* Row(GmenuControl* list, int i) { return &list->children[0].children[i]; }
    static bool Shown(const GmenuControl* c) {
        return (c->flags & GMFLAG_VISIBLE) && !(c->flags & GMFLAG_SCROLLHIDDEN);
    }
    // The window: rows first..first + visible - 1 shown, the others hidden,
    // the container moved up by the first row's place, the arrows.
    static void ExpectWindow(GmenuControl* list, int first, const char* step) {
        const GmenuScrollData& d = list->data.scroll;
        EXPECT_EQ(d.first, first) << step;
        for (int i = 0; i < d.total; ++i)
            EXPECT_EQ(Shown(Row(list, i)), i >= first && i < first + d.visible) << step << " " << i;
        EXPECT_EQ(list->children[0].y, -20 * first) << step;
        EXPECT_EQ(Shown(&list->children[1]), first > 0) << step << " up arrow";
        EXPECT_EQ(Shown(&list->children[2]), first < d.total - d.visible) << step << " down arrow";
    }
    void Click(int x, int y) {
        MoveTo(x, y);
        Button(57);
        Button(58);
    }
};

TEST_F(ScrollListTest, AKeyListMovesItsWindowOnlyWhenTheFocusLeavesIt) {
    GmenuControl* list = GMENU_AllocControls(1, 0, 0);
    GMENU_InitKeyScrollList(list, Rows(6), 6, 3, 100, 100, 100, 60, ListHandler);
    Open(list, 1);
    GMENU_SetFocus(Row(list, 0), 0);
    ExpectWindow(list, 0, "opened");
    const struct {
        int key, focus, first;
    } steps[] = {
        {2, 1, 0}, {2, 2, 0}, {2, 3, 1}, {2, 4, 2}, {2, 5, 3}, {2, 5, 3}, // the last row stays
        {0, 4, 3}, {0, 3, 3}, {0, 2, 2}, {0, 1, 1}, {0, 0, 0}, {0, 0, 0},
    };
    int n = 0;
    for (const auto& s : steps) {
        const std::string step = "step " + std::to_string(n++);
        Key(s.key);
        EXPECT_EQ(Id(GMENU_GetFocus(0)), s.focus) << step;
        EXPECT_EQ(list->data.scroll.focusIndex, s.focus) << step;
        ExpectWindow(list, s.first, step.c_str());
    }
    EXPECT_EQ(gListEvents.size(), std::size(steps)) << "every step reaches the list";

    // The arrows stand left of the rows; the focus stays in the window.
    GMENU_EnablePointer();
    Click(80, 150); // down arrow
    ExpectWindow(list, 1, "down arrow");
    EXPECT_EQ(Id(GMENU_GetFocus(0)), 1);
    Click(80, 150);
    Click(80, 150);
    ExpectWindow(list, 3, "at the end");
    Click(80, 150); // the hidden arrow is not hit
    ExpectWindow(list, 3, "past the end");
    Click(80, 95); // up arrow
    ExpectWindow(list, 2, "up arrow");
    EXPECT_EQ(Id(GMENU_GetFocus(0)), 3);
    MoveTo(150, 105); // the window's first row is row 2, drawn at the list's top
    EXPECT_EQ(Id(GMENU_GetCurrent(0)), 2);
    MoveTo(150, 165);
    EXPECT_EQ(GMENU_GetCurrent(0), nullptr) << "row 5 lies below the window";
}

TEST_F(ScrollListTest, APageListScrollsWithEveryStepAndKeepsTheFocusOnTop) {
    GmenuControl* list = GMENU_AllocControls(1, 0, 0);
    GMENU_InitPageScrollList(list, Rows(5), 5, 2, 100, 100, 100, 40, ListHandler);
    Open(list, 1);
    GMENU_SetFocus(Row(list, 0), 0);
    const struct {
        int key, first;
    } steps[] = {{2, 1}, {2, 2}, {2, 3}, {2, 3}, {0, 2}, {0, 1}, {0, 0}, {0, 0}};
    int n = 0;
    for (const auto& s : steps) {
        const std::string step = "step " + std::to_string(n++);
        Key(s.key);
        EXPECT_EQ(Id(GMENU_GetFocus(0)), s.first) << step;
        ExpectWindow(list, s.first, step.c_str());
    }
    EXPECT_EQ(Row(list, 3)->neighbour[GMEV_DOWN], nullptr) << "no link past the last page";

    GMENU_EnablePointer();
    Click(98, 145); // the down arrow, below the window
    ExpectWindow(list, 1, "down arrow");
    EXPECT_EQ(GMENU_GetFocus(0), Row(list, 1)) << "the key focus on the window's first row";
    EXPECT_EQ(list->data.scroll.focusIndex, 1);
    Click(98, 145);
    Click(98, 145);
    Click(98, 145);
    ExpectWindow(list, 3, "at the end");
    Key(0); // a key takes over again
    ExpectWindow(list, 2, "key after pointer");
}

TEST_F(ScrollListTest, CountsAndScrollsAreKeptInsideTheRows) {
    GmenuControl* list = GMENU_AllocControls(1, 0, 0);
    GMENU_InitKeyScrollList(list, Rows(6), 6, 3, 0, 0, 100, 60, nullptr);
    const struct {
        int count, visible, scrollTo, total, shown, first;
    } cases[] = {
        {6, 3, 99, 6, 3, 3}, {6, 3, -5, 6, 3, 0}, {2, 5, 1, 2, 2, 0},
        {50, 3, 9, 6, 3, 3}, {0, 3, 0, 0, 0, 0},  {6, 6, 2, 6, 6, 0},
    };
    for (const auto& k : cases) {
        GMENU_SetScrollCount(list, k.count, k.visible);
        GMENU_ScrollTo(list, k.scrollTo);
        const GmenuScrollData& d = list->data.scroll;
        EXPECT_EQ(d.total, k.total) << k.count;
        EXPECT_EQ(d.visible, k.shown) << k.count;
        EXPECT_EQ(d.first, k.first) << k.count << " to " << k.scrollTo;
        int shown = 0;
        for (int i = 0; i < 6; ++i)
            shown += Shown(Row(list, i));
        EXPECT_EQ(shown, k.shown) << k.count;
    }
    GMENU_SetScrollCount(list, 6, 3);
    GMENU_ScrollTo(list, 2);
    GMENU_ResetScrollList(list);
    EXPECT_EQ(list->data.scroll.first, 0);
    GMENU_SetScrollArrows(list, 7, -3, 44);
    int x = 0, up = 0, down = 0;
    GMENU_GetScrollArrows(list, &x, &up, &down);
    EXPECT_EQ((std::vector<int>{x, up, down}), (std::vector<int>{7, -3, 44}));
    GMENU_FreeControls(list, 1);

    // No rows at all, and controls of other kinds: nothing happens.
    list = GMENU_AllocControls(1, 0, 0);
    GMENU_InitPageScrollList(list, nullptr, 4, 2, 0, 0, 100, 60, nullptr);
    GMENU_ScrollTo(list, 1);
    EXPECT_EQ(list->data.scroll.total, 0);
    EXPECT_FALSE(Shown(&list->children[2]));
    GmenuControl* button = GMENU_AllocControls(1, 0, 0);
    GMENU_InitTextButton(button, 0, 0, 0, 10, 10, "x", nullptr, 0);
    GMENU_ScrollTo(button, 3);
    GMENU_GetScrollArrows(button, &x, &up, &down);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(GMENU_ListRowHandler(button, GMEV_DOWN), 0);
    GMENU_FreeControls(button, 1);
    GMENU_FreeControls(list, 1);
}

TEST_F(ScrollListTest, ARowThatCouldNotTakeTheFocusStaysSoWhenScrolledIn) {
    GmenuControl* rows = Rows(4, 1); // the away slot's
    rows[2].flags &= ~GMFLAG_ENABLED;
    GmenuControl* list = GMENU_AllocControls(1, 0, 1);
    GMENU_InitKeyScrollList(list, rows, 4, 2, 0, 0, 100, 40, nullptr);
    Open(list, 1, 1);
    GMENU_SetFocus(Row(list, 0), 1);
    Key(28); // the away side's down
    Key(28); // row 2 scrolls in but cannot take the focus, and row 3 is hidden
    EXPECT_EQ(list->data.scroll.first, 1);
    EXPECT_TRUE(Shown(Row(list, 2)));
    EXPECT_FALSE(Row(list, 2)->flags & GMFLAG_ENABLED);
    EXPECT_EQ(Id(GMENU_GetFocus(1)), 1);
    GMENU_ScrollTo(list, 2);
    EXPECT_TRUE(Row(list, 3)->flags & GMFLAG_ENABLED);
    EXPECT_FALSE(Row(list, 2)->flags & GMFLAG_ENABLED);
}

} // namespace
