// The statistics table driven through the menu poll: the keys move the
// selected column (the window follows) and the rows, activating a header
// sorts the screen's row order by its column, the pointer picks headers and
// the four arrows; cells are cut to their widths in characters and a row
// number outside the table shows an empty row.
#include "cmn/ingame_ui/stattable.h"

#include "menu_fixture.h"

#include "cmn/ingame_ui/controls.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kNames[5] = {"Berg", "Aho", "Carr", "Dunn",
                               "Eklund-Lindqvist-Oksanen-Virtanen-Nilsson"};
const int kValues[5][4] = {{3, 1, 7, 2}, {5, 1, 2, 9}, {1, 4, 7, 0}, {5, 2, 1, 1}, {0, 0, 0, 0}};
const char* const kHeaders[5] = {"Name", "G", "A", "PIM", "Notes"};

void Name(std::intptr_t, std::int32_t row, char* text, std::size_t size, std::int32_t) {
    std::snprintf(text, size, "%s", kNames[row]);
}
void Value(std::intptr_t column, std::int32_t row, char* text, std::size_t size, std::int32_t) {
    if (column == 4)
        std::snprintf(text, size, "note-%d-and-more-words", kValues[row][3]);
    else
        std::snprintf(text, size, "%d", kValues[row][column - 1]);
}
int ByName(std::intptr_t, std::int32_t a, std::int32_t b) {
    return std::strcmp(kNames[a], kNames[b]);
}
// Larger first, then by name.
int ByValue(std::intptr_t column, std::int32_t a, std::int32_t b) {
    const int d = kValues[b][column - 1] - kValues[a][column - 1];
    return d ? d : ByName(0, a, b);
}

std::vector<int> gTableEvents;
int TableHandler(GmenuControl*, std::int32_t event) {
    if (event != GMEV_FOCUS && event != GMEV_BLUR)
        gTableEvents.push_back(event);
    return 0;
}

class StatTableTest : public MenuArtFixture {
protected:
    // Five rows and four data columns, a window of three rows and two
    // columns at (50, 50): names 100 wide, columns 40, rows 20.
    void SetUp() override {
        MenuArtFixture::SetUp();
        gTableEvents.clear();
        table = GMENU_AllocControls(1, 0, 0);
        GMENU_InitStatTable(table, 5, 4, 3, 2, 100, 40, 20, order, 50, 50, TableHandler);
        GMENU_SetStatRowHeader(table, kHeaders[0], 0, Name, ByName);
        for (int c = 1; c <= 4; ++c)
            GMENU_SetStatColumn(table, c, kHeaders[c], c, 1, Value, c == 4 ? nullptr : ByValue);
        GMENU_FillStatTable(table);
        Open(table, 1);
        GMENU_SetFocus(GMENU_GetStatCell(table, 0, 1), 0);
    }
    std::string Text(int row, int column) {
        const char* t = GMENU_GetText(&GMENU_GetStatCell(table, row, column)->items[0]);
        return t ? t : "";
    }
    // The window as texts: the header row, then each row.
    std::vector<std::string> Window() {
        std::vector<std::string> lines;
        for (int r = 0; r <= 3; ++r)
            lines.push_back(Text(r, 0) + "|" + Text(r, 1) + "|" + Text(r, 2));
        return lines;
    }
    std::vector<int> Order() const { return {order, order + 5}; }
    bool Arrow(int id) const {
        const GmenuControl& a = table->children[12 + id];
        return a.flags & GMFLAG_VISIBLE;
    }
    void Click(int x, int y) {
        MoveTo(x, y);
        Button(57);
        Button(58);
    }

    std::int16_t order[5] = {0, 1, 2, 3, 4};
    GmenuControl* table = nullptr;
};

TEST_F(StatTableTest, KeysMoveTheSelectedColumnAndTheRowsThroughTheWindow) {
    EXPECT_EQ(Window(), (std::vector<std::string>{"Name|G|A", "Berg|3|1", "Aho|5|1", "Carr|1|4"}));
    EXPECT_EQ(GMENU_GetStatCell(table, 2, 1)->state, GMSTATE_FOCUSED) << "column 1 is selected";
    EXPECT_EQ(GMENU_GetStatCell(table, 2, 2)->state, GMSTATE_NORMAL);
    EXPECT_FALSE(GMENU_GetStatCell(table, 1, 1)->flags & GMFLAG_ENABLED) << "data cells are not";
    EXPECT_FALSE(Arrow(0));
    EXPECT_TRUE(Arrow(2));
    EXPECT_FALSE(Arrow(3));
    EXPECT_TRUE(Arrow(1));

    const struct {
        int key;
        int selected, firstColumn, firstRow, focusColumn;
    } steps[] = {
        {1, 2, 1, 0, 2}, {1, 3, 2, 0, 2}, {1, 4, 3, 0, 2}, {1, 4, 3, 0, 2}, // stops at the last
        {2, 4, 3, 1, 2}, {2, 4, 3, 2, 2}, {2, 4, 3, 2, 2},                  // and at the last rows
        {3, 3, 3, 2, 1}, {3, 2, 2, 2, 1}, {0, 2, 2, 1, 1},
    };
    int n = 0;
    for (const auto& s : steps) {
        const std::string step = "step " + std::to_string(n++);
        Key(s.key);
        const GmenuStatTable& t = *GMENU_GetStatTable(table);
        EXPECT_EQ(t.selected, s.selected) << step;
        EXPECT_EQ(t.firstColumn, s.firstColumn) << step;
        EXPECT_EQ(t.firstRow, s.firstRow) << step;
        EXPECT_EQ(GMENU_GetFocus(0), GMENU_GetStatCell(table, 0, s.focusColumn)) << step;
        EXPECT_EQ(GMENU_GetStatCell(table, 1, s.focusColumn)->state, GMSTATE_FOCUSED) << step;
    }
    EXPECT_EQ(Window(),
              (std::vector<std::string>{"Name|A|PIM", "Aho|1|2", "Carr|4|7", "Dunn|2|1"}));

    // The last columns and rows: texts cut at 32 and 12 characters.
    Key(1);
    Key(1);
    Key(2);
    EXPECT_EQ(Text(3, 0), std::string(kNames[4]).substr(0, 32));
    EXPECT_EQ(Text(3, 2), "note-0-and-m");
    EXPECT_EQ(gTableEvents, (std::vector<int>{1, 1, 1, 1, 2, 2, 2, 3, 3, 0, 1, 1, 2}))
        << "every key reaches the table's handler";
}

TEST_F(StatTableTest, AHeaderSortsTheRowsByItsColumnAndThePointerPicksHeaders) {
    Key(2); // a row down: sorting shows the first row again
    Key(12);
    Key(13); // the selected column's header: G, larger first, ties by name
    EXPECT_EQ(Order(), (std::vector<int>{1, 3, 0, 2, 4}));
    EXPECT_EQ(GMENU_GetStatTable(table)->firstRow, 0);
    EXPECT_EQ(Window(), (std::vector<std::string>{"Name|G|A", "Aho|5|1", "Dunn|5|2", "Berg|3|1"}));

    // Headers are 40 wide from x 150, 30 high; the top-left cell 80 wide.
    GMENU_EnablePointer();
    Click(195, 60); // header A
    EXPECT_EQ(GMENU_GetStatTable(table)->selected, 2);
    EXPECT_EQ(GMENU_GetFocus(0), GMENU_GetStatCell(table, 0, 2)) << "the key focus follows";
    EXPECT_EQ(Order(), (std::vector<int>{2, 3, 1, 0, 4}));
    Click(60, 60); // the names
    EXPECT_EQ(Order(), (std::vector<int>{1, 0, 2, 3, 4}));
    EXPECT_EQ(GMENU_GetStatTable(table)->selected, 2) << "the selection stays";

    // The arrows: right of the window (x 230) and left of the headers.
    Click(245, 130); // down
    EXPECT_EQ(GMENU_GetStatTable(table)->firstRow, 1);
    Click(245, 85); // up
    EXPECT_EQ(GMENU_GetStatTable(table)->firstRow, 0);
    Click(245, 55); // right
    EXPECT_EQ(GMENU_GetStatTable(table)->selected, 3);
    EXPECT_EQ(GMENU_GetStatTable(table)->firstColumn, 2);
    Click(245, 55);
    Click(245, 55); // at the last column the arrow is gone
    EXPECT_EQ(GMENU_GetStatTable(table)->selected, 4);
    EXPECT_FALSE(Arrow(1));
    Click(195, 60); // a column without a compare: the order stays
    EXPECT_EQ(GMENU_GetStatTable(table)->selected, 4);
    EXPECT_EQ(Order(), (std::vector<int>{1, 0, 2, 3, 4}));
    Click(140, 55); // left
    EXPECT_EQ(GMENU_GetStatTable(table)->selected, 3);
    EXPECT_EQ(GMENU_GetFocus(0), GMENU_GetStatCell(table, 0, 1));
}

TEST_F(StatTableTest, ARowNumberOutsideTheTableShowsAnEmptyRow) {
    order[0] = 99;
    order[1] = -1;
    GMENU_FillStatTable(table);
    EXPECT_EQ(Window(), (std::vector<std::string>{"Name|G|A", "||", "||", "Carr|1|4"}));
    // Sorting never hands the screen's compare such a row: they go last.
    GMENU_SortStatTable(table, 1);
    EXPECT_EQ(Order(), (std::vector<int>{3, 2, 4, 99, -1}));
    Key(GMEV_BACK);
    EXPECT_EQ(gTableEvents, (std::vector<int>{GMEV_BACK}));
    // Calls on other controls and out-of-range columns do nothing.
    GMENU_SetStatColumn(table, 9, "X", 0, 0, Value, nullptr);
    GMENU_SortStatTable(table, -1);
    EXPECT_EQ(GMENU_GetStatCell(table, 4, 0), nullptr);
    EXPECT_EQ(GMENU_GetStatTable(&table->children[0]), nullptr);
    EXPECT_EQ(GMENU_StatTableHandler(&table->children[12], GMEV_DOWN), 0);
}

} // namespace
