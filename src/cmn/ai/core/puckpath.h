// The predicted path of the loose puck: simulated each tick for the next 61
// ticks against a simple rink (goal mouths, nets, boards and round corners),
// one predicted position per tick ahead.
#pragma once

#include "lib/platform/math/vector.h"

#include <cstdint>

class CPuckPath {
public:
    static constexpr int kSlots = 60;

    // The last boundary hit.
    struct Hit {
        CFVector3 point{0, 0, 0};
        CFVector3 normal{0, 0, 0}; // back into the rink
        CFVector3 tangential{0, 0, 0};
        float tangentialSpeed = 0;
        float normalSpeed = 0; // positive into the boundary
        float time = 0;        // ticks from the start of the span
    };

    // From the puck's position and velocity over span ticks (61 each tick).
    static void Update(const float position[3], const float velocity[3], float span);
    // Slot min(n, 59), clamped to the rink's surroundings; y 0 unless kept.
    static CFVector3 GetPosition(int n, bool keepHeight);
    static const Hit& LastHit();
    static std::int32_t Recursions();
    // Every slot at the origin (a new match).
    static void Clear();

private:
    static void Simulate(CFVector3 position, CFVector3 velocity, float span);
};
