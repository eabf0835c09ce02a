/*
 * Builds a textured rectangle whose vertex data, binding and header share one arena block, so that
 * the built-in draw method can reach them through 32-bit addresses. Setup stores the geometry and
 * the texture, then creates the draw list once; Render only replays that list. Later setters write
 * straight into the block, so moving, recolouring or retexturing the quad needs no rebuild. If the
 * block could not be allocated, data_ stays null, the setters leave the vertex data alone, and
 * nothing is drawn.
 */
#include "lib/cmn/render_zqgl/render_quad.h"

#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/memory/arena.h"
#include "lib/zqgl/builtin_methods.h"
#include "lib/zqgl/geo_prim_state.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/model.h"
#include "lib/zqgl/render_method.h"
#include "lib/zqgl/symbol_pool.h"
#include "lib/zqgl/tar.h"

#include <cstring>
#include <new>

// Everything the method reads by 32-bit address lies in this one arena block.
struct CRenderObjQuad::Data {
    Binding binding;
    std::uint32_t header[4]; // index count, vertex count, primitive count, preloaded
    float positions[4][4];   // (x, y, z, 1)
    std::uint32_t colours[4];
    float uvs[4][2];
};

namespace {

constexpr std::uint32_t kVertices = 4;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
// Returned by the getters in place of null, so a caller can read up to four floats even for a bad
// index.
const float kNothing[4] = {};

Addr32 addressOf(const void* p) {
    return p != nullptr ? ARENA_toaddr(const_cast<void*>(p)) : 0;
}

} // namespace

CRenderObjQuad::CRenderObjQuad() {
    void* memory = ZQGL::Alloc(sizeof(Data), "CRenderObjQuad");
    // Memory outside the arena has no 32-bit address for the binding to hold, so it is given back
    // and the quad stays without data.
    if (memory == nullptr || !ARENA_contains(memory)) {
        if (memory != nullptr)
            ZQGL::Free(memory, sizeof(Data));
        return;
    }
    data_ = new (memory) Data{};
    data_->header[0] = kVertices;
    data_->header[1] = kVertices;
    // A strip of n vertices makes n - 2 triangles, here 4 - 2 = 2. The fourth word stays 0 from
    // the value initialisation.
    data_->header[2] = kVertices - 2; // one strip
    for (auto& p : data_->positions)
        p[3] = 1.0f;
    SetUVRect(0, 0, 1, 1);
    SetColour(kWhite);
}

CRenderObjQuad::~CRenderObjQuad() {
    // The draw list goes first, since it refers to the binding in data_, which in turn names the
    // method copy and the state.
    delete drawList_;
    ZQGL::RenderMethod::DestroyCopy(method_);
    if (state_ != nullptr) {
        state_->~GeoPrimState();
        ZQGL::Free(state_, sizeof(ZQGL::GeoPrimState));
    }
    if (data_ != nullptr)
        ZQGL::Free(data_, sizeof(Data));
}

// Does nothing once a draw list exists. After a failure, the parts already made are kept, so the
// next Setup continues with what is still null.
bool CRenderObjQuad::Create() {
    if (drawList_ != nullptr)
        return true;
    if (data_ == nullptr)
        return false;
    if (state_ == nullptr) {
        void* memory = ZQGL::Alloc(sizeof(ZQGL::GeoPrimState), "CRenderObjQuad state");
        if (memory == nullptr)
            return false;
        state_ = new (memory) ZQGL::GeoPrimState();
        state_->SetPrimitiveType(5); // strip
        state_->SetShading(1);
        state_->SetAlphaBlendMode(1);
        state_->SetTransparencyMethod(1);
        state_->SetTextureEnable(true);
        state_->SetDepthTestMethod(4);
    }
    if (method_ == nullptr)
        method_ = ZQGL::RenderMethod::CreateCopy(
            ZQGL::RenderMethod::FindBuiltIn(ZQGL::kSingleDrawTexture));
    if (method_ == nullptr)
        return false;
    bool found = false;
    const Addr32 matrix =
        ZQGL::GetSymbolPool().Find("ZQGL::ViewPort::gpModelViewProjectionMatrix", found);
    Binding& b = data_->binding;
    b.method = addressOf(method_);
    // Pair order is fixed: SetTexture later patches pairs[3], the texture entry, by its index. A
    // matrix symbol that was not found is entered as address 0.
    const std::uint32_t pairs[7][2] = {{1, addressOf(data_->header)},
                                       {1, found ? matrix : 0},
                                       {1, addressOf(state_)},
                                       {1, addressOf(tar_)},
                                       {kVertices, addressOf(data_->positions)},
                                       {kVertices, addressOf(data_->colours)},
                                       {kVertices, addressOf(data_->uvs)}};
    std::memcpy(b.pairs, pairs, sizeof pairs);
    drawList_ = new ZQGL::DynamicModel();
    drawList_->AddItem(&b.method, ZQGL::kSingleDrawTextureEntries);
    return true;
}

void CRenderObjQuad::Setup(const CRenderObjQuadDesc& desc) {
    // Set ahead of SetRect, which asks texture_ for the size when width or height is -1.
    texture_ = desc.texture;
    SetRect(desc.x, desc.y, desc.z, desc.width, desc.height);
    SetUVRect(0, 0, 1, 1);
    SetColour(kWhite);
    // Replaces the full 0 to 1 range set above with the texture's own UV rectangle; without a
    // texture the full range stays.
    SetTexture(desc.texture);
    Create();
}

void CRenderObjQuad::SetRect(float x, float y, float z, float width, float height) {
    if (data_ == nullptr)
        return;
    if (width == -1.0f)
        width = texture_ != nullptr ? float(texture_->GetWidth()) : 0.0f;
    if (height == -1.0f)
        height = texture_ != nullptr ? float(texture_->GetHeight()) : 0.0f;
    // Strip order, not order around the quad: x = 10 and width = 32 give x values 10, 42, 10, 42.
    // SetUVRect uses the same order, so each UV stays with its corner.
    const float corners[4][2] = {{x, y}, {x + width, y}, {x, y + height}, {x + width, y + height}};
    for (int i = 0; i < 4; ++i) {
        data_->positions[i][0] = corners[i][0];
        data_->positions[i][1] = corners[i][1];
        data_->positions[i][2] = z;
        data_->positions[i][3] = 1.0f;
    }
}

void CRenderObjQuad::SetUVRect(float u0, float v0, float u1, float v1) {
    if (data_ == nullptr)
        return;
    const float uvs[4][2] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
    std::memcpy(data_->uvs, uvs, sizeof uvs);
}

void CRenderObjQuad::SetColour(std::uint32_t colour) {
    if (data_ != nullptr)
        for (auto& c : data_->colours)
            c = colour;
}

void CRenderObjQuad::SetTexture(CTexture* texture) {
    texture_ = texture;
    tar_ = nullptr;
    if (texture != nullptr) {
        float u0, v0, u1, v1, width, height;
        texture->GetUVRect(&u0, &v0, &u1, &v1, &width, &height);
        SetUVRect(u0, v0, u1, v1);
        tar_ = texture->GetTAR();
    }
    // Before the draw list exists the binding is not filled in yet, and Create will pick up tar_
    // itself.
    if (data_ != nullptr && drawList_ != nullptr)
        data_->binding.pairs[3][1] = addressOf(tar_);
}

void CRenderObjQuad::Render() {
    if (drawList_ == nullptr || !CRender::CanRender())
        return;
    drawList_->Draw();
}

const float* CRenderObjQuad::GetPosition(int i) const {
    return data_ != nullptr && i >= 0 && i < 4 ? data_->positions[i] : kNothing;
}

const float* CRenderObjQuad::GetUV(int i) const {
    return data_ != nullptr && i >= 0 && i < 4 ? data_->uvs[i] : kNothing;
}

std::uint32_t CRenderObjQuad::GetColour(int i) const {
    return data_ != nullptr && i >= 0 && i < 4 ? data_->colours[i] : 0;
}

const CRenderObjQuad::Binding* CRenderObjQuad::GetBinding() const {
    // Withheld until Create has succeeded, because the block exists earlier with its pairs still
    // zero.
    return data_ != nullptr && drawList_ != nullptr ? &data_->binding : nullptr;
}
