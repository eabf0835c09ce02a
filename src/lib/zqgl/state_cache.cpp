/*
 * Remembers the shaders, streams, indices and texture factor last set and drops calls that would
 * repeat them. Index bindings are deferred: StateSetIndices only records a pair and
 * StateFlushIndices sends it, and the draws here do not flush, so callers flush before
 * DrawIndexedPrimitive. The draws take their type from the current primitive type and add to
 * shared statistics. After a device is created or reset, ResetStateCache has to run, or setters
 * would skip values the device no longer holds.
 */
#include "lib/zqgl/state_cache.h"

#include "lib/zqgl/device.h"
#include "lib/zqgl/device_buffers.h"

namespace ZQGL {

using namespace sys::gfx;

namespace {

uint32_t gVertexShader = 0;
uint32_t gPixelShader = 0;
// Buffers are recognised by pointer alone, so one that goes away must be forgotten first; a new
// buffer at the same address would pass for the bound one.
VertexBuffer* gStreams[kStreamCount] = {};
IndexBuffer* gPendingIndices = nullptr;
uint32_t gPendingBase = 0;
// The pair last given to the device; unknown after a reset.
IndexBuffer* gSentIndices = nullptr;
// Wider than the pending base and signed, so -1 equals no 32-bit base.
int64_t gSentBase = -1;
bool gSentKnown = false;
uint32_t gTextureFactor = 0xFFFFFFFF;
uint32_t gPrimitiveType = PT_TRIANGLELIST;
DrawStats gStats = {};
uint32_t gStateChanges = 0;
bool gMatrixPaletteUpdate = true;

// Primitives are (vertices - subtract) / divisor: ten vertices make 10 / 3 = 3 with {3, 0} and 10
// - 2 = 8 with {1, 2}.
struct PrimitiveShape {
    uint32_t divisor, subtract;
};
// Indexed by device primitive type 1..6.
constexpr PrimitiveShape kShapes[7] = {{1, 0}, {1, 0}, {2, 0}, {1, 1}, {3, 0}, {1, 2}, {1, 2}};

} // namespace

uint32_t PrimitiveCount(uint32_t type, uint32_t vertices) {
    // The type is tested before it indexes the table, and the vertex test keeps the unsigned
    // subtraction from wrapping: 1 - 2 would give 4294967295.
    if (type < PT_POINTLIST || type > PT_TRIANGLEFAN || vertices < kShapes[type].subtract)
        return 0;
    return (vertices - kShapes[type].subtract) / kShapes[type].divisor;
}

void StateSetVertexShader(uint32_t handle) {
    sys::GfxDevice* device = GetD3DDevice();
    // Without a device the cached handle stays as it was, so the same request is still sent once a
    // device exists.
    if (!device || handle == gVertexShader)
        return;
    gVertexShader = handle;
    device->SetVertexShader(handle);
    ++gStateChanges;
}

void StateSetPixelShader(uint32_t handle) {
    sys::GfxDevice* device = GetD3DDevice();
    if (!device || handle == gPixelShader)
        return;
    gPixelShader = handle;
    device->SetPixelShader(handle);
    ++gStateChanges;
}

void StateClearPixelShader() {
    sys::GfxDevice* device = GetD3DDevice();
    if (!device || gPixelShader == 0)
        return;
    gPixelShader = 0;
    device->SetPixelShader(0);
    ++gStateChanges;
}

uint32_t GetPixelShader() {
    return gPixelShader;
}

void StateSetStreamSource(uint32_t stream, VertexBuffer* buffer) {
    sys::GfxDevice* device = GetD3DDevice();
    // The comparison sees only the pointer; a changed device buffer or stride inside the same
    // object is not noticed until the stream is forgotten.
    if (!device || stream >= kStreamCount || gStreams[stream] == buffer)
        return;
    gStreams[stream] = buffer;
    device->SetStreamSource(stream, buffer ? buffer->deviceBuffer : nullptr,
                            buffer ? buffer->stride : 0);
    ++gStateChanges;
}

// Works without a device, and several changes before a flush cost at most one device call.
void StateSetIndices(IndexBuffer* buffer, uint32_t baseVertex) {
    gPendingIndices = buffer;
    gPendingBase = baseVertex;
}

void StateFlushIndices() {
    sys::GfxDevice* device = GetD3DDevice();
    // While the sent pair is unknown, even a null buffer with base 0 goes to the device.
    if (!device || (gSentKnown && gSentIndices == gPendingIndices && gSentBase == gPendingBase))
        return;
    device->SetIndices(gPendingIndices ? gPendingIndices->deviceBuffer : nullptr, gPendingBase);
    gSentIndices = gPendingIndices;
    gSentBase = gPendingBase;
    gSentKnown = true;
    ++gStateChanges;
}

void StateSetTextureFactor(uint32_t colour) {
    sys::GfxDevice* device = GetD3DDevice();
    if (!device || colour == gTextureFactor)
        return;
    gTextureFactor = colour;
    device->SetRenderState(RS_TEXTUREFACTOR, colour);
    ++gStateChanges;
}

// Constants are not compared with earlier ones; every call made while a device exists is passed on
// and counted.
void StateSetVertexShaderConstant(uint32_t reg, const void* data, uint32_t count) {
    if (sys::GfxDevice* device = GetD3DDevice()) {
        device->SetVertexShaderConstant(reg, data, count);
        ++gStateChanges;
    }
}

void StateSetPixelShaderConstant(uint32_t reg, const void* data, uint32_t count) {
    if (sys::GfxDevice* device = GetD3DDevice()) {
        device->SetPixelShaderConstant(reg, data, count);
        ++gStateChanges;
    }
}

// Changes only the record; the device is not told to unbind anything.
void ClearStreamCache() {
    for (VertexBuffer*& s : gStreams)
        s = nullptr;
}

VertexBuffer* GetStreamSource(uint32_t stream) {
    return stream < kStreamCount ? gStreams[stream] : nullptr;
}

void ForgetStreamSource(uint32_t stream) {
    if (stream < kStreamCount)
        gStreams[stream] = nullptr;
}

void ForgetIndices(const IndexBuffer* buffer) {
    // A match on either side clears both pairs, so indices have to be set again before the next
    // indexed draw.
    if (gPendingIndices == buffer || gSentIndices == buffer)
        ClearIndexCache();
}

void ClearIndexCache() {
    gPendingIndices = nullptr;
    gPendingBase = 0;
    gSentIndices = nullptr;
    gSentBase = -1;
    gSentKnown = false;
}

void ResetStateCache() {
    ClearStreamCache();
    ClearIndexCache();
    gPixelShader = 0;
    gVertexShader = 0; // a new or reset device has none set
    gTextureFactor = 0xFFFFFFFF;
    if (sys::GfxDevice* device = GetD3DDevice()) {
        // Sent directly rather than through StateSetTextureFactor, which would find the value
        // already cached and skip it.
        device->SetRenderState(RS_TEXTUREFACTOR, 0xFFFFFFFF);
        ++gStateChanges;
    }
}

void SetCurrentPrimitiveType(uint32_t type) {
    gPrimitiveType = type;
}
uint32_t GetCurrentPrimitiveType() {
    return gPrimitiveType;
}

void SetMatrixPaletteUpdate(bool update) {
    gMatrixPaletteUpdate = update;
}
bool GetMatrixPaletteUpdate() {
    return gMatrixPaletteUpdate;
}

// For indexed draws the vertex figure is the size of the vertex range, not the number of indices.
static void Count(uint32_t vertices, uint32_t primitives) {
    gStats.vertices += vertices;
    gStats.primitives += primitives;
    gStats.drawCalls += 1;
}

int32_t DrawPrimitive(uint32_t startVertex, uint32_t vertices, uint32_t primitives) {
    sys::GfxDevice* device = GetD3DDevice();
    if (!device)
        return ERR_INVALIDCALL;
    int32_t r = device->DrawPrimitive(gPrimitiveType, startVertex, primitives);
    Count(vertices, primitives);
    return r;
}

int32_t DrawIndexedPrimitive(uint32_t minIndex, uint32_t vertices, uint32_t startIndex,
                             uint32_t primitives) {
    sys::GfxDevice* device = GetD3DDevice();
    if (!device)
        return ERR_INVALIDCALL;
    int32_t state = device->TestCooperativeLevel();
    // Any state but OK ends the draw here, and it is left out of the statistics.
    if (state != OK)
        return state;
    int32_t r =
        device->DrawIndexedPrimitive(gPrimitiveType, minIndex, vertices, startIndex, primitives);
    Count(vertices, primitives);
    return r;
}

int32_t DrawPrimitiveUP(uint32_t vertices, const void* data, uint32_t stride) {
    sys::GfxDevice* device = GetD3DDevice();
    // A missing or lost device skips the draw but reports OK, unlike the buffer draws above, which
    // return an error.
    if (!device || device->TestCooperativeLevel() == ERR_DEVICELOST)
        return OK;
    uint32_t primitives = PrimitiveCount(gPrimitiveType, vertices);
    int32_t r = device->DrawPrimitiveUP(gPrimitiveType, primitives, data, stride);
    // The device forgets stream 0 and the indexes after a user-pointer draw.
    gStreams[0] = nullptr;
    // This drops the pending pair too, so a later buffer draw needs both stream 0 and its indices
    // set again.
    ClearIndexCache();
    Count(vertices, primitives);
    return r;
}

int32_t DrawIndexedPrimitiveUP(uint32_t minIndex, uint32_t vertices, uint32_t indexCount,
                               const uint16_t* indices, const void* data, uint32_t stride) {
    sys::GfxDevice* device = GetD3DDevice();
    if (!device || device->TestCooperativeLevel() == ERR_DEVICELOST)
        return OK;
    // Counted from the indices, not the vertices: a quad of 4 vertices and 6 indices drawn as a
    // triangle list gives 6 / 3 = 2.
    uint32_t primitives = PrimitiveCount(gPrimitiveType, indexCount);
    int32_t r = device->DrawIndexedPrimitiveUP(gPrimitiveType, minIndex, vertices, primitives,
                                               indices, FMT_INDEX16, data, stride);
    gStreams[0] = nullptr;
    ClearIndexCache();
    Count(vertices, primitives);
    return r;
}

const DrawStats& GetDrawStats() {
    return gStats;
}
// Leaves the state change count running; only the draw figures start again.
void ResetDrawStats() {
    gStats = {};
}
uint32_t GetStateChangeCount() {
    return gStateChanges;
}

} // namespace ZQGL
