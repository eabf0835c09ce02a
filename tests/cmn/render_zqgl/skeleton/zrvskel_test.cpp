#include "animwrite/animwrite.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "lib/anim/anim.h"
#include "lib/anim/player_part.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "support/player_skeleton_files.h"
#include "support/temp_dir.h"
#include "support/zqgl_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using testsupport::PlayerBone;

class PlayerSkeleton : public ZqglFixture {
protected:
    void SetUp() override {
        ZqglFixture::SetUp();
        MEM_init();
        MEM_setuppools(0);
        CSkeleton::InitMaxBones(50);
        animwrite::SkeletonSpec spec = animwrite::PlayerSkeleton();
        auto& foot = spec.bones[std::size_t(PlayerBone("rFoot"))].translation;
        foot[0] = 1.004f;
        foot[1] = 2;
        foot[2] = -3.009f;
        ASSERT_TRUE(testsupport::InstallPlayerSkeleton(dir.path(), spec));
    }
    void TearDown() override {
        for (int a = 0; a < kPoseActors; ++a)
            FEACTOR_FreePose(a);
        PLAYERANIM_ReleaseParts();
        SKELETON_ReleaseAll();
        CSkeleton::ResetSharedBuffers();
        FILELOC_shutdown();
        ZqglFixture::TearDown();
    }
    void Load() {
        ASSERT_TRUE(InitZRVSkeletons(nullptr)); // "gamedata/skel.o"
        ASSERT_TRUE(PLAYERANIM_CreateParts(SKELETON_Get(), 41));
    }
    testsupport::TempDir dir;
};

} // namespace

// A skeleton file that holds nothing, or whose bone count disagrees with its
// record, is damaged: reported by name, and no skeleton is installed.
TEST_F(PlayerSkeleton, AnUnusableSkeletonFileIsReportedAsDamaged) {
    animwrite::SkeletonSpec spec = animwrite::PlayerSkeleton();
    spec.countField = 60;
    static std::string s_damaged;
    FILELOC_setdamaged([](const char* path, const char* what) {
        s_damaged += std::string(path) + ": " + what + ";";
    });
    for (const std::vector<std::uint8_t>& bytes :
         {animwrite::WriteSkeleton(spec), std::vector<std::uint8_t>()}) {
        std::ofstream(dir / "gamedata/skel.o", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        s_damaged.clear();
        EXPECT_FALSE(InitZRVSkeletons(nullptr)) << bytes.size();
        EXPECT_EQ(s_damaged, "gamedata/skel.o: holds no usable skeleton;");
        EXPECT_EQ(SKELETON_Get(), nullptr);
        EXPECT_EQ(ANIM_GetPlayerSkeleton(), nullptr);
    }
    FILELOC_setdamaged(nullptr);
}

TEST_F(PlayerSkeleton, LoadBuildsProbesAndRegistersThePlayerSkeleton) {
    EXPECT_FALSE(InitZRVSkeletons("gamedata/none.o"));
    EXPECT_EQ(SKELETON_Get(), nullptr);
    Load();
    EXPECT_EQ(ANIM_GetPlayerSkeleton(), SKELETON_Get());
    EXPECT_EQ(SKELETON_GetCachedBoneCount(), 3);
    EXPECT_EQ(SKELETON_GetProbe(0)->bone[0], PlayerBone("rHand"));
    EXPECT_EQ(SKELETON_GetProbe(0)->bone[1], PlayerBone("lHand"));
    EXPECT_EQ(SKELETON_GetProbe(5)->hasOffset, 1);
    EXPECT_EQ(SKELETON_GetProbe(34), nullptr);
    PLAYERANIM_ReleaseParts(); // the parts go before their skeleton
    SKELETON_Release();
    EXPECT_EQ(ANIM_GetPlayerSkeleton(), nullptr);
}

// The tick: EndTick opens it, the simulation reads, FillPoses closes it.
TEST_F(PlayerSkeleton, TheCacheHoldsWhatTheTickAskedForFromItsFillOn) {
    Load();
    FEACTOR_CreatePose(3);
    FEACTOR_CreatePose(4);
    CFVector4 v;
    const int probes[] = {5, 19};
    CFVector4 out[2];
    FEACTOR_EndTick();
    EXPECT_FALSE(FEACTOR_GetBonePosition(&v, 5, 3, 0));
    ASSERT_EQ(FEACTOR_GetBonePositions(out, probes, 2, 3, 0), 2);
    EXPECT_FLOAT_EQ(out[0].x, 22.35f); // 1.004 + 21.35, cut to hundredths
    EXPECT_FLOAT_EQ(out[0].z, -3.0f);
    EXPECT_FALSE(FEACTOR_GetBonePosition(&v, 5, 3, 0)); // not before the fill
    FEACTOR_FillPoses();
    // Reads between ticks answer and fill nothing: actor 4 stays uncached.
    CFVector4 between[2];
    ASSERT_EQ(FEACTOR_GetBonePositions(between, probes, 2, 4, 0), 2);
    EXPECT_FLOAT_EQ(between[0].x, out[0].x);
    FEACTOR_FillPoses();
    FEACTOR_EndTick();
    ASSERT_TRUE(FEACTOR_GetBonePosition(&v, 5, 3, 0));
    EXPECT_FLOAT_EQ(v.x, out[0].x);
    EXPECT_FLOAT_EQ(v.y, out[0].y);
    EXPECT_FLOAT_EQ(v.z, out[0].z);
    EXPECT_FALSE(FEACTOR_GetBonePosition(&v, 5, 4, 0));
    EXPECT_FALSE(FEACTOR_GetBonePosition(&v, 19, 3, 0)); // the head is never cached
    EXPECT_FALSE(FEACTOR_GetBonePosition(&v, 5, 40, 0));
    FEACTOR_ResetPoses();
    EXPECT_FALSE(FEACTOR_GetBonePosition(&v, 5, 3, 0));
    // A tick with no read leaves the next tick without a cache.
    FEACTOR_FillPoses();
    FEACTOR_EndTick();
    FEACTOR_FillPoses();
    FEACTOR_EndTick();
    EXPECT_FALSE(FEACTOR_GetBonePosition(&v, 5, 3, 0));
    // Actors past the records still answer, uncached.
    EXPECT_EQ(FEACTOR_GetBonePositions(out, probes, 1, 40, 0), 1);
    EXPECT_FLOAT_EQ(out[0].x, 22.35f);
}

TEST_F(PlayerSkeleton, RoundingCutsTowardsZeroAndThePeakStays) {
    struct Case {
        float in, out;
    } cases[] = {{12.349f, 12.34f}, {-12.349f, -12.34f}, {0.004f, 0}, {-0.004f, 0},
                 {3.0e9f, 3.0e9f},  {-3.0e9f, -3.0e9f}}; // beyond an integer: unchanged
    for (const Case& c : cases) {
        CFVector4 v(c.in, c.in, c.in, 7);
        FEACTOR_RoundVec3(&v);
        EXPECT_FLOAT_EQ(v.x, c.out) << c.in;
        EXPECT_FLOAT_EQ(v.z, c.out) << c.in;
        EXPECT_EQ(v.w, 7);
    }
    CFVector4 odd(std::nanf(""), INFINITY, -INFINITY, 0);
    FEACTOR_RoundVec3(&odd);
    EXPECT_TRUE(std::isnan(odd.x));
    EXPECT_EQ(odd.y, INFINITY);
    EXPECT_EQ(odd.z, -INFINITY);
    Load();
    FEACTOR_CreatePose(1);
    FEACTOR_CreatePose(2);
    const int peak = FEACTOR_GetPeakPoses();
    EXPECT_GE(peak, 2);
    FEACTOR_FreePose(1);
    FEACTOR_FreePose(1); // nothing stored any more: no count
    EXPECT_EQ(FEACTOR_GetPeakPoses(), peak);
    EXPECT_EQ(FEACTOR_GetLivePoses(), 1);
    EXPECT_EQ(FEACTOR_CreatePose(40), nullptr);
    // A second creation for one actor replaces the record without leaking the first.
    ASSERT_NE(FEACTOR_CreatePose(2), nullptr);
    EXPECT_EQ(FEACTOR_GetLivePoses(), 1);
    FEACTOR_FreePose(2);
    EXPECT_EQ(FEACTOR_GetLivePoses(), 0);
}
