// Immediate drawing: each call loads the shared immediate state and its
// matrix (or the identity) into one of the library's two immediate buffers,
// adds its vertices and flushes them at once.
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/math/matrix.h"
#include "lib/zqgl/geo_prim_state.h"
#include "lib/zqgl/immediate_buffer.h"
#include "lib/zqgl/tar.h"

#include <new>

namespace {

// Primitive types handed to SetPrimitiveType; startPlain's callers pair the strip type with strip
// = true and both list types with strip = false.
constexpr int kLineList = 2, kTriangleList = 4, kTriangleStrip = 5;
const CFMatrix4 kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

ZQGL::ImmediateBuffer* gPlain = nullptr;
ZQGL::ImmediateTexBuffer* gTextured = nullptr;

// Corners given in order around the quad, drawn as a strip without a twist.
constexpr int kStripOrder[4] = {0, 1, 3, 2};

constexpr int kModelSlots = 11;
// Plain pointers that are not owned: nothing here deletes the objects, so a slot has to be cleared
// before its object goes away.
CRenderObjFastModel* gModelSlots[kModelSlots] = {};

// Both buffers are required even for an untextured draw, so if either could not be made, every
// immediate draw call is skipped.
bool canDraw() {
    return gPlain != nullptr && gTextured != nullptr && CRender::CanRender() &&
           CRender::IsInFrame();
}

// State, transform and type are set again for each draw, so nothing carries over from the previous
// call. A null matrix means the identity, not the matrix used last.
void startPlain(bool strip, int type, const CFMatrix4* matrix) {
    gPlain->SetState(*CRender::GetImmediateState(strip, false));
    gPlain->SetTransform(matrix != nullptr ? *matrix : kIdentity);
    gPlain->SetPrimitiveType(type);
}

void startTextured(ZQGL::TAR* tar, const CFMatrix4* matrix) {
    gTextured->SetState(*CRender::GetImmediateState(true, true));
    gTextured->SetTexture(tar);
    gTextured->SetTransform(matrix != nullptr ? *matrix : kIdentity);
    gTextured->SetPrimitiveType(kTriangleStrip);
}

// Every draw that started a buffer must end here, also when all its primitives were left out, so
// that the next draw begins with the buffer flushed.
void finish(ZQGL::ImmediateBuffer* buffer) {
    buffer->End();
    buffer->Flush();
}

// Builds the buffer in memory from the layer's allocator. If Init fails, the object is destroyed
// by hand and its memory returned, and the null result lets a later InitImmediate try again.
template <class T> T* make(const char* tag) {
    void* memory = CRender::GetAllocator()->Alloc(tag, sizeof(T), 0);
    if (memory == nullptr)
        return nullptr;
    T* buffer = new (memory) T;
    if (!buffer->Init()) {
        buffer->~T();
        CRender::GetAllocator()->Free(memory);
        return nullptr;
    }
    return buffer;
}

// Takes the pointer by reference to null it, which makes a second call harmless and turns canDraw
// false. Shutdown has to run while the object is still alive, and the memory goes back to the
// allocator it came from, not through delete.
template <class T> void destroy(T*& buffer) {
    if (buffer == nullptr)
        return;
    buffer->Shutdown();
    buffer->~T();
    CRender::GetAllocator()->Free(buffer);
    buffer = nullptr;
}

// A textured strip over four corners (in order around the quad).
void texturedQuad(const float corners[4][3], const float uvs[4][2], const std::uint32_t colours[4],
                  ZQGL::TAR* tar, const CFMatrix4* matrix) {
    // With corners A, B, C, D around the quad, kStripOrder sends A, B, D, C, giving the triangles
    // A B D and B D C, which together cover it.
    startTextured(tar, matrix);
    for (int i : kStripOrder)
        gTextured->AddVertex(corners[i][0], corners[i][1], corners[i][2], 1.0f, uvs[i][0],
                             uvs[i][1], 1.0f, colours[i]);
    finish(gTextured);
}

} // namespace

// Empties the model slots on every call, but makes only the buffers that are still missing.
void CRender::InitImmediate() {
    for (CRenderObjFastModel*& object : gModelSlots)
        object = nullptr;
    if (gPlain == nullptr)
        gPlain = make<ZQGL::ImmediateBuffer>("ZQGL::ImmediateBuffer");
    if (gTextured == nullptr)
        gTextured = make<ZQGL::ImmediateTexBuffer>("ZQGL::ImmediateTexBuffer");
}

void CRender::ShutdownImmediate() {
    destroy(gPlain);
    destroy(gTextured);
}

// Null until InitImmediate has made the buffer, and again after ShutdownImmediate.
ZQGL::ImmediateBuffer* CRender::GetImmediateBuffer(bool textured) {
    return textured ? gTextured : gPlain;
}

void CRender::DrawLine(const CFVector3& p0, const CFVector3& p1, std::uint32_t c0, std::uint32_t c1,
                       const CFMatrix4* matrix) {
    if (!canDraw())
        return;
    startPlain(false, kLineList, matrix);
    gPlain->AddVertex(p0.x, p0.y, p0.z, 1.0f, c0);
    gPlain->AddVertex(p1.x, p1.y, p1.z, 1.0f, c1);
    finish(gPlain);
}

// indices holds three entries per triangle, and each one selects both a position and a colour, so
// colours needs numPositions entries as well. With 4 positions and the indices 0 1 2, 2 3 4, the
// second triangle is dropped because 4 is out of range, and three vertices are sent.
void CRender::DrawTriangles(int count, const int* indices, const CFVector3* positions,
                            int numPositions, const std::uint32_t* colours,
                            const CFMatrix4* matrix) {
    if (!canDraw() || count <= 0 || indices == nullptr || positions == nullptr ||
        colours == nullptr)
        return;
    startPlain(false, kTriangleList, matrix);
    for (int t = 0; t < count; ++t) {
        const int* tri = indices + 3 * t;
        // A triangle naming a point the caller does not have is left out.
        if (tri[0] < 0 || tri[1] < 0 || tri[2] < 0 || tri[0] >= numPositions ||
            tri[1] >= numPositions || tri[2] >= numPositions)
            continue;
        for (int k = 0; k < 3; ++k) {
            const CFVector3& p = positions[tri[k]];
            gPlain->AddVertex(p.x, p.y, p.z, 1.0f, colours[tri[k]]);
        }
    }
    finish(gPlain);
}

void CRender::DrawQuadList(int count, const int* quads, const CFVector3* positions,
                           int numPositions, const std::uint32_t* colours,
                           const CFMatrix4* matrix) {
    if (!canDraw() || count <= 0 || quads == nullptr || positions == nullptr || colours == nullptr)
        return;
    startPlain(false, kTriangleList, matrix);
    // Cuts a quad, given in order around its edge, along the diagonal from corner 0 to corner 2:
    // the indices 4 5 6 7 become the triangles 4 5 6 and 4 6 7.
    static constexpr int kSplit[6] = {0, 1, 2, 0, 2, 3};
    for (int q = 0; q < count; ++q) {
        const int* quad = quads + 4 * q;
        bool inside = true;
        // All four indices are checked before any vertex is added, so a bad quad is left out whole
        // and never leaves half of itself or a partial triangle in the list.
        for (int k = 0; k < 4; ++k)
            inside = inside && quad[k] >= 0 && quad[k] < numPositions;
        if (!inside)
            continue;
        for (int k : kSplit) {
            const CFVector3& p = positions[quad[k]];
            gPlain->AddVertex(p.x, p.y, p.z, 1.0f, colours[quad[k]]);
        }
    }
    finish(gPlain);
}

// points run around the quad; kStripOrder puts them into strip order, and each colour moves with
// its point.
void CRender::DrawQuad(const RenderPoint points[4], const std::uint32_t colours[4],
                       const CFMatrix4* matrix) {
    if (!canDraw() || points == nullptr || colours == nullptr)
        return;
    startPlain(true, kTriangleStrip, matrix);
    for (int i : kStripOrder)
        gPlain->AddVertex(points[i].x, points[i].y, points[i].z, 1.0f, colours[i]);
    finish(gPlain);
}

void CRender::DrawRect(float x, float y, float width, float height, float z, std::uint32_t colour,
                       const CFMatrix4* matrix) {
    if (!canDraw())
        return;
    startPlain(true, kTriangleStrip, matrix);
    // Already in strip order (top left, top right, bottom left, bottom right), so kStripOrder is
    // not applied here.
    gPlain->AddVertex(x, y, z, 1.0f, colour);
    gPlain->AddVertex(x + width, y, z, 1.0f, colour);
    gPlain->AddVertex(x, y + height, z, 1.0f, colour);
    gPlain->AddVertex(x + width, y + height, z, 1.0f, colour);
    finish(gPlain);
}

// The UVs are sent exactly as given. They address the whole image behind the TAR and are not
// mapped into the texture's UV rectangle, as DrawTexturedQuadFit does.
void CRender::DrawTexturedQuad(const RenderPoint points[4], const RenderTexCoord uvs[4],
                               const std::uint32_t colours[4], CTexture* texture,
                               const CFMatrix4* matrix) {
    if (!canDraw() || points == nullptr || uvs == nullptr || colours == nullptr ||
        texture == nullptr)
        return;
    float c[4][3], t[4][2];
    for (int i = 0; i < 4; ++i) {
        c[i][0] = points[i].x, c[i][1] = points[i].y, c[i][2] = points[i].z;
        t[i][0] = uvs[i].u, t[i][1] = uvs[i].v;
    }
    texturedQuad(c, t, colours, texture->GetTAR(), matrix);
}

void CRender::DrawTexturedQuadFit(const CFVector4 corners[4], std::uint32_t colour,
                                  CTexture* texture, const CFMatrix4* matrix) {
    if (!canDraw() || corners == nullptr || texture == nullptr)
        return;
    float u0, v0, u1, v1, w, h;
    texture->GetUVRect(&u0, &v0, &u1, &v1, &w, &h);
    float c[4][3];
    for (int i = 0; i < 4; ++i)
        c[i][0] = corners[i].x, c[i][1] = corners[i].y, c[i][2] = corners[i].z;
    // Runs around the quad like the corners, so corner 0 gets (u0, v0) and corner 2 the opposite
    // (u1, v1). The w of each corner is not used.
    const float t[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    const std::uint32_t colours[4] = {colour, colour, colour, colour};
    texturedQuad(c, t, colours, texture->GetTAR(), matrix);
}

// Works from a bare TAR, with no CTexture to supply a UV rectangle, so the caller gives the UVs in
// x and y. The quad is drawn with the identity matrix.
void CRender::DrawTARQuad(const CFVector4 corners[4], const CFVector4 uvs[4], ZQGL::TAR* tar,
                          std::uint32_t colour) {
    if (!canDraw() || corners == nullptr || uvs == nullptr)
        return;
    float c[4][3], t[4][2];
    for (int i = 0; i < 4; ++i) {
        c[i][0] = corners[i].x, c[i][1] = corners[i].y, c[i][2] = corners[i].z;
        t[i][0] = uvs[i].x, t[i][1] = uvs[i].y;
    }
    const std::uint32_t colours[4] = {colour, colour, colour, colour};
    texturedQuad(c, t, colours, tar, nullptr);
}

// bottomRight is a position, not a size; the whole rectangle lies at the z of topLeft.
void CRender::DrawTexturedRect(const CFVector3* topLeft, const float bottomRight[2],
                               CTexture* texture, std::uint32_t colour) {
    if (!canDraw() || topLeft == nullptr || bottomRight == nullptr || texture == nullptr)
        return;
    float u0, v0, u1, v1, w, h;
    texture->GetUVRect(&u0, &v0, &u1, &v1, &w, &h);
    const float x = topLeft->x, y = topLeft->y, z = topLeft->z;
    const float x1 = bottomRight[0], y1 = bottomRight[1];
    const float c[4][3] = {{x, y, z}, {x1, y, z}, {x1, y1, z}, {x, y1, z}};
    const float t[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    const std::uint32_t colours[4] = {colour, colour, colour, colour};
    texturedQuad(c, t, colours, texture->GetTAR(), nullptr);
}

void CRender::DrawTextureScaled(const CFVector3* topLeft, float scaleX, float scaleY,
                                CTexture* texture, std::uint32_t colour) {
    // Tested here as well as in DrawTexturedRect, because both pointers are read before that call.
    if (topLeft == nullptr || texture == nullptr)
        return;
    // A texture 64 wide at x = 10 with scaleX = 0.5 ends at 10 + 64 * 0.5 = 42. A negative scale
    // puts the far edge on the other side and mirrors the image.
    const float bottomRight[2] = {topLeft->x + float(texture->GetWidth()) * scaleX,
                                  topLeft->y + float(texture->GetHeight()) * scaleY};
    DrawTexturedRect(topLeft, bottomRight, texture, colour);
}

void CRender::DrawTexture(const CFVector3* topLeft, float scale, CTexture* texture,
                          std::uint32_t colour) {
    DrawTextureScaled(topLeft, scale, scale, texture, colour);
}

void CRender::SetModelSlot(int slot, CRenderObjFastModel* object) {
    if (slot >= 0 && slot < kModelSlots)
        gModelSlots[slot] = object;
}

CRenderObjFastModel* CRender::GetModelSlot(int slot) {
    return slot >= 0 && slot < kModelSlots ? gModelSlots[slot] : nullptr;
}

// Needs neither the immediate buffers nor an open frame, unlike the quads above: only CanRender
// and a filled slot.
void CRender::DrawModel(int slot, const CFVector3* position, float scale, std::uint32_t colour,
                        const CFMatrix4* orientation) {
    CRenderObjFastModel* object = GetModelSlot(slot);
    if (!CanRender() || object == nullptr)
        return;
    CFMatrix4 m = orientation != nullptr ? *orientation : g_IdentityMatrix;
    // Only the upper 3x3 part is scaled, so the position is not multiplied: scale 2 on the
    // identity gives 2, 2, 2 on the diagonal and leaves row 3 for the translation.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m.m[row][column] *= scale;
    // Without a position, the translation already in orientation is kept.
    if (position != nullptr) {
        m.m[3][0] = position->x;
        m.m[3][1] = position->y;
        m.m[3][2] = position->z;
    }
    // Forces the last column to 0, 0, 0, 1, so the result is affine whatever orientation held
    // there.
    m.m[0][3] = m.m[1][3] = m.m[2][3] = 0;
    m.m[3][3] = 1;
    // Stays in the object after the call; the next DrawModel of the same object overwrites it.
    object->transform = m;
    // The state and colour slot 0 are pushed only around this one Render and popped in reverse
    // order, so later draws see their former values.
    RENDERSTATE_Push(5, 0);
    PushColour(0, colour);
    object->Render();
    PopColour(0);
    RENDERSTATE_Pop(5);
}
