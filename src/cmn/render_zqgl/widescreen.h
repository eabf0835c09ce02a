// The letterbox bars of replays: a height in screen pixels that rises or
// falls toward a target at a rate (pixels per second).
#pragma once

#include <cstdint>

struct CWideScreenFader {
    std::int32_t state = 0; // 0 idle, 1 rising, 2 falling
    float target = 0;
    float current = 0;
    float rate = 0;

    void Start(float target, float rate);
    // Once per rendered frame; a rate of 0 jumps to the target.
    void Update(float dt);
};

// The replay bars' height and fade time.
constexpr float WIDESCREEN_HEIGHT = 60.0f;
constexpr float WIDESCREEN_RATE = 60.0f / 0.7f;
