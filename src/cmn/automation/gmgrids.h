// The general manager's free-agent and rookie grids: their columns, sorts
// and status images, and their rows from the free-agent pool and from the
// rookie draft's class as the manager's scouting shows it.
#pragma once

#include <cstdint>

class IPageGrid;

// Position filter: 0 skaters, 1 forwards, 2 defence, 3 goalies, other
// values every player.
void GMGRID_InitFreeAgents(IPageGrid* grid, std::int32_t position);
void GMGRID_FillFreeAgents(IPageGrid* grid, std::int32_t position);
// position 1: the goalies' columns, otherwise the skaters'.
void GMGRID_InitRookies(IPageGrid* grid, std::int32_t position);
// The class left in the running draft (skaters when skaters is non-zero),
// its ratings as the team's scouting reveals them ("?" for a hidden one).
void GMGRID_FillRookies(IPageGrid* grid, std::int32_t team, bool skaters);
// The team's players and unsigned picks with their contracts and icons.
void GMGRID_InitContracts(IPageGrid* grid);
void GMGRID_FillContracts(IPageGrid* grid, std::int32_t team);
