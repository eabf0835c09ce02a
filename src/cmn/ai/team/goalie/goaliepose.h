// The goalie's own record, his flags and the small geometric tests that the
// goalie's stance, save and shot code share.
#pragma once

#include <cstdint>

#include "cmn/ai/core/aiobject.h"
#include "lib/platform/core/fieldtable.h"
#include "lib/platform/math/angle.h"
#include "lib/platform/math/plane.h"
#include "lib/platform/math/vector.h"

class tGoalie;
class CAnimCtrl;
class CAIObject;
struct Skater;

// Defaults of the tuning values the goalie reads.
constexpr float GOALIE_REACH = 300.0f;            // puck distance he may reach within
constexpr float GOALIE_ANIM_END_THRESHOLD = 3.0f; // frames left that count as the end
constexpr float GOALIE_SMOTHER_REACH = 306.0f;    // farthest puck he falls on
constexpr float GOALIE_DEKE_MARGIN = 40.0f;       // used four times over
constexpr float GOALIE_TARGET_WIDTH = 100.0f;     // widest positioning target
constexpr float GOALIE_POST_STEP = 3.7f;          // post spot depth, post step per tick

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

// Each goalie's body-collision set, once per new game.
void GOALIE_CreateBodyVolumes();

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
// What the puck code asks when the puck meets a goalie: a save animation
// runs; a stick or hand touch counts as a catch (not against a shot he is
// not to stop); a hit during a save holds the save pose.
bool GOALIE_IsSaving(const tGoalie* goalie);
bool GOALIE_AcceptsCatch(const tGoalie* goalie);
void GOALIE_OnPuckHit(tGoalie* goalie);
// Somebody got the puck: saves scheduled but not started are dropped.
void GOALIE_ClearPendingContacts();
// The end handler of every goalie animation: current and end frame given.
void GOALIE_OnAnimEnd(tGoalie* goalie, float current, float end);
void GOALIE_OnAnimEndCallback(CAnimCtrl* ctrl);
// The end of a poke or smother: the stick's poke handling, then the above.
void GOALIE_OnPokeAnimEndCallback(CAnimCtrl* ctrl);
// Stance, pose and cover animations: flag 0x04 and busy cleared when done.
void GOALIE_OnStanceAnimEnd(tGoalie* goalie, float current, float end);
void GOALIE_OnStanceAnimEndCallback(CAnimCtrl* ctrl);
void GOALIE_OnPoseAnimEndCallback(CAnimCtrl* ctrl);
void GOALIE_OnCoverAnimEndCallback(CAnimCtrl* ctrl);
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

// The stance machine: one tick function per state.
void GOALIE_UpdatePosition(tGoalie* goalie);
void GOALIE_StateStand(tGoalie* goalie);
void GOALIE_StateDown(tGoalie* goalie);
void GOALIE_StateLow(tGoalie* goalie);
void GOALIE_StatePost(tGoalie* goalie);
void GOALIE_StateHold(tGoalie* goalie);
bool GOALIE_PuckInCreaseThreat(const tGoalie* goalie);
void GOALIE_DropLow(tGoalie* goalie);
bool GOALIE_FreezeCheck(const tGoalie* goalie);
bool GOALIE_OpponentCheck(const tGoalie* goalie);
// 0 stay, 1 to the low stance, 2 stand up.
std::int32_t GOALIE_GetUpDecision(const tGoalie* goalie);
bool GOALIE_ShouldStandUp(const tGoalie* goalie);
void GOALIE_StandUp(tGoalie* goalie, void (*end)(CAnimCtrl*));
void GOALIE_IdleFidget(tGoalie* goalie);
void GOALIE_StoppagePose(tGoalie* goalie);

// Leaving the net and coming back.
bool GOALIE_ShouldPlayPuck(const tGoalie* goalie);
bool GOALIE_CanReachPoint(const tGoalie* goalie, const CFVector3& p, std::int32_t n);
void GOALIE_GoPlayPuck(const CFVector3& point, tGoalie* goalie);
void GOALIE_ReturnToNet(tGoalie* goalie);
void GOALIE_WithPuck(tGoalie* goalie);
// The goalie hold: ticks a goalie has carried the puck, 0 once no goalie does.
void GOALIE_CountHold(const tGoalie* goalie);
// The goalie's think, per tick of his role in live play.
void GOALIE_Think(tGoalie* goalie);

// Turns the goalie towards the target actor by at most limit degrees.
void GOALIE_Face(tGoalie* goalie, const CAIObject* target, float limitDegrees);
// Movement steps installed with the goalie's animations.
void GOALIE_StepSkate(CAIObject* actor);
void GOALIE_StepToTarget(CAIObject* actor);
void GOALIE_StepShuffle(CAIObject* actor);
void GOALIE_StepDownDrift(CAIObject* actor);
void GOALIE_StepComeOut(CAIObject* actor);
void GOALIE_StepPost(CAIObject* actor);
void GOALIE_StepDesperation(CAIObject* actor);

// The goalie's play with the puck he holds: 0 cover it, 1 keep it, 2 it
// was passed or rimmed.
std::int32_t PCAI_GoaliePassOrHold(tGoalie* goalie, Skater* skater);
// The team-mate ahead of him (by more than 144 of depth) with the freest
// lane whose pass misses his own net; the later one on equal lanes.
CAIObject* PCAI_FindGoaliePassTarget(tGoalie* goalie);
void PCAI_GoalieClear(tGoalie* goalie, Skater* skater);
