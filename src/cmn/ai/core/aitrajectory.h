// An actor's kinematic state: position, velocity, facing, heading and speed,
// pushed into the transform target that the scene draws and replays record.
#pragma once

#include "lib/anim/trajectory.h"
#include "lib/platform/core/classcast.h"
#include "lib/platform/core/fieldtable.h"
#include "lib/platform/math/angle.h"
#include "lib/platform/math/vector.h"
#include "lib/platform/threads/timesource.h"

#include <cstdint>

class CStateVisitor;

// Game-timer units per simulation tick.
constexpr std::int32_t AITRAJ_TICK_UNITS = 330;

class CAITrajectory : public CTrajectoryController {
public:
    // The class bits of the kinds below, for CLASS_cast.
    enum : std::uint8_t { kClass = 0, kSkel = 0x1, kPuck = 0x2, kNet = 0x4 };
    std::uint8_t classes = 0; // one bit per class built, set by the constructors

    CAITrajectory(std::int32_t handle, CTimeSource* clock);
    ~CAITrajectory() override;

    virtual void Attach(CTrajectory* target);
    virtual void Detach();
    // At the start of a tick: the controller's step, then the previous
    // values from the current ones.
    virtual void BeginStep();
    virtual void WriteState();
    virtual void Refresh();
    // Places the target's matrix for a frame drawn `ticks` ahead of the
    // simulation (negative: behind it, between the last two ticks); only
    // the drawn matrix changes. The moving kinds supply it.
    virtual void Interpolate(float ticks) { (void)ticks; }
    virtual void WriteFacing();
    virtual void Reset();
    virtual void WriteMatrix();
    virtual void Describe(CStateVisitor* visitor);
    virtual void Init();
    virtual void CreateFieldTable();
    virtual void DestroyFieldTable();
    void OnDetach() override {}

    // Position, previous position, both velocities and the stamp into the
    // target, which is then valid.
    void WriteTarget();

    // Kinematics; the x/z velocity follows heading and speed.
    void UpdateVelocity();
    void SetVelocity(const CFVector3& v);
    void SetSpeed(float s);
    void SetHeading(CAngle h);
    void SetHeadingAndSpeed(float s, CAngle h);
    void AddSpeed(float d); // never below 0
    void LimitSpeed(float m);
    void TurnHeading(CAngle d);
    void ApplyHeadingRate();
    void HeadingToFacing();
    // The kinematic step; it takes the controller slot of the same name, so
    // the AI drives these controllers through BeginStep, not the frame
    // loop's trajectory passes.
    void Step() override;
    bool TakesHookPasses() const override { return false; }
    void Translate(const CFVector3& d); // a negative height becomes 0
    void AddXZ(float dx, float dz);
    void SetPosition(float x, float z); // velocities cleared
    void SetPosition3(float x, float y, float z);
    void SetPositionVec(const CFVector3& p); // position only
    void SetHeight(float y);

    CFVector3 position{0, 0, 0};
    CFVector3 previousPosition{0, 0, 0};
    CFVector3 velocity{0, 0, 0};
    CFVector3 previousVelocity{0, 0, 0};
    CAngle facing{0};
    CAngle previousFacing{0};
    CAngle spareAngle{0};
    CAngle heading{0};
    CAngle headingRate{0};
    float speed = 0;
    std::int32_t stamp = 0;
    std::int32_t handle = 0;
    CTimeSource* clock = nullptr;
    FieldTableReg* fieldTable = nullptr;

    // The clock's tick count; 0 without a clock.
    std::int32_t TickCount() const;

    // The actor's world transform as the scene places him: the drawn matrix
    // of his target; null while he has none.
    virtual const CFMatrix4* WorldTransform() const {
        return trajectory ? &trajectory->output : nullptr;
    }

protected:
    // The drawn matrix: rotation q placed at `at`; nothing without a target.
    void WriteOutput(const CFQuaternion& q, const CFVector3& at) const;
    static CFMatrix4 MatrixAt(const CFQuaternion& q, const CFVector3& at);
};
