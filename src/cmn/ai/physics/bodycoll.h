// Body-collision sets: up to four collision shapes cloned from the template
// shapes and placed every tick by the actor's skeleton pose. Skaters borrow
// sets from a pool of 22; goalies and nets own theirs.
#pragma once

#include "lib/geomlib/contact.h"
#include "lib/platform/math/matrix.h"

#include <cstddef>
#include <cstdint>

class CSkeleton;
namespace GEOMLIB {
class CGeomShape;
}

inline constexpr int kBodyItems = 4;
inline constexpr int kBodyBones = 64;
inline constexpr int kSkaterSets = 22;

class CBodyCollision {
public:
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p) noexcept;

    CBodyCollision() = default;
    CBodyCollision(const CBodyCollision&) = delete;
    CBodyCollision& operator=(const CBodyCollision&) = delete;
    virtual ~CBodyCollision();
    // Places the items by the pose unless its change counter is unchanged.
    virtual void UpdateFromPose();

    // Binding forgets the counter seen, so the next update places the items.
    void Bind(CSkeleton* skeleton, int pose);
    bool AddShape(GEOMLIB::CGeomShape* shape);
    void Clear();
    void TransformAll(const CFMatrix4& matrix);
    // False, with a report, when a skeleton item names a bone of 64 or more
    // or beyond the skeleton, or the items hold more than 64 bone entries.
    bool ClassifyBones();
    void DisableLimbs();
    void EnableLimbs();
    // This set's body, head and stick against all of the other set.
    bool Collide(CBodyCollision* other, GEOMLIB::CContactList* list);
    // A shape (the puck's sweep) against every item, with body as body A.
    bool CollideBodies(GEOMLIB::CGeomShape* shape, GEOMLIB::CContactList* list, void* body);

    CSkeleton* skeleton = nullptr;
    std::int32_t pose = 0;        // the actor's animated-part index
    std::int32_t poseCounter = 0; // the change counter at the last update
    std::uint8_t upToDate = 0;
    std::int32_t itemCount = 0;
    GEOMLIB::CGeomShape* items[kBodyItems] = {};
    std::uint8_t owned[kBodyItems] = {};
    std::int32_t limbFlags[kBodyBones] = {}; // per skeleton bone entry: 1 for a limb
    std::int32_t limbFlagCount = 0;
    std::int32_t boneList[kBodyBones] = {}; // pose bones the items use, ascending
    std::int32_t boneListCount = 0;
    std::int32_t transforms = 0; // pose placements made (a statistic)
};

// A net's set: placed once, never by a pose.
class CNetCollision final : public CBodyCollision {
public:
    void UpdateFromPose() override {}
};

// The template shapes: 0 player body, 1 player stick, 2 goalie body, 3 goalie
// stick, 4 left blocker, 5 right blocker; the two trappers (left, right); the
// net. The collision set-up builds them; they must outlive every set.
struct BodyTemplates {
    GEOMLIB::CGeomShape* shape[6];
    GEOMLIB::CGeomShape* trapper[2];
    GEOMLIB::CGeomShape* net;
};
void BODYCOLL_SetTemplates(const BodyTemplates& templates);
const BodyTemplates& BODYCOLL_GetTemplates();

// Two players' posed volumes: whether they touch. The list is released
// after the test; a missing set never touches.
bool BODYCOLL_PlayerContact(CBodyCollision* a, CBodyCollision* b, GEOMLIB::CContactList* list);

CBodyCollision* BODYCOLL_CreateSkater(CSkeleton* skeleton, int pose, const CFVector3& scale);
CBodyCollision* BODYCOLL_CreateGoalie(CSkeleton* skeleton, int pose, int stickSide,
                                      const CFVector3& scale);
CBodyCollision* BODYCOLL_CreateNet(const CFMatrix4& matrix);
// The 22 pooled skater sets (pose 0, unit scale); false when one cannot be made.
bool BODYCOLL_CreatePool(CSkeleton* skeleton);
void BODYCOLL_ReleasePool();
CBodyCollision* BODYCOLL_Acquire(CSkeleton* skeleton, int pose, const CFVector3& scale);
void BODYCOLL_Release(CBodyCollision* set);
