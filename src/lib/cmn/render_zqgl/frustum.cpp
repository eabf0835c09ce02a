// The view frustum of the current device view port, for culling boxes.
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/zqgl/device_record.h"
#include "lib/zqgl/render_context.h"
#include "lib/zqgl/view_port.h"

#include <algorithm>
#include <cmath>

namespace {

// Written by Update and read by the culling tests. An Update that finds no device view port
// returns before touching it, so the earlier planes stay in force.
CRenderFrustum::Record gRecord{};

// Prefers the device view port behind the layer's current one, at its active index; without
// either, takes the current render context's. May return null.
ZQGL::ViewPort* currentDeviceViewPort() {
    if (CRenderViewPort* viewPort = CRender::GetCurrentViewPort())
        if (ZQGL::ViewPort* d = viewPort->GetDeviceViewPort(viewPort->GetActive()))
            return d;
    ZQGL::RenderContext* context = ZQGL::GetCurrentRenderContext();
    return context != nullptr ? context->GetCurrentViewPort() : nullptr;
}

CFVector3 sub(const CFVector3& a, const CFVector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

CFVector3 cross(const CFVector3& a, const CFVector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const CFVector3& a, const CFVector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The plane through p0, p1, p2, normalised, its normal turned towards inside.
void makePlane(float* plane, const CFVector3& p0, const CFVector3& p1, const CFVector3& p2,
               const CFVector3& inside) {
    CFVector3 n = cross(sub(p1, p0), sub(p2, p0));
    const float length = std::sqrt(dot(n, n));
    // Coincident points give a zero normal, which must not be divided by. With nearZ 0 all near
    // corners are the origin: the plane becomes all zeros, every distance is 0 and the plane culls
    // nothing.
    if (length > 0.0f)
        n = {n.x / length, n.y / length, n.z / length};
    float d = -dot(n, p0);
    // Turning n and d together keeps the same plane but makes the inside positive, so callers may
    // pass the three points in either winding.
    if (dot(n, inside) + d < 0.0f) {
        n = {-n.x, -n.y, -n.z};
        d = -d;
    }
    plane[0] = n.x;
    plane[1] = n.y;
    plane[2] = n.z;
    plane[3] = d;
}

} // namespace

bool CRenderFrustum::Update() {
    ZQGL::ViewPort* d = currentDeviceViewPort();
    if (d == nullptr)
        return false;
    float x = 0, y = 0, w = 0, h = 0, minZ = 0, maxZ = 0;
    d->GetRect(&x, &y, &w, &h, &minZ, &maxZ);
    // The device keeps its rectangle clamped to the target: the layer's own
    // view port still knows how far it reaches off the screen.
    if (CRenderViewPort* viewPort = CRender::GetCurrentViewPort()) {
        x = viewPort->GetX();
        y = viewPort->GetY();
        w = viewPort->GetWidth();
        h = viewPort->GetHeight();
    }
    float fov = 0, aspect = 1, nearZ = 0, farZ = 0;
    d->GetFov(&fov);
    d->GetAspect(&aspect);
    d->GetNear(&nearZ);
    d->GetFar(&farZ);
    // The vertical tangents are divided by the aspect below.
    if (aspect == 0.0f)
        aspect = 1.0f;
    const float sw = CRender::GetScreenWidth(), sh = CRender::GetScreenHeight();
    const float left = std::clamp(x, 0.0f, sw), right = std::clamp(x + w, 0.0f, sw);
    const float top = std::clamp(y, 0.0f, sh), bottom = std::clamp(y + h, 0.0f, sh);
    const int cw = int(right - left), ch = int(bottom - top);
    float* f = gRecord.fractions;
    // Each fraction is the distance from the view port's centre to a clipped edge, over half its
    // size. With x = -100 and w = 200 on a 640 wide screen, the centre is 0, left is 0 and right
    // is 100, so f[0] is 0 and f[1] is 1. A centre off the screen makes a fraction negative, which
    // moves that edge across the axis. A view port with no visible area keeps the full frustum.
    if ((cw != int(w) || ch != int(h)) && cw * ch != 0 && w > 0 && h > 0) {
        const float cx = x + w / 2, cy = y + h / 2;
        f[0] = (cx - left) / (w / 2);
        f[1] = (right - cx) / (w / 2);
        f[2] = (cy - top) / (h / 2);
        f[3] = (bottom - cy) / (h / 2);
    } else {
        f[0] = f[1] = f[2] = f[3] = 1.0f;
    }
    // The field of view is in degrees and spans the width; dividing by 360 instead of 180 halves
    // it. 90 gives t = 1, and with aspect 4/3 a vertical tangent of 0.75.
    const float t = std::tan(fov * 3.14159265f / 360.0f);
    // Order left, right, top, bottom. Left and bottom are negative because x grows to the right
    // and y upwards, with the view along negative z.
    const float angles[4] = {std::atan(-t * f[0]), std::atan(t * f[1]),
                             std::atan(t * f[2] / aspect), std::atan(-t * f[3] / aspect)};
    for (int i = 0; i < 4; ++i) {
        gRecord.tangents[i] = std::tan(angles[i]);
        gRecord.cosines[i] = std::cos(angles[i]);
    }
    const float* tn = gRecord.tangents;
    // Corners in order top left, top right, bottom right, bottom left; the
    // far ones always from the same four tangents, so that every side plane
    // runs through the eye even when the view port is clipped.
    CFVector3 nearC[4], farC[4];
    // Indices into the tangents for each corner: corner 2 takes xs 1 and ys 3, which is right and
    // bottom.
    const int xs[4] = {0, 1, 1, 0}, ys[4] = {2, 2, 3, 3};
    for (int i = 0; i < 4; ++i) {
        nearC[i] = {tn[xs[i]] * nearZ, tn[ys[i]] * nearZ, -nearZ};
        farC[i] = {tn[xs[i]] * farZ, tn[ys[i]] * farZ, -farZ};
    }
    CFVector3 inside{0, 0, 0};
    for (int i = 0; i < 4; ++i)
        inside = {inside.x + nearC[i].x + farC[i].x, inside.y + nearC[i].y + farC[i].y,
                  inside.z + nearC[i].z + farC[i].z};
    // The mean of the eight corners serves as the interior point that orients all six planes.
    inside = {inside.x / 8, inside.y / 8, inside.z / 8};
    float(*p)[4] = gRecord.planes;
    makePlane(p[0], nearC[0], nearC[1], nearC[2], inside);
    makePlane(p[1], farC[0], farC[1], farC[2], inside);
    makePlane(p[2], nearC[0], farC[0], farC[3], inside); // left
    makePlane(p[3], nearC[1], farC[1], farC[2], inside); // right
    makePlane(p[4], nearC[0], farC[0], farC[1], inside); // top
    makePlane(p[5], nearC[3], farC[3], farC[2], inside); // bottom
    return true;
}

// A point exactly on the plane counts as inside. Null points, a bad plane index or an empty set
// return false, so such input never causes culling.
bool CRenderFrustum::AllBehind(int count, const CFVector3* points, int plane) {
    if (points == nullptr || plane < 0 || plane >= 6)
        return false;
    const float* p = gRecord.planes[plane];
    for (int i = 0; i < count; ++i)
        if (points[i].x * p[0] + points[i].y * p[1] + points[i].z * p[2] + p[3] >= 0.0f)
            return false;
    return count > 0;
}

// Culls only when all eight corners lie behind one and the same plane. A box outside the frustum
// but behind no single plane still counts as visible. The view matrix is read now while the planes
// date from the last Update, so call Update after changing the view port or lens.
bool CRenderFrustum::IsBoxVisible(const CFVector3& min, const CFVector3& max) {
    ZQGL::ViewPort* d = currentDeviceViewPort();
    const CFMatrix4 identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const CFMatrix4& view = d != nullptr ? d->view : identity;
    CFVector3 corners[8];
    // The bits of i choose max or min per axis: i = 5 gives max.x, min.y, max.z.
    for (int i = 0; i < 8; ++i) {
        const CFVector3 c{(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y,
                          (i & 4) ? max.z : min.z};
        corners[i] = view.TransformVector3(c);
    }
    for (int plane = 0; plane < 6; ++plane)
        if (AllBehind(8, corners, plane))
            return false;
    return true;
}

const CRenderFrustum::Record& CRenderFrustum::Get() {
    return gRecord;
}
