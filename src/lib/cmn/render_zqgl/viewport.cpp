#include "lib/cmn/render_zqgl/viewport.h"

#include "lib/cmn/render_zqgl/render.h"
#include "sys/gfx_device.h"

CRenderCamera::CRenderCamera() {
    transform_.Identity();
    inverse_.Identity();
}

void CRenderCamera::SetTransform(const CFMatrix4& transform) {
    transform_ = transform;
    inverse_ = transform;
    // A singular transform keeps the identity as its inverse.
    if (!inverse_.Invert())
        inverse_.Identity();
}

CRenderViewPort::CRenderViewPort(float x, float y, float width, float height, float nearPlane,
                                 float farPlane)
    : x_(x), y_(y), width_(width), height_(height), near_(nearPlane), far_(farPlane) {}

void CRenderViewPort::Begin() {
    sys::GfxDevice* device = CRender::GetDevice();
    if (device == nullptr || !CRender::IsInFrame())
        return;
    const sys::GfxViewport viewport{std::uint32_t(x_ < 0 ? 0 : x_),
                                    std::uint32_t(y_ < 0 ? 0 : y_),
                                    std::uint32_t(width_ < 0 ? 0 : width_),
                                    std::uint32_t(height_ < 0 ? 0 : height_),
                                    0.0f,
                                    1.0f};
    device->SetViewport(&viewport);
    if (clear_)
        device->Clear(0, nullptr, sys::gfx::CLEAR_TARGET | sys::gfx::CLEAR_ZBUFFER, clearColour_,
                      1.0f, 0);
}

void CRenderViewPort::End() {}
