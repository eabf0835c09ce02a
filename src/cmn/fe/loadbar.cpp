/*
 * Draws a framed bar with an endlessly scrolling texture, as a complete frame of its own, from a
 * task. One global instance owns the camera, the view port and the bar. Init must come before
 * Start, which resets and places the bar and adds the task; StopDrawing removes the task, and
 * Shutdown frees the instance as well. The bar is laid out in its own units around the origin, and
 * a matrix made from the placement carries it to the screen.
 */
#include "cmn/fe/loadbar.h"

#include "cmn/fe/snapshot.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/input/window.h"
#include "lib/platform/math/euler.h"
#include "lib/platform/threads/synctask.h"
#include "lib/zqgl/tar.h"

#include <new>
#include <numbers>

namespace {
CLoadBarCircle* g_instance = nullptr;
constexpr float kBarWidth = 208.0f;
constexpr float kBarHeight = 28.0f;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kClear = 0x00000000;
constexpr int kStripTexture = 2;

// Render states around the bar: depth test method, depth write, alpha blend
// mode, view-port helper mode.
constexpr int kStateDepthTest = 1;
constexpr int kStateDepthWrite = 0;
constexpr int kStateBlend = 2;
constexpr int kStateViewPortMode = 4;

// Covers 80 units from x with a black gradient. An alpha counts only as zero or above zero: 255 to
// 0 runs from opaque black at x to clear at x + 80, and 100 to 0 would look the same.
void drawFade(float x, float fromAlpha, float toAlpha, const CFMatrix4& m) {
    const RenderPoint points[4] = {{x, -10, 0}, {x + 80, -10, 0}, {x + 80, 10, 0}, {x, 10, 0}};
    const std::uint32_t from = fromAlpha > 0 ? kBlack : kClear;
    const std::uint32_t to = toAlpha > 0 ? kBlack : kClear;
    const std::uint32_t colours[4] = {from, to, to, from};
    CRender::DrawQuad(points, colours, &m);
}
} // namespace

// Placements are given for a 640 by 480 screen and stretched to the real one. At 1280 by 960 both
// factors are 2, so a width of 104 gives an x scale of 104 / 208 * 2 = 1, and a centre x of 320
// lands on 640.
void LOADBAR_ComputeTransform(CFMatrix4* out, const LoadBarPlacement& placement, float screenWidth,
                              float screenHeight) {
    const float p = screenWidth / 640.0f;
    const float q = screenHeight / 480.0f;
    CFMatrix4 scale(placement.width / kBarWidth * p, 0, 0, 0, 0, placement.height / kBarHeight * q,
                    0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // A turn of 1 stands the bar upright by a quarter turn about z; other values leave it level.
    const CEulerAngles turn{0.0f, 0.0f, placement.turn == 1 ? std::numbers::pi_v<float> / 2 : 0.0f,
                            0};
    CFMatrix4 rotation;
    turn.ToMatrix(rotation);
    *out = scale.Multiply(rotation);
    out->m[3][0] = placement.centreX * p;
    out->m[3][1] = placement.centreY * q;
    out->m[3][2] = 0.0f;
    out->m[3][3] = 1.0f;
}

// Lays 16 widths of the texture over 200 units, 12.5 units each. As u falls from left to right, a
// growing offset moves the picture to the right. The coordinates run past 1, so the texture has to
// wrap.
void LOADBAR_StripQuad(float scrollOffset, RenderPoint points[4], RenderTexCoord uvs[4]) {
    points[0] = {-100, -10, 0};
    points[1] = {100, -10, 0};
    points[2] = {100, 10, 0};
    points[3] = {-100, 10, 0};
    uvs[0] = {scrollOffset + 16, 0};
    uvs[1] = {scrollOffset, 0};
    uvs[2] = {scrollOffset, 1};
    uvs[3] = {scrollOffset + 16, 1};
}

// In mode 1 the file object makes and holds the textures; in mode 0 they are made one by one into
// an array that this object owns. Get and the destructor follow the same split.
CLoadBarTextures::CLoadBarTextures(const char* fileName, std::uint8_t mode) : mode_(mode) {
    file_ = new CTextureFile(fileName, 0);
    if (file_ == nullptr || file_->GetShapeCount() == 0)
        return;
    if (mode_ == 1) {
        count_ = std::uint32_t(file_->CreateTextures(true));
        return;
    }
    const std::uint32_t count = std::uint32_t(file_->GetShapeCount());
    textures_ = new (std::nothrow) CTexture*[count]();
    if (textures_ == nullptr)
        return;
    count_ = count;
    for (std::uint32_t i = 0; i < count_; ++i) {
        textures_[i] = new CTexture;
        // A shape that fails leaves null in its slot, so the other indexes still match the file's
        // shape numbers.
        if (textures_[i] != nullptr && !file_->InitTextureByIndex(int(i), textures_[i])) {
            delete textures_[i];
            textures_[i] = nullptr;
        }
    }
}

CLoadBarTextures::~CLoadBarTextures() {
    if (mode_ == 0 && textures_ != nullptr)
        for (std::uint32_t i = 0; i < count_; ++i)
            delete textures_[i];
    delete[] textures_;
    delete file_;
}

CTexture* CLoadBarTextures::Get(int index) const {
    if (index < 0 || std::uint32_t(index) >= count_)
        return nullptr;
    return mode_ == 0 ? textures_[index] : file_->GetTexture(index);
}

void CLoadBarTextures::SetAddressMode(int index, bool repeat) {
    if (CTexture* texture = Get(index)) {
        // The access record's address modes: 1 wraps, 3 clamps.
        if (ZQGL::TAR* tar = texture->GetTAR())
            tar->clampMode = tar->clampU = tar->clampV = tar->clampW = repeat ? 1 : 3;
    }
}

CLoadBarWidget::~CLoadBarWidget() {
    delete textures_;
}

// The matrix is worked out here and not per frame, so a new screen size counts only from the next
// call. Null keeps the placement already set.
void CLoadBarWidget::SetPlacement(const LoadBarPlacement* placement) {
    if (placement == nullptr)
        return;
    placement_ = *placement;
    LOADBAR_ComputeTransform(&transform_, placement_, CRender::GetScreenWidth(),
                             CRender::GetScreenHeight());
}

void CLoadBarWidget::GetCentre(float* x, float* y) const {
    *x = placement_.centreX;
    *y = placement_.centreY;
}

void CLoadBarWidget::GetSize(float* width, float* height) const {
    *width = placement_.width;
    *height = placement_.height;
}

CLoadBarStrip::CLoadBarStrip() {
    textures_ = new (std::nothrow) CLoadBarTextures("fe/loadbar", 0);
    // Only the strip repeats; the access records wrap unless told.
    if (textures_ != nullptr)
        for (std::uint32_t i = 0; i < textures_->Count(); ++i)
            textures_->SetAddressMode(int(i), i == kStripTexture);
    scrollSpeed_ = CLoadBarCircle::kScrollSpeed;
    // Gives the bar a usable matrix at once, so a first Start with a null placement draws it at
    // the default place.
    SetPlacement(&kLoadBarDefaultPlacement);
}

void CLoadBarStrip::Draw() {
    RENDERSTATE_Push(kStateDepthTest, 0);
    RENDERSTATE_Push(kStateDepthWrite, 0);
    RENDERSTATE_Push(kStateBlend, 1);
    // White 208 by 28 under black 204 by 24 leaves a white frame 2 units thick.
    CRender::DrawRect(-104, -14, 208, 28, 0, kWhite, &transform_);
    CRender::DrawRect(-102, -12, 204, 24, 0, kBlack, &transform_);
    // Without its image file the strip is left out and the field shows
    // black between the fades.
    if (CTexture* texture = textures_ != nullptr ? textures_->Get(kStripTexture) : nullptr) {
        RenderPoint points[4];
        RenderTexCoord uvs[4];
        LOADBAR_StripQuad(scrollOffset_, points, uvs);
        const std::uint32_t colours[4] = {kWhite, kWhite, kWhite, kWhite};
        CRender::DrawTexturedQuad(points, uvs, colours, texture, &transform_);
    }
    // The fades come after the strip because they darken its ends: -100 to -20 on the left, 20 to
    // 100 on the right, with the middle 40 units left bare.
    drawFade(-100, 255, 0, transform_);
    drawFade(20, 0, 255, transform_);
    // The strip moves by a fixed step per drawn frame, not by elapsed time. Taking off 256, a
    // whole number of texture widths, shows no jump; one subtraction is enough while a step is at
    // most 256.
    scrollOffset_ += scrollSpeed_;
    if (scrollOffset_ >= 256.0f)
        scrollOffset_ -= 256.0f;
    RENDERSTATE_Pop(kStateBlend);
    RENDERSTATE_Pop(kStateDepthWrite);
    RENDERSTATE_Pop(kStateDepthTest);
}

// On failure the parts already made stay in place; Init then deletes the instance, and its
// destructor frees them.
bool CLoadBarCircle::Create() {
    camera_ = new (std::nothrow) CRenderCamera;
    viewPort_ = new (std::nothrow)
        CRenderViewPort(0, 0, CRender::GetScreenWidth(), CRender::GetScreenHeight(), 25, 24000);
    strip_ = new (std::nothrow) CLoadBarStrip;
    if (camera_ == nullptr || viewPort_ == nullptr || strip_ == nullptr)
        return false;
    viewPort_->SetCamera(camera_);
    return true;
}

CLoadBarCircle::~CLoadBarCircle() {
    delete strip_;
    // The view port was handed the camera, so it goes before the camera does.
    delete viewPort_;
    delete camera_;
}

void CLoadBarCircle::Init() {
    // A second Init replaces the instance; the match start shuts the previous
    // one down first.
    delete g_instance;
    g_instance = new (std::nothrow) CLoadBarCircle;
    if (g_instance != nullptr && !g_instance->Create()) {
        delete g_instance;
        g_instance = nullptr;
    }
}

void CLoadBarCircle::Shutdown() {
    // The task comes off first, so that it is no longer registered when the instance goes.
    SYNCTASK_remove(DrawTask);
    delete g_instance;
    g_instance = nullptr;
}

CLoadBarCircle* CLoadBarCircle::Get() {
    return g_instance;
}

// Without an instance, as after an Init that ran out of memory, this does nothing and no bar is
// shown.
void CLoadBarCircle::Start(const LoadBarPlacement* placement) {
    if (g_instance == nullptr)
        return;
    g_instance->strip_->Reset();
    g_instance->strip_->SetPlacement(placement);
    SYNCTASK_add(DrawTask, 2, 0);
}

void CLoadBarCircle::SetPlacement(const LoadBarPlacement* placement) {
    if (g_instance != nullptr)
        g_instance->strip_->SetPlacement(placement);
}

void CLoadBarCircle::StopDrawing() {
    if (g_instance != nullptr)
        SYNCTASK_remove(DrawTask);
}

std::int32_t CLoadBarCircle::DrawTask(std::int32_t, std::int32_t) {
    // A task call that finds no instance or no window draws nothing, yet still answers 1.
    if (g_instance != nullptr && WINDOW_exists())
        g_instance->DrawFrame();
    return 1;
}

void CLoadBarCircle::DrawFrame() {
    ++frames_;
    CRender::BeginFrame(true);
    viewPort_->Begin();
    viewPort_->Clear();
    // Drawn after the clear and before the bar, the snapshot becomes the background; without one
    // the bar stands on the cleared view port.
    if (CWindowSnapshot* snapshot = CWindowSnapshot::Get())
        snapshot->Draw();
    RENDERSTATE_Push(kStateViewPortMode, 4);
    strip_->Draw();
    RENDERSTATE_Pop(kStateViewPortMode);
    viewPort_->End();
    CRender::EndFrame(true);
}
