// The skater and goalie statistics tables over hand-filled match records:
// what each column shows (ratios with a zero count, signed values, times,
// position labels) and how it sorts (position ranks, name tie-breaks, the
// goalies' two clubs that never mix), read through the table's own column
// records and driven through the menu poll.
#include "cmn/ingame_ui/gmgoalies.h"
#include "cmn/ingame_ui/gmskaters.h"

#include "menu_fixture.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/statcolumns.h"
#include "cmn/ingame_ui/stattable.h"
#include "cmn/overlays/clockscreen.h"
#include "lib/platform/text/wordapi.h"
#include "strtabwrite/string_table_writer.h"
#include "vivwrite/archive_writer.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The text zero-padded to its field; a full field has no terminator.
template <std::size_t N> void SetField(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(std::strlen(text), N));
}
void SetName(GamePlayerRecord& p, const char* first, const char* last) {
    SetField(p.text0, first);
    SetField(p.text1, last);
}
void SetCodes(GamePlayerRecord& p, int position, int jersey) {
    p.wordA = std::uint32_t(position);
    p.wordB = std::uint32_t(jersey) << 1;
}
std::uint8_t* Raw(int team, int player) {
    return reinterpret_cast<std::uint8_t*>(&g_GameData.playerStats[team][player]);
}
void SetWord(int team, int player, int at, int value) {
    Raw(team, player)[at] = std::uint8_t(value);
    Raw(team, player)[at + 1] = std::uint8_t(value >> 8);
}
std::string Cut(const char* text, std::size_t size) {
    return std::string(text).substr(0, size - 1);
}

class StatScreensTest : public MenuArtFixture {
protected:
    void SetUp() override {
        MenuArtFixture::SetUp();
        g_GameData = GameData{};
        table = GMENU_AllocControls(1, 0, 0);
    }
    void TearDown() override {
        if (!inSlot)
            GMENU_FreeControls(table, 1);
        g_GameData = GameData{};
        if (WORDAPI_get())
            WORDAPI_destroy(); // the tables one test loads
        MenuArtFixture::TearDown();
    }
    // What the column shows for the row, as its cells do.
    std::string Cell(int column, int row) {
        const GmenuStatColumn& c = GMENU_GetStatTable(table)->columns[column];
        const std::size_t size = column == 0 ? GMSTAT_NAMETEXT : GMSTAT_CELLTEXT;
        char text[GMSTAT_NAMETEXT] = {};
        c.format(c.user, row, text, size, 0);
        text[size - 1] = '\0';
        return text;
    }
    static std::vector<int> Order(const std::int16_t* order, int n) { return {order, order + n}; }

    GmenuControl* table = nullptr;
    bool inSlot = false; // then the slot frees it
};

TEST_F(StatScreensTest, SkaterColumnsShowAndSortTheirCounters) {
    for (int i = 0; i < 18; ++i) {
        GamePlayerRecord& p = g_GameData.team[1].players[i];
        const std::string last = "Z" + std::to_string(10 + i);
        SetName(p, "Xa", last.c_str());
        SetCodes(p, 1, 40 + i);
    }
    GamePlayerRecord* p = g_GameData.team[1].players;
    SetName(p[0], "Anna", "Berg");
    SetCodes(p[0], 3, 10);
    SetName(p[1], "Adam", "Berg");
    SetCodes(p[1], 2, 5);
    SetName(p[2], "Dan", "Ahonen-Lindqvist"); // 16 bytes, no terminator
    SetCodes(p[2], 0, 30);
    const struct {
        int player, at, value;
    } counters[] = {{0, 2, 2},    {0, 3, 3}, {0, 12, 9}, {0, 5, 1}, {1, 2, 2},
                    {1, 5, 0xFE}, {2, 2, 1}, {2, 12, 0}, {2, 4, 7}, {2, 13, 4}};
    for (const auto& c : counters)
        Raw(1, c.player)[c.at] = std::uint8_t(c.value);
    SetWord(1, 0, 0, 754);

    GMSKATERS_SetTeam(1);
    // Built before the cell is asked for: the arguments' order is unspecified.
    GmenuControl* const focus = GMSKATERS_BuildTable(table);
    ASSERT_EQ(focus, GMENU_GetStatCell(table, 0, 1));
    const struct {
        int column, player;
        std::string shown;
    } cells[] = {
        {0, 0, "A. Berg"},
        {0, 2, "D. Ahonen-Lindqvist"},
        {1, 1, "5"},
        {2, 0, Cut(OVERLAY_String(291), GMSTAT_CELLTEXT)},
        {3, 0, "2"},
        {5, 0, "5"},
        {6, 0, "+1"},
        {6, 1, "-2"},
        {6, 2, Cut(OVERLAY_String(738), GMSTAT_CELLTEXT)},
        {7, 2, "7"},
        {9, 0, "9"},
        {10, 0, "22.2"}, // 2 x 1000 / 9
        {10, 2, "0.0"},  // no shots
        {12, 2, "4"},
        {13, 0, "12:34"},
        {13, 1, "0:00"},
    };
    for (const auto& c : cells)
        EXPECT_EQ(Cell(c.column, c.player), c.shown) << "column " << c.column << " " << c.player;

    const struct {
        int column;
        std::vector<int> first;
    } sorts[] = {
        {3, {1, 0, 2, 3}}, // goals, equal goals by first name
        {2, {2, 3, 4, 5}}, // position code 0 first ...
        {1, {1, 0, 2, 3}}, // jersey numbers ascending
        {0, {2, 1, 0, 3}}, // names
        {6, {0, 2, 3, 4}}, // +1, then the zeros by name, -2 last
    };
    for (const auto& s : sorts) {
        GMENU_SortStatTable(table, s.column);
        const std::vector<int> order = Order(GMSKATERS_RowOrder(), 18);
        EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 4), s.first) << s.column;
        if (s.column == 2) { // ... and code 3 before code 2
            EXPECT_EQ(std::vector<int>(order.end() - 2, order.end()), (std::vector<int>{0, 1}));
        }
        if (s.column == 6) {
            EXPECT_EQ(order.back(), 1);
        }
    }
}

TEST_F(StatScreensTest, GoalieColumnsKeepTheClubsApart) {
    const char* const lasts[4] = {"Holm", "Ek", "Vik", "Aro"};
    for (int row = 0; row < 4; ++row) {
        GamePlayerRecord& p = g_GameData.team[row / 2].players[18 + row % 2];
        SetName(p, "G", lasts[row]);
        SetCodes(p, 0, 30 + row);
    }
    // Shots against, goals against, time: none; a shut-out; 3 in an hour;
    // 1 in half an hour.
    const int figures[4][3] = {{0, 0, 0}, {30, 0, 3600}, {20, 3, 3600}, {10, 1, 1800}};
    for (int row = 0; row < 4; ++row) {
        SetWord(row / 2, 18 + row % 2, 2, figures[row][0]);
        Raw(row / 2, 18 + row % 2)[6] = std::uint8_t(figures[row][1]);
        SetWord(row / 2, 18 + row % 2, 0, figures[row][2]);
    }
    Raw(1, 18)[10] = 2;

    GOALIES_SetSources();
    GmenuControl* focus = GOALIES_BuildTable(table);
    ASSERT_NE(focus, nullptr);
    const struct {
        int column, row;
        const char* shown;
    } cells[] = {
        {0, 2, "G. Vik"}, {4, 2, "17"},   {5, 0, ".000"}, {5, 1, "1.000"}, {5, 2, ".850"},
        {7, 0, "0.00"},   {7, 2, "3.00"}, {7, 3, "2.00"}, {11, 2, "2"},    {12, 1, "60:00"},
    };
    for (const auto& c : cells)
        EXPECT_EQ(Cell(c.column, c.row), c.shown) << "column " << c.column << " row " << c.row;
    EXPECT_EQ(GMENU_GetStatCell(table, 2, 0)->y, 30 + 22 + 22) << "the home group";
    EXPECT_EQ(GMENU_GetStatCell(table, 3, 0)->y, 30 + 44 + 66) << "the away group";

    const struct {
        int column;
        std::vector<int> order;
    } sorts[] = {
        {7, {1, 0, 3, 2}}, // goals against per hour, lower first; ties by name
        {3, {1, 0, 2, 3}}, // shots against
        {0, {1, 0, 3, 2}}, // names, within each club
        {1, {0, 1, 2, 3}}, // jerseys
    };
    for (const auto& s : sorts) {
        GMENU_SortStatTable(table, s.column);
        EXPECT_EQ(Order(GOALIES_RowOrder(), 4), s.order) << s.column;
    }

    // Through the menu: four steps right to the save percentage, then its
    // header is activated.
    Open(table, 1);
    inSlot = true;
    GMENU_SetFocus(focus, 0);
    for (int i = 0; i < 4; ++i)
        Key(1);
    Key(12);
    Key(13);
    EXPECT_EQ(GMENU_GetStatTable(table)->selected, 5);
    EXPECT_EQ(Order(GOALIES_RowOrder(), 4), (std::vector<int>{1, 0, 3, 2}));
}

// With the string tables loaded: text 845 takes the team's full name, and
// a format that asks for more than a name keeps the rest as text.
TEST_F(StatScreensTest, TeamTitlesFormatTheirTextWithTheTeamsName) {
    std::vector<std::string> texts(846);
    texts[738] = "E";
    texts[845] = "%s Skaters %d%%";
    vivwrite::ArchiveWriter viv;
    viv.add("front.eng", strtabwrite::bare_string_table(texts));
    const std::vector<std::uint8_t> bytes = viv.build();
    const std::filesystem::path folder = std::filesystem::path(dir.path()) / "FE";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "local.viv", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    WORDAPI_create();
    ASSERT_TRUE(WORDAPI_holdarchive());
    WORDAPI_loadset(0, 0);
    WORDAPI_releasearchive();
    std::memcpy(g_GameData.team[1].text0, "Twenty-Eight-Letters-Club-XY", 28); // no terminator
    char title[64];
    GMSTAT_TeamTitle(1, title, sizeof title);
    EXPECT_STREQ(title, "Twenty-Eight-Letters-Club-XY Skaters %d%");
    char small[12];
    GMSTAT_TeamTitle(1, small, sizeof small);
    EXPECT_STREQ(small, "Twenty-Eigh");
    GMSTAT_TeamTitle(5, title, sizeof title);
    EXPECT_STREQ(title, " Skaters %d%");

    GMSKATERS_SetTeam(0);
    ASSERT_NE(GMSKATERS_BuildTable(table), nullptr);
    EXPECT_EQ(Cell(6, 0), "E") << "a signed zero";
}

} // namespace
