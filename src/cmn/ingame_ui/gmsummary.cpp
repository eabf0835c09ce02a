/*
 * Turns the match's event log into rows of text and shows them as a page-scrolled list.
 * GMSUMMARY_Open allocates one row buffer, GMSUMMARY_BuildRows walks the log once and lets a
 * Builder append headers, goals or penalties, and GMSUMMARY_InitList lays a control over each row.
 * The controls are given pointers into that buffer and into the static team names, so the buffer
 * must outlive them; the page is handed freeRows to release it. Opening the page again frees the
 * earlier buffer before building a new one.
 */
#include "cmn/ingame_ui/gmsummary.h"

#include "cmn/ai/gameopt.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/gmpage.h"
#include "cmn/ingame_ui/pausepanel.h"
#include "cmn/ingame_ui/scrolllist.h"
#include "cmn/ingame_ui/statcolumns.h"
#include "cmn/ingame_ui/statsmenu.h"
#include "cmn/overlays/clockscreen.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/text/strformat.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kLogRecords = 256;
constexpr std::uint8_t kShootout = 255;
// The match logs infraction codes 21 to 45 as types 0 to 24; the texts
// after the last one's are not infraction names.
constexpr int kInfractionTypes = 25;

// The teams' short names with their terminators (the set-up's field need
// not end in one); the rows point at them.
char g_teamNames[2][sizeof(GameTeamRecord::text1) + 1];

// 0x40 shares no bit with the goal flag 0x20 or the penalty flag 0x80, so a marker cannot pass for
// either kind of event.
bool isMarker(const GameLogEntry& e) {
    return e.bytes[3] == 0x40 && e.bytes[4] == 0 && e.bytes[5] == 0;
}

template <std::size_t N> void put(char (&to)[N], const char* text) {
    std::snprintf(to, N, "%s", text ? text : "");
}

// Writes over the old terminator and cuts the text to the room left; a full buffer stays as it is.
template <std::size_t N> void append(char (&to)[N], const char* text) {
    const std::size_t used = strnlen(to, N);
    if (used + 1 < N)
        std::snprintf(to + used, N - used, "%s", text ? text : "");
}

// The name as the summary shows it: "%c.%s" when the team has two of that
// last name, else the last name; "" for a player outside the teams.
void playerName(std::int32_t team, std::int32_t index, char* text, std::size_t size) {
    text[0] = '\0';
    if (team < 0 || team > 1 || index < 0 || index >= 20)
        return;
    const GamePlayerRecord& p = g_GameData.team[team].players[index];
    // The length is bounded by the field and passed on as a precision, so a name that fills the
    // field without a terminator is not read past its end.
    const int last = int(strnlen(p.text1, sizeof p.text1));
    if (p.wordB & kPlayerDuplicateName)
        std::snprintf(text, size, "%c.%.*s", p.text0[0] ? p.text0[0] : ' ', last, p.text1);
    else
        std::snprintf(text, size, "%.*s", last, p.text1);
}

// What playerName writes at most: an initial, ".", the last name and the end.
constexpr std::size_t kPlayerNameSize = sizeof(GamePlayerRecord::text1) + 3;

const char* teamName(std::int32_t team) {
    return team == 0 || team == 1 ? g_teamNames[team] : "";
}

// The time elapsed in the period: the record holds the clock as it read.
void elapsed(const GameLogEntry& e, char (&time)[8]) {
    const std::int32_t period = e.bytes[2];
    const std::int32_t mode = GAMEOPT_GetOvertimeMode();
    // Periods from 3 on use the short overtime length, but only in overtime modes 2 to 4; in other
    // modes they run as long as a normal period.
    const std::int32_t length = period >= 3 && mode >= 2 && mode <= 4
                                    ? GAMEOPT_GetShortOvertimeSeconds()
                                    : GAMEOPT_GetPeriodSeconds();
    // The clock counts down, so 12:30 left (750 seconds) of a 1200-second period gives 450 seconds
    // elapsed. A reading at or above the length gives 0 rather than a negative time.
    const std::int32_t left = e.bytes[0] * 60 + e.bytes[1];
    GMSTAT_Time(left < length ? length - left : 0, time, sizeof time);
}

struct Builder {
    GMSUMMARY_Row* rows;
    std::int32_t max;
    std::int32_t count = 0;

    // Hands out the next row, emptied, or null when the buffer is full. Callers drop what no
    // longer fits, so a long log ends short instead of running past the buffer.
    GMSUMMARY_Row* add() {
        if (count >= max)
            return nullptr;
        GMSUMMARY_Row* r = &rows[count++];
        *r = GMSUMMARY_Row{};
        return r;
    }

    void header(std::int32_t period) {
        GMSUMMARY_Row* r = add();
        if (!r)
            return;
        // Tested first because 255 would also pass the test for period 3 and above. Of the others,
        // period 3 joins strings 153 and 130, while period 0 puts string 127 into the pattern of
        // string 132.
        if (period == kShootout) {
            put(r->second, OVERLAY_String(479));
        } else if (period >= 3) {
            std::snprintf(r->second, sizeof r->second, "%s %s", OVERLAY_String(150 + period),
                          OVERLAY_String(130));
        } else {
            const StrArg name[] = {STR_text(OVERLAY_String(127 + period))};
            STR_format(r->second, sizeof r->second, OVERLAY_String(132), name, 1);
        }
    }

    void goal(const GameLogEntry& e) {
        GMSUMMARY_Row* r = add();
        if (!r)
            return;
        const std::int32_t team = e.bytes[4];
        r->team = teamName(team);
        char name[kPlayerNameSize];
        playerName(team, e.bytes[5], name, sizeof name);
        std::snprintf(r->first, sizeof r->first, "%s ", name);
        // The low three bits of the flag byte each add a text after the scorer: 0x21 is a goal
        // with bit 0 set and appends string 439, 0x24 has bit 2 set and appends string 438.
        const int qualifiers[3] = {439, 440, 438};
        for (int bit = 0; bit < 3; ++bit)
            if (e.bytes[3] & (1 << bit))
                append(r->first, OVERLAY_String(qualifiers[bit]));
        // A shoot-out goal has no assists or time to show; the row's time stays empty as add()
        // left it.
        if (e.bytes[2] == kShootout) {
            put(r->second, " ");
            return;
        }
        char first[kPlayerNameSize], second[kPlayerNameSize];
        playerName(team, e.bytes[6], first, sizeof first);
        playerName(team, e.bytes[7], second, sizeof second);
        // 255 marks an empty assist slot. When bytes[6] is 255 the row shows string 139, whatever
        // bytes[7] holds.
        if (e.bytes[6] != 255 && e.bytes[7] != 255)
            std::snprintf(r->second, sizeof r->second, "(%s, %s)", first, second);
        else if (e.bytes[6] != 255)
            std::snprintf(r->second, sizeof r->second, "(%s)", first);
        else
            put(r->second, OVERLAY_String(139));
        elapsed(e, r->time);
    }

    void penalty(const GameLogEntry& e) {
        GMSUMMARY_Row* r = add();
        if (!r)
            return;
        r->team = teamName(e.bytes[4]);
        // Penalised players are numbered over both teams.
        const std::int32_t index = e.bytes[5];
        // Index 27 is player 7 of team 1. An index of 40 or more gives a team outside 0 and 1, for
        // which playerName writes an empty text.
        playerName(index / 20, index % 20, r->first, sizeof r->first);
        const std::uint8_t infraction = e.bytes[6];
        // Compared whole before the byte is split, since 0x80 would otherwise read as type 0 with
        // string 449. Other values hold the type in the low five bits and a second text in the top
        // three: 0x43 gives strings 4 and 447.
        if (infraction == 0x80)
            put(r->second, OVERLAY_String(444));
        else
            std::snprintf(r->second, sizeof r->second, "%s (%s)",
                          (infraction & 0x1F) < kInfractionTypes
                              ? OVERLAY_String((infraction & 0x1F) + 1)
                              : "",
                          OVERLAY_String(445 + (infraction >> 5)));
        elapsed(e, r->time);
    }
};

// The open screen's rows ("EvtText"), freed when its slot is.
GMSUMMARY_Row* g_rows = nullptr;

// Clearing the pointer keeps a later call from freeing the same buffer twice.
void freeRows() {
    MEM_freebuffer(g_rows);
    g_rows = nullptr;
}

} // namespace

bool GMSUMMARY_PeriodHasEvents(const GameLogEntry* log, std::int32_t marker, std::int32_t kind) {
    if (!log || marker < 0 || marker + 1 >= kLogRecords)
        return false;
    // The first record after the marker sets the period, not the marker itself. If that record is
    // another marker, the loop stops at once and the period counts as empty.
    const std::uint8_t period = log[marker + 1].bytes[2];
    for (int i = marker + 1; i < kLogRecords; ++i) {
        const GameLogEntry& e = log[i];
        if (e.bytes[2] != period || isMarker(e))
            break;
        if (e.bytes[3] & kind)
            return true;
    }
    return false;
}

std::int32_t GMSUMMARY_BuildRows(std::int32_t kind, GMSUMMARY_Row* rows, std::int32_t max) {
    if (!rows || max <= 0 || (kind != GMSUMMARY_GOALS && kind != GMSUMMARY_PENALTIES))
        return 0;
    for (int t = 0; t < 2; ++t)
        std::snprintf(g_teamNames[t], sizeof g_teamNames[t], "%.*s",
                      int(strnlen(g_GameData.team[t].text1, sizeof g_GameData.team[t].text1)),
                      g_GameData.team[t].text1);
    const bool goals = kind == GMSUMMARY_GOALS;
    // Capped at GMSUMMARY_MAXROWS even when the caller claims more room.
    Builder b{rows, max > GMSUMMARY_MAXROWS ? GMSUMMARY_MAXROWS : max};
    bool shootoutHeader = false;
    const GameLogEntry* log = g_GameData.log;
    for (int i = 0; i < kLogRecords; ++i) {
        const GameLogEntry& e = log[i];
        const std::uint8_t period = e.bytes[2];
        // The shoot-out marker makes no header on the penalty page, nor a second one on the goals
        // page once a shoot-out goal has already brought the header in.
        if (isMarker(e) && !(period == kShootout && (!goals || shootoutHeader))) {
            const bool none = !GMSUMMARY_PeriodHasEvents(log, i, kind);
            // A header would open the fourth row of a page of five.
            if (b.count != 0 && b.count % 5 == 3 && b.count < b.max)
                b.add();
            b.header(period);
            shootoutHeader = shootoutHeader || period == kShootout;
            // A period without events of this kind still gets one row under its header to say so.
            if (none)
                if (GMSUMMARY_Row* r = b.add())
                    put(r->first, OVERLAY_String(goals ? 140 : 693));
        }
        // The shoot-out's header comes once, with or without its marker.
        if (period == kShootout && goals && !shootoutHeader) {
            b.header(kShootout);
            shootoutHeader = true;
        }
        if (goals && (e.bytes[3] & GMSUMMARY_GOALS) && !isMarker(e))
            b.goal(e);
        else if (!goals && (e.bytes[3] & GMSUMMARY_PENALTIES))
            b.penalty(e);
    }
    return b.count;
}

GmenuControl* GMSUMMARY_InitList(GmenuControl* control, const GMSUMMARY_Row* rows,
                                 std::int32_t count) {
    if (!control)
        return nullptr;
    GmenuControl* list = count > 0 && rows ? GMENU_AllocControls(count, 0, 0) : nullptr;
    for (std::int32_t i = 0; list && i < count; ++i) {
        GmenuControl* c = &list[i];
        // At 42 pixels a row, five rows fill the list's height of 210.
        GMENU_InitControl(c, 0, 42 * i, 4, STATS_OnBack);
        if (c->itemCount < 4)
            continue;
        CRenderFont* font = GMENU_MenuFont();
        const GMSUMMARY_Row& r = rows[i];
        GMENU_InitText(&c->items[0], 76, 12, 0x10, 0x100, 1, r.team, font, GMCOLOUR_WHITE, 0, 1.0f);
        GMENU_InitText(&c->items[1], 170, 12, 0x10, 0x100, 1, r.first, font, GMCOLOUR_WHITE, 0,
                       1.0f);
        GMENU_InitText(&c->items[2], 170, 30, 0x10, 0x100, 1, r.second, font, GMCOLOUR_WHITE, 0,
                       1.0f);
        GMENU_InitText(&c->items[3], 477, 12, 0x12, 0x100, 1, r.time, font, GMCOLOUR_WHITE, 0,
                       1.0f);
    }
    // If the controls could not be allocated, the list is still set up, but with no rows, and the
    // caller gets null.
    const std::int32_t rowsMade = list ? count : 0;
    GMENU_InitPageScrollList(control, list, rowsMade, rowsMade < 5 ? rowsMade : 5, 10, 55, 530, 210,
                             STATS_OnBack);
    GMENU_SetScrollArrows(control, 515, 3, 190);
    return rowsMade > 0 ? list : nullptr;
}

void GMSUMMARY_Open(std::int32_t* request) {
    const std::int32_t kind =
        request && request[0] == GMSUMMARY_PENALTIES ? GMSUMMARY_PENALTIES : GMSUMMARY_GOALS;
    freeRows();
    g_rows = static_cast<GMSUMMARY_Row*>(
        MEM_alloc("EvtText", sizeof(GMSUMMARY_Row) * GMSUMMARY_MAXROWS, 0));
    GmenuControl* c = g_rows ? GMENU_AllocControls(3, 0, 0) : nullptr;
    // Without controls no page opens and nothing would free the rows later, so they go here.
    if (!c) {
        freeRows();
        return;
    }
    std::memset(g_rows, 0, sizeof(GMSUMMARY_Row) * GMSUMMARY_MAXROWS);
    GMENU_InitPanel(&c[0], 0, 0, 550, 400, OVERLAY_String(71),
                    OVERLAY_String(kind == GMSUMMARY_GOALS ? 690 : 691), 0, 1, 1);
    const std::int32_t count = GMSUMMARY_BuildRows(kind, g_rows, GMSUMMARY_MAXROWS);
    GmenuControl* first = GMSUMMARY_InitList(&c[1], g_rows, count);
    GMENU_InitTextButton(&c[2], 275, 285, 0x11, 300, 20, OVERLAY_String(341), STATS_OnBackToMenu,
                         0);
    // The focus starts on the first row, or on the button when the list is empty.
    GMPAGE_Open(c, 3, first ? first : &c[2], freeRows, true);
}
