/*
 * Mirrors players in the rink's glass in two passes per frame. BuildFrame empties the group, culls
 * the nine sections, and turns nearby players into pool models that hold a mirror matrix. Later
 * GlassReflectionGroup::Render calls DrawGroup, which sets a budget, writes stencil masks and
 * draws those models where the mask stands. The passes meet in file-level state: the settings, the
 * current ReflectionZones and the stencil value. Settings should be applied before BuildFrame,
 * because mode decides the boxes, the pool limit and whether masks are shared.
 */
#include "cmn/render_zqgl/glassreflect.h"

#include "cmn/render_zqgl/charlod.h"
#include "cmn/render_zqgl/glass.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/playerlight.h"
#include "cmn/render_zqgl/renderinit.h"
#include "cmn/render_zqgl/tuning.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/math/euler.h"
#include "lib/zqgl/device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kZWrite = 0, kDepthCompare = 1, kCull = 5;
// Device compare and operation codes.
constexpr std::uint32_t kAlways = 8, kEqual = 3;
constexpr std::uint32_t kKeep = 1, kReplace = 3, kIncrementSaturate = 4;

GlassReflectionSettings s_settings;
// Set by the constructor and by Create, cleared by the destructor. ReflectionModel::Render reaches
// the frame's budget through it, so without zones nothing mirrored is drawn.
ReflectionZones* s_zones = nullptr;
// Starts odd and moves in steps of two, so it stays odd. reflectedBegin relies on that: a pixel
// already drawn holds an even number and cannot match a later mask's value.
std::uint8_t s_stencilRef = 1;

// Null also when the device has no stencil bits. The mask helpers then skip their stencil calls,
// and the reflections are drawn without being confined to the glass.
ZQGL::Device* stencilDevice() {
    ZQGL::Device* d = CRender::GetContext();
    return d && d->GetStencilBits() != 0 ? d : nullptr;
}

// Writes the current value wherever the following geometry is rasterised. The depth-fail operation
// replaces too, so a pixel hidden by nearer depth still joins the mask.
void maskWriteBegin() {
    if (ZQGL::Device* d = stencilDevice()) {
        d->SetStencilRef(StencilRef::Value());
        d->SetStencilMask(255);
        d->SetStencilFunc(kAlways);
        d->SetStencilFail(kReplace);
        d->SetStencilZFail(kReplace);
        d->SetStencilPass(kReplace);
        // The mask should leave no picture, so colour writes go off. The debug view keeps them on
        // to show the tinted panes.
        if (!s_settings.debug)
            d->SetColourWriteEnable(0);
        d->SetStencilEnable(true);
    }
}
void maskWriteEnd() {
    if (ZQGL::Device* d = stencilDevice()) {
        d->SetStencilEnable(false);
        // Tests the same flag as maskWriteBegin, so colour writes come back exactly when they were
        // turned off. The debug setting must not change between the two calls.
        if (!s_settings.debug)
            d->SetColourWriteEnable(15);
    }
}
// Only where the mask's value stands, and each pixel once: the pass moves
// the value on.
void reflectedBegin() {
    // Both state pushes happen with or without a stencil device, and reflectedEnd pops them the
    // same way, so the state stacks stay balanced.
    RENDERSTATE_Push(kZWrite, 0);
    // The image lies behind the glass, among the stands drawn before it:
    // the mask, written with the depth test, is what keeps it to the glass.
    RENDERSTATE_Push(kDepthCompare, 0);
    if (ZQGL::Device* d = stencilDevice()) {
        d->SetStencilRef(StencilRef::Value());
        d->SetStencilMask(255);
        d->SetStencilFunc(kEqual);
        d->SetStencilFail(kKeep);
        d->SetStencilZFail(kKeep);
        // With a mask value of 5, the first fragment on a pixel makes it 6, and later fragments
        // there fail the equal test. Translucent mirrored players therefore do not blend twice on
        // one pixel.
        d->SetStencilPass(kIncrementSaturate);
        d->SetStencilEnable(true);
    }
}
void reflectedEnd() {
    if (ZQGL::Device* d = stencilDevice())
        d->SetStencilEnable(false);
    RENDERSTATE_Pop(kDepthCompare);
    RENDERSTATE_Pop(kZWrite);
}

// Packs alpha into the top byte, then red, green, blue. Inputs are clamped first, so an
// out-of-range tuning value cannot spill into a neighbouring byte. {0, 0, 0, 0.5} gives 127 << 24,
// since 127.5 is cut down.
std::uint32_t argb(const float c[4]) {
    auto byte = [](float v) { return std::uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    return byte(c[3]) << 24 | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}
void debugColour(int type, float alpha) {
    float c[4];
    DebugZoneColour(type, alpha, c);
    CRender::SetColour(2, argb(c));
}

// Whether any of the points can be in view: false when all lie beyond one
// clip plane.
bool inView(const CRenderViewPort* view, const CFVector3* points, int n) {
    // Without a view nothing can be judged outside, so everything counts as visible.
    if (!view)
        return true;
    // One counter per plane: behind the eye, left, right, below, above. The far side is not
    // tested. The test errs towards visible: a pane with one end off the left and the other off
    // the right has no counter reaching n and is kept.
    int outside[5] = {};
    for (int i = 0; i < n; ++i) {
        const CFVector4 clip = CFVector4{points[i].x, points[i].y, points[i].z, 1}
                                   .Transform(view->GetViewMatrix())
                                   .Transform(view->GetProjectionMatrix());
        outside[0] += clip.w <= 0;
        outside[1] += clip.x < -clip.w;
        outside[2] += clip.x > clip.w;
        outside[3] += clip.y < -clip.w;
        outside[4] += clip.y > clip.w;
    }
    for (int o : outside)
        if (o == n)
            return false;
    return true;
}
bool boxInView(const CRenderViewPort* view, const CFVector3& lo, const CFVector3& hi) {
    CFVector3 c[8];
    // The three bits of i pick the high or low side of x, y and z: i = 5 gives hi.x, lo.y, hi.z.
    for (int i = 0; i < 8; ++i)
        c[i] = CFVector3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    return inView(view, c, 8);
}

CFVector3 actorPosition(const GlassReflectionHook& hook) {
    // The position is the translation row of the actor's transform. An actor without a transform
    // is taken to stand at the origin.
    const CFMatrix4* t = CHRInterface::GetActorTransform(hook.handle);
    return t ? CFVector3(t->m[3][0], t->m[3][1], t->m[3][2]) : CFVector3(0, 0, 0);
}

void groupPre(CRenderObj*) {
    // A mirror matrix reverses the winding of triangles, so the usual culling would drop the faces
    // that should be seen.
    RENDERSTATE_Push(kCull, 0);
    RENDERSTATE_Push(kZWrite, 0);
    CRender::PushColour(2, argb(s_settings.colour));
}
// Undoes groupPre in reverse order. The colour pop also discards whatever debugColour set in slot
// 2 in between.
void groupPost(CRenderObj*) {
    CRender::PopColour(2);
    RENDERSTATE_Pop(kZWrite);
    RENDERSTATE_Pop(kCull);
}

} // namespace

// --- settings ------------------------------------------------------------------
int GlassReflections::ModeFor(int playerDetail) {
    return playerDetail > 204 ? 2 : playerDetail > 153 ? 1 : 0;
}

// Reads the tuning entries into a fresh settings struct and swaps it in whole. An absent entry
// takes its fallback, and integer entries are converted, so both kinds work.
void GlassReflections::ApplySwitches() {
    auto value = [](const char* name, float fallback) {
        const TuningEntry* e = TUNING_FindEntry(TUNING_GLASS_REFLECTIONS, name);
        return !e ? fallback : e->isFloat ? e->floatValue : float(e->intValue);
    };
    GlassReflectionSettings s;
    s.colour[0] = value("Refl Col Red", 0);
    s.colour[1] = value("Refl Col Green", 0);
    s.colour[2] = value("Refl Col Blue", 0);
    s.colour[3] = value("Refl Col Alpha", 0.5f);
    // Only a value of exactly 1 turns a switch on; 2 or 0.5 counts as off.
    s.doStenciling = value("Do Stenciling", 1) == 1;
    s.doCulling = value("Do Culling", 1) == 1;
    s.debug = value("Debug Reflections", 0) == 1;
    s.mode = ModeFor(LOD_PlayerDetail());
    // The top figure equals ReflectionZones::kPool. TakeModel checks both limits, so raising this
    // one alone would not yield more reflections.
    s.capacity = s.mode == 2 ? 50 : s.mode == 1 ? 30 : 0;
    s.sharedMask = s.mode != 2;
    // Compared before the settings are overwritten, while Layout runs after, because it reads the
    // new mode from s_settings. The other switches do not affect the boxes.
    const bool changed = s.mode != s_settings.mode;
    s_settings = s;
    if (s_zones && changed)
        s_zones->Layout();
}

const GlassReflectionSettings& GlassReflections::Settings() {
    return s_settings;
}

// --- small operations ----------------------------------------------------------
std::uint8_t StencilRef::Value() {
    return s_stencilRef;
}
void StencilRef::Reset() {
    s_stencilRef = 1;
}
// With a shared mask the glass carries a single value for the whole draw, so moving on would make
// later sections miss it.
void StencilRef::Advance() {
    if (s_settings.sharedMask)
        return;
    // Computed as an int so the sum cannot wrap before the test: 251 goes to 253, and 253 gives
    // 255, which returns to 1.
    const int next = s_stencilRef + 2;
    s_stencilRef = static_cast<std::uint8_t>(next >= 254 ? 1 : next);
}

float AverageAngle(float a, float b) {
    // For 3.0 and -3.0 the plain mean would be 0, the opposite direction. Here -3.0 becomes about
    // 3.28 and the mean is about 3.14.
    if (std::fabs(b - a) >= kPi) {
        float& big = std::fabs(a) > std::fabs(b) ? a : b;
        big += big < 0 ? 2 * kPi : -2 * kPi;
    }
    return (a + b) / 2;
}

// Edges count as inside, so a player standing on the line between two boxes belongs to both.
// Height is ignored.
bool BoxContainsXZ(const CFVector3& p, const CFVector3& min, const CFVector3& max) {
    return p.x >= min.x && p.x <= max.x && p.z >= min.z && p.z <= max.z;
}

bool IsOddZoneType(int type) {
    return type == 1 || type == 3 || type == 5 || type == 7;
}

void DebugZoneColour(int type, float alpha, float out[4]) {
    static const float kColours[8][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1},       {1, 1, 0.5f},
                                         {1, 0, 1}, {0, 1, 1}, {1, 0.5f, 0.5f}, {1, 1, 0}};
    // Corner cells pass their first pane, 0 to 5, as the type. Section 8 lies outside the table
    // and takes the configured colour.
    const float* c = type >= 0 && type < 8 ? kColours[type] : s_settings.colour;
    out[0] = c[0], out[1] = c[1], out[2] = c[2], out[3] = alpha;
}

float ReflectionPlane::Distance(const ReflectionPlane& plane, const CFVector3& p) {
    const CFVector3& n = plane.normal;
    // MiddleNormal may hand over an averaged normal shorter than 1, hence the division. A zero
    // normal, from a pane with no length, gives distance 0.
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length <= 0)
        return 0;
    const float d =
        ((p.x - plane.end1.x) * n.x + (p.y - plane.end1.y) * n.y + (p.z - plane.end1.z) * n.z) /
        length;
    return d < 0 ? 0 : d;
}

// Builds the reflection for row vectors: move p to the origin, flip z, turn by twice the plane's
// angle, then move back to p plus twice the distance beyond the glass. With angle 0, glass at z =
// 4800 and p at z = 4700, d is 100 and z maps to 9600 - z: the player lands at 4900 and points on
// the glass stay put.
CFMatrix4 ReflectionPlane::Matrix(const CFVector3& p, const ReflectionPlane& plane,
                                  float* distance) {
    const float d = Distance(plane, p);
    if (distance)
        *distance = d;
    CFMatrix4 m = g_IdentityMatrix;
    m.m[3][0] = -p.x, m.m[3][1] = -p.y, m.m[3][2] = -p.z;
    CFMatrix4 mirror = g_IdentityMatrix;
    mirror.m[2][2] = -1;
    m = m.Multiply(mirror);
    CFMatrix4 turn;
    CEulerAngles{0, 2 * plane.angle, 0, 0}.ToMatrix(turn);
    // This element carries w through the product; mirrored points must keep w at 1.
    turn.m[3][3] = 1;
    m = m.Multiply(turn);
    // Added, not assigned: the row already holds -p after the flip and the turn.
    m.m[3][0] += p.x + 2 * d * std::sin(plane.angle);
    m.m[3][1] += p.y;
    m.m[3][2] += p.z + 2 * d * std::cos(plane.angle);
    return m;
}

// --- stencil panes ----------------------------------------------------------------
void GLASS_OrderedEnds(const CFVector3& a, const CFVector3& b, CFVector3* end1, CFVector3* end2) {
    CFVector3 e1(a.x, 0, a.z), e2(b.x, 0, b.z);
    // The normal (up x direction) = (dz, 0, -dx) must face the rink's centre.
    const float dx = e2.x - e1.x, dz = e2.z - e1.z;
    const float cx = (e1.x + e2.x) / 2, cz = (e1.z + e2.z) / 2;
    // Dot product of that normal with the vector from the pane's middle to the origin. For ends
    // (-60, 4800) and (60, 4800) it is 120 * 4800, positive, so the order stays; given the other
    // way round it is negative and they swap. At exactly 0 the given order is kept.
    if (dz * -cx + -dx * -cz < 0)
        std::swap(e1, e2);
    *end1 = e1;
    *end2 = e2;
}

// The ends are ordered first because the normal and the angle are both derived from the direction
// end1 to end2.
void CGlassPaneStencil::Init(const CFVector3& cornerA, const CFVector3& cornerB) {
    a = cornerA;
    b = cornerB;
    centre = CFVector3((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
    top = std::max(a.y, b.y);
    GLASS_OrderedEnds(a, b, &end1, &end2);
    float dx = end2.x - end1.x, dz = end2.z - end1.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    // A pane whose corners share x and z keeps a zero direction, and so a zero normal, instead of
    // dividing by zero.
    if (length > 0)
        dx /= length, dz /= length;
    normal = CFVector3(dz, 0, -dx);
    // Rounding can push dx slightly past 1, where acos yields NaN. acos covers just 0 to pi, so
    // the sign of dz picks the half: glass on the +x side has dz = -1 and angle pi/2, glass on the
    // -x side has dz = 1 and -pi/2.
    angle = std::acos(std::clamp(dx, -1.0f, 1.0f));
    if (dz > 0)
        angle = -angle;
}

bool CGlassPaneStencil::InFrustum(const CRenderViewPort* view) const {
    // The tested quad reaches from the ground to the pane's top, whatever the height of its lower
    // edge.
    const CFVector3 corners[4] = {end1, end2, CFVector3(end1.x, top, end1.z),
                                  CFVector3(end2.x, top, end2.z)};
    return inView(view, corners, 4);
}

// Seen from the camera the pane shows its back: the camera stands beyond it.
bool CGlassPaneStencil::IsFrontFacing(const CRenderViewPort* view) const {
    if (!view || !view->GetCamera())
        return false;
    const CFVector4 eye = view->GetCamera()->GetPosition();
    // True when the eye is on the side opposite the normal, where the ice side cannot be seen.
    // TurnedAway uses this as the reason to drop glass. An eye exactly in the plane, or no camera,
    // gives false and keeps it.
    return (eye.x - end1.x) * normal.x + (eye.z - end1.z) * normal.z < 0;
}

// The count is read byte by byte, low byte first, followed by six floats a pane. The pane count is
// cleared at the start and set last, so a failed read leaves a model without panes even if some
// entries were already filled.
bool CGlassStencilModel::Read(const void* bytes, std::uint32_t size) {
    panes = 0;
    if (!bytes || size < 4)
        return false;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    const std::uint32_t n = p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
    // The count is bounded before it is multiplied, so n * 24 cannot overflow. Two panes need 52
    // bytes.
    if (n == 0 || n > kMaxPanes || size < 4 + n * 24)
        return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        float v[6];
        for (int k = 0; k < 6; ++k) {
            v[k] = GLASS_ReadFloat(p + 4 + 24 * i + 4 * k);
            if (!std::isfinite(v[k]))
                return false;
        }
        pane[i].Init(CFVector3(v[0], v[1], v[2]), CFVector3(v[3], v[4], v[5]));
    }
    panes = static_cast<std::int32_t>(n);
    // Seeded from a real corner; starting at zero would stretch the box to the rink's centre.
    boxMin = boxMax = pane[0].a;
    for (int i = 0; i < panes; ++i)
        for (const CFVector3& c : {pane[i].a, pane[i].b}) {
            boxMin = CFVector3(std::min(boxMin.x, c.x), std::min(boxMin.y, c.y),
                               std::min(boxMin.z, c.z));
            boxMax = CFVector3(std::max(boxMax.x, c.x), std::max(boxMax.y, c.y),
                               std::max(boxMax.z, c.z));
        }
    return true;
}

// Picks the diagonal of the box whose normal faces the centre. In the +x, +z corner that is end1 =
// (min x, max z) and end2 = (max x, min z): dx is positive and dz negative, so the normal (dz, 0,
// -dx) points to -x, -z.
void CGlassStencilModel::BoxEnds(CFVector3* end1, CFVector3* end2) const {
    const float cx = (boxMin.x + boxMax.x) / 2, cz = (boxMin.z + boxMax.z) / 2;
    end1->z = cx > 0 ? boxMax.z : boxMin.z;
    end2->z = cx > 0 ? boxMin.z : boxMax.z;
    end1->x = cz > 0 ? boxMin.x : boxMax.x;
    end2->x = cz > 0 ? boxMax.x : boxMin.x;
    end1->y = end2->y = 0;
}

// --- reflection models ---------------------------------------------------------------
void ReflectionModel::Render() {
    // Spend comes last in the test, so a reflection with no model does not use up budget.
    if (!model || !s_zones || !s_zones->Spend())
        return;
    // Several reflections may share one player model, so its transform is set just before each
    // draw and is left as identity afterwards.
    model->transform = matrix;
    model->Render();
    model->transform.Identity();
}

// --- sections --------------------------------------------------------------------------
namespace {
// The list's mirrored players where the owner's mask of that colour lets
// them, then the next stencil value.
void drawMasked(GlassReflectionSection& owner, int colour, CRenderObjGroup& list) {
    // With the budget spent its players would not be drawn: a mask for
    // nobody only costs the frame time. The debug view shows the masks.
    if (!s_settings.debug && s_zones && s_zones->budget <= 0)
        return;
    // The mask and the equal test must read the same stencil value, so Advance waits until the
    // list is drawn. Below mode 2 WriteStencilMask returns at once and the test runs against the
    // mask DrawGroup wrote.
    if (s_settings.doStenciling) {
        owner.maskColour = colour;
        owner.WriteStencilMask();
        reflectedBegin();
    }
    if (s_settings.debug)
        debugColour(colour, 1.0f);
    // The qualified call draws the children. A virtual call would land in the override that called
    // this function and recurse without end.
    list.CRenderObjGroup::Render();
    if (s_settings.doStenciling)
        reflectedEnd();
    StencilRef::Advance();
}
} // namespace

void GlassReflectionSection::Init(int i, const CGlassStencilModel* model, ReflectionZones* zones) {
    index = i;
    // Leaves stencil null unless there is both something to draw and at least one pane. The plane
    // methods index the panes without checking, so callers test stencil first.
    stencil = model && model->model && model->panes > 0 ? model : nullptr;
    zones_ = zones;
    corner = IsOddZoneType(i);
    mask = ZoneMask();
    if (!corner)
        return;
    // First pane and count for each cell: the whole corner, two halves, three pairs, then six
    // single panes from cell 6 on.
    static const int kCellPanes[kCells][2] = {{0, 6}, {0, 3}, {3, 3}, {0, 2}, {2, 2}, {4, 2},
                                              {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}};
    for (int c = 0; c < kCells; ++c) {
        cells[c].corner = this;
        cells[c].firstPane = kCellPanes[c][0];
        cells[c].paneCount = kCellPanes[c][1];
    }
    mask.count = stencil ? stencil->panes : 0;
}

// Unlinks the previous frame's models so that the pool can hand them out again. Cells are switched
// back on because TurnedAway turns them off for one frame at a time.
void GlassReflectionSection::Reset() {
    while (first)
        Remove(first);
    if (!corner)
        return;
    for (CornerReflectionCell& cell : cells) {
        while (cell.first)
            cell.Remove(cell.first);
        cell.inUse = true;
    }
    cells[1].inUse = cells[2].inUse = false;
    mask.bits = 0;
}

CFVector3 GlassReflectionSection::MiddleNormal() const {
    const int n = stencil->panes;
    if (n % 2)
        return stencil->pane[n / 2].normal;
    // With six panes the middle lies between panes 2 and 3. The mean is not brought back to unit
    // length; ReflectionPlane::Distance allows for that.
    const CFVector3 &u = stencil->pane[n / 2].normal, &v = stencil->pane[n / 2 - 1].normal;
    return CFVector3((u.x + v.x) / 2, (u.y + v.y) / 2, (u.z + v.z) / 2);
}

float GlassReflectionSection::MiddleAngle() const {
    const int n = stencil->panes;
    // Even counts go through AverageAngle, as two neighbouring panes may lie on either side of the
    // pi to -pi jump.
    return n % 2 ? stencil->pane[n / 2].angle
                 : AverageAngle(stencil->pane[n / 2].angle, stencil->pane[n / 2 - 1].angle);
}

// Treats the section as one flat mirror between the ends of its box. For a corner this is the
// chord across the curve.
ReflectionPlane GlassReflectionSection::SectionPlane() const {
    ReflectionPlane plane;
    stencil->BoxEnds(&plane.end1, &plane.end2);
    plane.normal = MiddleNormal();
    plane.angle = MiddleAngle();
    return plane;
}

ReflectionPlane GlassReflectionSection::PanePlane(int i) const {
    ReflectionPlane plane;
    // Cells name panes up to 5 whatever the model holds; a shorter corner falls back to its last
    // pane.
    const CGlassPaneStencil& p = stencil->pane[std::clamp(i, 0, stencil->panes - 1)];
    plane.end1 = p.end1;
    plane.end2 = p.end2;
    plane.normal = p.normal;
    plane.angle = p.angle;
    return plane;
}

ReflectionPlane GlassReflectionSection::ChoosePlane(const CFVector3& p) const {
    if (!corner || !BoxContainsXZ(p, stencil->boxMin, stencil->boxMax))
        return SectionPlane();
    // The nearest pane by angle, seen from the corner's own centre of turn.
    CFVector3 e1, e2;
    stencil->BoxEnds(&e1, &e2);
    // The corner's extent taken off the rink's half width and half length gives its centre of turn
    // in the positive quadrant.
    const float cx = RENDER_RinkGeometry().boardHalfWidth - std::fabs(e1.x - e2.x);
    const float cz = 4800.0f - std::fabs(e1.z - e2.z);
    // Shifts by the centre that lies in the player's own quadrant: with cx at 1000, x = -1200
    // becomes -200.
    const float x = p.x >= 0 ? p.x - cx : p.x + cx;
    const float z = p.z >= 0 ? p.z - cz : p.z + cz;
    // The arguments are x then z to match the panes' angles, where 0 points to +z and pi/2 to +x.
    const float theta = std::atan2(x, z);
    int best = 0;
    float bestDifference = 10000;
    for (int i = 0; i < stencil->panes; ++i) {
        const float difference = std::fabs(stencil->pane[i].angle - theta);
        if (difference < bestDifference)
            best = i, bestDifference = difference;
    }
    return PanePlane(best);
}

// Tells whether the whole section can be dropped. In mode 2 it also switches off single corner
// cells, so it must run after Reset and before players are offered.
bool GlassReflectionSection::TurnedAway(const CRenderViewPort* view) {
    const int n = stencil->panes;
    const int mode = s_settings.mode;
    if (!corner) {
        int chosen = -1;
        // One visible pane speaks for a straight section. With 35 panes it tries 17, 0 and 34,
        // then searches from the far end; if none is in view the section is dropped.
        for (int candidate : {n / 2, 0, n - 1})
            if (stencil->pane[candidate].InFrustum(view)) {
                chosen = candidate;
                break;
            }
        for (int i = n - 1; chosen < 0 && i >= 0; --i)
            if (stencil->pane[i].InFrustum(view))
                chosen = i;
        return chosen < 0 || stencil->pane[chosen].IsFrontFacing(view);
    }
    if (mode != 2) {
        const bool t = stencil->pane[n / 2].IsFrontFacing(view);
        // An even count has no single middle pane, so both central ones must be turned away.
        return n % 2 ? t : t && stencil->pane[n / 2 - 1].IsFrontFacing(view);
    }
    mask.bits = 0;
    for (int i = 0; i < n; ++i)
        if (stencil->pane[i].IsFrontFacing(view))
            mask.Set(i);
    if (mask.AllSet(n))
        return true;
    if (mask.Empty())
        return false;
    // A cell goes off when each of its panes is turned away. If panes 0 to 2 are, cells 1, 3, 6, 7
    // and 8 go off, while cell 0 stays on for the remaining panes.
    for (CornerReflectionCell& cell : cells) {
        bool allAway = true;
        for (int p = cell.firstPane; p < cell.firstPane + cell.paneCount; ++p)
            allAway = allAway && mask.Test(p);
        if (cell.inUse && allAway)
            cell.inUse = false;
    }
    return false;
}

void GlassReflectionSection::Prepare(const CRenderViewPort* view) {
    if (visible && inUse && stencil && TurnedAway(view))
        inUse = false;
}

void GlassReflectionSection::AddTo(CRenderObjGroup& list, const GlassReflectionHook& hook,
                                   const CFVector3& at, const ReflectionPlane& plane,
                                   const CRenderViewPort* view) {
    if (!zones_ || zones_->used >= s_settings.capacity)
        return;
    float distance = 0;
    const CFMatrix4 matrix = ReflectionPlane::Matrix(at, plane, &distance);
    if (s_settings.doCulling) {
        // Culling looks at where the mirrored player appears, not where he stands, using a box 288
        // to either side. It comes before TakeModel so a culled reflection takes nothing from the
        // pool.
        const CFVector4 q = CFVector4{at.x, at.y, at.z, 1}.Transform(matrix);
        const CFVector3 lo(q.x - 288, q.y - 288, q.z - 288), hi(q.x + 288, q.y + 288, q.z + 288);
        if (!boxInView(view, lo, hi))
            return;
    }
    ReflectionModel* m = zones_->TakeModel();
    if (!m)
        return;
    m->model = hook.model;
    m->matrix = matrix;
    m->distance = distance;
    list.Prepend(m);
}

// The section boxes overlap, so one player may be accepted by several sections and take a pool
// model in each.
void GlassReflectionSection::Offer(const GlassReflectionHook& hook, const CFVector3& at,
                                   const CRenderViewPort* view) {
    if (!visible || !inUse || !stencil || !BoxContainsXZ(at, boxMin, boxMax))
        return;
    if (!corner || s_settings.mode != 2) {
        AddTo(*this, hook, at, ChoosePlane(at), view);
        return;
    }
    // Doubles the glass box about its middle: 0 to 800 becomes -400 to 1200. A player inside is
    // mirrored in each single-pane cell still in use, up to six models; one further off gets a
    // single flat reflection through cell 0.
    CFVector3 lo = stencil->boxMin, hi = stencil->boxMax;
    const float wx = (hi.x - lo.x) / 2, wz = (hi.z - lo.z) / 2;
    lo.x -= wx, hi.x += wx, lo.z -= wz, hi.z += wz;
    if (BoxContainsXZ(at, lo, hi)) {
        for (int c = 6; c < kCells; ++c)
            if (cells[c].inUse)
                AddTo(cells[c], hook, at, PanePlane(cells[c].firstPane), view);
    } else if (cells[0].inUse) {
        AddTo(cells[0], hook, at, SectionPlane(), view);
    }
}

// Links the cells that received a player under the corner, so cells without one cost no mask. Run
// it after the offers are complete.
void GlassReflectionSection::Gather() {
    if (!corner || s_settings.mode != 2)
        return;
    for (CornerReflectionCell& cell : cells)
        if (cell.inUse && cell.first)
            Prepend(&cell);
}

void GlassReflectionSection::WriteStencilMask() {
    // Below mode 2 the one mask from DrawGroup serves the sections.
    if (s_settings.mode != 2 || !stencil)
        return;
    maskWriteBegin();
    RENDERSTATE_Push(kZWrite, 0);
    // Our stands and boards leave depth in front of the panes' plane, which
    // would keep the mask off the glass: the mask takes the whole pane.
    RENDERSTATE_Push(kDepthCompare, 0);
    if (s_settings.debug)
        debugColour(maskColour, 0.2f);
    stencil->model->Render();
    RENDERSTATE_Pop(kDepthCompare);
    RENDERSTATE_Pop(kZWrite);
    maskWriteEnd();
}

void GlassReflectionSection::Render() {
    // A section that mirrors nobody this frame draws no mask (outside the
    // debug view, where the mask is what is shown).
    if (!inUse || (!first && !s_settings.debug))
        return;
    // In mode 2 the corner's list holds cells, which write their own masks; otherwise it holds the
    // mirrored players directly.
    if (corner && s_settings.mode == 2) {
        CRenderObjGroup::Render(); // its cells
        return;
    }
    drawMasked(*this, index, *this);
}

void CornerReflectionCell::Render() {
    if (!corner)
        return;
    // The cell's panes are the corner's model: all of it stands for them.
    drawMasked(*corner, firstPane, *this);
}

// --- the zones -------------------------------------------------------------------------
ReflectionZones::ReflectionZones() {
    s_zones = this;
}

ReflectionZones::~ReflectionZones() {
    Destroy();
    // Another instance may have taken over the pointer since; it is cleared only if it still names
    // this one.
    if (s_zones == this)
        s_zones = nullptr;
}

// May be called again: the old sections go first. The sections keep pointers into the glass's
// array of stencil models, so that array must outlive them.
void ReflectionZones::Create(CHRGlass* glassModel) {
    Destroy();
    s_zones = this;
    glass = glassModel;
    const CGlassStencilModel* stencils = glass ? glass->StencilModels() : nullptr;
    for (int i = 0; i < kZones; ++i) {
        zone[i] = new GlassReflectionSection;
        zone[i]->Init(i, stencils ? &stencils[i] : nullptr, this);
    }
    layoutMode = -1;
    Layout();
}

void ReflectionZones::Destroy() {
    // The pool models belong to this object and outlive the sections, so they are unlinked before
    // their list heads are deleted.
    for (GlassReflectionSection*& z : zone) {
        if (z)
            z->Reset();
        delete z;
        z = nullptr;
    }
}

void ReflectionZones::Layout() {
    const float a = RENDER_RinkGeometry().boardHalfWidth;
    layoutMode = s_settings.mode;
    if (layoutMode == 0) {
        LayoutB(a);
        return;
    }
    const GlassReflectionSection* bench = zone[8];
    // The bench row's x comes from its first pane; without that glass it is assumed 240 beyond the
    // boards.
    const float b = bench && bench->stencil ? bench->stencil->pane[0].centre.x : a + 240;
    LayoutA(a, b);
}

namespace {
// The x half a zone's glass stands on: +1 or -1 (the table's when unknown).
float sideOf(const GlassReflectionSection* z, float fallback) {
    if (!z || !z->stencil)
        return fallback;
    // Judges by the middle of the glass's box, so the placement follows the loaded glass before
    // the table.
    return z->stencil->boxMin.x + z->stencil->boxMax.x >= 0 ? 1.0f : -1.0f;
}
void setBox(GlassReflectionSection* z, float x0, float x1, float z0, float z1) {
    if (!z)
        return;
    // Sorts the limits, so callers may pass a negative side times the half width as either end.
    z->boxMin = CFVector3(std::min(x0, x1), 0, std::min(z0, z1));
    z->boxMax = CFVector3(std::max(x0, x1), 0, std::max(z0, z1));
}
void setEmpty(GlassReflectionSection* z) {
    if (z)
        z->boxMin = z->boxMax = CFVector3(0, 0, 0);
}
} // namespace

void ReflectionZones::LayoutA(float a, float b) {
    // Corners start where the straight boards end, taking the half width as the corner's depth:
    // with a = 1500 they span z from 3300 to 4800.
    const float end = 4800.0f, corner = 4800.0f - a;
    setBox(zone[0], -a, a, 0, end);
    setBox(zone[4], -a, a, -end, 0);
    // The sides reach across the rink, up to the bench row on its side.
    setBox(zone[2], -std::fabs(b), a, -end, end);
    setBox(zone[6], -a, std::fabs(b), -end, end);
    // A corner's box is the half on its glass's side.
    const float side[8] = {0, 1, 0, 1, 0, -1, 0, -1};
    // Indexed by zone number: 1 and 7 lie at the +z end, 3 and 5 at the -z end. The even slots are
    // fillers.
    const float zEnd[8] = {0, 1, 0, -1, 0, -1, 0, 1};
    for (int i : {1, 3, 5, 7}) {
        const float s = sideOf(zone[i], side[i]);
        setBox(zone[i], 0, s * a, zEnd[i] * corner, zEnd[i] * end);
    }
    if (s_settings.mode == 2)
        setBox(zone[8], 0, (b >= 0 ? 1.0f : -1.0f) * a, -2400, 2400);
    else
        setEmpty(zone[8]);
    ComputeBounds();
}

// The ends take the last stretch from 3360 to 4800 and the sides fill the length between, each
// from the centre line to its boards.
void ReflectionZones::LayoutB(float a) {
    setBox(zone[0], -a, a, 3360, 4800);
    setBox(zone[4], -a, a, -4800, -3360);
    setBox(zone[2], 0, sideOf(zone[2], 1) * a, -3360, 3360);
    setBox(zone[6], 0, sideOf(zone[6], -1) * a, -3360, 3360);
    for (int i : {1, 3, 5, 7, 8})
        setEmpty(zone[i]);
    ComputeBounds();
}

// The union of the boxes lets BuildFrame reject a player with one test before asking the sections.
void ReflectionZones::ComputeBounds() {
    bool any = false;
    for (const GlassReflectionSection* z : zone) {
        if (!z)
            continue;
        if (!any) {
            boundsMin = z->boxMin, boundsMax = z->boxMax;
            any = true;
            continue;
        }
        boundsMin =
            CFVector3(std::min(boundsMin.x, z->boxMin.x), 0, std::min(boundsMin.z, z->boxMin.z));
        boundsMax =
            CFVector3(std::max(boundsMax.x, z->boxMax.x), 0, std::max(boundsMax.z, z->boxMax.z));
    }
}

ReflectionModel* ReflectionZones::TakeModel() {
    if (used >= s_settings.capacity || used >= kPool)
        return nullptr;
    // Models go out in order and keep old contents; AddTo fills in model, matrix and distance
    // straight away.
    return &pool_[used++];
}

bool ReflectionZones::Spend() {
    if (budget <= 0)
        return false;
    --budget;
    return true;
}

void ReflectionZones::BuildFrame(CRenderObjGroup* group, const GlassReflectionHook* players,
                                 int count, const CRenderViewPort* view) {
    // The group is emptied before the sections are touched, since they are its children from the
    // last frame.
    if (group) {
        while (group->first)
            group->Remove(group->first);
        group->preRender = groupPre;
        group->postRender = groupPost;
    }
    if (layoutMode != s_settings.mode)
        Layout();
    // The pool restarts here, and Reset unlinks last frame's models below before Offer can take
    // one again.
    used = 0;
    for (GlassReflectionSection* z : zone) {
        if (!z)
            continue;
        z->Reset();
        z->visible = true;
        z->inUse = z->stencil != nullptr && (z->index != 8 || s_settings.mode == 2);
    }
    for (GlassReflectionSection* z : zone) {
        if (!z)
            continue;
        // The section's floor area is extended up to the top of its glass, so a player's place on
        // the ice and the panes both count. The debug view skips this cull.
        if (!s_settings.debug && z->stencil &&
            !boxInView(view, CFVector3(z->boxMin.x, 0, z->boxMin.z),
                       CFVector3(z->boxMax.x, z->stencil->boxMax.y, z->boxMax.z)))
            z->visible = false;
        z->Prepare(view);
    }
    // Players are served in array order until the capacity is used up. It counts reflections, not
    // players, so early players seen in several sections can leave none for later ones.
    for (int p = 0; p < count; ++p) {
        if (!players[p].model)
            continue;
        const CFVector3 at = actorPosition(players[p]);
        if (!BoxContainsXZ(at, boundsMin, boundsMax))
            continue;
        for (GlassReflectionSection* z : zone)
            if (z)
                z->Offer(players[p], at, view);
    }
    for (GlassReflectionSection* z : zone)
        if (z)
            z->Gather();
    for (GlassReflectionSection* z : zone)
        if (z && group && (z->visible && (z->inUse || s_settings.debug)))
            group->Append(z);
}

void GlassReflectionGroup::Render() {
    if (visible && s_zones)
        s_zones->DrawGroup(this);
}

void ReflectionZones::DrawGroup(CRenderObjGroup* group) {
    // Mode 2 gets its full capacity; otherwise reflections share 60 draws with the shadows: 45
    // shadows leave 15, and 60 or more leave none.
    budget = s_settings.mode == 2 ? s_settings.capacity : std::max(0, 60 - SHADOW_GetDrawCount());
    // Nobody mirrored, or no budget to draw them: the glass's mask would be
    // frame time spent on nothing seen (the debug view shows it).
    bool mirrors = false;
    for (const GlassReflectionSection* z : zone)
        mirrors = mirrors || (z && z->visible && z->inUse && z->first);
    if (!s_settings.debug && (budget <= 0 || !mirrors))
        return;
    // Written once before the sections. As Advance does nothing in this case, the sections test
    // the same value, and a pixel drawn by one is closed to the rest.
    if (s_settings.sharedMask && s_settings.doStenciling && glass) {
        maskWriteBegin();
        glass->RenderReflected();
        maskWriteEnd();
    }
    for (CRenderObj* c = group ? group->first : nullptr; c; c = c->next)
        if (c->visible) {
            if (c->preRender)
                c->preRender(c);
            c->Render();
            if (c->postRender)
                c->postRender(c);
        }
}
