// The offensive rush and the set plays: each skater of the team with the
// puck gets a strategy role key through the team's strategy positions; the
// role engine runs the role, which moves him to his spot.
#pragma once

#include <cstdint>

class CAIObject;
struct Coach;
struct RoleSlot;

// The distance within which a carrier at his set-play spot moves on to the
// spot's follow-up (quarter inches).
constexpr float STRAT_SPOT_REACHED = 240.0f;

// The key of the role at a position of the team's strategy positions (2..6);
// nothing for an empty position.
void STRAT_Assign(Coach* coach, int position, std::int32_t key);
std::int32_t STRAT_GetAssigned(const Coach* coach, int position); // -1 empty

// The family dispatcher for the current strategy code: 66 for 2 and 6, 85
// for 3 and 4, 47 otherwise and while the penalty-shot flag is set.
std::int32_t STRAT_FamilyRoleKey();

// The marking flags of the opponents' goal-side defenders, set by the team
// offence step.
void STRAT_SetCoverageCount(std::int32_t n);
std::int32_t STRAT_GetCoverageCount();

void STRAT_RunSetPlays(Coach* coach);
void STRAT_StartRush(Coach* coach);

// The common moves: the puck is the reference object.
void STRAT_MoveToSpot(CAIObject* actor, int speedClass, float x, float z, int mode, int flag,
                      float scale, float radius);
void STRAT_MoveToSpotNear(CAIObject* actor, int speedClass, float x, float z, int mode, int flag,
                          float scale, float radius);

// Role updates (keys in brackets).
void STRAT_RolePuckChaser(RoleSlot* slot);     // 16
void STRAT_RoleRushDispatch(RoleSlot* slot);   // 32
void STRAT_RoleRush(RoleSlot* slot);           // 33..46
void STRAT_RoleFamilyDispatch(RoleSlot* slot); // 47, 66, 85
void STRAT_RoleSetPlay(RoleSlot* slot);        // 48..56, 67..75, 86..94
void STRAT_RoleTableSpot(RoleSlot* slot);      // 57..65, 76..84, 95..103

// The file's state carried from tick to tick (the coverage count), one block for the
// whole-state walk.
struct StateBlock;
StateBlock RUSH_State(int index);
