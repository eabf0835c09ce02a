// Stoppage, face-off and zone-play roles: what players do while play is
// stopped (the face-off, goal reactions, the shoot-out shooter) and while
// their team breaks out of its zone or crosses the neutral zone.
#pragma once

#include <cstdint>

struct Coach;
struct RoleSlot;
struct Skater;

// The face-off winner's draw play in a direction (octant 0..7 of the rink):
// a quick pass to the team-mate found there; his handle, -1 none.
std::int32_t AI_DrawPlay(Skater* s, int direction);

// The attacking team's zone-play step in phases 2 and 3: a rush leader is
// chosen and the strategy positions ordered when the team has none.
void STRAT_ZonePlayStep(Coach* coach);

// Each computer-controlled taker's team gets its draw choice (an index into
// the face-off's draw table) once the teams have lined up; a choice already
// made stays. A person's taker draws by his own input and needs none.
void FACEOFF_TeamStrategy();

// The face-off position the participant's role computed when it began.
bool STRAT_GetFaceoffSpot(int handle, float* x, float* z);

// Role updates (keys in brackets).
void STRAT_RoleStoppage(RoleSlot* slot);        // 3
void STRAT_RoleGoalieStoppage(RoleSlot* slot);  // 7
void STRAT_RoleGoalReaction(RoleSlot* slot);    // 8
void STRAT_RoleCelebrate(RoleSlot* slot);       // 9, 10, 11
void STRAT_RoleConcede(RoleSlot* slot);         // 12
void STRAT_RoleStoppageIdle(RoleSlot* slot);    // 13
void STRAT_RoleFaceoff(RoleSlot* slot);         // 14
void STRAT_EnterFaceoff(RoleSlot* slot);        // 14's enter
void STRAT_RoleShootoutShooter(RoleSlot* slot); // 15
void STRAT_RoleBreakout(RoleSlot* slot);        // 19
void STRAT_RoleBreakoutSupport(RoleSlot* slot); // 20
void STRAT_RoleBreakoutDefence(RoleSlot* slot); // 21
void STRAT_RoleBreakoutForward(RoleSlot* slot); // 22
void STRAT_RoleBehindNet(RoleSlot* slot);       // 23
void STRAT_RoleBreakoutWinger(RoleSlot* slot);  // 24
void STRAT_RoleStretch(RoleSlot* slot);         // 25
void STRAT_RoleNeutral(RoleSlot* slot);         // 26
void STRAT_RoleNeutralForward(RoleSlot* slot);  // 27
void STRAT_RoleBoardWingerSide(RoleSlot* slot); // 28
void STRAT_RoleBoardWinger(RoleSlot* slot);     // 29, 30
void STRAT_RoleNeutralDefence(RoleSlot* slot);  // 31

// The file's state carried from tick to tick (the face-off spots), one block for the
// whole-state walk.
struct StateBlock;
StateBlock FACEOFFSTRAT_State(int index);
