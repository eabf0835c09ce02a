// Target adjusters: after the dispatcher has written an order's target they
// move it so that actors keep out of each other's way, off the boards and
// the referee out of the play; and the guarded move of the team defence.
#pragma once

#include "cmn/ai/core/aiutil.h"

class CAIObject;

// Sets the target only when it moves.
void AIOBJ_SetTargetIfMoved(CAIObject* actor, AIPoint p);
// The target moved 1440 to the side of an obstacle that lies ahead.
AIPoint AIOBJ_Detour(const CAIObject* actor, const float obstacle[3]);
AIPoint AIREF_KeepClear(const CAIObject* referee);
void AIOBJ_KeepSpacing(CAIObject* actor);
float AIOBJ_LaneWeight(const CAIObject* actor);
bool AIOBJ_IsNearTarget(const CAIObject* actor);
void AIOBJ_OpenLane(CAIObject* actor);
AIPoint AIOBJ_LaneAwayFrom(const CAIObject* actor, const CAIObject* player);
AIPoint AIOBJ_SupportCarrier(const CAIObject* actor);
void AIOBJ_AvoidBoards(CAIObject* actor);
AIPoint AIOBJ_TurnFromBoards(const CAIObject* actor, const float board[3]);
// Computer-controlled actors near a net re-route a target whose path
// crosses it; a carrier winding up a shot keeps his.
void AIOBJ_AvoidNets(CAIObject* actor);
void AIOBJ_RouteRoundNet(CAIObject* actor, bool isSkater);
// 1 when an order was given, 0 when refused (AI suspended, order lock).
int AIOBJ_MoveGuarded(CAIObject* actor, float x, float z, int arriveMode, CAIObject* targetActor,
                      bool forceSprint, float speed, bool hold);
