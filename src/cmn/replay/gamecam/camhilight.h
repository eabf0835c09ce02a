// Timed zoom highlights of the gameplay camera: a highlight narrows the
// row's field of view by its type's factor, holds it for its countdown
// (camera-clock units, 10000 a second), then blends back and calls its
// release callback. Display only.
#pragma once

#include <cstdint>

using CamHilightCallback = void (*)(void* argument);

class CamHilight {
public:
    std::int32_t type = 0; // 1..7; 0 once destroyed
    CamHilightCallback callback = nullptr;
    void* argument = nullptr;
    std::int32_t countdown = -1; // camera-clock units
    float baseFov = 0;           // the row's base field of view at creation
    std::int32_t row = 0;
};

// A highlight of type 1..7 on a row that shows the gameplay camera, has none
// and is not held by the pause menu; null otherwise. Applied at once.
CamHilight* CM_CreateHighlight(std::int32_t row, std::int32_t type, CamHilightCallback callback,
                               void* argument);
// The scripts' highlight on row 0: null when the type obeys the highlight
// preference and the preference is off.
CamHilight* CM_HighlightByScript(std::int32_t type, CamHilightCallback callback, void* argument);
// Row 0 to the chosen gameplay view (as the gameplay coverage does), with
// highlight 6 (whatever the preference) and its target blending to the
// presentation point over 120 rig units. The highlight, null when refused.
CamHilight* CM_CoverageHighlight();
// The row's highlight, null when none.
CamHilight* CM_GetHighlight(std::int32_t row);
// The gameplay camera's per-frame share: the countdown runs down by the
// elapsed camera-clock units; at 0 or below the highlight ends.
void CM_HighlightTick(std::int32_t row, std::int32_t elapsed);
// Ends the row's highlight (its callback runs, the view blends back).
void CM_DestroyHighlight(std::int32_t row);
// Forgets every highlight without a callback (the camera reset).
void CM_ResetHighlights();
