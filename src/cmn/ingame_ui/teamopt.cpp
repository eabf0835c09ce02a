/*
 * Runs the page on which one side's settings word and goalie order are edited. Opening it fills a
 * single static state from the current word and line table, builds the rows from that state,
 * disables those that may not be used now and links the rest into a focus ring. Row events change
 * only the state. Done, back and the doors to the lines and strategy pages then post it through
 * TEAMOPT_Apply, provided the request that opened the page asked for that.
 */
#include "cmn/ingame_ui/teamopt.h"

#include "cmn/ai/clockstate.h"
#include "cmn/ai/fightrecord.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/match/matchend.h"
#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/gmline.h"
#include "cmn/ingame_ui/gmstrat.h"
#include "cmn/ingame_ui/pauseflow.h"
#include "cmn/ingame_ui/pausepanel.h"
#include "cmn/ingame_ui/pauseprefs.h"
#include "cmn/overlays/clockscreen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Bit 20 is set while the action is still to be had and cleared by using it; the other two are
// plain on/off values.
constexpr std::uint32_t kBit10 = 1u << 10, kBit11 = 1u << 11, kBit20 = 1u << 20;

// Static home of the state and of the texts handed to the spinners and the panel, so that they
// stay valid after TEAMOPT_Open returns. There is one instance, so one page can be open at a time.
struct TeamOptions {
    TeamOptState state{};
    const char* lineChange[3] = {};
    const char* bit10[2] = {};
    const char* bit11[2] = {};
    const char* goalie[2] = {};
    char goalieNames[2][34] = {};
    char subtitle[64] = {};
    GmenuControl* rows = nullptr;
};
TeamOptions gOpt;

// Repacks this page's own request for the page opened next, so the side and the permissions carry
// over.
GMLINE_Params params() {
    return {gOpt.state.side, gOpt.state.mayEdit, gOpt.state.apply};
}

// Pending edits are posted before the next page is asked for, so going through a door keeps them
// just as Done does.
void leaveTo(GmenuTask next) {
    if (gOpt.state.apply)
        TEAMOPT_Apply(gOpt.state);
    const GMLINE_Params p = params();
    GMPAGE_CloseTo(next, p.team, p.mayEdit, p.post);
}

// Also called by onRow for a back event, so backing out from a row posts the edits too.
int onDone(GmenuControl*, std::int32_t event) {
    if (event != GMEV_ACTIVATE && event != GMEV_BACK)
        return 0;
    if (gOpt.state.apply)
        TEAMOPT_Apply(gOpt.state);
    GMPAGE_CloseTo(GMENU_ShowPauseMenu, 2, GMENU_PauseRequestKind(), 0);
    return 1;
}

int onRow(GmenuControl* control, std::int32_t event) {
    if (!control)
        return 0;
    if (event == GMEV_BACK)
        return onDone(control, event);
    // TEAMOPT_Open wrote the row number into these id bits.
    const std::int32_t row = std::int32_t(control->flags & GMFLAG_ID);
    TeamOptState& s = gOpt.state;
    if (row == TEAMOPT_ROW_LINES || row == TEAMOPT_ROW_STRATEGY) {
        if (event != GMEV_ACTIVATE)
            return 0;
        leaveTo(row == TEAMOPT_ROW_LINES ? GMLINE_Open : GMSTRAT_Open);
        return 1;
    }
    if (row == TEAMOPT_ROW_ACTION) {
        // A cleared bit refuses a second use. Only the working copy changes here; the word is
        // posted with the other edits when the page is left.
        if (event != GMEV_ACTIVATE || !(s.word & kBit20))
            return 0;
        s.word &= ~kBit20;
        GMENU_SetButtonText(control, OVERLAY_String(820));
        GMENU_DisableTextButton(control);
        return 1;
    }
    if (event != GMEV_RIGHT && event != GMEV_LEFT && event != GMEV_ACTIVATE)
        return 0;
    // The value is read from the spinner rather than counted from left and right, so handling the
    // same event twice gives the same result.
    const std::int32_t value = GMENU_GetValue(control);
    switch (row) {
    case TEAMOPT_ROW_LINECHANGE:
        s.word = TEAMOPT_SetLineChange(s.word, value);
        break;
    case TEAMOPT_ROW_BIT10:
        s.word = value ? s.word | kBit10 : s.word & ~kBit10;
        break;
    case TEAMOPT_ROW_GOALIE:
        s.goalieChoice = std::int16_t(value ? 1 : 0);
        break;
    case TEAMOPT_ROW_BIT11:
        s.word = value ? s.word | kBit11 : s.word & ~kBit11;
        break;
    default:
        break;
    }
    return 0;
}

void goalieName(std::int32_t side, std::uint8_t index, char* out, std::size_t size) {
    out[0] = '\0';
    // An index outside the 20 players leaves the name empty.
    if (index >= 20)
        return;
    const GamePlayerRecord& p = g_GameData.team[side].players[index];
    // The precision limits each read to the field's size, since a text that fills its array has no
    // terminator.
    std::snprintf(out, size, "%.*s %.*s", int(strnlen(p.text0, sizeof p.text0)), p.text0,
                  int(strnlen(p.text1, sizeof p.text1)), p.text1);
}

// Besides the look of its kind, the row loses GMFLAG_ENABLED, so GMENU_HitTest passes over it.
void takeOut(GmenuControl* row) {
    if (row->kind == GMKIND_SPINNER)
        GMENU_DisableSpinner(row);
    else
        GMENU_DisableTextButton(row);
    row->flags &= ~GMFLAG_ENABLED;
}

} // namespace

bool TEAMOPT_TwoValueLineChange() {
    // The shift is done before the mask: 0x40 gives 2 and selects the two-value form, while 0x60
    // gives 3 and does not by itself.
    const std::uint32_t flags = g_GameData.setupFlags >> 5 & 3;
    return flags == 1 || flags == 2 || g_GameData.gameType != 0;
}

std::int32_t TEAMOPT_LineChangeIndex(std::uint32_t word) {
    // In the two-value form stored 1 and 2 show as index 0 and 1, and a stored 0 shows as index 0
    // as well. In the three-value form the index is the stored value, with 3 shown as 2.
    const std::int32_t value = std::int32_t(word >> 8 & 3);
    return TEAMOPT_TwoValueLineChange() ? std::clamp(value - 1, 0, 1) : std::min(value, 2);
}

std::uint32_t TEAMOPT_SetLineChange(std::uint32_t word, std::int32_t index) {
    const bool two = TEAMOPT_TwoValueLineChange();
    // Reverses the mapping above: index 1 stores 2 in the two-value form, so bits 8-9 become
    // 0x200, and 1 in the three-value form. An index out of range is clamped and the word's other
    // bits are kept.
    const std::uint32_t v = std::uint32_t(std::clamp(index, 0, two ? 1 : 2) + (two ? 1 : 0));
    return (word & ~0x300u) | v << 8;
}

std::int32_t TEAMOPT_Apply(const TeamOptState& state) {
    if (state.side != 0 && state.side != 1)
        return 0;
    std::int32_t posted = 0;
    if (state.goalieChoice != 0) {
        std::uint8_t table[GMPAGE_LINETABLE];
        // The table is fetched anew instead of kept from opening, so the posted one differs from
        // the current one only in the two swapped goalie bytes.
        GMPAGE_LineTable(state.side, table);
        std::swap(table[52], table[53]);
        posted += GMPAGE_PostLineTable(state.side, table);
    }
    posted += GMPAGE_PostSetupWord(state.side, state.word);
    return posted;
}

const TeamOptState& TEAMOPT_State() {
    return gOpt.state;
}

void TEAMOPT_Open(std::int32_t* request) {
    // A null request or another side opens nothing and leaves the state as it was.
    if (!request || (request[0] != 0 && request[0] != 1))
        return;
    TeamOptState& s = gOpt.state;
    s.side = request[0];
    s.mayEdit = request[1] != 0;
    s.apply = request[2] != 0;
    s.word = GMPAGE_SetupWord(s.side);
    std::uint8_t table[GMPAGE_LINETABLE];
    GMPAGE_LineTable(s.side, table);
    s.goalies[0] = table[52];
    s.goalies[1] = table[53];
    // The spinner lists the goalie of byte 52 first and starts at 0, so an untouched row means no
    // swap.
    s.goalieChoice = 0;
    for (int i = 0; i < 2; ++i) {
        goalieName(s.side, s.goalies[i], gOpt.goalieNames[i], sizeof gOpt.goalieNames[i]);
        gOpt.goalie[i] = gOpt.goalieNames[i];
    }
    gOpt.bit11[0] = OVERLAY_String(816);
    gOpt.bit11[1] = OVERLAY_String(817);
    gOpt.bit10[0] = OVERLAY_String(69);
    gOpt.bit10[1] = OVERLAY_String(1060);
    const bool two = TEAMOPT_TwoValueLineChange();
    // The two-value form skips the first id and shows 1061 and 69, in step with the shift by one
    // in TEAMOPT_LineChangeIndex.
    const int changeIds[3] = {62, 1061, 69};
    for (int i = 0; i < (two ? 2 : 3); ++i)
        gOpt.lineChange[i] = OVERLAY_String(changeIds[i + (two ? 1 : 0)]);
    GMPAGE_Subtitle(s.side, s.mayEdit, gOpt.subtitle, sizeof gOpt.subtitle);

    PAUSEPREFS_Load();
    GmenuControl* c = GMPAGE_Alloc(TEAMOPT_ROWS, 80, 75);
    if (!c)
        return;
    // The rows are children of the third control, so their positions count from its origin.
    GmenuControl* page = &c[2];
    GmenuControl* rows = page->children;
    GMENU_InitPanel(&c[0], 0, 0, 550, 400, OVERLAY_String(826), gOpt.subtitle, 0, 1, 0);
    GmenuControl* done = &c[1];
    GMENU_InitTextButton(done, DoneButtonHintX, DoneButtonHintY, 0x10, 300, 20, OVERLAY_String(341),
                         onDone, 0);
    gOpt.rows = rows;
    auto spinner = [&](int row, int label, const char* const* texts, int count, int value) {
        GMENU_InitSpinner(&rows[row], 0, 22 * row, 0, OVERLAY_String(label), 235, 0, texts, count,
                          value, 200, onRow);
    };
    GMENU_InitTextButton(&rows[0], 0, 0, 0, 300, 22, OVERLAY_String(340), onRow, 0);
    GMENU_InitTextButton(&rows[1], 0, 22, 0, 300, 22, OVERLAY_String(376), onRow, 0);
    spinner(TEAMOPT_ROW_LINECHANGE, 67, gOpt.lineChange, two ? 2 : 3,
            TEAMOPT_LineChangeIndex(s.word));
    spinner(TEAMOPT_ROW_BIT10, 764, gOpt.bit10, 2, (s.word & kBit10) ? 1 : 0);
    spinner(TEAMOPT_ROW_GOALIE, 487, gOpt.goalie, 2, 0);
    spinner(TEAMOPT_ROW_BIT11, 823, gOpt.bit11, 2, (s.word & kBit11) ? 1 : 0);
    GMENU_InitTextButton(&rows[6], 0, 22 * 6, 0, 300, 22,
                         OVERLAY_String((s.word & kBit20) ? 818 : 819), onRow, 0);
    // Written after the initialisers have set the flags; only the id bits are replaced.
    for (int row = 0; row < TEAMOPT_ROWS; ++row)
        rows[row].flags = (rows[row].flags & ~GMFLAG_ID) | std::uint32_t(row);
    GMENU_SetParents(rows, TEAMOPT_ROWS, page);

    // A true entry disables the row and keeps it out of the focus ring. The lines and strategy
    // rows are never marked, so both doors work even when editing is not allowed.
    bool out[TEAMOPT_ROWS] = {};
    if (s.mayEdit) {
        const bool stopped = GAME_IsPlayStopped();
        const bool fight = FIGHT_IsActive();
        const bool faceoff = GAMESTATE_IsFaceoff();
        // The action needs everything at once: the bit still set, play stopped, no fight or
        // face-off, another state than GAME_STATE_STOPPAGE, time on the clock and a nonzero
        // period-end check.
        out[TEAMOPT_ROW_ACTION] = !(s.word & kBit20) || !stopped || fight || faceoff ||
                                  GAMESTATE_Get() == GAME_STATE_STOPPAGE ||
                                  CLOCK_GetSecondsLeft() <= 0 || GAMEFLOW_CheckPeriodEnd(0) == 0;
        out[TEAMOPT_ROW_GOALIE] = !stopped || fight || faceoff;
        // The pulled goalie only while the clock runs, and not against a
        // call the referee is about to make on the other side.
        const bool atStart = MATCH().period == 0 && CLOCK_GetSecondsLeft() == 1200;
        out[TEAMOPT_ROW_BIT11] =
            CLOCK_IsStopped() || faceoff || atStart || RULES().ruleevent.pendingteam == 1 - s.side;
    } else {
        for (int row = TEAMOPT_ROW_LINECHANGE; row < TEAMOPT_ROWS; ++row)
            out[row] = true;
    }
    // One entry more than the rows, as Done joins the ring when editing is allowed.
    GmenuControl* ring[TEAMOPT_ROWS + 1] = {};
    int links = 0;
    for (int row = 0; row < TEAMOPT_ROWS; ++row) {
        if (out[row])
            takeOut(&rows[row]);
        else
            ring[links++] = &rows[row];
    }
    if (s.mayEdit)
        ring[links++] = done;
    // The modulo closes the ring: with three links, entry 2 leads down to entry 0, and entry 0
    // leads up to entry 2. Disabled rows are skipped because they were never added.
    for (int i = 0; i < links; ++i) {
        ring[i]->neighbour[GMEV_DOWN] = ring[(i + 1) % links];
        ring[(i + 1) % links]->neighbour[GMEV_UP] = ring[i];
    }
    GMPAGE_Open(c, 3, done, nullptr, true);
}
