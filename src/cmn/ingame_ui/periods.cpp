/*
 * Builds the page that breaks two team counters down by period, one table above the other.
 * PERIODS_Open allocates the controls, has PERIODS_FillTable turn the team records into text, and
 * hands each row of text to PERIODS_InitRow. The text is formatted once, when the page opens, and
 * nothing here refreshes it afterwards. Both tables live at file scope, so opening the page again
 * overwrites them.
 */
#include "cmn/ingame_ui/periods.h"

#include "cmn/ai/clockstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/gmpage.h"
#include "cmn/ingame_ui/pausepanel.h"
#include "cmn/ingame_ui/statsmenu.h"
#include "cmn/overlays/clockscreen.h"
#include "lib/platform/core/lebytes.h"

#include <cstdio>
#include <cstring>

namespace {

// The page's two tables ("GMSTPER"); its rows point at them.
PeriodTable g_tables[2];

// A null text becomes an empty string, and a longer one is cut to N - 1 characters, so a ten-byte
// cell shows nine at most.
template <std::size_t N> void copy(char (&to)[N], const char* text) {
    std::snprintf(to, N, "%s", text ? text : "");
}

} // namespace

void PERIODS_FillTable(PeriodTable* table, std::int32_t which) {
    if (!table)
        return;
    *table = PeriodTable{};
    const bool second = which == 1;
    // Counted from 0: with period 1 the first two cells hold numbers, the third a dash and the
    // overtime cell a blank.
    const std::int32_t period = CLOCK_GetPeriod();
    PeriodRow& header = table->rows[2];
    copy(header.name, OVERLAY_String(second ? 74 : 272));
    const int headers[5] = {134, 135, 136, period < 3 ? 740 : 137, 138};
    for (int k = 0; k < 5; ++k)
        copy(header.cells[k], OVERLAY_String(headers[k]));
    const int perPeriod = second ? 54 : 58, total = second ? 0 : 2;
    for (int team = 0; team < 2; ++team) {
        const std::uint8_t* stats = g_GameData.teamStats[team];
        const GameTeamRecord& record = g_GameData.team[team];
        PeriodRow& row = table->rows[team];
        // The precision from strnlen keeps the read inside text0 even when the field is full and
        // has no closing zero.
        std::snprintf(row.name, sizeof row.name, "%.*s",
                      int(strnlen(record.text0, sizeof record.text0)), record.text0);
        for (int k = 0; k < 3; ++k) {
            if (period < k)
                copy(row.cells[k], "-");
            else
                std::snprintf(row.cells[k], sizeof row.cells[k], "%d", stats[perPeriod + k]);
        }
        if (period < 3)
            copy(row.cells[3], " ");
        else
            std::snprintf(row.cells[3], sizeof row.cells[3], "%d", stats[perPeriod + 3]);
        // The total is a 16-bit word of its own, read as signed; it is not summed from the
        // single-byte period counts.
        std::snprintf(row.cells[4], sizeof row.cells[4], "%d",
                      std::int16_t(LE_load16(stats + total)));
    }
}

void PERIODS_InitRow(GmenuControl* control, const PeriodRow* row, std::uint32_t colour,
                     std::int32_t x, std::int32_t y) {
    GMENU_InitControl(control, x, y, 6, nullptr);
    if (!control || control->itemCount < 6 || !row)
        return;
    CRenderFont* font = GMENU_MenuFont();
    GMENU_InitText(&control->items[0], 34, 0, 0, 0x100, 1, row->name, font, colour, 0, 1.0f);
    GMENU_SetTextWidth(&control->items[0], 138);
    for (int k = 0; k < 5; ++k)
        GMENU_InitText(&control->items[1 + k], 182 + 38 * k, 0, 0x01, 0x100, 1, row->cells[k], font,
                       colour, 0, 1.0f);
}

void PERIODS_Open(std::int32_t*) {
    GmenuControl* c = GMENU_AllocControls(9, 0, 0);
    if (!c)
        return;
    GMENU_InitPanel(&c[0], 0, 0, 550, 400, OVERLAY_String(71), OVERLAY_String(771), 0, 1, 1);
    GMENU_InitControl(&c[1], 0, 0, 0, nullptr);
    c[1].flags &= ~GMFLAG_ENABLED;
    PERIODS_FillTable(&g_tables[0], 0);
    PERIODS_FillTable(&g_tables[1], 1);
    // Each table: the header, then the visitors, then the home team.
    for (int t = 0; t < 2; ++t) {
        // The first table has its header at 70 and its teams at 100 and 120, the second at 170,
        // 200 and 220.
        const std::int32_t y = 70 + 100 * t;
        const int order[3] = {2, 1, 0};
        const std::int32_t ys[3] = {y, y + 30, y + 50};
        for (int r = 0; r < 3; ++r) {
            GmenuControl* row = &c[2 + 3 * t + r];
            PERIODS_InitRow(row, &g_tables[t].rows[order[r]], GMCOLOUR_WHITE, 20, ys[r]);
            row->flags &= ~GMFLAG_ENABLED;
        }
    }
    GMENU_InitTextButton(&c[8], 275, 285, 0x11, 300, 20, OVERLAY_String(341), STATS_OnBackToMenu,
                         0);
    GMPAGE_Open(c, 9, &c[8], nullptr, true);
}
