/*
 * Collects loose vertices in system memory and draws them in batches with the buffer's own state,
 * stages, texture and world matrix. Init must succeed before vertices are kept. Each AddVertex
 * stores one vertex and then lets Added decide whether the batch must go out, carrying over the
 * vertices a strip or fan needs. End closes strips and fans, while lists may stay collected until
 * a later Flush, which is the one place that draws.
 */
#include "lib/zqgl/immediate_buffer.h"

#include "lib/zqgl/device.h"
#include "lib/zqgl/device_buffers.h"
#include "lib/zqgl/device_record.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/render_method.h"
#include "lib/zqgl/state_cache.h"
#include "lib/zqgl/tar.h"
#include "lib/zqgl/view_port.h"
#include "sys/gfx_device.h"

#include <cstring>

namespace ZQGL {

namespace {

// The sum of the vertex format bits: 2 for the position and 64 for the colour. The textured format
// adds 256 for one texture coordinate set, giving 322.
constexpr uint32_t kPlainFormat = 66;     // XYZ | DIFFUSE
constexpr uint32_t kTexturedFormat = 322; // XYZ | DIFFUSE | TEX1

} // namespace

ImmediateBuffer::ImmediateBuffer() : ImmediateBuffer(false) {}

// A plain vertex is three floats and a colour, 12 + 4 = 16 bytes; u and v bring it to 24. Store
// and Readd rely on this layout.
ImmediateBuffer::ImmediateBuffer(bool withTexture)
    : world(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), textured(withTexture),
      stride(withTexture ? 24 : 16), format(withTexture ? kTexturedFormat : kPlainFormat) {}

ImmediateBuffer::~ImmediateBuffer() {
    Shutdown();
}

// May be called again: an existing store is kept, while matrix, state and stages return to their
// defaults. The collected count is not touched.
bool ImmediateBuffer::Init() {
    if (!vertices)
        vertices = static_cast<uint8_t*>(Alloc(std::size_t(kImmediateVertices) * stride, nullptr));
    if (!vertices)
        return false;
    if (!vertexBuffer)
        vertexBuffer = CreateVertexBuffer(kImmediateVertices * stride, stride, 520, format, 1, 0);
    world = CFMatrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    LibraryRenderSettings& settings = GetLibraryRenderSettings();
    if (settings.lighting) {
        settings.lighting = false;
        if (sys::GfxDevice* device = GetD3DDevice())
            device->SetRenderState(sys::gfx::RS_LIGHTING, 0);
    }
    state.SetTextureEnable(textured);
    state.SetShading(1); // Gouraud
    state.SetAlphaBlendMode(textured ? 0 : 1);
    state.SetCullEnable(false);
    state.primitiveType = primitiveType;
    std::memset(&stages, 0, sizeof stages);
    using Row = TextureStageBlock;
    if (textured) {
        stages.values[Row::COLOROP][0] = sys::gfx::TOP_MODULATE;
        stages.values[Row::COLORARG1][0] = sys::gfx::TA_TEXTURE;
        stages.values[Row::COLORARG2][0] = sys::gfx::TA_DIFFUSE;
        stages.values[Row::ALPHAOP][0] = sys::gfx::TOP_MODULATE;
        stages.values[Row::ALPHAARG1][0] = sys::gfx::TA_TEXTURE;
        stages.values[Row::ALPHAARG2][0] = sys::gfx::TA_DIFFUSE;
    } else {
        // Selecting the second argument alone makes the vertex colour the result, with no texture
        // read.
        stages.values[Row::COLOROP][0] = sys::gfx::TOP_SELECTARG2;
        stages.values[Row::COLORARG2][0] = sys::gfx::TA_DIFFUSE;
        stages.values[Row::ALPHAOP][0] = sys::gfx::TOP_SELECTARG2;
        stages.values[Row::ALPHAARG2][0] = sys::gfx::TA_DIFFUSE;
    }
    return true;
}

// Vertices still collected are dropped, not drawn. Flush first if they matter.
void ImmediateBuffer::Shutdown() {
    Free(vertices, std::size_t(kImmediateVertices) * stride);
    vertices = nullptr;
    count = 0;
    if (vertexBuffer)
        ReleaseVertexBuffer(vertexBuffer, 0xFFFFFFFF);
}

// Does not flush, so vertices already collected are drawn with the new state too. The buffer's own
// primitive type wins, because Added and End batch by it.
void ImmediateBuffer::SetState(const GeoPrimState& newState) {
    state = newState;
    state.primitiveType = primitiveType;
}

void ImmediateBuffer::SetPrimitiveType(int32_t type) {
    if (type == primitiveType)
        return;
    // Vertices held so far belong to the old type and must be drawn before it changes.
    Flush();
    primitiveType = type;
    state.primitiveType = type;
}

void ImmediateBuffer::SetTransform(const CFMatrix4& transform) {
    Flush();
    world = transform;
}

void ImmediateBuffer::Store(float x, float y, float z, uint32_t colour, float u, float v) {
    if (!vertices || count >= kImmediateVertices)
        return; // a full store with no rule for its type was flushed before this
    uint8_t* p = vertices + std::size_t(count) * stride;
    std::memcpy(p, &x, 4);
    std::memcpy(p + 4, &y, 4);
    std::memcpy(p + 8, &z, 4);
    std::memcpy(p + 12, &colour, 4);
    if (textured) {
        std::memcpy(p + 16, &u, 4);
        std::memcpy(p + 20, &v, 4);
    }
    ++count;
}

// Goes through Store and not AddVertex, which would divide by w again. The vertex must be a copy
// outside the store, since after a flush slot 0 is the first to be overwritten.
void ImmediateBuffer::Readd(const uint8_t* vertex) {
    float x, y, z, u = 0, v = 0;
    uint32_t colour;
    std::memcpy(&x, vertex, 4);
    std::memcpy(&y, vertex + 4, 4);
    std::memcpy(&z, vertex + 8, 4);
    std::memcpy(&colour, vertex + 12, 4);
    if (textured) {
        std::memcpy(&u, vertex + 16, 4);
        std::memcpy(&v, vertex + 20, 4);
    }
    Store(x, y, z, colour, u, v);
    Added();
}

// What follows adding a vertex: flushes at the batch's end, keeping what a
// strip or fan needs to go on.
void ImmediateBuffer::Added() {
    // Lists flush on the last whole primitive that fits. With 16384 slots, triangles go at 16383
    // (5461 triangles) and lines at 16384; the remaining types use every slot.
    const int32_t n = count;
    if (n + 3 <= kImmediateVertices)
        return;
    if (primitiveType == 4) {
        if (n % 3 == 0)
            Flush();
        return;
    }
    if (n + 2 <= kImmediateVertices)
        return;
    if (primitiveType == 2) {
        if (n % 2 == 0)
            Flush();
        return;
    }
    if (n + 1 <= kImmediateVertices)
        return;
    // Sized for the larger, textured stride.
    uint8_t last[24], kept[24];
    std::memcpy(last, vertices + std::size_t(n - 1) * stride, stride);
    switch (primitiveType) {
    case 5:
        // A strip goes on from its last two vertices. The batch length is even, so the next
        // triangle keeps its winding.
        std::memcpy(kept, vertices + std::size_t(n - 2) * stride, stride);
        Flush();
        Readd(kept);
        Readd(last);
        break;
    case 3:
        Flush();
        Readd(last);
        break;
    case 6:
        // A fan needs its centre, always slot 0 of the batch, and its last rim vertex.
        std::memcpy(kept, vertices, stride);
        Flush();
        Readd(kept);
        Readd(last);
        break;
    default:
        // Point lists and every other type: flush rather than write past the store.
        Flush();
        break;
    }
}

// Divides by w here, so w must not be 0.
void ImmediateBuffer::AddVertex(float x, float y, float z, float w, uint32_t colour) {
    Store(x / w, y / w, z / w, colour, 0, 0);
    Added();
}

// Strips and fans must be drawn now, or the next one would join on to them. Point and triangle
// lists stay collected, as do textured line lists; plain line lists are drawn. A nearly full store
// (16382 or more) is flushed whatever its type.
void ImmediateBuffer::End() {
    if (count + 3 > kImmediateVertices) {
        Flush();
        return;
    }
    const bool ends = textured ? (primitiveType == 3 || primitiveType == 5 || primitiveType == 6)
                               : (primitiveType >= 2 && primitiveType <= 6 && primitiveType != 4);
    if (ends)
        Flush();
}

int32_t ImmediateBuffer::Flush() {
    // An empty buffer leaves the device's state untouched.
    if (count == 0)
        return 0;
    if (Device* device = GetCurrentDevice())
        device->SetSoftwareVertexProcessing(!Device::HasHardwareTnL());
    sys::GfxDevice* d3d = GetD3DDevice();
    LibraryRenderSettings& settings = GetLibraryRenderSettings();
    // Fog and lighting are switched off for the draw and not restored; the shared settings record
    // it, so other code can tell.
    if (settings.fogEnable) {
        settings.fogEnable = false;
        if (d3d)
            d3d->SetRenderState(sys::gfx::RS_FOGENABLE, 0);
    }
    if (settings.lighting) {
        settings.lighting = false;
        if (d3d)
            d3d->SetRenderState(sys::gfx::RS_LIGHTING, 0);
    }
    StateSetVertexShader(format);
    StateClearPixelShader();
    state.Apply();
    TextureStageBlock::Apply(stages);
    if (textured && tar)
        tar->Apply();
    SetCurrentPrimitiveType(uint32_t(primitiveType));
    if (d3d) {
        d3d->SetTransform(sys::gfx::TS_WORLD, reinterpret_cast<const sys::GfxMatrix*>(&world));
        // A missing view or projection matrix leaves the device's current one in place.
        if (const CFMatrix4* view = ViewPortMatrices::Get(ViewPortMatrices::View))
            d3d->SetTransform(sys::gfx::TS_VIEW, reinterpret_cast<const sys::GfxMatrix*>(view));
        if (const CFMatrix4* projection = ViewPortMatrices::Get(ViewPortMatrices::Projection))
            d3d->SetTransform(sys::gfx::TS_PROJECTION,
                              reinterpret_cast<const sys::GfxMatrix*>(projection));
        ForgetProgramTransforms();
    }
    // Takes the number of vertices, not primitives. The count is cleared whatever the result, so a
    // failed batch is not drawn again.
    const int32_t result = DrawPrimitiveUP(uint32_t(count), vertices, stride);
    count = 0;
    return result;
}

float ImmediateBuffer::GetX(int32_t i) const {
    float x = 0;
    if (vertices && i >= 0 && i < count)
        std::memcpy(&x, vertices + std::size_t(i) * stride, 4);
    return x;
}

ImmediateTexBuffer::ImmediateTexBuffer() : ImmediateBuffer(true) {}

void ImmediateTexBuffer::SetTexture(TAR* texture) {
    // Draws what was collected under the old texture first. The pointer is only kept, not released
    // here, so the texture must outlive its use; null skips the texture's Apply.
    Flush();
    tar = texture;
}

// The texture coordinates are divided by q as the position is by w, so neither may be 0: s = 1
// with q = 2 stores u = 0.5.
void ImmediateTexBuffer::AddVertex(float x, float y, float z, float w, float s, float t, float q,
                                   uint32_t colour) {
    Store(x / w, y / w, z / w, colour, s / q, t / q);
    Added();
}

} // namespace ZQGL
