#include "cmn/render_zqgl/skeleton/zrvskel.h"

#include "lib/anim/anim.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/core/fieldtable.h"
#include "lib/platform/core/print.h"
#include "lib/platform/core/statevisitor.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include <cmath>
#include <cstring>

namespace {

struct ProbeSpec {
    const char* bone[2];
    bool offset;
    float x, y, z;
};

// Gameplay stores probe numbers: the order is fixed.
constexpr ProbeSpec kProbes[kBoneProbes] = {
    {{"rHand", "lHand"}, false, 0, 0, 0},
    {{"lHand", "rHand"}, false, 0, 0, 0},
    {{"stickHeel", "stickHeel"}, false, 0, 0, 0},
    {{"stickHeel", "stickHeel"}, true, 13.97f, -31.55f, -3.91f},
    {{"stickHeel", "stickHeel"}, true, 6.99f, -15.78f, -1.96f},
    {{"rFoot", "lFoot"}, true, 21.35f, 0, 0},
    {{"lFoot", "rFoot"}, true, 21.35f, 0, 0},
    {{"rLoleg", "lLoleg"}, false, 0, 0, 0},
    {{"rFoot", "lFoot"}, false, 0, 0, 0},
    {{"lLoleg", "rLoleg"}, false, 0, 0, 0},
    {{"lFoot", "rFoot"}, false, 0, 0, 0},
    {{"loback", "loback"}, false, 0, 0, 0},
    {{"upback", "upback"}, false, 0, 0, 0},
    {{"neck", "neck"}, false, 0, 0, 0},
    {{"rLoarm", "lLoarm"}, false, 0, 0, 0},
    {{"lLoarm", "rLoarm"}, false, 0, 0, 0},
    {{"rClav", "lClav"}, false, 0, 0, 0},
    {{"lClav", "rClav"}, false, 0, 0, 0},
    {{"stick_rot", "stick_rot"}, false, 0, 0, 0},
    {{"head", "head"}, false, 0, 0, 0},
    {{"rUpleg", "lUpleg"}, false, 0, 0, 0},
    {{"lUpleg", "rUpleg"}, false, 0, 0, 0},
    {{"rFoot", "lFoot"}, true, 42.7f, 0, 0},
    {{"lFoot", "rFoot"}, true, 42.7f, 0, 0},
    {{"rFoot", "lFoot"}, true, 9.146f, 24.052f, 1.012f},
    {{"lFoot", "rFoot"}, true, 9.146f, 24.052f, 1.012f},
    {{"neck", "neck"}, false, 0, 0, 0},
    {{"midback", "midback"}, false, 0, 0, 0},
    {{"puck", "puck"}, false, 0, 0, 0},
    {{"origin", "origin"}, false, 0, 0, 0},
    {{"lFoot", "rFoot"}, true, 42.7f, 0, 0},
    {{"lFoot", "rFoot"}, true, 9.146f, 24.052f, 1.012f},
    {{"head", "head"}, true, 25, 15, 0},
    {{"head", "head"}, true, 0, 15, 0},
};
constexpr const char* kKeyBones[4] = {"head", "loback", "midback", "puck"};
constexpr const char* kCachedBones[3] = {"stickHeel", "lFoot", "rFoot"};

CSkeleton* gSkeleton = nullptr;
void* gImage = nullptr;
BoneProbe gTable[kBoneProbes];
int gKeyBones[4] = {-1, -1, -1, -1};
int gList[kMaxCachedBones];
int gMap[kMaxCachedBones];
int gCached = 0;
PoseRecord* gRecords[kPoseActors] = {};
int gLive = 0;
int gPeak = 0;
// Open from the tick's start (FEACTOR_EndTick) to its fill: the reads made
// then are the simulation's own.
bool gTickOpen = false;
// The state walk's image. Per actor: valid, filled, wanted and whether he
// had a record; then the tick's reads being open. Loaded, it stays for the
// records taken again after the walk.
std::uint8_t gPoseImage[kPoseActors * 4 + 4];
bool gPoseImageLoaded = false;

void ResetCache() {
    gTickOpen = false;
    for (int i = 0; i < kMaxCachedBones; ++i)
        gList[i] = gMap[i] = -1;
    for (PoseRecord*& r : gRecords)
        r = nullptr;
    gCached = 0;
}

void CacheBone(int bone) {
    if (bone < 0 || bone >= kMaxCachedBones || gMap[bone] >= 0 || gCached >= kMaxCachedBones)
        return;
    gMap[bone] = gCached;
    gList[gCached++] = bone;
}

void Fill(PoseRecord* r) {
    if (!r || r->filled || !r->write)
        return;
    const int bones = gSkeleton->GetBoneCount();
    int list[kMaxCachedBones] = {}, slot[kMaxCachedBones] = {}, n = 0;
    for (int i = 0; i < gCached; ++i)
        if (gList[i] < bones) {
            list[n] = gList[i];
            slot[n++] = i;
        }
    const CFMatrix4* m[kMaxCachedBones];
    if (!gSkeleton->GetBonePoses(r->actor, list, n, m))
        return;
    for (int i = 0; i < n; ++i)
        r->write[slot[i]] = *m[i];
    r->filled = 1;
}

// Never fills the cache: a read inside the tick only asks for the actor's
// pose at the fill, so what the cache holds is the simulation's decision.
// A read between ticks (scene, camera, replay, test) evaluates the figure as
// the display does, at the display clock: the tick's evaluation keeps its own
// frame, blend hash and finished-play pose, which such a read would otherwise
// advance and the next tick would build on.
CFMatrix4* Evaluate(int actor) {
    if (!gSkeleton)
        return nullptr;
    CFMatrix4* pose = gSkeleton->GetPose(actor, 1, gTickOpen ? 0 : 1);
    if (pose && gTickOpen && actor >= 0 && actor < kPoseActors && gRecords[actor])
        gRecords[actor]->wanted = 1;
    return pose;
}

// The same for the listed bones (checked against the skeleton) alone, which
// the figure may build along their chains only.
bool EvaluateBones(int actor, const int* bones, int count, const CFMatrix4** out) {
    if (!gSkeleton)
        return false;
    if (!gTickOpen) {
        const CFMatrix4* pose = Evaluate(actor);
        if (!pose)
            return false;
        for (int i = 0; i < count; ++i)
            out[i] = &pose[bones[i]];
        return true;
    }
    if (!gSkeleton->GetBonePoses(actor, bones, count, out))
        return false;
    if (actor >= 0 && actor < kPoseActors && gRecords[actor])
        gRecords[actor]->wanted = 1;
    return true;
}

CFVector4 Probe(const BoneProbe& p, const CFMatrix4& m) {
    if (p.hasOffset)
        return m.TransformVector4(p.offset);
    return CFVector4(m.m[3][0], m.m[3][1], m.m[3][2], 1.0f);
}

} // namespace

bool InitZRVSkeletons(const char* file) {
    const char* name = file ? file : "gamedata/skel.o";
    SKELETON_Release();
    ResetCache();
    void* image = FILELOC_load(name, 1);
    if (!image) {
        PRINT(PRINT_ALERT, "InitZRVSkeletons - cannot load \"%s\"\n", name);
        return false;
    }
    auto* skeleton = new CSkeleton;
    if (!skeleton->Load(static_cast<std::uint8_t*>(image), -1)) {
        FILELOC_damaged(name, "holds no usable skeleton");
        delete skeleton;
        HEAP_free(image);
        return false;
    }
    gSkeleton = skeleton;
    gImage = image;
    for (int i = 0; i < kBoneProbes; ++i) {
        for (int side = 0; side < 2; ++side)
            gTable[i].bone[side] = skeleton->FindBone(kProbes[i].bone[side]);
        gTable[i].hasOffset = kProbes[i].offset;
        gTable[i].offset = CFVector4(kProbes[i].x, kProbes[i].y, kProbes[i].z, 1.0f);
    }
    for (const char* bone : kCachedBones)
        CacheBone(skeleton->FindBone(bone));
    for (int i = 0; i < 4; ++i)
        gKeyBones[i] = skeleton->FindBone(kKeyBones[i]);
    ANIM_SetPlayerSkeleton(skeleton);
    return true;
}

CSkeleton* SKELETON_Get() {
    return gSkeleton;
}

const BoneProbe* SKELETON_GetProbe(int probe) {
    return gSkeleton && probe >= 0 && probe < kBoneProbes ? &gTable[probe] : nullptr;
}

void SKELETON_Release() {
    if (!gSkeleton)
        return;
    if (ANIM_GetPlayerSkeleton() == gSkeleton)
        ANIM_SetPlayerSkeleton(nullptr);
    gSkeleton->Unload();
    delete gSkeleton;
    HEAP_free(gImage);
    gSkeleton = nullptr;
    gImage = nullptr;
}

void SKELETON_ReleaseAll() {
    SKELETON_Release();
    gCached = 0;
}

int SKELETON_GetCachedBoneCount() {
    return gCached;
}

PoseRecord* FEACTOR_CreatePose(int actor) {
    if (actor < 0 || actor >= kPoseActors)
        return nullptr;
    // A second creation replaces the stored record: free the first rather than leak it.
    FEACTOR_FreePose(actor);
    auto* r = static_cast<PoseRecord*>(MEM_alloc("PoseRecord", sizeof(PoseRecord), 0));
    if (!r)
        return nullptr;
    const std::size_t bytes = std::size_t(gCached > 0 ? gCached : 1) * sizeof(CFMatrix4);
    r->actor = actor;
    r->valid = r->filled = r->wanted = 0;
    r->readable = static_cast<CFMatrix4*>(MEM_alloc("PoseBuffer", bytes, 0));
    r->write = static_cast<CFMatrix4*>(MEM_alloc("PoseBuffer", bytes, 0));
    if (++gLive > gPeak)
        gPeak = gLive;
    gRecords[actor] = r;
    return r;
}

void FEACTOR_FreePose(int actor) {
    // Only a stored record counts down: a stray free must not drive the count negative.
    if (actor < 0 || actor >= kPoseActors || !gRecords[actor])
        return;
    --gLive;
    PoseRecord* r = gRecords[actor];
    MEM_delete(r->readable);
    MEM_delete(r->write);
    gRecords[r->actor] = nullptr;
    MEM_delete(r);
}

int FEACTOR_GetLivePoses() {
    return gLive;
}

int FEACTOR_GetPeakPoses() {
    return gPeak;
}

int FEACTOR_GetBonePositions(CFVector4* out, const int* probes, int count, int actor, int side) {
    const int bones = gSkeleton ? gSkeleton->GetBoneCount() : 0;
    // In batches: each probe's place in the batch's bone list (-1 none); the
    // pose is asked for those bones alone.
    constexpr int kBatch = 64;
    for (int first = 0; first < count; first += kBatch) {
        const int end = count - first < kBatch ? count : first + kBatch;
        int at[kBatch], list[kBatch], n = 0;
        for (int i = first; i < end; ++i) {
            const int p = probes[i];
            const int bone =
                p >= 0 && p < kBoneProbes && side >= 0 && side <= 1 ? gTable[p].bone[side] : -1;
            at[i - first] = bone >= 0 && bone < bones ? n : -1;
            if (at[i - first] >= 0)
                list[n++] = bone;
        }
        // With no bone to read the figure is still evaluated, as a reader of
        // its pose always evaluates it.
        const CFMatrix4* m[kBatch];
        const bool posed = n == 0 ? Evaluate(actor) != nullptr : EvaluateBones(actor, list, n, m);
        for (int i = first; i < end; ++i) {
            out[i] = CFVector4(0, 0, 0, 1);
            if (posed && at[i - first] >= 0) {
                out[i] = Probe(gTable[probes[i]], *m[at[i - first]]);
                FEACTOR_RoundVec3(&out[i]);
            }
        }
    }
    return count;
}

bool FEACTOR_GetBonePosition(CFVector4* out, int probe, int actor, int side) {
    if (actor < 0 || actor >= kPoseActors || probe < 0 || probe >= kBoneProbes || side < 0 ||
        side > 1 || !gSkeleton)
        return false;
    const PoseRecord* r = gRecords[actor];
    if (!r || !r->valid || !r->readable)
        return false;
    const int bone = gTable[probe].bone[side];
    if (bone < 0 || bone >= kMaxCachedBones || gMap[bone] < 0)
        return false;
    const CFMatrix4& m = r->readable[gMap[bone]];
    *out = gTable[probe].hasOffset ? m.TransformVector4(gTable[probe].offset)
                                   : CFVector4(m.m[3][0], m.m[3][1], m.m[3][2], m.m[3][3]);
    FEACTOR_RoundVec3(out);
    return true;
}

CFMatrix4* FEACTOR_GetKeyBoneMatrix(int column, int actor, int row) {
    CFMatrix4* pose = Evaluate(actor);
    if (!pose || row != 0 || column < 0 || column > 3 || gKeyBones[column] < 0 ||
        gKeyBones[column] >= gSkeleton->GetBoneCount())
        return nullptr;
    return &pose[gKeyBones[column]];
}

const CFMatrix4* FEACTOR_GetBoneMatrix(int actor, int bone) {
    if (actor < 0 || actor >= kPoseActors || !gSkeleton || bone < 0 ||
        bone >= gSkeleton->GetBoneCount())
        return nullptr;
    const CFMatrix4* m = nullptr;
    return EvaluateBones(actor, &bone, 1, &m) ? m : nullptr;
}

namespace {
// Truncated to hundredths. A value this large has no fraction left in a
// float, and one not finite (a damaged snapshot) has none to cut: both stay.
float Hundredths(float f) {
    return std::fabs(f) < 1.0e7f ? float(std::int32_t(f * 100.0f)) * 0.01f : f;
}
} // namespace

void FEACTOR_RoundVec3(CFVector4* v) {
    v->x = Hundredths(v->x);
    v->y = Hundredths(v->y);
    v->z = Hundredths(v->z);
}

void FEACTOR_EndTick() {
    for (PoseRecord* r : gRecords) {
        if (!r)
            continue;
        CFMatrix4* t = r->readable;
        r->readable = r->write;
        r->write = t;
        r->valid = r->filled;
        r->filled = r->wanted = 0;
    }
    gTickOpen = true;
}

void FEACTOR_FillPoses() {
    gTickOpen = false;
    if (!gSkeleton)
        return;
    for (PoseRecord* r : gRecords)
        if (r && r->wanted)
            Fill(r);
}

void FEACTOR_DescribePoseState(CStateVisitor* visitor, std::uint32_t mask) {
    static FieldTableReg reg;
    static std::uint32_t regMask = 0;
    if (reg.full.empty() || regMask != mask) {
        FIELDTABLE_RegisterBlock(&reg, mask, sizeof gPoseImage);
        regMask = mask;
    }
    if (visitor->Mode() == CStateVisitor::SAVE) {
        std::memset(gPoseImage, 0, sizeof gPoseImage);
        for (int a = 0; a < kPoseActors; ++a)
            if (const PoseRecord* r = gRecords[a]) {
                gPoseImage[4 * a] = r->valid;
                gPoseImage[4 * a + 1] = r->filled;
                gPoseImage[4 * a + 2] = r->wanted;
                gPoseImage[4 * a + 3] = 1;
            }
        gPoseImage[kPoseActors * 4] = gTickOpen ? 1 : 0;
    }
    visitor->PushObject("PoseCache", gPoseImage);
    visitor->Visit(&reg);
    visitor->PopObject();
    gPoseImageLoaded = visitor->Mode() == CStateVisitor::LOAD && !visitor->Overflowed();
    FEACTOR_ApplyPoseImage();
}

bool FEACTOR_PoseImageHolds(int actor) {
    return gPoseImageLoaded && actor >= 0 && actor < kPoseActors && gPoseImage[4 * actor + 3];
}

void FEACTOR_ApplyPoseImage() {
    if (!gPoseImageLoaded)
        return;
    gTickOpen = gPoseImage[kPoseActors * 4] != 0;
    for (int a = 0; a < kPoseActors; ++a) {
        PoseRecord* r = gRecords[a];
        if (!r)
            continue;
        r->valid = gPoseImage[4 * a];
        r->wanted = gPoseImage[4 * a + 2];
        r->filled = 0;
        // What the next tick will read: the pose the figures held at the save.
        if (gPoseImage[4 * a + 1] && gSkeleton)
            Fill(r);
    }
}

void FEACTOR_ResetPoses() {
    for (PoseRecord* r : gRecords)
        if (r)
            r->valid = r->filled = r->wanted = 0;
}
