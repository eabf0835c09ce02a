// View ports: a rectangle of a render context with its own projection, view
// matrix, clear values and frustum planes. Beginning one publishes its
// matrices and the screen constants that render methods read by name; one
// view port per context is active, and beginning another ends it and brings
// it back afterwards.
#pragma once

#include "lib/platform/math/matrix.h"
#include "sys/gfx_device.h"

#include <cstddef>
#include <cstdint>

namespace ZQGL {

class RenderContext;

class ViewPort {
public:
    explicit ViewPort(RenderContext* owner);

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* memory, std::size_t size);

    void SetCullEnable(uint32_t value) { cullEnable = value; }
    void SetRect(float x, float y, float width, float height, float minZ, float maxZ);
    void GetRect(float* x, float* y, float* width, float* height, float* minZ, float* maxZ) const;
    void SetPerspective(float fovDegrees, float aspect, float nearZ, float farZ);
    void SetOrthographic(float nearZ, float farZ);
    // Null when it was active (it has been restarted to publish the matrix).
    ViewPort* SetViewMatrix(const CFMatrix4& matrix);
    void GetNear(float* out) const { *out = nearZ; }
    void GetFar(float* out) const { *out = farZ; }
    void GetFov(float* out) const { *out = fov; }
    void GetAspect(float* out) const { *out = aspect; }

    void Begin();
    void End();
    void Restart();
    sys::GfxResult Clear(uint32_t flags);
    bool IsSphereVisible(const CFVector3& centre, float radius) const;

    ViewPort* self;
    ViewPort* interrupted = nullptr; // kNoViewPort: began with none active
    uint32_t cullEnable = 0;
    sys::GfxViewport viewport{};
    RenderContext* owner;
    uint32_t projectionKind = 0; // 0 perspective, 1 orthographic
    uint32_t clearColour = 0;
    CFMatrix4 projection;
    CFMatrix4 view;
    CFMatrix4 viewProjection;
    float fov = 0.0f, aspect = 1.0f, nearZ = 0.0f, farZ = 0.0f;
    float scaleX = 1.0f, scaleY = 1.0f;
    float offset[4] = {};    // x, y, stored twice
    float planes[4][2] = {}; // left, right, top, bottom: slope and cosine
    float edgeLeft = 1.0f, edgeRight = 1.0f, edgeTop = 1.0f, edgeBottom = 1.0f;
    float clearDepth = 1.0f;
    bool active = false;
    ViewPort* next = nullptr;
    ViewPort* backPointer;
};

// The `interrupted` value of a view port that began while none was active.
inline ViewPort* const kNoViewPort = reinterpret_cast<ViewPort*>(uintptr_t(1));

namespace ViewPortMatrices {
enum Role { Projection, View, Model, ModelView, ViewProjection, ModelViewProjection, Count };
// Allocates the matrices in the arena and publishes their symbols; false
// (nothing published) when the memory is not in the arena.
bool RegisterMatrixSymbols();
void Withdraw();
// The matrix of a role, null outside start-up and shut-down.
CFMatrix4* Get(Role role);
} // namespace ViewPortMatrices

} // namespace ZQGL
