// What the statistics screens show of a player in the same way: the name
// as "initial. last name", the jersey number and the position with its
// sort rank, times as minutes and seconds, and the name order that breaks
// every tie. The records are the match set-up's; their name fields need
// not end in a terminator.
#pragma once

#include <cstddef>
#include <cstdint>

struct GamePlayerRecord;
struct GmenuControl;

// "%c. %s" of the first name's initial and the last name.
void GMSTAT_PlayerName(const GamePlayerRecord& player, char* text, std::size_t size);
// The jersey number (bits 1-7 of the second code word).
std::int32_t GMSTAT_Jersey(const GamePlayerRecord& player);
// The position code (bits 0-2 of the first word).
std::int32_t GMSTAT_Position(const GamePlayerRecord& player);
// The position's label (texts 113, 289 .. 293 for codes 0 to 5); "" for
// other codes.
const char* GMSTAT_PositionLabel(std::int32_t code);
// Ranks 0, 1, 3, 2, 4, 5 of codes 0 to 5 (others after them).
std::int32_t GMSTAT_PositionRank(std::int32_t code);
// Last names byte by byte, then first names.
int GMSTAT_CompareNames(const GamePlayerRecord& a, const GamePlayerRecord& b);
// "%d:%02d" of minutes and seconds.
void GMSTAT_Time(std::int32_t seconds, char* text, std::size_t size);

// How a value column shows its value.
enum class GmstatShow : std::uint8_t {
    Jersey,         // "%d", ascending
    Position,       // the label; by rank, ascending
    Count,          // "%d"
    Signed,         // "%+d", text 738 for 0
    Ratio,          // per 1000 as "%d.%d" of tenths
    SavePercent,    // per 1000 as "1.000" or ".%.3d"
    AgainstAverage, // hundredths as "%d.%02d", ascending
    Time,           // seconds as "%d:%02d"
};
// A value column: its header text, how it shows, and the byte of the
// player's statistics record it reads (or a screen's own code).
struct GmstatColumn {
    std::int16_t header;
    GmstatShow show;
    std::uint8_t at;
};

// The cell of a value (the position column shows the player's label).
void GMSTAT_FormatValue(GmstatShow show, std::int32_t value, const GamePlayerRecord& player,
                        char* text, std::size_t size);
// Below zero when a goes first: larger values first, but the jersey, the
// position and the goals-against average ascending; 0 when equal.
int GMSTAT_CompareValues(GmstatShow show, std::int32_t a, std::int32_t b);
// Text 845 used as a format with the team's full name (0 home, 1 visitors):
// the skater screen's subtitle and the statistics menu's team entries.
void GMSTAT_TeamTitle(std::int32_t team, char* text, std::size_t size);
// The tables' handler: back returns to the statistics menu.
int GMSTAT_OnTableBack(GmenuControl* table, std::int32_t event);
