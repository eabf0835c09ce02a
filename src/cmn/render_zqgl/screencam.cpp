#include "cmn/render_zqgl/screencam.h"

#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/viewport.h"

#include <new>

namespace {

ScreenCamState s_cam;

struct VirtualScreen {
    float width, height, x, y;
};
constexpr VirtualScreen kModes[2] = {{640, 480, 0, 0}, {574, 450, 25, 15}};

} // namespace

void SCREENCAM_Begin(int mode) {
    SCREENCAM_End();
    s_cam.mode = mode;
    void* block = CRender::GetAllocator()->Alloc("CRenderCamera", sizeof(CRenderCamera), 0);
    s_cam.camera = block ? ::new (block) CRenderCamera() : nullptr;
    if (mode == 0 || mode == 1) {
        s_cam.width = kModes[mode].width;
        s_cam.height = kModes[mode].height;
        s_cam.iwidth = static_cast<std::int32_t>(s_cam.width);
        s_cam.iheight = static_cast<std::int32_t>(s_cam.height);
    }
}

void SCREENCAM_Apply(CRenderViewPort* viewPort) {
    s_cam.viewPort = viewPort;
    if (!viewPort || (s_cam.mode != 0 && s_cam.mode != 1))
        return;
    const VirtualScreen& v = kModes[s_cam.mode];
    s_cam.scaleX = viewPort->GetWidth() / v.width;
    s_cam.scaleY = viewPort->GetHeight() / v.height;
    s_cam.invScaleX = 1.0f / s_cam.scaleX;
    s_cam.invScaleY = 1.0f / s_cam.scaleY;
    CFMatrix4 m = g_IdentityMatrix;
    m.m[0][0] = s_cam.scaleX;
    m.m[1][1] = s_cam.scaleY;
    m.m[3][0] = -(s_cam.scaleX * v.x);
    m.m[3][1] = -(s_cam.scaleY * v.y);
    if (s_cam.camera) {
        // Screen-space drawing maps its points by the screen camera's view
        // matrix, so the virtual-to-pixel matrix is the camera's view; it is
        // both of the view port's cameras, as the screen-space modes read the
        // screen camera.
        s_cam.camera->SetViewMatrix(m);
        viewPort->SetCamera(s_cam.camera);
        viewPort->SetScreenCamera(s_cam.camera);
    }
}

void SCREENCAM_End() {
    if (s_cam.camera) {
        // The view port must not keep a camera that is gone.
        if (s_cam.viewPort && s_cam.viewPort->GetCamera() == s_cam.camera)
            s_cam.viewPort->SetCamera(nullptr);
        if (s_cam.viewPort && s_cam.viewPort->GetScreenCamera() == s_cam.camera)
            s_cam.viewPort->SetScreenCamera(nullptr);
        s_cam.camera->~CRenderCamera();
        CRender::GetAllocator()->Free(s_cam.camera);
    }
    s_cam = ScreenCamState();
}

const ScreenCamState& SCREENCAM_State() {
    return s_cam;
}
