/*
 * Animates and draws the rink's glass, which can ripple under hits or lose one pane in a shatter.
 * CHRGlass::Update chooses the frame's mode: active ripples push bones in CGlassController, and a
 * break request selects a section and pane and times the clip that the Glass::SAnimMgr quarters
 * play. Render lights the models, writes bone displacements or the shatter pose into the models'
 * own variable blocks, draws, and clears the displacements, so it relies on the Update before it.
 * CGlassBreakModel supplies the pane geometry, read from a file image.
 */
#include "cmn/render_zqgl/glass.h"

#include "cmn/render_zqgl/arenaeffects.h"
#include "cmn/render_zqgl/arenalights.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "lib/anim/anim.h"
#include "lib/anim/skeleton.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/platform/math/matrix.h"
#include "lib/platform/memory/heap.h"
#include "lib/zqgl/anim/bank.h"
#include "lib/zqgl/anim/channel.h"
#include "lib/zqgl/anim/memory_manager.h"
#include "lib/zqgl/anim/pose.h"
#include "lib/zqgl/dynamic_loader.h"
#include "lib/zqgl/geo_prim_state.h"
#include "lib/zqgl/model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr float kHalfPi = 1.57079633f;
constexpr int kZWrite = 0, kDepthCompare = 1, kAlphaTest = 6;

// The record of the part of that name (byte 2: shown), or null.
std::uint8_t* partRecord(CRenderObjFastModel* model, const char* wanted) {
    // The result points into the model itself, so a change made through it shows in the next draw.
    // A null model gives null.
    for (int p = 0; model && model->arrays && p < model->partCount; ++p) {
        ZQGL::Model* part = model->arrays->instances[p];
        for (int i = 0; part && i < part->GetPartCount(); ++i) {
            const char* name = nullptr;
            std::uint8_t* record = nullptr;
            if (part->GetPart(i, &name, &record) && name && record &&
                std::strcmp(name, wanted) == 0)
                return record;
        }
    }
    return nullptr;
}

// Calls visit(target, size) on each part's variable whose name starts with
// prefix and holds at least least bytes, until visit answers true.
template <class Visit>
void eachPartVariable(CRenderObjFastModel* model, const char* prefix, std::uint32_t least,
                      Visit visit) {
    const std::size_t length = std::strlen(prefix);
    for (int p = 0; model && model->arrays && p < model->partCount; ++p) {
        ZQGL::Model* part = model->arrays->instances[p];
        for (int i = 0; part && i < part->GetVariableCount(); ++i) {
            const char* name = nullptr;
            std::uint32_t size = 0;
            std::uint8_t* target = nullptr;
            // The name and size tests stand before visit, so it sees only variables that qualify;
            // its true answer ends the walk over the remaining parts too.
            if (part->GetVariable(i, &name, &size, &target) && name && target &&
                std::strncmp(name, prefix, length) == 0 && size >= least && visit(target, size))
                return;
        }
    }
}

// The first bone block ("BoneMatrices.<part>") of a model and its matrices.
float* boneBlock(CRenderObjFastModel* model, int* count) {
    *count = 0;
    float* found = nullptr;
    // A matrix of 4 by 4 floats takes 64 bytes, so a block of 640 bytes counts as 10 bones.
    // Answering true stops at the first block.
    eachPartVariable(model, "BoneMatrices.", 64, [&](std::uint8_t* target, std::uint32_t size) {
        *count = int(size / 64);
        found = reinterpret_cast<float*>(target);
        return true;
    });
    return found;
}

// A pane or group without a matching model part has a null record and is passed over.
void show(std::uint8_t* part, bool shown) {
    if (part)
        part[2] = shown ? 1 : 0;
}

} // namespace

bool CHRGlass::playing = false;

namespace {
GlassLighting s_glassLighting;
} // namespace

const GlassLighting& GLASS_Lighting() {
    return s_glassLighting;
}

// Three unit directions in the ground plane, 120 degrees apart, with opaque white for each light.
void GLASS_ResetLighting() {
    s_glassLighting.direction[0] = CFVector3(1, 0, 0);
    s_glassLighting.direction[1] = CFVector3(-0.5f, 0, 0.8660254f);
    s_glassLighting.direction[2] = CFVector3(-0.5f, 0, -0.8660254f);
    for (std::uint32_t& c : s_glassLighting.colour)
        c = 0xFFFFFFFFu;
}

void GLASS_SetLightingColour(const float colour[4]) {
    // The value is clamped before scaling so that it fits a byte, and the fraction is cut off: 0.5
    // becomes 127 and 2.0 becomes 255.
    auto byte = [](float v) { return std::uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f) & 0xFFu; };
    const std::uint32_t argb =
        byte(colour[3]) << 24 | byte(colour[0]) << 16 | byte(colour[1]) << 8 | byte(colour[2]);
    for (std::uint32_t& c : s_glassLighting.colour)
        c = argb;
}

void GLASS_ApplyLighting(CRenderObjFastModel* model) {
    // Each part reads a light block of its own ("Light.<part>"): directions
    // column-wise in floats 0..11, the three colours from float 12.
    float block[24];
    for (int l = 0; l < 3; ++l) {
        const CFVector3& d = s_glassLighting.direction[l];
        // Light l fills column l: the x values lie in floats 0..2, the y values in 4..6 and the z
        // values in 8..10. Floats 3, 7 and 11 are filler, zeroed below.
        block[l] = d.x, block[l + 4] = d.y, block[l + 8] = d.z;
        const std::uint32_t c = s_glassLighting.colour[l];
        // The colour of light 1 starts at float 16. Alpha is fixed at 1, whatever the stored
        // colour has on top.
        block[12 + 4 * l] = float(c >> 16 & 0xFF) / 255.0f;
        block[13 + 4 * l] = float(c >> 8 & 0xFF) / 255.0f;
        block[14 + 4 * l] = float(c & 0xFF) / 255.0f;
        block[15 + 4 * l] = 1.0f;
    }
    block[3] = block[7] = block[11] = 0;
    // Answering false keeps the walk going, so each light block of sufficient size gets the same
    // copy.
    eachPartVariable(model, "Light.", sizeof block, [&](std::uint8_t* target, std::uint32_t) {
        std::memcpy(target, block, sizeof block);
        return false;
    });
}

// Copies each part's first state over the part's other state variables. It is a one-time copy: a
// later change to the first state reaches the others only through another call. The first is left
// out because memcpy must not copy a block onto itself.
void GLASS_ShareStates(CRenderObjFastModel* model) {
    for (int p = 0; model && model->arrays && p < model->partCount; ++p) {
        ZQGL::Model* part = model->arrays->instances[p];
        const ZQGL::GeoPrimState* first = model->arrays->states[p];
        for (int i = 0; part && first && i < part->GetVariableCount(); ++i) {
            const char* name = nullptr;
            std::uint32_t size = 0;
            std::uint8_t* target = nullptr;
            if (part->GetVariable(i, &name, &size, &target) && name && target &&
                std::strncmp(name, "GeoPrimState.", 13) == 0 &&
                size >= sizeof(ZQGL::GeoPrimState) && target != static_cast<const void*>(first))
                std::memcpy(target, first, sizeof(ZQGL::GeoPrimState));
        }
    }
}

CHRGlass::CHRGlass() {
    GLASS_ResetLighting();
}

// Assembles the float from little-endian bytes, with no demand on the alignment of p: 00 00 80 3F
// reads as 1.0.
float GLASS_ReadFloat(const std::uint8_t* p) {
    const std::uint32_t v = p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

void CGlassPane::Init(const CFVector3& A, const CFVector3& B, const CFVector3& size) {
    a = CFVector4{A.x, A.y, A.z, 1};
    b = CFVector4{B.x, B.y, B.z, 1};
    centre = CFVector4{(A.x + B.x) / 2, (A.y + B.y) / 2, (A.z + B.z) / 2, 1};
    const float dx = B.x - A.x, dy = B.y - A.y, dz = B.z - A.z;
    // Up crossed with the pane's run, turned towards the rink's centre.
    float nx = dz, nz = -dx;
    if (nx * centre.x + nz * centre.z >= 0)
        nx = -nx, nz = -nz;
    if ((centre.x < 0 && centre.z < 0) || (centre.x > 0 && centre.z > 0))
        nx = -nx;
    const float length = std::sqrt(nx * nx + nz * nz);
    if (length > 0)
        nx /= length, nz /= length;
    // The basis (up x n, up, n) as the rows of the rotation.
    CFMatrix4 basis = g_IdentityMatrix;
    basis.m[0][0] = nz, basis.m[0][2] = -nx;
    basis.m[2][0] = nx, basis.m[2][2] = nz;
    rotation.FromMatrix4(basis);
    // The pieces are placed on the floor under the middle of the pane; its height enters through
    // the scale.
    position = CFVector3(centre.x, 0, centre.z);
    const float run = std::sqrt(dx * dx + dz * dz);
    // Stretches pieces modelled at the given size to this pane: a run of 100 with pieces 50 wide
    // gives 2 across. A size of 0 gives 1 and avoids the division.
    scale = CFVector3(size.x > 0 ? run / size.x : 1, size.y > 0 ? dy / size.y : 1, 1);
}

// Works in the ground plane, so the height of p does not matter.
float CGlassPane::Distance(const CFVector3& p) const {
    return GLASS_PaneDistance(CFVector3(a.x, a.y, a.z), CFVector3(b.x, b.y, b.z), p);
}

// Expects a 4-byte little-endian count and then 24 bytes per pane, two corners of three floats.
// The model is reset first, so a refused file leaves it without panes.
bool CGlassBreakModel::Read(const void* bytes, std::uint32_t size) {
    *this = CGlassBreakModel();
    if (!bytes || size < 4)
        return false;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    const std::uint32_t n = p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
    // The count is bounded before it is used in the size sum. Three panes need 4 + 72 = 76 bytes;
    // extra bytes at the end are accepted.
    if (n > kMaxPanes || size < 4 + n * 24)
        return false;
    auto f = [p](std::uint32_t at) {
        const std::uint32_t v =
            p[at] | p[at + 1] << 8 | p[at + 2] << 16 | std::uint32_t(p[at + 3]) << 24;
        float x;
        std::memcpy(&x, &v, 4);
        return x;
    };
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t at = 4 + i * 24;
        const CFVector3 a(f(at), f(at + 4), f(at + 8)), b(f(at + 12), f(at + 16), f(at + 20));
        // One infinite or NaN coordinate refuses the whole file, since it would spoil the box and
        // the distance comparisons.
        for (const CFVector3& c : {a, b})
            if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) {
                *this = CGlassBreakModel();
                return false;
            }
        // Placed for pieces of the pane's own size until the section is set up.
        pane[i].Init(a, b, CFVector3(0, 0, 0));
    }
    panes = static_cast<int>(n);
    if (panes > 0) {
        // The box starts at a real corner; starting from zero would stretch it to the rink's
        // origin.
        boxMin = boxMax = Corner(0, false);
        for (int i = 0; i < panes; ++i)
            for (const CFVector3& c : {Corner(i, false), Corner(i, true)}) {
                boxMin = CFVector3(std::min(boxMin.x, c.x), std::min(boxMin.y, c.y),
                                   std::min(boxMin.z, c.z));
                boxMax = CFVector3(std::max(boxMax.x, c.x), std::max(boxMax.y, c.y),
                                   std::max(boxMax.z, c.z));
            }
    }
    return true;
}

// The faces of the box count as inside. The box has a meaning only with at least one pane, which
// GLASS_FindSection checks first.
bool CGlassBreakModel::Contains(const CFVector3& p) const {
    return p.x >= boxMin.x && p.x <= boxMax.x && p.y >= boxMin.y && p.y <= boxMax.y &&
           p.z >= boxMin.z && p.z <= boxMax.z;
}

// Distance from p to the pane's line seen from above, or 1e6 if p lies beyond the pane's ends. For
// a pane from (0, 0) to (100, 0) in x and z, the point (50, -30) gives 30 and (150, -30) gives
// 1e6.
float GLASS_PaneDistance(const CFVector3& a, const CFVector3& b, const CFVector3& p) {
    const float ex = b.x - a.x, ez = b.z - a.z;
    const float along = p.x * ex + p.z * ez;
    const float from = a.x * ex + a.z * ez, to = b.x * ex + b.z * ez;
    if (along < std::min(from, to) || along > std::max(from, to))
        return 1e6f;
    const float len = std::sqrt(ex * ex + ez * ez);
    // A pane without horizontal extent passes the range test at zero, so it is caught here before
    // the division.
    if (len <= 0)
        return 1e6f;
    const float mx = -ez / len, mz = ex / len;
    return std::fabs(mx * p.x + mz * p.z - (mx * b.x + mz * b.z));
}

int CGlassBreakModel::NearestPane(const CFVector3& p) const {
    int best = -1;
    float bestDistance = 0;
    for (int i = 0; i < panes; ++i) {
        const float d = pane[i].Distance(p);
        if (best < 0 || d < bestDistance)
            best = i, bestDistance = d;
    }
    // The nearest pane counts only within 480 units, which also weeds out the 1e6 answers. Of two
    // equally near panes the lower index wins.
    return best >= 0 && bestDistance <= 480 ? best : -1;
}

// Places the panes again, now with the real size of the pieces, and finds the part named pane_00,
// pane_01 and so on for each. Those records belong to this model, so another model needs another
// Init.
void CGlassBreakModel::Init(CRenderObjFastModel* sectionModel, const CFVector3& size) {
    model = sectionModel;
    for (int i = 0; i < panes; ++i) {
        CGlassPane& p = pane[i];
        p.Init(Corner(i, false), Corner(i, true), size);
        char name[32];
        std::snprintf(name, sizeof name, "pane_%02d", i);
        p.part = partRecord(model, name);
    }
}

int GLASS_FindSection(const CGlassBreakModel* sections, int count, const CFVector3& p) {
    // Sections are tried in order and the first box holding the point wins where boxes overlap. A
    // null array gives -1.
    for (int i = 0; sections && i < count; ++i)
        if (sections[i].panes > 0 && sections[i].Contains(p))
            return i;
    return -1;
}

bool GLASS_CanBreakAt(const CGlassBreakModel* sections, int count, const CFVector3& p) {
    const int section = GLASS_FindSection(sections, count, p);
    if (section < 0)
        return false;
    const int pane = sections[section].NearestPane(p);
    // The end panes of a section are excluded: with 5 panes only 1, 2 and 3 qualify. The same test
    // turns away the -1 of NearestPane.
    return pane > 0 && pane < sections[section].panes - 1;
}

Glass::SAnimMgr::SAnimMgr() = default;

// The channel was created from a record inside the loaded bank, so it goes first, then the loader,
// and the image under them last.
Glass::SAnimMgr::~SAnimMgr() {
    if (channel)
        if (ZQGLAnim::MemoryManager* m = ZQGLAnim::GetMemoryManager())
            m->DestroyChannel(channel);
    loader.reset();
    if (animationImage)
        HEAP_free(animationImage);
    if (skeleton)
        skeleton->Unload();
}

bool Glass::SAnimMgr::Init(CRenderObjFastModel* quarter, std::uint8_t* skeletonImage,
                           std::uint32_t skeletonSize, std::uint8_t* animation,
                           std::uint32_t animationSize) {
    model = quarter;
    // Stored before anything can fail, so the animation image belongs to this object even when
    // Init returns false, and the destructor frees it.
    animationImage = animation;
    block = boneBlock(model, &blockBones);
    skeleton = std::make_unique<CSkeleton>();
    if (!skeletonImage || !skeleton->Load(skeletonImage, std::int32_t(skeletonSize))) {
        skeleton.reset();
        return false;
    }
    ZQGLAnim::MemoryManager* memory = ZQGLAnim::GetMemoryManager();
    if (!animation || !memory)
        return false;
    loader = std::make_unique<DynamicLoader>(animation, animationSize, nullptr);
    int at = 0;
    Addr32 address = 0;
    // The address found must be a multiple of 4 and the whole bank must lie inside the loaded
    // image before it is read through a pointer.
    if (!loader->IsLoaded() || !loader->FindAddressFrom("AnimationBank", at, address) || !address ||
        address % 4 != 0 || !loader->Contains(address, sizeof(ZQGLAnim::AnimationBank)))
        return false;
    const auto* bank = static_cast<const ZQGLAnim::AnimationBank*>(ARENA_toptr(address));
    const int clip = ZQGLAnim::AnimationBank::FindIndex(bank, "shatter");
    if (clip < 0)
        return false;
    channel = memory->CreateChannel(bank->records.get()[clip].get());
    float frames = 0;
    // Time runs from 0 to the last frame, so a clip of 31 frames has length 30. Pose clamps to
    // this value.
    if (channel && channel->GetNumFrames(&frames))
        length = std::max(frames - 1, 0.0f);
    return channel != nullptr;
}

// Computes the shatter at the given frame time and writes the skin matrices straight into the
// model's bone block. It does nothing if Init did not get as far as a channel.
void Glass::SAnimMgr::Pose(float time, const CFQuaternion& rotation, const CFVector3& scale,
                           const CFVector3& position) {
    if (!skeleton || !channel || !block)
        return;
    const int bones = skeleton->GetBoneCount();
    // The local arrays hold 16 bones, and the model's block only blockBones matrices; more would
    // write past one or the other.
    if (bones < 1 || bones > 16 || bones > blockBones)
        return;
    ZQGLAnim::SQT pose[16];
    // Starting from the default pose gives each bone a defined value before the channel is sampled
    // over it.
    std::copy(CSkeleton::GetDefaultPose(), CSkeleton::GetDefaultPose() + bones, pose);
    channel->Sample(0, std::clamp(time, 0.0f, length), pose);
    // The root stands where the pane stood.
    pose[0].scale[0] = scale.x, pose[0].scale[1] = scale.y, pose[0].scale[2] = scale.z;
    pose[0].stretch = 1;
    pose[0].rotation = rotation;
    // The root's translation is zeroed because the position goes on the model's transform; with
    // both it would count twice.
    pose[0].translation[0] = pose[0].translation[1] = pose[0].translation[2] = 0;
    pose[0].one = 1;
    // The placement goes on the model itself: its culling sphere, which the
    // pose does not move, then stands where the pieces are drawn.
    model->transform = g_IdentityMatrix;
    model->transform.m[3][0] = position.x;
    model->transform.m[3][1] = position.y;
    model->transform.m[3][2] = position.z;
    CFMatrix4 global[16];
    // If not every bone got a global matrix, the block keeps its former contents.
    if (ANIM_BuildGlobalMatrices(skeleton->GetRecord(), pose, global) != bones)
        return;
    ZQGLAnim::BuildSkinMatricesFromGlobal(skeleton->GetRecord(), global,
                                          reinterpret_cast<CFMatrix4*>(block), nullptr);
}

// Reads the bones of the glass, ties them to the skeleton by name and sorts them for NearestBone.
// The first byte is the count and records start at byte 4. Within a record the name fills 32
// bytes, the position starts at 32, the normal at 44 and the group at 56.
bool CGlassController::LoadBones(const std::uint8_t* bytes, std::uint32_t size,
                                 const CSkeleton* skeleton, int skeletonBones) {
    bones.clear();
    roots = groups = 0;
    // One translation per skeleton bone. The skeletonBone index is checked against the same count
    // below, so ApplyGroup stays inside this array.
    translation.assign(std::size_t(std::max(skeletonBones, 0)), CFVector3(0, 0, 0));
    if (!bytes || size < 4)
        return false;
    const std::uint32_t n = bytes[0];
    if (size < 4 + n * kRecordBytes)
        return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* r = bytes + 4 + i * kRecordBytes;
        char name[33];
        std::memcpy(name, r, 32);
        name[32] = 0;
        SGlassBone b;
        float v[7];
        for (int k = 0; k < 7; ++k)
            v[k] = GLASS_ReadFloat(r + 32 + 4 * k);
        // A bone without a finite place in the plane would upset the sort by angle, so it is
        // dropped.
        if (!std::isfinite(v[0]) || !std::isfinite(v[2]))
            continue;
        // The height in the record is ignored, and bones stand at y 0.
        b.position = CFVector3(v[0], 0, v[2]);
        const float length = std::sqrt(v[3] * v[3] + v[4] * v[4] + v[5] * v[5]);
        if (std::isfinite(length) && length > 0)
            b.normal = CFVector3(v[3] / length, v[4] / length, v[5] / length);
        std::uint32_t group;
        std::memcpy(&group, r + 56, 4);
        // The top bit is not part of the number: 0x80000003 means group 3.
        b.group = group & 0x7FFFFFFFu;
        // A group beyond the bones' own count would index nothing sensible.
        if (b.group > 255)
            b.group = 255;
        b.flags = std::strstr(name, "root") ? 1u : 0u;
        // The angle round the rink's centre, measured from +z towards +x: a bone on the +x axis
        // has a quarter turn.
        b.angle = std::atan2(b.position.x, b.position.z);
        const int found = skeleton ? skeleton->FindBone(name) : -1;
        // A name the skeleton does not know gives -1. Such a bone still moves its matrix in the
        // part, and only ApplyGroup leaves it out.
        b.skeletonBone = found >= 0 && found < skeletonBones ? found : -1;
        bones.push_back(b);
    }
    for (const SGlassBone& b : bones) {
        roots += (b.flags & 1) != 0;
        // One more than the highest group in use, so groups 0 and 4 alone make 5, with empty ones
        // between.
        groups = std::max(groups, int(b.group) + 1);
    }
    // Each group's part holds its non-root bones in file order.
    std::vector<std::int32_t> used(std::size_t(groups), 0);
    // Must run before the sort, because the slot follows the file order that the sort destroys.
    for (SGlassBone& b : bones)
        if (!(b.flags & 1))
            b.slot = used[b.group]++;
    // Puts the root bones first and the others by rising angle. NearestBone searches from index
    // roots onward and ApplyRipple walks to neighbours, so both depend on this order.
    std::stable_sort(bones.begin(), bones.end(), [](const SGlassBone& a, const SGlassBone& b) {
        if ((a.flags & 1) != (b.flags & 1))
            return (a.flags & 1) != 0;
        return a.angle < b.angle;
    });
    dirty.assign(std::size_t(groups), 0);
    // The list holds indexes into bones, which mean nothing after a new sort.
    touched.clear();
    touched.reserve(bones.size());
    Clear();
    return true;
}

// Binary search by angle among the non-root bones; -1 when there are none. With angles -1, 0 and 1
// and a point at 0.4, the search stops at 1, and 0 is returned as the nearer.
int CGlassController::NearestBone(const CFVector3& p) const {
    const int first = roots, count = int(bones.size());
    if (first >= count)
        return -1;
    const float a = std::atan2(p.x, p.z);
    // The first non-root bone whose angle is not below a; its neighbour
    // before it is the other candidate.
    int lo = first, hi = count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (bones[std::size_t(mid)].angle < a)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Beyond the largest angle the last bone is returned, and the test after it returns the first
    // for an angle not above the smallest.
    if (lo >= count)
        return count - 1;
    if (lo == first)
        return first;
    const float after = bones[std::size_t(lo)].angle - a;
    const float before = a - bones[std::size_t(lo - 1)].angle;
    return before < after ? lo - 1 : lo;
}

// Moves one bone against its normal with a cosine falloff: the full amount at distance 0, about
// 0.71 of it at half the radius and nothing at the radius. Sideways movement adds up over several
// ripples, while the drop is set afresh to a tenth of the latest push, so an amount of 10 lowers
// the bone by at most 1.
void CGlassController::PushBone(const CFVector3& p, float amount, float radius, int index) {
    SGlassBone& b = bones[std::size_t(index)];
    const float dx = p.x - b.position.x, dy = p.y - b.position.y, dz = p.z - b.position.z;
    const float c = std::cos(std::sqrt(dx * dx + dy * dy + dz * dz) * kHalfPi / radius);
    b.displacement.x += -c * amount * b.normal.x;
    b.displacement.z += -c * amount * b.normal.z;
    b.displacement.y = -std::fabs(c * amount * 0.1f);
    // Each index is listed once, even when several ripples reach the bone.
    if (std::find(touched.begin(), touched.end(), index) == touched.end())
        touched.push_back(index);
    if (b.group < dirty.size())
        dirty[b.group] = 1;
}

// Pushes the bone nearest in angle and then its neighbours on both sides. A radius of zero or less
// is refused because PushBone divides by it.
void CGlassController::ApplyRipple(const CFVector3& p, float amount, float radius) {
    const int nearest = NearestBone(p);
    if (nearest < 0 || radius <= 0)
        return;
    const float r2 = radius * radius;
    auto within = [&](int i) {
        const CFVector3& b = bones[std::size_t(i)].position;
        const float dx = p.x - b.x, dy = p.y - b.y, dz = p.z - b.z;
        // Compares squared distances, which saves a square root for each bone.
        return dx * dx + dy * dy + dz * dz < r2;
    };
    if (!within(nearest))
        return;
    const int first = roots, count = int(bones.size()), ring = count - first;
    PushBone(p, amount, radius, nearest);
    // Round the ring both ways while the bones stay within reach; no bone
    // is pushed twice by one ripple.
    int steps = 0;
    for (int i = nearest - 1;; --i) {
        // The bones form a closed ring, so the walk passes from the first non-root bone to the
        // last.
        if (i < first)
            i = count - 1;
        if (i == nearest || ++steps >= ring || !within(i))
            break;
        PushBone(p, amount, radius, i);
    }
    // This count includes the bone that ended the walk for being out of reach. In a ring of 5
    // where one bone back was pushed and the next was too far, back is 2 and at most 2 bones are
    // left for the way forward.
    const int back = steps;
    steps = 0;
    for (int i = nearest + 1;; ++i) {
        if (i >= count)
            i = first;
        if (i == nearest || ++steps + back >= ring || !within(i))
            break;
        PushBone(p, amount, radius, i);
    }
}

// A negative group stands for all of them. Only touched bones are copied, since Clear has zeroed
// the other translations.
void CGlassController::ApplyGroup(int group) {
    for (int i : touched) {
        const SGlassBone& b = bones[std::size_t(i)];
        if ((group >= 0 && int(b.group) != group) || b.skeletonBone < 0)
            continue;
        translation[std::size_t(b.skeletonBone)] = b.displacement;
    }
}

// Resets just the displacements of touched bones, so the list must be emptied after that loop and
// not before.
void CGlassController::Clear() {
    std::fill(translation.begin(), translation.end(), CFVector3(0, 0, 0));
    for (int i : touched)
        bones[std::size_t(i)].displacement = CFVector3(0, 0, 0);
    touched.clear();
    std::fill(dirty.begin(), dirty.end(), 0);
}

bool CGlassController::AnyDirty() const {
    return std::find(dirty.begin(), dirty.end(), 1) != dirty.end();
}

bool CHRGlass::SetGlassModel(CRenderObjFastModel* model, const CSkeleton* skeleton,
                             int skeletonBones, const std::uint8_t* boneFile, std::uint32_t size) {
    model_ = model;
    // The bones must be loaded before CollectParts, which sizes its table by the controller's
    // group count. After a failed load that count is 0 and no part is collected.
    hasController = controller.LoadBones(boneFile, size, skeleton, skeletonBones);
    CollectParts();
    return hasController;
}

void CHRGlass::CollectParts() {
    // Slots for groups without a block in the model stay empty, with nothing to draw into; later
    // code checks the count of each before writing.
    parts.assign(std::size_t(controller.groups), GroupBlock());
    posed_ = false;
    if (!model_ || !model_->arrays)
        return;
    static constexpr char kPrefix[] = "BoneMatrices.glass_";
    for (int p = 0; p < model_->partCount; ++p) {
        ZQGL::Model* part = model_->arrays->instances[p];
        for (int i = 0; part && i < part->GetVariableCount(); ++i) {
            const char* name = nullptr;
            std::uint32_t size = 0;
            std::uint8_t* target = nullptr;
            if (!part->GetVariable(i, &name, &size, &target) || !name || !target ||
                std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0)
                continue;
            char* end = nullptr;
            const long group = std::strtol(name + sizeof kPrefix - 1, &end, 10);
            // The rest of the name must be a number and nothing else: "glass_07" is group 7, while
            // "glass_07b" is passed over. The group must also exist in the table.
            if (end == name + sizeof kPrefix - 1 || *end != 0 || group < 0 ||
                group >= long(parts.size()) || size < 64)
                continue;
            // The part of the block's name ("BoneMatrices.<part>").
            parts[std::size_t(group)] = {reinterpret_cast<float*>(target), int(size / 64),
                                         partRecord(model_, name + 13)};
        }
    }
    PoseParts(false);
}

// Writes rest matrices over each group block, then the displacements of touched bones if asked.
// When the blocks are already at rest and nothing is displaced, the writing is skipped.
void CHRGlass::PoseParts(bool displaced) {
    if (posed_ || displaced)
        for (const GroupBlock& g : parts)
            for (int b = 0; b < g.count; ++b) {
                float* m = g.matrices + 16 * b;
                std::fill(m, m + 16, 0.0f);
                m[0] = m[5] = m[10] = m[15] = 1.0f;
            }
    posed_ = false;
    if (!displaced)
        return;
    for (int i : controller.touched) {
        const SGlassBone& b = controller.bones[std::size_t(i)];
        if (b.group >= parts.size() || b.slot < 0 || b.slot >= parts[b.group].count)
            continue;
        float* m = parts[b.group].matrices + 16 * b.slot;
        // In these blocks the translation is the fourth value of each row, unlike the model
        // transform set in Pose, which holds it in the last row.
        m[3] = b.displacement.x;
        m[7] = b.displacement.y;
        m[11] = b.displacement.z;
        // Remembers that the blocks are bent, so the next draw without ripples restores them.
        posed_ = true;
    }
}

CHRGlass::~CHRGlass() = default;

void CHRGlass::SetBreakModels(CGlassBreakModel* sections,
                              std::unique_ptr<Glass::SAnimMgr> quarters[kQuarters]) {
    // Only the pointer is kept, so the sections must outlive their use here, whereas the quarters
    // are moved in and owned. Any break in progress is forgotten, as its indexes refer to the
    // former sections.
    sections_ = sections;
    for (int q = 0; q < kQuarters; ++q)
        quarters_[q] = std::move(quarters[q]);
    brokenSection = brokenPane = hiddenGroup = -1;
    playing = false;
}

int CHRGlass::FindSection(const CFVector3& p) const {
    return GLASS_FindSection(sections_, sections_ ? kSections : 0, p);
}

bool CHRGlass::CanBreakAt(const CFVector3& p) const {
    return GLASS_CanBreakAt(sections_, sections_ ? kSections : 0, p);
}

void CHRGlass::Update() {
    CRenderObj::Update();
    GLASS_UpdateRipples(RENDER_Now());
    // A ripple swings twice a tick: read on the render clock, which stands on
    // a tick, it would always be at rest; the frame shows it where the
    // display clock stands between ticks.
    GLASS_ShowRipples(RENDER_DisplayNow());
    // Starts from static and is raised step by step below, so a break takes precedence over
    // ripples in the same frame.
    mode = kStatic;
    CHRInterface* hr = CHRInterface::Get();
    if (!hr)
        return;
    if (hasController)
        for (const GlassRipple& r : hr->ripples)
            if (r.active) {
                // Pushes from several ripples add up in the controller, which Render cleared after
                // the previous draw.
                controller.ApplyRipple(CFVector3(r.x, r.y, r.z), r.offset, kRippleRadius);
                mode = kRippling;
            }
    bool shatters = sections_ != nullptr;
    for (const auto& q : quarters_)
        shatters = shatters && q;
    // Needs the sections and every quarter, because UpdateBreak uses the quarters without testing
    // them.
    if (shatters) {
        UpdateBreak(hr->glassBreak);
        // The mode follows the request alone. If no pane was found for it, DrawBreaking sees no
        // broken section and draws the glass as usual.
        if (hr->glassBreak.state >= 0)
            mode = kBreaking;
    }
}

void CHRGlass::ShowPanes() {
    for (int s = 0; sections_ && s < kSections; ++s)
        for (int i = 0; i < sections_[s].panes; ++i)
            show(sections_[s].pane[i].part, true);
}

// Follows the request's state: negative means no break, otherwise it is the time in the clip. The
// first call for a break picks the pane; later calls only advance the time and write it back to
// the request.
void CHRGlass::UpdateBreak(GlassBreakRequest& request) {
    if (request.state < 0) {
        // Brings the hidden pane back once, when a break has just been withdrawn.
        if (brokenSection >= 0)
            ShowPanes();
        playing = false;
        brokenSection = brokenPane = hiddenGroup = -1;
        return;
    }
    const std::int32_t now = RENDER_Now();
    if (playing && brokenSection >= 0) {
        // The shatter's time, held at its last frame; a replay from before
        // the break runs it backwards to its first.
        const float length = quarters_[0]->Length();
        breakTime_ = std::clamp(float(now - breakStart_) / float(kClockPerFrame), 0.0f, length);
        // The clamped time is at least 0, so the break does not end by itself; the last frame
        // holds until the request turns negative.
        request.state = breakTime_;
        return;
    }
    const CFVector3 at(request.point.x, request.point.y, request.point.z);
    const int section = FindSection(at);
    // The request is left as it was, so the search is repeated at the next update.
    if (section < 0)
        return;
    const int pane = sections_[section].NearestPane(at);
    if (pane < 0)
        return;
    // A break starts at the request's time: 0 for a fresh hit, the recorded
    // time when a replay reaches one already playing.
    breakTime_ = std::clamp(request.state, 0.0f, quarters_[0]->Length());
    // Dates the start back by the time already played. A request at frame 10 is taken to have
    // begun 10 frames ago, and the next update goes on from there.
    breakStart_ = now - std::int32_t(breakTime_ * float(kClockPerFrame));
    brokenSection = section;
    brokenPane = pane;
    const CGlassPane& p = sections_[section].pane[pane];
    for (const auto& q : quarters_)
        q->Pose(breakTime_, p.rotation, p.scale, p.position);
    // Shows the panes before hiding the new one, so a pane hidden by an earlier break comes back.
    ShowPanes();
    show(p.part, false);
    hiddenGroup = -1;
    // The bone nearest the pane's centre tells which group of whole glass the broken section
    // replaces. Without bones no group is hidden.
    const int bone =
        hasController ? controller.NearestBone(CFVector3(p.centre.x, 0, p.centre.z)) : -1;
    if (bone >= 0)
        hiddenGroup = int(controller.bones[std::size_t(bone)].group);
    playing = true;
}

void CHRGlass::RenderStatic() {
    if (CRenderObjFastModel* o = replacement_ ? replacement_ : model_)
        o->Render();
}

void CHRGlass::RenderBreaking() {
    DrawBreaking();
    // Kept out of DrawBreaking because RenderReflected calls that as well and must not drop the
    // ripples.
    controller.Clear();
}

void CHRGlass::DrawBreaking() {
    if (brokenSection < 0) {
        RenderStatic();
        return;
    }
    const CGlassPane& p = sections_[brokenSection].pane[brokenPane];
    for (const auto& q : quarters_)
        if (q->model) {
            // A broken section is set only when each quarter exists, so q needs no test here; its
            // model may still be null.
            q->Pose(breakTime_, p.rotation, p.scale, p.position);
            q->model->Render();
        }
    if (CRenderObjFastModel* section = sections_[brokenSection].model)
        section->Render();
    // The section's panes stand in for the group of glass they sit in.
    std::uint8_t* hidden = hiddenGroup >= 0 && hiddenGroup < int(parts.size())
                               ? parts[std::size_t(hiddenGroup)].part
                               : nullptr;
    show(hidden, false);
    // The blocks may be bent from an earlier rippling frame and are put at rest before the glass
    // is drawn.
    if (posed_)
        PoseParts(false);
    if (model_)
        model_->Render();
    // The record belongs to the shared model, so the group is shown again at once for whatever
    // draws it next.
    show(hidden, true);
}

void CHRGlass::Render() {
    if (!visible)
        return;
    // The glass material: the house light's tint, no depth written.
    CRender::PushColour(1, RenderLight::Get().glassTint);
    RENDERSTATE_Push(kZWrite, 0);
    // The light values live in each model's own blocks, so they are written to every model this
    // draw may use, including null ones, which are passed over.
    for (CRenderObjFastModel* o : {model_, replacement_})
        GLASS_ApplyLighting(o);
    for (int s = 0; sections_ && s < kSections; ++s)
        GLASS_ApplyLighting(sections_[s].model);
    for (const auto& q : quarters_)
        if (q)
            GLASS_ApplyLighting(q->model);
    if (mode == kBreaking) {
        RenderBreaking();
    } else {
        // The displaced bones stand in the pose and in their parts' blocks
        // for this draw only; a frame without ripples leaves them at rest.
        const bool rippling = mode == kRippling && controller.AnyDirty();
        if (rippling)
            controller.ApplyGroup(-1);
        // Also runs on the first frame after the ripples end, to take the last displacement out of
        // the blocks.
        if (rippling || posed_)
            PoseParts(rippling);
        RenderStatic();
        controller.Clear();
    }
    // Undoes the two pushes above in reverse order; the early return for hidden glass comes before
    // either of them.
    RENDERSTATE_Pop(kZWrite);
    CRender::PopColour(1);
}

// Draws for the reflection with the depth compare state at 0. Intact glass is represented by the
// mask if there is one, else by the replacement, else by the model.
void CHRGlass::RenderReflected() {
    RENDERSTATE_Push(kDepthCompare, 0);
    if (mode == kBreaking && brokenSection >= 0) {
        // The hole and the falling pieces mask as they are drawn, with the
        // states that let them be seen.
        DrawBreaking();
    } else if (CRenderObjFastModel* o = mask_ ? mask_ : replacement_ ? replacement_ : model_) {
        // The glass as it stands; the mask takes every pixel of it, however
        // clear its texture.
        o->SetRenderState(kAlphaTest, 0);
        o->Render();
        // Alpha test is set to 1 outright and not to a remembered value, so an object drawn here
        // leaves with it on.
        o->SetRenderState(kAlphaTest, 1);
    }
    RENDERSTATE_Pop(kDepthCompare);
}
