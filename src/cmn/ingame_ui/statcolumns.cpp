/*
 * Turns a player's packed match record and raw counts into the short texts and orderings that the
 * statistics screens share. A column's GmstatShow value drives both halves: GMSTAT_FormatValue
 * writes the cell, and GMSTAT_CompareValues decides which of two values goes first. Nothing is
 * remembered between calls; texts go into the caller's buffer, and a null or zero-sized buffer is
 * left alone.
 */
#include "cmn/ingame_ui/statcolumns.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/statsmenu.h"
#include "cmn/ingame_ui/toolkit.h"
#include "cmn/overlays/clockscreen.h"
#include "lib/platform/text/strformat.h"

#include <cstdio>
#include <cstring>

namespace {

// The bytes of a name field up to its terminator or its end.
int fieldLength(const char (&field)[16]) {
    return int(strnlen(field, sizeof field));
}

int compareField(const char (&a)[16], const char (&b)[16]) {
    const int la = fieldLength(a), lb = fieldLength(b);
    const int n = la < lb ? la : lb;
    // The shared length is compared as unsigned bytes, so ASCII capitals sort before small
    // letters. If it is equal the shorter name goes first: "Ann" against "Anna" gives 3 - 4 = -1.
    if (const int d = std::memcmp(a, b, std::size_t(n)))
        return d;
    return la - lb;
}

} // namespace

void GMSTAT_PlayerName(const GamePlayerRecord& player, char* text, std::size_t size) {
    if (!text || size == 0)
        return;
    // The precision stops the read at the end of a last name that fills its field without a
    // terminator; an empty first name gives a blank initial.
    std::snprintf(text, size, "%c. %.*s", player.text0[0] ? player.text0[0] : ' ',
                  fieldLength(player.text1), player.text1);
}

std::int32_t GMSTAT_Jersey(const GamePlayerRecord& player) {
    return std::int32_t(player.wordB >> 1 & 0x7F);
}

std::int32_t GMSTAT_Position(const GamePlayerRecord& player) {
    return std::int32_t(player.wordA & 7);
}

const char* GMSTAT_PositionLabel(std::int32_t code) {
    static constexpr int kLabels[6] = {113, 289, 290, 291, 292, 293};
    if (code < 0 || code > 5)
        return "";
    const char* label = OVERLAY_String(kLabels[code]);
    return label ? label : "";
}

std::int32_t GMSTAT_PositionRank(std::int32_t code) {
    // Codes 2 and 3 trade places. Codes 6 and 7, which the three-bit mask of GMSTAT_Position can
    // still yield, rank last with 6.
    static constexpr std::int32_t kRanks[6] = {0, 1, 3, 2, 4, 5};
    return code >= 0 && code <= 5 ? kRanks[code] : 6;
}

int GMSTAT_CompareNames(const GamePlayerRecord& a, const GamePlayerRecord& b) {
    if (const int d = compareField(a.text1, b.text1))
        return d;
    return compareField(a.text0, b.text0);
}

void GMSTAT_Time(std::int32_t seconds, char* text, std::size_t size) {
    if (text && size > 0)
        std::snprintf(text, size, "%d:%02d", seconds / 60, seconds % 60);
}

void GMSTAT_FormatValue(GmstatShow show, std::int32_t value, const GamePlayerRecord& player,
                        char* text, std::size_t size) {
    if (!text || size == 0)
        return;
    switch (show) {
    case GmstatShow::Position:
        std::snprintf(text, size, "%s", GMSTAT_PositionLabel(GMSTAT_Position(player)));
        break;
    case GmstatShow::Signed:
        // Zero is split off because "%+d" would print it as "+0".
        if (value == 0)
            std::snprintf(text, size, "%s", OVERLAY_String(738));
        else
            std::snprintf(text, size, "%+d", value);
        break;
    case GmstatShow::Ratio:
        std::snprintf(text, size, "%d.%d", value / 10, value % 10);
        break;
    case GmstatShow::SavePercent:
        // 915 shows as ".915" and 50 as ".050"; 1000 needs its own branch because its remainder
        // would read ".000".
        if (value >= 1000)
            std::snprintf(text, size, "1.000");
        else
            std::snprintf(text, size, ".%.3d", value % 1000);
        break;
    case GmstatShow::AgainstAverage:
        std::snprintf(text, size, "%d.%02d", value / 100, value % 100);
        break;
    case GmstatShow::Time:
        GMSTAT_Time(value, text, size);
        break;
    default:
        std::snprintf(text, size, "%d", value);
        break;
    }
}

int GMSTAT_CompareValues(GmstatShow show, std::int32_t a, std::int32_t b) {
    if (a == b)
        return 0;
    const bool ascending = show == GmstatShow::Jersey || show == GmstatShow::Position ||
                           show == GmstatShow::AgainstAverage;
    // For a Count of 5 against 3 both sides are false, so the result is -1 and the 5 goes first.
    // Values are compared as passed, so ordering positions by rank means passing ranks, not codes.
    return (a < b) == ascending ? -1 : 1;
}

int GMSTAT_OnTableBack(GmenuControl*, std::int32_t event) {
    if (event != GMEV_BACK)
        return 0;
    STATS_CloseToMenu();
    return 1;
}

void GMSTAT_TeamTitle(std::int32_t team, char* text, std::size_t size) {
    if (!text || size == 0)
        return;
    // The extra byte leaves room for a terminator when the name fills its field; a team other than
    // 0 or 1 keeps the name empty.
    char name[sizeof(GameTeamRecord::text0) + 1] = {};
    if (team == 0 || team == 1) {
        const GameTeamRecord& t = g_GameData.team[team];
        std::snprintf(name, sizeof name, "%.*s", int(strnlen(t.text0, sizeof t.text0)), t.text0);
    }
    const StrArg args[] = {STR_text(name)};
    STR_format(text, size, OVERLAY_String(845), args, 1);
}
