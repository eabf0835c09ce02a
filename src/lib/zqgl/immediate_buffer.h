// Immediate primitive buffers: loose primitives collected one vertex at a
// time in system memory and drawn with one user-pointer draw per batch of at
// most 0x4000 vertices; strips and fans continue seamlessly across batches.
#pragma once

#include "lib/platform/math/matrix.h"
#include "lib/zqgl/geo_prim_state.h"
#include "lib/zqgl/model.h"
#include "lib/zqgl/texture_stage_block.h"

#include <cstdint>

namespace ZQGL {

class VertexBuffer;
struct TAR;

constexpr int32_t kImmediateVertices = 0x4000;

class ImmediateBuffer {
public:
    ImmediateBuffer();
    virtual ~ImmediateBuffer();
    ImmediateBuffer(const ImmediateBuffer&) = delete;
    ImmediateBuffer& operator=(const ImmediateBuffer&) = delete;

    // Stores and device buffer; false (nothing held) when the store cannot be had.
    bool Init();
    void Shutdown();
    void SetState(const GeoPrimState& state);
    void SetPrimitiveType(int32_t type);
    // The matrix the vertices are drawn through (flushes what it holds).
    void SetTransform(const CFMatrix4& transform);
    const CFMatrix4& GetTransform() const { return world; }
    void AddVertex(float x, float y, float z, float w, uint32_t colour);
    void End();
    // The draw's result; 0 with nothing to draw.
    int32_t Flush();

    int32_t GetPrimitiveType() const { return primitiveType; }
    int32_t GetCount() const { return count; }
    const GeoPrimState& GetState() const { return state; }
    // The x coordinate of collected vertex i.
    float GetX(int32_t i) const;

protected:
    explicit ImmediateBuffer(bool textured);
    // Stores one vertex at `count` (coordinates already divided).
    void Store(float x, float y, float z, uint32_t colour, float u, float v);
    // Re-adds stored vertex i (already divided) after a flush.
    void Readd(const uint8_t* vertex);
    void Added();

    int32_t primitiveType = 1;
    GeoPrimState state;
    VertexBuffer* vertexBuffer = nullptr;
    uint8_t* vertices = nullptr;
    int32_t count = 0;
    CFMatrix4 world;
    DynamicModel model;
    TextureStageBlock stages{};
    TAR* tar = nullptr;
    bool textured;
    uint32_t stride;
    uint32_t format;
};

class ImmediateTexBuffer : public ImmediateBuffer {
public:
    ImmediateTexBuffer();
    void SetTexture(TAR* texture);
    void AddVertex(float x, float y, float z, float w, float s, float t, float q, uint32_t colour);
};

} // namespace ZQGL
