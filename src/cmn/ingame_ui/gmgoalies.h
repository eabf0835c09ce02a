// The four goalies' statistics of the match so far (player indexes 18 and 19
// of each team) in one sortable statistics table of twelve value columns:
// the home team's two above the visitors' two, in two groups that sorting
// never mixes. It only reads the match's set-up and statistics records.
#pragma once

#include <cstdint>

struct GmenuControl;

constexpr int GOALIES_ROWS = 4;
constexpr int GOALIES_COLUMNS = 12;

// Deferred call of slot 0.
void GOALIES_Open(std::int32_t* request);
// Points the four rows at their player and statistics records and puts
// them in their first order.
void GOALIES_SetSources();
// Sets up the table in the control; returns the control that takes the
// focus (the selected column's header).
GmenuControl* GOALIES_BuildTable(GmenuControl* control);
const std::int16_t* GOALIES_RowOrder();
