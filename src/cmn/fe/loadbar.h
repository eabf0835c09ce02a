// The loading bar shown over the window snapshot while a match loads: its
// placement on the 640 x 480 reference screen. Drawing joins it when the
// graphics library's frame and quad services exist.
#pragma once

#include <cstdint>

struct LoadBarPlacement {
    float width;
    float height;
    float centreX;
    float centreY;
    std::uint32_t unused;
    std::uint32_t turn; // 1: turned a quarter turn in the screen plane
};

constexpr LoadBarPlacement kLoadBarDefaultPlacement{208.0f, 28.0f, 320.0f, 240.0f, 0, 1};
constexpr LoadBarPlacement kLoadBarStartPlacement{173.6f, 27.2f, 318.4f, 282.8f, 0, 1};
constexpr LoadBarPlacement kLoadBarSecondPlacement{171.2f, 25.6f, 319.2f, 424.8f, 0, 0};

class CLoadBarCircle {
public:
    static void Init();
    static void Shutdown();
    static CLoadBarCircle* Get(); // null when there is none
    // A null placement changes nothing; without an instance nothing happens.
    static void SetPlacement(const LoadBarPlacement* placement);

    const LoadBarPlacement& Placement() const { return placement_; }

private:
    LoadBarPlacement placement_ = kLoadBarDefaultPlacement;
};
