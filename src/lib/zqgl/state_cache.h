// The last-value cache between the library and the graphics device for
// shaders, streams, indexes and the texture factor, the draw calls with their
// primitive counting and per-frame statistics, and the matrix-palette switch.
#pragma once

#include <cstdint>

namespace ZQGL {

class VertexBuffer;
class IndexBuffer;

constexpr int kStreamCount = 16;

struct DrawStats {
    uint32_t vertices;
    uint32_t primitives;
    uint32_t drawCalls;
};

void StateSetVertexShader(uint32_t handle);
void StateSetPixelShader(uint32_t handle);
void StateClearPixelShader();
uint32_t GetPixelShader();
void StateSetStreamSource(uint32_t stream, VertexBuffer* buffer);
void StateSetIndices(IndexBuffer* buffer, uint32_t baseVertex);
void StateFlushIndices();
void StateSetTextureFactor(uint32_t colour);
void StateSetVertexShaderConstant(uint32_t reg, const void* data, uint32_t count);
void StateSetPixelShaderConstant(uint32_t reg, const void* data, uint32_t count);

void ResetStateCache();
// The buffer the cache holds for a stream, and forgetting it (a buffer going away).
VertexBuffer* GetStreamSource(uint32_t stream);
void ForgetStreamSource(uint32_t stream);
// Forgets the pending and sent index binding when it is that buffer.
void ForgetIndices(const IndexBuffer* buffer);
void ClearStreamCache();
void ClearIndexCache();

// The primitive type that the user-pointer draws count with (a device
// primitive type), set when a primitive state is applied.
void SetCurrentPrimitiveType(uint32_t type);
uint32_t GetCurrentPrimitiveType();
// Primitives drawn by n vertices (or indexes) of a primitive type; 0 for an
// unknown type or too few vertices.
uint32_t PrimitiveCount(uint32_t type, uint32_t vertices);

// While clear, the skinning operations of the render methods do nothing.
void SetMatrixPaletteUpdate(bool update);
bool GetMatrixPaletteUpdate();

int32_t DrawPrimitive(uint32_t startVertex, uint32_t vertices, uint32_t primitives);
int32_t DrawIndexedPrimitive(uint32_t minIndex, uint32_t vertices, uint32_t startIndex,
                             uint32_t primitives);
int32_t DrawPrimitiveUP(uint32_t vertices, const void* data, uint32_t stride);
int32_t DrawIndexedPrimitiveUP(uint32_t minIndex, uint32_t vertices, uint32_t indexCount,
                               const uint16_t* indices, const void* data, uint32_t stride);

const DrawStats& GetDrawStats();
void ResetDrawStats();
// Calls that reached the device through the cache.
uint32_t GetStateChangeCount();

} // namespace ZQGL
