// Cameras and view ports of the render layer: a view port is a rectangle of
// the screen with its depth range and camera; beginning it clears it when
// asked to.
#pragma once

#include "lib/platform/math/matrix.h"

#include <cstdint>

class CRenderCamera {
public:
    CRenderCamera();
    // Stores the transform and its inverse.
    void SetTransform(const CFMatrix4& transform);
    const CFMatrix4& GetTransform() const { return transform_; }
    const CFMatrix4& GetInverse() const { return inverse_; }

private:
    CFMatrix4 transform_;
    CFMatrix4 inverse_;
};

class CRenderViewPort {
public:
    // Pixels of the screen, near and far planes in world units.
    CRenderViewPort(float x, float y, float width, float height, float nearPlane, float farPlane);

    void SetCamera(CRenderCamera* camera) { camera_ = camera; }
    CRenderCamera* GetCamera() const { return camera_; }
    void SetClear(bool clear, std::uint32_t colour) {
        clear_ = clear;
        clearColour_ = colour;
    }

    // Makes the view port current on the device, clearing it when its clear
    // flag is set; nothing happens outside a frame.
    void Begin();
    void End();

    float GetNear() const { return near_; }
    float GetFar() const { return far_; }

private:
    float x_, y_, width_, height_;
    float near_, far_;
    CRenderCamera* camera_ = nullptr;
    bool clear_ = true;
    std::uint32_t clearColour_ = 0xFF000000;
};
