// The 13 player indicator lights of the scene: which are shown and whom
// each follows. Their drawing comes with the indicators' renderer.
#pragma once

#include <cstdint>

class CHRIndicator {
public:
    // Sets the light up for an actor: its source record, the bars and their values.
    void Set(const void* source, int actor, int bars, int barMode, float bar1, float bar2);

    std::uint8_t enabled = 0;
    const void* source = nullptr;
    std::int32_t actor = -1;
    std::int32_t bars = 0;
    std::int32_t barMode = 0;
    float bar1 = 0, bar2 = 0;
};

class CHRIndicators {
public:
    static constexpr int kCount = 13;
    CHRIndicator entries[kCount];

    // The scene's indicators; they exist from the render start-up on.
    static CHRIndicators& Get();
    static void Reset();
};
