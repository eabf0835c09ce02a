// The nets' kinematics: each stands on its goal line and, once knocked off,
// slides back toward its end boards, turning slowly, until friction stops it.
// Also the net's floor outline and goal-mouth test used by the puck code.
#pragma once

#include "cmn/ai/core/aitrajectory.h"
#include "lib/platform/math/matrix.h"
#include "lib/platform/math/vector.h"

#include <cstdint>

class CNetTrajectory : public CAITrajectory {
public:
    static constexpr std::uint8_t kClass = kNet;
    CNetTrajectory(std::int32_t handle, CTimeSource* clock);
    ~CNetTrajectory() override;

    void WriteState() override {}
    void WriteMatrix() override;
    // Between the last two ticks the position and facing are blended; ahead
    // of the last tick a sliding net slides and turns on.
    void Interpolate(float ticks) override;
    // The net model's placement: the rotation by the facing about y, its
    // origin 8 behind the trajectory's position. The drawn net and its
    // collision volume both follow it.
    CFMatrix4 ModelMatrix() const;
    void Init() override;

    // A knocked-off net's step; nothing while it rests.
    void Update() override;
    // On its goal line: the first net (handle 44) at the negative end
    // facing +z, the second at the positive end facing -z; at rest.
    void ResetToGoalLine(bool secondNet);
    // Local x/z of the net frame to the rink, as the model is drawn (the
    // model's origin lies 8 behind the trajectory's position).
    CFVector3 LocalToRink(float x, float z) const;
    // The same with the sine and cosine of the net's facing given (MATH_sin
    // and MATH_cos of it), for callers that place many points at once.
    CFVector3 LocalToRink(float x, float z, float s, float c) const;

private:
    // The target's matrix of a net at `at` with facing f.
    void WriteMatrixAt(const CFVector3& at, CAngle f);
    static CFMatrix4 ModelMatrixAt(const CFVector3& at, CAngle f);
};

// The net's floor outline in the rink: 16 points, the last edge (15 to 0)
// being the goal mouth, and the outward normal of the mouth.
struct NetOutline {
    static constexpr int kPoints = 16;
    CFVector3 points[kPoints];
    CFVector3 centre;
    CFVector3 mouthNormal;

    void Build(const CNetTrajectory& net);
    // The first outline edge (i to i+1) the x/z segment a-b crosses, or -1;
    // with an open mouth only the 15 frame edges count.
    int CrossOutline(const CFVector3& a, const CFVector3& b, bool openMouth) const;
    // The move from -> to points into the net and passes the mouth edge
    // between the posts below the crossbar.
    bool PuckCrossedGoalLine(const CFVector3& from, const CFVector3& to) const;
};

// Two x/z segments straddle each other (both orientation products at most 0).
bool AIUTIL_SegmentsCross(const CFVector3& a, const CFVector3& b, const CFVector3& c,
                          const CFVector3& d);
