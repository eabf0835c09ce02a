// The general manager's grids: free agents and the rookie class (columns,
// sorts, status images; rows from the pool and from the draft's class as the
// manager's scouting shows it), contracts, the managers' rankings and the
// progress of the manager's players with the office's rating bonuses.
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
// Every manager of the league in table order: team, name, points, money
// and the office's upgrade levels.
void GMGRID_InitRankings(IPageGrid* grid);
void GMGRID_FillRankings(IPageGrid* grid);
// The team's players (position 3 goalies' columns, otherwise skaters') with
// their ratings as the office makes them for a home or an away game; the
// rating headers carry the office's bonus for each rating.
void GMGRID_InitProgress(IPageGrid* grid, std::int32_t team, bool home, std::int32_t position);
void GMGRID_FillProgress(IPageGrid* grid, std::int32_t team, bool home, std::int32_t position,
                         bool playoffs);
// The progress grid's sort callbacks.
void GMGRID_SortProgress(IPageGrid* grid, std::int32_t position);
