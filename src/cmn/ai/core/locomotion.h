// The tables and tests the skating states share: stride chaining on the
// same foot, the turn and braking rates by speed band, the exit and drive
// tables of the slow-skate and turn animations, and the stop arithmetic.
#pragma once

#include "cmn/ai/core/aistate.h"

#include <cstdint>

class CAIObject;

// Forward skating thresholds, quarter inches per tick.
constexpr float LOCO_FAST_SPEED = 30.0f;
constexpr std::int32_t LOCO_FAST_TICKS = 5;
constexpr float LOCO_SLOW_SKATE_LIMIT = 25.0f;
constexpr float LOCO_MOVING_SPEED = 10.0f;
constexpr float LOCO_SHARP_TURN_DEGREES = 70.0f;

// Animation id tables.
extern const std::int32_t LOCO_STRIDE[12];
extern const std::int32_t LOCO_SLOW_STRAIGHT[6];
extern const std::int32_t LOCO_SLOW_TURNING[6];
extern const std::int32_t LOCO_SLOW_SHARP[6];
extern const std::int32_t LOCO_SMALL_TURN[4];
extern const std::int32_t LOCO_PIVOT_TURN[4];
extern const std::int32_t LOCO_WIDE_TURN[4];
extern const std::int32_t LOCO_STOP_FACING_MID[6];
extern const std::int32_t LOCO_STOP_FACING[6];
extern const std::int32_t LOCO_STOP_TURN[6];
extern const std::int32_t LOCO_STOP_MID[6];
extern const std::int32_t LOCO_STOP_OTHER[6];

// Stride contact frames: (stride, frame) pairs; id -1 ends a list.
struct LocoContact {
    std::int32_t id, frame;
};
extern const LocoContact LOCO_CONTACT_A[];
extern const LocoContact LOCO_CONTACT_B[];

// Stride transitions {from, condition, list}: -3 at once, -2 at the end,
// -1 within the blend of the end, n the frame just passed.
struct LocoStrideRow {
    std::int32_t from;
    std::int32_t condition;
    const LocoContact* list; // null: switch at once from frame 0
};
constexpr int LOCO_STRIDE_ROWS = 61;
extern const LocoStrideRow LOCO_STRIDE_TRANSITIONS[LOCO_STRIDE_ROWS];

extern const AIExitRow LOCO_SLOW_EXITS[];
extern const AIExitRow LOCO_TURN_EXITS[];
extern const AIDriveRow LOCO_SLOW_DRIVE[];

// Per speed band of 5 (index 7 from 35 up): the fraction of the remaining
// turn taken per tick, and the speed factor per braking tick of a turn.
extern float TURN[8];
extern float DECEL[8];
void LOCO_InitTables();

std::int32_t LOCO_SpeedIndex(float speed);
bool LOCO_PassedContactFrame(const LocoContact* list, std::int32_t id, float low, float high);
bool LOCO_IsMoving(float speed);
bool LOCO_IsMidSpeed(float speed);
bool LOCO_IsStopTurnAnim(std::int32_t id);
// Turn mode by handle: -1 positive, 1 negative, 0 none, 2 asked by forward
// skating, 3 and 4 reversals finished with 450 and 449, 5 ended at its exit.
std::int32_t LOCO_GetTurnMode(std::int32_t handle);
void LOCO_SetTurnMode(std::int32_t handle, std::int32_t mode);

// The stride chain from the current animation towards the wanted stride:
// the first transition row of the current animation that decides gives the
// wanted stride with its start frame; with none the current one goes on.
struct LocoStrideChoice {
    std::int32_t id;
    float startFrame;
    bool switched;
};
LocoStrideChoice LOCO_ChainStride(const AICurrentAnim& current, float currentBlend,
                                  std::int32_t wanted);

// Braking to a stop: ticks to shed the speed above 7.0 (sprint) or 5.0 at
// 1.7 x the hard braking, -1 below it; the animation rate from them.
float LOCO_StopTicks(float speed, bool sprint, float hardBraking);
float LOCO_StopRate(float ticks);
bool LOCO_IsLongStop(float ticks);
// Stop-turn: ticks to brake down to 25.0 (sprint) or 18.0 with the given
// (negative) deceleration, -1 below; the rate over the braking frames; the
// test of a stop worth turning for.
float LOCO_StopTurnTicks(float speed, bool sprint, float decel);
float LOCO_StopTurnRate(float ticks, float startFrame, float endFrame);
bool LOCO_CanStopTurn(float ticks);
// The frames a backward-to-forward turn spreads its turn over.
std::int32_t LOCO_TurnFrames(float length);

// 2 left side, 4 right side, 3 and 1 the ends, 0 none within the distance.
std::int32_t AIARENA_GetNearBoards(const CAIObject* actor, float distance);

// The file's state carried from tick to tick (the turn modes), one block for the
// whole-state walk.
struct StateBlock;
StateBlock LOCOMOTION_State(int index);
// Every actor's turn mode back to none, as the actors go.
void LOCOMOTION_ClearTurnModes();
