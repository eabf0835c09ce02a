/*
 * Shows eight match rules as sliders and spinners and edits a private copy, leaving the live
 * values untouched. RULES_Open snapshots the live option word and rules block and fills the rows
 * from that snapshot; onRow then writes each change into the copy through g_copy. Leaving by done
 * or back goes through RULES_OnDone, which posts the differences as commands if the caller asked
 * for that. kRows describes the bit field behind each row, and both reading and writing go through
 * it.
 */
#include "cmn/ingame_ui/rulespage.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/gameinput.h"
#include "cmn/ingame_ui/gmpage.h"
#include "cmn/ingame_ui/pausepanel.h"
#include "cmn/ingame_ui/pauseprefs.h"
#include "cmn/ingame_ui/pausestate.h"
#include "cmn/ingame_ui/settingspages.h"
#include "cmn/overlays/clockscreen.h"
#include "lib/platform/core/lebytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Where each row's value lives: the option word or rules block word 0, its
// lowest bit and width, and its steps.
struct Field {
    std::int16_t label;
    bool block;
    // There can be fewer steps than the field can hold: row 1 has three bits, so 0..7, but six
    // steps, 0..5. RULES_GetRow and RULES_SetRow use steps to stay in range.
    std::uint8_t lo, width, steps;
};
constexpr Field kRows[RULES_ROWS] = {
    {1313, true, 0, 4, 8}, {49, false, 6, 3, 6},    {547, false, 23, 2, 4},
    {147, false, 9, 1, 2}, {148, false, 10, 1, 2},  {150, false, 11, 1, 2},
    {60, false, 12, 1, 2}, {1104, false, 13, 2, 2}, // shown from both bits, stored as value x
                                                    // 0x2000
};

// Set by RULES_BuildRows and followed on later row events, so the copy handed in must outlive the
// rows.
RulesCopy* g_copy = nullptr; // the copy the page's rows edit

// The open page.
struct Page {
    RulesCopy copy{};
    bool editable = false, apply = false;
    char title[96] = {};
};
Page g_page;

// The set-up's rules lock (flags bits 7-8): 1 locked, 2 locked but for the
// host's machine.
bool rulesLocked() {
    // Values 0 and 3 leave the rules open; 2 opens them only where localTerminal is 1.
    const std::uint32_t lock = g_GameData.setupFlags >> 7 & 3;
    return lock == 1 || (lock == 2 && g_GameData.localTerminal != 1);
}

std::int32_t rowOf(const GmenuControl* c) {
    return std::int32_t(c->flags & GMFLAG_ID);
}

int onRow(GmenuControl* c, std::int32_t event) {
    // Back on a row leaves the page just as done does, so with apply set the edits are posted, not
    // dropped.
    if (event == GMEV_BACK)
        return RULES_OnDone(c, event);
    if (!g_copy ||
        (event != GMEV_RIGHT && event != GMEV_LEFT && event != GMEV_DRAG && event != GMEV_ACTIVATE))
        return 0;
    RULES_SetRow(g_copy, rowOf(c), GMENU_GetValue(c));
    return 0;
}

} // namespace

RulesCopy RULES_CopyLive() {
    RulesCopy copy{g_GameData.optionWord, {}};
    std::memcpy(copy.block, g_GameData.sliders, sizeof copy.block);
    return copy;
}

std::int32_t RULES_RowSteps(std::int32_t row) {
    return row >= 0 && row < RULES_ROWS ? kRows[row].steps : 0;
}

std::int32_t RULES_GetRow(const RulesCopy& copy, std::int32_t row) {
    if (row < 0 || row >= RULES_ROWS)
        return 0;
    const Field& f = kRows[row];
    const std::uint32_t word = f.block ? copy.block[0] : copy.option;
    const std::int32_t value = std::int32_t(word >> f.lo & ((1u << f.width) - 1));
    // A stored value past the last step reads as the last: 7 in row 1 shows as 5. Row 7 reads 1, 2
    // and 3 alike as 1.
    return row == 7 ? (value != 0 ? 1 : 0) : std::min(value, f.steps - 1);
}

void RULES_SetRow(RulesCopy* copy, std::int32_t row, std::int32_t value) {
    if (!copy || row < 0 || row >= RULES_ROWS)
        return;
    const Field& f = kRows[row];
    std::uint32_t& word = f.block ? copy->block[0] : copy->option;
    // Only the row's own bits change. Row 1 set to 5 has mask 0x1C0 and stores 0x140; a value of 9
    // is clamped to 5 first. Row 7 clears both its bits but sets only the lower, giving 0 or
    // 0x2000.
    const std::uint32_t mask = ((1u << f.width) - 1) << f.lo;
    const std::uint32_t v = std::uint32_t(std::clamp<std::int32_t>(value, 0, f.steps - 1));
    word = (word & ~mask) | (v << f.lo & mask);
}

std::int32_t RULES_PostChanges(const RulesCopy& copy) {
    std::int32_t posted = 0;
    if (copy.option != g_GameData.optionWord) {
        std::uint8_t payload[4];
        LE_store32(payload, copy.option);
        // Only a result above zero counts as posted, so a change whose post fails is missing from
        // the total.
        posted += GMENU_PostCommand(0, 20, payload, 4) > 0 ? 1 : 0;
    }
    if (std::memcmp(copy.block, g_GameData.sliders, sizeof copy.block) != 0) {
        std::uint8_t payload[16];
        for (int i = 0; i < 4; ++i)
            LE_store32(payload + 4 * i, copy.block[i]);
        posted += GMENU_PostCommand(0, 27, payload, 16) > 0 ? 1 : 0;
    }
    return posted;
}

void RULES_BuildRows(GmenuControl* controls, RulesCopy* copy, std::int32_t x, std::int32_t y,
                     bool editable, GmenuControl* done) {
    if (!controls || !copy)
        return;
    g_copy = copy;
    static const char* onOff[2];
    onOff[0] = OVERLAY_String(62);
    onOff[1] = OVERLAY_String(61);
    for (int row = 0; row < RULES_ROWS; ++row) {
        GmenuControl* c = &controls[row];
        const Field& f = kRows[row];
        const std::int32_t value = RULES_GetRow(*copy, row);
        if (f.steps > 2 || row == 0)
            GMENU_InitSlider(c, x, y + 22 * row, 0, OVERLAY_String(f.label), 235, 0, 200, f.steps,
                             value, onRow);
        else
            GMENU_InitSpinner(c, x, y + 22 * row, 0, OVERLAY_String(f.label), 235, 0, onOff, 2,
                              value, 200, onRow);
        // The row number rides in the GMFLAG_ID bits, where rowOf finds it when an event arrives.
        // It is ORed in, so those bits must still be zero here.
        c->flags |= std::uint32_t(row);
        if (!editable)
            c->flags &= ~GMFLAG_ENABLED;
    }
    GMENU_LinkVertical(controls, RULES_ROWS, 0);
    if (done) {
        controls[RULES_ROWS - 1].neighbour[GMEV_DOWN] = done;
        done->neighbour[GMEV_UP] = &controls[RULES_ROWS - 1];
        done->neighbour[GMEV_DOWN] = &controls[0];
        controls[0].neighbour[GMEV_UP] = done;
    }
}

const RulesCopy& RULES_Working() {
    return g_page.copy;
}

bool RULES_Editable() {
    return g_page.editable;
}

int RULES_OnDone(GmenuControl*, std::int32_t event) {
    if (event != GMEV_ACTIVATE && event != GMEV_BACK)
        return 0;
    // The live values are the command's tick's to write.
    if (g_page.apply)
        RULES_PostChanges(g_page.copy);
    GMPAGE_CloseTo(SETTINGS_OpenMenu, 0, 0, 0);
    return 1;
}

void RULES_Open(std::int32_t* request) {
    const bool active = request && request[1] != 0;
    // Drops the edits and flags of the previous opening. The new copy must be taken before
    // RULES_BuildRows reads the row values from it.
    g_page = Page{};
    g_page.apply = request && request[2] != 0;
    g_page.editable = active && !rulesLocked();
    g_page.copy = RULES_CopyLive();
    if (g_page.editable)
        std::snprintf(g_page.title, sizeof g_page.title, "%s", OVERLAY_String(374));
    else
        std::snprintf(g_page.title, sizeof g_page.title, "%s (%s)", OVERLAY_String(374),
                      OVERLAY_String(739));
    PAUSEPREFS_Load();
    GmenuControl* c = GMPAGE_Alloc(RULES_ROWS, MainNavListX, 75);
    if (!c)
        return;
    GMENU_InitPanel(&c[0], 0, 0, 550, 400, g_page.title, nullptr, 0, 1, 0);
    GmenuControl* done = &c[1];
    GMENU_InitTextButton(done, DoneButtonHintX, DoneButtonHintY, 0x10, 300, 20, OVERLAY_String(341),
                         RULES_OnDone, 0);
    GmenuControl* rows = c[2].children;
    // An online service game disables the rows even where the lock allows editing; the page then
    // opens on done instead of the first row.
    const bool open = g_page.editable && !GMENU_Online().OnlineServiceGame();
    RULES_BuildRows(rows, &g_page.copy, 0, 0, open, done);
    GMENU_SetParents(rows, RULES_ROWS, &c[2]);
    GMPAGE_Open(c, 3, open ? &rows[0] : done, nullptr, true);
}
