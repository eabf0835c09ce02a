// The screen camera: maps a fixed virtual screen (mode 0: 640 x 480, mode
// 1: the 574 x 450 safe area at 25, 15) onto a view port, for the 2D layer
// and the pause menu.
#pragma once

#include <cstdint>

class CRenderCamera;
class CRenderViewPort;

struct ScreenCamState {
    CRenderCamera* camera = nullptr;
    CRenderViewPort* viewPort = nullptr;
    float width = -1.0f, height = -1.0f; // the virtual screen
    std::int32_t iwidth = 1, iheight = 1;
    float scaleX = 1, scaleY = 1, invScaleX = 1, invScaleY = 1;
    std::int32_t mode = 2; // 2 none
};

// Takes the mode (0 or 1; others keep no size) and makes the camera.
void SCREENCAM_Begin(int mode);
// Scales the virtual screen onto the view port and gives it the camera.
void SCREENCAM_Apply(CRenderViewPort* viewPort);
// Frees the camera and resets; harmless when repeated.
void SCREENCAM_End();
const ScreenCamState& SCREENCAM_State();
