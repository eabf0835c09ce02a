// The scoring and penalty summary over a hand-filled event log: period
// headers with "none" rows, the spacing that keeps a header off a page's
// fourth row, goals with and without assistants, the shoot-out's one
// header and its untimed goals, overtime times, penalties numbered over
// both teams, bad records shown blank, and a log that would give more rows
// than the buffer holds.
#include "cmn/ingame_ui/gmsummary.h"

#include "menu_fixture.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/scrolllist.h"
#include "cmn/overlays/clockscreen.h"
#include "lib/platform/text/strformat.h"
#include "lib/platform/text/wordapi.h"
#include "ovartwrite/ovartwrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void Name(int team, int index, const char* first, const char* last, bool twice = false) {
    GamePlayerRecord& p = g_GameData.team[team].players[index];
    std::strncpy(p.text0, first, sizeof p.text0);
    std::strncpy(p.text1, last, sizeof p.text1);
    p.wordB = twice ? kPlayerDuplicateName : 0;
}

void Log(std::initializer_list<std::uint8_t> bytes) {
    std::memcpy(g_GameData.log[g_GameData.logCount++].bytes, std::data(bytes), 8);
}
void Marker(int period) {
    Log({0, 0, std::uint8_t(period), 0x40, 0, 0, 0, 0});
}

// A short name that fills its 22-byte field, with no terminator.
const std::string kBears = "Bears-Of-The-North-XXY";

std::string S(int n) {
    return OVERLAY_String(n);
}
// A row as "team|first|second|time".
std::string Line(const GMSUMMARY_Row& r) {
    return std::string(r.team ? r.team : "-") + "|" + r.first + "|" + r.second + "|" + r.time;
}
std::string Header(const std::string& second) {
    return "-||" + second.substr(0, 41) + "|";
}

class SummaryTest : public MenuArtFixture {
protected:
    void SetUp() override {
        MenuArtFixture::SetUp();
        g_GameData = GameData{};
        std::strncpy(g_GameData.team[0].text1, "Lions", sizeof g_GameData.team[0].text1);
        std::memcpy(g_GameData.team[1].text1, kBears.data(), sizeof g_GameData.team[1].text1);
        g_GameData.optionWord = 2u << 19; // five-minute sudden death
        Name(0, 1, "Mats", "Sundin");
        Name(0, 2, "Ola", "Berg", true);
        Name(0, 3, "Per", "Berg", true);
        Name(1, 3, "Jan", "Ek");
        Name(1, 4, "Timo", "Virtanen");
        Marker(0);
        Log({15, 30, 0, 0x21, 0, 1, 2, 3}); // power-play goal, two assists
        Log({12, 0, 0, 0x80, 1, 23, 0x80, 0});
        Marker(1);
        Log({3, 5, 1, 0x80, 0, 2, 0x22, 0});
        Marker(2);
        Log({1, 0, 2, 0x20, 1, 4, 255, 255});
        Marker(3);
        Log({4, 10, 3, 0x20, 0, 2, 1, 255});
        Marker(255);
        Log({0, 0, 255, 0x20, 1, 4, 255, 255});
        Log({0, 0, 255, 0x20, 0, 1, 255, 255});
    }
    void TearDown() override {
        g_GameData = GameData{};
        MenuArtFixture::TearDown();
    }
    std::vector<std::string> Build(std::int32_t kind) {
        std::vector<GMSUMMARY_Row> rows(GMSUMMARY_MAXROWS);
        const std::int32_t n = GMSUMMARY_BuildRows(kind, rows.data(), GMSUMMARY_MAXROWS);
        std::vector<std::string> lines;
        for (std::int32_t i = 0; i < n; ++i)
            lines.push_back(Line(rows[std::size_t(i)]));
        return lines;
    }
    static std::string Period(int p) {
        char text[42];
        const StrArg name[] = {STR_text(OVERLAY_String(127 + p))};
        STR_format(text, sizeof text, OVERLAY_String(132), name, 1);
        return text;
    }
};

TEST_F(SummaryTest, GoalsUnderTheirPeriodsWithTheShootoutOnce) {
    const std::vector<std::string> want = {
        Header(Period(0)),
        "Lions|Sundin " + S(439) + "|(O.Berg, P.Berg)|4:30",
        Header(Period(1)),
        "-|" + S(140).substr(0, 41) + "||", // no goal in the second period
        Header(Period(2)),
        kBears + "|Virtanen |" + S(139).substr(0, 41) + "|19:00",
        Header(S(153) + " " + S(130)),
        "Lions|O.Berg |(Sundin)|0:50", // 4:10 left of five minutes
        "-|||",                        // keeps the header off row 3 of a page
        Header(S(479)),
        kBears + "|Virtanen | |",
        "Lions|Sundin | |",
    };
    EXPECT_EQ(Build(GMSUMMARY_GOALS), want);
}

TEST_F(SummaryTest, PenaltiesNumberPlayersOverBothTeamsAndSkipTheShootout) {
    const std::vector<std::string> want = {
        Header(Period(0)),
        kBears + "|Ek|" + S(444).substr(0, 41) + "|8:00", // player 23: the visitors' 3
        Header(Period(1)),
        "Lions|O.Berg|" + (S(3) + " (" + S(446) + ")").substr(0, 41) + "|16:55",
        Header(Period(2)),
        "-|" + S(693).substr(0, 41) + "||",
        Header(S(153) + " " + S(130)),
        "-|" + S(693).substr(0, 41) + "||",
    };
    EXPECT_EQ(Build(GMSUMMARY_PENALTIES), want);
}

TEST_F(SummaryTest, BadRecordsShowBlankAndAFullLogIsCut) {
    g_GameData = GameData{};
    Marker(0);
    Log({1, 0, 0, 0x20, 7, 30, 40, 255}); // a team above 1
    Log({1, 0, 0, 0x80, 0, 77, 0xFF, 0}); // a player past 39
    EXPECT_EQ(Build(GMSUMMARY_GOALS)[1], "| |()|19:00");
    // An infraction type past the match's 25 names no infraction.
    EXPECT_EQ(Build(GMSUMMARY_PENALTIES)[1], "|| (" + S(452) + ")|19:00");

    // Every record a marker of a period without events: header and none
    // rows would be 512 and more; the buffer takes 256.
    g_GameData = GameData{};
    for (int i = 0; i < 256; ++i)
        Marker(i % 3);
    EXPECT_EQ(Build(GMSUMMARY_GOALS).size(), 256u);
    std::vector<GMSUMMARY_Row> few(10);
    EXPECT_EQ(GMSUMMARY_BuildRows(GMSUMMARY_GOALS, few.data(), 10), 10);
    EXPECT_EQ(GMSUMMARY_BuildRows(99, few.data(), 10), 0) << "no such kind";
    EXPECT_FALSE(GMSUMMARY_PeriodHasEvents(g_GameData.log, 255, GMSUMMARY_GOALS));
}

TEST_F(SummaryTest, TheRowsScrollAPageOfFive) {
    std::vector<GMSUMMARY_Row> rows(GMSUMMARY_MAXROWS);
    const std::int32_t n = GMSUMMARY_BuildRows(GMSUMMARY_GOALS, rows.data(), GMSUMMARY_MAXROWS);
    GmenuControl* list = GMENU_AllocControls(1, 0, 0);
    GMSUMMARY_InitList(list, rows.data(), n);
    Open(list, 1);
    GmenuControl* first = &list->children[0].children[0];
    GMENU_SetFocus(first, 0);
    EXPECT_EQ(list->data.scroll.visible, 5);
    EXPECT_STREQ(GMENU_GetText(&first->items[3]), "");
    EXPECT_STREQ(GMENU_GetText(&first[1].items[3]), "4:30");
    int x = 0, up = 0, down = 0;
    GMENU_GetScrollArrows(list, &x, &up, &down);
    EXPECT_EQ((std::vector<int>{x, up, down}), (std::vector<int>{515, 3, 190}));
    for (int i = 0; i < 20; ++i)
        Key(2);
    EXPECT_EQ(list->data.scroll.first, n - 5) << "the last page";
    EXPECT_EQ(list->children[0].y, -42 * (n - 5));
}

// With the game's own string set: a penalty shot (infraction code 33, type
// 12) is named as the summary names a penalty-shot record, and the first
// overtime's header takes the ordinal the clock gives the first period.
TEST_F(SummaryTest, TheStringSetNamesEachSharedTextOnce) {
    const std::vector<std::uint8_t> archive = ovartwrite::LocalTextArchive();
    const std::filesystem::path folder = std::filesystem::path(dir.path()) / "FE";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "local.viv", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    WORDAPI_create();
    ASSERT_TRUE(WORDAPI_holdarchive());
    WORDAPI_loadset(0, 1); // the match's set
    WORDAPI_releasearchive();
    std::memset(g_GameData.log, 0, sizeof g_GameData.log);
    g_GameData.logCount = 0;
    Marker(0);
    Log({12, 0, 0, 0x80, 1, 23, 12, 0}); // the penalty shot, as an infraction
    Log({11, 0, 0, 0x80, 1, 23, 0x80, 0});
    Marker(3);
    const std::vector<std::string> rows = Build(GMSUMMARY_PENALTIES);
    WORDAPI_destroy();
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[1], kBears + "|Ek|PENALTY SHOT (MINOR)|8:00");
    EXPECT_EQ(rows[2], kBears + "|Ek|PENALTY SHOT|9:00");
    EXPECT_NE(std::find(rows.begin(), rows.end(), "-||1ST OVERTIME|"), rows.end());
}

} // namespace
