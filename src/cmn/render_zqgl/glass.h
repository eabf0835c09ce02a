// The glass on the boards as one render object. Its bones stand along the
// rink; a ripple slot (a player or the puck against the glass) pushes the
// bones near its point outwards and lets them swing back. The ripple and
// break state it reads belongs to the arena effects (their slots and
// request, recorded for replays); the glass only reads it.
#pragma once

#include "lib/cmn/render_zqgl/render_scene.h"
#include "lib/platform/math/quaternion.h"
#include "lib/platform/math/vector.h"

#include <cstdint>
#include <memory>
#include <vector>

class CSkeleton;
class DynamicLoader;
namespace ZQGLAnim {
class Channel;
}

// A little-endian float of a data file.
float GLASS_ReadFloat(const std::uint8_t* p);
class CRenderObjFastModel;

// A bone of the glass: where it stands, what it moves and how far it is out.
struct SGlassBone {
    CFVector3 position{0, 0, 0};    // on the ground (y 0)
    std::int32_t skeletonBone = -1; // -1: its name is not in the skeleton, it moves nothing
    CFVector3 displacement{0, 0, 0};
    CFVector3 normal{0, 0, 1}; // unit, towards the ice
    std::uint32_t group = 0;   // 31 bits
    std::uint32_t flags = 0;   // bit 0: a root bone
    float angle = 0;           // atan2(x, z)
    // Its matrix in its group's part: the group's non-root bones in file
    // order. The part's bone block is checked before it is written.
    std::int32_t slot = -1;
};

class CGlassController {
public:
    static constexpr std::uint32_t kRecordBytes = 60;
    // The bone file: u32 whose low byte is the count, then 60-byte records
    // (name 32, x, unused, z, normal x y z, group). False, with no bones,
    // when the image is shorter than its count says. Names are looked up in
    // the skeleton (none: every bone -1). Roots first, then by angle.
    bool LoadBones(const std::uint8_t* bytes, std::uint32_t size, const CSkeleton* skeleton,
                   int skeletonBones);
    // The non-root bone whose angle about the rink's centre is nearest; -1
    // when there is none.
    int NearestBone(const CFVector3& p) const;
    void ApplyRipple(const CFVector3& p, float amount, float radius);
    void PushBone(const CFVector3& p, float amount, float radius, int bone);
    // The touched bones of group g (-1: all) into the pose translations.
    void ApplyGroup(int group);
    // Rest pose, no bone out, nothing touched or dirty.
    void Clear();
    bool AnyDirty() const;

    std::vector<SGlassBone> bones;
    int roots = 0;
    int groups = 0;
    std::vector<std::uint8_t> dirty;    // per group
    std::vector<int> touched;           // bone indexes
    std::vector<CFVector3> translation; // per skeleton bone: the pose's
};

// The ground-plane distance from a point to a pane's line; 1e6 beside it.
float GLASS_PaneDistance(const CFVector3& a, const CFVector3& b, const CFVector3& p);

// A pane of a breakable section: its corners and how the shatter pieces
// (authored for a pane of the quarters' common size) are placed over it.
struct CGlassPane {
    CFVector4 a{0, 0, 0, 1}, b{0, 0, 0, 1}, centre{0, 0, 0, 1};
    std::uint8_t* part = nullptr; // the section model's part record (byte 2: shown)
    CFQuaternion rotation{0, 0, 0, 1};
    CFVector3 scale{1, 1, 1};
    CFVector3 position{0, 0, 0};
    void Init(const CFVector3& cornerA, const CFVector3& cornerB, const CFVector3& size);
    float Distance(const CFVector3& p) const;
};

// A breakable section of the glass: its panes, the box around them and the
// model that draws them one part a pane. The simulation's pane answer reads
// the pane data only, so it is the same whether or not anything draws.
struct CGlassBreakModel {
    static constexpr int kMaxPanes = 32;
    CRenderObjFastModel* model = nullptr;
    int panes = 0;
    CFVector3 boxMin{0, 0, 0};
    CFVector3 boxMax{0, 0, 0};
    CGlassPane pane[kMaxPanes];

    // Pane data: u32 count, then per pane corner A and B (three floats
    // each). False (no panes) on a short or oversized image.
    bool Read(const void* bytes, std::uint32_t size);
    // Each pane placed for pieces of the given size, and bound to its part
    // "pane_NN" of the model (none: the pane cannot be hidden).
    void Init(CRenderObjFastModel* sectionModel, const CFVector3& size);
    // The nearest pane within 480 of the point (first on ties); -1 none.
    int NearestPane(const CFVector3& p) const;
    bool Contains(const CFVector3& p) const;
    CFVector3 Corner(int i, bool b) const {
        const CFVector4& c = b ? pane[i].b : pane[i].a;
        return CFVector3(c.x, c.y, c.z);
    }
};

struct GlassBreakRequest;
struct CGlassStencilModel;

// The first of the sections whose box holds the point (bounds included);
// -1 when none. A pane may break only when it is neither the first nor the
// last of its section. The simulation's answer and the drawing's are these.
int GLASS_FindSection(const CGlassBreakModel* sections, int count, const CFVector3& p);
bool GLASS_CanBreakAt(const CGlassBreakModel* sections, int count, const CFVector3& p);

namespace Glass {
// One pane quarter's shatter: its skeleton, the clip, the model it poses and
// the root placed where the broken pane stands.
struct SAnimMgr {
    SAnimMgr();
    ~SAnimMgr();
    SAnimMgr(const SAnimMgr&) = delete;
    SAnimMgr& operator=(const SAnimMgr&) = delete;
    // The skeleton image and the animation object image (heap blocks the
    // manager then owns); false when either does not load or the clip
    // "shatter" is missing.
    bool Init(CRenderObjFastModel* quarter, std::uint8_t* skeleton, std::uint32_t skeletonSize,
              std::uint8_t* animation, std::uint32_t animationSize);
    // The clip's pose at the time (frames, held at its ends) with the root
    // at the placement, into the quarter's bone block.
    void Pose(float time, const CFQuaternion& rotation, const CFVector3& scale,
              const CFVector3& position);
    float Length() const { return length; }

    CRenderObjFastModel* model = nullptr;
    std::unique_ptr<CSkeleton> skeleton;
    std::unique_ptr<DynamicLoader> loader;
    std::uint8_t* animationImage = nullptr;
    ZQGLAnim::Channel* channel = nullptr;
    float* block = nullptr; // the quarter's bone matrices
    int blockBones = 0;
    float length = 0; // the clip's last frame
};
} // namespace Glass

// The lights the glass is drawn in: three directions spread round the
// vertical (every upright pane lit alike) and their colours, white until the
// arena's lighting sets them.
struct GlassLighting {
    CFVector3 direction[3];
    std::uint32_t colour[4]; // ARGB: three lights, then the ambient
};
const GlassLighting& GLASS_Lighting();
void GLASS_ResetLighting();
// The arena's colour (0..1 floats, red green blue alpha) x 255, truncated.
void GLASS_SetLightingColour(const float colour[4]);
// The glass lights into every part's light block of a model.
void GLASS_ApplyLighting(CRenderObjFastModel* model);
// A fast model sets the states of its first part only: the glass's models,
// many parts each, give every part those states (blending among them).
void GLASS_ShareStates(CRenderObjFastModel* model);

// Render object type 1019.
class CHRGlass final : public CRenderObj {
public:
    static constexpr int kType = 1019;
    static constexpr float kRippleRadius = 500.0f;
    static constexpr int kSections = 4;
    static constexpr int kQuarters = 4;
    // Render-clock units a shatter frame lasts (30 frames a second).
    static constexpr std::int32_t kClockPerFrame = 330;
    enum Mode { kRippling = 0, kBreaking = 1, kStatic = 2 };

    CHRGlass();
    ~CHRGlass() override;

    int GetKind() override { return kType; }
    // The animated model, its skeleton's bone count and the bone file. The
    // model's skinned parts "glass_NN" draw group NN; each takes its bones'
    // matrices from its block "BoneMatrices.glass_NN".
    bool SetGlassModel(CRenderObjFastModel* model, const CSkeleton* skeleton, int skeletonBones,
                       const std::uint8_t* bones, std::uint32_t size);
    // Drawn in the static mode in place of the animated model.
    void SetReplacement(CRenderObjFastModel* model) { replacement_ = model; }
    // The glass's shape as one model: what the reflections' shared mask takes.
    void SetMaskModel(CRenderObjFastModel* model) { mask_ = model; }
    // The four breakable sections (owned by the caller, kept as long as the
    // glass) and the four pane-quarter shatters (taken over; null entries
    // leave the break undrawn).
    void SetBreakModels(CGlassBreakModel* sections, std::unique_ptr<Glass::SAnimMgr> quarters[4]);
    // The nine stencil models the glass reflections' sections stand on
    // (owned by the caller, kept as long as the glass; null: none).
    void SetStencilModels(const CGlassStencilModel* models) { stencils_ = models; }
    const CGlassStencilModel* StencilModels() const { return stencils_; }
    // The first section whose box holds the point (bounds included); -1.
    int FindSection(const CFVector3& p) const;
    // A pane that may break there: never a section's first or last pane.
    bool CanBreakAt(const CFVector3& p) const;
    void Update() override;
    void Render() override;
    // The reflection pass's shared mask: the breaking glass as it is drawn,
    // else the glass as it stands.
    void RenderReflected();

    // The playing break (one a match): section and pane, -1 none.
    int brokenSection = -1;
    int brokenPane = -1;
    int hiddenGroup = -1;
    static bool playing; // the break's shatter has started

    int mode = kStatic;
    CGlassController controller;
    bool hasController = false;

    // A group's bone block in the model (none: the group's bones move
    // nothing that draws).
    struct GroupBlock {
        float* matrices = nullptr; // 16 floats a bone, translation in 3, 7, 11
        int count = 0;
        std::uint8_t* part = nullptr; // the part record (byte 2: shown)
    };
    std::vector<GroupBlock> parts;

private:
    void UpdateBreak(GlassBreakRequest& request);
    void RenderBreaking();
    // The shards, the section and the rest of the glass, without clearing
    // the ripples (the mask pass draws it before the glass itself).
    void DrawBreaking();
    void ShowPanes();
    void RenderStatic();
    void CollectParts();
    // The touched bones' displacements into their groups' blocks, or every
    // block back to rest.
    void PoseParts(bool displaced);
    bool posed_ = false;
    CRenderObjFastModel* model_ = nullptr;
    CRenderObjFastModel* replacement_ = nullptr;
    CRenderObjFastModel* mask_ = nullptr;
    CGlassBreakModel* sections_ = nullptr;
    const CGlassStencilModel* stencils_ = nullptr;
    std::unique_ptr<Glass::SAnimMgr> quarters_[kQuarters];
    std::int32_t breakStart_ = 0; // render clock at the shatter's frame 0
    float breakTime_ = 0;
};
