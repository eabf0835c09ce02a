/*
 * Opens a page with a sortable table of four fixed rows. GOALIES_Open points g_rows at the match
 * records and then builds the controls; the table gets its data through the format and compare
 * callbacks, which look up the row in g_rows and the column in kColumns. Both take their numbers
 * from value(), so the figure shown and the figure sorted agree. GOALIES_SetSources has to run
 * before GOALIES_BuildTable, because format writes nothing for a row whose records are not set.
 */
#include "cmn/ingame_ui/gmgoalies.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/gmpage.h"
#include "cmn/ingame_ui/pausepanel.h"
#include "cmn/ingame_ui/statcolumns.h"
#include "cmn/ingame_ui/statsmenu.h"
#include "cmn/ingame_ui/stattable.h"
#include "cmn/overlays/clockscreen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Kinds of their own, shown as counts.
enum : std::uint8_t { kShots = 100, kSaves = 101 };
using Show = GmstatShow;

// The value columns; Count columns read the byte at `at` of the goalie's
// 20-byte statistics record.
using Column = GmstatColumn;
// The index here is the table's column number: GOALIES_BuildTable hands it to the table and the
// callbacks index back with it, so entry 0 has to stay the names.
constexpr Column kColumns[GOALIES_COLUMNS + 1] = {
    {487, Show::Count, 0}, // the names
    {366, Show::Jersey, 0},         {365, Show::Position, 0},    {59, Show::Count, kShots},
    {459, Show::Count, kSaves},     {460, Show::SavePercent, 0}, {52, Show::Count, 6},
    {106, Show::AgainstAverage, 0}, {458, Show::Count, 7},       {53, Show::Count, 4},
    {54, Show::Count, 5},           {57, Show::Count, 10},       {977, Show::Time, 0},
};
constexpr std::uint8_t kGoalsAgainst = 6;

struct Source {
    const GamePlayerRecord* player;
    const std::uint8_t* stats;
};
Source g_rows[GOALIES_ROWS] = {};
std::int16_t g_order[GOALIES_ROWS] = {0, 1, 2, 3};
// The clubs' names with their terminators (the set-up's field need not end).
char g_clubs[2][sizeof(GameTeamRecord::text0) + 1];

// Joins two bytes, low byte first, so 0x10 0x0E reads as 3600; the result is never negative.
std::int32_t word(const std::uint8_t* r, int at) {
    return r[at] | r[at + 1] << 8;
}

// The column's value of the row in the order it sorts: larger first, but
// ascending for the jersey, the position and the goals-against average.
std::int32_t value(const Column& c, std::int32_t row) {
    const Source& s = g_rows[row];
    const std::int32_t shots = word(s.stats, 2);
    // Saves are derived, not stored: 30 shots with 3 goals against give 27. The clamp keeps the
    // result at 0 if the goals exceed the shots.
    const std::int32_t saves = std::max(0, shots - s.stats[kGoalsAgainst]);
    const std::int32_t time = word(s.stats, 0);
    switch (c.show) {
    case Show::Jersey:
        return GMSTAT_Jersey(*s.player);
    case Show::Position:
        return GMSTAT_PositionRank(GMSTAT_Position(*s.player));
    case Show::SavePercent:
        // In tenths of a percent: 27 saves of 30 shots give 900. Without shots the result is 0,
        // which also avoids a division by zero.
        return shots ? saves * 1000 / shots : 0;
    case Show::Count:
        // The codes 100 and 101 lie beyond the 20-byte record, so they cannot be mistaken for a
        // byte offset.
        return c.at == kShots ? shots : c.at == kSaves ? saves : s.stats[c.at];
    case Show::AgainstAverage:
        // In hundredths: 2 goals in a time of 3600 give 200. The goals are a single byte, so the
        // product stays within 32 bits.
        return time ? s.stats[kGoalsAgainst] * 360000 / time : 0;
    case Show::Time:
        return time;
    default:
        return 0;
    }
}

void format(std::intptr_t column, std::int32_t row, char* text, std::size_t size, std::int32_t) {
    if (!g_rows[row].player || !g_rows[row].stats)
        return;
    if (column == 0) {
        GMSTAT_PlayerName(*g_rows[row].player, text, size);
        return;
    }
    GMSTAT_FormatValue(kColumns[column].show, value(kColumns[column], row), *g_rows[row].player,
                       text, size);
}

int compare(std::intptr_t column, std::int32_t a, std::int32_t b) {
    // The two clubs' goalies stay in their groups.
    if (a / 2 != b / 2)
        return a - b;
    if (!g_rows[a].player || !g_rows[b].player || !g_rows[a].stats || !g_rows[b].stats)
        return a - b;
    // Names have no number to compare, so column 0 goes straight to the name comparison, which
    // also settles equal values in the other columns.
    if (column > 0) {
        const Column& c = kColumns[column];
        if (const int d = GMSTAT_CompareValues(c.show, value(c, a), value(c, b)))
            return d;
    }
    return GMSTAT_CompareNames(*g_rows[a].player, *g_rows[b].player);
}

} // namespace

void GOALIES_SetSources() {
    for (int row = 0; row < GOALIES_ROWS; ++row) {
        // Rows 0 and 1 are team 0, rows 2 and 3 team 1; row 3, for example, is player 19 of team
        // 1. compare relies on the same division by two.
        const int team = row / 2, index = 18 + row % 2;
        g_rows[row].player = &g_GameData.team[team].players[index];
        g_rows[row].stats =
            reinterpret_cast<const std::uint8_t*>(&g_GameData.playerStats[team][index]);
        g_order[row] = std::int16_t(row);
    }
}

const std::int16_t* GOALIES_RowOrder() {
    return g_order;
}

GmenuControl* GOALIES_BuildTable(GmenuControl* control) {
    GMENU_InitStatTable(control, GOALIES_ROWS, GOALIES_COLUMNS, 4, 6, 130, 50, 22, g_order, 75, 67,
                        GMSTAT_OnTableBack);
    // GOALIES_Open takes this null as the sign to focus the button below instead.
    if (!GMENU_GetStatTable(control))
        return nullptr;
    // Two groups under the club names.
    for (int r = 1; r <= GOALIES_ROWS; ++r)
        for (int c = 0; c <= 6; ++c)
            if (GmenuControl* cell = GMENU_GetStatCell(control, r, c))
                cell->y = std::int16_t(cell->y + (r <= 2 ? 22 : 66));
    GMENU_SetStatRowHeader(control, OVERLAY_String(kColumns[0].header), 0, format, compare);
    for (int c = 1; c <= GOALIES_COLUMNS; ++c)
        GMENU_SetStatColumn(control, c, OVERLAY_String(kColumns[c].header), c, 1, format, compare);
    GMENU_FillStatTable(control);
    return GMENU_GetStatCell(control, 0, 1);
}

void GOALIES_Open(std::int32_t*) {
    GOALIES_SetSources();
    GmenuControl* c = GMENU_AllocControls(5, 0, 0);
    if (!c)
        return;
    GMENU_InitPanel(&c[0], 0, 0, 550, 400, OVERLAY_String(71), OVERLAY_String(692), 0, 1, 1);
    GmenuControl* focus = GOALIES_BuildTable(&c[3]);
    for (int team = 0; team < 2; ++team) {
        const GameTeamRecord& t = g_GameData.team[team];
        std::snprintf(g_clubs[team], sizeof g_clubs[team], "%.*s",
                      int(strnlen(t.text0, sizeof t.text0)), t.text0);
        GMENU_InitLabel(&c[1 + team], 75, team ? 191 : 103, 0, g_clubs[team], GMENU_MenuFont(),
                        GMCOLOUR_WHITE, 0);
        c[1 + team].flags &= ~GMFLAG_ENABLED;
    }
    GMENU_InitTextButton(&c[4], 275, 292, 0x11, 300, 20, OVERLAY_String(341), STATS_OnBackToMenu,
                         0);
    GMPAGE_Open(c, 5, focus ? focus : &c[4], nullptr, true);
}
