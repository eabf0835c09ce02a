/*
 * Keeps the one camera record the scene draws from and builds such records from an eye, a target
 * and a lens. Setting a view copies the whole record.
 */
#include "cmn/render_zqgl/scenecamera.h"

namespace {

SceneCameraView s_view = SCENECAM_LookAt(CFVector3(0, 2000, -3000), CFVector3(0, 0, 0), 0.5235988f);

CFVector3 cross(const CFVector3& a, const CFVector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

} // namespace

SceneCameraView SCENECAM_LookAt(const CFVector3& position, const CFVector3& target, float halfFov) {
    SceneCameraView v;
    v.position = position;
    v.target = target;
    v.halfFov = halfFov;
    CFVector3 forward(target.x - position.x, target.y - position.y, target.z - position.z);
    // A target equal to the position gives no direction, so the view looks along +z.
    if (forward.Normalize() <= 0)
        forward = CFVector3(0, 0, 1);
    // The device's view space is right-handed: x right, y up, looking down -z.
    const CFVector3 back(-forward.x, -forward.y, -forward.z);
    // The product vanishes when looking straight up or down, hence the fallback. Looking along +z,
    // back is (0, 0, -1) and right comes out as (-1, 0, 0).
    CFVector3 right = cross(CFVector3(0, 1, 0), back);
    if (right.Normalize() <= 1e-6f)
        right = CFVector3(1, 0, 0);
    const CFVector3 up = cross(back, right);
    v.transform = CFMatrix4(right.x, right.y, right.z, 0, up.x, up.y, up.z, 0, back.x, back.y,
                            back.z, 0, position.x, position.y, position.z, 1);
    return v;
}

void RENDER_SetCameraView(const SceneCameraView& view) {
    s_view = view;
}

const SceneCameraView& RENDER_GetCameraView() {
    return s_view;
}

void RENDER_ResetCameraView() {
    s_view = SCENECAM_LookAt(CFVector3(0, 2000, -3000), CFVector3(0, 0, 0), 0.5235988f);
}
