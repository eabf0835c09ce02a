/*
 * Lets a player view and edit a team's line assignments on a page with two lists: the slots of one
 * line kind on the left, the roster on the right. GMLINE_Open copies the team's 64-byte table into
 * gLines, where a slot's byte is a player index, and edits change that copy until GMLINE_OnClose
 * posts it if the request asked for it. Control alternates between two modes: activating a slot
 * row starts picking, and activating a roster row swaps that player in and returns to browsing.
 * The row handlers, spinners and legend all share gLines, so the mode, the kind and the row
 * buffers have to stay in step with the controls.
 */
#include "cmn/ingame_ui/gmline.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/matchstate.h"
#include "cmn/audio/soundevent.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/pausepanel.h"
#include "cmn/ingame_ui/scrolllist.h"
#include "cmn/ingame_ui/statcolumns.h"
#include "cmn/ingame_ui/teamopt.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/render_zqgl/r2d.h"
#include "lib/platform/memory/mem.h"

#include <cstdio>
#include <cstring>

namespace {

// Stands for no kind, no slot and no player alike; as a player it lies outside the valid indexes 0
// to 19.
constexpr std::uint8_t kNone = 255;

// One run of neighbouring slots that form a kind. The runs in kRanges cover slots 0 to 63 without
// gaps, so slot 20 falls in the run starting at 18: kind 7, third label, 291. Labels past count
// are never reached.
struct SlotRange {
    std::uint8_t kind, first, count;
    std::int16_t labels[5];
};
// The table's byte order: kind, first slot, slots, labels.
constexpr SlotRange kRanges[] = {
    {0, 0, 3, {290, 289, 291}},
    {1, 3, 3, {290, 289, 291}},
    {2, 6, 3, {290, 289, 291}},
    {3, 9, 3, {290, 289, 291}},
    {4, 12, 2, {530, 531}},
    {5, 14, 2, {530, 531}},
    {6, 16, 2, {530, 531}},
    {7, 18, 5, {290, 289, 291, 530, 531}},
    {8, 23, 5, {290, 289, 291, 530, 531}},
    {9, 28, 4, {290, 289, 530, 531}},
    {10, 32, 4, {290, 289, 530, 531}},
    {15, 36, 2, {679, 680}},
    {11, 38, 4, {290, 289, 530, 531}},
    {12, 42, 4, {290, 289, 530, 531}},
    {13, 46, 3, {289, 530, 531}},
    {14, 49, 3, {289, 530, 531}},
    {kNone, 52, 2, {293, 293}},
    {17, 54, 5, {681, 682, 683, 684, 685}},
    {16, 59, 5, {290, 289, 291, 530, 531}},
};

// Spinner texts by kind.
constexpr std::int16_t kKindLabels[GMLINE_KINDS] = {323, 324, 325, 326, 327, 328, 329, 331, 332,
                                                    333, 334, 335, 336, 337, 338, 330, 987, 761};
// Legend label i stands for this kind.
constexpr std::uint8_t kLegendKinds[GMLINE_KINDS] = {0, 1, 2,  3,  4,  5,  6,  15, 7,
                                                     8, 9, 10, 11, 12, 13, 14, 16, 17};

// Where a six-bit rating sits: the word of the player's rating array, its lowest bit and the text
// number of its name. No shift exceeds 26, so a field ends at bit 31 at the latest.
struct RatingField {
    std::uint8_t word, lo;
    std::int16_t label;
};
constexpr RatingField kRatings[GMLINE_RATINGS] = {
    {0, 20, 294}, {0, 26, 295}, {1, 6, 297},  {3, 12, 309}, {4, 12, 985}, {2, 0, 303},
    {3, 0, 306},  {1, 0, 296},  {1, 12, 298}, {1, 18, 299}, {1, 24, 300}, {2, 6, 858},
    {3, 24, 689}, {2, 12, 305}, {3, 6, 308},  {3, 18, 687},
};

// Alpha, red, green, blue from the top byte down. The plain and focused colours belong to the list
// that is in use, the dim ones to the other list.
constexpr std::uint32_t kWhite = 0xFFFFFFFF, kFocused = 0xFFFFD400, kDim = 0x55A0A0A0,
                        kDimFocused = 0xFFFFFF00, kLit = 0xFFFFFFFF, kUnlit = 0xFF999999;
// Widest full name a line row takes before the shorter name replaces it; it stays just under the
// 136 that initRow sets as the width of that text.
constexpr float kShortName = 132.0f;

// The controls' places in the page's array.
enum {
    kPanel,
    kLineBox,
    kRosterBox,
    kLegendBox,
    kLineTitle,
    kRosterTitle,
    kKindSpinner,
    kLineList,
    kRosterList,
    kRatingSpinner,
    kLegend,
    kDone,
    kSpare,
    kControls
};
// Row items: the selection bar, three texts, the two injury markers; the
// roster rows add the rating.
enum { kBar, kLabel, kNumber, kName, kMarker1, kMarker2, kRating, kRowItems };

// State of the page. GMLINE_Open resets it as a whole, so the defaults here are the state each
// opening starts from: first kind, first rating, browsing, nothing picked.
struct Lines {
    GMLINE_Params params{};
    // The working copy; the team's own table is untouched until GMLINE_OnClose posts this one.
    std::uint8_t table[GMPAGE_LINETABLE] = {};
    std::int32_t kind = 0, rating = 0, mode = 0;
    // Line row waiting for a roster player, -1 while browsing. It is also the argument by which
    // backToBrowse finds the blink task to remove.
    std::int32_t pickedRow = -1;
    GMLINE_Row* lineRows = nullptr;
    GMLINE_Row* rosterRows = nullptr;
    std::int32_t rosterCount = 0;
    // Null until GMLINE_Open has built the page and again after closing; the helpers test it, so
    // they can update the row data without touching controls.
    GmenuControl* controls = nullptr;
    const char* kindTexts[GMLINE_KINDS] = {};
    const char* ratingTexts[GMLINE_RATINGS] = {};
    std::uint32_t legend[GMLINE_KINDS] = {};
    char subtitle[64] = {};
};
Lines gLines;

GmenuControl* lineControls() {
    GmenuControl* list = gLines.controls ? &gLines.controls[kLineList] : nullptr;
    return list ? list->children : nullptr;
}

// The roster rows lie one level deeper than the line rows, because the scroll list has a child of
// its own that holds them.
GmenuControl* rosterControls() {
    GmenuControl* list = gLines.controls ? &gLines.controls[kRosterList] : nullptr;
    return list && list->children ? list->children[0].children : nullptr;
}

// Gate for every player index on this page: table bytes such as 255, or a team other than 0 and 1,
// give null instead of an access past the 20 records.
const GamePlayerRecord* playerOf(std::int32_t index) {
    const std::int32_t team = gLines.params.team;
    if ((team != 0 && team != 1) || index < 0 || index >= 20)
        return nullptr;
    return &g_GameData.team[team].players[index];
}

// Skaters are numbered through both teams, so player 5 of team 1 is skater 25. playerOf is asked
// first to keep the index in range.
std::int32_t injuryOf(std::int32_t index) {
    const Skater* s = playerOf(index) ? SKATER_Get(gLines.params.team * 20 + index) : nullptr;
    return s ? s->injuryresult : 0;
}

void fullName(const GamePlayerRecord& p, char* out, std::size_t size) {
    GMSTAT_PlayerName(p, out, size);
}

// Both markers sit on the same spot, so one at most is shown: the yellow for an injury of 1, the
// red for 2 or more. The limit is one item short of a roster row because line rows have no rating.
void setMarkers(GmenuControl* row, std::int32_t injury) {
    if (!row || row->itemCount < kRowItems - 1)
        return;
    auto show = [](DrawItem& item, bool on) {
        item.Flags = on ? item.Flags | DITEM_VISIBLE : item.Flags & ~DITEM_VISIBLE;
    };
    show(row->items[kMarker1], injury == 1);
    show(row->items[kMarker2], injury >= 2);
}

// Only needs the bar and the three texts; the rating is coloured when the row has one, so the same
// routine serves both lists.
void colourRow(GmenuControl* row, bool active) {
    if (!row || row->itemCount < kMarker1)
        return;
    const bool focused = row->state != GMSTATE_NORMAL;
    const std::uint32_t colour =
        active ? (focused ? kFocused : kWhite) : (focused ? kDimFocused : kDim);
    for (int i = kLabel; i <= kName; ++i)
        GMENU_SetTextColour(&row->items[i], colour);
    if (row->itemCount > kRating)
        GMENU_SetTextColour(&row->items[kRating], colour);
    GMENU_MarkChanged(row);
}

void colourLists() {
    GmenuControl* lines = lineControls();
    GmenuControl* roster = rosterControls();
    for (int i = 0; lines && i < GMLINE_LINEROWS; ++i)
        colourRow(&lines[i], gLines.mode == 0);
    for (int i = 0; roster && i < GMLINE_ROSTERROWS; ++i)
        colourRow(&roster[i], gLines.mode == 1);
}

// Lights the label of each kind in which the working table holds the player, so a swap shows at
// once. Any index outside 0 to 19, such as -1 or an empty row's 255, unlights them all; without
// that test 255 could match empty slots.
void showLegend(std::int32_t player) {
    for (int i = 0; i < GMLINE_KINDS; ++i) {
        const bool lit = player >= 0 && player < 20 &&
                         GMLINE_FindPlayerInLine(gLines.table, kLegendKinds[i], player) >= 0;
        gLines.legend[i] = lit ? kLit : kUnlit;
        if (gLines.controls && gLines.controls[kLegend].itemCount > i)
            GMENU_SetTextColour(&gLines.controls[kLegend].items[i], gLines.legend[i]);
    }
    if (gLines.controls)
        GMENU_MarkChanged(&gLines.controls[kLegend]);
}

// Rebuilds the line rows from the working table for the current kind, then writes them to the
// controls if the page has any. It has to run after each change of the table or the kind. Kind 4,
// for instance, fills two rows from slots 12 and 13, and the remaining rows are blanked and
// disabled.
void fillLineRows() {
    GMLINE_Row* rows = gLines.lineRows;
    GmenuControl* controls = lineControls();
    if (!rows)
        return;
    int n = 0;
    for (int j = 0; j < 64 && n < GMLINE_LINEROWS; ++j) {
        if (GMLINE_SlotKind(j) != gLines.kind)
            continue;
        GMLINE_Row& r = rows[n];
        r = GMLINE_Row{};
        r.slot = std::uint8_t(j);
        std::snprintf(r.position, sizeof r.position, "%s", OVERLAY_String(GMLINE_SlotLabel(j)));
        const std::uint8_t player = gLines.table[j];
        const GamePlayerRecord* p = player < 20 ? playerOf(player) : nullptr;
        if (p) {
            r.player = player;
            std::snprintf(r.jersey, sizeof r.jersey, "%d", int(GMSTAT_Jersey(*p)));
            fullName(*p, r.name, sizeof r.name);
            // The shorter name may fill its 16 bytes without a terminator, hence the bounded
            // length.
            if (R2D_FontTextWidth(GMENU_MenuFont(), r.name) > kShortName)
                std::snprintf(r.name, sizeof r.name, "%.*s", int(strnlen(p->text1, 16)), p->text1);
        } else {
            // A byte that names no player of the team is shown, never used.
            r.player = kNone;
            std::snprintf(r.jersey, sizeof r.jersey, "%s", "");
            std::snprintf(r.name, sizeof r.name, "%s", OVERLAY_String(740));
        }
        if (controls && controls[n].itemCount >= kRowItems - 1) {
            GmenuControl& c = controls[n];
            c.flags = (c.flags & ~GMFLAG_ID) | r.player;
            // Switched on again because a kind with fewer slots may have disabled this row before.
            c.flags |= GMFLAG_ENABLED | GMFLAG_VISIBLE;
            c.items[kBar].Flags |= DITEM_VISIBLE;
            setMarkers(&c, p ? injuryOf(player) : 0);
        }
        ++n;
    }
    // Remembered because n runs on to the end below, while only the filled rows may be linked for
    // up and down.
    const int filled = n;
    for (; n < GMLINE_LINEROWS; ++n) {
        GMLINE_Row& r = rows[n];
        r = GMLINE_Row{};
        r.player = kNone;
        r.slot = kNone;
        const char* none = OVERLAY_String(740);
        std::snprintf(r.position, sizeof r.position, "%s", none);
        std::snprintf(r.jersey, sizeof r.jersey, "%s", none);
        std::snprintf(r.name, sizeof r.name, "%s", none);
        if (controls && controls[n].itemCount >= kRowItems - 1) {
            GmenuControl& c = controls[n];
            c.flags = (c.flags & ~(GMFLAG_ID | GMFLAG_ENABLED)) | kNone;
            c.items[kBar].Flags &= ~DITEM_VISIBLE;
            setMarkers(&c, 0);
            // A row filled for the previous kind still has its links, and the relinking below does
            // not reach it.
            c.neighbour[GMEV_UP] = c.neighbour[GMEV_DOWN] = nullptr;
        }
    }
    if (controls) {
        for (int i = 0; i < GMLINE_LINEROWS && controls[i].itemCount > kName; ++i) {
            GMENU_SetText(&controls[i].items[kLabel], rows[i].position);
            GMENU_SetText(&controls[i].items[kNumber], rows[i].jersey);
            GMENU_SetText(&controls[i].items[kName], rows[i].name);
        }
        GMENU_LinkVertical(controls, filled, 1);
        colourLists();
    }
}

// Refreshes the rating column for the chosen rating. Roster row i and control i are the same
// player, an order that fillRoster sets and nothing changes afterwards.
void fillRatings() {
    GmenuControl* controls = rosterControls();
    for (int i = 0; i < gLines.rosterCount; ++i) {
        GMLINE_Row& r = gLines.rosterRows[i];
        const GamePlayerRecord* p = playerOf(r.player);
        std::snprintf(r.rating, sizeof r.rating, "%d",
                      p ? int(GMLINE_Rating(*p, gLines.rating)) : 0);
        if (controls && controls[i].itemCount > kRating)
            GMENU_SetText(&controls[i].items[kRating], r.rating);
    }
    if (gLines.controls)
        GMENU_MarkTreeChanged(&gLines.controls[kRosterList], 1);
}

// Lists the team's players in index order but leaves out those with position 5. After the first
// one left out, the row number no longer equals the player index, so r.player has to be used to
// identify a player. The ratings stay 0 until fillRatings runs.
void fillRoster() {
    gLines.rosterCount = 0;
    for (int index = 0; index < 20 && gLines.rosterCount < GMLINE_ROSTERROWS; ++index) {
        const GamePlayerRecord* p = playerOf(index);
        if (!p || GMSTAT_Position(*p) == 5)
            continue;
        GMLINE_Row& r = gLines.rosterRows[gLines.rosterCount++];
        r = GMLINE_Row{};
        r.player = std::uint8_t(index);
        r.slot = kNone;
        std::snprintf(r.position, sizeof r.position, "%s",
                      GMSTAT_PositionLabel(GMSTAT_Position(*p)));
        std::snprintf(r.jersey, sizeof r.jersey, "%d", int(GMSTAT_Jersey(*p)));
        std::snprintf(r.rating, sizeof r.rating, "%d", 0);
        fullName(*p, r.name, sizeof r.name);
    }
}

// Frame task that pulses the picked line row. The request carries the row, the level and the
// direction from call to call: starting at 255 and falling, the level goes 215, 175, 135, 95, 55
// and then snaps to 0, from where it climbs by 40 until it snaps to 255 again.
void blink(std::int32_t* request) {
    GmenuControl* rows = lineControls();
    const std::int32_t row = request[0];
    if (!rows || row < 0 || row >= GMLINE_LINEROWS)
        return;
    std::int32_t& level = request[1];
    std::int32_t& up = request[2];
    if (up) {
        level += 40;
        if (level > 254) {
            level = 255;
            up = 0;
        }
    } else {
        level -= 40;
        if (level < 41) {
            level = 0;
            up = 1;
        }
    }
    // Level 0 gives alpha 85 and grey 160, which is kDim, and level 255 gives full white, so the
    // pulse runs between the two ordinary row colours.
    const std::uint32_t alpha = std::uint32_t(85 + level * 170 / 255);
    const std::uint32_t grey = std::uint32_t(160 + level * 95 / 255);
    const std::uint32_t colour = alpha << 24 | grey << 16 | grey << 8 | grey;
    for (int i = kLabel; i <= kName; ++i)
        GMENU_SetTextColour(&rows[row].items[i], colour);
    GMENU_MarkChanged(&rows[row]);
}

// Switches between browsing the lines (0) and picking from the roster (1). The mode is stored
// first because the row handlers and colourLists choose their colours by it.
void setPickMode(std::int32_t mode) {
    gLines.mode = mode;
    GmenuControl* c = gLines.controls;
    if (!c)
        return;
    if (mode == 0) {
        // A task left running would keep recolouring its row after the pick has ended.
        GMENU_RemoveFrameTask(0, blink);
        GMENU_EnableSpinner(&c[kKindSpinner]);
        c[kKindSpinner].flags |= GMFLAG_ENABLED;
        if (GmenuControl* rows = lineControls()) {
            GMENU_SetFocus(&rows[0], 0);
            showLegend(gLines.lineRows[0].player);
        }
    } else {
        // The kind has to stay fixed while picking: a change would refill the line rows, and the
        // picked row would then stand for another slot.
        GMENU_DisableSpinner(&c[kKindSpinner]);
        c[kKindSpinner].flags &= ~GMFLAG_ENABLED;
        // With an empty roster there is no row to take the focus, so it stays where it is.
        if (GmenuControl* rows = rosterControls(); rows && gLines.rosterCount > 0) {
            GMENU_SetFocus(&rows[0], 0);
            showLegend(gLines.rosterRows[0].player);
        }
    }
    colourLists();
    GMENU_MarkTreeChanged(c, kControls);
}

// Goes back to the team options with the same three values this page was opened with. The table is
// not posted here but by GMLINE_OnClose, which the page calls through onPageClosed.
void closePage() {
    const GMLINE_Params& p = gLines.params;
    GMPAGE_CloseTo(TEAMOPT_Open, p.team, p.mayEdit, p.post);
}

// Turns a control's address into its index in the list, or -1 if the list is missing or the
// control is not one of its rows.
std::int32_t rowIndex(GmenuControl* row, GmenuControl* rows, std::int32_t count) {
    const std::ptrdiff_t i = rows ? row - rows : -1;
    return i >= 0 && i < count ? std::int32_t(i) : -1;
}

// Focus gained or lost on a row of either list: its colours and the legend
// of its player.
int rowFocus(GmenuControl* row, std::int32_t event, bool active, std::int32_t player) {
    if (event != GMEV_FOCUS && event != GMEV_BLUR)
        return 0;
    colourRow(row, active);
    // Losing the focus clears the legend; the row that gains it lights its own player again.
    showLegend(event == GMEV_FOCUS ? player : -1);
    return 0;
}

// Left and right on a list step the list's spinner (-1 none) as if it had
// the focus; its change callback refills what it shows.
int stepSpinner(std::int32_t spinner, std::int32_t event) {
    // The sound and the result are the same when there is no spinner to step, so the key is used
    // up either way.
    AUDIO_PlaySoundEvent(72);
    if (spinner >= 0 && gLines.controls)
        GMENU_SpinnerHandler(&gLines.controls[spinner], event);
    return 1;
}

int onLineRow(GmenuControl* row, std::int32_t event) {
    const std::int32_t i = rowIndex(row, lineControls(), GMLINE_LINEROWS);
    if (i < 0 || !gLines.controls)
        return 0;
    switch (event) {
    case GMEV_RIGHT:
    case GMEV_LEFT:
        return stepSpinner(gLines.mode == 0 ? kKindSpinner : -1, event);
    case GMEV_ACTIVATE:
        // While picking, or on a row without a slot, the key is used up without effect.
        if (gLines.mode != 0 || gLines.lineRows[i].slot == kNone)
            return 1;
        AUDIO_PlaySoundEvent(71);
        // This has to come before the colouring below, because it dims the whole line list; the
        // picked row is then set back to white, the level at which its pulse starts.
        setPickMode(1);
        gLines.pickedRow = i;
        for (int k = kLabel; k <= kName; ++k)
            GMENU_SetTextColour(&row->items[k], kWhite);
        GMENU_AddFrameTask(blink, i, 255, 0, 0);
        return 1;
    case GMEV_BACK:
        closePage();
        return 1;
    default:
        return rowFocus(row, event, gLines.mode == 0, gLines.lineRows[i].player);
    }
}

// Ends a pick, whether or not a player was swapped in. The blink task is removed by the picked
// row, so pickedRow may be cleared only afterwards.
void backToBrowse() {
    GMENU_RemoveFrameTaskFor(0, blink, gLines.pickedRow);
    if (gLines.controls)
        GMENU_ResetScrollList(&gLines.controls[kRosterList]);
    gLines.pickedRow = -1;
    setPickMode(0);
}

int onRosterRow(GmenuControl* row, std::int32_t event) {
    const std::int32_t i = rowIndex(row, rosterControls(), gLines.rosterCount);
    if (i < 0 || !gLines.controls)
        return 0;
    switch (event) {
    case GMEV_RIGHT:
    case GMEV_LEFT:
        return stepSpinner(kRatingSpinner, event);
    case GMEV_ACTIVATE: {
        if (gLines.mode != 1)
            return 1;
        AUDIO_PlaySoundEvent(71);
        const std::int32_t picked = gLines.pickedRow;
        // Whoever may not edit, or looks at a locked kind, can still go through the pick; the
        // table just stays as it was and the page returns to browsing.
        if (!GMLINE_KindLocked(gLines.kind) && gLines.params.mayEdit && picked >= 0) {
            // The slot is read from the line row here, before fillLineRows rewrites those rows
            // from the changed table.
            GMLINE_Swap(gLines.table, gLines.lineRows[picked].slot, gLines.rosterRows[i].player);
            fillLineRows();
        }
        backToBrowse();
        return 1;
    }
    // Back cancels the pick but keeps the page open; on a line row the same key closes the page.
    case GMEV_BACK:
        backToBrowse();
        return 1;
    default:
        return rowFocus(row, event, gLines.mode == 1, gLines.rosterRows[i].player);
    }
}

int onKind(GmenuControl* spinner, std::int32_t event) {
    if (event != GMEV_RIGHT && event != GMEV_LEFT)
        return 0;
    gLines.kind = GMENU_GetValue(spinner);
    fillLineRows();
    // With keys the focus moves to the top row, since the row that had it may be disabled under
    // the new kind. Row 0 is a sure target because each kind from 0 to 17 has at least two slots.
    // With the pointer in use the focus is left alone.
    if (!GMENU_IsPointerActive()) {
        if (GmenuControl* rows = lineControls()) {
            GMENU_SetFocus(&rows[0], 0);
            showLegend(gLines.lineRows[0].player);
        }
    }
    if (gLines.controls)
        GMENU_MarkTreeChanged(gLines.controls, kControls);
    return 1;
}

int onRating(GmenuControl* spinner, std::int32_t event) {
    if (event != GMEV_RIGHT && event != GMEV_LEFT)
        return 0;
    gLines.rating = GMENU_GetValue(spinner);
    fillRatings();
    return 1;
}

// Activating and going back do the same: there is no way out that drops the edits, as they are
// posted on closing whenever the request asked for it.
int onDone(GmenuControl*, std::int32_t event) {
    if (event != GMEV_ACTIVATE && event != GMEV_BACK)
        return 0;
    closePage();
    return 1;
}

// Creates one row of either list with empty texts, which are filled in later. Line rows start
// white and roster rows dim, matching the browsing mode in which the page opens. The item order
// has to follow the enum above, because other routines reach the items by those indexes.
void initRow(GmenuControl* c, std::int32_t y, bool roster, GmenuHandler handler) {
    GMENU_InitControl(c, 0, y, roster ? kRowItems : kRowItems - 1, handler);
    if (c->itemCount < (roster ? kRowItems : kRowItems - 1))
        return;
    CRenderFont* font = GMENU_MenuFont();
    DrawItem* it = c->items;
    GMENU_InitRect(&it[kBar], -5, -1, 0, GMSTATE_FOCUSED | GMSTATE_PRESSED, 1, roster ? 259 : 208,
                   16, 0x40FFFFFF);
    if (roster) {
        GMENU_InitText(&it[kLabel], 16, 0, 0, 0x100, 1, "", font, kDim, 0, 1.0f);
        GMENU_InitText(&it[kNumber], 55, 0, 0, 0x100, 1, "", font, kDim, 0, 1.0f);
        GMENU_InitText(&it[kName], 82, 0, 0, 0x100, 1, "", font, kDim, 0, 1.0f);
        GMENU_SetTextWidth(&it[kName], 144);
        GMENU_InitText(&it[kRating], 260, 0, 2, 0x100, 1, "", font, kDim, 0, 1.0f);
        GMENU_InitRect(&it[kMarker1], 4, 5, 0, 0x100, 0, 6, 6, 0xFFFFD400);
        GMENU_InitRect(&it[kMarker2], 4, 5, 0, 0x100, 0, 6, 6, 0xFFE00000);
    } else {
        GMENU_InitText(&it[kLabel], -8, 0, 2, 0x100, 1, "", font, kWhite, 0, 1.0f);
        GMENU_InitText(&it[kNumber], 31, 0, 0, 0x100, 1, "", font, kWhite, 0, 1.0f);
        GMENU_InitText(&it[kName], 58, 0, 0, 0x100, 1, "", font, kWhite, 0, 1.0f);
        GMENU_SetTextWidth(&it[kName], 136);
        GMENU_InitRect(&it[kMarker1], -10, 5, 2, 0x100, 0, 6, 6, 0xFFFFD400);
        GMENU_InitRect(&it[kMarker2], -10, 5, 2, 0x100, 0, 6, 6, 0xFFE00000);
    }
}

void buildLegend(GmenuControl* c) {
    GMENU_InitControl(c, 30, 216, GMLINE_KINDS, nullptr);
    c->flags &= ~GMFLAG_ENABLED;
    if (c->itemCount < GMLINE_KINDS)
        return;
    CRenderFont* font = GMENU_MenuFont();
    for (int i = 0; i < 16; ++i) {
        GMENU_InitText(&c->items[i], 34 + 51 * (i / 4), 18 * (i % 4), 0, 0x100, 1,
                       OVERLAY_String(348 + i), font, kUnlit, 0, 1.0f);
        GMENU_SetTextWidth(&c->items[i], 45);
    }
    GMENU_InitText(&c->items[16], 12, 72, 0, 0x100, 1, OVERLAY_String(985), font, kUnlit, 0, 1.0f);
    GMENU_InitText(&c->items[17], 210, 72, 2, 0x100, 1, OVERLAY_String(984), font, kUnlit, 0, 1.0f);
}

// Clears both pointers as well, so nothing reads the freed rows: fillLineRows returns at once when
// they are null.
void freeRows() {
    MEM_freebuffer(gLines.lineRows);
    MEM_freebuffer(gLines.rosterRows);
    gLines.lineRows = gLines.rosterRows = nullptr;
}

// Passes the code 1, the only one on which GMLINE_OnClose acts.
void onPageClosed() {
    GMLINE_OnClose(1);
}

} // namespace

// Slots 52 and 53 also give kNone, through their own entry in the table, just like a slot outside
// 0 to 63. That is why GMLINE_Swap refuses to write them.
std::int32_t GMLINE_SlotKind(std::int32_t slot) {
    for (const SlotRange& r : kRanges)
        if (slot >= r.first && slot < r.first + r.count)
            return r.kind;
    return kNone;
}

std::int32_t GMLINE_SlotLabel(std::int32_t slot) {
    for (const SlotRange& r : kRanges)
        if (slot >= r.first && slot < r.first + r.count)
            return r.labels[slot - r.first];
    return 0;
}

// Shifts the field down and keeps six bits, so a stored 35 becomes 85 and results run from 50 to
// 113. An unknown kind gives 50, the same as a stored 0.
std::int32_t GMLINE_Rating(const GamePlayerRecord& player, std::int32_t kind) {
    if (kind < 0 || kind >= GMLINE_RATINGS)
        return 50;
    const RatingField& f = kRatings[kind];
    return std::int32_t(player.rating[f.word] >> f.lo & 0x3F) + 50;
}

// Returns the first slot of the kind that holds the player, or -1.
std::int32_t GMLINE_FindPlayerInLine(const std::uint8_t* table, std::int32_t kind,
                                     std::int32_t player) {
    if (!table || kind < 0 || kind >= GMLINE_KINDS)
        return -1;
    for (int j = 0; j < 64; ++j)
        if (GMLINE_SlotKind(j) == kind && table[j] == player)
            return j;
    return -1;
}

// Puts the player into the slot without letting him appear twice in the same kind. If slots 0 to 2
// hold 4, 7, 9, putting 9 in slot 0 gives 9, 7, 4; putting 12 there gives 12, 7, 9 and drops
// player 4 from this kind. Other kinds are not touched, so a player can be in several.
bool GMLINE_Swap(std::uint8_t* table, std::int32_t slot, std::int32_t player) {
    const std::int32_t kind = GMLINE_SlotKind(slot);
    if (!table || kind == kNone || player < 0 || player >= 20)
        return false;
    const std::uint8_t old = table[slot];
    // Searched before the slot is written, since afterwards the search could find the new entry
    // instead of the player's old place.
    const std::int32_t other = GMLINE_FindPlayerInLine(table, kind, player);
    table[slot] = std::uint8_t(player);
    if (other >= 0 && other != slot)
        table[other] = old;
    return true;
}

bool GMLINE_KindLocked(std::int32_t kind) {
    return kind == 17 && MATCH().period == 255;
}

// The request holds the team, whether edits are allowed and whether the table is posted on
// closing; a team other than 0 or 1 opens nothing.
void GMLINE_Open(std::int32_t* request) {
    if (!request || (request[0] != 0 && request[0] != 1))
        return;
    // Has to come before the reset, which would overwrite the only pointers to rows left from an
    // earlier opening.
    freeRows();
    gLines = Lines{};
    gLines.params = {request[0], request[1], request[2]};
    GMPAGE_LineTable(gLines.params.team, gLines.table);
    gLines.lineRows =
        static_cast<GMLINE_Row*>(MEM_alloc("GMLINE", sizeof(GMLINE_Row) * GMLINE_LINEROWS, 0));
    gLines.rosterRows =
        static_cast<GMLINE_Row*>(MEM_alloc("GMLINE", sizeof(GMLINE_Row) * GMLINE_ROSTERROWS, 0));
    GmenuControl* c = GMENU_AllocControls(kControls, 0, 0);
    // Each array is requested only if the one before it was obtained, so a non-null roster proves
    // that all three exist.
    GmenuControl* lines = c ? GMENU_AllocControls(GMLINE_LINEROWS, 0, 0) : nullptr;
    GmenuControl* roster = lines ? GMENU_AllocControls(GMLINE_ROSTERROWS, 0, 0) : nullptr;
    if (!gLines.lineRows || !gLines.rosterRows || !roster) {
        GMENU_FreeControls(lines, GMLINE_LINEROWS);
        GMENU_FreeControls(c, kControls);
        freeRows();
        return;
    }
    for (int k = 0; k < GMLINE_KINDS; ++k)
        gLines.kindTexts[k] = OVERLAY_String(kKindLabels[k]);
    for (int k = 0; k < GMLINE_RATINGS; ++k)
        gLines.ratingTexts[k] = OVERLAY_String(kRatings[k].label);
    GMPAGE_Subtitle(gLines.params.team, gLines.params.mayEdit != 0, gLines.subtitle,
                    sizeof gLines.subtitle);
    GMENU_InitPanel(&c[kPanel], 0, 0, 550, 400, OVERLAY_String(340), gLines.subtitle, 0, 1, 1);
    GMENU_InitFramedBox(&c[kLineBox], 30, 62, 222, 142);
    GMENU_InitFramedBox(&c[kRosterBox], 255, 62, 273, 255);
    GMENU_InitFilledBox(&c[kLegendBox], 30, 209, 222, 107, 0xE6D0D0D0);
    GMENU_InitLabel(&c[kLineTitle], 42, 67, 0, OVERLAY_String(345), GMENU_MenuFont(), kWhite, 0);
    GMENU_InitLabel(&c[kRosterTitle], 267, 67, 0, OVERLAY_String(346), GMENU_MenuFont(), kWhite, 0);
    GMENU_InitSpinnerNoLabel(&c[kKindSpinner], 42, 85, 0, 0, gLines.kindTexts, GMLINE_KINDS, 0, 200,
                             onKind);

    GmenuControl* lineList = &c[kLineList];
    GMENU_InitControl(lineList, 50, 104, 0, nullptr);
    lineList->flags |= GMFLAG_PANEL | GMFLAG_VERTICAL;
    lineList->children = lines;
    lineList->childCount = GMLINE_LINEROWS;
    for (int i = 0; i < GMLINE_LINEROWS; ++i)
        initRow(&lines[i], 18 * i, false, onLineRow);
    GMENU_SetParents(lines, GMLINE_LINEROWS, lineList);

    fillRoster();
    // All rows are initialised, even those beyond the players found, so that the array handed to
    // the scroll list is complete. Texts are set here by hand because fillRoster writes the row
    // data alone.
    for (int i = 0; i < GMLINE_ROSTERROWS; ++i) {
        initRow(&roster[i], 18 * i, true, onRosterRow);
        if (i >= gLines.rosterCount || roster[i].itemCount < kRowItems)
            continue;
        const GMLINE_Row& r = gLines.rosterRows[i];
        GMENU_SetText(&roster[i].items[kLabel], r.position);
        GMENU_SetText(&roster[i].items[kNumber], r.jersey);
        GMENU_SetText(&roster[i].items[kName], r.name);
        GMENU_SetText(&roster[i].items[kRating], r.rating);
        roster[i].flags = (roster[i].flags & ~GMFLAG_ID) | r.player;
        setMarkers(&roster[i], injuryOf(r.player));
    }
    GMENU_InitKeyScrollList(&c[kRosterList], roster, GMLINE_ROSTERROWS, 11, 261, 104, 210, 198,
                            nullptr);
    // At most 11 rows are in view: 18 players show 11 and scroll, 8 players show 8.
    GMENU_SetScrollCount(&c[kRosterList], gLines.rosterCount,
                         gLines.rosterCount < 11 ? gLines.rosterCount : 11);
    GMENU_SetScrollArrows(&c[kRosterList], 0, 0, 198);

    // Set before the two fill calls, as they reach the controls through gLines and would otherwise
    // update just the row data.
    gLines.controls = c;
    fillLineRows();
    fillRatings();
    GMENU_InitSpinnerNoLabel(&c[kRatingSpinner], 513, 85, 0, 2, gLines.ratingTexts, GMLINE_RATINGS,
                             0, 200, onRating);
    buildLegend(&c[kLegend]);
    showLegend(-1);
    GMENU_InitTextButton(&c[kDone], 290, 327, 0x11, 222, 20, OVERLAY_String(341), onDone, 0);
    GMENU_InitControl(&c[kSpare], 0, 0, 0, nullptr);
    c[kSpare].flags &= ~(GMFLAG_VISIBLE | GMFLAG_ENABLED);
    for (int k : {kLineBox, kRosterBox, kLegendBox})
        c[k].flags &= ~GMFLAG_ENABLED;
    GMPAGE_Open(c, kControls, &lines[0], onPageClosed, false);
    // Runs once the page is open, to give the first line row the focus and set the colours and
    // legend for browsing.
    setPickMode(0);
}

// Releases the rows, stops the pulse and forgets the controls, so that later calls find no page.
// The working table lives in gLines itself and outlasts this, which is why it can still be posted
// at the end. It is posted whether or not anything changed.
void GMLINE_OnClose(std::int32_t code) {
    if (code != 1)
        return;
    freeRows();
    GMENU_RemoveFrameTask(0, blink);
    gLines.controls = nullptr;
    if (gLines.params.post)
        GMPAGE_PostLineTable(gLines.params.team, gLines.table);
}

const std::uint8_t* GMLINE_Working() {
    return gLines.table;
}

std::int32_t GMLINE_CurrentKind() {
    return gLines.kind;
}

// 0 while browsing the lines, 1 while a roster player is being picked.
std::int32_t GMLINE_PickMode() {
    return gLines.mode;
}

const GMLINE_Row* GMLINE_LineRows() {
    return gLines.lineRows;
}

const GMLINE_Row* GMLINE_RosterRows(std::int32_t* count) {
    if (count)
        *count = gLines.rosterCount;
    return gLines.rosterRows;
}

// Takes the label's place in the legend, not the kind: label 7 is kind 15. An index out of range
// gives 0.
std::uint32_t GMLINE_LegendColour(std::int32_t label) {
    return label >= 0 && label < GMLINE_KINDS ? gLines.legend[label] : 0;
}
