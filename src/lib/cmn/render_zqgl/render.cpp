#include "lib/cmn/render_zqgl/render.h"

#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/images/raster.h"
#include "lib/platform/input/window.h"
#include "lib/platform/math/matrix.h"
#include "sys/gfx_backend.h"

#include <memory>
#include <string>

namespace {

std::unique_ptr<sys::GfxSystem> gSystem;
std::unique_ptr<sys::GfxSystem> gInstalled;
sys::GfxDevice* gDevice = nullptr;
bool gFrameOpen = false;
float gScreenWidth = 0.0f;
float gScreenHeight = 0.0f;
int gScreenWidthInt = 0;
int gScreenHeightInt = 0;

// Screen-space vertices: position with reciprocal w, colour, one texture
// coordinate pair.
constexpr std::uint32_t kFvfXyzrhw = 0x004;
constexpr std::uint32_t kFvfDiffuse = 0x040;
constexpr std::uint32_t kFvfTex1 = 0x100;
struct ScreenVertex {
    float x, y, z, rhw;
    std::uint32_t colour;
    float u, v;
};
static_assert(sizeof(ScreenVertex) == 28);

// What the immediate drawing last sent, so that each primitive sends only
// the states that changed; forgotten with the device.
struct SentState {
    bool valid = false;
    std::uint32_t depthFunc = 0, srcBlend = 0, destBlend = 0;
    bool blend = false, alphaTest = false, textured = false;
    std::uint32_t alphaRef = 0, addressU = 0, addressV = 0;
};
SentState gSent;

void releaseDevice() {
    if (gDevice != nullptr)
        gDevice->Release();
    gDevice = nullptr;
    gSent = {};
    gFrameOpen = false;
}

void sendIf(bool force, std::uint32_t& last, std::uint32_t state, std::uint32_t value) {
    if (force || last != value)
        gDevice->SetRenderState(state, value);
    last = value;
}

void sendIf(bool force, bool& last, std::uint32_t state, bool value) {
    if (force || last != value)
        gDevice->SetRenderState(state, value ? 1 : 0);
    last = value;
}

void applyImmediate(CTexture* texture, sys::GfxTexture* deviceTexture) {
    const RenderImmediateState& s = RENDER_ImmediateState();
    const bool force = !gSent.valid;
    sendIf(force, gSent.depthFunc, sys::gfx::RS_ZFUNC, s.depthFunc);
    sendIf(force, gSent.blend, sys::gfx::RS_ALPHABLENDENABLE, s.transparent);
    // Blend mode 2 adds the source; the rest blend by the source's alpha.
    constexpr std::uint32_t kOne = 2, kSrcAlpha = 5, kInvSrcAlpha = 6;
    sendIf(force, gSent.srcBlend, sys::gfx::RS_SRCBLEND, kSrcAlpha);
    sendIf(force, gSent.destBlend, sys::gfx::RS_DESTBLEND, s.blendMode == 2 ? kOne : kInvSrcAlpha);
    sendIf(force, gSent.alphaTest, sys::gfx::RS_ALPHATESTENABLE, s.alphaTest);
    sendIf(force, gSent.alphaRef, sys::gfx::RS_ALPHAREF, s.alphaRef);
    if (force || gSent.textured != (deviceTexture != nullptr))
        gDevice->SetTextureStageState(0, sys::gfx::TSS_COLOROP,
                                      deviceTexture != nullptr ? sys::gfx::TOP_MODULATE
                                                               : sys::gfx::TOP_SELECTARG2);
    gSent.textured = deviceTexture != nullptr;
    gSent.valid = true;
    gDevice->SetTexture(0, deviceTexture);
    if (deviceTexture != nullptr) {
        // The access record's address mode: 2 repeats, anything else clamps.
        const ZQGL::TAR* tar = texture->GetTAR();
        constexpr std::uint32_t kWrap = 1, kClamp = 3;
        if (gSent.addressU != tar->clampU)
            gDevice->SetTextureStageState(0, sys::gfx::TSS_ADDRESSU,
                                          tar->clampU == 2 ? kWrap : kClamp);
        if (gSent.addressV != tar->clampV)
            gDevice->SetTextureStageState(0, sys::gfx::TSS_ADDRESSV,
                                          tar->clampV == 2 ? kWrap : kClamp);
        gSent.addressU = tar->clampU;
        gSent.addressV = tar->clampV;
    }
}

bool canDraw() {
    return gDevice != nullptr && gFrameOpen;
}

void drawQuad(const RenderPoint points[4], const RenderTexCoord* uvs,
              const std::uint32_t colours[4], CTexture* texture, const CFMatrix4* matrix) {
    if (!canDraw() || points == nullptr || colours == nullptr)
        return;
    sys::GfxTexture* deviceTexture = texture != nullptr ? texture->DeviceTexture(gDevice) : nullptr;
    // Corners in order: 0 and 1 along the first edge, 2 and 3 back along
    // the opposite one, drawn as a strip 0, 1, 3, 2.
    static constexpr int kStrip[4] = {0, 1, 3, 2};
    ScreenVertex vertices[4];
    for (int i = 0; i < 4; ++i) {
        const int c = kStrip[i];
        CFVector3 p{points[c].x, points[c].y, points[c].z};
        if (matrix != nullptr)
            p = matrix->TransformVector3(p);
        vertices[i] = {p.x,
                       p.y,
                       0.0f,
                       1.0f,
                       colours[c],
                       uvs != nullptr ? uvs[c].u : 0.0f,
                       uvs != nullptr ? uvs[c].v : 0.0f};
    }
    applyImmediate(texture, deviceTexture);
    gDevice->SetVertexShader(kFvfXyzrhw | kFvfDiffuse | kFvfTex1);
    gDevice->DrawPrimitiveUP(sys::gfx::PT_TRIANGLESTRIP, 2, vertices, sizeof(ScreenVertex));
}

} // namespace

bool CRender::Init(bool) {
    if (gSystem)
        return true;
    if (gInstalled) {
        gSystem = std::move(gInstalled);
    } else {
        std::string error;
        gSystem =
            sys::CreateGfxSystem(sys::GfxBackendFromEnvironment(sys::GfxBackend::OpenGL), &error);
    }
    if (gSystem && gSystem->GetAdapterCount() == 0)
        gSystem.reset();
    return gSystem != nullptr;
}

void CRender::Shutdown() {
    releaseDevice();
    gSystem.reset();
}

bool CRender::IsOpen() {
    return gSystem != nullptr;
}

bool CRender::IsDisplayModeSupported(int width, int height) {
    if (!gSystem)
        return false;
    std::uint32_t count = gSystem->GetAdapterModeCount(0);
    for (std::uint32_t i = 0; i < count; ++i) {
        sys::GfxDisplayMode mode{};
        if (gSystem->EnumAdapterModes(0, i, &mode) == sys::gfx::OK && int(mode.Width) == width &&
            int(mode.Height) == height)
            return true;
    }
    return false;
}

bool CRender::QueryCapability(int index) {
    return gSystem && index == 0;
}

bool CRender::InitMode(float width, float height, int bitDepth, bool fullscreen, int) {
    gFrameOpen = false;
    gScreenWidth = width;
    gScreenHeight = height;
    gScreenWidthInt = int(width);
    gScreenHeightInt = int(height);
    RASTER_setscreensize(gScreenWidthInt, gScreenHeightInt);
    if (!gSystem || gScreenWidthInt < 1 || gScreenHeightInt < 1)
        return false;
    sys::GfxPresentParameters params{};
    params.BackBufferWidth = std::uint32_t(gScreenWidthInt);
    params.BackBufferHeight = std::uint32_t(gScreenHeightInt);
    params.BackBufferFormat = bitDepth == 16 ? sys::gfx::FMT_R5G6B5 : sys::gfx::FMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = sys::gfx::SWAPEFFECT_DISCARD;
    params.Windowed = fullscreen ? 0 : 1;
    params.EnableAutoDepthStencil = 1;
    params.AutoDepthStencilFormat = bitDepth == 16 ? sys::gfx::FMT_D16 : sys::gfx::FMT_D24X8;
    params.FullScreen_PresentationInterval =
        fullscreen ? sys::gfx::PRESENT_INTERVAL_IMMEDIATE : sys::gfx::PRESENT_INTERVAL_DEFAULT;
    gSent = {};
    if (gDevice != nullptr) {
        if (gDevice->Reset(&params) == sys::gfx::OK)
            return true;
        releaseDevice();
    }
    const sys::WindowId window = WINDOW_getmainwindow();
    if (window == 0)
        return false;
    sys::GfxDevice* device = nullptr;
    if (gSystem->CreateDevice(0, sys::gfx::DEVTYPE_HAL, window,
                              sys::gfx::CREATE_SOFTWARE_VERTEXPROCESSING, &params,
                              &device) != sys::gfx::OK ||
        device == nullptr)
        return false;
    gDevice = device;
    return true;
}

void CRender::BeginFrame(bool callDevice) {
    gFrameOpen = true;
    if (callDevice && gDevice != nullptr)
        gDevice->BeginScene();
    RENDER_ResetRenderStates();
}

void CRender::EndFrame(bool callDevice) {
    if (callDevice && gDevice != nullptr) {
        gDevice->EndScene();
        gDevice->Present();
    }
    gFrameOpen = false;
}

bool CRender::IsInFrame() {
    return gFrameOpen;
}

float CRender::GetScreenWidth() {
    return gScreenWidth;
}

float CRender::GetScreenHeight() {
    return gScreenHeight;
}

int CRender::GetScreenHeightInt() {
    return gScreenHeightInt;
}

void CRender::DrawQuad(const RenderPoint points[4], const std::uint32_t colours[4],
                       const CFMatrix4* matrix) {
    drawQuad(points, nullptr, colours, nullptr, matrix);
}

void CRender::DrawRect(float x, float y, float width, float height, float z, std::uint32_t colour,
                       const CFMatrix4* matrix) {
    const RenderPoint points[4] = {
        {x, y, z}, {x + width, y, z}, {x + width, y + height, z}, {x, y + height, z}};
    const std::uint32_t colours[4] = {colour, colour, colour, colour};
    drawQuad(points, nullptr, colours, nullptr, matrix);
}

void CRender::DrawTexturedQuad(const RenderPoint points[4], const RenderTexCoord uvs[4],
                               const std::uint32_t colours[4], CTexture* texture,
                               const CFMatrix4* matrix) {
    drawQuad(points, uvs, colours, texture, matrix);
}

sys::GfxSystem* CRender::GetSystem() {
    return gSystem.get();
}

sys::GfxDevice* CRender::GetDevice() {
    return gDevice;
}

void CRender::InstallSystem(sys::GfxSystem* system) {
    gInstalled.reset(system);
}
