/*
 * Turns a player's pose into bone matrices and adjusts them for display: low feet are lifted, a
 * replaceable hook runs, and the stick is laid between the hands. GetMatrices compares the sample
 * time with the matrix time, rebuilds when they differ, and applies the corrections to global
 * matrices when argument is 1. Skin matrices pass through one shared buffer and can be kept in a
 * small pool of slots, reused by least recent use. PLAYERANIM_CreateParts and
 * PLAYERANIM_ReleaseParts set up and take down the module's parts and trajectories.
 */
#include "lib/anim/player_part.h"

#include "lib/anim/anim_request.h"
#include "lib/anim/skeleton.h"
#include "lib/anim/trajectory.h"
#include "lib/platform/math/mathproc.h"
#include "lib/platform/math/trig.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include <cstring>
#include <new>

namespace {

constexpr std::uint32_t kAnimHeap = 0x401;
constexpr float kFootFloor = 2.0f;
constexpr int kGripDistanceLimit = 25;
constexpr float kGripReach = 12.0f;

// Does nothing, so that gHook has a target from the start and can be called without a null test.
class DefaultPoseHook final : public IPlayerPoseHook {
public:
    void OnPlayerPose(CPlayerAnimPart&) override {}
};
DefaultPoseHook gDefaultHook;
IPlayerPoseHook* gHook = &gDefaultHook;

// Borrowed and read at each foot correction, so the vectors must outlive their use here. If either
// is null, feet are not corrected.
const CFVector4* gProbes[2] = {nullptr, nullptr};

CPlayerAnimPartArray* gParts = nullptr;
CTrajectory* gTrajectories[kPlayerPartCount] = {};
int gTrajectoryCount = 0;

// Bone indices, looked up again only when the skeleton changes.
enum Bone {
    // Each leg is four bones in the same order, because ApplyFootCorrection reaches the right leg
    // by adding 4. kNames must follow this order too.
    kLUpleg,
    kLtUpleg,
    kLLoleg,
    kLFoot,
    kRUpleg,
    kRtUpleg,
    kRLoleg,
    kRFoot,
    kLHand,
    kRHand,
    kStickRot,
    kStickHeel,
    kBoneNames
};
constexpr const char* kNames[kBoneNames] = {"lUpleg", "ltUpleg", "lLoleg",    "lFoot",
                                            "rUpleg", "rtUpleg", "rLoleg",    "rFoot",
                                            "lHand",  "rHand",   "stick_rot", "stickHeel"};
const CSkeleton* gBonesOf = nullptr;
int gBones[kBoneNames];

// The indexes are kept for one skeleton address. A bone the skeleton lacks is stored as -1, so
// callers test each index with Valid.
const int* Bones(const CSkeleton* skeleton) {
    if (skeleton != gBonesOf) {
        for (int i = 0; i < kBoneNames; ++i) {
            const int b = skeleton->FindBone(kNames[i]);
            gBones[i] = b < 0 ? -1 : b;
        }
        gBonesOf = skeleton;
    }
    return gBones;
}

// Vectors multiply from the left: translation sits in row 3 and counts in proportion to p.w, so a
// point needs w = 1.
CFVector3 Transform(const CFVector4& p, const CFMatrix4& m) {
    CFVector3 out;
    out.x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + p.w * m.m[3][0];
    out.y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + p.w * m.m[3][1];
    out.z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + p.w * m.m[3][2];
    return out;
}

CFVector3 Row(const CFMatrix4& m, int r) {
    return CFVector3(m.m[r][0], m.m[r][1], m.m[r][2]);
}

CFVector3 Sub(const CFVector3& a, const CFVector3& b) {
    return CFVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

CFVector3 Cross(const CFVector3& a, const CFVector3& b) {
    return CFVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Length(const CFVector3& v) {
    return MATH_sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

CFVector3 Normalise(const CFVector3& v) {
    const float l = Length(v);
    return l > 0 ? CFVector3(v.x / l, v.y / l, v.z / l) : v;
}

void SetRow(CFMatrix4& m, int r, const CFVector3& v, float w) {
    m.m[r][0] = v.x;
    m.m[r][1] = v.y;
    m.m[r][2] = v.z;
    m.m[r][3] = w;
}

bool Valid(int bone, int count) {
    return bone >= 0 && bone < count;
}

} // namespace

void PLAYERANIM_SetPoseHook(IPlayerPoseHook* hook) {
    gHook = hook ? hook : &gDefaultHook;
}

IPlayerPoseHook* PLAYERANIM_GetPoseHook() {
    return gHook;
}

void PLAYERANIM_SetFootProbes(const CFVector4* first, const CFVector4* second) {
    gProbes[0] = first;
    gProbes[1] = second;
}

CPlayerAnimPart* CPlayerAnimPart::Create() {
    return new CPlayerAnimPart;
}

int CPlayerAnimPart::GetProperty(int property) {
    if (property == 4)
        return mode_;
    return CAnimPart::GetProperty(property);
}

void CPlayerAnimPart::SetProperty(int property, int value) {
    if (property == 4)
        mode_ = value;
    else
        CAnimPart::SetProperty(property, value);
}

// Pose, matrices and cached copy must carry the same time. The marks -2 and -3 fail because the
// sample time must be zero or more.
bool CPlayerAnimPart::IsSkinCacheValid() const {
    return sampleTime_ >= 0 && sampleTime_ == matrixTime_ && cacheSlot_ &&
           cacheSlot_->stamp == matrixTime_;
}

// The grip step comes last because it reads the hand matrices, so the stick follows whatever the
// hook did to them. The flag keeps one build from being corrected twice.
void CPlayerAnimPart::Correct() {
    ApplyFootCorrection();
    gHook->OnPlayerPose(*this);
    ApplyGripAlignment();
    corrected_ = 1;
}

void CPlayerAnimPart::Rebuild(int argument, bool corrections) {
    UpdateRoot(argument);
    // Matrices made for the display must never reach a caller without
    // corrections, so they are built again without them.
    if (sampleTime_ != matrixTime_ || (corrected_ && !corrections) || !PlacedAsAsked(corrections)) {
        const bool place = corrections && displayRoot_;
        if (place) {
            // Built at the display root, then the pose's own root put back
            // untouched: nothing of the pose the ticks read changes.
            const ZQGLAnim::SQT own = pose_[0];
            pose_[0].rotation = displayRotation_;
            pose_[0].translation[0] = displayTranslation_.x;
            pose_[0].translation[1] = displayTranslation_.y;
            pose_[0].translation[2] = displayTranslation_.z;
            BuildMatrices();
            pose_[0] = own;
        } else {
            BuildMatrices();
        }
        placed_ = place;
        // Fresh matrices carry no corrections, so Correct may run on them below.
        corrected_ = 0;
    }
    if (corrections && !corrected_)
        Correct();
}

void CPlayerAnimPart::SetDisplayRoot(const CFQuaternion& rotation, const CFVector3& translation) {
    // An unchanged root returns early, which keeps the built and cached matrices in use.
    if (displayRoot_ && displayRotation_.x == rotation.x && displayRotation_.y == rotation.y &&
        displayRotation_.z == rotation.z && displayRotation_.w == rotation.w &&
        !(displayTranslation_ != translation))
        return;
    displayRotation_ = rotation;
    displayTranslation_ = translation;
    displayRoot_ = 1;
    DisplayRootChanged();
}

void CPlayerAnimPart::ClearDisplayRoot() {
    if (!displayRoot_)
        return;
    displayRoot_ = 0;
    DisplayRootChanged();
}

void CPlayerAnimPart::DisplayRootChanged() {
    // Placed matrices are display matrices (corrected), which a read for the
    // simulation builds again anyway: marking them stale changes nothing it
    // reads.
    if (placed_) {
        // No sample time of zero or more equals -2, so the next read rebuilds. The slot's -3
        // differs from this mark too, so type 4 fills it again.
        matrixTime_ = -2.0f;
        chainBuilt_ = 0;
    }
    if (cacheSlot_)
        cacheSlot_->stamp = -3.0f;
}

// Type 1 returns global matrices, type 0 writes skin matrices to the shared buffer, and type 4
// saves that buffer in this part's cache slot. Type 4 copies whatever the buffer holds, so it has
// to follow this part's type 0 call before another part uses the buffer.
CFMatrix4* CPlayerAnimPart::GetMatrices(int type, int argument) {
    if (!skeleton_ || boneCount_ == 0)
        return nullptr;
    const bool corrections = argument == 1;
    switch (type) {
    case 1:
        // Current matrices are reused unless they are corrected and the caller wants them plain.
        // In the opposite case the corrections are added in place.
        if (sampleTime_ == matrixTime_ && (corrected_ == 0 || corrections) &&
            PlacedAsAsked(corrections)) {
            if (corrections && !corrected_)
                Correct();
            return global_;
        }
        Rebuild(argument, corrections);
        return global_;
    case 4: {
        auto* owner = static_cast<CPlayerAnimPartArray*>(array_);
        CFMatrix4* skin = CSkeleton::GetSkinBuffer();
        if (!owner || !skin || !owner->AcquireCacheEntry(this))
            return nullptr;
        if (cacheSlot_->stamp != matrixTime_ && CSkeleton::GetAllocatedBones() >= boneCount_) {
            std::memcpy(cacheSlot_->matrices, skin, std::size_t(boneCount_) * sizeof(CFMatrix4));
            cacheSlot_->stamp = matrixTime_;
        }
        return skin;
    }
    case 0: {
        CFMatrix4* skin = CSkeleton::GetSkinBuffer();
        const int capacity = CSkeleton::GetAllocatedBones();
        if (!skin || boneCount_ > capacity)
            return nullptr;
        // A valid slot saves the whole build and leaves global_ as it is.
        if (IsSkinCacheValid()) {
            std::memcpy(skin, cacheSlot_->matrices, std::size_t(boneCount_) * sizeof(CFMatrix4));
            return skin;
        }
        if (sampleTime_ != matrixTime_ || (corrected_ && !corrections) ||
            !PlacedAsAsked(corrections))
            Rebuild(argument, corrections);
        // This part's matrices start at place n. With room for 64, n = 40 and 30 bones would need
        // 70, so null is returned.
        const int n = ParentSkinCount(skin, capacity);
        if (n + boneCount_ > capacity)
            return nullptr;
        ZQGLAnim::BuildSkinMatricesFromGlobal(skeleton_->GetRecord(), global_, skin + n, nullptr);
        return skin;
    }
    default:
        return CAnimPart::GetMatrices(type, argument);
    }
}

// Gives one bone without corrections at the least cost: current matrices first, then the one chain
// to this bone. If global_ holds corrected matrices or the chain fails, GetMatrices(1, 0) supplies
// the full set.
const CFMatrix4* CPlayerAnimPart::GetBoneMatrix(int bone) {
    if (!skeleton_ || bone < 0 || bone >= boneCount_)
        return nullptr;
    if (sampleTime_ == matrixTime_ && !corrected_)
        return &global_[bone];
    if (!corrected_) {
        // What GetMatrices(1, 0) does first, then one chain instead of all.
        UpdateRoot(0);
        if (sampleTime_ == matrixTime_ || BuildChain(bone))
            return &global_[bone];
    }
    CFMatrix4* m = GetMatrices(1, 0);
    return m ? &m[bone] : nullptr;
}

// Runs the hook but no foot or grip step. Type 1 calls the hook on each read, even without a
// rebuild, so a hook must cope with matrices it has already handled; type 0 calls it just after a
// build.
CFMatrix4* CScenePlayerAnimPart::GetMatrices(int type, int argument) {
    if (!skeleton_ || boneCount_ == 0)
        return nullptr;
    switch (type) {
    case 1:
        UpdateRoot(argument);
        if (sampleTime_ != matrixTime_)
            BuildMatrices();
        PLAYERANIM_GetPoseHook()->OnPlayerPose(*this);
        return global_;
    case 0: {
        SetMode(2);
        CFMatrix4* skin = CSkeleton::GetSkinBuffer();
        const int capacity = CSkeleton::GetAllocatedBones();
        if (!skin || boneCount_ > capacity)
            return nullptr;
        UpdateRoot(argument);
        if (sampleTime_ != matrixTime_) {
            BuildMatrices();
            PLAYERANIM_GetPoseHook()->OnPlayerPose(*this);
        }
        const int n = ParentSkinCount(skin, capacity);
        if (n + boneCount_ > capacity)
            return nullptr;
        ZQGLAnim::BuildSkinMatricesFromGlobal(skeleton_->GetRecord(), global_, skin + n, nullptr);
        return skin;
    }
    default:
        return CAnimPart::GetMatrices(type, argument);
    }
}

void CPlayerAnimPart::ApplyFootCorrection() {
    if (!gProbes[0] || !gProbes[1])
        return;
    const int* b = Bones(skeleton_);
    // The lift fades up the leg. With the lower probe at 0.5 it is 2 - 0.5 = 1.5: the foot rises
    // 1.5, the lower leg 1.05 and both upper leg bones 0.6.
    static constexpr float kShare[4] = {0.4f, 0.4f, 0.7f, 1.0f};
    for (int side = 0; side < 2; ++side) {
        const int* leg = b + side * 4; // upleg, twist upleg, lower leg, foot
        if (!Valid(leg[3], boneCount_))
            continue;
        const float y1 = Transform(*gProbes[0], global_[leg[3]]).y;
        const float y2 = Transform(*gProbes[1], global_[leg[3]]).y;
        if (y1 >= kFootFloor && y2 >= kFootFloor)
            continue;
        const float lift = kFootFloor - (y1 < y2 ? y1 : y2);
        for (int k = 0; k < 4; ++k)
            if (Valid(leg[k], boneCount_))
                global_[leg[k]].m[3][1] += kShare[k] * lift;
    }
}

// Lays the stick along the line from the top hand to the lower one by rewriting both stick bones.
// If one of the four bones is missing, nothing changes.
void CPlayerAnimPart::ApplyGripAlignment() {
    if (!gripEnable_)
        return;
    const int* b = Bones(skeleton_);
    const bool mirrored = (flags_ & kFlagMirrored) != 0;
    const int top = mirrored ? b[kRHand] : b[kLHand];
    const int lower = mirrored ? b[kLHand] : b[kRHand];
    const int rot = b[kStickRot], heel = b[kStickHeel];
    if (!Valid(top, boneCount_) || !Valid(lower, boneCount_) || !Valid(rot, boneCount_) ||
        !Valid(heel, boneCount_))
        return;
    // Before the grip latches, the lower hand must be near the line through the heel along its row
    // 0. With axis (2, 0, 0) and toHand (5, 3, 4) the cross product has length 10, so the distance
    // is 10 / 2 = 5.
    if (!gripLatch_) {
        const CFVector3 axis = Row(global_[heel], 0);
        const float axisLength = Length(axis);
        const CFVector3 toHand = Sub(Row(global_[lower], 3), Row(global_[heel], 3));
        const float distance =
            axisLength > 0 ? Length(Cross(toHand, axis)) / axisLength : Length(toHand);
        // The cast drops the fraction: 24.9 passes, 25.0 does not.
        if (int(distance) >= kGripDistanceLimit)
            return;
    }
    // Later calls skip the distance test, so the stick stays in the hands even if they drift past
    // the limit.
    gripLatch_ = 1;
    const float scale = uniformScale;
    const CFVector4 reach(kGripReach * scale, 0, 0, 1);
    const CFVector3 topGrip = Transform(reach, global_[top]);
    const CFVector3 lowerGrip = Transform(reach, global_[lower]);
    const CFVector3 a = Normalise(Sub(lowerGrip, topGrip));
    // s is at right angles to the stick and to the old row 1; w is then the part of that old row
    // square to the stick, which preserves the stick's roll.
    const CFVector3 s = Normalise(Cross(a, Row(global_[rot], 1)));
    const CFVector3 w = Cross(s, a);
    // Measured before the rows are overwritten, so the heel keeps its distance: with d = 50 and a
    // = (1, 0, 0) it ends 50 units past topGrip in x.
    const float d = Length(Sub(Row(global_[heel], 3), Row(global_[rot], 3)));
    CFMatrix4& m = global_[rot];
    SetRow(m, 0, CFVector3(a.x * scale, a.y * scale, a.z * scale), 0);
    SetRow(m, 1, CFVector3(w.x * scale, w.y * scale, w.z * scale), 0);
    SetRow(m, 2, CFVector3(s.x * scale, s.y * scale, s.z * scale), 0);
    SetRow(m, 3, topGrip, 1);
    global_[heel] = m;
    SetRow(global_[heel], 3,
           CFVector3(topGrip.x + d * a.x, topGrip.y + d * a.y, topGrip.z + d * a.z), 1);
}

CPlayerAnimPartArray::~CPlayerAnimPartArray() {
    FreeCache();
}

CAnimPart* CPlayerAnimPartArray::CreateItem() {
    return CPlayerAnimPart::Create();
}

// Parts lose their slot pointers before the entries go, so none of them points at freed memory.
void CPlayerAnimPartArray::FreeCache() {
    // Through the array's own parts: an owner may already be released.
    for (int i = 0; i < GetCount(); ++i)
        if (CPlayerAnimPart* part = GetPlayer(i))
            part->SetCacheSlot(nullptr);
    for (int i = 0; i < cacheSize_; ++i)
        HEAP_free(entries_[i].matrices);
    HEAP_free(entries_);
    entries_ = nullptr;
    cacheSize_ = 0;
}

// Slots are sized by the bone count of part 0, so the parts must exist first. A size of zero or
// less just drops the cache and succeeds.
bool CPlayerAnimPartArray::SetCacheSize(int n) {
    FreeCache();
    CAnimPart* first = GetItem(0);
    if (n <= 0 || !first || first->GetBoneCount() <= 0)
        return n <= 0;
    const std::int32_t block = first->GetBoneCount() * std::int32_t(sizeof(CFMatrix4));
    entries_ = static_cast<PlayerCacheEntry*>(
        HEAP_alloc("SkinCash", n * std::int32_t(sizeof(PlayerCacheEntry)), kAnimHeap));
    if (!entries_)
        return false;
    for (int i = 0; i < n; ++i) {
        new (&entries_[i]) PlayerCacheEntry;
        entries_[i].matrices = static_cast<CFMatrix4*>(HEAP_alloc("SkinCash", block, kAnimHeap));
        // Raised before the test, so that on failure FreeCache covers the entries constructed so
        // far and stays off the raw rest.
        cacheSize_ = i + 1;
        if (!entries_[i].matrices) {
            FreeCache();
            return false;
        }
    }
    return true;
}

// A part that has a slot keeps it and its contents. Otherwise it gets a free slot, or the one used
// longest ago: with lastUse 7, 4 and 9, the second.
bool CPlayerAnimPartArray::AcquireCacheEntry(CPlayerAnimPart* part) {
    if (cacheSize_ == 0 || !part)
        return false;
    if (PlayerCacheEntry* held = part->GetCacheSlot()) {
        held->lastUse = ++useCounter_;
        return true;
    }
    PlayerCacheEntry* pick = nullptr;
    for (int i = 0; i < cacheSize_ && !pick; ++i)
        if (!entries_[i].owner)
            pick = &entries_[i];
    if (!pick) {
        pick = &entries_[0];
        for (int i = 1; i < cacheSize_; ++i)
            if (entries_[i].lastUse < pick->lastUse)
                pick = &entries_[i];
        // Without this the former owner would go on using a slot that now belongs to another part.
        pick->owner->SetCacheSlot(nullptr);
    }
    pick->owner = part;
    part->SetCacheSlot(pick);
    // The matrices are still the former owner's, so the slot counts as out of date until type 4
    // fills it.
    pick->stamp = -3.0f;
    pick->lastUse = ++useCounter_;
    return true;
}

// Slots stay with their parts and are only marked out of date. Parts in mode 0 are passed over.
void PLAYERANIM_InvalidateSkinCache() {
    if (!gParts)
        return;
    for (int i = 0; i < gParts->GetCount(); ++i) {
        CPlayerAnimPart* part = gParts->GetPlayer(i);
        if (part && part->GetMode() != 0 && part->GetCacheSlot())
            part->GetCacheSlot()->stamp = -3.0f;
    }
}

void PLAYERANIM_ClearDisplayRoots() {
    if (!gParts)
        return;
    for (int i = 0; i < gParts->GetCount(); ++i)
        if (CPlayerAnimPart* part = gParts->GetPlayer(i))
            part->ClearDisplayRoot();
}

bool PLAYERANIM_CreateParts(CSkeleton* skeleton, int count) {
    PLAYERANIM_ReleaseParts();
    if (!skeleton || count < 0 || count > kPlayerPartCount)
        return false;
    gParts = new CPlayerAnimPartArray;
    // Init must come first, because SetCacheSize reads the bone count of part 0.
    if (!gParts->Init(skeleton, count) || !gParts->SetCacheSize(kPlayerCacheSize)) {
        PLAYERANIM_ReleaseParts();
        return false;
    }
    for (int i = 0; i < count; ++i)
        gTrajectories[i] = new CTrajectory;
    gTrajectoryCount = count;
    ANIM_FindBlendBones(skeleton);
    return true;
}

// Deleting null does nothing, so every slot can be visited whatever the count, even on a repeated
// call.
void PLAYERANIM_ReleaseParts() {
    for (int i = 0; i < kPlayerPartCount; ++i) {
        delete gTrajectories[i];
        gTrajectories[i] = nullptr;
    }
    gTrajectoryCount = 0;
    delete gParts;
    gParts = nullptr;
    // A later skeleton could land at the same address, so the bone indexes must be looked up
    // afresh.
    gBonesOf = nullptr;
}

CPlayerAnimPartArray* PLAYERANIM_GetParts() {
    return gParts;
}

CTrajectory* PLAYERANIM_GetTrajectory(int index) {
    return index >= 0 && index < gTrajectoryCount ? gTrajectories[index] : nullptr;
}
