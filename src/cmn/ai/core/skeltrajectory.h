// The trajectory of an actor with a skeleton: the motion its current
// animation wants (the drive), the root bone posed at the actor's position
// and facing, and the world positions of the bones of its current pose.
#pragma once

#include "cmn/ai/core/aitrajectory.h"
#include "lib/platform/math/vector.h"

#include <cstdint>

class CAnimRequest;

class CSkelTrajectory : public CAITrajectory {
public:
    static constexpr std::uint8_t kClass = kSkel;
    explicit CSkelTrajectory(int handle, CTimeSource* clock = nullptr, float scale = 1.0f);
    ~CSkelTrajectory() override;

    void Attach(CTrajectory* target) override;
    void Reset() override;
    void WriteMatrix() override;
    // Draws the figure `ticks` from the last tick: back along its last step
    // and turn, or on along its velocity, as the display root of its figure
    // (and the drawn matrix of a target). The pose the simulation reads, and
    // what it was last posed at, stay as the tick left them.
    void Interpolate(float ticks) override;
    void Describe(CStateVisitor* visitor) override;
    void Init() override;
    void CreateFieldTable() override;
    void DestroyFieldTable() override;

    // Each returns whether a drive is captured and does nothing without one.
    bool CaptureAnimMotion();
    bool ApplyAnimTurn();
    bool ApplyAnimHeadingOnly();
    bool ApplyAnimSpeed();
    bool ApplyAnimHeading();
    bool ApplyAnimMotion();
    float GetDriveSpeed() const { return driveCaptured ? driveSpeed : 0.0f; }
    CAngle GetDriveHeadingOffset() const {
        return driveCaptured ? driveHeadingOffset : CAngle(0.0f);
    }
    void SetDriveSecondAngle(CAngle a);
    void SetDriveHeadingOffset(CAngle a);
    void SetDriveSpeed(float s);

    // Whether the animation part plays an animation now.
    bool HasCurrentAnim() const;
    // The world position of a bone probe of the current pose; the actor's
    // own spot while he has no figure. Probe 28 is the puck bone, 22 and 23
    // the hands.
    void GetBonePosition(int bone, CFVector3* out);
    // The same on the given side.
    void GetBonePosition(int probe, CFVector4* out, int side) const;

    // Roots the pose at the point and facing (the skeleton's root bone and
    // the scene target); a no-op while both already hold them.
    void ApplyPose(const CFVector3& at, CAngle facingAt) const;
    void InvalidatePose();
    // A figure has no target in play: his transform is where his root was
    // last placed, in the tick or between ticks for a frame.
    const CFMatrix4* WorldTransform() const override;
    // The pose restarts: the part's pose sampled and posed at no time yet,
    // and the next ApplyPose writes.
    void ResetPoseTimes();

    CAnimRequest* animPart = nullptr; // set by the owner
    CAngle driveTurn{0.0f};
    CAngle driveSecondAngle{0.0f};
    CAngle driveHeadingOffset{0.0f};
    float driveSpeed = 0;
    float scale = 1.0f;
    std::int32_t driveCaptured = 0;
    // What the root was last posed at; bone readers pose it on demand.
    mutable CFVector3 posedPosition{-1, -1, -1};
    mutable CAngle posedFacing{0.0f};
    // Presentation reads it; the simulation never does, so it is not walked.
    mutable CFMatrix4 placed = g_IdentityMatrix;
    mutable bool hasPlaced = false;
    FieldTableReg* skelFieldTable = nullptr;

    // Read by the collision tests.
    float bodyRadius = 0.0f; // rink units
    std::int32_t side = 0;   // the probes' side: 1 for a left-handed stick

private:
    void Place(const CFQuaternion& q, const CFVector3& at) const;
};

// Every skating actor's (handles 0..40) ResetPoseTimes.
void AI_ResetPoseTimes();
