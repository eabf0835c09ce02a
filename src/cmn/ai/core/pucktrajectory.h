// The puck's trajectory: its physical constants, its three-dimensional
// orientation, and the free flight of a loose puck one tick at a time
// (gravity, bounces on the ice, ice friction, spin, wobble and righting).
#pragma once

#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/lineartable.h"
#include "lib/platform/math/quaternion.h"

#include <cstdint>

class CPuckTrajectory : public CAITrajectory {
public:
    static constexpr std::uint8_t kClass = kPuck;
    // The tilt and spin of the puck: the drawn orientation is the base
    // orientation turned by a wobble about a horizontal axis.
    struct Orientation {
        CFQuaternion orientation{0, 0, 0, 1};
        CFQuaternion previous{0, 0, 0, 1};
        CFQuaternion base{0, 0, 0, 1};
        CFVector3 spin{0, 0, 0}; // axis x angle per tick
        CAngle wobblePhase{0.0f};
        CAngle wobbleRate{0.0f};
        CAngle wobbleTilt{0.0f};
        CFVector3 extent{12, 4, 12}; // half sizes of the tilted puck's box
        CFVector3 previousExtent{12, 4, 12};
        std::uint8_t onIce = 1;
        std::uint8_t bounced = 0; // reached the ice during the last flight step
    };

    // A moving puck: position, velocity, horizontal speed and heading.
    struct Motion {
        CFVector3 position;
        CFVector3 velocity;
        float speed;
        CAngle heading;
    };

    CPuckTrajectory(std::int32_t handle, CTimeSource* clock);
    ~CPuckTrajectory() override;

    void BeginStep() override;
    void WriteState() override {}
    void WriteFacing() override;
    void Reset() override;
    void WriteMatrix() override;
    // Between the last two ticks the position and the target's last two
    // rotations are blended; ahead of the last tick the puck flies on.
    void Interpolate(float ticks) override;
    void Describe(CStateVisitor* visitor) override;
    void Init() override;
    void CreateFieldTable() override;
    void DestroyFieldTable() override;

    // One tick of free flight; heading and speed follow the new velocity.
    void StepFlight();
    // After a bounce on the boards, a net or a player.
    void UpdateTumble(bool flatBounce);
    void LayFlat() { SettleFlat(1.0f, state); }
    // The ice gets slower as the period goes on.
    void SetIceDrag(float seconds, float periodLength);

    // The flight of time t (ticks) of a puck with the given motion and
    // orientation, written back into both.
    void Fly(float t, Motion& m, Orientation& o) const;
    void Slide(float t, Motion& m, const Orientation& o) const;
    static void Spin(float t, Orientation& o);
    // Turns the puck's faces toward the ice by at most 25 degrees per tick.
    static void SettleFlat(float t, Orientation& o);
    static CFVector3 Extent(const CFQuaternion& q);

    float gravity = 0; // negative
    float iceFriction = 0;
    float iceDrag = -0.3f;
    float iceRestitution = 0;
    std::int32_t savedVisibility = 0;
    float halfWidth = 12.0f;
    float halfThickness = 4.0f;
    Orientation state;
    std::uint8_t tablesBuilt = 0;
    CLinearTable wobbleTiltTable;
    CLinearTable wobbleRateTable;
    CLinearTable flipRateTable;
    CFVector3 contactPoint{0, 0, 0};
    float contactWeight = -1.0f;
    float tumbleSpeedLimit = 55.0f;
    FieldTableReg* puckFieldTable = nullptr;

private:
    void BuildTables();
};
