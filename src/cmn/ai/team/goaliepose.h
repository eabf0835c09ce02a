// The goalie's own record, his flags and the small geometric tests that the
// goalie's stance, save and shot code share.
#pragma once

#include <cstdint>

#include "lib/platform/core/fieldtable.h"
#include "lib/platform/math/angle.h"
#include "lib/platform/math/plane.h"
#include "lib/platform/math/vector.h"

class tGoalie;
class CAnimCtrl;

// goalieFlags bits.
constexpr std::uint32_t GOALIE_SAVE_RUNNING = 0x01;
constexpr std::uint32_t GOALIE_MOVE_CHOSEN = 0x02;
constexpr std::uint32_t GOALIE_STANCE_RUNNING = 0x04;
constexpr std::uint32_t GOALIE_SAVE_SCHEDULED = 0x08;
constexpr std::uint32_t GOALIE_OUT_OF_NET = 0x10;
constexpr std::uint32_t GOALIE_FIDGET = 0x20;
constexpr std::uint32_t GOALIE_PUCK_ANIM = 0x40;

// Defaults of the tuning values the goalie reads.
constexpr float GOALIE_REACH = 300.0f;            // puck distance he may reach within
constexpr float GOALIE_ANIM_END_THRESHOLD = 3.0f; // frames left that count as the end

// One per goalie. The block framesToContact..savePoint is saved as one
// aggregate and so holds no pointer: the coverage is an index.
struct SGoalieAI {
    float targetX = 0, targetZ = 0;
    float targetDist = 0;
    CAngle targetHeading{0.0f};
    std::int32_t framesToContact = 0;
    std::int32_t contactFrame = 0;
    std::int32_t saveAnim = 0; // 0 none
    std::int16_t saveTicks = 0;
    std::int16_t saveChosen = 0;
    std::int32_t saveCoverage = -1; // coverage index, -1 none
    float saveRate = 0;
    float savePoint[3] = {0, 0, 0};
    CFPlane frontPlane{};
    CFPlane sidePlane{};
    FieldTableReg fieldTable;

    SGoalieAI();
    ~SGoalieAI();
    SGoalieAI(const SGoalieAI&) = delete;
    SGoalieAI& operator=(const SGoalieAI&) = delete;

    void Reset();
};

// The bytes of the saved aggregate framesToContact..savePoint.
constexpr std::uint32_t GOALIE_SAVE_BLOCK_BYTES = 4 * 3 + 2 * 2 + 4 * 2 + 12;

// Nets and boxes.
bool GOALIE_IsInNetBox(const tGoalie* goalie, float mx, float mz);
bool GOALIE_IsInNet(const tGoalie* goalie);
bool GOALIE_IsPuckInCrease(const tGoalie* goalie);
bool GOALIE_CanActAlone(const tGoalie* goalie);
bool GOALIE_IsInSaveState(const tGoalie* goalie);
// 0, 1 or 2; stored in postSide.
std::int32_t GOALIE_GetPostSide(tGoalie* goalie);
// True with the crossing point when the puck's path meets the goal-line
// plane within 160 of the net's x.
bool GOALIE_PuckPathCrossesGoalLine(const tGoalie* goalie, CFVector3* out);
bool GOALIE_IsSaveAnimation(std::int32_t anim);
bool GOALIE_IsInSaveAnimation(const tGoalie* goalie);
// The goalie's handedness word is 1.
bool GOALIE_IsMirrored(const tGoalie* goalie);

// Rebuilds the front and side planes through the goalie from his facing.
void GOALIE_BuildPlanes(tGoalie* goalie);

void GOALIE_CancelSave(tGoalie* goalie);
// The end handler of every goalie animation: current and end frame given.
void GOALIE_OnAnimEnd(tGoalie* goalie, float current, float end);
void GOALIE_OnAnimEndCallback(CAnimCtrl* ctrl);
// Match event 60: marks all four goalies.
void GOALIE_OnMatchEvent60();

// Positioning. The team frame puts the goalie's own goal line at z = +4176.
void GOALIE_ComputeTarget(const tGoalie* goalie, float* x, float* z);
// Recomputes the target: a computer goalie takes it only when it lies more
// than 32 away, else distance and heading to the kept target are refreshed.
void GOALIE_UpdateTarget(tGoalie* goalie);
// 1, 2 or 3 by the target's heading against his facing (150 and 210 degrees).
std::int32_t GOALIE_DirectionClass(const tGoalie* goalie);
// The low stance 3, 4 or 5 by the target's lateral offset.
std::int32_t GOALIE_ChooseLowState(const tGoalie* goalie);

// The goalie's role steps. The stance machine and its movement come with the
// goalie's positioning; until then each keeps his target up to date and
// orders him to it, facing the puck.
void GOALIE_Think(tGoalie* goalie);          // live play
void GOALIE_UpdatePosition(tGoalie* goalie); // at a stoppage
void GOALIE_StoppagePose(tGoalie* goalie);   // after a goal against
