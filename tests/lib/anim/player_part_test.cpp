#include "anim_fixture.h"
#include "lib/anim/anim.h"
#include "lib/anim/player_part.h"
#include "lib/anim/skeleton.h"
#include "lib/anim/trajectory.h"
#include "lib/platform/memory/heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

enum {
    kRoot,
    kHips,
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
    kStickHeel
};

class PlayerParts : public AnimRuntime {
protected:
    void SetUp() override {
        AnimRuntime::SetUp();
        CSkeleton::InitMaxBones(50);
    }
    void TearDown() override {
        PLAYERANIM_ReleaseParts();
        PLAYERANIM_SetFootProbes(nullptr, nullptr);
        PLAYERANIM_SetPoseHook(nullptr);
        skeleton.Unload();
        CSkeleton::ReleaseBuffers();
        AnimRuntime::TearDown();
    }
    void Place(int bone, float x, float y, float z) {
        spec.bones[std::size_t(bone)].translation[0] = x;
        spec.bones[std::size_t(bone)].translation[1] = y;
        spec.bones[std::size_t(bone)].translation[2] = z;
    }
    void Create(int count) {
        ASSERT_TRUE(skeleton.Load(Image(animwrite::WriteSkeleton(spec)), -1));
        ASSERT_TRUE(PLAYERANIM_CreateParts(&skeleton, count));
        parts = PLAYERANIM_GetParts();
        part = parts->GetPlayer(0);
    }
    float Y(int bone) const { return part->GetGlobalMatrices()[bone].m[3][1]; }
    const float* Translation(int bone) const { return part->GetGlobalMatrices()[bone].m[3]; }

    animwrite::SkeletonSpec spec = animwrite::PlayerSkeleton();
    CSkeleton skeleton;
    CPlayerAnimPartArray* parts = nullptr;
    CPlayerAnimPart* part = nullptr;
};

struct CountingHook : IPlayerPoseHook {
    int calls = 0;
    void OnPlayerPose(CPlayerAnimPart&) override { ++calls; }
};

} // namespace

TEST_F(PlayerParts, CreateBindsPartsCacheAndTrajectoriesAndReleaseFreesThem) {
    const std::int32_t before = HEAP_freecount(0x401);
    Create(5);
    EXPECT_EQ(parts->GetCount(), 5);
    EXPECT_EQ(parts->GetCacheSize(), 13);
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(parts->GetCacheEntry(i)->stamp, -3.0f);
        EXPECT_EQ(parts->GetCacheEntry(i)->owner, nullptr);
    }
    EXPECT_NE(PLAYERANIM_GetTrajectory(4), nullptr);
    EXPECT_EQ(PLAYERANIM_GetTrajectory(5), nullptr);
    EXPECT_EQ(PLAYERANIM_GetTrajectory(-1), nullptr);
    EXPECT_EQ(part->GetProperty(4), 0);
    part->SetProperty(4, 2);
    EXPECT_EQ(part->GetMode(), 2);
    EXPECT_EQ(part->GetProperty(5), -1);
    EXPECT_EQ(part->GetProperty(3), -1);
    EXPECT_EQ(part->feet[0].point[1], 1000000.0f);
    PLAYERANIM_ReleaseParts();
    EXPECT_EQ(PLAYERANIM_GetParts(), nullptr);
    EXPECT_EQ(PLAYERANIM_GetTrajectory(0), nullptr);
    EXPECT_EQ(HEAP_freecount(0x401), before);
    EXPECT_FALSE(PLAYERANIM_CreateParts(nullptr, 65));
    EXPECT_FALSE(PLAYERANIM_CreateParts(&skeleton, 66));
}

TEST_F(PlayerParts, TheFourteenthFigureEvictsTheLeastRecentlyUsed) {
    Create(14);
    for (int i = 0; i < 13; ++i)
        ASSERT_TRUE(parts->AcquireCacheEntry(parts->GetPlayer(i)));
    // Touch every figure but 4 again: 4 is now the least recently used.
    for (int i = 0; i < 13; ++i)
        if (i != 4)
            parts->AcquireCacheEntry(parts->GetPlayer(i));
    const PlayerCacheEntry* held = parts->GetPlayer(4)->GetCacheSlot();
    ASSERT_TRUE(parts->AcquireCacheEntry(parts->GetPlayer(13)));
    EXPECT_EQ(parts->GetPlayer(4)->GetCacheSlot(), nullptr);
    EXPECT_EQ(parts->GetPlayer(13)->GetCacheSlot(), held);
    EXPECT_EQ(held->owner, parts->GetPlayer(13));
    EXPECT_EQ(held->stamp, -3.0f);
    for (int i = 0; i < 13; ++i) {
        if (i != 4) {
            EXPECT_NE(parts->GetPlayer(i)->GetCacheSlot(), nullptr) << i;
        }
    }
    // An empty cache gives nothing.
    ASSERT_TRUE(parts->SetCacheSize(0));
    EXPECT_FALSE(parts->AcquireCacheEntry(part));
    EXPECT_EQ(part->GetCacheSlot(), nullptr);
}

TEST_F(PlayerParts, AStillFigureSkinsFromTheCacheAndModeTwoSkinsAgain) {
    Place(kHips, 0, 30, 0);
    Create(2);
    part->SetSampleTime(3);
    part->MarkPoseChanged(true);
    CFMatrix4* skin = part->GetMatrices(0, 0);
    ASSERT_NE(skin, nullptr);
    const CFMatrix4 fresh = skin[kHips];
    EXPECT_FALSE(part->IsSkinCacheValid());
    EXPECT_EQ(part->GetMatrices(4, 0), skin);
    EXPECT_TRUE(part->IsSkinCacheValid());
    // Another figure fills the shared buffer; the still one comes back from its block
    // even though its global matrices were disturbed.
    parts->GetPlayer(1)->GetMatrices(0, 0);
    part->GetGlobalMatrices()[kHips].m[3][1] = 99;
    part->GetMatrices(0, 0);
    EXPECT_EQ(std::memcmp(&skin[kHips], &fresh, sizeof fresh), 0);
    PLAYERANIM_InvalidateSkinCache(); // mode 0: the entry stays
    EXPECT_TRUE(part->IsSkinCacheValid());
    part->SetMode(2);
    PLAYERANIM_InvalidateSkinCache();
    EXPECT_FALSE(part->IsSkinCacheValid());
    part->GetMatrices(0, 0);
    EXPECT_NE(std::memcmp(&skin[kHips], &fresh, sizeof fresh), 0);
}

TEST_F(PlayerParts, FeetAreLiftedByTheLowerProbe) {
    struct Case {
        float footY, probe1, probe2, lift;
    };
    const Case cases[] = {
        {5, -4, -1, 1.0f},       // probe heights 1 and 4
        {5, -4.5f, -3.5f, 1.5f}, // both below: the lower counts
        {5, -3, 0, 0.0f},        // exactly 2: no lift
        {1, 2, 3, 0.0f},
    };
    Place(kLUpleg, 0, 20, 0);
    Place(kLtUpleg, 0, 20, 0);
    Place(kLLoleg, 0, 10, 0);
    Place(kRFoot, 0, 40, 0); // the right foot stays clear
    Place(kRLoleg, 0, 50, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probe1);
        Place(kLFoot, 0, c.footY, 0);
        skeleton.Unload();
        PLAYERANIM_ReleaseParts();
        Create(1);
        const CFVector4 p1(0, c.probe1, 0, 1), p2(0, c.probe2, 0, 1);
        PLAYERANIM_SetFootProbes(&p1, &p2);
        part->GetMatrices(1, 1);
        EXPECT_FLOAT_EQ(Y(kLUpleg), 20 + 0.4f * c.lift);
        EXPECT_FLOAT_EQ(Y(kLtUpleg), 20 + 0.4f * c.lift);
        EXPECT_FLOAT_EQ(Y(kLLoleg), 10 + 0.7f * c.lift);
        EXPECT_FLOAT_EQ(Y(kLFoot), c.footY + c.lift);
        EXPECT_FLOAT_EQ(Y(kRLoleg), 50);
        EXPECT_FLOAT_EQ(part->GetGlobalMatrices()[kLFoot].m[0][0], 1);
        // A flag-0 request gets the uncorrected pose, whatever the display asked before.
        part->GetMatrices(1, 0);
        EXPECT_FLOAT_EQ(Y(kLFoot), c.footY);
        EXPECT_FALSE(part->MatricesCorrected());
    }
}

TEST_F(PlayerParts, TheHookRunsOnlyForCorrectedRequests) {
    Create(1);
    CountingHook hook;
    PLAYERANIM_SetPoseHook(&hook);
    part->GetMatrices(1, 0);
    EXPECT_EQ(hook.calls, 0);
    part->GetMatrices(1, 1);
    EXPECT_EQ(hook.calls, 1);
    part->GetMatrices(1, 1); // current and corrected: nothing again
    EXPECT_EQ(hook.calls, 1);
    PLAYERANIM_SetPoseHook(nullptr);
    EXPECT_NE(PLAYERANIM_GetPoseHook(), &hook);
}

TEST_F(PlayerParts, TheStickIsReseatedBetweenTheHandsWithinTheGripDistance) {
    struct Case {
        bool mirrored;
        float lowerHandZ; // distance of the lower hand from the stick axis (the x axis)
        bool latched;
        bool aligned;
    };
    const Case cases[] = {
        {false, 24.9f, false, true},
        {false, 25.0f, false, false},
        {false, 60.0f, true, true}, // a latched grip skips the test
        {true, 24.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lowerHandZ);
        spec = animwrite::PlayerSkeleton();
        const int top = c.mirrored ? kRHand : kLHand, lower = c.mirrored ? kLHand : kRHand;
        Place(top, 0, 0, c.lowerHandZ);
        Place(lower, 30, 0, c.lowerHandZ);
        Place(kStickRot, 5, 0, 0);
        Place(kStickHeel, 45, 0, 0);
        skeleton.Unload();
        PLAYERANIM_ReleaseParts();
        Create(1);
        part->SetProperty(2, c.mirrored);
        part->SetFlags2(1, c.latched);
        part->GetMatrices(1, 1);
        EXPECT_EQ(part->IsGripLatched(), c.aligned);
        if (!c.aligned) {
            EXPECT_FLOAT_EQ(Translation(kStickRot)[0], 5);
            EXPECT_FLOAT_EQ(Translation(kStickHeel)[0], 45);
            continue;
        }
        // Grips 12 units along each hand's x: the stick runs from the top grip
        // towards the lower one, the heel 40 units down it.
        EXPECT_FLOAT_EQ(Translation(kStickRot)[0], 12);
        EXPECT_FLOAT_EQ(Translation(kStickRot)[2], c.lowerHandZ);
        EXPECT_FLOAT_EQ(Translation(kStickHeel)[0], 52);
        EXPECT_FLOAT_EQ(part->GetGlobalMatrices()[kStickRot].m[0][0], 1);
        EXPECT_FLOAT_EQ(part->GetGlobalMatrices()[kStickHeel].m[1][1], 1);
        // Without the enable byte nothing moves.
        part->SetFlags2(0, 0);
        part->MarkPoseChanged(false);
        part->GetMatrices(1, 1);
        EXPECT_FLOAT_EQ(Translation(kStickRot)[0], 5);
    }
}

// The scene's figures: the hook on every model-space request, no foot or stick
// correction, and skinning in mode 2 without the cache.
TEST_F(PlayerParts, SceneFiguresRunTheHookButNeitherCorrectionNorCache) {
    Place(kLFoot, 0, 1, 0);
    ASSERT_TRUE(skeleton.Load(Image(animwrite::WriteSkeleton(spec)), -1));
    CScenePlayerAnimPartArray scene;
    ASSERT_TRUE(scene.Init(&skeleton, 2));
    ASSERT_TRUE(scene.SetCacheSize(2));
    auto* figure = dynamic_cast<CScenePlayerAnimPart*>(scene.GetItem(1));
    ASSERT_NE(figure, nullptr);
    const CFVector4 low(0, -5, 0, 1);
    PLAYERANIM_SetFootProbes(&low, &low);
    CountingHook hook;
    PLAYERANIM_SetPoseHook(&hook);
    figure->GetMatrices(1, 1);
    EXPECT_FLOAT_EQ(figure->GetGlobalMatrices()[kLFoot].m[3][1], 1); // not lifted
    figure->GetMatrices(1, 0);
    EXPECT_EQ(hook.calls, 2); // current or not, flag or not
    EXPECT_EQ(figure->GetMode(), 0);
    ASSERT_NE(figure->GetMatrices(0, 0), nullptr);
    EXPECT_EQ(figure->GetMode(), 2);
    EXPECT_EQ(hook.calls, 2); // current: no hook while skinning
    EXPECT_EQ(figure->GetCacheSlot(), nullptr);
    EXPECT_EQ(figure->GetMatrices(5, 0), nullptr);
    scene.Release();
    skeleton.Unload();
    Create(1); // a match figure over the same skeleton is lifted
    part->GetMatrices(1, 1);
    EXPECT_GT(Y(kLFoot), 1);
}

// A bone read alone is built along its chain with the whole build's
// arithmetic: bit for bit what the whole build gives, again after the pose
// changes, and without the display's corrections.
TEST_F(PlayerParts, OneBoneReadsMatchTheWholeBuildBitForBit) {
    Create(1);
    const CFQuaternion turned{0.1f, 0.7f, -0.2f, 0.67f};
    part->SetBoneRotation(turned, kHips);
    part->SetBoneRotation(CFQuaternion{0.3f, -0.1f, 0.2f, 0.92f}, kRHand);
    part->SetBoneTranslationXYZ(3.5f, -1.25f, 7.0f, kStickRot);
    const int bones[] = {kStickHeel, kLFoot, kRFoot, kHips};
    for (int round = 0; round < 2; ++round) {
        CFMatrix4 alone[4];
        for (int i = 0; i < 4; ++i) {
            const CFMatrix4* m = part->GetBoneMatrix(bones[i]);
            ASSERT_NE(m, nullptr);
            alone[i] = *m;
        }
        EXPECT_NE(part->GetMatrixTime(), part->GetSampleTime()); // still stale as a whole
        const CFMatrix4* whole = part->GetMatrices(1, 0);
        ASSERT_NE(whole, nullptr);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(std::memcmp(&alone[i], &whole[bones[i]], sizeof(CFMatrix4)), 0)
                << round << " bone " << bones[i];
        // The next pose must not be answered from the chains of the last.
        part->SetBoneRotation(CFQuaternion{-0.2f, 0.1f, 0.4f, 0.89f}, kHips);
    }
    EXPECT_EQ(part->GetBoneMatrix(-1), nullptr);
    EXPECT_EQ(part->GetBoneMatrix(part->GetBoneCount()), nullptr);
    // Over corrected display matrices a bone read gets the uncorrected ones.
    part->GetMatrices(1, 1);
    const CFMatrix4 read = *part->GetBoneMatrix(kLFoot);
    EXPECT_EQ(std::memcmp(&read, &part->GetMatrices(1, 0)[kLFoot], sizeof read), 0);
    EXPECT_FALSE(part->MatricesCorrected());
}
