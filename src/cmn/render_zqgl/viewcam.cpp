/*
 * Keeps one camera record for the scene: setting it copies the pose and lens, counts the hand-over
 * and passes the transform to the render camera when there is one; a reset touches the record
 * alone.
 */
#include "cmn/render_zqgl/viewcam.h"

#include "cmn/render_zqgl/renderinit.h"
#include "lib/cmn/render_zqgl/viewport.h"

#include <algorithm>

namespace {
RenderViewCamera gView;
} // namespace

void RENDER_SetViewCamera(const CFMatrix4& transform, const float eye[3], const float target[3],
                          float fov, float roll) {
    gView.transform = transform;
    std::copy(eye, eye + 3, gView.eye);
    std::copy(target, target + 3, gView.target);
    gView.fov = fov;
    gView.roll = roll;
    ++gView.updates;
    if (CRenderCamera* camera = RENDER_GetCamera())
        camera->SetTransform(transform);
}

const RenderViewCamera& RENDER_GetViewCamera() {
    return gView;
}

void RENDER_ResetViewCamera() {
    gView = RenderViewCamera();
}
