/*
 * Builds the controls of a pause page: boxes, the statistics band, the hint box, the panel that
 * joins them, and the clock title. GMENU_InitPanel goes through GMENU_BuildPanel, which allocates
 * the children, fills the statistics and footer slots and hands mode, images and titles to the
 * pause background. Numbers are formatted into MEM blocks and given to a comparison row, which
 * takes them over even when it can't be built. The hint box shows four line buffers that
 * GMUTIL_WrapTip fills. Places and colours come from the pause preferences, so those have to be
 * loaded before a page is built.
 */
#include "cmn/ingame_ui/pausepanel.h"

#include "cmn/ai/match/clock.h"
#include "cmn/ai/match/matchend.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/offence/offcoach.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/ingamechat.h"
#include "cmn/ingame_ui/pauseflow.h"
#include "cmn/ingame_ui/pauseprefs.h"
#include "cmn/ingame_ui/pausestate.h"
#include "cmn/overlays/overlayart.h"
#include "cmn/overlays/pausebg.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/math/random.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/text/wordapi.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Ids for text(), indexed by GMUTIL_PickTip. The first 33 run from 1130 to 1162 and the last three
// stand apart (entry 33 is 1285), so an id can't be computed from its index. GMENU_TIPS fixes the
// size: raising it without adding ids leaves zeros that can be drawn as tips.
const std::int32_t GMUTIL_Tips[GMENU_TIPS] = {
    1130, 1131, 1132, 1133, 1134, 1135, 1136, 1137, 1138, 1139, 1140, 1141,
    1142, 1143, 1144, 1145, 1146, 1147, 1148, 1149, 1150, 1151, 1152, 1153,
    1154, 1155, 1156, 1157, 1158, 1159, 1160, 1161, 1162, 1285, 1297, 1301,
};
// Exclusive limits: 40 lets the first line hold 39 characters, 37 lets the last hold 36. They have
// to stay below kHintLine, or whole words would be cut when copied.
const std::int32_t GMUTIL_TipLineLimits[4] = {40, 39, 38, 37};

namespace {

// 42 characters and the terminator.
constexpr std::size_t kHintLine = 43;
// Shared by the wrapping code, the hint box and GMUTIL_HintLine; a line that isn't used holds an
// empty string.
char gHints[4][kHintLine];

// Without a word table the result is an empty string, so labels come out blank instead of stopping
// the build.
const char* text(std::int32_t id) {
    return WORDAPI_get() ? WORDAPI_getstring(0, id) : "";
}

// A MEM text of size bytes holding the formatted value; null without memory.
char* newText(const char* tag, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Text longer than size - 1 characters is cut and still terminated. The block passes to the
// caller, who normally gives it to a comparison row to own.
char* newText(const char* tag, std::size_t size, const char* format, ...) {
    char* out = static_cast<char*>(MEM_alloc(tag, size, 0));
    if (!out)
        return nullptr;
    va_list args;
    va_start(args, format);
    std::vsnprintf(out, size, format, args);
    va_end(args);
    return out;
}

// Reads a little-endian 16-bit field at a byte offset in the team's statistics and sign-extends
// it. The sign matters: stored 0xFFFF has to come back as -1 for the test in the last statistics
// row.
std::int32_t teamWord(int team, int offset) {
    return std::int16_t(LE_load16(g_GameData.teamStats[team] + offset));
}

// Only the width is read and it serves for both directions, so the art is taken as square. A
// missing texture, or one of width 0, gives the fallback and keeps the frame's arithmetic usable.
std::int32_t side(const CTexture* t, std::int32_t fallback) {
    return t && t->GetWidth() > 0 ? t->GetWidth() : fallback;
}

// A text of the menu font at (x, y), centred on x; owns: a MEM text.
void centredText(DrawItem* item, std::int32_t x, std::int32_t y, const char* value,
                 std::uint32_t colour, std::int32_t owns) {
    // Ownership is dropped for a null value, because the empty literal that replaces it is no MEM
    // block and must not be freed as one.
    GMENU_InitText(item, x, y, 0x01, 0x100, 1, value ? value : "", GMENU_MenuFont(), colour,
                   owns && value ? 1 : 0, 1.0f);
}

// Index 5 is the slot after the five regular rounds. It gets a row as soon as either team has a
// result there, so both columns grow together.
std::int32_t rowsOfShootout() {
    for (int team = 0; team < 2; ++team)
        if (SHOOTOUT_GetResult(team, 5) != 0)
            return 6;
    return 5;
}

} // namespace

// ---- boxes ----

void GMENU_InitFrame(DrawItem* items, std::int32_t width, std::int32_t height) {
    // Fills eight consecutive items: four corners, top and bottom edge, left and right edge. The
    // caller has to make sure that many exist from the pointer on.
    if (!items)
        return;
    CTexture* corner[4] = {OVERLAYART_Get(0), OVERLAYART_Get(1), OVERLAYART_Get(2),
                           OVERLAYART_Get(3)};
    CTexture* edge = OVERLAYART_Get(4);
    // The first corner's size stands for all four.
    const std::int32_t c = side(corner[0], 4);
    const std::int32_t e = side(edge, 4);
    GMENU_InitShape(&items[0], 0, 0, 0, 0x100, 1, corner[0], 0);
    GMENU_InitShape(&items[1], width - c, 0, 0, 0x100, 1, corner[1], 0);
    GMENU_InitShape(&items[2], 0, height - c, 0, 0x100, 1, corner[2], 0);
    GMENU_InitShape(&items[3], width - c, height - c, 0, 0x100, 1, corner[3], 0);
    // The edges fill what the corners leave: 200 wide with corners of 4 gives 192. A box smaller
    // than two corners gets an edge of length 0, not a negative one.
    const std::int32_t along = width - 2 * c > 0 ? width - 2 * c : 0;
    const std::int32_t down = height - 2 * c > 0 ? height - 2 * c : 0;
    GMENU_InitSizedShape(&items[4], c, 0, 0, 0x100, 1, edge, along, e, 0);
    GMENU_InitSizedShape(&items[5], c, height - e, 0, 0x100, 1, edge, along, e, 0);
    // The sides take the edge turned.
    GMENU_InitSizedShape(&items[6], 0, c, 0, 0x100, 1, edge, e, down, 1);
    // For the sides the thickness goes in as width and the length as height, the reverse of the
    // top and bottom.
    GMENU_InitSizedShape(&items[7], width - e, c, 0, 0x100, 1, edge, e, down, 1);
}

void GMENU_InitFramedBox(GmenuControl* control, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height) {
    GMENU_InitControl(control, x, y, 8, nullptr);
    // Fewer items than asked for means the control couldn't be set up; stopping here keeps the
    // fixed item indices below within bounds. The other boxes do the same with their own counts.
    if (!control || control->itemCount < 8)
        return;
    control->flags &= ~GMFLAG_ENABLED;
    GMENU_InitFrame(control->items, width, height);
}

// Nine items, the fill first and the frame's eight after it. The fill is inset by 5 on each side,
// hence the 10 taken off: a box 200 wide is filled from 5 to 194.
void GMENU_InitFilledBox(GmenuControl* control, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height, std::uint32_t colour) {
    GMENU_InitControl(control, x, y, 9, nullptr);
    if (!control || control->itemCount < 9)
        return;
    control->flags &= ~GMFLAG_ENABLED;
    GMENU_InitRect(&control->items[0], 5, 5, 0, 0x100, 1, width - 10, height - 10, colour);
    GMENU_InitFrame(&control->items[1], width, height);
}

void GMENU_InitShadedBox(GmenuControl* control, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height) {
    GMENU_InitFilledBox(control, x, y, width, height, 0xC0101010);
}

void GMENU_InitTitleBox(GmenuControl* control, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height, std::int32_t band) {
    // One background, the optional band, two rule lines and the frame's eight items: 12 with the
    // band, 11 without. The count must follow the it++ steps below.
    const std::int32_t count = band ? 12 : 11;
    GMENU_InitControl(control, x, y, count, nullptr);
    if (!control || control->itemCount < count)
        return;
    control->flags &= ~GMFLAG_ENABLED;
    DrawItem* it = control->items;
    GMENU_InitRect(it++, 5, 5, 0, 0x100, 1, width - 10, height - 10, 0xFF000000);
    if (band)
        GMENU_InitRect(it++, 5, 5, 0, 0x100, 1, width - 10, 17, 0xFF004EFF);
    // With a band the double rule sits at its lower end, at 21 and 22. Without one it moves to the
    // foot of the box: a height of 100 puts it at 77 and 78.
    const std::int32_t line = band ? 21 : height - 23;
    GMENU_InitRect(it++, 6, line, 0, 0x100, 1, width - 11, 1, 0xFF848CD2);
    GMENU_InitRect(it++, 6, line + 1, 0, 0x100, 1, width - 11, 1, 0xFF0818A5);
    GMENU_InitFrame(it, width, height);
}

// Item 0 is the fill, 1 to 8 the frame, 9 the text and 10 the icon. The text is passed as not
// owned, so the box never takes over the caller's string.
void GMENU_InitNoticeBox(GmenuControl* control, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height, const char* text, std::int32_t icon) {
    GMENU_InitControl(control, x, y, 11, nullptr);
    if (!control || control->itemCount < 11)
        return;
    control->flags &= ~GMFLAG_ENABLED;
    DrawItem* it = control->items;
    GMENU_InitRect(&it[0], 5, 5, 0, 0x100, 1, width - 10, height - 10, 0xC0101010);
    GMENU_InitFrame(&it[1], width, height);
    GMENU_InitText(&it[9], 62, 6, 0, 0x100, 1, text ? text : "", GMENU_MenuFont(), GMCOLOUR_WHITE,
                   0, 1.0f);
    // The 40 x 40 icon is centred on (31, height / 2 - 15), and subtracting 20 gives its top left
    // corner: a height of 100 puts it at (11, 15).
    GMENU_InitSizedShape(&it[10], 31 - 20, height / 2 - 15 - 20, 0, 0x100, 1,
                         OVERLAYART_Get(icon ? 28 : 26), 40, 40, 0);
}

// ---- statistics ----

void GMENU_InitComparisonRow(GmenuControl* control, std::int32_t x, std::int32_t y,
                             const char* label, char* left, char* right) {
    GMENU_InitControl(control, x, y, 3, nullptr);
    // The row owns both values from the call on, so they are freed here; the callers keep no
    // pointer to them.
    if (!control || control->itemCount < 3) {
        MEM_freebuffer(left);
        MEM_freebuffer(right);
        return;
    }
    control->kind = DITEM_Tag("CMP");
    control->flags &= ~GMFLAG_ENABLED;
    const std::int32_t centre = MainComparisonTextCenterLine;
    const std::int32_t spread = MainComparisonTextSpread;
    centredText(&control->items[0], centre - spread, 0, left,
                std::uint32_t(MainComparisonSideColor), 1);
    centredText(&control->items[1], centre, 0, label, std::uint32_t(MainComparisonMiddleColor), 0);
    // The label gets the room between the side columns less 30 at each end: a spread of 150 leaves
    // 240.
    GMENU_SetTextWidth(&control->items[1], 2 * spread - 60);
    centredText(&control->items[2], centre + spread, 0, right,
                std::uint32_t(MainComparisonSideColor), 1);
}

void GMENU_TeamStatsPage(GmenuControl* control) {
    GMENU_InitControl(control, 0, 0, 0, nullptr);
    GmenuControl* rows = GMENU_AllocControls(7, 0, 0);
    if (!control || !rows)
        return;
    control->flags &= ~GMFLAG_ENABLED;
    control->children = rows;
    control->childCount = 7;
    // The visitors' value goes left, the home team's right.
    auto value = [](int team, int row) -> char* {
        // Enough for two signed 16-bit numbers, a slash and the terminator, which is the longest
        // form (14 bytes).
        constexpr std::size_t n = 16;
        switch (row) {
        case 0:
            return newText("NUMSTRING", n, "%d", teamWord(team, 2));
        case 1:
            return newText("NUMSTRING", n, "%d", teamWord(team, 0));
        case 2:
            return newText("NUMSTRING", n, "%d", teamWord(team, 48));
        case 3:
            return newText("NUMSTRING", n, "%d", teamWord(team, 8));
        case 4: {
            // A whole percentage, rounded towards zero: 3 out of 8 gives 300 / 8 = 37. A zero
            // divisor shows 0.
            const std::int32_t e1 = teamWord(team, 40), e2 = teamWord(team, 42);
            return newText("NUMSTRING", n, "%d", e1 == 0 ? 0 : e2 * 100 / e1);
        }
        case 5:
            // Whole sixties only: 125 shows as 2.
            return newText("NUMSTRING", n, "%d", teamWord(team, 26) / 60);
        default: {
            // A first word of -1 means there is no second figure to show, so g2 stands alone;
            // otherwise 2 and 5 give "2/5".
            const std::int32_t g1 = teamWord(team, 20), g2 = teamWord(team, 22);
            return g1 == -1 ? newText("NUMSTRING", n, "%d", g2)
                            : newText("NUMSTRING", n, "%d/%d", g2, g1);
        }
        }
    };
    // Paired by position with the cases of value above; reordering one means reordering the other.
    static const std::int32_t labels[7] = {272, 74, 525, 305, 1069, 274, 142};
    for (int row = 0; row < 7; ++row)
        GMENU_InitComparisonRow(&rows[row], 0, row * MainComparisonTextYINC, text(labels[row]),
                                value(1, row), value(0, row));
    GMENU_SetParents(rows, 7, control);
}

void GMENU_ShootoutPage(GmenuControl* control) {
    GMENU_InitControl(control, 0, 0, 0, nullptr);
    const std::int32_t rounds = rowsOfShootout();
    // One row more than the rounds, for the totals.
    GmenuControl* rows = GMENU_AllocControls(rounds + 1, 0, 0);
    if (!control || !rows)
        return;
    control->flags &= ~GMFLAG_ENABLED;
    control->children = rows;
    control->childCount = std::int16_t(rounds + 1);
    auto mark = [](int team, int round) -> char* {
        // Result 1 is shown as "1", 2 as "0" and anything else as "-". Two bytes hold the
        // character and its terminator.
        const std::uint8_t r = SHOOTOUT_GetResult(team, round);
        return newText("SHOOTOUTSTRING", 2, "%s", r == 1 ? "1" : r == 2 ? "0" : "-");
    };
    // Rounds 0 to 4 take the labels 153 to 157, the extra one 137.
    for (int i = 0; i < rounds; ++i)
        GMENU_InitComparisonRow(&rows[i], 0, i * MainComparisonTextYINC,
                                text(i < 5 ? 153 + i : 137), mark(1, i), mark(0, i));
    // The totals one row lower.
    GMENU_InitComparisonRow(&rows[rounds], 0, (rounds + 1) * MainComparisonTextYINC, text(138),
                            newText("SHOOTOUTTOTALSTRING", 16, "%d", SHOOTOUT_GetResult(1, 6)),
                            newText("SHOOTOUTTOTALSTRING", 16, "%d", SHOOTOUT_GetResult(0, 6)));
    GMENU_SetParents(rows, rounds + 1, control);
}

void GMENU_StatsArea(GmenuControl* control, std::int32_t x, std::int32_t y) {
    GMENU_InitControl(control, x, y, 0, nullptr);
    GmenuControl* parts = GMENU_AllocControls(3, 0, 0);
    if (!control || !parts)
        return;
    control->flags &= ~GMFLAG_ENABLED;
    control->children = parts;
    control->childCount = 3;
    // Only the middle part has content; the outer two are set up empty so that all three children
    // are valid controls.
    GMENU_InitControl(&parts[0], 0, 0, 0, nullptr);
    GMENU_InitControl(&parts[2], 0, 0, 0, nullptr);
    if (GAME_IsShootout())
        GMENU_ShootoutPage(&parts[1]);
    else
        GMENU_TeamStatsPage(&parts[1]);
    GMENU_SetParents(parts, 3, control);
}

void GMENU_HintBox(GmenuControl* control) {
    GMENU_InitControl(control, 0, 0, 5, nullptr);
    if (!control || control->itemCount < 5)
        return;
    control->kind = DITEM_Tag("HNT");
    control->flags &= ~GMFLAG_ENABLED;
    GMENU_InitText(&control->items[0], HintTitleTextX, HintTitleTextY, 0, 0x100, 1, text(1070),
                   GMENU_MenuFont(), std::uint32_t(HintTitleTextColor), 0, HintTextScale);
    // The lines are static buffers and so are passed as not owned. Line k lies k steps below the
    // first: from 300 with a step of 14 they stand at 300, 314, 328 and 342.
    for (int k = 0; k < 4; ++k)
        GMENU_InitText(&control->items[1 + k], HintTextX, HintTextY + k * HintTextLineYINC, 0,
                       0x100, 1, gHints[k], GMENU_MenuFont(), std::uint32_t(HintTextColor), 0,
                       HintTextScale);
    control->flags |= GMFLAG_VISIBLE;
}

// ---- the panel ----

void GMENU_BuildPanel(GmenuControl* root, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                      const char* title, const char* subtitle, std::int32_t, std::int32_t noStats,
                      std::int32_t noFooter, std::int32_t, GmenuPanelShown shown, float) {
    GMENU_InitControl(root, 0, 0, 0, nullptr);
    GmenuControl* children = GMENU_AllocControls(GMENU_PANELCHILDREN, 0, 0);
    if (!root || !children)
        return;
    root->kind = DITEM_Tag("PNL");
    root->children = children;
    root->childCount = GMENU_PANELCHILDREN;
    // Every slot becomes a valid empty control first, since the choices below fill only some of
    // them.
    for (int i = 0; i < GMENU_PANELCHILDREN; ++i)
        GMENU_InitControl(&children[i], 0, 0, 0, nullptr);
    // Without a callback the background keeps whichever one was set before.
    if (shown)
        PMBG_SetAppearCallback(shown);
    if (noStats) {
        PMBG_SetMode(3);
    } else {
        PMBG_SetMode(2);
        GMENU_StatsArea(&children[GMENU_PANELSTATS], MainComparisonGroupX, MainComparisonGroupY);
    }
    PMBG_SetImages(OVERLAYART_Get(26), OVERLAYART_Get(28));
    if (noFooter) {
        PMBG_ShowFooter(0);
    } else {
        PMBG_ShowFooter(1);
        // The chat takes the footer only in a networked game with an active session; otherwise the
        // hint box does.
        if (GMENU_IsNetworked() && GMENU_Chat().SessionActive())
            GMENU_ChatArea(children);
        else
            GMENU_HintBox(&children[GMENU_PANELHINT]);
    }
    PMBG_SetSubtitle(subtitle);
    PMBG_SetTitle(title);
    GMENU_SetParents(children, GMENU_PANELCHILDREN, root);
}

void GMENU_InitPanel(GmenuControl* root, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height, const char* title, const char* subtitle,
                     std::int32_t style, std::int32_t noStats, std::int32_t noFooter) {
    // No appear callback is passed, so the input is claimed below at once and not when the
    // background has appeared.
    GMENU_BuildPanel(root, 320, 220, width, height, title, subtitle, style, noStats, noFooter, 0,
                     nullptr, -0.5f);
    (void)x, (void)y;
    // A page opens once the pause menu has given the keys back to the game:
    // they are the menus' again.
    GMENU_EnterMenuInput();
    GMENU_SetDispatcher(GMENU_Dispatch);
    GMENU_EnablePointer();
}

// ---- the clock title ----

char* GMUTIL_title(const char* given) {
    // A given text gets exactly its length and terminator; the built titles get 30 bytes and are
    // cut to 29 characters if longer.
    const std::size_t size = given ? std::strlen(given) + 1 : 30;
    char* out = static_cast<char*>(MEM_alloc("GMUTIL_title", size, 0));
    if (!out)
        return nullptr;
    std::memset(out, 0, size);
    auto put = [&](std::int32_t id) { std::snprintf(out, size, "%s", text(id)); };
    // The order of the tests decides the title: replay view wins over everything but a given text,
    // and a decided shoot-out shows 44, not 479.
    const bool decided = GAMEFLOW_CheckPeriodEnd(0) == 0;
    if (given) {
        std::memcpy(out, given, size);
    } else if (GMENU_IsReplayView()) {
        put(973);
    } else if (GAME_IsShootout()) {
        put(decided ? 44 : 479);
    } else if (decided) {
        put(44);
    } else {
        const std::int32_t p = MATCH().period;
        const std::int32_t left = MATCH().secondsleft;
        // A full clock is a period's start, zero its end. Both sides of a break share a text:
        // period 0 at zero gives 850 + 0, and period 1 at full gives 849 + 1.
        if (left == CLOCK_GetPeriodLength())
            put(p == 0 ? 494 : p == 1 || p == 2 ? 849 + p : 853);
        else if (left == 0)
            put(p == 0 || p == 1 ? 850 + p : 853);
        else
            std::snprintf(out, size, "%d:%02d %s", CLOCK_GetDisplayMinutes(),
                          CLOCK_GetDisplaySeconds(), text(p >= 0 && p <= 2 ? 144 + p : 131));
    }
    return out;
}

// ---- hints ----

void GMUTIL_WrapTip(const char* tip) {
    // All lines are cleared first, so a short tip leaves nothing of the previous one behind.
    for (auto& line : gHints)
        line[0] = '\0';
    const char* p = tip ? tip : "";
    for (int k = 0; k < 4 && *p; ++k) {
        // Whole words while the blank (or end) after the next one stays
        // below the limit; at least the first word.
        const char* end = p;
        for (const char* word = p;;) {
            const char* e = word;
            while (*e && *e != ' ')
                ++e;
            // With the limit 40, a next word ending at offset 39 still fits and one ending at 40
            // goes to the next line.
            if (end != p && e - p >= GMUTIL_TipLineLimits[k])
                break;
            end = e;
            if (!*e)
                break;
            word = e + 1;
        }
        // Only a first word longer than the buffer is cut here, to 42 characters. Its tail is
        // lost, as the next line starts after the whole word.
        const std::size_t n =
            std::size_t(end - p) < kHintLine - 1 ? std::size_t(end - p) : kHintLine - 1;
        std::memcpy(gHints[k], p, n);
        gHints[k][n] = '\0';
        // Skips the one blank at the break; at the end of the tip p stays on the terminator, which
        // ends the loop.
        p = *end ? end + 1 : end;
    }
}

void GMUTIL_PickTip() {
    // The remainder keeps the index within the table: a draw of 75 picks entry 3, id 1133.
    const std::int32_t id = GMUTIL_Tips[RAND_NextPresentation() % GMENU_TIPS];
    GMUTIL_WrapTip(text(id));
}

void GMUTIL_ResetHints() {
    for (auto& line : gHints)
        line[0] = '\0';
    GMUTIL_PickTip();
}

void GMUTIL_RefreshHint() {
    GMUTIL_PickTip();
}

// An index outside 0 to 3 gives an empty string, so the result is never null.
const char* GMUTIL_HintLine(int line) {
    return line >= 0 && line < 4 ? gHints[line] : "";
}

double RandomUnit() {
    // The divisor is one above the largest draw that keeps the result below 1: 16384 gives 0.5,
    // and 32767 stays just under 1.
    return double(RAND_NextPresentation()) / 32768.0;
}
