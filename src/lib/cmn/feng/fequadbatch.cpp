/*
 * Gathers textured quads and draws them as triangle lists through a ZQGL immediate buffer. AddQuad
 * appends four vertices to the arrays; SetTexture and SetMatrix first flush what was gathered
 * under the old state, then store the new one and raise a changed flag. Flush expands the quads to
 * triangles, applies the flagged state and empties the batch, so callers set texture and matrix
 * before the quads that use them and flush at the end.
 */
#include "lib/cmn/feng/fequadbatch.h"

#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/math/matrix.h"
#include "lib/zqgl/geo_prim_state.h"
#include "lib/zqgl/immediate_buffer.h"

#include <new>

namespace {

constexpr int kTriangleList = 4;
const CFMatrix4 kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

// Memory comes from the render allocator, hence placement new and, on a failed Init, an explicit
// destructor call before Free. Null on failure; Flush copes by dropping the quads.
template <class T> T* make_buffer(const char* tag) {
    IRenderAllocator* allocator = CRender::GetAllocator();
    void* memory = allocator ? allocator->Alloc(tag, sizeof(T), 0) : nullptr;
    if (!memory)
        return nullptr;
    T* buffer = new (memory) T;
    if (!buffer->Init()) {
        buffer->~T();
        allocator->Free(memory);
        return nullptr;
    }
    return buffer;
}

template <class T> void free_buffer(T*& buffer) {
    if (!buffer)
        return;
    buffer->Shutdown();
    buffer->~T();
    CRender::GetAllocator()->Free(buffer);
    buffer = nullptr;
}

// The two triangles of each quad: corners (0, 1, 2) and (0, 2, 3).
constexpr int kCorners[6] = {0, 1, 2, 0, 2, 3};

} // namespace

CFEQuadBatch::CFEQuadBatch() {
    texturedBuffer = make_buffer<ZQGL::ImmediateTexBuffer>("CFEQuadBatch textured");
    plainBuffer = make_buffer<ZQGL::ImmediateBuffer>("CFEQuadBatch plain");
}

CFEQuadBatch::~CFEQuadBatch() {
    free_buffer(texturedBuffer);
    free_buffer(plainBuffer);
}

std::uint32_t CFEQuadBatch::AddQuad(const float p[4][2], const float uv[4][2],
                                    const std::uint32_t c[4]) {
    if (mode == Untextured) {
        Flush();
        matrixChanged = true;
    }
    mode = Textured;
    // A full batch goes out first: at 252 vertices, 252 + 4 reaches 256, so the new quad gets
    // index 0.
    if (vertexCount + 4 >= 256 || vertexCount + 4 > kMaxVertices)
        Flush();
    const std::uint32_t index = vertexCount / 4;
    for (int i = 0; i < 4; ++i) {
        positions[vertexCount][0] = p[i][0];
        positions[vertexCount][1] = p[i][1];
        uvs[vertexCount][0] = uv[i][0];
        uvs[vertexCount][1] = uv[i][1];
        colours[vertexCount] = c[i];
        ++vertexCount;
    }
    return index;
}

void CFEQuadBatch::SetTexture(CTexture* t) {
    // Flush comes before texturing is cleared, or the pending quads would be dropped instead of
    // drawn.
    if (!t) {
        Flush();
        texturing = false;
        return;
    }
    texturing = true;
    t->GetTAR();
    if (t != texture) {
        Flush();
        texture = t;
        textureChanged = true;
    }
}

void CFEQuadBatch::SetMatrix(const CFMatrix4* m) {
    // Compared by address and read at the flush, so the matrix must stay alive and unchanged until
    // then; null means identity.
    if (m == matrix)
        return;
    Flush();
    matrix = m;
    matrixChanged = true;
}

void CFEQuadBatch::Flush() {
    if ((mode != Textured && mode != Untextured) || vertexCount == 0)
        return;
    const bool textured = mode == Textured;
    ZQGL::ImmediateBuffer* buffer =
        textured ? static_cast<ZQGL::ImmediateBuffer*>(texturedBuffer) : plainBuffer;
    if ((textured && (!texturing || !texture)) || !buffer) {
        // Nothing can draw them; dropping them keeps the batch from overrunning.
        vertexCount = 0;
        // The changed flags stay set, so the next batch that is drawn still applies them.
        return;
    }
    buffer->SetState(*CRender::GetImmediateState(false, textured));
    if (textured && textureChanged)
        texturedBuffer->SetTexture(texture->GetTAR());
    if (matrixChanged)
        buffer->SetTransform(matrix ? *matrix : kIdentity);
    buffer->SetPrimitiveType(kTriangleList);
    for (std::uint32_t q = 0; q < vertexCount; q += 4)
        for (int k : kCorners) {
            const std::uint32_t v = q + std::uint32_t(k);
            if (textured)
                texturedBuffer->AddVertex(positions[v][0], positions[v][1], 1.0f, 1.0f, uvs[v][0],
                                          uvs[v][1], 1.0f, colours[v]);
            else
                plainBuffer->AddVertex(positions[v][0], positions[v][1], 1.0f, 1.0f, colours[v]);
        }
    buffer->End();
    buffer->Flush();
    textureChanged = matrixChanged = false;
    vertexCount = 0;
}
