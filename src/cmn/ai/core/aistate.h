// Behaviour states: process-wide singletons shared by every state machine.
// The root CAIState, the animated skating base CAISkateState with the
// operations all skating states share, and the playing, pivot and goalie
// idle states.
#pragma once

#include <cstdint>

#include "lib/anim/anim_ctrl.h"
#include "lib/platform/math/angle.h"

class CAIObject;
class CAnimRequest;
struct CAIStateMachine;

// A function of the owner actor that a played animation runs every tick.
using AIMoveCallback = void (*)(CAIObject* actor);

// The behaviour states and the move callbacks by number, for the whole-state
// walk: the states in the order they are made, the callbacks by the names
// their owners give them (AIMOVE_NAMED beside each one), in name order.
// -1 for null and for a state or callback of no number.
class CAIState;
std::int32_t AISTATE_Number(const CAIState* state);
CAIState* AISTATE_OfNumber(std::int32_t number);
std::int32_t AIMOVE_Number(AIMoveCallback move);
AIMoveCallback AIMOVE_OfNumber(std::int32_t number);
struct AIMoveName {
    AIMoveName(const char* name, AIMoveCallback move);
};
#define AIMOVE_NAMED(fn) const AIMoveName kMoveName_##fn(#fn, fn)

// The active node of the actor's animation request.
struct AICurrentAnim {
    bool has = false; // a node with an animation
    std::int32_t id = -1;
    float frame = 0;
    float length = 0;
    bool done = false;
    float driveSpeed = 0;     // the animation's own speed, quarter inches per tick
    float driveTurn = 0;      // its turn of the facing this tick, radians
    float driveDirection = 0; // its travel direction relative to the facing
    std::uint32_t nodeFlags = 0;
    float Remaining() const { return length - frame; }
};
// The actor's animation request: its own when set, else the handle's.
CAnimRequest* AI_GetAnimRequest(const CAIObject* actor);
AICurrentAnim AI_GetCurrentAnim(const CAIObject* actor);

class CAIState {
public:
    std::uint32_t animFlags = 0x12;     // 0x10 loop, 0x8 mirrored, 0x2 on every request
    AnimCallback endCallback = nullptr; // null: the action ends on time
    float rate = 1.0f;                  // requests play at 1 / rate
    std::uint8_t locomotion = 0;

    CAIState() = default;
    CAIState(std::uint32_t flags, AnimCallback end, float rate, std::uint8_t locomotion);
    virtual ~CAIState() = default;
    CAIState(const CAIState&) = delete;
    CAIState& operator=(const CAIState&) = delete;

    virtual void Aim(CAIStateMachine& m) = 0;
    virtual void Enter(CAIStateMachine&) {}
    virtual void Exit(CAIStateMachine&) {}
    virtual void Update(CAIStateMachine& m) = 0;
    virtual void Move(CAIStateMachine& m);
    virtual void PlayAnim(CAIStateMachine& m, std::int32_t id, std::uint32_t flags, float rate,
                          float start, float blend, AnimCallback end, AIMoveCallback move) = 0;
    virtual bool Refresh(CAIStateMachine& m) = 0;
    virtual std::uint8_t IsLocomotion() const { return locomotion; }
    virtual void StartAnim(CAIStateMachine& m, std::int32_t id, float start, float blend);
    // What the state keeps per actor between ticks, each member handed to
    // visit (the whole-state walk); none in most states. Such members start
    // zeroed: the walk hashes them before any actor has written them.
    using DataVisit = void (*)(void* context, void* data, std::uint32_t size);
    virtual void VisitActorData(DataVisit, void*) {}

    // Plays the request on the owner's animation request. An id the bank
    // lacks plays nothing and is reported once.
    void IssueRequest(CAIStateMachine& m, std::int32_t id, std::uint32_t flags, float rate,
                      float start, float blend, AnimCallback end);
};

// Animation exit rows {id, frame, kind, flag}; id -1 ends a table.
struct AIExitRow {
    std::int32_t id, frame, kind, flag;
};
// Drive factors by speed class of an animation; id -1 ends a table.
struct AIDriveRow {
    std::int32_t id;
    float factor[4];
};

class CAISkateState : public CAIState {
public:
    CAngle facingLimit; // per tick
    CAngle headingLimit;
    CAngle pivotBand{kAnglePi / 6};
    CAngle pivotStep{4 * kAngleDegree};
    float fastFactor = 0.4f;
    float slowFactor = 0.11f;

    // The process-wide speed values of the skating states, per tick.
    static float s_referenceTopSpeed;
    static float s_hardBraking;
    static float s_softBraking;
    static float s_hardAcceleration;

    CAISkateState(std::uint32_t flags, AnimCallback end, float rate, std::uint8_t locomotion);

    void Aim(CAIStateMachine& m) override;
    void Enter(CAIStateMachine& m) override;
    void Exit(CAIStateMachine& m) override;
    void PlayAnim(CAIStateMachine&, std::int32_t, std::uint32_t, float, float, float, AnimCallback,
                  AIMoveCallback) override {}
    bool Refresh(CAIStateMachine&) override { return false; }
    void StartAnim(CAIStateMachine& m, std::int32_t id, float start, float blend) override;
    virtual float GetBrakeDecel(const CAIObject* actor, float frames);
    virtual std::int32_t ChooseAnim(CAIStateMachine& m) = 0;
    virtual float GetStartFrame(CAIStateMachine&) { return 0; }

    bool RestartIfChanged(CAIStateMachine& m);
    float GetBrakeDecelForMode(const CAIObject* actor, int mode, float frames) const;
    float GetSkateAccel(const CAIStateMachine& m) const;
    bool IsFast(const CAIStateMachine& m) const;
    bool IsSlow(const CAIStateMachine& m) const;
    static float GetAnimRate(const CAIObject* actor, bool capture);
    CAngle PivotFacingStep(CAIStateMachine& m) const;
    // From the tuning record's speeds: the higher of the two sides' top
    // skating speeds as the reference, and the braking derived from it.
    static void SetSpeedConstants();
    // The values from a given reference (55.0 before the first setting).
    static void SetReference(float reference);
};

// The puck-near flag of the control record, with hysteresis.
void AI_UpdatePuckNearFlag(CAIObject* actor);
// The skating step, held inside the rink unless the actor is on a path.
void AI_StepWithRinkClamp(CAIStateMachine& m);
bool AI_IsExitTablePassed(const AICurrentAnim& current, const AIExitRow* table, float blend);
float AI_LookupDriveFactor(const AIDriveRow* table, std::int32_t id, int speedClass);
bool AI_IsAngleNegative(CAngle a);

// One object per state class; its constructor stores it, its destructor
// clears it.
template <class T> class CStateSingleton {
public:
    static T* Get() { return static_cast<T*>(s_self); }

protected:
    CStateSingleton() { s_self = this; }
    ~CStateSingleton() { s_self = nullptr; }
    CStateSingleton(const CStateSingleton&) = delete;
    CStateSingleton& operator=(const CStateSingleton&) = delete;

private:
    static inline CStateSingleton* s_self = nullptr;
};

// Plays animations requested from outside.
class CPlayAnimState : public CAIState, public CStateSingleton<CPlayAnimState> {
public:
    void Aim(CAIStateMachine&) override {}
    void Update(CAIStateMachine&) override {}
    void Move(CAIStateMachine& m) override;
    void PlayAnim(CAIStateMachine& m, std::int32_t id, std::uint32_t flags, float rate, float start,
                  float blend, AnimCallback end, AIMoveCallback move) override;
    bool Refresh(CAIStateMachine&) override { return false; }
    std::uint8_t IsLocomotion() const override { return 0; }
};

// The idle choice when the body must turn about.
class CPivotState : public CAISkateState, public CStateSingleton<CPivotState> {
public:
    CPivotState() : CAISkateState(0x10, nullptr, 1.0f, 1) {}
    void Aim(CAIStateMachine& m) override;
    void Update(CAIStateMachine& m) override;
    void Move(CAIStateMachine& m) override;
    bool Refresh(CAIStateMachine& m) override { return RestartIfChanged(m); }
    std::int32_t ChooseAnim(CAIStateMachine& m) override;
};

// The idle state of goalies.
class CGoalieIdleState : public CAISkateState, public CStateSingleton<CGoalieIdleState> {
public:
    CGoalieIdleState() : CAISkateState(0x10, nullptr, 1.0f, 0) {}
    void Aim(CAIStateMachine& m) override;
    void Enter(CAIStateMachine& m) override;
    void Update(CAIStateMachine& m) override;
    void Move(CAIStateMachine& m) override;
    std::int32_t ChooseAnim(CAIStateMachine& m) override;
    float GetStartFrame(CAIStateMachine& m) override;
};

// A slow or gliding skater turns about on the spot into backward skating.
class CBackStartState final : public CAISkateState, public CStateSingleton<CBackStartState> {
public:
    CBackStartState();
    void Enter(CAIStateMachine& m) override;
    void Update(CAIStateMachine& m) override;
    void Move(CAIStateMachine& m) override;
    std::int32_t ChooseAnim(CAIStateMachine& m) override;
    CAngle StoredHeading(int handle) const;

    void VisitActorData(DataVisit visit, void* context) override {
        visit(context, m_storedHeading, sizeof m_storedHeading);
    }

private:
    CAngle m_storedHeading[47] = {};
};

// A moving skater stops hard and pivots into backward skating.
class CStopTurnState final : public CAISkateState, public CStateSingleton<CStopTurnState> {
public:
    CStopTurnState();
    void Enter(CAIStateMachine& m) override;
    void Update(CAIStateMachine& m) override;
    void Move(CAIStateMachine& m) override;
    std::int32_t ChooseAnim(CAIStateMachine& m) override;
    static float GetStopTicks(CAIStateMachine& m);
    static bool CanStop(CAIStateMachine& m);
    float Rate(int handle) const;

    void VisitActorData(DataVisit visit, void* context) override {
        visit(context, m_rate, sizeof m_rate);
    }

private:
    float m_rate[47] = {};
};

// A moving skater turns its body through the animation into backward skating.
class CBackTransitionState final : public CAISkateState,
                                   public CStateSingleton<CBackTransitionState> {
public:
    CBackTransitionState();
    void Enter(CAIStateMachine& m) override;
    void Update(CAIStateMachine& m) override;
    void Move(CAIStateMachine& m) override;
    std::int32_t ChooseAnim(CAIStateMachine& m) override;
    CAngle FacingStep(int handle) const;
    CAngle TurnRate(int handle) const;

    void VisitActorData(DataVisit visit, void* context) override {
        visit(context, m_facingStep, sizeof m_facingStep);
        visit(context, m_turnRate, sizeof m_turnRate);
    }

private:
    CAngle m_facingStep[47] = {};
    CAngle m_turnRate[47] = {};
};

// A skater skating backward turns; his facing stays opposite his heading.
class CBackTurnState final : public CAISkateState, public CStateSingleton<CBackTurnState> {
public:
    CBackTurnState() : CAISkateState(0x10, nullptr, 1.0f, 1) {}
    void Enter(CAIStateMachine& m) override;
    void Update(CAIStateMachine& m) override;
    void Move(CAIStateMachine& m) override;
    std::int32_t ChooseAnim(CAIStateMachine& m) override;
};

// A goalie skates to a position.
class CGoalieSkateState final : public CAISkateState, public CStateSingleton<CGoalieSkateState> {
public:
    CGoalieSkateState() : CAISkateState(0x10, nullptr, 1.0f, 0) {}
    void Update(CAIStateMachine& m) override;
    void Move(CAIStateMachine& m) override;
    std::int32_t ChooseAnim(CAIStateMachine& m) override;
    float GetStartFrame(CAIStateMachine& m) override { return StartFrameOf(m); }

private:
    static float StartFrameOf(const CAIStateMachine& m);
};

// Skating below 25, steered by turning animations.
class CSlowSkateState final : public CAISkateState, public CStateSingleton<CSlowSkateState> {
public:
    CSlowSkateState() : CAISkateState(0, nullptr, 1.0f, 1) {}
    void Enter(CAIStateMachine& m) override;
    void Update(CAIStateMachine& m) override;
    void Move(CAIStateMachine& m) override;
    bool Refresh(CAIStateMachine& m) override;
    std::int32_t ChooseAnim(CAIStateMachine& m) override;
    static bool CanEnter(CAIStateMachine& m);
    static bool IsStraightAnim(std::int32_t id);
    CAngle StoredHeading(int handle) const;

    void VisitActorData(DataVisit visit, void* context) override {
        visit(context, m_storedHeading, sizeof m_storedHeading);
    }

private:
    CAngle m_storedHeading[47] = {};
};

// A sharp turn at speed: its rate and braking by speed band.
class CSharpTurnState final : public CAISkateState, public CStateSingleton<CSharpTurnState> {
public:
    CSharpTurnState();
    void Enter(CAIStateMachine& m) override;
    void Update(CAIStateMachine& m) override;
    void Move(CAIStateMachine& m) override;
    bool Refresh(CAIStateMachine& m) override;
    std::int32_t ChooseAnim(CAIStateMachine& m) override;
    static bool IsPastTurnStart(CAIStateMachine& m);
    static bool CanTurn(CAIStateMachine& m);
};

// Skating backward: the back points along the desired heading.
class CSkateBackwardState final : public CAISkateState,
                                  public CStateSingleton<CSkateBackwardState> {
public:
    CSkateBackwardState() : CAISkateState(0x10, nullptr, 1.0f, 1) {}
    void Update(CAIStateMachine& m) override;
    void Move(CAIStateMachine& m) override;
    bool Refresh(CAIStateMachine& m) override { return RestartIfChanged(m); }
    std::int32_t ChooseAnim(CAIStateMachine& m) override;
};

// A braking stop, mostly from backward skating and turns.
class CStopState final : public CAISkateState, public CStateSingleton<CStopState> {
public:
    CStopState();
    void Enter(CAIStateMachine& m) override;
    void Update(CAIStateMachine& m) override;
    void Move(CAIStateMachine& m) override;
    std::int32_t ChooseAnim(CAIStateMachine& m) override;
    static float GetStopTicks(CAIStateMachine& m);
    static bool IsLongStop(CAIStateMachine& m);
    float Rate(int handle) const; // the stop animation's rate

    void VisitActorData(DataVisit visit, void* context) override {
        visit(context, m_rate, sizeof m_rate);
    }

private:
    float m_rate[47] = {};
};

// The turn from backward to forward skating, spread over one animation.
class CTurnState final : public CAISkateState, public CStateSingleton<CTurnState> {
public:
    CTurnState();
    void Enter(CAIStateMachine& m) override;
    void Exit(CAIStateMachine& m) override;
    void Update(CAIStateMachine& m) override;
    void Move(CAIStateMachine& m) override;
    std::int32_t ChooseAnim(CAIStateMachine& m) override;
    float GetStartFrame(CAIStateMachine& m) override { return StartFrameOf(m); }
    static bool ShouldTurn(const CAIStateMachine& m);
    void SetupTurn(CAIStateMachine& m);
    float Direction(int handle) const;

    void VisitActorData(DataVisit visit, void* context) override {
        visit(context, m_direction, sizeof m_direction);
        visit(context, m_facingTurn, sizeof m_facingTurn);
        visit(context, m_turnRate, sizeof m_turnRate);
    }

private:
    static float StartFrameOf(const CAIStateMachine& m);
    float m_direction[47] = {};
    CAngle m_facingTurn[47] = {};
    CAngle m_turnRate[47] = {};
};

// A turn-about driven by the animation's own motion.
class CTurnAroundState final : public CAISkateState, public CStateSingleton<CTurnAroundState> {
public:
    CTurnAroundState() : CAISkateState(0, nullptr, 1.0f, 1) {}
    void Enter(CAIStateMachine& m) override;
    void Update(CAIStateMachine& m) override;
    void Move(CAIStateMachine& m) override;
    std::int32_t ChooseAnim(CAIStateMachine& m) override;
};

// Forward stride skating at speed, strides chained on the same foot.
class CSkateState final : public CAISkateState, public CStateSingleton<CSkateState> {
public:
    CSkateState();
    void Enter(CAIStateMachine& m) override;
    void Update(CAIStateMachine& m) override;
    void Move(CAIStateMachine& m) override;
    bool Refresh(CAIStateMachine& m) override { return RestartIfChanged(m); }
    std::int32_t ChooseAnim(CAIStateMachine& m) override;
    float GetStartFrame(CAIStateMachine& m) override { return StartFrameOf(m); }
    void UpdateSlowing(CAIObject* actor);
    std::int32_t FastTicks(int handle) const;
    bool IsSlowing(int handle) const;

    void VisitActorData(DataVisit visit, void* context) override {
        visit(context, m_fastTicks, sizeof m_fastTicks);
        visit(context, m_previousTop, sizeof m_previousTop);
        visit(context, m_slowing, sizeof m_slowing);
    }

private:
    static float StartFrameOf(const CAIStateMachine& m);
    std::int32_t m_fastTicks[47] = {};
    float m_previousTop[47] = {};
    std::uint8_t m_slowing[47] = {};
};

// Braking to a stop, ending in a glide or in slow skating.
class CBrakeState final : public CAISkateState, public CStateSingleton<CBrakeState> {
public:
    CBrakeState() : CAISkateState(0, nullptr, 1.0f, 1) {}
    void Update(CAIStateMachine& m) override;
    void Move(CAIStateMachine& m) override;
    bool Refresh(CAIStateMachine&) override { return false; }
    float GetBrakeDecel(const CAIObject* actor, float frames) override;
    std::int32_t ChooseAnim(CAIStateMachine& m) override;
    float GetStartFrame(CAIStateMachine&) override { return 0; }
    static bool IsFacingTarget(CAIStateMachine& m, CAngle* angle);
    static bool IsStopDone(CAIStateMachine& m);
};

// The default skating state: coasts and brakes, faces the order's target,
// plays idle glides at a drawn rate and hands over on a movement order.
class CGlideState final : public CAISkateState, public CStateSingleton<CGlideState> {
public:
    CGlideState();
    void Aim(CAIStateMachine& m) override;
    void Enter(CAIStateMachine& m) override;
    void Update(CAIStateMachine& m) override;
    void Move(CAIStateMachine& m) override;
    bool Refresh(CAIStateMachine& m) override;
    std::int32_t ChooseAnim(CAIStateMachine& m) override;
    float GetStartFrame(CAIStateMachine&) override { return 0; }
    float Rate(int handle) const;
    std::int32_t Countdown(int handle) const;

    void VisitActorData(DataVisit visit, void* context) override {
        visit(context, m_rate, sizeof m_rate);
        visit(context, m_countdown, sizeof m_countdown);
    }

private:
    float m_rate[47] = {};
    std::int32_t m_countdown[47] = {};
};

// The 17 singletons in their creation order; false when one cannot be
// allocated (those made stay, and the teardown deletes them).
bool AI_CreateBehaviourStates();
void AI_DestroyBehaviourStates();
// The test hook of a failed creation: the n-th state allocation from now
// fails (0 none).
void AI_FailStateAllocationAfter(int n);

// The action step of a skating actor whose action byte is set.
void AI_RunAction(CAIObject* actor);
