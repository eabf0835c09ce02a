// The team comparison cells and the period tables over hand-filled team
// statistics records: ratios with nothing to divide by, times, a team's
// share of both teams' count, cells cut to their buffers, and the period
// columns that fill in as the match goes on (dashes, the overtime header).
#include "cmn/ingame_ui/periods.h"
#include "cmn/ingame_ui/teamcmp.h"

#include "menu_fixture.h"

#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/controls.h"
#include "cmn/overlays/clockscreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

void Put16(std::uint8_t* record, int at, int value) {
    record[at] = std::uint8_t(value);
    record[at + 1] = std::uint8_t(value >> 8);
}

std::string Cell(const std::uint8_t* team, const std::uint8_t* other, int row) {
    char text[TEAMCMP_CELL];
    std::memset(text, 'x', sizeof text);
    TEAMCMP_FormatCell(team, other, text, sizeof text, row);
    return text;
}

class TeamPagesTest : public MenuArtFixture {
protected:
    void SetUp() override {
        MenuArtFixture::SetUp();
        g_GameData = GameData{};
        savedPeriod = MATCH().period;
    }
    void TearDown() override {
        MATCH().period = savedPeriod;
        g_GameData = GameData{};
        MenuArtFixture::TearDown();
    }
    std::int16_t savedPeriod = 0;
};

TEST_F(TeamPagesTest, ComparisonCellsShowEachRowsCounters) {
    std::uint8_t home[92] = {}, away[92] = {};
    Put16(home, 2, 3);  // row 0, and row 2's numerator
    Put16(home, 0, 30); // row 1, row 2's divisor
    Put16(home, 22, 4); // row 3: 4 / 9
    Put16(home, 20, 9);
    Put16(home, 26, 754); // row 4: a time
    Put16(home, 8, -3);   // row 5: signed
    Put16(home, 16, 12);  // row 10: 12 of both teams' 20
    Put16(away, 16, 8);
    Put16(home, 52, 12345); // row 15 cut to the cell; row 16 with nothing to divide by
    Put16(home, 50, 23456);
    Put16(away, 52, 5);
    const struct {
        const std::uint8_t *team, *other;
        int row;
        const char* shown;
    } cases[] = {
        {home, away, 0, "3"},          {home, away, 1, "30"},       {home, away, 2, "10.0"},
        {away, home, 2, "0.0"},        {home, away, 3, "4 / 9"},    {home, away, 4, "12:34"},
        {home, away, 5, "-3"},         {home, away, 10, "12 / 20"}, {away, home, 10, "8 / 20"},
        {home, away, 15, "12345 / 2"}, {away, home, 16, "0.0"},     {home, away, 17, "0:00"},
        {home, away, 18, ""},          {home, away, -1, ""},        {home, nullptr, 0, ""},
    };
    for (const auto& k : cases)
        EXPECT_EQ(Cell(k.team, k.other, k.row), k.shown) << "row " << k.row;
    EXPECT_EQ(TEAMCMP_Label(0), 272);
    EXPECT_EQ(TEAMCMP_Label(17), 528);
    EXPECT_EQ(TEAMCMP_Label(18), -1);

    // A row: the grey box takes the pointer over its whole width; the three
    // texts stand left, centred and right.
    GmenuControl* c = GMENU_AllocControls(1, 0, 0);
    TEAMCMP_InitRow(c, "3", "Goals", "5", 80, 120, 390, 20, nullptr);
    EXPECT_EQ(GMENU_HitTest(c, 1, 80 + 389, 120 + 19), c);
    EXPECT_EQ(GMENU_HitTest(c, 1, 80 + 390, 120 + 5), nullptr);
    EXPECT_EQ(c->items[3].X, 390);
    EXPECT_EQ(c->items[3].Align, 0x12);
    EXPECT_STREQ(GMENU_GetText(&c->items[2]), "Goals");
    GMENU_FreeControls(c, 1);
}

TEST_F(TeamPagesTest, PeriodColumnsFillInAsTheMatchGoesOn) {
    std::strncpy(g_GameData.team[0].text0, "Home Club", sizeof g_GameData.team[0].text0);
    std::strncpy(g_GameData.team[1].text0, "Away Club", sizeof g_GameData.team[1].text0);
    std::uint8_t* home = g_GameData.teamStats[0];
    std::uint8_t* away = g_GameData.teamStats[1];
    const std::uint8_t homeA[4] = {1, 2, 0, 1}, awayB[4] = {9, 8, 7, 3};
    std::memcpy(home + 58, homeA, 4);
    std::memcpy(away + 54, awayB, 4);
    Put16(home, 2, 4);
    Put16(away, 0, 27);
    const std::string ot = OVERLAY_String(137), none = OVERLAY_String(740);
    const struct {
        int period, which, team;
        std::vector<std::string> cells; // home or away row
        std::string overtimeHeader;
    } cases[] = {
        {0, 0, 0, {"1", "-", "-", " ", "4"}, none},  {1, 0, 0, {"1", "2", "-", " ", "4"}, none},
        {2, 1, 1, {"9", "8", "7", " ", "27"}, none}, {3, 0, 0, {"1", "2", "0", "1", "4"}, ot},
        {255, 1, 1, {"9", "8", "7", "3", "27"}, ot}, // the shoot-out
    };
    for (const auto& k : cases) {
        MATCH().period = std::int16_t(k.period);
        PeriodTable table;
        std::memset(&table, 'x', sizeof table);
        PERIODS_FillTable(&table, k.which);
        const PeriodRow& row = table.rows[k.team];
        std::vector<std::string> cells;
        for (const auto& cell : row.cells)
            cells.emplace_back(cell);
        EXPECT_EQ(cells, k.cells) << "period " << k.period;
        EXPECT_STREQ(row.name, k.team == 0 ? "Home Club" : "Away Club");
        EXPECT_EQ(std::string(table.rows[2].cells[3]), k.overtimeHeader.substr(0, 9));
        EXPECT_EQ(std::string(table.rows[2].name), OVERLAY_String(k.which == 0 ? 272 : 74));
    }

    PeriodTable table;
    PERIODS_FillTable(&table, 0);
    GmenuControl* c = GMENU_AllocControls(1, 0, 0);
    PERIODS_InitRow(c, &table.rows[0], GMCOLOUR_WHITE, 20, 100);
    ASSERT_EQ(c->itemCount, 6);
    EXPECT_EQ(GMENU_GetText(&c->items[0]), table.rows[0].name);
    EXPECT_EQ(c->items[0].Width, 138);
    EXPECT_EQ(c->items[5].X, 334);
    GMENU_FreeControls(c, 1);
}

} // namespace
