/*
 * Supplies the skating states with animation tables and the arithmetic that fits animations to
 * braking and turning. LOCO_ChainStride walks the transition table to decide when one stride may
 * follow another and at which frame the new one starts. The stop functions work in pairs: one
 * turns speed and braking into ticks, the next turns ticks into a playback rate, with -1 ticks
 * meaning already below the threshold. TURN and DECEL hold zeros until LOCO_InitTables runs. The
 * turn modes, one per handle, are the file's running state.
 */
#include "cmn/ai/core/locomotion.h"
#include "lib/platform/core/fieldtable.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/rink.h"

#include <cmath>

const std::int32_t LOCO_STRIDE[12] = {35, 35, 39, 37, 380, 378, 40, 35, 39, 36, 380, 378};
const std::int32_t LOCO_SLOW_STRAIGHT[6] = {447, 448, 397, 447, 448, 397};
const std::int32_t LOCO_SLOW_TURNING[6] = {376, 374, 374, 377, 375, 375};
const std::int32_t LOCO_SLOW_SHARP[6] = {454, 453, 453, 455, 452, 452};
const std::int32_t LOCO_SMALL_TURN[4] = {43, 41, 44, 42};
const std::int32_t LOCO_PIVOT_TURN[4] = {456, 456, 457, 457};
const std::int32_t LOCO_WIDE_TURN[4] = {387, 389, 388, 390};
const std::int32_t LOCO_STOP_FACING_MID[6] = {641, 641, 641, 643, 643, 643};
const std::int32_t LOCO_STOP_FACING[6] = {642, 642, 642, 644, 644, 644};
const std::int32_t LOCO_STOP_TURN[6] = {395, 393, 393, 396, 394, 394};
const std::int32_t LOCO_STOP_MID[6] = {398, 399, 399, 400, 401, 401};
const std::int32_t LOCO_STOP_OTHER[6] = {602, 602, 602, 603, 603, 603};

// Pairs an animation with its contact frame; the -1 id ends the list, and both searches below
// depend on it. The two lists give the same strides at different contacts.
const LocoContact LOCO_CONTACT_A[] = {{35, 13}, {39, 11}, {37, 15}, {40, 10},
                                      {36, 15}, {378, 0}, {379, 0}, {-1, 0}};
const LocoContact LOCO_CONTACT_B[] = {{35, 3}, {39, 1},  {37, 4},  {40, 0},
                                      {36, 5}, {378, 0}, {379, 0}, {-1, 0}};

namespace {
constexpr const LocoContact* A = LOCO_CONTACT_A;
constexpr const LocoContact* B = LOCO_CONTACT_B;
} // namespace

// Each row holds the running animation, the condition for leaving it and the contacts it may join.
// Rows are tried from the top, so order matters, and an id listed twice gets a second chance: 41
// can leave at frame 11 through B or near its end through A. A null list allows any stride at
// once.
const LocoStrideRow LOCO_STRIDE_TRANSITIONS[LOCO_STRIDE_ROWS] = {
    {397, -1, A},       {378, -1, nullptr}, {379, -1, nullptr}, {380, -1, nullptr},
    {576, -1, nullptr}, {640, -1, nullptr}, {449, -1, A},       {450, -1, A},
    {375, -1, A},       {374, -1, B},       {447, -1, A},       {448, -1, A},
    {452, -3, B},       {453, -3, A},       {454, -3, B},       {455, -3, A},
    {376, -1, B},       {377, -1, A},       {389, -1, A},       {390, -1, B},
    {387, -1, B},       {388, -1, B},       {41, 11, B},        {41, -1, A},
    {42, 10, A},        {42, -1, B},        {35, 3, B},         {35, 13, A},
    {461, 3, B},        {461, 13, A},       {37, 3, B},         {37, 15, A},
    {36, 3, B},         {36, 13, A},        {39, 1, B},         {39, 11, A},
    {40, 0, B},         {40, 10, A},        {44, 10, B},        {44, -1, B},
    {43, 11, A},        {43, -1, A},        {393, -2, B},       {394, -2, A},
    {395, -1, B},       {396, -1, A},       {391, -2, B},       {392, -2, A},
    {385, -3, B},       {386, -3, A},       {451, -2, B},       {456, -3, A},
    {457, -3, B},       {458, -1, B},       {459, -1, A},       {90, -1, B},
    {381, -3, B},       {382, -3, B},       {451, -3, B},       {380, -3, B},
    {569, -3, B},
};

const AIExitRow LOCO_SLOW_EXITS[] = {
    {374, 6, 0, 1},  {374, 19, 1, 0}, {375, 6, 0, 1},  {375, 18, 1, 0}, {453, 13, 0, 1},
    {453, 18, 1, 0}, {452, 13, 0, 1}, {452, 21, 1, 0}, {454, 9, 0, 1},  {454, 18, 1, 0},
    {455, 9, 0, 1},  {455, 19, 1, 0}, {397, 11, 0, 0}, {397, 20, 1, 0}, {377, 6, 0, 0},
    {377, 18, 1, 0}, {376, 6, 0, 0},  {376, 19, 1, 0}, {447, 9, 0, 0},  {447, 16, 1, 0},
    {448, 10, 0, 0}, {448, 22, 1, 0}, {393, 20, 0, 0}, {394, 20, 0, 0}, {395, 17, 0, 0},
    {396, 17, 0, 0}, {-1, 0, 0, 0},
};

const AIExitRow LOCO_TURN_EXITS[] = {
    {41, 11, 0, 0},  {41, -1, 0, 0},  {42, 11, 0, 0},  {42, -1, 0, 0},  {44, 10, 0, 0},
    {44, -1, 0, 0},  {43, 11, 0, 0},  {43, -1, 0, 0},  {390, -1, 0, 0}, {389, -1, 0, 0},
    {387, -1, 0, 0}, {388, -1, 0, 0}, {456, -1, 0, 0}, {457, -1, 0, 0}, {-1, 0, 0, 0},
};

const AIDriveRow LOCO_SLOW_DRIVE[] = {
    {447, {0.36f, 0.9f, 1.0f, 1.0f}}, {448, {0.36f, 0.9f, 1.0f, 1.0f}},
    {397, {0.36f, 0.9f, 1.0f, 1.0f}}, {374, {0.36f, 0.9f, 1.0f, 1.0f}},
    {375, {0.36f, 0.9f, 1.0f, 1.0f}}, {376, {0.51f, 0.9f, 1.0f, 1.0f}},
    {377, {0.51f, 0.9f, 1.0f, 1.0f}}, {454, {0.46f, 1.0f, 1.0f, 1.0f}},
    {455, {0.46f, 1.0f, 1.0f, 1.0f}}, {453, {0.36f, 1.0f, 1.0f, 1.0f}},
    {452, {0.42f, 1.0f, 1.0f, 1.0f}}, {-1, {1.0f, 1.0f, 1.0f, 1.0f}},
};

float TURN[8];
float DECEL[8];

namespace {
// The constant originals; calling LOCO_InitTables again puts TURN and DECEL back to these values.
const float kTurn[8] = {0.10f, 0.10f, 0.10f, 0.10f, 0.07f, 0.10f, 0.10f, 0.07f};
const float kDecel[8] = {0.99f, 0.98f, 0.97f, 0.96f, 0.96f, 0.97f, 0.98f, 0.94f};
std::int32_t s_turnMode[AI_HANDLES];

// The row's condition at the current frame.
bool Holds(std::int32_t condition, const AICurrentAnim& c, float blend) {
    // -3 holds at any time, -2 on the last frame, -1 once no more than the blend time remains.
    switch (condition) {
    case -3:
        return true;
    case -2:
        return c.frame >= c.length - 1.0f;
    case -1:
        return c.Remaining() <= blend;
    default:
        // A one-frame window: condition 11 holds from 11.0 up to but not including 12.0. An
        // animation advancing more than a frame per check can step over it.
        return static_cast<float>(condition) <= c.frame &&
               static_cast<float>(condition) > c.frame - 1.0f;
    }
}

const LocoContact* FindContact(const LocoContact* list, std::int32_t id) {
    for (; list && list->id >= 0; ++list)
        if (list->id == id)
            return list;
    return nullptr;
}
} // namespace

void LOCO_InitTables() {
    for (int i = 0; i < 8; ++i) {
        TURN[i] = kTurn[i];
        DECEL[i] = kDecel[i];
    }
}

std::int32_t LOCO_SpeedIndex(float speed) {
    if (!(speed > 0.0f))
        return 0; // no negative index from a negative or undefined speed
    // Bands are five units wide: 12 falls in band 2, and 35 or more in band 7. The cap is applied
    // before the conversion, so a huge speed cannot overflow the integer.
    const float band = std::floor(speed * 0.2f);
    return band >= 7.0f ? 7 : static_cast<std::int32_t>(band);
}

bool LOCO_PassedContactFrame(const LocoContact* list, std::int32_t id, float low, float high) {
    for (; list && list->id >= 0; ++list) {
        const float n = static_cast<float>(list->frame);
        // The low end counts and the high end does not, so back-to-back windows report a contact
        // once.
        if (list->id == id && low <= n && n < high)
            return true;
    }
    return false;
}

bool LOCO_IsMoving(float speed) {
    return speed >= LOCO_MOVING_SPEED;
}

bool LOCO_IsMidSpeed(float speed) {
    return speed > 10.0f && speed < 45.0f;
}

bool LOCO_IsStopTurnAnim(std::int32_t id) {
    return id >= 393 && id <= 396;
}

std::int32_t LOCO_GetTurnMode(std::int32_t handle) {
    // Out-of-range handles read as mode 0, and the setter ignores them.
    return handle >= 0 && handle < AI_HANDLES ? s_turnMode[handle] : 0;
}

void LOCO_SetTurnMode(std::int32_t handle, std::int32_t mode) {
    if (handle >= 0 && handle < AI_HANDLES)
        s_turnMode[handle] = mode;
}

LocoStrideChoice LOCO_ChainStride(const AICurrentAnim& current, float currentBlend,
                                  std::int32_t wanted) {
    for (const LocoStrideRow& row : LOCO_STRIDE_TRANSITIONS) {
        if (row.from != current.id)
            continue;
        // With no contacts to match, the wanted stride starts from frame 0.
        if (!row.list)
            return {wanted, 0.0f, true};
        const LocoContact* pair = FindContact(row.list, wanted);
        // The new stride starts one frame past its matching contact. From 35 at frame 3.4 to 39,
        // the first row for 35 applies with list B, where 39 has contact 1, so it starts at 2.0.
        if (pair && Holds(row.condition, current, currentBlend))
            return {wanted, static_cast<float>(pair->frame) + 1.0f, true};
    }
    // No row let it go: the current animation and frame come back with false, meaning no change.
    return {current.id, current.frame, false};
}

float LOCO_StopTicks(float speed, bool sprint, float hardBraking) {
    const float excess = speed - (sprint ? 7.0f : 5.0f);
    if (excess < 0)
        return -1.0f;
    // Braking is a positive amount here, unlike the negative decel of LOCO_StopTurnTicks. Speed 39
    // with hardBraking 2 gives 34 / 3.4 = 10 ticks, which LOCO_StopRate turns into a rate of 1.5.
    const float perTick = 1.7f * hardBraking;
    return perTick > 0 ? excess / perTick : 0.0f;
}

float LOCO_StopRate(float ticks) {
    if (ticks < 0)
        return 1.0f;
    if (ticks == 0)
        return 9.9f; // the cap, without dividing by zero
    const float rate = 15.0f / ticks;
    // Spreads 15 frames over the braking time and keeps the rate below 10; a single tick would ask
    // for 15 and gets 9.9.
    return rate >= 10.0f ? 9.9f : rate;
}

bool LOCO_IsLongStop(float ticks) {
    // In effect, more than 5.25 ticks.
    return ticks > 0 && ticks / 15.0f > 0.35f;
}

float LOCO_StopTurnTicks(float speed, bool sprint, float decel) {
    const float excess = speed - (sprint ? 25.0f : 18.0f);
    if (excess < 0)
        return -1.0f;
    // A decel of zero or above cannot brake, so the answer is 0 ticks rather than a division by
    // zero or a negative time.
    return decel < 0 ? excess / -decel : 0.0f;
}

float LOCO_StopTurnRate(float ticks, float startFrame, float endFrame) {
    if (ticks < 0)
        return 1.0f;
    // An end frame after the start leaves 5 frames to play, otherwise the full 11. Over 4 ticks
    // that gives 6 / 4 = 1.5 or 12 / 4 = 3.
    const float frames = endFrame > startFrame ? 11.0f - 6.0f : 11.0f;
    if (ticks == 0)
        return 9.99f;
    const float rate = (frames + 1.0f) / ticks;
    return rate >= 10.0f ? 9.99f : rate;
}

bool LOCO_CanStopTurn(float ticks) {
    return ticks > 0 && ticks / 11.0f > 0.3f;
}

std::int32_t LOCO_TurnFrames(float length) {
    // The fraction is dropped before 4 is taken off, so 20.7 gives 16; the floor of 1 keeps short
    // animations from yielding zero or less.
    const std::int32_t n = static_cast<std::int32_t>(length) - 4;
    return n < 1 ? 1 : n;
}

std::int32_t AIARENA_GetNearBoards(const CAIObject* actor, float distance) {
    const CFVector3 p = AIOBJ_GetPosition(actor);
    const float w = AIARENA_Get().halfwidth;
    const float l = AIARENA_Get().halflength;
    // Side boards are tested before the ends, so in a corner within reach of both the side wins. A
    // position beyond a board counts as near it too, as the difference is then negative.
    if (w + p.x < distance)
        return 2;
    if (w - p.x < distance)
        return 4;
    if (l + p.z < distance)
        return 3;
    if (l - p.z < distance)
        return 1;
    return 0;
}

void LOCOMOTION_ClearTurnModes() {
    for (std::int32_t& mode : s_turnMode)
        mode = 0;
}

StateBlock LOCOMOTION_State(int index) {
    // Index 0 exposes the live array itself, not a copy; any other index gives an empty block.
    // TURN and DECEL are not included.
    return index == 0 ? StateBlock{&s_turnMode, sizeof s_turnMode} : StateBlock{};
}
