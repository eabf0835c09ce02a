// Screen-space quads of the front-end drawn in batches through the graphics
// library's two immediate buffers; a batch ends when the texture, the matrix
// or the mode changes or it is full.
#pragma once

#include <cstdint>

class CTexture;
struct CFMatrix4;
namespace ZQGL {
class ImmediateBuffer;
class ImmediateTexBuffer;
} // namespace ZQGL

class CFEQuadBatch {
public:
    static constexpr std::uint32_t kMaxVertices = 252; // 63 quads

    enum Mode : std::uint32_t { Textured = 0, Untextured = 1, Idle = 2 };

    CFEQuadBatch();
    virtual ~CFEQuadBatch();
    CFEQuadBatch(const CFEQuadBatch&) = delete;
    CFEQuadBatch& operator=(const CFEQuadBatch&) = delete;

    // Corners in order around the quad; returns the quad's index in the batch.
    std::uint32_t AddQuad(const float positions[4][2], const float uvs[4][2],
                          const std::uint32_t colours[4]);
    void SetTexture(CTexture* texture);
    void SetMatrix(const CFMatrix4* matrix);
    void Flush();

    std::uint32_t mode = Idle;
    bool textureChanged = false;
    bool matrixChanged = false;
    bool texturing = false;
    std::uint32_t vertexCount = 0;
    float positions[kMaxVertices][2] = {};
    float uvs[kMaxVertices][2] = {};
    std::uint32_t colours[kMaxVertices] = {};
    CTexture* texture = nullptr;
    const CFMatrix4* matrix = nullptr;
    ZQGL::ImmediateTexBuffer* texturedBuffer = nullptr;
    ZQGL::ImmediateBuffer* plainBuffer = nullptr;
};
