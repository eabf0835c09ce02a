// Body-collision sets posed by the player skeleton of a synthetic bank, the
// puck's sweep against them, and the bone probes the proximity tests read.
#include "animwrite/animwrite.h"
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/proximity.h"
#include "cmn/ai/core/skeltrajectory.h"
#include "cmn/ai/match/matchworld.h"
#include "cmn/ai/physics/bodycoll.h"
#include "cmn/ai/physics/puckbody.h"
#include "cmn/ai/team/goalie/goaliepose.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "gldwrite/gldwrite.h"
#include "lib/anim/anim_part_array.h"
#include "lib/anim/player_part.h"
#include "lib/anim/skeleton.h"
#include "lib/geomlib/geomlib.h"
#include "lib/geomlib/physics.h"
#include "lib/geomlib/resolver.h"
#include "lib/geomlib/shapes.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "support/temp_dir.h"
#include "support/zqgl_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace GEOMLIB;

int Bone(const char* name) {
    const auto& names = animwrite::PlayerBoneNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int(i);
    return -1;
}

// Skaters stand at the origin of their part: hips at height 40, feet at
// x -8 and 8, the stick heel at (30, 4, 20). The body is a capsule from
// y 10 to 60 of radius 8; the left skate runs x -14..-2, the right one
// (longer) 2..22, both of radius 3 at the feet's height; the blade runs
// 20 along x from the heel.
class SkaterSets : public ZqglFixture {
protected:
    void SetUp() override {
        ZqglFixture::SetUp();
        MEM_init();
        MEM_setuppools(0);
        CSkeleton::InitMaxBones(50);
        animwrite::SkeletonSpec spec = animwrite::PlayerSkeleton();
        auto place = [&](const char* bone, float x, float y, float z) {
            auto& t = spec.bones[std::size_t(Bone(bone))].translation;
            t[0] = x;
            t[1] = y;
            t[2] = z;
        };
        place("hips", 0, 40, 0);
        place("lFoot", -8, 6, 0);
        place("rFoot", 8, 6, 0);
        place("stickHeel", 30, 4, 20);
        const auto bytes = animwrite::WriteSkeleton(spec);
        std::filesystem::create_directories(dir / "gamedata");
        std::ofstream(dir / "gamedata/skel.o", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        FILELOC_setroots(dir.path().c_str(), dir.path().c_str());
        FILELOC_setuserroot(dir.path().c_str());
        FILELOC_setinstalltype(0);
        FILELOC_setprompt(nullptr);
        ASSERT_TRUE(FILELOC_init());
        ASSERT_TRUE(InitZRVSkeletons(nullptr));
        ASSERT_TRUE(PLAYERANIM_CreateParts(SKELETON_Get(), 41));
        GeomLib()->Init(&GamePoolAllocator(), CGeomLib::kGameContacts);
        PHYSICS_Init();

        using gldwrite::Cone;
        BodyTemplates t{};
        t.shape[0] =
            Load(gldwrite::Skeleton("body", {"hips", "lFoot", "rFoot"},
                                    {Cone("_chest", "Glass", {0, -30, 0}, {0, 1, 0}, 50, 8, 8),
                                     Cone("_lSkate", "Skate", {-6, 0, 0}, {1, 0, 0}, 12, 3, 3),
                                     Cone("_rSkate", "Skate", {-6, 0, 0}, {1, 0, 0}, 20, 3, 3)}));
        t.shape[1] = Load(gldwrite::Skeleton(
            "stick", {"stickHeel"},
            {Cone("_stickBlade", "PStickBlade", {0, 0, 0}, {1, 0, 0}, 20, 2, 2)}));
        t.shape[2] = t.shape[0];
        t.shape[3] = t.shape[1];
        auto piece = [&](const char* name) {
            return Load(gldwrite::Skeleton(
                name, {"lHand"}, {Cone("_Blocker", "Blocker", {0, 0, 0}, {0, 1, 0}, 4, 2, 2)}));
        };
        t.shape[4] = piece("lblocker");
        t.shape[5] = piece("rblocker");
        t.trapper[0] = piece("ltrapper");
        t.trapper[1] = piece("rtrapper");
        t.net = Load(
            gldwrite::Group("net", {Cone("_leftpost", "NetBar", {0, 0, 0}, {0, 1, 0}, 40, 2, 2),
                                    Cone("_crossbar", "NetBar", {0, 40, 0}, {1, 0, 0}, 72, 2, 2)}));
        BODYCOLL_SetTemplates(t);
        ASSERT_TRUE(BODYCOLL_CreatePool(SKELETON_Get()));
    }
    void TearDown() override {
        BODYCOLL_ReleasePool();
        for (CGeomShape* s : templates)
            delete s;
        BODYCOLL_SetTemplates({});
        PHYSICS_Shutdown();
        CGeomLib::Shutdown();
        for (int a = 0; a < kPoseActors; ++a)
            FEACTOR_FreePose(a);
        PLAYERANIM_ReleaseParts();
        SKELETON_ReleaseAll();
        CSkeleton::ResetSharedBuffers();
        FILELOC_shutdown();
        ZqglFixture::TearDown();
    }
    CGeomShape* Load(const gldwrite::Chunk& chunk) {
        images.push_back(gldwrite::Build(chunk));
        CGeomShape* s = GeomLib()->LoadShapes(
            images.back().data(), std::uint32_t(images.back().size()), 1, BODYCOLL_ResolveName);
        EXPECT_NE(s, nullptr);
        templates.push_back(s);
        return s;
    }
    // Moves a figure's root and counts it as a new pose.
    void MovePart(int part, float x) {
        CAnimPart* p = PLAYERANIM_GetParts()->GetItem(part);
        ASSERT_NE(p, nullptr);
        p->GetPose()[0].translation[0] = x;
        p->MarkPoseChanged(true);
    }
    testsupport::TempDir dir;
    std::vector<gldwrite::Bytes> images;
    std::vector<CGeomShape*> templates;
    CContactList list;
};

TEST_F(SkaterSets, ThePoolLendsTwentyTwoSets) {
    std::vector<CBodyCollision*> lent;
    for (int i = 0; i < kSkaterSets; ++i) {
        lent.push_back(BODYCOLL_Acquire(SKELETON_Get(), i, {1, 1, 1}));
        ASSERT_NE(lent.back(), nullptr) << i;
    }
    EXPECT_EQ(BODYCOLL_Acquire(SKELETON_Get(), 30, {1, 1, 1}), nullptr);
    CBodyCollision* goalie = BODYCOLL_CreateGoalie(SKELETON_Get(), 30, 1, {1, 1, 1});
    ASSERT_NE(goalie, nullptr);
    EXPECT_EQ(goalie->itemCount, 4);
    BODYCOLL_Release(goalie); // not the pool's: nothing happens
    EXPECT_EQ(BODYCOLL_Acquire(SKELETON_Get(), 30, {1, 1, 1}), nullptr);
    delete goalie;
    const int live = FEACTOR_GetLivePoses();
    BODYCOLL_Release(lent[5]);
    EXPECT_EQ(FEACTOR_GetLivePoses(), live - 1);
    CBodyCollision* again = BODYCOLL_Acquire(SKELETON_Get(), 31, {1, 1, 1});
    EXPECT_EQ(again, lent[5]);
    EXPECT_EQ(again->pose, 31);
}

TEST_F(SkaterSets, AGoaliesGearFollowsItsStickSide) {
    for (int side : {0, 1}) {
        CBodyCollision* g = BODYCOLL_CreateGoalie(SKELETON_Get(), 20 + side, side, {1, 1, 1});
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->itemCount, 4);
        EXPECT_STREQ(g->items[0]->name, "body");
        EXPECT_STREQ(g->items[1]->name, "stick");
        EXPECT_STREQ(g->items[2]->name, side ? "lblocker" : "rblocker");
        EXPECT_STREQ(g->items[3]->name, side ? "rtrapper" : "ltrapper");
        EXPECT_EQ(g->pose, 20 + side);
        delete g;
    }
}

TEST_F(SkaterSets, EachGoalieGetsHisSetAtANewGame) {
    AI_DestroyObjects();
    AI_ResetWorld();
    ASSERT_TRUE(AI_InitObjects());
    AI_ResetAndInitObjects();
    SKATER_Get(38)->hand = 1;
    AI_GetGoalie(1, 0)->skater = SKATER_Get(38);
    GOALIE_CreateBodyVolumes();
    GOALIE_CreateBodyVolumes(); // a second new game replaces the sets
    for (int team = 0; team < 2; ++team)
        for (int i = 0; i < 2; ++i) {
            tGoalie* g = AI_GetGoalie(team, i);
            auto* set = static_cast<CBodyCollision*>(g->collision);
            ASSERT_NE(set, nullptr) << int(g->handle);
            EXPECT_EQ(set->pose, g->handle);
            EXPECT_STREQ(set->items[2]->name, g->StickSide() ? "lblocker" : "rblocker");
        }
    EXPECT_EQ(AI_GetGoalie(1, 0)->StickSide(), 1);
    // Without the goalie templates nobody gets a set, and nothing is left behind.
    const BodyTemplates kept = BODYCOLL_GetTemplates();
    BODYCOLL_SetTemplates({});
    GOALIE_CreateBodyVolumes();
    for (int team = 0; team < 2; ++team)
        EXPECT_EQ(AI_GetGoalie(team, 0)->collision, nullptr);
    BODYCOLL_SetTemplates(kept);
    GOALIE_CreateBodyVolumes();
    AI_DestroyObjects(); // each goalie frees his own set
}

TEST_F(SkaterSets, BonesAreListedAndLimbsFlagged) {
    CBodyCollision* set = BODYCOLL_Acquire(SKELETON_Get(), 1, {1, 1, 1});
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->boneListCount, 4);
    EXPECT_EQ(set->boneList[0], Bone("hips"));
    EXPECT_EQ(set->boneList[3], Bone("stickHeel"));
    ASSERT_EQ(set->limbFlagCount, 4);
    EXPECT_EQ(set->limbFlags[0], 0); // chest
    EXPECT_EQ(set->limbFlags[1], 1);
    EXPECT_EQ(set->limbFlags[2], 1);
    EXPECT_EQ(set->limbFlags[3], 0); // blade
}

TEST_F(SkaterSets, OnlyTheFirstSetsLimbsAreMasked) {
    CBodyCollision* a = BODYCOLL_Acquire(SKELETON_Get(), 1, {1, 1, 1});
    CBodyCollision* b = BODYCOLL_Acquire(SKELETON_Get(), 2, {1, 1, 1});
    ASSERT_NE(b, nullptr);
    // b 30 along x: a's long right skate reaches b's body and b's left skate.
    MovePart(2, 30);
    EXPECT_FALSE(a->Collide(b, &list));
    EXPECT_EQ(list.count, 0);
    ASSERT_TRUE(b->Collide(a, &list));
    for (CContact* c = list.head; c; c = c->next) {
        EXPECT_STREQ(c->shapeA->name, "_chest");
        EXPECT_STREQ(c->shapeB->name, "_rSkate");
    }
    // Every limb is whole again afterwards.
    list.Release();
    MovePart(2, 18); // now the bodies meet
    EXPECT_TRUE(a->Collide(b, &list));
    list.Release();
}

TEST_F(SkaterSets, AnUnchangedPoseIsNotPlacedAgain) {
    CBodyCollision* set = BODYCOLL_Acquire(SKELETON_Get(), 3, {1, 1, 1});
    set->UpdateFromPose();
    EXPECT_EQ(set->transforms, 1);
    EXPECT_EQ(set->upToDate, 1);
    set->UpdateFromPose();
    EXPECT_EQ(set->transforms, 1);
    MovePart(3, 50);
    set->UpdateFromPose();
    EXPECT_EQ(set->transforms, 2);
    // Lent again to another figure: placed anew even if the counters match.
    BODYCOLL_Release(set);
    CBodyCollision* again = BODYCOLL_Acquire(SKELETON_Get(), 3, {1, 1, 1});
    again->UpdateFromPose();
    EXPECT_EQ(again->transforms, 3);
}

// The request manager evaluates a figure's pose only when it is asked for
// (its tick update moves the clock, not the pose): a figure whose animation
// went on while nothing read its bones is placed where the animation has put
// it when a puck meets his set, not where an earlier frame left it.
TEST_F(SkaterSets, ASetFollowsAPoseThatNothingElseEvaluated) {
    struct LazyPose final : IPoseHandler {
        void OnPose(int part, int type, int) override {
            CAnimPart* p = PLAYERANIM_GetParts()->GetItem(part);
            if (type > 2 || !p || p->GetPose()[0].translation[0] == x)
                return;
            p->GetPose()[0].translation[0] = x; // the frame the clock has reached
            p->MarkPoseChanged(true);
        }
        float x = 0;
    } lazy;
    PLAYERANIM_GetParts()->SetPoseHandler(&lazy);
    CBodyCollision* set = BODYCOLL_Acquire(SKELETON_Get(), 2, {1, 1, 1});
    CPuckBody puck;
    auto meets = [&](float x) {
        puck.SetPositions({x, 30, -40}, {x, 30, 40});
        const bool met = puck.CollideWithSet(set);
        puck.ResetContacts();
        return met;
    };
    EXPECT_TRUE(meets(0));
    lazy.x = 200; // the animation moved him on; nobody evaluated it
    EXPECT_TRUE(meets(200));
    EXPECT_FALSE(meets(0));
    PLAYERANIM_GetParts()->SetPoseHandler(nullptr);
}

// Each item is placed by its own bone, read from a pose whose matrices are
// stale (moved figure): a puck along the ice meets each skate under its foot
// and the blade by the stick's heel, and nothing beyond the blade.
TEST_F(SkaterSets, EachItemFollowsItsOwnBone) {
    CBodyCollision* set = BODYCOLL_Acquire(SKELETON_Get(), 6, {1, 1, 1});
    MovePart(6, 100);
    struct Case {
        float x;
        float fromZ, toZ;
        const char* shape; // the first met, null for none
    };
    const Case cases[] = {
        {118, -40, 40, "_rSkate"},
        {88, -40, 40, "_lSkate"},
        {140, -20, 60, "_stickBlade"},
        {170, -20, 60, nullptr},
    };
    for (const Case& c : cases) {
        CPuckBody puck;
        puck.SetPositions({c.x, 6, c.fromZ}, {c.x, 6, c.toZ});
        const bool met = puck.CollideWithSet(set);
        ASSERT_EQ(met, c.shape != nullptr) << c.x;
        if (met) {
            EXPECT_STREQ(puck.contacts.head->shapeB->name, c.shape) << c.x;
        }
        puck.ResetContacts();
    }
}

TEST_F(SkaterSets, APuckSweptIntoABodyStopsAtTheImpactAndBounces) {
    CBodyCollision* set = BODYCOLL_Acquire(SKELETON_Get(), 1, {1, 1, 1});
    CPuckBody* puck = new CPuckBody;
    ASSERT_NE(puck, nullptr);
    puck->SetPositions({-40, 30, 0}, {40, 30, 0});
    EXPECT_FLOAT_EQ(puck->Current().velocity.x, 80.0f);
    ASSERT_TRUE(puck->CollideWithSet(set));
    const float key = puck->contacts.head->key;
    for (CContact* c = puck->contacts.head; c; c = c->next)
        EXPECT_GE(c->key, key);
    EXPECT_NEAR(key, 26.0f / 80.0f, 1e-4f); // the body's surface at x -8, less the radius
    EXPECT_STREQ(puck->contacts.head->shapeB->name, "_chest");
    EXPECT_EQ(puck->contacts.head->bodyA, puck);
    puck->ResolveContacts(1, 1.0f);
    EXPECT_EQ(puck->contacts.count, 0);
    puck->ApplyCorrection();
    EXPECT_NEAR(puck->Current().position.x, 40.0f - 80.0f * (1.0f - key), 1e-3f);
    // Glass and puck: restitution 0.8 x 1.0, no tangent.
    EXPECT_NEAR(puck->Current().velocity.x, -64.0f, 1e-3f);
    EXPECT_NEAR(puck->Current().velocity.y, 0.0f, 1e-4f);
    delete puck;
}

TEST_F(SkaterSets, APuckBelowTheIceIsLiftedAndAStillPuckSweepsNothing) {
    CPuckBody puck;
    puck.SetPositions({-40, 2, 0}, {-20, -3, 0});
    EXPECT_FLOAT_EQ(puck.Previous().y, 6.0f);
    EXPECT_FLOAT_EQ(puck.Current().position.y, 6.0f);
    puck.SetPositions({-40, 30, 0}, {-40, 30, 0});
    EXPECT_FLOAT_EQ(puck.sweep.length, 0.001f);
    EXPECT_FLOAT_EQ(puck.sweep.direction.x, 0.0f);
    CBodyCollision* set = BODYCOLL_Acquire(SKELETON_Get(), 1, {1, 1, 1});
    EXPECT_FALSE(puck.CollideWithSet(set));
    EXPECT_FALSE(puck.CollideWithSet(nullptr));
    puck.ResolveContacts(1, 1.0f);
    EXPECT_FLOAT_EQ(puck.Current().velocity.x, 0.0f);
}

TEST_F(SkaterSets, ANetReportsItsPostAndCrossbar) {
    CFMatrix4 at = g_IdentityMatrix;
    at.m[3][2] = 100; // the net's mouth at z 100
    CBodyCollision* net = BODYCOLL_CreateNet(at);
    ASSERT_NE(net, nullptr);
    CPuckBody puck;
    struct Case {
        CFVector3 from, to;
        int part;
    } cases[] = {{{-30, 20, 100}, {30, 20, 100}, 35}, {{30, 80, 100}, {30, 20, 100}, 36}};
    for (const Case& c : cases) {
        puck.SetPositions(c.from, c.to);
        ASSERT_TRUE(puck.CollideWithSet(net)) << c.part;
        EXPECT_EQ(puck.contacts.head->shapeB->partId, c.part);
        puck.ResetContacts();
    }
    delete net;
}

TEST_F(SkaterSets, TemplatesWithBonesBeyondTheSetAreRefused) {
    BodyTemplates t = BODYCOLL_GetTemplates();
    auto* skel = static_cast<CGeomSkeleton*>(Load(gldwrite::Skeleton(
        "deep", {"hips"}, {gldwrite::Cone("_chest", "Glass", {0, 0, 0}, {0, 1, 0}, 5, 1, 1)})));
    skel->bones[0].bone = 64;
    t.shape[0] = skel;
    BODYCOLL_SetTemplates(t);
    EXPECT_EQ(BODYCOLL_CreateSkater(SKELETON_Get(), 0, {1, 1, 1}), nullptr);
    skel->bones[0].bone = SKELETON_Get()->GetBoneCount();
    EXPECT_EQ(BODYCOLL_CreateSkater(SKELETON_Get(), 0, {1, 1, 1}), nullptr);
    std::vector<std::string> bones(65, "hips");
    std::vector<gldwrite::Chunk> cones(
        65, gldwrite::Cone("_chest", "Glass", {0, 0, 0}, {0, 1, 0}, 5, 1, 1));
    t.shape[0] = Load(gldwrite::Skeleton("crowded", bones, cones));
    BODYCOLL_SetTemplates(t);
    EXPECT_EQ(BODYCOLL_CreateSkater(SKELETON_Get(), 0, {1, 1, 1}), nullptr);
    t.shape[0] = skel;
    BODYCOLL_SetTemplates(t);
    skel->bones[0].bone = Bone("hips");
    CBodyCollision* fits = BODYCOLL_CreateSkater(SKELETON_Get(), 0, {1, 1, 1});
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(fits->boneList[0], Bone("hips"));
    delete fits;
}

TEST_F(SkaterSets, CapsulesFollowTheBladeAndTheFeet) {
    CSkelTrajectory actor(4), other(5);
    // The blade probe of the pose: the heel plus its offset.
    CFVector4 blade;
    FEACTOR_GetBonePositions(&blade, &kProbeBlade, 1, 4, 0);
    EXPECT_NEAR(blade.x, 36.99f, 0.011f);
    EXPECT_NEAR(blade.y, -11.78f, 0.011f);
    // An actor without a figure holds his blade at his own spot; no cached
    // pose yet, so both ends are the current one.
    actor.position = {5, 0, 7};
    BODYCOLL_Capsule c;
    BODYCOLL_MakeCapsule(&c, 3, &actor, nullptr, nullptr);
    EXPECT_FLOAT_EQ(c.endB.x, 5.0f);
    EXPECT_FLOAT_EQ(c.endB.z, 7.0f);
    EXPECT_FLOAT_EQ(c.endA.x, c.endB.x);
    EXPECT_FLOAT_EQ(c.radius, 3.0f);

    other.previousPosition = {60, 0, 0};
    other.position = {30, -10, 20};
    other.bodyRadius = 4;
    EXPECT_TRUE(BODYCOLL_CapsuleContact(&actor, &other, 3, &blade, &blade));
    other.position = {60, -10, 20};
    EXPECT_FALSE(BODYCOLL_CapsuleContact(&actor, &other, 3, &blade, &blade));

    // Without a figure both of the other's feet are at his spot, and they go
    // with him when he stands elsewhere.
    const CFVector4 near{1, 1, 1, 1}, far{0, 60, 0, 1};
    other.position = {100, 0, 0};
    other.previousPosition = other.position;
    EXPECT_FALSE(BODYCOLL_HandsContact(&actor, &other, 2.5f, &near, &near));
    const CFVector4 nearThere{101, 1, 1, 1};
    EXPECT_TRUE(BODYCOLL_HandsContact(&actor, &other, 2.5f, &nearThere, &nearThere));
    other.position = {0, 0, 0};
    other.previousPosition = other.position;
    EXPECT_TRUE(BODYCOLL_HandsContact(&actor, &other, 2.5f, &near, &near));
    EXPECT_FALSE(BODYCOLL_HandsContact(&actor, &other, 2.5f, &far, &far));
    // A swing across his skates touches them; one wide of them does not.
    const CFVector4 from{-20, 1, 1, 1}, to{20, 1, 1, 1};
    EXPECT_TRUE(BODYCOLL_HandsContact(&actor, &other, 2.5f, &to, &from));
    const CFVector4 wideFrom{-20, 6, 30, 1}, wideTo{20, 6, 30, 1};
    EXPECT_FALSE(BODYCOLL_HandsContact(&actor, &other, 2.5f, &wideTo, &wideFrom));
}

} // namespace
