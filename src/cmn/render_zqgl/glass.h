// The glass on the boards as one render object. Its bones stand along the
// rink; a ripple slot (a player or the puck against the glass) pushes the
// bones near its point outwards and lets them swing back. The ripple and
// break state it reads belongs to the arena effects (their slots and
// request, recorded for replays); the glass only reads it.
#pragma once

#include "lib/cmn/render_zqgl/render_scene.h"
#include "lib/platform/math/vector.h"

#include <cstdint>
#include <vector>

class CSkeleton;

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

// Render object type 1019.
class CHRGlass final : public CRenderObj {
public:
    static constexpr int kType = 1019;
    static constexpr float kRippleRadius = 500.0f;
    enum Mode { kRippling = 0, kBreaking = 1, kStatic = 2 };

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
    void Update() override;
    void Render() override;
    // The reflection pass: the glass as it stands (the shared mask).
    void RenderReflected();

    int mode = kStatic;
    CGlassController controller;
    bool hasController = false;

    // A group's bone block in the model (none: the group's bones move
    // nothing that draws).
    struct GroupBlock {
        float* matrices = nullptr; // 16 floats a bone, translation in 3, 7, 11
        int count = 0;
    };
    std::vector<GroupBlock> parts;

private:
    void RenderStatic();
    void CollectParts();
    // The touched bones' displacements into their groups' blocks, or every
    // block back to rest.
    void PoseParts(bool displaced);
    bool posed_ = false;
    CRenderObjFastModel* model_ = nullptr;
    CRenderObjFastModel* replacement_ = nullptr;
    CRenderObjFastModel* mask_ = nullptr;
};
