#include "lib/cmn/render_zqgl/render_quads.h"

#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/math/matrix.h"
#include "lib/zqgl/geo_prim_state.h"
#include "lib/zqgl/tar.h"
#include "sys/gfx_device.h"

namespace {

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

// What the quads last sent, so that each primitive sends only the states
// that changed.
struct SentState {
    bool valid = false;
    std::uint32_t depthFunc = 0, srcBlend = 0, destBlend = 0;
    bool blend = false, alphaTest = false, textured = false;
    std::uint32_t alphaRef = 0, addressU = 0, addressV = 0;
    std::uint32_t cullMode = 0;
};
SentState gSent;

void sendIf(sys::GfxDevice* device, bool force, std::uint32_t& last, std::uint32_t state,
            std::uint32_t value) {
    if (force || last != value)
        device->SetRenderState(state, value);
    last = value;
}

void sendIf(sys::GfxDevice* device, bool force, bool& last, std::uint32_t state, bool value) {
    if (force || last != value)
        device->SetRenderState(state, value ? 1 : 0);
    last = value;
}

void applyImmediate(sys::GfxDevice* device, CTexture* texture, sys::GfxTexture* deviceTexture) {
    const ZQGL::GeoPrimState& s = *CRender::GetImmediateState(true, deviceTexture != nullptr);
    const bool force = !gSent.valid;
    sendIf(device, force, gSent.depthFunc, sys::gfx::RS_ZFUNC, s.depthTestMethod);
    sendIf(device, force, gSent.blend, sys::gfx::RS_ALPHABLENDENABLE, s.transparencyMethod != 0);
    sendIf(device, force, gSent.srcBlend, sys::gfx::RS_SRCBLEND, s.sourceBlend);
    sendIf(device, force, gSent.destBlend, sys::gfx::RS_DESTBLEND, s.destinationBlend);
    sendIf(device, force, gSent.alphaTest, sys::gfx::RS_ALPHATESTENABLE, s.alphaTestEnable != 0);
    sendIf(device, force, gSent.alphaRef, sys::gfx::RS_ALPHAREF, s.alphaCompareValue);
    // The quads cull as the shared state says, whatever the device's own
    // cull mode (render state 9) is: none (1), clockwise (2) or the other.
    const std::uint32_t cull = s.cullEnable == 0 ? 1u : s.cullDirection == 0 ? 2u : 3u;
    sendIf(device, force, gSent.cullMode, sys::gfx::RS_CULLMODE, cull);
    if (force || gSent.textured != (deviceTexture != nullptr))
        device->SetTextureStageState(0, sys::gfx::TSS_COLOROP,
                                     deviceTexture != nullptr ? sys::gfx::TOP_MODULATE
                                                              : sys::gfx::TOP_SELECTARG2);
    gSent.textured = deviceTexture != nullptr;
    gSent.valid = true;
    device->SetTexture(0, deviceTexture);
    if (deviceTexture != nullptr) {
        // The access record's address mode (1 wrap, 3 clamp, ...).
        const ZQGL::TAR* tar = texture->GetTAR();
        if (force || gSent.addressU != tar->clampU)
            device->SetTextureStageState(0, sys::gfx::TSS_ADDRESSU, tar->clampU);
        if (force || gSent.addressV != tar->clampV)
            device->SetTextureStageState(0, sys::gfx::TSS_ADDRESSV, tar->clampV);
        gSent.addressU = tar->clampU;
        gSent.addressV = tar->clampV;
    }
}

void drawQuad(const RenderPoint points[4], const RenderTexCoord* uvs,
              const std::uint32_t colours[4], CTexture* texture, const CFMatrix4* matrix) {
    sys::GfxDevice* device = CRender::GetGfxDevice();
    if (device == nullptr || !CRender::IsInFrame() || !CRender::CanRender() || points == nullptr ||
        colours == nullptr)
        return;
    ZQGL::TAR* tar = texture != nullptr ? texture->GetTAR() : nullptr;
    sys::GfxTexture* deviceTexture = tar != nullptr ? tar->GetTexture() : nullptr;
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
    applyImmediate(device, texture, deviceTexture);
    device->SetVertexShader(kFvfXyzrhw | kFvfDiffuse | kFvfTex1);
    device->DrawPrimitiveUP(sys::gfx::PT_TRIANGLESTRIP, 2, vertices, sizeof(ScreenVertex));
}

} // namespace

void RENDER_ForgetSentStates() {
    gSent = {};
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
