// One team's skater statistics of the match so far: a sortable statistics
// table of the team's 18 skaters (player indexes 0 to 17) with the name
// column and thirteen value columns. It only reads the match's set-up and
// statistics records.
#pragma once

#include <cstdint>

struct GmenuControl;

constexpr int GMSKATERS_ROWS = 18;
constexpr int GMSKATERS_COLUMNS = 13;

// Deferred call of slot 0 {team, ...}: the screen of team 0 (home) or 1.
void GMSKATERS_Open(std::int32_t* request);
// Points the screen at the team's records (0 home, 1 visitors) and puts the
// rows in their first order.
void GMSKATERS_SetTeam(std::int32_t team);
// Sets up the table in the control; returns the control that takes the
// focus (the selected column's header).
GmenuControl* GMSKATERS_BuildTable(GmenuControl* control);
// The rows' current order (player indexes).
const std::int16_t* GMSKATERS_RowOrder();
