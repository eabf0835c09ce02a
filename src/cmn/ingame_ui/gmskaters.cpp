/*
 * Shows one team's skater statistics as a sortable table, read straight from the match records.
 * GMSKATERS_Open picks the team, builds the table in the second of its three controls and hands
 * them to GMPAGE_Open. The table gets format for a cell's text and compare for sorting; for the
 * value columns both go through value, so what is shown and what is sorted come from the same
 * number. They find the team in g_screen, so GMSKATERS_SetTeam has to run before
 * GMSKATERS_BuildTable.
 */
#include "cmn/ingame_ui/gmskaters.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/gmpage.h"
#include "cmn/ingame_ui/pausepanel.h"
#include "cmn/ingame_ui/pauseprefs.h"
#include "cmn/ingame_ui/statcolumns.h"
#include "cmn/ingame_ui/statsmenu.h"
#include "cmn/ingame_ui/stattable.h"
#include "cmn/overlays/clockscreen.h"

namespace {

using Show = GmstatShow;

// The value columns. The counters' places in the 20-byte player record:
// goals 2, assists 3, the signed counter 5, the others 4, 6, 7, 12 (shots,
// the ratio's divisor) and 13; the time is the 16-bit word at 0.
using Column = GmstatColumn;
// The index is the column number given to format and compare, so the names must stay first. The
// third field is a byte offset that only Count and Signed use.
constexpr Column kColumns[GMSKATERS_COLUMNS + 1] = {
    {367, Show::Count, 0}, // the names
    {366, Show::Jersey, 0}, {365, Show::Position, 0}, {53, Show::Count, 2},  {54, Show::Count, 3},
    {55, Show::Count, 0},   {56, Show::Signed, 5},    {270, Show::Count, 4}, {271, Show::Count, 6},
    {58, Show::Count, 12},  {451, Show::Ratio, 0},    {57, Show::Count, 7},  {537, Show::Count, 13},
    {977, Show::Time, 0},
};
constexpr std::uint8_t kShots = 12;

struct Screen {
    std::int32_t team = 0;
    std::int16_t order[GMSKATERS_ROWS] = {};
    char subtitle[96] = {};
};
Screen g_screen;

const GamePlayerRecord& player(std::int32_t row) {
    return g_GameData.team[g_screen.team].players[row];
}

const std::uint8_t* record(std::int32_t row) {
    return reinterpret_cast<const std::uint8_t*>(&g_GameData.playerStats[g_screen.team][row]);
}

// The column's value of the row, in the order it sorts (larger first for
// every column but the jersey and the position).
std::int32_t value(const Column& c, std::int32_t row) {
    const std::uint8_t* r = record(row);
    switch (c.show) {
    case Show::Jersey:
        return GMSTAT_Jersey(player(row));
    case Show::Position:
        return GMSTAT_PositionRank(GMSTAT_Position(player(row)));
    // Byte 0 belongs to the time word, so no counter needs offset 0; 2 goals and 3 assists give 5
    // points.
    case Show::Count:
        // The points column (byte 0 stands for it) adds goals and assists.
        return c.at ? r[c.at] : r[2] + r[3];
    case Show::Signed:
        // A stored byte of 255 reads as -1.
        return std::int8_t(r[c.at]);
    case Show::Ratio:
        // Goals per thousand shots, cut to a whole number: 3 goals on 8 shots give 375. No shots
        // give 0 instead of a division by zero.
        return r[kShots] ? r[2] * 1000 / r[kShots] : 0;
    case Show::Time:
        // Low byte first: bytes 44 and 1 give 300.
        return r[0] | r[1] << 8;
    default:
        return 0;
    }
}

void format(std::intptr_t column, std::int32_t row, char* text, std::size_t size, std::int32_t) {
    if (column == 0) {
        GMSTAT_PlayerName(player(row), text, size);
        return;
    }
    GMSTAT_FormatValue(kColumns[column].show, value(kColumns[column], row), player(row), text,
                       size);
}

int compare(std::intptr_t column, std::int32_t a, std::int32_t b) {
    if (column > 0) {
        const Column& c = kColumns[column];
        // Equal values fall through to the names, which also order column 0.
        if (const int d = GMSTAT_CompareValues(c.show, value(c, a), value(c, b)))
            return d;
    }
    return GMSTAT_CompareNames(player(a), player(b));
}

} // namespace

void GMSKATERS_SetTeam(std::int32_t team) {
    // Anything but 1 selects team 0, so the index stays 0 or 1 whatever the request holds.
    g_screen.team = team == 1 ? 1 : 0;
    for (int i = 0; i < GMSKATERS_ROWS; ++i)
        g_screen.order[i] = std::int16_t(i);
}

const std::int16_t* GMSKATERS_RowOrder() {
    return g_screen.order;
}

GmenuControl* GMSKATERS_BuildTable(GmenuControl* control) {
    GMENU_InitStatTable(control, GMSKATERS_ROWS, GMSKATERS_COLUMNS, 9, 6, 160, 50, 20,
                        g_screen.order, MainNavListX, 67, GMSTAT_OnTableBack);
    if (!GMENU_GetStatTable(control))
        return nullptr;
    GMENU_SetStatRowHeader(control, OVERLAY_String(kColumns[0].header), 0, format, compare);
    for (int c = 1; c <= GMSKATERS_COLUMNS; ++c)
        GMENU_SetStatColumn(control, c, OVERLAY_String(kColumns[c].header), c, 1, format, compare);
    GMENU_FillStatTable(control);
    return GMENU_GetStatCell(control, 0, 1);
}

void GMSKATERS_Open(std::int32_t* request) {
    GMSKATERS_SetTeam(request ? request[0] : 0);
    GMSTAT_TeamTitle(g_screen.team, g_screen.subtitle, sizeof g_screen.subtitle);
    PAUSEPREFS_Load();
    GmenuControl* c = GMENU_AllocControls(3, 0, 0);
    if (!c)
        return;
    GMENU_InitPanel(&c[0], 0, 0, 550, 400, OVERLAY_String(71), g_screen.subtitle, 0, 1, 1);
    GmenuControl* focus = GMSKATERS_BuildTable(&c[1]);
    GMENU_InitTextButton(&c[2], 275, 292, 0x11, 300, 20, OVERLAY_String(341), STATS_OnBackToMenu,
                         0);
    // Without a table the focus falls to the back button, so the page can still be left. There is
    // no close work because nothing is edited.
    GMPAGE_Open(c, 3, focus ? focus : &c[2], nullptr, true);
}
