// The loading bar shown over the window snapshot while a match loads: a
// white-framed black field in which a textured strip scrolls sideways. Its
// placement is given on the 640 x 480 reference screen and scaled to the
// screen; a cooperative task draws it every 2 timer ticks while the loading
// code waits.
#pragma once

#include "lib/platform/matrix.h"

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

// The bar's own 208 x 28 units, centred on the origin, to the screen of the
// given size: scaled to the placement, turned, moved to its centre.
void LOADBAR_ComputeTransform(CFMatrix4* out, const LoadBarPlacement& placement, float screenWidth,
                              float screenHeight);

class CLoadBarCircle {
public:
    static constexpr float kScrollSpeed = 0.1f;

    // The screen size is the graphics library's at the time of the call.
    static void Init(float screenWidth, float screenHeight);
    static void Shutdown();
    static CLoadBarCircle* Get(); // null when there is none
    static void Start(const LoadBarPlacement* placement);
    // A null placement changes nothing; without an instance nothing happens.
    static void SetPlacement(const LoadBarPlacement* placement);
    static void StopDrawing();
    static std::int32_t DrawTask(std::int32_t argument, std::int32_t lateness);

    const LoadBarPlacement& Placement() const { return placement_; }
    const CFMatrix4& Transform() const { return transform_; }
    float ScrollOffset() const { return scrollOffset_; }
    std::uint32_t Frames() const { return frames_; }

private:
    CLoadBarCircle(float screenWidth, float screenHeight);
    void DrawFrame();

    float screenWidth_;
    float screenHeight_;
    LoadBarPlacement placement_ = kLoadBarDefaultPlacement;
    CFMatrix4 transform_;
    float scrollOffset_ = 0.0f; // 0 up to but not including 256
    std::uint32_t frames_ = 0;
};
