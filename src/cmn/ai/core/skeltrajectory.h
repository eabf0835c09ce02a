// The skeleton trajectory of an actor, in the least form the collision tests
// read: the actor's pose index, where it is and was this tick, its body
// radius and the pose's bone positions.
#pragma once

#include "lib/platform/math/vector.h"

#include <cstdint>

class CSkelTrajectory {
public:
    explicit CSkelTrajectory(int handle) : handle(handle) {}

    // The world position of a bone probe of the actor's current pose on the
    // given side; the zero vector when the actor has no pose.
    void GetBonePosition(int probe, CFVector4* out, int side) const;

    std::int32_t handle; // the actor's handle, its animated-part index
    CFVector3 position{0, 0, 0};
    CFVector3 previousPosition{0, 0, 0};
    float bodyRadius = 0.0f; // rink units
    std::int32_t side = 0;   // the probes' side: 1 for a left-handed stick
};
