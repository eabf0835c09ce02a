/*
 * Builds the page that sets the two teams' match statistics side by side. A constant table drives
 * it: a row names its label, its format and the record offsets to read. Opening the page formats
 * every row twice, once for each team with the other as opponent, into static buffers that the row
 * controls then show. The rows are allocated apart from the page's five controls and hang under a
 * scroll list, and the finished set is handed to GMPAGE_Open last.
 */
#include "cmn/ingame_ui/teamcmp.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/gmpage.h"
#include "cmn/ingame_ui/pausepanel.h"
#include "cmn/ingame_ui/scrolllist.h"
#include "cmn/ingame_ui/statcolumns.h"
#include "cmn/ingame_ui/statsmenu.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/overlays/overlayart.h"
#include "cmn/overlays/pausebg.h"
#include "lib/platform/core/lebytes.h"

#include <cstdio>

namespace {

// Ratio and Pair use both offsets of a row. The other kinds ignore b, and ShareOfBoth reads offset
// a from both teams' records instead.
enum class Cell : std::uint8_t { Value, Ratio, Pair, Time, ShareOfBoth };

// Each row: its label, how the cell shows, and the fields it reads (byte
// offsets of 16-bit signed counters).
struct Row {
    std::int16_t label;
    Cell cell;
    std::uint8_t a, b;
};
// The index is the row number on the page and in TEAMCMP_Label, so moving an entry moves the row.
// For Pair, a is printed before b.
constexpr Row kRows[TEAMCMP_ROWS] = {
    {272, Cell::Value, 2, 0},  {74, Cell::Value, 0, 0},         {382, Cell::Ratio, 2, 0},
    {383, Cell::Pair, 22, 20}, {384, Cell::Time, 26, 0},        {385, Cell::Value, 8, 0},
    {386, Cell::Pair, 42, 40}, {526, Cell::Pair, 36, 34},       {527, Cell::Value, 38, 0},
    {387, Cell::Pair, 46, 44}, {388, Cell::ShareOfBoth, 16, 0}, {525, Cell::Value, 48, 0},
    {49, Cell::Value, 28, 0},  {95, Cell::Time, 30, 0},         {429, Cell::Value, 12, 0},
    {303, Cell::Pair, 52, 50}, {389, Cell::Ratio, 52, 50},      {528, Cell::Time, 32, 0},
};

// The page's cells ("GMSTTEAM", 0 the visitors, 1 the home team) and the
// labels, copied as texts; the rows point at them while the page is up.
char g_cells[2][TEAMCMP_ROWS][TEAMCMP_CELL];
char g_labels[TEAMCMP_ROWS][128];

void onClosed() {
    PMBG_SendMessage("PM_HIDE_BLACK_TITLE_BAR");
}

// The cast to 16 bits keeps the sign: stored bytes FF FF give -1, not 65535.
std::int32_t field(const std::uint8_t* record, int at) {
    return std::int16_t(LE_load16(record + at));
}

} // namespace

std::int32_t TEAMCMP_Label(std::int32_t row) {
    return row >= 0 && row < TEAMCMP_ROWS ? kRows[row].label : -1;
}

void TEAMCMP_FormatCell(const std::uint8_t* team, const std::uint8_t* other, char* text,
                        std::size_t size, std::int32_t row) {
    if (!text || size == 0)
        return;
    // Emptied before the remaining checks, so a caller with a usable buffer gets a terminated
    // string even for a null record or a bad row.
    text[0] = '\0';
    if (!team || !other || row < 0 || row >= TEAMCMP_ROWS)
        return;
    const Row& r = kRows[row];
    const std::int32_t a = field(team, r.a);
    switch (r.cell) {
    case Cell::Value:
        std::snprintf(text, size, "%d", a);
        break;
    case Cell::Ratio: {
        // Per 1000, shown to a tenth; nothing to divide by shows 0.0.
        const std::int32_t b = field(team, r.b);
        // Integer division cuts rather than rounds: 2 of 3 gives 666 and prints "66.6", 3 of 8
        // gives 375 and prints "37.5".
        const std::int32_t x = b ? a * 1000 / b : 0;
        std::snprintf(text, size, "%d.%d", x / 10, x % 10);
        break;
    }
    case Cell::Pair:
        std::snprintf(text, size, "%d / %d", a, field(team, r.b));
        break;
    case Cell::Time:
        GMSTAT_Time(a, text, size);
        break;
    case Cell::ShareOfBoth:
        // The second number is the sum for both teams: 12 against the opponent's 18 prints "12 /
        // 30".
        std::snprintf(text, size, "%d / %d", a, a + field(other, r.a));
        break;
    }
}

void TEAMCMP_InitRow(GmenuControl* control, const char* left, const char* label, const char* right,
                     std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                     GmenuHandler handler) {
    // Items 0 to 3 are filled below, the box first and then the three texts, so nothing may be
    // written when this set-up fails.
    if (!GMENU_InitKindControl(control, x, y, 4, handler, GMKIND_BUTTON, GMENU_DEFAULTSOUNDSET))
        return;
    GMENU_InitRect(&control->items[0], 0, 0, 0, 0x100, 1, width, height, 0x7F404040);
    const struct {
        std::int32_t x;
        std::uint8_t align;
        const char* text;
    } texts[3] = {{0, 0x10, left}, {width / 2 + 1, 0x11, label}, {width, 0x12, right}};
    // With width 390 and height 20 the texts land at x 0, 196 and 390, all at y 12.
    for (int i = 0; i < 3; ++i)
        GMENU_InitText(&control->items[1 + i], texts[i].x, height / 2 + 2, texts[i].align, 0x100, 1,
                       texts[i].text, GMENU_MenuFont(), GMCOLOUR_WHITE, 0, 1.0f);
}

void TEAMCMP_Open(std::int32_t*) {
    GmenuControl* c = GMENU_AllocControls(5, 0, 0);
    GmenuControl* rows = c ? GMENU_AllocControls(TEAMCMP_ROWS, 0, 0) : nullptr;
    // Covers both failures: without c the rows are never allocated, and GMENU_FreeControls accepts
    // a null array.
    if (!rows) {
        GMENU_FreeControls(c, 5);
        return;
    }
    GMENU_InitPanel(&c[0], 0, 0, 550, 400, OVERLAY_String(71), OVERLAY_String(863), 0, 1, 1);
    // Sent only after both allocations worked, so a failed open raises no bar. onClosed, handed to
    // GMPAGE_Open below, sends the matching hide message.
    PMBG_SendMessage("PM_CALL_BLACK_TITLE_BAR");
    GMENU_InitSizedImage(&c[1], 80, 35, 0, OVERLAYART_Get(28), 50, 42);
    GMENU_InitSizedImage(&c[2], 470, 35, 2, OVERLAYART_Get(26), 50, 42);
    // The orders differ: teamStats holds the home team at 0, while g_cells holds the visitors at
    // 0.
    const std::uint8_t* home = g_GameData.teamStats[0];
    const std::uint8_t* away = g_GameData.teamStats[1];
    for (int i = 0; i < TEAMCMP_ROWS; ++i) {
        std::snprintf(g_labels[i], sizeof g_labels[i], "%s", OVERLAY_String(TEAMCMP_Label(i)));
        TEAMCMP_FormatCell(away, home, g_cells[0][i], TEAMCMP_CELL, i);
        TEAMCMP_FormatCell(home, away, g_cells[1][i], TEAMCMP_CELL, i);
        TEAMCMP_InitRow(&rows[i], g_cells[0][i], g_labels[i], g_cells[1][i], 0, 20 * i, 390, 20,
                        STATS_OnBack);
    }
    // The list is 160 high, which fits eight of the 20-high rows; all eighteen together take 360.
    GMENU_InitPageScrollList(&c[3], rows, TEAMCMP_ROWS, 8, 80, 120, 390, 160, STATS_OnBack);
    std::int32_t x = 0, up = 0, down = 0;
    // The arrows' own y positions are read back so that they can be shifted by 4, while x moves to
    // 195, the middle of the 390 width.
    GMENU_GetScrollArrows(&c[3], &x, &up, &down);
    GMENU_SetScrollArrows(&c[3], 195, up - 4, down - 4);
    GMENU_InitTextButton(&c[4], 279, 307, 0x11, 300, 20, OVERLAY_String(341), STATS_OnBackToMenu,
                         0);
    GMPAGE_Open(c, 5, &rows[0], onClosed, true);
}
