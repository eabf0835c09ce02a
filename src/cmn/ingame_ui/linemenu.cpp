/*
 * Runs a short list of lines for each side and turns the row picked there into a command for the
 * controller queue. Opening allocates a notice box followed by the rows, puts them in the side's
 * toolkit slot and adds a 2D sprite that draws them. A row's event only stores an index in gLine
 * and queues GMENU_ApplyLineMenu, which posts the command and then releases the slot, overlays and
 * controllers. A second frame task watches the tick of the last focus change and posts the side's
 * activate event once the keys rest. Closing from outside cancels these tasks first, so no command
 * follows.
 */
#include "cmn/ingame_ui/linemenu.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/clockstate.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/linechg.h"
#include "cmn/audio/soundevent.h"
#include "cmn/ingame_ui/controllers.h"
#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/gameinput.h"
#include "cmn/ingame_ui/pausepanel.h"
#include "cmn/overlays/overlaymgr.h"
#include "cmn/render_zqgl/r2d.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/gametimer.h"
#include "lib/platform/text/wordapi.h"

#include <iterator>

namespace {

constexpr std::int32_t kWidth = 236;
constexpr std::int32_t kRowHeight = 17;
// The timeout fires when more than this many ticks have passed, so the 35th tick after the last
// key is the first that closes the menu.
constexpr std::int32_t kTimeoutTicks = 34;

// One side's menu. The pending mark is the menus' own: it tells only this
// machine's menus that the flow opened the menu, so it stays out of the
// set-up block that both peers of a match must hold alike.
struct LineMenu {
    // Row i is panel[1 + i]. Null while the menu is closed, which GMENU_ApplyLineMenu uses to tell
    // that there is no choice to post.
    GmenuControl* panel = nullptr; // LineMenuPanel: the notice box, then the rows
    std::uint8_t open = 0;         // LineMenuOpen
    // Stays -1 when no sprite could be added; the release then has to free the slot itself.
    std::int32_t sprite = -1;      // LineMenuSprite
    std::int32_t keyTime = 0;      // LineMenuKeyTime, in match ticks
    std::int32_t selected = 0;
    std::int32_t rows = 0;
    // The row that back returns to, fixed when the menu opens.
    std::int32_t initial = 0;
    std::int32_t title = 0;
    bool pending = false;
};
LineMenu gLine[2];

bool validSide(std::int32_t side) {
    return side == 0 || side == 1;
}

const char* text(std::int32_t id) {
    return WORDAPI_get() ? WORDAPI_getstring(0, id) : "";
}

// The match's tick counter, read only.
std::int32_t matchTick() {
    return g_ZRVTimer.m_sim.GetRaw() / CGameTimer::kUnitsPerTick;
}

// A null control counts as the home side, so the result can always index gLine.
std::int32_t sideOf(const GmenuControl* control) {
    return control && (control->flags & GMFLAG_AWAY) ? 1 : 0;
}

// The overlay slots the side's menu covers: home 1, away 0 and 2.
void sideOverlays(std::int32_t side, bool enable) {
    if (!COverlayManager::Exists())
        return;
    COverlayManager& m = COverlayManager::Get();
    // Named arrays: a list chosen by ?: would outlive its elements.
    static constexpr int kHome[] = {1};
    static constexpr int kAway[] = {0, 2};
    // Both ends are picked by the same test, so the loop never runs from one array into the other.
    const int* first = side == 0 ? std::begin(kHome) : std::begin(kAway);
    const int* last = side == 0 ? std::end(kHome) : std::end(kAway);
    for (const int* slot = first; slot != last; ++slot)
        enable ? m.EnableSlot(*slot) : m.DisableSlot(*slot);
}

// Closes the slot's sprite (its end frees the slot's controls) and gives
// the side's overlays and controllers back.
void GMENU_ReleaseSideMenu(std::int32_t side) {
    // Callers clear open and panel before this. The sprite number is copied and reset first, so
    // nothing reached from the hide finds the old one in gLine.
    LineMenu& m = gLine[side];
    const std::int32_t sprite = m.sprite;
    m.sprite = -1;
    if (sprite >= 0)
        GMENU_HideSlot(side);
    else
        GMENU_FreeSlot(side); // no sprite was free: nothing will end
    sideOverlays(side, true);
    GMENU_SetMenuMode(side, GMMODE_PLAY);
}

// The side comes back as the argument given to R2D_AddSprite. The stop operation is where the
// controls of a menu with a sprite are freed; the other operations go to the toolkit's drawing.
int spriteCallback(int op, int slot, std::intptr_t side) {
    if (op == R2D_OP_STOP) {
        if (side == 0)
            GMENU_FreeHomeSlotOn(1);
        else
            GMENU_FreeAwaySlotOn(1);
        return 0;
    }
    return GMENU_DrawSlot(op, slot, side);
}

// The choice is applied by a frame task and not here, because applying releases the slot that
// holds the very control whose handler is still running.
void take(GmenuControl* row, std::int32_t index) {
    const std::int32_t side = sideOf(row);
    gLine[side].selected = index;
    GMENU_AddFrameTask(GMENU_ApplyLineMenu, side, 0, 0, side);
}

// Rows, title: more skaters than the opponent, fewer, or even (the fifth
// row the extra attacker, while the goalie may be pulled).
std::int32_t rowsAndTitle(std::int32_t side, std::int32_t* title) {
    const Coach* own = COACH_Get(side);
    const Coach* other = COACH_Get(1 - side);
    // A missing coach counts as five skaters. With 5 against 4 the side gets two rows and title
    // 538, the other side two rows and title 539; 4 against 4 gives title 540 with four or five
    // rows.
    const std::int32_t a = own ? own->skatersAllowed : 5;
    const std::int32_t b = other ? other->skatersAllowed : 5;
    if (a > b) {
        *title = 538;
        return 2;
    }
    if (a < b) {
        *title = 539;
        return 2;
    }
    *title = 540;
    return GAMEFLOW_IsPullGoalieTime(side) ? 5 : 4;
}

} // namespace

bool GMENU_IsLineMenuOpen(std::int32_t side) {
    return validSide(side) && gLine[side].open;
}

// Request[0] is the kind, whose low bit is the side: kind 3 is the away menu opened by the flow. A
// non-zero request[1] also starts the timeout task.
void GMENU_OpenLineMenu(std::int32_t* request) {
    if (!request)
        return;
    const std::int32_t kind = request[0];
    if (kind < 0 || kind > 3)
        return;
    // This comes before the task is removed, so a queued flow request stays in the list and is
    // tried again on later frames until the other menu is gone.
    if (kind >= 2 && GMENU_IsMenuActive())
        return;
    const std::int32_t side = kind & 1;
    // From here the request is used up, even if one of the checks below refuses to open the menu.
    GMENU_RemoveFrameTaskFor(side, GMENU_OpenLineMenu, kind);
    LineMenu& m = gLine[side];
    if (CLOCK_IsStopped() || GAME_IsShootout() || GMENU_IsMenuActive() || m.open)
        return;
    // Read without a write: the match's own line table stays as it is.
    const LineMenuView view = LINECHG_PeekLines(side);
    const Coach* coach = COACH_Get(side);
    // In a stoppage the list starts on the line due next, in play on the line that is on the ice.
    std::int32_t selected = GAME_IsPlayStopped() ? view.next : coach ? coach->lineOnIce : 0;
    std::int32_t title = 0;
    const std::int32_t rows = rowsAndTitle(side, &title);
    // Uneven strength has two rows only, so a line index of 3 falls back to row 0.
    if (selected < 0 || selected >= rows)
        selected = 0;
    // Allocated before open is set or an overlay is touched, so a failure here has nothing to
    // undo.
    GmenuControl* panel = GMENU_AllocControls(rows + 1, 0, std::uint32_t(side));
    if (!panel)
        return;
    m.open = 1;
    if (COverlayManager::Exists())
        COverlayManager::Get().HideSlot(4);
    sideOverlays(side, false);
    // Four rows give 17 * 4 + 29 = 97 pixels, two rows 63.
    const std::int32_t height = kRowHeight * rows + 29;
    GMENU_InitNoticeBox(&panel[0], 0, 0, kWidth, height, text(title), side);
    for (std::int32_t i = 0; i < rows; ++i)
        GMENU_BuildLineMenuRow(&panel[1 + i], side, i, view.energy[i]);
    GMENU_LinkVertical(&panel[1], rows, 1);
    GMENU_SetParents(panel, rows + 1, nullptr);
    m.panel = panel;
    m.selected = selected;
    m.initial = selected;
    m.rows = rows;
    m.title = title;
    GMENU_OpenSlot(panel, rows + 1, side);
    GMENU_SetFocus(&panel[1 + selected], side);
    // Home covers x 364 to 600 and away 40 to 276, so the two menus do not overlap when both are
    // up.
    m.sprite = R2D_AddSprite(side == 0 ? 364 : 40, 40, kWidth, height, nullptr, spriteCallback, -1,
                             side, 1, 0);
    GMENU_SetSlotSprite(side, m.sprite);
    m.keyTime = matchTick();
    // Only a menu opened by the flow is marked pending and moves the side's controllers into its
    // menu mode, 1 for home and 2 for away.
    if (kind >= 2) {
        m.pending = true;
        GMENU_SetMenuMode(side, side + 1);
    }
    if (request[1]) {
        m.keyTime = matchTick();
        GMENU_AddFrameTask(GMENU_LineMenuTimeout, side, 0, 0, side);
    }
}

void GMENU_OpenLineMenuAuto(std::int32_t side) {
    if (!validSide(side) || CReplay::GetMode() != 1 || gLine[side].open)
        return;
    std::int16_t counts[2] = {};
    GMENU_GetSideControllers(counts);
    // With no controller on the side nobody could choose, so no menu opens.
    if (counts[side] <= 0)
        return;
    // Called directly and not queued, but with the same four-value record a frame task gets. The
    // zero in second place means no timeout: the end of the window closes this menu.
    std::int32_t request[4] = {side + 2, 0, 0, side};
    GMENU_OpenLineMenu(request);
}

// Row 2, for example, lies at y 22 + 34 = 56, carries id 2 and shows text 116. The fifth row has
// its own text outside that run.
void GMENU_BuildLineMenuRow(GmenuControl* row, std::int32_t side, std::int32_t index,
                            std::int32_t energy) {
    if (!GMENU_InitKindControl(row, 58, 22 + kRowHeight * index, 3, GMENU_LineMenuHandler,
                               DITEM_Tag("LMR"), 0))
        return;
    // The handler reads the row index back from these id bits, so they must match the row's place
    // in the panel.
    row->flags = (row->flags & ~GMFLAG_ID) | std::uint32_t(index & 0xFF);
    const char* name = text(index < 4 ? 114 + index : 985);
    GMENU_InitRect(&row->items[0], 0, 0, 0, 0x100, 1, 170, kRowHeight, 0xFF848899);
    GMENU_InitText(&row->items[1], 4, -1, 0, 1, 1, name, GMENU_MenuFont(), 0xFF5EAFF2, 0, 1.0f);
    GMENU_InitText(&row->items[2], 4, -1, 0, 6, 1, name, GMENU_MenuFont(), 0xFFFFD400, 0, 1.0f);
    // The meter is a child from its own allocation; without it the row still works and just shows
    // no energy.
    GmenuControl* meter = GMENU_AllocControls(1, 0, std::uint32_t(side));
    if (!meter)
        return;
    // Energy runs on a scale of 4096, so 2048 fills the meter to 50.
    GMENU_InitMeter(meter, 96, 2, 0, 68, energy * 100 / 4096, nullptr);
    meter->flags &= ~GMFLAG_ENABLED;
    row->children = meter;
    row->childCount = 1;
}

void GMENU_LineMenuSound(GmenuControl*, std::int32_t event) {
    if (event == GMEV_FOCUS)
        AUDIO_PlaySoundEvent(72);
    else if (event == GMEV_ACTIVATE)
        AUDIO_PlaySoundEvent(71);
}

// Returns 1 for an event it has used up and 0 to let the toolkit go on with it. Events 35 to 39
// reach the home slot and 45 to 49 the away slot as direct picks of rows 0 to 4, so event 36 picks
// row 1.
int GMENU_LineMenuHandler(GmenuControl* control, std::int32_t event) {
    if (!control)
        return 0;
    GMENU_LineMenuSound(control, event);
    const std::int32_t side = sideOf(control);
    LineMenu& m = gLine[side];
    // The shortcuts for rows 2 and 3 are swallowed in a two-row list, which has no such rows.
    if (m.rows < 4 && (event == 37 || event == 38 || event == 47 || event == 48))
        return 1;
    if (event == GMEV_ACTIVATE) {
        take(control, std::int32_t(control->flags & GMFLAG_ID));
    } else if (event == GMEV_FOCUS) {
        // Each move to another row starts the rest period again.
        m.keyTime = matchTick();
        return 0;
    } else if (event == GMEV_BACK) {
        // Back does not skip the command: it picks the row the menu opened on.
        take(control, m.initial);
    } else if (event >= 35 && event <= 39) {
        take(control, event - 35);
    } else if (event >= 45 && event <= 49) {
        take(control, event - 45);
    } else {
        return 0;
    }
    return 1;
}

void GMENU_LineMenuTimeout(std::int32_t* request) {
    if (!request || !validSide(request[0]))
        return;
    const std::int32_t side = request[0];
    // Runs each frame until it removes itself. With the last key at tick 1000 it still waits at
    // 1034 and fires at 1035; a stoppage ends the wait at once.
    if (matchTick() - gLine[side].keyTime <= kTimeoutTicks && !GAME_IsPlayStopped())
        return;
    // Events 13 and 31 activate the focused row of slot 0 or 1, so a timeout takes the same path
    // as a press.
    GMENU_PostUiEvent(side == 0 ? 13 : 31);
    GMENU_RemoveFrameTask(side, GMENU_LineMenuTimeout);
}

void GMENU_ApplyLineMenu(std::int32_t* request) {
    if (!request || !validSide(request[0]))
        return;
    const std::int32_t side = request[0];
    GMENU_RemoveFrameTask(side, GMENU_ApplyLineMenu);
    LineMenu& m = gLine[side];
    GmenuControl* panel = m.panel;
    m.panel = nullptr;
    m.open = 0;
    // With no panel the menu was already closed, and only the release below is done. Row 0 becomes
    // command 2, row 4 command 6.
    if (panel && m.selected >= 0 && m.selected <= 4) {
        GMENU_PostCommand(side, 2 + m.selected, nullptr, 0);
        m.pending = false;
    }
    GMENU_ReleaseSideMenu(side);
    GMENU_RemoveFrameTask(side, GMENU_LineMenuTimeout);
}

void GMENU_CloseLineMenu(std::int32_t side) {
    if (!validSide(side))
        return;
    // Done before the open test, so an opening that is still queued is cancelled as well.
    GMENU_RemoveFrameTask(side, GMENU_OpenLineMenu);
    LineMenu& m = gLine[side];
    if (!m.open)
        return;
    // Without this a row picked just before the close would still be applied on the next task run.
    GMENU_RemoveFrameTask(side, GMENU_ApplyLineMenu);
    // A close event of a menu no longer up would reach whatever has the
    // focus next (the pause menu's first entry).
    GMENU_RemoveFrameTask(side, GMENU_LineMenuTimeout);
    m.open = 0;
    m.panel = nullptr;
    m.pending = false;
    GMENU_ReleaseSideMenu(side);
}

void GMENU_CloseHomeLineMenu() {
    GMENU_CloseLineMenu(0);
}

void GMENU_CloseAwayLineMenu() {
    GMENU_CloseLineMenu(1);
}

void GMENU_CloseLineMenus() {
    GMENU_CloseLineMenu(0);
    GMENU_CloseLineMenu(1);
}

// Only forgets the records: no sprite is hidden and no control freed here.
void GMENU_ResetLineMenus() {
    gLine[0] = LineMenu{};
    gLine[1] = LineMenu{};
}

void GMENU_NudgeAwayLineMenu() {
    if (!gLine[1].open)
        return;
    const R2DSlot* s = R2D_GetSlot(gLine[1].sprite);
    // Moves only from the opening height, so a second call leaves the menu where it is.
    if (s && s->y == 40)
        R2D_SetSlotPos(gLine[1].sprite, 40, 100);
}

LineMenuInfo GMENU_LineMenuInfo(std::int32_t side) {
    LineMenuInfo info;
    if (!GMENU_IsLineMenuOpen(side))
        return info;
    const LineMenu& m = gLine[side];
    info.rows = m.rows;
    const GmenuControl* focus = GMENU_GetFocus(side);
    // The focus may be null or lie outside this panel, so it counts only within the rows; panel[3]
    // gives 2.
    info.selected = focus && m.panel && focus >= &m.panel[1] && focus <= &m.panel[m.rows]
                        ? std::int32_t(focus - &m.panel[1])
                        : -1;
    info.initial = m.initial;
    info.title = m.title;
    info.pending = m.pending;
    return info;
}
