/*
 * Drives two device view ports over one rectangle, index 0 with a perspective projection and index
 * 1 with an orthographic screen projection, and switches between them by projection mode. The
 * setters mostly store values and raise dirty_; Begin sends them to both device view ports,
 * rebuilds the matrices, makes this view port current and opens the active device view port, which
 * End closes. The helper copies the matrices on the first request after a Begin and projects
 * points with that copy. The near-plane history is shared by all view ports.
 */
#include "lib/cmn/render_zqgl/viewport.h"

#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/render_scene.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/zqgl/device.h"
#include "lib/zqgl/device_record.h"
#include "lib/zqgl/render_context.h"
#include "lib/zqgl/tar.h"
#include "lib/zqgl/view_port.h"

#include <cmath>
#include <new>

namespace {

const CFMatrix4 kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

// Module-wide: the near plane any view port last computed and last set.
float gLastComputedNear = -1.0f;
float gLastFinishedNear = -1.0f;

// The helper is built in place in allocator memory, so it has to be destroyed by an explicit
// destructor call followed by Free, not by delete. It is null when the allocation fails, and
// GetVPHelper passes that null on.
RenderVPHelper* makeHelper(CRenderViewPort* owner) {
    void* memory = CRender::GetAllocator()->Alloc("RenderVPHelper", sizeof(RenderVPHelper), -1);
    return memory != nullptr ? new (memory) RenderVPHelper(owner) : nullptr;
}

std::uint32_t toByte(float f) {
    // The negated test also sends NaN to 0, which a plain f <= 0 would let through to the
    // conversion. Fractions are cut off: 0.5 gives 127.
    if (!(f > 0.0f))
        return 0;
    return f >= 1.0f ? 255u : std::uint32_t(f * 255.0f);
}

} // namespace

// --- CRenderCamera ---------------------------------------------------------

CRenderCamera::CRenderCamera() : world_(kIdentity), view_(kIdentity) {}

// Both directions are stored, so reading the view matrix or the position needs no inversion. With
// a singular transform world_ still holds what was passed in, and the two are then not inverses of
// each other.
void CRenderCamera::SetTransform(const CFMatrix4& world) {
    world_ = world;
    view_ = world;
    // A singular transform keeps the identity as its inverse.
    if (!view_.Invert())
        view_ = kIdentity;
}

void CRenderCamera::SetViewMatrix(const CFMatrix4& view) {
    view_ = view;
    world_ = view;
    if (!world_.Invert())
        world_ = kIdentity;
}

CFVector4 CRenderCamera::GetPosition() const {
    // Vectors are rows here, so the translation of the camera's world transform sits in row 3.
    return {world_.m[3][0], world_.m[3][1], world_.m[3][2], 1.0f};
}

// --- CRenderViewPort -------------------------------------------------------

CRenderViewPort::CRenderViewPort(float x, float y, float width, float height, float nearPlane,
                                 float farPlane, CRenderCamera* camera, CRenderScene* scene,
                                 float red, float green, float blue)
    : context_(CRender::GetContext()), generation_(CRender::GetContextGeneration()) {
    Construct(x, y, width, height, nearPlane, farPlane, camera, scene, red, green, blue, 0.0f);
}

CRenderViewPort::CRenderViewPort(ZQGL::RenderContext* context, float x, float y, float width,
                                 float height, float nearPlane, float farPlane,
                                 CRenderCamera* camera, CRenderScene* scene, float red, float green,
                                 float blue, float alpha, float deviceParameter)
    : context_(context), generation_(CRender::GetContextGeneration()) {
    Construct(x, y, width, height, nearPlane, farPlane, camera, scene, red, green, blue, alpha);
    deviceParameter_ = deviceParameter;
}

// Both constructors must have set context_ before this call, because the device view ports are
// made from it here.
void CRenderViewPort::Construct(float x, float y, float width, float height, float nearPlane,
                                float farPlane, CRenderCamera* camera, CRenderScene* scene,
                                float red, float green, float blue, float alpha) {
    if (context_ != nullptr)
        for (ZQGL::ViewPort*& d : device_)
            if ((d = context_->CreateViewPort()) != nullptr)
                d->SetCullEnable(1);
    SetRect(x, y, width, height, 0.0f, 1.0f);
    SetClearColour(red, green, blue, alpha);
    camera_ = camera;
    scene_ = scene;
    near_ = nearPlane;
    far_ = farPlane;
    // Kept apart from near_ because UpdateNearPlane always starts from this value; SetProjection
    // replaces near_ but not this one.
    baseNear_ = nearPlane;
    helper_ = makeHelper(this);
    dirty_ = true;
}

CRenderViewPort::~CRenderViewPort() {
    // The layer must not keep a pointer to a destroyed view port as its current one.
    if (CRender::GetCurrentViewPort() == this)
        CRender::SetCurrentViewPort(nullptr, false);
    // The device view ports went with their context when the layer shut down.
    if (context_ != nullptr && generation_ == CRender::GetContextGeneration())
        for (ZQGL::ViewPort* d : device_)
            context_->DestroyViewPort(d);
    if (helper_ != nullptr) {
        helper_->~RenderVPHelper();
        CRender::GetAllocator()->Free(helper_);
    }
}

void CRenderViewPort::ResetNearPlaneHistory() {
    gLastComputedNear = gLastFinishedNear = -1.0f;
}

void CRenderViewPort::SetProjection(float fov, float aspect, float nearPlane, float farPlane) {
    fov_ = fov;
    aspect_ = aspect;
    near_ = nearPlane;
    far_ = farPlane;
    dirty_ = true;
}

void CRenderViewPort::SetAspect(float aspect) {
    aspect_ = aspect;
    dirty_ = true;
}

void CRenderViewPort::SetRect(float x, float y, float width, float height, float minZ, float maxZ) {
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
    minZ_ = minZ;
    maxZ_ = maxZ;
    const float depthMax = CRender::GetDepthBufferMax();
    depthOffset_ = depthMax * minZ;
    // With minZ 0.25 and maxZ 0.5 the offset is a quarter of the buffer's maximum and the scale is
    // (0.5 - 0.25) / 0.5, half of it. A maxZ of 0 would divide by zero, so it gives scale 0.
    depthScale_ = maxZ != 0.0f ? depthMax * (maxZ - minZ) / maxZ : 0.0f;
    right_ = x + width;
    bottom_ = y + height;
    centreX_ = x + width / 2;
    centreY_ = y + height / 2;
    dirty_ = true;
}

void CRenderViewPort::SetClearColour(float red, float green, float blue, float alpha) {
    // Alpha comes first, in the order GetClearColourBytes packs from the top byte down: red 1,
    // green 0.5, blue 0 and alpha 0 become 0x00FF7F00.
    clear_[0] = alpha;
    clear_[1] = red;
    clear_[2] = green;
    clear_[3] = blue;
    dirty_ = true;
}

void CRenderViewPort::SetDeviceParameter(float value) {
    deviceParameter_ = value;
    dirty_ = true;
}

std::uint32_t CRenderViewPort::GetClearColourBytes() const {
    return toByte(clear_[0]) << 24 | toByte(clear_[1]) << 16 | toByte(clear_[2]) << 8 |
           toByte(clear_[3]);
}

void CRenderViewPort::ApplyScreenDepth() {
    if (device_[1] != nullptr)
        device_[1]->SetOrthographic(screenDepthNearFar_ ? near_ : 0.0f,
                                    screenDepthNearFar_ ? far_ : 1.0f);
}

// Modes 0 and 1 use the perspective view port, with the camera's view and with the identity. Modes
// 2 to 5 use the screen view port: 2 and 3 with the scale alone, 4 and 5 with the screen camera as
// well, and 3 and 5 take near_ to far_ as depth range instead of 0 to 1. Other values change
// nothing.
void CRenderViewPort::SetProjectionMode(int mode) {
    if (mode < 0 || mode > 5)
        return;
    // Finish closes the device view port that active_ names, so it has to run before active_
    // changes; the Apply at the end then opens the newly chosen one.
    if (inRender_)
        Finish();
    active_ = mode >= 2 ? 1 : 0;
    useCamera_ = mode == 0 || mode == 4 || mode == 5;
    if (mode >= 2) {
        const bool nearFar = mode == 3 || mode == 5;
        // Only a change of range reaches the device view port; a view port
        // still dirty gets it when it is next begun.
        if (nearFar != screenDepthNearFar_ || screenDepthResetPending_) {
            screenDepthNearFar_ = nearFar;
            if (!dirty_) {
                ApplyScreenDepth();
                screenDepthResetPending_ = false;
            }
        }
    }
    if (inRender_)
        Apply();
}

void CRenderViewPort::SetCullEnable(int value) {
    // Any value other than 1 turns culling off. During rendering the active device view port gets
    // it at once; the other one gets it from Apply when a mode change selects it.
    cullEnable_ = value == 1 ? 1 : 0;
    if (inRender_ && device_[active_] != nullptr)
        device_[active_]->SetCullEnable(std::uint32_t(cullEnable_));
}

void CRenderViewPort::UpdateNearPlane(bool force) {
    float computed = baseNear_;
    if (fov_ == referenceFov_) {
        near_ = baseNear_;
    } else {
        // Narrower views than the reference push the near plane out, 12 units
        // a degree beyond the first 10.
        const float d = referenceFov_ - fov_;
        // The factor applies to the whole difference: 10 degrees below the reference leaves
        // baseNear_, 20 degrees below gives baseNear_ + 240.
        computed = d <= 10.0f ? baseNear_ : baseNear_ + 12.0f * d;
        // The change is measured against the value from the previous call, whichever view port
        // made it. Within 25 units near_ stays as it is unless forced, so small changes of view
        // angle do not cause a new projection.
        if (std::fabs(computed - gLastComputedNear) > 25.0f || force)
            near_ = computed;
    }
    gLastComputedNear = computed;
    if (!dirty_)
        dirty_ = near_ != gLastFinishedNear;
    gLastFinishedNear = near_;
}

void CRenderViewPort::Begin() {
    // Without both device view ports the block is skipped and dirty_ stays raised.
    if (dirty_ && device_[0] != nullptr && device_[1] != nullptr) {
        const std::uint32_t colour = GetClearColourBytes();
        for (ZQGL::ViewPort* d : device_) {
            d->SetRect(x_, y_, width_, height_, minZ_, maxZ_);
            d->clearColour = colour;
        }
        device_[0]->SetPerspective(fov_, aspect_, near_, far_);
        // The screen projection follows the rectangle, so it is made again
        // whenever the rectangle may have changed.
        ApplyScreenDepth();
        screenDepthResetPending_ = false;
        // The projection is read while the perspective view port is begun, and that is closed
        // again at once because Apply later opens whichever one the mode selects.
        device_[0]->Begin();
        projection_ = device_[0]->projection;
        device_[0]->End();
        inverseFocal_ = projection_.m[0][0] != 0.0f ? 1.0f / projection_.m[0][0] : 0.0f;
        dirty_ = false;
    }
    // Fetched on every Begin, outside the dirty test, because moving the camera does not raise
    // dirty_.
    if (camera_ != nullptr)
        view_ = camera_->GetViewMatrix();
    ComputeScreenMatrices();
    SetCurrent();
    // After an End, inRender_ is still false here, so these two calls only store mode and culling
    // and the Apply below opens the device view port once. Setting inRender_ last makes later
    // changes take effect immediately.
    SetProjectionMode(RENDERSTATE_Get(4));
    SetCullEnable(RENDERSTATE_Get(5));
    begun_ = true;
    Apply();
    inRender_ = true;
}

void CRenderViewPort::ComputeScreenMatrices() {
    screenView_ = screenCamera_ != nullptr ? screenCamera_->GetViewMatrix() : kIdentity;
    screenScale_ = kIdentity;
    if (width_ != 0.0f && height_ != 0.0f) {
        // A view port 320 wide on a screen 640 wide gets an x scale of 2. A rectangle with zero
        // width or height keeps the identity, which avoids the division.
        screenScale_.m[0][0] = CRender::GetScreenWidth() / width_;
        screenScale_.m[1][1] = CRender::GetScreenHeight() / height_;
    }
    screenView_.MultiplyInline(screenScale_);
}

void CRenderViewPort::Apply() {
    ZQGL::ViewPort* d = device_[active_];
    if (d == nullptr)
        return;
    // The identity remains for mode 1 and for a perspective view port without a camera.
    const CFMatrix4* matrix = &kIdentity;
    if (active_ == 0 && useCamera_ && camera_ != nullptr)
        matrix = &view_;
    else if (active_ == 1 && useCamera_)
        matrix = &screenView_;
    else if (active_ == 1)
        matrix = &screenScale_;
    d->SetViewMatrix(*matrix);
    d->SetCullEnable(std::uint32_t(cullEnable_));
    d->Begin();
}

void CRenderViewPort::Clear() {
    ZQGL::ViewPort* d = device_[active_];
    if (d == nullptr || !CRender::CanRender())
        return;
    ZQGL::Device* context = CRender::GetContext();
    const bool stencil = context != nullptr && context->GetStencilBits() != 0;
    // Written again here because SetClearColour reaches the device view ports only at the next
    // Begin; a colour changed during rendering would otherwise be missed.
    d->clearColour = GetClearColourBytes();
    // The extra bit in 7 is passed only when the device reports stencil bits.
    d->Clear(stencil ? 7u : 3u);
}

void CRenderViewPort::RenderScene() {
    if (scene_ != nullptr)
        scene_->Render();
}

void CRenderViewPort::End() {
    Finish();
    CRender::SetCurrentViewPort(nullptr, false);
    inRender_ = false;
}

void CRenderViewPort::SetCurrent() {
    CRender::SetCurrentViewPort(this, false);
}

void CRenderViewPort::Finish() {
    // The active test lets this be called repeatedly, so a mode change and End can both use it
    // without closing a device view port twice.
    if (device_[active_] != nullptr && device_[active_]->active)
        device_[active_]->End();
}

RenderVPHelper* CRenderViewPort::GetVPHelper() {
    // The matrices are copied at most once per Begin, and only if somebody asks. Later calls
    // return the same copy until the next Begin.
    if (begun_ && helper_ != nullptr) {
        helper_->Update();
        begun_ = false;
    }
    return helper_;
}

// --- RenderVPHelper --------------------------------------------------------

void RenderVPHelper::Update() {
    const float w = owner_->GetWidth(), h = owner_->GetHeight();
    // Maps the projected range -1 to 1 to pixels measured from the view port's own corner, with y
    // pointing down. At 640 by 480, x -1 becomes 0 and x 1 becomes 640, while y 1 becomes 0 and y
    // -1 becomes 480. The rectangle's x and y are not added.
    const CFMatrix4 screen(w / 2, 0, 0, 0, 0, -h / 2, 0, 0, 0, 0, -1, 0, w / 2, h / 2, 0, 1);
    projectionToScreen_ = owner_->GetProjectionMatrix().Multiply(screen);
    view_ = owner_->GetViewMatrix();
    cameraTransform_ =
        owner_->GetCamera() != nullptr ? owner_->GetCamera()->GetTransform() : kIdentity;
    worldToScreen_ = view_.Multiply(projectionToScreen_);
}

void RenderVPHelper::ProjectPoints(int stride, const CFVector4* points, CFVector4* out,
                                   const CFMatrix4* model, int count, bool keepViewZ) const {
    if (points == nullptr || out == nullptr || count <= 0)
        return;
    const CFMatrix4 m = model != nullptr ? model->Multiply(view_) : view_;
    // The stride counts vectors, not bytes, and applies to input and output alike: with stride 3,
    // elements 0, 3 and 6 are read and written. Zero or less means 1.
    const int step = stride > 0 ? stride : 1;
    for (int i = 0; i < count; ++i) {
        const CFVector4 v = m.TransformVector4(points[i * step]);
        const CFVector4 s = projectionToScreen_.TransformVector4(v);
        // A point whose w is 0 has no finite projection; it comes out with zero x and y instead of
        // a division by zero.
        const float inv = s.w != 0.0f ? 1.0f / s.w : 0.0f;
        out[i * step] = {s.x * inv, s.y * inv, keepViewZ ? v.z : s.z * inv, 1.0f};
    }
}

float RenderVPHelper::DepthToScreen(float z) const {
    if (z == 0.0f)
        return 0.0f;
    const CFMatrix4& p = projectionToScreen_;
    // Works out the projected z over w for a depth in view space, using only the matrix entries
    // that involve z. With m[2][2] = 1, m[3][2] = 1 and m[2][3] = -1, a z of -4 gives -3 / 4 =
    // -0.75.
    const float denominator = z * p.m[2][3];
    return denominator != 0.0f ? (z * p.m[2][2] + p.m[3][2]) / denominator : 0.0f;
}

float RenderVPHelper::GetPixelSize(const CFVector4* point) const {
    if (point == nullptr || projectionToScreen_.m[0][0] == 0.0f)
        return 0.0f;
    const CFVector4 v = view_.TransformVector4(*point);
    // The view-space width that one pixel covers at the point's depth: m[0][0] already includes
    // half the view port width, so with 320 there and a view z of -640 a pixel spans 2 units. The
    // result is positive for negative view z.
    return -v.z / projectionToScreen_.m[0][0];
}
