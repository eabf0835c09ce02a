#include "animwrite/animwrite.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "lib/anim/anim.h"
#include "lib/anim/anim_ctrl.h"
#include "lib/anim/anim_request.h"
#include "lib/anim/player_part.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/arena.h"
#include "lib/platform/memory/mem.h"
#include "lib/zqgl/anim/bank.h"
#include "support/linked_object.h"
#include "support/player_skeleton_files.h"
#include "support/temp_dir.h"
#include "support/zqgl_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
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

namespace {

struct BlendManager : CAnimRequestManager {
    CAnimRequest* CreateItem() override { return new CBlendAnimRequest; }
};

// 330 clock units a frame.
struct FrameClock : CTimeSource {
    FrameClock() { SetRate(9900, 330); }
};

// The player's right foot moves along x by one unit a frame from `base`.
animwrite::RecordSpec MovingFoot(int frames, float base) {
    const std::size_t bones = animwrite::PlayerSkeleton().bones.size();
    std::vector<std::vector<std::uint32_t>> codes(bones, std::vector<std::uint32_t>{});
    codes[std::size_t(PlayerBone("rFoot"))] = {2};
    std::vector<std::vector<float>> values;
    for (int f = 0; f < frames; ++f)
        values.push_back({base + float(f), 0, 0});
    return animwrite::SignatureRecord(codes, values);
}

} // namespace

// Two figures play alike; one is also read bone by bone between ticks, as a
// scene, camera or replay would. What the tick reads and keeps of both must
// stay alike through plays, a blend, a pause and a play running out.
TEST_F(PlayerSkeleton, ReadsBetweenTicksNeverChangeWhatTheTickSees) {
    Load();
    ANIM_Init();
    animwrite::BankSpec bank;
    bank.records = {MovingFoot(20, 0), MovingFoot(12, 100)};
    for (int i = 0; i < 2; ++i)
        bank.animations.push_back({"r" + std::to_string(i), i});
    LinkedObject object(animwrite::WriteBank(bank));
    const auto* banks =
        static_cast<const ZQGLAnim::AnimationBank*>(ARENA_toptr(object.First("AnimationBank")));
    const void* records[2];
    for (int i = 0; i < 2; ++i)
        records[i] =
            banks->records
                .get()[ZQGLAnim::AnimationBank::FindIndex(banks, ("r" + std::to_string(i)).c_str())]
                .get();
    FrameClock clockA, clockB;
    CAnimCtrlArray pool;
    pool.Init(8, &clockA, &clockB);
    BlendManager manager;
    manager.Init(5, &pool, PLAYERANIM_GetParts());
    constexpr int kShown = 3, kTwin = 4;
    FEACTOR_CreatePose(kShown);
    FEACTOR_CreatePose(kTwin);
    const auto play = [&](int record, float blend, std::uint32_t tag) {
        for (int a : {kShown, kTwin}) {
            CAnimRequest* r = manager.GetRequest(a);
            r->Play(&records[record], 1, tag, 0, 1.0f, 0, blend, nullptr);
            r->Activate();
        }
    };
    const auto request = [&](int a) {
        return static_cast<CBlendAnimRequest*>(manager.GetRequest(a));
    };
    play(0, 0, 0);
    int probes[kBoneProbes];
    for (int p = 0; p < kBoneProbes; ++p)
        probes[p] = p;
    const int bones = SKELETON_Get()->GetBoneCount();
    for (int tick = 0; tick < 40; ++tick) {
        SCOPED_TRACE(tick);
        if (tick == 6)
            play(1, 4, 1);
        if (tick == 9 || tick == 12) {
            request(kShown)->Pause();
            request(kTwin)->Pause();
        }
        if (tick == 11) {
            request(kShown)->Resume();
            request(kTwin)->Resume();
        }
        if (tick == 14)
            play(0, 0, 0); // runs out at tick 34
        FEACTOR_EndTick();
        CFVector4 kept[2];
        const bool keptShown = FEACTOR_GetBonePosition(&kept[0], 5, kShown, 0);
        EXPECT_EQ(keptShown, FEACTOR_GetBonePosition(&kept[1], 5, kTwin, 0));
        if (keptShown) {
            EXPECT_EQ(std::memcmp(&kept[0], &kept[1], sizeof kept[0]), 0);
        }
        // The tick stands both where they skate and moves a foot by hand, as
        // a pose put back or set in the figure would: whether its own
        // evaluation then samples again must not depend on a reader. It
        // reads on some ticks only: the others leave nothing wanted.
        for (int a : {kShown, kTwin}) {
            CAnimPart* part = PLAYERANIM_GetParts()->GetItem(a);
            part->SetBoneTranslationXYZ(float(tick * 7), 0, 2, 0);
            part->SetBoneTranslationXYZ(-50, 0, 0, PlayerBone("rFoot"));
        }
        if (tick % 4 != 3) {
            CFVector4 seen[2][kBoneProbes];
            CFMatrix4 foot[2];
            for (int i = 0; i < 2; ++i) {
                const int a = i ? kTwin : kShown;
                const CFMatrix4* m = FEACTOR_GetBoneMatrix(a, PlayerBone("rFoot"));
                ASSERT_NE(m, nullptr);
                foot[i] = *m;
                FEACTOR_GetBonePositions(seen[i], probes, kBoneProbes, a, 0);
            }
            EXPECT_EQ(std::memcmp(&foot[0], &foot[1], sizeof foot[0]), 0);
            EXPECT_EQ(std::memcmp(seen[0], seen[1], sizeof seen[0]), 0);
        }
        clockA.m_raw += 330;
        clockB.m_raw = clockA.m_raw;
        manager.PoseHandler(kShown, 3, 0);
        manager.PoseHandler(kTwin, 3, 0);
        FEACTOR_FillPoses();
        EXPECT_EQ(request(kShown)->lastPoseHash, request(kTwin)->lastPoseHash);
        // Between ticks: both figures drawn with the display ahead, as the
        // scene draws every figure, and every bone of the shown one read.
        clockB.m_raw = clockA.m_raw + 165;
        for (int a : {kShown, kTwin})
            PLAYERANIM_GetParts()->GetPose(a, 1, 1);
        // A skinned render object asks for the shown one's skin as well.
        SKELETON_Get()->GetPose(kShown, 0, 1);
        for (int side = 0; side < 2; ++side) {
            CFVector4 out[kBoneProbes];
            FEACTOR_GetBonePositions(out, probes, kBoneProbes, kShown, side);
        }
        for (int bone = 0; bone < bones; ++bone)
            FEACTOR_GetBoneMatrix(kShown, bone);
        for (int column = 0; column < 4; ++column)
            FEACTOR_GetKeyBoneMatrix(column, kShown, 0);
    }
    manager.Release();
    pool.Clear();
    ANIM_Shutdown();
}
