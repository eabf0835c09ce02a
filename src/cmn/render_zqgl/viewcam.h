// The scene's view camera record: what the cameras above the scene hand
// down each frame (eye, target, lens). The frame render reads it; the scene
// never calls the cameras.
#pragma once

#include "lib/platform/math/matrix.h"

#include <cstdint>

struct RenderViewCamera {
    CFMatrix4 transform = g_IdentityMatrix; // rows right, up, forward, position
    float eye[3] = {0, 2000, -3000};
    float target[3] = {0, 0, 0};
    float fov = 0.5235988f; // vertical half-angle, radians
    float roll = 0;
    std::int32_t updates = 0; // hand-overs since the last reset
};

// Stores the camera and gives the scene's render camera its transform (when
// the render start-up made one).
void RENDER_SetViewCamera(const CFMatrix4& transform, const float eye[3], const float target[3],
                          float fov, float roll);
const RenderViewCamera& RENDER_GetViewCamera();
void RENDER_ResetViewCamera();
