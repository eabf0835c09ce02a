// The behaviour state machine of every handle, the completion handlers of
// actions, and the per-tick motion step of the skating actors.
#pragma once

#include <cstdint>

#include "cmn/ai/core/aistate.h"
#include "lib/platform/math/angle.h"

class CAIObject;

struct CAIStateMachine {
    CAIState* current = nullptr;
    CAIState* requested = nullptr; // the pending request, none when null
    CAIState* previous = nullptr;
    CAIObject* owner = nullptr; // handles 0..43
    CAngle turnAngle{0.0f};     // from the facing to the desired heading
    CAngle desiredHeading{0.0f};
    CAngle facingAtExit{0.0f};
    float startFrame = 0;
    std::int32_t word9 = 0;
    float endFrame = 0; // negative: the animation's last frame
    std::int32_t word11 = 0;
    float currentBlend = 6.0f; // frames
    float nextBlend = 6.0f;
    AIMoveCallback moveCallback = nullptr;

    void ChangeState(CAIState* state);
    // Enters a state requested on two consecutive calls.
    void RequestState(CAIState* state);
    CAIStateMachine* ChangeToDefaultState();
    void ChangeToIdle();
    void HoldAim();
    void PlayAnim(std::int32_t id, std::uint32_t flags, float rate, float start, float blend,
                  AnimCallback end, AIMoveCallback move);
    std::uint8_t IsLocomotion() const;
    bool Refresh();
    void Update();
    void Move();
};

CAIStateMachine* AI_GetStateMachine(int handle); // 0..46, null otherwise or before creation
// The 47 machines through the whole-state walk, states and move callbacks
// by number: saved into the visitor, or loaded and put back in place.
class CStateVisitor;
void AI_DescribeStateMachines(CStateVisitor* visitor);
// The behaviour states, then the 47 machines; false when either cannot be
// allocated. True when they exist.
bool AI_CreateStateMachines();
void AI_DestroyStateMachines();
// The machines of handles 0..43 bound to their actors (after the actors are
// made), or every owner cleared (before they go).
void AI_BindStateMachines(bool bind);
void AI_ResetStateMachines();
// The choreography replay provider, then the state machines: the start-up
// step.
bool CHOREO_initialize();

// Completion handlers of actions played through CAIObject::PlayAnim.
void AIACTION_EndNormally(CAnimCtrl* event);
void AIACTION_EndNormallyFor(CAIObject* actor); // the same, for the actor itself
void AIACTION_EndOnFlag(CAnimCtrl* event);
void AIACTION_EndOnTime(CAnimCtrl* event);
void AIACTION_StoppageMotion(CAIObject* actor);
void AIACTION_StoppageEnd(CAnimCtrl* event);

// The shared motion steps of played animations: the clamped step, and the
// animation-driven move (the default move of a played animation).
void AIMOTION_Step(CAIObject* actor);
void AIMOTION_AnimDriven(CAIObject* actor);

// The questions the motion step asks of the replay and the scene above it,
// and the engine's trajectory step that it runs. The default answers as when
// nothing replays or holds; the program installs its own.
class AIMotionHost {
public:
    virtual ~AIMotionHost() = default;
    virtual bool ReplayPlaying() { return false; }
    virtual bool SceneHolding() { return false; }
    // The engine's pass over the actors' trajectories before the AI moves
    // them (AI_BeginTrajectorySteps).
    virtual void StepTrajectories();
};
AIMotionHost& AI_MotionHost();
// Every actor's trajectory begins its tick: the previous values from the
// current ones.
void AI_BeginTrajectorySteps();
void AI_SetMotionHost(AIMotionHost* host); // nullptr restores the default

// 1 outside the state-machine part of the motion step, 0 inside it.
std::int32_t AI_GetMotionStepDone();
