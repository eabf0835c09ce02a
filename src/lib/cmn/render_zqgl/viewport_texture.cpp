// A view port that renders into a texture: its own texture render context
// with a colour and a depth target, drawn for a number of frames.
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_scene.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/zqgl/device.h"
#include "lib/zqgl/device_record.h"
#include "lib/zqgl/render_context.h"
#include "lib/zqgl/tar.h"
#include "lib/zqgl/view_port.h"

namespace {

// Cards with more than 48 MB draw the texture at twice the size.
constexpr std::uint64_t kDoubleSizeMemory = 0x3000001;
// This is 32 MB: a card with that much or less gets a 16-bit depth target, whatever depth CRender
// reports.
constexpr std::uint64_t kSmallCardMemory = 0x2000000;

// Scales position and size alike, so a 256 by 256 request becomes 512 by 512 on a larger card and
// stays as asked on a smaller one.
float sizeFactor() {
    return ZQGL::Device::GetVideoMemory() >= kDoubleSizeMemory ? 2.0f : 1.0f;
}

} // namespace

// Static because it runs in the constructor's initialiser list, before the base class exists.
// Without a device it gives null, which later code tests through own_.
ZQGL::TextureRenderContext* CRenderViewPortTexture::MakeContext() {
    ZQGL::DeviceRecord* record = CRender::GetDevice();
    return record != nullptr ? record->CreateTextureRenderContext() : nullptr;
}

CRenderViewPortTexture::CRenderViewPortTexture(float x, float y, float width, float height,
                                               float nearPlane, float farPlane,
                                               CRenderCamera* camera, CRenderScene* scene,
                                               float red, float green, float blue)
    : CRenderViewPort(MakeContext(), x * sizeFactor(), y * sizeFactor(), width * sizeFactor(),
                      height * sizeFactor(), nearPlane, farPlane, camera, scene, red, green, blue,
                      1.0f, 1.5f) {
    own_ = static_cast<ZQGL::TextureRenderContext*>(context_);
    SetProjection(60.0f, 1.3333334f, nearPlane, farPlane);
    int first = 0, colour = 0, depthBits = 32;
    CRender::GetBitDepths(&first, &colour, &depthBits);
    if (ZQGL::Device::GetVideoMemory() <= kSmallCardMemory)
        depthBits = 16;
    // A negative size becomes 0 here, since converting a negative float to unsigned is undefined,
    // and a zero size then gets no targets.
    const auto w = std::uint32_t(width_ > 0 ? width_ : 0);
    const auto h = std::uint32_t(height_ > 0 ? height_ : 0);
    if (own_ != nullptr && w > 0 && h > 0) {
        colour_ = ZQGL::TAR::CreateRenderTarget(w, h, 32);
        depth_ =
            ZQGL::TAR::CreateDepthTarget(CRender::GetContext(), w, h, std::uint32_t(depthBits));
        // Without render-target support there is no colour target; the view
        // port still runs its frames.
        if (colour_ != nullptr)
            own_->SetTarget(colour_, depth_);
    }
}

CRenderViewPortTexture::~CRenderViewPortTexture() {
    if (CRender::GetCurrentViewPort() == this)
        CRender::SetCurrentViewPort(nullptr, false);
    // If the layer has made a new context since construction, the device view ports are already
    // gone, so the pointers are dropped without being used.
    const bool alive = generation_ == CRender::GetContextGeneration();
    if (alive && own_ != nullptr) {
        // The context destroys its own view ports, so this has to come before the context itself
        // is deleted.
        for (ZQGL::ViewPort*& d : device_) {
            own_->DestroyViewPort(d);
            d = nullptr;
        }
        if (ZQGL::DeviceRecord* record = CRender::GetDevice())
            record->DeleteTextureRenderContext(own_);
        delete colour_;
        delete depth_;
    }
    own_ = nullptr;
    // The base must not reach the context again.
    context_ = nullptr;
}

void CRenderViewPortTexture::Clear() {
    ZQGL::ViewPort* d = device_[active_];
    if (d == nullptr || framesLeft_ == 0 || !CRender::CanRender())
        return;
    d->clearColour = GetClearColourBytes();
    d->Clear(3);
}

void CRenderViewPortTexture::RenderScene() {
    if (framesLeft_ != 0)
        CRenderViewPort::RenderScene();
}

void CRenderViewPortTexture::End() {
    CRenderViewPort::End();
    // Only a positive count falls: 2 allows two frames and then stays at 0, while -1 never changes
    // and so never runs out.
    if (framesLeft_ > 0)
        --framesLeft_;
}

void CRenderViewPortTexture::SetCurrent() {
    CRender::SetCurrentViewPort(this, true);
}

void CRenderViewPortTexture::ComputeScreenMatrices() {
    CRenderViewPort::ComputeScreenMatrices();
    // The texture is its own screen: no scale.
    screenScale_ = CFMatrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // Without a screen camera the view is the identity just stored in screenScale_, so that
    // assignment has to come first.
    screenView_ = screenCamera_ != nullptr ? screenCamera_->GetViewMatrix() : screenScale_;
}

void CRenderViewPortTexture::Apply() {
    // The texture context's frame opens before the base applies the view port and closes in Finish
    // after the base is done.
    if (own_ != nullptr)
        own_->BeginFrame();
    CRenderViewPort::Apply();
}

void CRenderViewPortTexture::Finish() {
    CRenderViewPort::Finish();
    if (own_ != nullptr)
        own_->EndFrame();
}
