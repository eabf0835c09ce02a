// Players mirrored in the glass on the boards. The glass is nine sections
// (the four sides, the four corners, the row behind the benches), each
// backed by a stencil model of its panes. Every frame each section collects
// the players near it, picks for each the vertical plane he is mirrored in,
// and draws the mirrored players only where its glass covers the screen
// (the stencil). A pool of 50 reflection models and a per-frame budget keep
// the cost bounded; the glass mode (from the player detail) sets how much
// is drawn: 0 nobody, 1 up to 30 a frame against one shared mask, 2 up to
// 50 with a mask of its own per section or corner cell.
#pragma once

#include "lib/cmn/render_zqgl/render_scene.h"
#include "lib/platform/math/matrix.h"
#include "lib/platform/math/vector.h"

#include <cstdint>

class CHRGlass;
class CRenderObjFastModel;
class CRenderViewPort;

// "Render/Glass Reflections" as applied; the mode comes from the player
// detail, not from "Reflection Quality".
struct GlassReflectionSettings {
    float colour[4] = {0, 0, 0, 0.5f}; // red, green, blue, alpha
    bool doStenciling = true;
    bool doCulling = true;
    bool debug = false;
    std::int32_t mode = 0;     // 0, 1 or 2
    std::int32_t capacity = 0; // reflections a frame: 50, 30, 0 by mode
    bool sharedMask = true;    // mode below 2: one mask for all the glass
};

namespace GlassReflections {
void ApplySwitches();
const GlassReflectionSettings& Settings();
// 2 above 204, 1 above 153, else 0.
int ModeFor(int playerDetail);
} // namespace GlassReflections

// The odd stencil values 1 .. 253, one per mirrored area in mode 2.
namespace StencilRef {
std::uint8_t Value();
void Reset();
// +2, 254 and beyond back to 1; only while masks are not shared.
void Advance();
} // namespace StencilRef

// The mean of two angles, the larger one brought 2 pi towards zero first
// when they lie more than pi apart.
float AverageAngle(float a, float b);
bool BoxContainsXZ(const CFVector3& p, const CFVector3& min, const CFVector3& max);
bool IsOddZoneType(int type);
// Debug colours by zone type (red, green, blue, ...), the given alpha.
void DebugZoneColour(int type, float alpha, float out[4]);

struct ZoneMask {
    std::int32_t count = 0;
    std::uint32_t bits = 0;
    void Set(int i) { bits |= 1u << (i & 31); }
    bool Test(int i) const { return (bits >> (i & 31) & 1u) != 0; }
    bool AllSet(int n) const {
        return n >= 32 ? bits == 0xFFFFFFFFu : (bits & ((1u << n) - 1)) == (1u << n) - 1;
    }
    bool Empty() const { return bits == 0; }
};

// A vertical mirror: its ends on the ground, its unit normal towards the
// ice and its angle (radians; (sin, cos) of it point away from the ice).
struct ReflectionPlane {
    CFVector3 end1{0, 0, 0}, end2{0, 0, 0}, normal{0, 0, 0};
    float angle = 0;
    // (p - end1) . normal / |normal|; 0 behind the plane.
    static float Distance(const ReflectionPlane& plane, const CFVector3& p);
    // The mirror image about the plane of a player standing at p.
    static CFMatrix4 Matrix(const CFVector3& p, const ReflectionPlane& plane, float* distance);
};

// One pane of a stencil model: its corners, its ground ends ordered so the
// normal faces the ice, and its angle.
struct CGlassPaneStencil {
    CFVector3 a{0, 0, 0}, b{0, 0, 0}, centre{0, 0, 0};
    CFVector3 end1{0, 0, 0}, end2{0, 0, 0};
    CFVector3 normal{0, 0, 0};
    float angle = 0;
    float top = 0;
    void Init(const CFVector3& cornerA, const CFVector3& cornerB);
    bool InFrustum(const CRenderViewPort* view) const;
    // The ice side of the pane faces the camera.
    bool IsFrontFacing(const CRenderViewPort* view) const;
};
// The ground ends of a pane in the order that turns its normal to the ice.
void GLASS_OrderedEnds(const CFVector3& a, const CFVector3& b, CFVector3* end1, CFVector3* end2);

struct CGlassStencilModel {
    // A long side of the rink stands on 35 pieces of glass; only the corners'
    // panes (six) go into a 32-bit mask.
    static constexpr int kMaxPanes = 64;
    CRenderObjFastModel* model = nullptr; // null: the section is out of use
    std::int32_t panes = 0;
    CFVector3 boxMin{0, 0, 0}, boxMax{0, 0, 0};
    CGlassPaneStencil pane[kMaxPanes];
    // Pane data (u32 count, two corners a pane); false (no panes) when short.
    bool Read(const void* bytes, std::uint32_t size);
    void BoxEnds(CFVector3* end1, CFVector3* end2) const;
};

// A player as the glass sees him: his actor and the model drawn mirrored.
struct GlassReflectionHook {
    std::int32_t handle = -1;
    CRenderObjFastModel* model = nullptr;
};

// One mirrored player: the model drawn through the mirror matrix.
class ReflectionModel final : public CRenderObj {
public:
    static constexpr int kType = 1049;
    void Render() override;
    int GetKind() override { return kType; }
    CRenderObjFastModel* model = nullptr;
    CFMatrix4 matrix = g_IdentityMatrix;
    float distance = 0;
};

class ReflectionZones;

// A corner's cell: panes first .. first + count - 1 of the corner.
class CornerReflectionCell final : public CRenderObjGroup {
public:
    void Render() override;
    class GlassReflectionSection* corner = nullptr;
    bool inUse = false;
    std::int32_t paneCount = 0, firstPane = 0;
};

// A section of the glass (straight, or a corner with its twelve cells).
class GlassReflectionSection final : public CRenderObjGroup {
public:
    static constexpr int kType = 1050;
    static constexpr int kCells = 12;
    int GetKind() override { return kType; }
    void Render() override;

    void Init(int index, const CGlassStencilModel* stencil, ReflectionZones* zones);
    void Reset();
    void Prepare(const CRenderViewPort* view);
    void Offer(const GlassReflectionHook& hook, const CFVector3& at, const CRenderViewPort* view);
    void Gather();
    bool TurnedAway(const CRenderViewPort* view);
    CFVector3 MiddleNormal() const;
    float MiddleAngle() const;
    ReflectionPlane SectionPlane() const;
    ReflectionPlane PanePlane(int pane) const;
    ReflectionPlane ChoosePlane(const CFVector3& p) const;
    void WriteStencilMask();

    bool corner = false;
    bool inUse = false;
    std::int32_t index = 0;
    const CGlassStencilModel* stencil = nullptr;
    CFVector3 boxMin{0, 0, 0}, boxMax{0, 0, 0}; // x and z used
    ZoneMask mask;
    std::int32_t maskColour = 0;
    CornerReflectionCell cells[kCells];

private:
    // Into the list: the next pool model for the player, mirrored in plane.
    void AddTo(CRenderObjGroup& list, const GlassReflectionHook& hook, const CFVector3& at,
               const ReflectionPlane& plane, const CRenderViewPort* view);
    ReflectionZones* zones_ = nullptr;
};

// The nine sections, their boxes, the pool and the frame's budget.
class ReflectionZones {
public:
    static constexpr int kZones = 9;
    static constexpr int kPool = 50;

    ReflectionZones();
    ~ReflectionZones();
    // The sections over the glass's nine stencil models (null glass or
    // models: sections without glass, never in use).
    void Create(CHRGlass* glass);
    void Destroy();
    void LayoutA(float halfWidth, float benchX);
    void LayoutB(float halfWidth);
    void Layout(); // by the glass mode
    void ComputeBounds();
    // Resets, culls, offers the players and fills the group with the
    // sections to draw.
    void BuildFrame(CRenderObjGroup* group, const GlassReflectionHook* players, int count,
                    const CRenderViewPort* view);
    // The next pool model while the mode's capacity allows; null after.
    ReflectionModel* TakeModel();
    // One unit of the frame's budget; false when none is left.
    bool Spend();
    // The group's draw: the budget, the shared mask, then the sections.
    void DrawGroup(CRenderObjGroup* group);

    GlassReflectionSection* zone[kZones] = {};
    CFVector3 boundsMin{0, 0, 0}, boundsMax{0, 0, 0};
    std::int32_t used = 0;   // pool models taken this frame
    std::int32_t budget = 0; // reflections still drawable this frame
    std::int32_t layoutMode = -1;
    CHRGlass* glass = nullptr; // its reflected pass is the shared mask

private:
    ReflectionModel pool_[kPool];
};

// The group the zones fill each frame: it sets the frame's budget, writes
// the shared mask and draws the sections.
class GlassReflectionGroup final : public CRenderObjGroup {
public:
    void Render() override;
};
