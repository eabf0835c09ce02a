// The reception contacts measured on the content tool's player bank: handle
// 0's figure posed with each animation, and left exactly as it was found.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aisolver.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "content/content.h"
#include "lib/anim/anim.h"
#include "lib/anim/anim_request.h"
#include "lib/anim/player_banks.h"
#include "lib/anim/player_part.h"
#include "lib/anim/player_request.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "solverwrite/solverwrite.h"
#include "support/built_tree.h"
#include "support/content_tree_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct BankClock : CTimeSource {
    BankClock() { SetRate(9900, 330); }
};

template <typename T> std::vector<std::uint8_t> Bytes(const T* p, std::size_t n) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(p);
    return std::vector<std::uint8_t>(b, b + n * sizeof(T));
}

// Pickups 1 (right hand) and 12 (stick heel), both in row 1 of the standing
// grid; one-timer 300 in octant 0, target 0.
class SolverOnBank : public ContentTreeFixture {
protected:
    static void SetUpTestSuite() {
        content::Tree tree = testsupport::BuiltTree();
        std::string error;
        // The tree's own files are replaced under their own spelling: the
        // tree holds "GAMEDATA" beside "gamedata", and each name opens its own.
        const auto put = [&tree](const std::string& name, std::vector<std::uint8_t> bytes) {
            for (auto& [key, value] : tree)
                if (strcasecmp(key.c_str(), name.c_str()) == 0) {
                    value = std::move(bytes);
                    return;
                }
            tree[name] = std::move(bytes);
        };
        put("gamedata/pickups.bin", solverwrite::Pickups({{1, 0, 4, 0}, {12, 4, 4, 0}}));
        put("gamedata/puckpick.bin", solverwrite::Assignments({{1, 1, 0}, {1, 12, 0}}));
        put("gamedata/shoots.bin", solverwrite::OneTimers({{300, 5, 12, 8, 2, 10, 0}}));
        put("gamedata/onetimes.bin", solverwrite::Assignments({{0, 0, 300}}));
        dir = new testsupport::TempDir;
        ASSERT_TRUE(content::WriteTree(tree, dir->path(), &error)) << error;
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartOn(dir->path(), content::kMaxBones));
        ASSERT_NO_FATAL_FAILURE(LoadPlayerParts(kPlayerRequests, &clockA, &clockB));
        saved = AI_GetTuning();
        AITuning& t = AI_GetTuning();
        t.ReceptionSlack = 3.0f;
        t.StickReach = 89.5f;
        t.HandReach = 75.0f;
        AISOLVER_SetBank(nullptr); // the player bank itself
    }
    void TearDown() override {
        AISOLVER_Clear();
        AI_GetTuning() = saved;
        ContentTreeFixture::TearDown();
    }
    static CAnimRequest* Request() { return PLAYERANIM_GetManager()->GetRequest(0); }
    // Handle 0 plays `id` from `frame` through his own request.
    void Play(std::int32_t id, float frame, float blend) {
        clips.push_back(PLAYERBANK_GetAnim(id));
        Request()->Play(&clips.back(), 1, static_cast<std::uint32_t>(id), 0, 1.0f, frame, blend,
                        nullptr);
        Request()->Activate();
    }
    // A probe of handle 0's pose through the pose cache's path.
    static CFVector3 PoseProbe(int probe) {
        CFVector4 v;
        FEACTOR_GetBonePositions(&v, &probe, 1, 0, 0);
        return CFVector3(v.x, v.y, v.z);
    }

    static testsupport::TempDir* dir;
    BankClock clockA, clockB;
    AITuning saved;
    std::vector<const void*> clips;
};
testsupport::TempDir* SolverOnBank::dir = nullptr;

TEST_F(SolverOnBank, ContactsArePosedAndEachEntryKeepsToItsOwnCells) {
    AISOLVER_Init();
    ASSERT_EQ(AISOLVER_Pickups().size(), 2u);
    ASSERT_EQ(AISOLVER_OneTimers().size(), 1u);
    // What handle 0's own request poses at the same frames, read through the
    // pose cache's path: the slack's frame, 2, from each start offset.
    const struct {
        const tISolverAnimData* data;
        int probe;
        float frame;
    } cases[] = {{AISOLVER_Pickups()[0], 0, 2.0f},
                 {AISOLVER_Pickups()[1], 4, 2.0f},
                 {AISOLVER_OneTimers()[0], 4, 5.0f}};
    for (const auto& c : cases) {
        Request()->Flush();
        Play(c.data->animation, c.frame, 0.0f);
        const CFVector3 want = PoseProbe(c.probe);
        const CFVector3& got = c.data->contactOffset;
        EXPECT_NEAR(got.x, want.x, 0.02f) << c.data->animation;
        EXPECT_NEAR(got.y, want.y, 0.02f) << c.data->animation;
        EXPECT_NEAR(got.z, want.z, 0.02f) << c.data->animation;
        EXPECT_GT(got.x * got.x + got.z * got.z, 100.0f) << "away from the root";
    }
    // Beyond their reach of the root, each lands in a few cells of its row,
    // not in all eight.
    for (const std::int32_t id : {1, 12}) {
        int cells = 0;
        for (int o = 0; o < 8; ++o)
            for (const tISolverAnimData* d : AISOLVER_StandingCell(0, o)->entries)
                cells += d->animation == id;
        EXPECT_GE(cells, 1) << id;
        EXPECT_LE(cells, 3) << id;
    }
    int oneTimerCells = 0;
    for (int o = 0; o < 8; ++o)
        oneTimerCells += static_cast<int>(AISOLVER_OneTimerCell(0, o, 0)->entries.size());
    EXPECT_GE(oneTimerCells, 1);
    EXPECT_LE(oneTimerCells, 3);
}

TEST_F(SolverOnBank, InitLeavesHandleZeroAsFound) {
    // Handle 0 blends from 35 into 40, posed this tick and the last, with a
    // pose-cache entry.
    PoseRecord* record = FEACTOR_CreatePose(0);
    ASSERT_NE(record, nullptr);
    Play(35, 7.0f, 0.0f);
    clockA.m_raw += 330;
    clockB.m_raw = clockA.m_raw;
    Play(40, 3.0f, 4.0f);
    FEACTOR_EndTick();
    PoseProbe(0);
    FEACTOR_FillPoses();
    FEACTOR_EndTick();
    clockA.m_raw += 330;
    clockB.m_raw = clockA.m_raw;
    PLAYERANIM_GetManager()->PoseHandler(0, 3, 0);
    const CFVector3 before = PoseProbe(4);

    CAnimRequest* r = Request();
    auto* blend = static_cast<CBlendAnimRequest*>(r);
    CAnimPart* part = r->part;
    CAnimCtrlArray* pool = r->pool;
    const int n = part->GetBoneCount();
    struct Seen {
        CAnimCtrl* active;
        CAnimCtrl* next;
        std::uint32_t tag;
        float frame;
        std::uint32_t hash;
        std::uint32_t flags;
        std::vector<std::uint8_t> pose, global;
        float sampleTime, matrixTime;
        int counter;
        std::uint8_t valid, filled;
        std::vector<std::uint8_t> readable, write;
        int freeCount;
        CAnimCtrl* freeHead;
    };
    const int cached = SKELETON_GetCachedBoneCount();
    auto see = [&] {
        return Seen{r->active,
                    r->active ? r->active->next : nullptr,
                    r->tag,
                    r->active ? r->active->outputFrame : -1.0f,
                    blend->lastPoseHash,
                    part->GetFlags(),
                    Bytes(part->GetPose(), n),
                    Bytes(part->GetGlobalMatrices(), n),
                    part->GetSampleTime(),
                    part->GetMatrixTime(),
                    part->GetPoseCounter(),
                    record->valid,
                    record->filled,
                    Bytes(record->readable, cached),
                    Bytes(record->write, cached),
                    pool->freeCount,
                    pool->freeHead};
    };
    const Seen was = see();
    ASSERT_NE(was.next, nullptr) << "a blend of two";

    AISOLVER_Init();
    ASSERT_EQ(AISOLVER_Pickups().size(), 2u);
    ASSERT_NE(AISOLVER_Pickups()[0]->contactOffset.y, 0.0f) << "the sampling ran";

    const Seen is = see();
    EXPECT_EQ(is.active, was.active);
    EXPECT_EQ(is.next, was.next);
    EXPECT_EQ(is.tag, was.tag);
    EXPECT_EQ(is.frame, was.frame);
    EXPECT_EQ(is.hash, was.hash);
    EXPECT_EQ(is.flags, was.flags);
    EXPECT_TRUE(is.pose == was.pose);
    EXPECT_TRUE(is.global == was.global);
    EXPECT_EQ(is.sampleTime, was.sampleTime);
    EXPECT_EQ(is.matrixTime, was.matrixTime);
    EXPECT_EQ(is.counter, was.counter);
    EXPECT_EQ(is.valid, was.valid);
    EXPECT_EQ(is.filled, was.filled);
    EXPECT_TRUE(is.readable == was.readable);
    EXPECT_TRUE(is.write == was.write);
    EXPECT_EQ(is.freeCount, was.freeCount);
    EXPECT_EQ(is.freeHead, was.freeHead);
    // The next pose is the one he would have had.
    const CFVector3 after = PoseProbe(4);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.z, before.z);
}

} // namespace
