/*
 * Carries one team page from opening to closing in menu slot 0, and remembers the values posted
 * for each side until the simulation time moves. GMPAGE_Open records the page in gPage; on
 * closing, closeSlot reaches endPage through the sprite's stop callback, or calls it directly when
 * there is no sprite. The post functions compare with what the matching read returns, send a
 * command only on a difference, and keep the accepted value in gPending for later reads.
 */
#include "cmn/ingame_ui/gmpage.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/gameinput.h"
#include "cmn/ingame_ui/msound.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/render_zqgl/r2d.h"
#include "cmn/shell/gametimer.h"
#include "lib/platform/core/lebytes.h"

#include <cstdio>
#include <cstring>

namespace {

struct Page {
    GmpageClosed closed = nullptr;
    bool sprite = false;
    bool sound = false;
};
Page gPage;

// Takes the callback out before clearing gPage, so a further call finds none to run. It runs last,
// after the slot is freed and the deferred call for the next page is requested.
void endPage() {
    GmpageClosed closed = gPage.closed;
    gPage = Page{};
    GMENU_FreeHomeSlotOn(1);
    GMENU_RequestDeferredCall(0);
    if (closed)
        closed();
}

// Stopping the sprite may end the page at once (its callback sees the stop).
void closeSlot(std::int32_t*) {
    // Copied first because the stop callback clears gPage.sprite; testing the field after
    // GMENU_HideSlot could end the page twice.
    const bool sprite = gPage.sprite;
    if (gPage.sound)
        MSOUND_Play(21);
    GMENU_HideSlot(0);
    if (!sprite)
        endPage();
}

// The values posted per side, valid while the simulation time is the one
// they were posted at.
struct Pending {
    bool table = false, word = false, strategy = false;
    std::int32_t stamp = 0;
    std::uint8_t lines[GMPAGE_LINETABLE] = {};
    std::uint32_t setup = 0, strat = 0;
};
Pending gPending[2];

bool validSide(std::int32_t side) {
    return side == 0 || side == 1;
}

std::int32_t simTime() {
    return g_ZRVTimer.m_sim.GetRaw();
}

Pending* current(std::int32_t side) {
    if (!validSide(side))
        return nullptr;
    Pending& p = gPending[side];
    // One stamp covers all three values, so they expire together once the time differs. A cleared
    // entry has stamp 0 but no flags, so even at time 0 it yields the live values.
    if (p.stamp != simTime())
        p = Pending{};
    return &p;
}

const std::uint8_t* liveTable(std::int32_t side) {
    // Reads raw bytes from forwardLines on, so the 65 table bytes must stay contiguous in the team
    // record.
    return reinterpret_cast<const std::uint8_t*>(&g_GameData.team[side].forwardLines);
}

// Posts the word as the command when it differs from what the pages show,
// and notes it as the side's pending value.
std::int32_t postWord(std::int32_t side, std::int32_t command, std::uint32_t word,
                      std::uint32_t shown, bool Pending::*valid, std::uint32_t Pending::*value) {
    if (!validSide(side) || word == shown)
        return 0;
    std::uint8_t payload[4];
    LE_store32(payload, word);
    if (GMENU_PostCommand(side, command, payload, 4) <= 0)
        return 0;
    // The caller obtained shown through current(), which has already cleared an outdated entry;
    // otherwise the new stamp would make the side's old flags count again.
    Pending& p = gPending[side];
    p.stamp = simTime();
    p.*valid = true;
    p.*value = word;
    return 1;
}

} // namespace

GmenuControl* GMPAGE_Alloc(std::int32_t rows, std::int32_t x, std::int32_t y) {
    GmenuControl* c = GMENU_AllocControls(3, 0, 0);
    GmenuControl* r = c ? GMENU_AllocControls(rows, 0, 0) : nullptr;
    if (!r) {
        GMENU_FreeControls(c, 3);
        return nullptr;
    }
    GMENU_InitControl(&c[2], x, y, 0, nullptr);
    c[2].children = r;
    c[2].childCount = std::int16_t(rows);
    return c;
}

void GMPAGE_Open(GmenuControl* controls, std::int32_t count, GmenuControl* focus,
                 GmpageClosed closed, bool sound) {
    gPage = Page{closed, false, sound};
    const std::int32_t close[4] = {0, 0, 0, 0};
    GMENU_SetCloseFunction(closeSlot, close);
    GMENU_OpenSlot(controls, count, 0);
    GMENU_SetParents(controls, count, nullptr);
    GMENU_SetFocus(focus, 0);
    const int sprite = R2D_AddSprite(30, 35, 550, 400, nullptr, GMPAGE_OnSprite, -1, 0, 2, 0);
    GMENU_SetSlotSprite(0, sprite);
    // A negative index means no stop callback will come, so closeSlot has to end the page itself.
    gPage.sprite = sprite >= 0;
}

void GMPAGE_CloseTo(GmenuTask next, std::int32_t a, std::int32_t b, std::int32_t c) {
    // Set before the close, because endPage requests slot 0's deferred call.
    GMENU_SetDeferredCall(next, a, b, c, 0);
    GMENU_CloseSlot(0);
}

int GMPAGE_OnSprite(int op, int sprite, std::intptr_t) {
    if (op == R2D_OP_STOP) {
        gPage.sprite = false;
        endPage();
        return 0;
    }
    return GMENU_DrawSlot(op, sprite, 0);
}

void GMPAGE_Subtitle(std::int32_t team, bool mayEdit, char* out, std::size_t size) {
    if (!out || size == 0)
        return;
    out[0] = '\0';
    if (team != 0 && team != 1)
        return;
    const GameTeamRecord& t = g_GameData.team[team];
    // The name may fill its field without a terminator; the precision n stops the print at the
    // field's end.
    const int n = int(strnlen(t.text0, sizeof t.text0));
    if (mayEdit)
        std::snprintf(out, size, "%.*s", n, t.text0);
    else
        std::snprintf(out, size, "%.*s (%s)", n, t.text0, OVERLAY_String(739));
}

void GMPAGE_LineTable(std::int32_t side, std::uint8_t (&table)[GMPAGE_LINETABLE]) {
    // With an invalid side the table stays all 255, the no-player value.
    std::memset(table, 0xFF, sizeof table);
    const Pending* p = current(side);
    if (!p)
        return;
    std::memcpy(table, p->table ? p->lines : liveTable(side), sizeof table);
}

std::uint32_t GMPAGE_SetupWord(std::int32_t side) {
    const Pending* p = current(side);
    return !p ? 0 : p->word ? p->setup : g_GameData.sideSettings[side];
}

std::uint32_t GMPAGE_StrategyWord(std::int32_t side) {
    const Pending* p = current(side);
    return !p ? 0 : p->strategy ? p->strat : g_GameData.team[side].wordD;
}

std::int32_t GMPAGE_PostLineTable(std::int32_t side,
                                  const std::uint8_t (&table)[GMPAGE_LINETABLE]) {
    std::uint8_t shown[GMPAGE_LINETABLE];
    GMPAGE_LineTable(side, shown);
    if (!validSide(side) || std::memcmp(shown, table, sizeof shown) == 0 ||
        GMENU_PostCommand(side, 22, table, GMPAGE_LINETABLE) <= 0)
        return 0;
    Pending& p = gPending[side];
    p.stamp = simTime();
    p.table = true;
    std::memcpy(p.lines, table, sizeof p.lines);
    return 1;
}

std::int32_t GMPAGE_PostSetupWord(std::int32_t side, std::uint32_t word) {
    return postWord(side, 21, word, GMPAGE_SetupWord(side), &Pending::word, &Pending::setup);
}

std::int32_t GMPAGE_PostStrategyWord(std::int32_t side, std::uint32_t word) {
    return postWord(side, 19, word, GMPAGE_StrategyWord(side), &Pending::strategy, &Pending::strat);
}

// The stamp cannot tell two matches apart when their times coincide, so without this old values
// could show in the new match.
void GMPAGE_ResetPending() {
    gPending[0] = gPending[1] = Pending{};
}
