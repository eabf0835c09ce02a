/*
 * Checks how animation requests play, blend and end. Play and Activate give a request a controller
 * from a shared pool; the newest one heads a chain on which older ones stay while a blend runs.
 * PoseHandler then drives the request: type 3 advances it by the tick clock, and types 0 to 2
 * evaluate the pose of its part. Simulation and display have separate clocks, which the tests move
 * by hand.
 */
#include "anim_fixture.h"
#include "lib/anim/anim.h"
#include "lib/anim/anim_ctrl.h"
#include "lib/anim/anim_part.h"
#include "lib/anim/anim_part_array.h"
#include "lib/anim/anim_request.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/core/statevisitor.h"
#include "lib/zqgl/anim/bank.h"
#include "support/linked_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// A plain global, since the callback is an ordinary function that carries no test state; SetUp
// clears it.
int gCalls = 0;
void CountCall(CAnimCtrl*) {
    ++gCalls;
}

// A clock that reads what the test set: 9900 units per second, 330 per frame.
struct FakeClock : CTimeSource {
    // 9900 / 330 makes 30 frames a second.
    FakeClock() { SetRate(9900, 330); }
};

struct BlendManager : CAnimRequestManager {
    // This is why the tests may cast a request to CBlendAnimRequest.
    CAnimRequest* CreateItem() override { return new CBlendAnimRequest; }
};

// Bone `bone` of `bones` moves along x by one unit a frame (value base + frame).
animwrite::RecordSpec Moving(int bones, int bone, int frames, float base) {
    // One code list per bone: all but the moving bone's stay empty, so a frame supplies three
    // values, those of that bone.
    std::vector<std::vector<std::uint32_t>> codes(std::size_t(bones), std::vector<std::uint32_t>{});
    codes[std::size_t(bone)] = {2};
    std::vector<std::vector<float>> values;
    for (int f = 0; f < frames; ++f)
        values.push_back({base + float(f), 0, 0});
    return animwrite::SignatureRecord(codes, values);
}

// Walks from the newest controller to the oldest; an idle request gives 0.
int ChainLength(CAnimRequest* r) {
    int n = 0;
    for (CAnimCtrl* c = r->active; c; c = c->next)
        ++n;
    return n;
}

class Requests : public AnimRuntime {
protected:
    void SetUp() override {
        AnimRuntime::SetUp();
        ANIM_Init();
        CSkeleton::InitMaxBones(50);
        animwrite::SkeletonSpec spec = TestSkeleton(10);
        // ANIM_FindBlendBones is expected to find these four names, as bones 3 to 6.
        spec.bones[3].name = "hips";
        spec.bones[4].name = "puck";
        spec.bones[5].name = "stickHeel";
        spec.bones[6].name = "stick_rot";
        ASSERT_TRUE(skeleton.Load(Image(animwrite::WriteSkeleton(spec)), -1));
        ASSERT_TRUE(parts.Init(&skeleton, 3));
        animwrite::BankSpec bank;
        // Records 0 and 1 move bone 0 for 30 frames and for 1, 2 and 3 move bone 7, and 4 and 5
        // move bone 3. Bases 100 apart let a blended value show how much each record gave. Record
        // 6 has 40 bones, too many for these parts.
        bank.records = {Moving(10, 0, 30, 0),   Moving(10, 0, 1, 0),    Moving(10, 7, 10, 100),
                        Moving(10, 7, 10, 200), Moving(10, 3, 10, 300), Moving(10, 3, 10, 400),
                        Moving(40, 0, 10, 0)};
        for (int i = 0; i < int(bank.records.size()); ++i)
            bank.animations.push_back({"r" + std::to_string(i), i});
        object = std::make_unique<LinkedObject>(animwrite::WriteBank(bank));
        banks = static_cast<const ZQGLAnim::AnimationBank*>(
            ARENA_toptr(object->First("AnimationBank")));
        // Eight controllers serve three requests; clockA drives the ticks and clockB the display.
        pool.Init(8, &clockA, &clockB);
        manager.Init(3, &pool, &parts);
        gCalls = 0;
    }
    // Requests go before the pool their controllers come from, the bank after both, and the parts
    // before the skeleton they are bound to.
    void TearDown() override {
        manager.Release();
        pool.Clear();
        object.reset();
        parts.Release();
        skeleton.Unload();
        CSkeleton::ReleaseBuffers();
        AnimRuntime::TearDown();
    }
    const void* Record(int i) {
        return banks->records
            .get()[ZQGLAnim::AnimationBank::FindIndex(banks, ("r" + std::to_string(i)).c_str())]
            .get();
    }
    CAnimRequest* Play(int request, int record, std::uint32_t flags, float blend = 0,
                       AnimCallback cb = nullptr) {
        CAnimRequest* r = manager.GetRequest(request);
        // The list sits in a member, one slot per request, so the address given to Play stays
        // valid after this returns. The record number is also passed as the tag.
        lists[request] = Record(record);
        r->Play(&lists[request], 1, std::uint32_t(record), flags, 1.0f, 0, blend, cb);
        r->Activate();
        return r;
    }
    // One simulation tick: both clocks move on a frame, the requests update.
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            clockA.m_raw += 330;
            // Pulls the display clock level, so a lead that a test gave it ends here.
            clockB.m_raw = clockA.m_raw;
            for (int r = 0; r < manager.count; ++r)
                manager.PoseHandler(r, 3, 0);
        }
    }
    // Reads the pose as it stands, so a test has to evaluate it through PoseHandler first.
    float X(int part, int bone) { return parts.GetItem(part)->GetPose()[bone].translation[0]; }

    FakeClock clockA, clockB;
    CSkeleton skeleton;
    CAnimPartArray parts;
    CAnimCtrlArray pool;
    BlendManager manager;
    std::unique_ptr<LinkedObject> object;
    const ZQGLAnim::AnimationBank* banks = nullptr;
    const void* lists[3] = {};
};

} // namespace

TEST(AnimTicks, TicksPerFrameFollowTheClockAndRate) {
    FakeClock game;
    CTimeSource ms;
    ms.SetRate(1000, 1000);
    // A frame is a thirtieth of a second, so the result is units per second / 30 / rate: 9900 / 30
    // / 0.5 is 660. A rate of 0 or less counts as 1.
    struct Case {
        CTimeSource* clock;
        float rate, ticks;
    } cases[] = {{&game, 1.0f, 330.0f},        {&game, 0.5f, 660.0f}, {&ms, 1.0f, 1000.0f / 30.0f},
                 {&ms, 0.5f, 2000.0f / 30.0f}, {&game, 0.0f, 330.0f}, {&game, -1.0f, 330.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(ANIM_TicksPerFrame(c.clock, c.rate), c.ticks, 1e-3f) << c.rate;
}

TEST_F(Requests, EndOfAnimationFinishesHoldsOrLoops) {
    // Record 0 has frames 0 to 29. Forty ticks run well past the end, yet the callback fires once.
    // A loop wraps by the last frame, not by the frame count: 35 - 29 = 6. Ten ticks do not reach
    // the end, so nothing is called.
    struct Case {
        std::uint32_t flags;
        int ticks;
        float frame;
        bool done, held;
        int calls;
    } cases[] = {
        {ANIM_CALLBACK_FINISH, 40, 29, true, false, 1},
        {0, 40, 29, true, false, 0},
        {ANIM_HOLD_AT_END | ANIM_CALLBACK_HOLD, 40, 29, false, true, 1},
        {ANIM_HOLD_AT_END, 40, 29, false, true, 0},
        {ANIM_LOOPING, 35, 6, false, false, 0},
        {ANIM_CALLBACK_FINISH, 10, 10, false, false, 0},
    };
    for (const Case& c : cases) {
        gCalls = 0;
        CAnimRequest* r = manager.GetRequest(0);
        // Drops what the previous case left, so active belongs to this case.
        r->Flush();
        Play(0, 0, c.flags, 0, CountCall);
        CAnimCtrl* ctrl = r->active;
        ASSERT_NE(ctrl, nullptr);
        EXPECT_EQ(ctrl->lastFrame, 29.0f);
        for (int i = 0; i < c.ticks; ++i) {
            clockA.m_raw += 330;
            // Updates the controller directly, not through its request, to look at its own state
            // at the end.
            ctrl->Update();
        }
        SCOPED_TRACE(c.flags);
        EXPECT_NEAR(ctrl->currentFrame, c.frame, 1e-3f);
        EXPECT_EQ(ctrl->IsDone(), c.done);
        EXPECT_EQ((ctrl->flags & ANIM_HELD) != 0, c.held);
        EXPECT_EQ(gCalls, c.calls);
    }
}

TEST_F(Requests, EveryFrameCallbackFiresOncePerWholeFrame) {
    CAnimRequest* r = Play(0, 0, ANIM_CALLBACK_FRAME, 0, CountCall);
    // One late update covers three frames and each gets its call; the 100 units added later are
    // less than a third of a frame.
    clockA.m_raw += 330 * 3;
    r->active->Update();
    EXPECT_EQ(gCalls, 3);
    EXPECT_EQ(r->active->currentFrame, 3.0f);
    clockA.m_raw += 100; // not a whole frame yet
    r->active->Update();
    EXPECT_EQ(gCalls, 3);
}

TEST_F(Requests, OneFrameAnimationIsMadeLoopingAndHeldAtZero) {
    CAnimRequest* r = Play(0, 1, 0);
    ASSERT_NE(r->active, nullptr);
    EXPECT_EQ(r->active->lastFrame, 0.0f);
    // Play was given no flags, so both were added on the way. They keep a request whose last frame
    // is 0 from counting as done.
    EXPECT_TRUE(r->active->flags & ANIM_LOOPING);
    EXPECT_TRUE(r->active->flags & ANIM_HELD);
    Tick(5);
    EXPECT_EQ(r->active->currentFrame, 0.0f);
    EXPECT_FALSE(r->IsDone());
}

TEST_F(Requests, EmptyListOrOversizedRecordPlaysTheDummy) {
    CAnimRequest* r = manager.GetRequest(0);
    r->Play(nullptr, 0, 0, 0, 1.0f, 0, 0, nullptr);
    r->Activate();
    ASSERT_NE(r->active, nullptr);
    // The dummy is a controller without an instance and with 11 frames, 0 to 10, so the request
    // still has something active to advance.
    EXPECT_EQ(r->active->instance, nullptr);
    EXPECT_EQ(r->active->frameCount, 11.0f);
    Play(1, 6, 0); // 40 bones of poses for a 10-bone part
    CAnimCtrl* big = manager.GetRequest(1)->active;
    EXPECT_EQ(big->instance, nullptr);
    EXPECT_EQ(big->lastFrame, 10.0f);
    manager.PoseHandler(1, 2, 0);
    EXPECT_EQ(X(1, 0), 0.0f); // default pose of bone 0
}

TEST_F(Requests, PoseHandlerTypes) {
    CAnimRequest* r = Play(0, 0, 0);
    // Frame f puts bone 0 at x = f, so x tells which time was evaluated: 4 for the tick, 4 + 2 = 6
    // for the display.
    Tick(4);
    clockB.m_raw += 330 * 2;      // the display is two frames ahead
    manager.PoseHandler(0, 2, 1); // type 2: the tick pose whatever the argument
    EXPECT_NEAR(X(0, 0), 4.0f, 1e-4f);
    manager.PoseHandler(0, 0, 1); // live time
    EXPECT_NEAR(X(0, 0), 6.0f, 1e-4f);
    manager.PoseHandler(0, 1, 0);
    EXPECT_NEAR(X(0, 0), 4.0f, 1e-4f);
    // The clock moves on, but the frame stays 4 until type 3 takes it to 5.
    clockA.m_raw += 330;
    manager.PoseHandler(0, 4, 0); // nothing
    EXPECT_EQ(r->active->currentFrame, 4.0f);
    manager.PoseHandler(0, 3, 0); // advances
    EXPECT_EQ(r->active->currentFrame, 5.0f);
    manager.PoseHandler(7, 3, 0); // outside the set: nothing
    EXPECT_EQ(manager.GetRequest(7), nullptr);
}

TEST_F(Requests, BlendChainKeepsFourAndRestartDropsTheRest) {
    CAnimRequest* r = Play(0, 0, 0);
    CAnimCtrl* oldest = r->active;
    // With the first play this makes five, each started inside the ten-frame window of the one
    // before, so no blend ends by itself. The cap of four drops the first, and 8 - 4 leaves four
    // free.
    for (int i = 0; i < 4; ++i) {
        Tick();
        Play(0, 2 + (i % 2), 0, 10);
    }
    EXPECT_EQ(ChainLength(r), 4);
    for (CAnimCtrl* c = r->active; c; c = c->next)
        EXPECT_NE(c, oldest);
    EXPECT_EQ(pool.freeCount, 4);
    // A second controller ends as held at its end and calls nothing.
    EXPECT_EQ(r->active->next->flags & (ANIM_HOLD_AT_END | 0x207), ANIM_HOLD_AT_END);

    Play(0, 0, 0, 0); // no blend: only the active controller is left
    EXPECT_EQ(ChainLength(r), 1);
    EXPECT_EQ(pool.freeCount, 7);
}

TEST_F(Requests, FinishedBlendWindowDropsTheOlderControllers) {
    CAnimRequest* r = Play(0, 2, ANIM_LOOPING);
    Play(0, 3, ANIM_LOOPING, 4);
    // The window is kept in clock units, 4 * 330 = 1320. The fourth tick closes it: the older
    // controller leaves the chain and blendEnd becomes -1.
    EXPECT_EQ(r->active->blendEnd - r->active->blendStart, 4 * 330);
    Tick(3);
    EXPECT_EQ(ChainLength(r), 2);
    Tick();
    EXPECT_EQ(ChainLength(r), 1);
    EXPECT_EQ(r->active->blendEnd, -1);
}

TEST_F(Requests, BlendWeightsOnOtherAndPlayerSkeletons) {
    struct Case {
        bool player;
        int bone;
        float expect; // at half the window: old 100 + f, new 200 + f
    } cases[] = {
        {false, 7, 152.0f}, // any bone blends on another skeleton
        {true, 7, 202.0f},  // not a blend bone: the newer pose's value
        {true, 3, 352.0f},  // "hips" blends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bone);
        ANIM_SetPlayerSkeleton(c.player ? &skeleton : nullptr);
        ANIM_FindBlendBones(c.player ? &skeleton : nullptr);
        CAnimRequest* r = manager.GetRequest(0);
        r->Flush();
        // Bone 3 needs records 4 and 5, bone 7 records 2 and 3.
        const int older = c.bone == 3 ? 4 : 2;
        Play(0, older, ANIM_LOOPING);
        Play(0, older + 1, ANIM_LOOPING, 4);
        // Two of four ticks give equal weights: (102 + 202) / 2 = 152 and (302 + 402) / 2 = 352. A
        // player bone off the blend list takes the newer 202 whole.
        Tick(2);
        manager.PoseHandler(0, 2, 0);
        EXPECT_NEAR(X(0, c.bone), c.expect, 1e-3f);
    }
    // The pointer leads to the live list, so the reset below shows through it as -1.
    const int* bones = ANIM_GetBlendBones();
    EXPECT_EQ(std::vector<int>(bones, bones + 4), (std::vector<int>{3, 4, 5, 6}));
    ANIM_SetPlayerSkeleton(nullptr);
    ANIM_FindBlendBones(nullptr);
    EXPECT_EQ(bones[0], -1);
}

TEST_F(Requests, UnchangedPoseIsNotSampledAgain) {
    auto* r = static_cast<CBlendAnimRequest*>(Play(0, 0, 0));
    CAnimPart* part = parts.GetItem(0);
    Tick(2);
    manager.PoseHandler(0, 2, 0);
    const int counter = part->GetPoseCounter();
    part->GetPose()[0].translation[0] = -5; // a skipped sample leaves it
    manager.PoseHandler(0, 2, 0);
    EXPECT_EQ(X(0, 0), -5.0f);
    EXPECT_EQ(part->GetPoseCounter(), counter);
    r->Pause();
    Tick(); // held: the frame stays and so does the hash
    manager.PoseHandler(0, 2, 0);
    EXPECT_EQ(part->GetPoseCounter(), counter);
    r->Resume();
    Tick();
    manager.PoseHandler(0, 2, 0);
    EXPECT_EQ(part->GetPoseCounter(), counter + 1);
    // The paused tick did not count, so the frame is 2 + 1 = 3.
    EXPECT_NEAR(X(0, 0), 3.0f, 1e-4f);
}

TEST_F(Requests, ExhaustedPoolNeverHandsOutNull) {
    // One request and its blend use up a pool of two.
    pool.Init(2, &clockA, &clockB);
    CAnimRequest* r0 = Play(0, 2, ANIM_LOOPING);
    Play(0, 3, ANIM_LOOPING, 10);
    EXPECT_EQ(pool.freeCount, 0);
    CAnimRequest* r1 = Play(1, 0, 0); // nothing to take: plays nothing
    EXPECT_EQ(r1->active, nullptr);
    manager.PoseHandler(1, 2, 0);
    manager.PoseHandler(1, 3, 0);
    CAnimCtrl* newest = r0->active;
    Play(0, 2, ANIM_LOOPING, 10); // gives back its own oldest
    EXPECT_EQ(ChainLength(r0), 2);
    EXPECT_EQ(r0->active->next, newest);
    pool.Init(1, &clockA, &clockB);
    // Cleared by hand because the request still points at a controller from before the pool was
    // set up again.
    r0->active = nullptr;
    Play(0, 2, ANIM_LOOPING);
    CAnimCtrl* only = r0->active;
    Play(0, 3, ANIM_LOOPING, 10); // no blend possible: restarts the active one
    EXPECT_EQ(r0->active, only);
    EXPECT_EQ(ChainLength(r0), 1);
    // The controller is the same one, so the tag is what shows that it took up record 3.
    EXPECT_EQ(r0->active->tag, 3u);
}

TEST_F(Requests, DisplayEvaluationsLeaveTheTickStateAlone) {
    // Parts 0 and 1 play the same; part 0 is also shown between ticks.
    auto* a = static_cast<CBlendAnimRequest*>(Play(0, 2, ANIM_LOOPING));
    auto* b = static_cast<CBlendAnimRequest*>(Play(1, 2, ANIM_LOOPING));
    const int base0 = parts.GetItem(0)->GetPoseCounter();
    const int base1 = parts.GetItem(1)->GetPoseCounter();
    for (int tick = 0; tick < 12; ++tick) {
        // tick % 2 is 1 both times, so both start record 3. The second comes two ticks into a
        // window of four, which replaces a blend while it runs.
        if (tick == 3 || tick == 5) {
            Play(0, 3 + tick % 2 - 1, ANIM_LOOPING, 4);
            Play(1, 3 + tick % 2 - 1, ANIM_LOOPING, 4);
        }
        if (tick == 8) {
            a->Pause();
            b->Pause();
        }
        clockA.m_raw += 330;
        clockB.m_raw = clockA.m_raw;
        manager.PoseHandler(0, 3, 0);
        manager.PoseHandler(1, 3, 0);
        // Type 2 has to bring back part 0's tick pose after the display calls have written over
        // it.
        manager.PoseHandler(0, 2, 0);
        manager.PoseHandler(1, 2, 0);
        SCOPED_TRACE(tick);
        EXPECT_EQ(std::memcmp(parts.GetItem(0)->GetPose(), parts.GetItem(1)->GetPose(),
                              10 * sizeof(ZQGLAnim::SQT)),
                  0);
        EXPECT_EQ(parts.GetItem(0)->GetPoseCounter() - base0,
                  parts.GetItem(1)->GetPoseCounter() - base1);
        EXPECT_EQ(a->lastPoseHash, b->lastPoseHash);
        for (int d = 1; d <= 3; ++d) {
            // Steps of a third of a frame; the last one lands on the time of the next tick.
            clockB.m_raw = clockA.m_raw + d * 110;
            manager.PoseHandler(0, 0, 1);
        }
    }
}

TEST_F(Requests, BlendStateTravelsThroughTheStateVisitor) {
    auto* a = static_cast<CBlendAnimRequest*>(Play(0, 2, ANIM_LOOPING));
    // Request 1 has played nothing, so the blend length of 4 checked at the end has to come from
    // the load.
    auto* b = static_cast<CBlendAnimRequest*>(manager.GetRequest(1));
    Play(0, 3, ANIM_LOOPING, 4);
    Tick();
    manager.PoseHandler(0, 2, 0);
    ASSERT_NE(a->fieldTable, nullptr);
    CStateVisitor save(256, 0);
    save.Begin(CStateVisitor::SAVE);
    // The same call writes in SAVE mode and reads in LOAD mode, which keeps the field order equal
    // both ways.
    a->DesyncCheck(&save);
    EXPECT_EQ(save.Position(), 8u);
    CStateVisitor load(save);
    load.Begin(CStateVisitor::LOAD, &save);
    b->DesyncCheck(&load);
    EXPECT_EQ(b->blendFrames, 4.0f);
    EXPECT_EQ(b->lastPoseHash, a->lastPoseHash);
}

TEST_F(Requests, ARequestWithoutAPartPlaysNothing) {
    CBlendAnimRequest lone;
    lone.Init(9, &pool, nullptr);
    lists[0] = Record(0);
    lone.Play(&lists[0], 1, 0, 0, 1.0f, 0, 4, nullptr);
    // Without a part, Activate returns 0 and takes no controller, so all eight stay free. The
    // calls after it have to cope with no active controller, and the request counts as done.
    EXPECT_EQ(lone.Activate(), 0);
    EXPECT_EQ(lone.active, nullptr);
    EXPECT_EQ(pool.freeCount, 8);
    lone.Update();
    lone.EvalSQT(0);
    EXPECT_TRUE(lone.IsDone());
}
