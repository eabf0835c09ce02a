// The camera the scene draws from. The camera system, which sits above the
// scene, hands its eye, target and lens down once per frame in the frame's
// "CameraUpdate" step; the frame render only reads the record and never asks
// the cameras.
#pragma once

#include "lib/platform/math/matrix.h"
#include "lib/platform/math/vector.h"

#include <cstdint>

struct SceneCameraView {
    CFMatrix4 transform = g_IdentityMatrix; // camera to world, translation in the fourth row
    CFVector3 position{0, 2000, -3000};     // rink units
    CFVector3 target{0, 0, 0};
    float halfFov = 0.5235988f; // radians, half the vertical angle
    std::uint8_t farFocusValid = 0;
    std::uint8_t nearFocusValid = 0;
    float focusDistance = 0, farFocus = 0, nearFocus = 0;
    float roll = 0;
    std::int32_t viewNumber = 0; // the camera's view 0..26; the replay marker's colour
};

// A view looking from the position at the target, y up (straight up or down:
// the view's x axis is the world's).
SceneCameraView SCENECAM_LookAt(const CFVector3& position, const CFVector3& target, float halfFov);
// The camera system's frame hand-over; the view before the first is the
// default record.
void RENDER_SetCameraView(const SceneCameraView& view);
const SceneCameraView& RENDER_GetCameraView();
void RENDER_ResetCameraView();
