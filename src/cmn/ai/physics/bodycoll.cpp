/*
 * Builds sets of collision volumes for skaters, goalies and nets by cloning shared templates,
 * moves the volumes onto a skeleton's current pose and tests them for contact. The templates have
 * to be set before a set is created. Skater sets can also come from a fixed pool: BODYCOLL_Acquire
 * binds a free one to a pose and rescales it, and BODYCOLL_Release hands it back. The contact
 * tests update their sets from the pose themselves, so a caller need not do it first.
 */
#include "cmn/ai/physics/bodycoll.h"

#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "lib/anim/skeleton.h"
#include "lib/geomlib/shapes.h"
#include "lib/platform/core/print.h"
#include "lib/platform/math/trig.h"
#include "lib/platform/memory/mem.h"

#include <climits>
#include <cstring>
#include <initializer_list>

using GEOMLIB::CGeomShape;
using GEOMLIB::CGeomSkeleton;

namespace {

BodyTemplates g_templates{};
// g_used[i] is 1 while g_pool[i] is acquired and so holds a created pose.
CBodyCollision* g_pool[kSkaterSets] = {};
std::uint8_t g_used[kSkaterSets] = {};

constexpr const char* kLimbs[] = {"_lUpLeg", "_lLoLeg", "_lSkate", "_lLoArm",
                                  "_rUpLeg", "_rLoLeg", "_rSkate", "_rLoArm"};

bool IsLimb(const char* name) {
    if (!name)
        return false;
    for (const char* limb : kLimbs)
        if (std::strcmp(name, limb) == 0)
            return true;
    return false;
}

// Visits entries in item order, then bone order. ClassifyBones and DisableLimbs match entries to
// limbFlags by this order, so it must be the same for both.
template <class F> void EachBone(CBodyCollision& set, F f) {
    for (int i = 0; i < set.itemCount; ++i) {
        CGeomShape* item = set.items[i];
        if (!item || item->type != GEOMLIB::GEOM_SKELETON)
            continue;
        CGeomSkeleton& k = *static_cast<CGeomSkeleton*>(item);
        for (int b = 0; b < k.count; ++b)
            f(k.bones[b]);
    }
}

CGeomShape* CloneOf(CGeomShape* shape, const CFVector3& scale) {
    return shape ? shape->Clone(scale) : nullptr;
}

// A set of clones, classified; null (with a report) when anything fails.
template <class Set>
CBodyCollision* Make(const char* who, CSkeleton* skeleton, int pose,
                     std::initializer_list<CGeomShape*> templates, const CFVector3& scale) {
    // The class's operator new is noexcept, so a failed allocation gives null here and no
    // constructor runs.
    auto* set = new Set;
    if (!set) {
        PRINT(PRINT_ALERT, "%s - no memory for a set\n", who);
        return nullptr;
    }
    set->Bind(skeleton, pose);
    // Clones added so far belong to the set, so deleting it on a failure frees them too.
    for (CGeomShape* t : templates) {
        CGeomShape* clone = CloneOf(t, scale);
        if (!clone) {
            PRINT(PRINT_ALERT, "%s - a template is missing or cannot be cloned\n", who);
            delete set;
            return nullptr;
        }
        set->AddShape(clone);
    }
    if (!set->ClassifyBones()) {
        PRINT(PRINT_ALERT, "%s - the templates' bones do not fit the set\n", who);
        delete set;
        return nullptr;
    }
    return set;
}

} // namespace

void* CBodyCollision::operator new(std::size_t size) noexcept {
    return MEM_new(size);
}

void CBodyCollision::operator delete(void* p) noexcept {
    MEM_delete(p);
}

CBodyCollision::~CBodyCollision() {
    Clear();
}

void CBodyCollision::Bind(CSkeleton* skel, int p) {
    skeleton = skel;
    pose = p;
    // INT_MIN differs from the -1 used when there is no counter, so the next UpdateFromPose cannot
    // take the set as current.
    poseCounter = INT_MIN;
    upToDate = 0;
}

// On true the set owns the shape and deletes it in Clear; on false it stays with the caller.
bool CBodyCollision::AddShape(CGeomShape* shape) {
    if (!shape || itemCount >= kBodyItems)
        return false;
    items[itemCount] = shape;
    owned[itemCount] = 1;
    ++itemCount;
    return true;
}

void CBodyCollision::Clear() {
    for (int i = 0; i < itemCount; ++i) {
        if (items[i] && owned[i])
            GEOMLIB::DeleteShape(items[i]);
        items[i] = nullptr;
        owned[i] = 0;
    }
    itemCount = 0;
    skeleton = nullptr;
}

void CBodyCollision::TransformAll(const CFMatrix4& matrix) {
    // A skeleton item indexes its matrices by bone: give every bone the one.
    CFMatrix4 bones[kBodyBones];
    for (CFMatrix4& m : bones)
        m = matrix;
    for (int i = 0; i < itemCount; ++i)
        if (items[i])
            items[i]->Transform(items[i]->type == GEOMLIB::GEOM_SKELETON ? bones : &matrix, 1);
}

// The first pass only checks, so a set that does not fit keeps its old lists. A bone used by
// several entries is listed once, in ascending order, while limbFlags gets one flag per entry:
// entries for bones 5, 2 and 5 give the list 2, 5 and three flags.
bool CBodyCollision::ClassifyBones() {
    int uses[kBodyBones] = {};
    int entries = 0;
    bool fits = true;
    const int skeletonBones = skeleton ? skeleton->GetBoneCount() : kBodyBones;
    EachBone(*this, [&](const GEOMLIB::CGeomSkeletonBone& b) {
        ++entries;
        if (b.bone < 0)
            return; // a bone the skeleton lacks is never placed
        if (b.bone >= kBodyBones || b.bone >= skeletonBones) {
            fits = false;
            return;
        }
        ++uses[b.bone];
    });
    if (!fits || entries > kBodyBones) {
        PRINT(PRINT_ALERT,
              "CBodyCollision::ClassifyBones - %d bone entries, a bone beyond %d or the "
              "skeleton's %d\n",
              entries, kBodyBones, skeletonBones);
        return false;
    }
    boneListCount = 0;
    for (int i = 0; i < kBodyBones; ++i)
        if (uses[i] > 0)
            boneList[boneListCount++] = i;
    limbFlagCount = 0;
    EachBone(*this, [&](const GEOMLIB::CGeomSkeletonBone& b) {
        limbFlags[limbFlagCount++] = b.shape && IsLimb(b.shape->name) ? 1 : 0;
    });
    return true;
}

void CBodyCollision::DisableLimbs() {
    int i = 0;
    EachBone(*this, [&](const GEOMLIB::CGeomSkeletonBone& b) {
        if (i < limbFlagCount && limbFlags[i] && b.shape)
            b.shape->enabled = 0;
        // Entries without a shape count as well, to stay in step with limbFlags.
        ++i;
    });
}

// Enables every bone shape, not just the limbs, so a shape disabled for another reason comes back
// on too.
void CBodyCollision::EnableLimbs() {
    EachBone(*this, [](const GEOMLIB::CGeomSkeletonBone& b) {
        if (b.shape)
            b.shape->enabled = 1;
    });
}

void CBodyCollision::UpdateFromPose() {
    // The pose is evaluated before its counter is read: the counter moves
    // only when the part is evaluated, and nothing else need have evaluated
    // it this tick (a goalie's save that no code asked a bone of), which left
    // the volumes where an earlier frame had put them. Only the bones the
    // items use are asked for, which a figure builds along their chains with
    // the whole build's arithmetic; a skeleton that cannot answer so gives
    // its whole pose.
    const CFMatrix4* used[kBodyBones] = {};
    const bool chains = skeleton && boneListCount > 0 &&
                        skeleton->GetBonePoses(pose, boneList, boneListCount, used);
    const CFMatrix4* matrices = skeleton && !chains ? skeleton->GetPose(pose, 1, 0) : nullptr;
    ISkeletonClient* client = skeleton ? skeleton->GetCallbacks() : nullptr;
    const int counter = client ? client->GetPartProperty(pose, 3) : -1;
    if (counter == poseCounter) {
        upToDate = 1;
        return;
    }
    poseCounter = counter;
    // A set without a skeleton has no matrices and ends here, its volumes staying where
    // TransformAll put them. On later calls its counter of -1 matches and it returns earlier.
    if (!chains && !matrices)
        return;
    CFMatrix4 local[kBodyBones];
    for (int n = 0; n < boneListCount; ++n) {
        const int bone = boneList[n];
        CFMatrix4& m = local[bone];
        // used runs parallel to boneList, while the whole pose is indexed by bone number.
        m = chains ? *used[n] : matrices[bone];
        // Takes scale out of the pose by making the three axis rows unit length, as the volumes
        // got their size when cloned or copied: a row 2, 0, 0 becomes 1, 0, 0. A zero row is left
        // alone to avoid dividing by zero, and the position in row 3 is kept.
        for (int r = 0; r < 3; ++r) {
            const float len =
                MATH_sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
            if (len > 0.0f)
                for (int c = 0; c < 3; ++c)
                    m.m[r][c] /= len;
            m.m[r][3] = 0.0f;
        }
        m.m[3][3] = 1.0f;
    }
    for (int i = 0; i < itemCount; ++i)
        if (items[i])
            items[i]->Transform(local, 1);
    ++transforms;
    upToDate = 1;
}

bool CBodyCollision::Collide(CBodyCollision* other, GEOMLIB::CContactList* list) {
    if (!other || !list)
        return false;
    UpdateFromPose();
    other->UpdateFromPose();
    list->Release();
    // Only this set's limbs are switched off and the other's stay on, so swapping the two sets can
    // change the result.
    DisableLimbs();
    for (int i = 0; i < itemCount; ++i)
        if (items[i])
            for (int j = 0; j < other->itemCount; ++j)
                if (other->items[j])
                    items[i]->Collide(other->items[j], list);
    EnableLimbs();
    return list->count > 0;
}

// Unlike Collide, this neither empties the list nor disables limbs, so contacts add up over calls
// and a list that already holds some gives true.
bool CBodyCollision::CollideBodies(CGeomShape* shape, GEOMLIB::CContactList* list, void* body) {
    if (!shape || !list)
        return false;
    UpdateFromPose();
    for (int i = 0; i < itemCount; ++i)
        if (items[i])
            shape->CollideBodies(items[i], list, body, nullptr);
    return list->count > 0;
}

// The list is only working space: it is emptied again, so the caller gets the answer but no
// contacts.
bool BODYCOLL_PlayerContact(CBodyCollision* a, CBodyCollision* b, GEOMLIB::CContactList* list) {
    if (!a || !b || !list)
        return false;
    const bool touch = a->Collide(b, list);
    list->Release();
    return touch;
}

// Copies the pointers, not the shapes, so the shapes must stay alive while sets are still created
// or acquired.
void BODYCOLL_SetTemplates(const BodyTemplates& templates) {
    g_templates = templates;
}

const BodyTemplates& BODYCOLL_GetTemplates() {
    return g_templates;
}

CBodyCollision* BODYCOLL_CreateSkater(CSkeleton* skeleton, int pose, const CFVector3& scale) {
    return Make<CBodyCollision>("BODYCOLL_CreateSkater", skeleton, pose,
                                {g_templates.shape[0], g_templates.shape[1]}, scale);
}

CBodyCollision* BODYCOLL_CreateGoalie(CSkeleton* skeleton, int pose, int stickSide,
                                      const CFVector3& scale) {
    const BodyTemplates& t = g_templates;
    if (stickSide)
        return Make<CBodyCollision>("BODYCOLL_CreateGoalie", skeleton, pose,
                                    {t.shape[2], t.shape[3], t.shape[4], t.trapper[1]}, scale);
    return Make<CBodyCollision>("BODYCOLL_CreateGoalie", skeleton, pose,
                                {t.shape[2], t.shape[3], t.shape[5], t.trapper[0]}, scale);
}

CBodyCollision* BODYCOLL_CreateNet(const CFMatrix4& matrix) {
    CBodyCollision* set =
        Make<CNetCollision>("BODYCOLL_CreateNet", nullptr, 0, {g_templates.net}, {1, 1, 1});
    if (set)
        set->TransformAll(matrix);
    return set;
}

bool BODYCOLL_CreatePool(CSkeleton* skeleton) {
    BODYCOLL_ReleasePool();
    // All or nothing: one failure releases the sets already made. Pose 0 and scale 1 last until
    // BODYCOLL_Acquire replaces them.
    for (int i = 0; i < kSkaterSets; ++i) {
        g_pool[i] = BODYCOLL_CreateSkater(skeleton, 0, {1, 1, 1});
        if (!g_pool[i]) {
            BODYCOLL_ReleasePool();
            return false;
        }
    }
    return true;
}

void BODYCOLL_ReleasePool() {
    for (int i = 0; i < kSkaterSets; ++i) {
        if (g_pool[i] && g_used[i])
            FEACTOR_FreePose(g_pool[i]->pose);
        delete g_pool[i];
        g_pool[i] = nullptr;
        g_used[i] = 0;
    }
}

CBodyCollision* BODYCOLL_Acquire(CSkeleton* skeleton, int pose, const CFVector3& scale) {
    for (int i = 0; i < kSkaterSets; ++i) {
        CBodyCollision* set = g_pool[i];
        if (!set || g_used[i])
            continue;
        g_used[i] = 1;
        set->Bind(skeleton, pose);
        // Scales from the template, not from the set's present size, so scales do not pile up: 1.2
        // and later 1.1 give 1.1, not 1.32. Items 0 and 1 match shapes 0 and 1 by the order in
        // BODYCOLL_CreateSkater.
        for (int k = 0; k < 2 && k < set->itemCount; ++k)
            if (set->items[k] && g_templates.shape[k])
                set->items[k]->CopyScaled(*g_templates.shape[k], scale);
        FEACTOR_CreatePose(pose);
        return set;
    }
    // Every set is taken, or the pool was not created.
    return nullptr;
}

void BODYCOLL_Release(CBodyCollision* set) {
    // A null set or one from outside the pool matches no slot. A second release finds g_used at 0
    // and does not free the pose again.
    for (int i = 0; i < kSkaterSets; ++i)
        if (set && g_pool[i] == set) {
            if (g_used[i])
                FEACTOR_FreePose(set->pose);
            g_used[i] = 0;
            return;
        }
}
