/*
 * Turns a rectangle, a view matrix and a projection into the device state for one rendering pass.
 * SetRect comes first, because SetPerspective and SetOrthographic build on the clipped size or the
 * scale, offset and edge values it leaves. Begin selects the owner's surfaces, opens the scene and
 * publishes the matrices and screen constants; End closes the scene. View ports nest: a new one
 * suspends the active one of the same owner, and End resumes it.
 */
#include "lib/zqgl/view_port.h"

#include "lib/platform/memory/arena.h"
#include "lib/zqgl/device.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/render_context.h"
#include "lib/zqgl/render_method_constants.h"
#include "lib/zqgl/symbol_pool.h"

#include <cmath>
#include <initializer_list>
#include <new>

namespace ZQGL {

namespace {

// Set while Begin runs, so that the End it calls on the suspended view port does not resume yet
// another one.
bool gBeginInProgress = false;
CFMatrix4* gMatrices = nullptr; // ViewPortMatrices::Count of them, in the arena

// Paired by index with gMatrices, so the order must follow ViewPortMatrices::Role.
const char* const kMatrixSymbols[ViewPortMatrices::Count] = {
    "ZQGL::ViewPort::gpProjectionMatrix",     "ZQGL::ViewPort::gpViewMatrix",
    "ZQGL::ViewPort::gpModelMatrix",          "ZQGL::ViewPort::gpModelViewMatrix",
    "ZQGL::ViewPort::gpViewProjectionMatrix", "ZQGL::ViewPort::gpModelViewProjectionMatrix",
};

const CFMatrix4 kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

} // namespace

namespace ViewPortMatrices {

bool RegisterMatrixSymbols() {
    // Dropping an earlier block first keeps a repeated call from leaking it.
    Withdraw();
    std::size_t bytes = sizeof(CFMatrix4) * Count;
    void* memory = Alloc(bytes, "ZQGL::ViewPort::gMatrices");
    if (!memory)
        return false;
    // Loaded objects link to these by 32-bit arena addresses.
    if (!ARENA_contains(memory) || !ARENA_contains(static_cast<char*>(memory) + bytes - 1)) {
        Printf(0, "InitDevice - view-port matrices are not in the arena\n");
        Free(memory, bytes);
        return false;
    }
    gMatrices = static_cast<CFMatrix4*>(memory);
    for (int i = 0; i < Count; ++i) {
        new (&gMatrices[i]) CFMatrix4(kIdentity);
        GetSymbolPool().Add(kMatrixSymbols[i], ARENA_toaddr(&gMatrices[i]));
    }
    PublishedBlocks::Add(ARENA_toaddr(gMatrices), std::uint32_t(bytes));
    return true;
}

void Withdraw() {
    if (!gMatrices)
        return;
    // Names and the published block go before the memory, so that neither refers to freed storage.
    for (const char* name : kMatrixSymbols)
        GetSymbolPool().Remove(name);
    PublishedBlocks::Remove(ARENA_toaddr(gMatrices));
    Free(gMatrices, sizeof(CFMatrix4) * Count);
    gMatrices = nullptr;
}

CFMatrix4* Get(Role role) {
    return gMatrices ? &gMatrices[role] : nullptr;
}

} // namespace ViewPortMatrices

ViewPort::ViewPort(RenderContext* owner_)
    : self(this), owner(owner_), projection(kIdentity), view(kIdentity), viewProjection(kIdentity),
      backPointer(this) {}

void* ViewPort::operator new(std::size_t size) noexcept {
    return Alloc(size, nullptr);
}

void ViewPort::operator delete(void* memory, std::size_t size) {
    Free(memory, size);
}

// Clips the rectangle to the owner and records how the clipped part relates to the whole, so that
// a perspective projection shows the matching slice instead of squeezing the full picture in. R
// and B are the last pixels inside: x = -160 and w = 640 on a 640-wide owner give X = 0, R = 479
// and a width of 480.
void ViewPort::SetRect(float x, float y, float w, float h, float minZ, float maxZ) {
    float W = 0, H = 0;
    owner->GetSize(&W, &H);
    float X = x, Y = y, R = x + w - 1, B = y + h - 1;
    for (float* v : {&X, &Y, &R, &B})
        if (*v < 0)
            *v = 0;
    if (X > W)
        X = W - 1;
    if (R > W)
        R = W - 1;
    if (Y > H)
        Y = H - 1;
    if (B > H)
        B = H - 1;
    int ix = int(X), iy = int(Y);
    int width = int(R) - ix + 1, height = int(B) - iy + 1;
    viewport = {uint32_t(ix),
                uint32_t(iy),
                uint32_t(width > 0 ? width : 0),
                uint32_t(height > 0 ? height : 0),
                minZ,
                maxZ};
    scaleX = scaleY = 1.0f;
    for (float& o : offset)
        o = 0.0f;
    edgeLeft = edgeRight = edgeTop = edgeBottom = 1.0f;
    if (R - X == w && B - Y == h)
        return;
    if (width <= 0 || height <= 0) {
        viewport.X = viewport.Y = viewport.Width = viewport.Height = 0;
        return;
    }
    // A one-pixel side would divide by zero: it keeps the identity values.
    if (R == X || B == Y)
        return;
    // In the same example cx = 160, so scaleX = 640/479, offset[0] = 2 * (160 - 239.5) / 479 =
    // -0.33, edgeLeft = 160/320 = 0.5 and edgeRight = 319/320.
    float cx = x + w / 2, cy = y + h / 2;
    scaleX = w / (R - X);
    scaleY = h / (B - Y);
    offset[0] = offset[2] = 2 * (cx - ((R - X) / 2 + X)) / (R - X);
    offset[1] = offset[3] = -2 * (cy - ((B - Y) / 2 + Y)) / (B - Y);
    edgeLeft = (cx - X) / (w / 2);
    edgeRight = (R - cx) / (w / 2);
    edgeTop = (cy - Y) / (h / 2);
    edgeBottom = (B - cy) / (h / 2);
}

void ViewPort::GetRect(float* x, float* y, float* w, float* h, float* minZ, float* maxZ) const {
    *x = float(viewport.X);
    *y = float(viewport.Y);
    *w = float(viewport.Width);
    *h = float(viewport.Height);
    *minZ = viewport.MinZ;
    *maxZ = viewport.MaxZ;
}

// The field of view is horizontal and the camera looks along negative z. Depth runs from 0 at
// -nearZ to 1 at -farZ: with 1 and 101, z = -101 gives (102.01 - 1.01) / 101 = 1.
void ViewPort::SetPerspective(float fovDegrees, float aspect_, float nearZ_, float farZ_) {
    float t = fovDegrees * 0.017453293f;
    float c = std::cos(t / 2) / std::sin(t / 2);
    projection = CFMatrix4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    projection.m[0][0] = scaleX * c;
    projection.m[1][1] = scaleY * c * aspect_;
    projection.m[2][0] = -offset[0];
    projection.m[2][1] = -offset[1];
    projection.m[2][2] = farZ_ / (nearZ_ - farZ_);
    projection.m[2][3] = -1;
    projection.m[3][2] = nearZ_ * farZ_ / (nearZ_ - farZ_);
    projection.m[3][3] = 0;
    fov = fovDegrees;
    aspect = aspect_;
    nearZ = nearZ_;
    farZ = farZ_;
    projectionKind = 0;
    float e = std::tan(t / 2);
    float slopes[4] = {-e * edgeLeft, e * edgeRight, e * edgeTop / aspect_,
                       -e * edgeBottom / aspect_};
    for (int i = 0; i < 4; ++i) {
        // Each plane keeps its slope and the cosine of its angle, which turns an offset along x or
        // y into a perpendicular distance. A 90 degree field with edge 1 gives 1 and 0.707.
        float a = std::atan2(slopes[i], 1.0f);
        planes[i][0] = std::tan(a);
        planes[i][1] = std::sin(float(M_PI) / 2 - a);
    }
}

// Maps view-port pixels with the origin at the top left: for a width of 640, x = 320 gives 320 *
// 2/640 - 1 = 0. An empty side gets scale 0 instead of a division by zero.
void ViewPort::SetOrthographic(float nearZ_, float farZ_) {
    float W = float(viewport.Width), H = float(viewport.Height);
    projection = CFMatrix4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    projection.m[0][0] = W ? 2 / W : 0;
    projection.m[1][1] = H ? -2 / H : 0;
    projection.m[2][2] = 1 / (nearZ_ - farZ_);
    projection.m[3][0] = -1;
    projection.m[3][1] = 1;
    projection.m[3][2] = nearZ_ / (nearZ_ - farZ_);
    projection.m[3][3] = 1;
    fov = 0;
    aspect = 1;
    nearZ = nearZ_;
    farZ = farZ_;
    projectionKind = 1;
}

// A null result means the view port was active and has been restarted with the new matrix, not
// that anything failed.
ViewPort* ViewPort::SetViewMatrix(const CFMatrix4& matrix) {
    view = matrix;
    if (!active)
        return this;
    Restart();
    return nullptr;
}

void ViewPort::Begin() {
    gBeginInProgress = true;
    ViewPortList* list = owner->viewPorts;
    ViewPort* current = list ? list->current : nullptr;
    if (current && current != this && current->active) {
        interrupted = current;
        // End clears interrupted, so the link is put back: with A suspended by B and B by C,
        // ending C resumes B, which can still resume A.
        ViewPort* kept = current->interrupted;
        current->End();
        current->interrupted = kept;
    }
    if (!interrupted)
        interrupted = kNoViewPort;
    if (list)
        list->current = this;

    if (sys::GfxDevice* device = GetD3DDevice()) {
        if (owner->kind == kRenderContextDevice) {
            Device* d = static_cast<Device*>(owner);
            device->SetRenderTarget(d->backBuffer, d->depthStencilSurface);
        } else {
            auto* t = static_cast<TextureRenderContext*>(owner);
            device->SetRenderTarget(t->colourSurface, t->depthSurface);
        }
        device->BeginScene();
        device->SetViewport(&viewport);
    }
    active = true;

    viewProjection = view.Multiply(projection);
    if (gMatrices) {
        gMatrices[ViewPortMatrices::View] = view;
        gMatrices[ViewPortMatrices::Projection] = projection;
        gMatrices[ViewPortMatrices::ViewProjection] = viewProjection;
    }
    // Comparing two entries is enough, since all four derive from w and h: 640 by 480 gives -320,
    // -240, 2/640 and -2/480.
    RenderMethodConstants::Block* constants = RenderMethodConstants::Get();
    float w = float(viewport.Width), h = float(viewport.Height);
    // An empty view port leaves the constants as they were.
    if (constants && w > 0 && h > 0 &&
        (constants->gScreenInfo[0] != -w / 2 || constants->gScreenInfo[1] != -h / 2)) {
        constants->gScreenInfo[0] = -w / 2;
        constants->gScreenInfo[1] = -h / 2;
        constants->gScreenInfo[2] = 2 / w;
        constants->gScreenInfo[3] = -2 / h;
    }
    gBeginInProgress = false;
}

void ViewPort::End() {
    if (owner->viewPorts)
        owner->viewPorts->current = nullptr;
    if (sys::GfxDevice* device = GetD3DDevice())
        device->EndScene();
    active = false;
    ViewPort* resume = interrupted;
    interrupted = nullptr;
    if (!gBeginInProgress && resume && resume != kNoViewPort)
        resume->Begin();
}

// If this view port had suspended another, End resumes that one briefly and Begin suspends it
// again, which restores the link.
void ViewPort::Restart() {
    End();
    Begin();
}

sys::GfxResult ViewPort::Clear(uint32_t flags) {
    sys::GfxDevice* device = GetD3DDevice();
    if (!device)
        return sys::gfx::ERR_INVALIDCALL;
    return device->Clear(0, nullptr, flags & 7, clearColour, clearDepth, 0);
}

bool ViewPort::IsSphereVisible(const CFVector3& centre, float r) const {
    // Once the matrices are registered, the centre is transformed by the published view matrix,
    // which Begin fills, rather than by this object's own.
    const CFMatrix4* viewMatrix = gMatrices ? &gMatrices[ViewPortMatrices::View] : &view;
    CFVector3 v;
    CFMATRIX_TransformPoint(&v, viewMatrix, &centre);
    if (v.z + nearZ > r || -(v.z + farZ) > r)
        return false;
    if (projectionKind == 1)
        return true;
    enum { Left, Right, Top, Bottom };
    // With a 90 degree field, z = -10 and x = 12 give d = 2 and a distance of 1.41, so radius 1 is
    // rejected and radius 2 passes.
    float d = v.z * planes[Right][0] + v.x;
    if (d > 0) {
        if (d * planes[Right][1] > r)
            return false;
    } else {
        d = v.z * planes[Left][0] + v.x;
        if (d < 0 && -d * planes[Left][1] > r)
            return false;
    }
    d = v.z * planes[Top][0] + v.y;
    if (d > 0) {
        if (d * planes[Top][1] > r)
            return false;
    } else {
        d = v.z * planes[Bottom][0] + v.y;
        if (d < 0 && -d * planes[Bottom][1] > r)
            return false;
    }
    return true;
}

} // namespace ZQGL
