// The strategy order of a team's skaters: the rush leader in position 1, the
// others by how far up the ice they are.
#pragma once

struct Coach;
struct Skater;

// From the coach's dressing, a player replacing another: a goalie (role
// position 0) takes position 0 and the given one is emptied; anyone else
// takes the given position, its occupant moving to the one he held (or
// losing it when he held none).
void STRAT_SetPosition(Skater* s, Coach* coach, int position);
// Codes 0 and 6 take the position of that number, any other the first empty
// of 1..5. The position taken, -1 none.
int STRAT_PlaceInFreePosition(Skater* s, Coach* coach, int code);
// Puts the skater into the strategy position: an occupant moves to the
// position the skater held (nothing changes when the skater held none).
void STRAT_MoveInto(Coach* coach, Skater* s, int position);
// Empties positions 1..5, and 6 unless a goalie holds it.
void STRAT_ClearPositions(Coach* coach);
// Choose the rush leader and reorder the positions; A at a rush's start, B
// for the set plays.
void STRAT_OrderPositionsA(Coach* coach);
void STRAT_OrderPositionsB(Coach* coach);
