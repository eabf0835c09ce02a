// The scoring and penalty summary: every goal (scorer, assists, time) or
// every penalty (player, infraction, time) of the match so far under
// period headers, built once from the match's event log into two-line rows
// of a page-scrolled list. It only reads the log and the set-up's names.
#pragma once

#include <cstdint>

struct GmenuControl;
struct GameLogEntry;

enum : std::int32_t { GMSUMMARY_GOALS = 0x20, GMSUMMARY_PENALTIES = 0x80 };
constexpr int GMSUMMARY_MAXROWS = 256;

struct GMSUMMARY_Row {
    const char* team; // the team's short name; null on header and empty rows
    char first[42];
    char second[42];
    char time[8];
};

// Deferred call of slot 0 {kind, ...}: the summary of goals (32) or
// penalties (128) under period headers.
void GMSUMMARY_Open(std::int32_t* request);
// Whether the records after `marker` (up to the next marker, while they
// keep the period of the first of them) hold one of the kind.
bool GMSUMMARY_PeriodHasEvents(const GameLogEntry* log, std::int32_t marker, std::int32_t kind);
// Fills rows (room for max) from the match's log; returns the rows made.
std::int32_t GMSUMMARY_BuildRows(std::int32_t kind, GMSUMMARY_Row* rows, std::int32_t max);
// The list of the rows' controls at (10, 55): five rows shown at a time
// (fewer when there are fewer), 42 pixels apart; back on a row returns to the
// statistics menu. The rows' texts stay the caller's. Returns the first
// row, null without rows.
GmenuControl* GMSUMMARY_InitList(GmenuControl* control, const GMSUMMARY_Row* rows,
                                 std::int32_t count);
