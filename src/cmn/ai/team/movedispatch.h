// Movement dispatch: every movement order of the player and team AI is
// packed into a move order and written into the actor's CTactician; a few
// wrappers build the common orders.
#pragma once

#include <cstdint>

#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/suspension.h"

class CAIObject;

struct AIMoveOrder {
    CAIObject* targetActor = nullptr; // the puck gives way to its carrier
    std::int16_t facing = 0;          // 1 -> facing mode 0, 4 -> 1, else 2
    std::int16_t speedClass = 2;      // 0..3
    float x = 0, z = 0;               // quarter inches
    std::int16_t arriveMode = 1;      // 0..4, anything else 1
    float speedFactor = 1.0f;         // -1 from the direction wrapper
};

// The actor's move speed factor, set by every dispatched order.
float AIOBJ_GetMoveSpeedFactor(const CAIObject* actor);

// 1 when the actor has arrived, 0 otherwise or while it accepts no order.
int AIOBJ_MoveTo(CAIObject* actor, float x, float z, int speedClass, int arriveMode, int facing,
                 CAIObject* targetActor, float speedFactor);
// -1 while it accepts no order.
int AIOBJ_StopFacingPuck(CAIObject* actor);
int AIOBJ_StopFacingPuck1(CAIObject* actor);
int AIOBJ_MoveInDirection(CAIObject* actor, int speedClass, float angle, int arriveMode, int facing,
                          CAIObject* targetActor);
// Skates round (x, z) in octant steps; direction 1 turns one way, anything
// else the other. -1 while it accepts no order, else 1.
int AIOBJ_CircleAround(CAIObject* actor, int speedClass, float x, float z, float scaleX,
                       float scaleZ, int direction);
int AIOBJ_CircleAroundNet(CAIObject* actor, int speedClass, float x, float z, float scaleX,
                          float scaleZ, int direction);
int AIOBJ_Dispatch(CAIObject* actor, const AIMoveOrder& order);
void AIOBJ_AdjustTarget(CAIObject* actor);
void AIOBJ_KeepOnside(CAIObject* actor, const float point[3]);
void AIOBJ_CircleAvoidNet(CAIObject* actor, bool active);

// The edge of the rectangle through which the segment enters it: 0 top,
// 1 right, 2 bottom, 3 left, -1 none.
int AIUTIL_SegmentRectSide(float x1, float z1, float x2, float z2, const AIRect& rect);
