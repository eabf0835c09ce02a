#include "cmn/ingame_ui/rulespage.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/gameinput.h"
#include "cmn/overlays/clockscreen.h"
#include "lib/platform/core/lebytes.h"

#include <algorithm>
#include <cstring>

namespace {

// Where each row's value lives: the option word or rules block word 0, its
// lowest bit and width, and its steps.
struct Field {
    std::int16_t label;
    bool block;
    std::uint8_t lo, width, steps;
};
constexpr Field kRows[RULES_ROWS] = {
    {1313, true, 0, 4, 8}, {49, false, 6, 3, 6},    {547, false, 23, 2, 4},
    {147, false, 9, 1, 2}, {148, false, 10, 1, 2},  {150, false, 11, 1, 2},
    {60, false, 12, 1, 2}, {1104, false, 13, 2, 2}, // shown from both bits, stored as value x
                                                    // 0x2000
};

RulesCopy* g_copy = nullptr; // the copy the page's rows edit

std::int32_t rowOf(const GmenuControl* c) {
    return std::int32_t(c->flags & GMFLAG_ID);
}

int onRow(GmenuControl* c, std::int32_t event) {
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
    return row == 7 ? (value != 0 ? 1 : 0) : std::min(value, f.steps - 1);
}

void RULES_SetRow(RulesCopy* copy, std::int32_t row, std::int32_t value) {
    if (!copy || row < 0 || row >= RULES_ROWS)
        return;
    const Field& f = kRows[row];
    std::uint32_t& word = f.block ? copy->block[0] : copy->option;
    const std::uint32_t mask = ((1u << f.width) - 1) << f.lo;
    const std::uint32_t v = std::uint32_t(std::clamp<std::int32_t>(value, 0, f.steps - 1));
    word = (word & ~mask) | (v << f.lo & mask);
}

std::int32_t RULES_PostChanges(const RulesCopy& copy) {
    std::int32_t posted = 0;
    if (copy.option != g_GameData.optionWord) {
        std::uint8_t payload[4];
        LE_store32(payload, copy.option);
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
