/*
 * Edits one side's strategy word, which packs nine choices of three bits each. GMSTRAT_Open copies
 * the current word into gStrat and builds a spinner per choice, and GMSTRAT_OnChoice writes
 * changes into that copy alone. Leaving by the done button or the back event queues the team
 * options page with the same parameters; onClosed then posts the copy if the request asked for it.
 * An index into kChoices serves as the row's place in the list and as the id kept in its flags.
 */
#include "cmn/ingame_ui/gmstrat.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/pausepanel.h"
#include "cmn/ingame_ui/teamopt.h"
#include "cmn/overlays/clockscreen.h"

#include <algorithm>

namespace {

constexpr int kRows = 11;
constexpr int kMaxOptions = 5;

// lo is the lowest bit of a three-bit field in the strategy word, -1 for a heading. The stored
// value is the index into options, so reordering the text ids changes what an existing word means:
// for row 6, value 1 shows text 38.
struct Choice {
    std::int8_t lo;
    std::int16_t label;
    std::int8_t count;
    std::int16_t options[kMaxOptions];
};
// By id byte (the list's row); rows 0 and 7 are the headings.
constexpr Choice kChoices[kRows] = {
    {-1, 480, 0, {}},
    {27, 1306, 5, {1119, 1118, 1117, 1116, 1115}},
    {0, 1095, 3, {30, 31, 32}},
    {3, 1096, 3, {30, 31, 32}},
    {6, 1097, 3, {30, 31, 32}},
    {9, 1098, 3, {30, 31, 32}},
    {15, 484, 3, {36, 38, 37}},
    {-1, 481, 0, {}},
    {24, 1306, 5, {1124, 1123, 1122, 1121, 1120}},
    {12, 1099, 3, {880, 1101, 1100}},
    {18, 486, 3, {548, 40, 41}},
};

struct Strategy {
    GMLINE_Params params{};
    std::uint32_t word = 0;
    const char* texts[kRows][kMaxOptions] = {};
    char subtitle[64] = {};
};
Strategy gStrat;

// Must hold before shifting by lo: headings carry -1, and a shift by a negative count is
// undefined.
bool isChoice(std::int32_t id) {
    return id >= 0 && id < kRows && kChoices[id].count > 0;
}

void closePage() {
    GMPAGE_CloseTo(TEAMOPT_Open, gStrat.params.team, gStrat.params.mayEdit, gStrat.params.post);
}

int onDone(GmenuControl*, std::int32_t event) {
    if (event != GMEV_ACTIVATE && event != GMEV_BACK)
        return 0;
    closePage();
    return 1;
}

// An unchanged word sends no command, since GMPAGE_PostStrategyWord compares it with the one
// shown.
void onClosed() {
    if (gStrat.params.post)
        GMSTRAT_PostChanges(gStrat.params.team, gStrat.word);
}

} // namespace

bool GMSTRAT_Field(std::int32_t id, std::int32_t* lo, std::int32_t* count) {
    if (!isChoice(id))
        return false;
    if (lo)
        *lo = kChoices[id].lo;
    if (count)
        *count = kChoices[id].count;
    return true;
}

std::int32_t GMSTRAT_GetChoice(std::uint32_t word, std::int32_t id) {
    return isChoice(id) ? std::int32_t(word >> kChoices[id].lo & 7) : 0;
}

void GMSTRAT_SetChoice(std::uint32_t* word, std::int32_t id, std::int32_t value) {
    if (!word || !isChoice(id))
        return;
    const Choice& c = kChoices[id];
    // Clamping keeps the value inside its own three bits: for row 6 (lo 15, three options) 5
    // becomes 2, and only bits 15 to 17 change.
    const std::uint32_t v = std::uint32_t(std::clamp<std::int32_t>(value, 0, c.count - 1));
    *word = (*word & ~(7u << c.lo)) | v << c.lo;
}

std::int32_t GMSTRAT_PostChanges(std::int32_t team, std::uint32_t word) {
    return GMPAGE_PostStrategyWord(team, word);
}

std::uint32_t GMSTRAT_Working() {
    return gStrat.word;
}

int GMSTRAT_OnChoice(GmenuControl* control, std::int32_t event) {
    if (!control)
        return 0;
    if (event == GMEV_BACK) {
        closePage();
        return 1;
    }
    // One callback serves all the spinners; the id that GMSTRAT_Open left in the flags tells which
    // field to write.
    if (event == GMEV_RIGHT || event == GMEV_LEFT || event == GMEV_ACTIVATE)
        GMSTRAT_SetChoice(&gStrat.word, std::int32_t(control->flags & GMFLAG_ID),
                          GMENU_GetValue(control));
    return 0;
}

void GMSTRAT_Open(std::int32_t* request) {
    if (!request || (request[0] != 0 && request[0] != 1))
        return;
    gStrat.params = {request[0], request[1], request[2]};
    const bool mayEdit = gStrat.params.mayEdit != 0;
    gStrat.word = GMPAGE_StrategyWord(gStrat.params.team);
    for (int id = 0; id < kRows; ++id)
        for (int k = 0; k < kChoices[id].count; ++k)
            gStrat.texts[id][k] = OVERLAY_String(kChoices[id].options[k]);
    GMPAGE_Subtitle(gStrat.params.team, mayEdit, gStrat.subtitle, sizeof gStrat.subtitle);

    GmenuControl* c = GMPAGE_Alloc(kRows, 50, 80);
    if (!c)
        return;
    GmenuControl* list = &c[2];
    GmenuControl* rows = list->children;
    GMENU_InitPanel(&c[0], 0, 0, 550, 400, OVERLAY_String(376), gStrat.subtitle, 0, 1, 1);
    GmenuControl* done = &c[1];
    GMENU_InitTextButton(done, 275, 315, 0x11, 300, 20, OVERLAY_String(341), onDone, 0);
    // Without line changes the coach plays one line: the other lines'
    // choices mean nothing.
    const bool oneLine = (GMPAGE_SetupWord(gStrat.params.team) >> 8 & 3) == 0;
    GmenuControl* ring[kRows] = {};
    int links = 0;
    for (int id = 0; id < kRows; ++id) {
        GmenuControl* row = &rows[id];
        const Choice& k = kChoices[id];
        if (k.count == 0) {
            GMENU_InitLabel(row, 0, 22 * id, 0, OVERLAY_String(k.label), GMENU_MenuFont(),
                            GMCOLOUR_PRESSED, 0);
            row->flags &= ~GMFLAG_ENABLED;
            continue;
        }
        GMENU_InitSpinner(row, 0, 22 * id, 0, OVERLAY_String(k.label), 235, 0, gStrat.texts[id],
                          k.count, GMSTRAT_GetChoice(gStrat.word, id), 200, GMSTRAT_OnChoice);
        row->flags = (row->flags & ~GMFLAG_ID) | std::uint32_t(id);
        // Rows 3 to 5 are disabled when one line plays, but their bits in the word stay as they
        // were.
        if (!mayEdit || (oneLine && id >= 3 && id <= 5)) {
            GMENU_DisableSpinner(row);
            continue;
        }
        ring[links++] = row;
    }
    GMENU_SetParents(rows, kRows, list);
    // Links only the editable rows: with one line, ring holds ids 1, 2, 6, 8, 9 and 10, so down
    // from 2 goes to 6.
    for (int i = 0; i + 1 < links; ++i) {
        ring[i]->neighbour[GMEV_DOWN] = ring[i + 1];
        ring[i + 1]->neighbour[GMEV_UP] = ring[i];
    }
    // The done button closes the loop at both ends. A view-only page has no links, which leaves
    // the button alone with the focus.
    if (links > 0) {
        ring[0]->neighbour[GMEV_UP] = done;
        ring[links - 1]->neighbour[GMEV_DOWN] = done;
        done->neighbour[GMEV_DOWN] = ring[0];
        done->neighbour[GMEV_UP] = ring[links - 1];
    }
    GMPAGE_Open(c, 3, done, onClosed, true);
}
