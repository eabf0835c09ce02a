// The period page's two small tables: a team counter broken down by period
// for both teams (table 1 the counter at offset 2, table 2 the one at
// offset 0 of the team statistics record), with the periods not yet played
// shown as "-". They read the teams' records and the period word only.
#pragma once

#include <cstdint>

struct GmenuControl;

// A row: the name and five cells (periods 1, 2, 3, overtime, total).
struct PeriodRow {
    char name[50];
    char cells[5][10];
};
// Rows 0 the home team, 1 the visitors, 2 the header.
struct PeriodTable {
    PeriodRow rows[3];
};
static_assert(sizeof(PeriodRow) == 100);
static_assert(sizeof(PeriodTable) == 300);

// Deferred call of slot 0: the period page.
void PERIODS_Open(std::int32_t* request);
// which 0: the counter at offset 2 (per period at 58..61); which 1: the one
// at offset 0 (per period at 54..57).
void PERIODS_FillTable(PeriodTable* table, std::int32_t which);
// A period row: six texts in the colour, drawn in every state: the name at
// (34, 0) squeezed into 138 pixels, the cells centred at x 182 .. 334.
void PERIODS_InitRow(GmenuControl* control, const PeriodRow* row, std::uint32_t colour,
                     std::int32_t x, std::int32_t y);
