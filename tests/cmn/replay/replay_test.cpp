#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventrecords.h"
#include "cmn/ai/events/shotevent.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/match/injury.h"
#include "cmn/ai/match/rules.h"
#include "cmn/replay/autoreplay.h"
#include "cmn/replay/replay.h"
#include "cmn/replay/transition.h"
#include "cmn/shell/gametimer.h"
#include "lib/platform/threads/msgchannel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// What the test providers were handed.
struct Delivery {
    std::int32_t a, b; // the values in A and its partner, -1 none
    std::int32_t fraction, flags, time, tag;
};
std::vector<Delivery> gDeliveries;
std::vector<std::int32_t> gEvents;
std::vector<std::int32_t> gNotified;
std::int32_t gRecordAsks = 0;
std::vector<std::int32_t> gTransitions; // channel 14's numbers
std::int32_t gValue = 0;
DataProvider* gPosition = nullptr;

std::int32_t Read(const std::uint8_t* p, std::int32_t size) {
    std::int32_t v = -1;
    if (p && size == 4)
        std::memcpy(&v, p, 4);
    return v;
}

// "Pos": one interpolated value a tick.
void RecordPosition() {
    ++gRecordAsks;
    gPosition->Submit(&gValue, 4, 7);
}
void PlayPosition(const ReplayPlaybackInfo* info) {
    if (info->aTag == 9) { // an event record of the same provider
        gEvents.push_back(Read(info->aData, info->aSize));
        return;
    }
    gDeliveries.push_back({Read(info->aData, info->aSize), Read(info->bData, info->bSize),
                           info->fraction, info->flags, info->time, info->aTag});
}
void NotifyPosition(std::int32_t mode) {
    gNotified.push_back(mode);
}
void PlayNothing(const ReplayPlaybackInfo*) {}

void RecordTransition(std::int32_t, void*, std::int32_t first, std::int32_t) {
    gTransitions.push_back(first);
}

class Replay : public ::testing::Test {
protected:
    void SetUp() override {
        CReplay::Shutdown();
        CReplay::SetClock(&clock);
        clock.SetRate(1000, 1);
        clock.SetTime(0);
        g_ZRVTimer.ResetSimTimers();
        CReplay::Init(Requested(), 0, 0.75f);
        gPosition = CReplay::Providers().AddProvider(RecordPosition, PlayPosition, NotifyPosition,
                                                     "Position");
        CReplay::Ready();
        gDeliveries.clear();
        gEvents.clear();
        gNotified.clear();
        gRecordAsks = 0;
    }
    void TearDown() override {
        CReplay::Shutdown();
        CReplay::SetClock(nullptr);
        g_ZRVTimer.ResetSimTimers();
    }
    // 16 descriptors, one 7680-byte buffer.
    virtual std::int32_t Requested() const { return 7680; }
    // Live ticks: value = tick × 10, the timer advancing as the loop does.
    void Ticks(std::int32_t count) {
        for (std::int32_t i = 0; i < count; ++i) {
            gValue = g_ZRVTimer.m_sim.GetRaw() / REPLAY_TICKTIME * 10;
            CReplay::EndTick();
            g_ZRVTimer.Advance();
        }
    }
    void Frames(std::int32_t count, std::int32_t ms) {
        for (std::int32_t i = 0; i < count; ++i) {
            clock.AddTime(ms);
            CReplay::FrameTick();
        }
    }
    CStoredTimeSource clock;
};

TEST_F(Replay, ProvidersAreNamedInSevenCharactersAndAtMostTwenty) {
    EXPECT_STREQ(gPosition->name, "Positio");
    EXPECT_EQ(gPosition->index, 0);
    for (int i = 1; i < 20; ++i)
        EXPECT_NE(CReplay::Providers().AddProvider(nullptr, PlayNothing, nullptr, "More"), nullptr);
    EXPECT_EQ(CReplay::Providers().AddProvider(nullptr, PlayNothing, nullptr, "Last"), nullptr);
    EXPECT_EQ(CReplay::Providers().Registered(), 20);
}

TEST_F(Replay, ATickWithoutRecordsMakesNoFrameAndHeadersCarryTheirKind) {
    DataProvider* quiet =
        CReplay::Providers().AddProvider(nullptr, PlayPosition, NotifyPosition, "Quiet");
    gPosition->record = nullptr; // nothing records
    Ticks(3);
    EXPECT_EQ(CReplay::Store().FramesStored(), 0);
    gPosition->record = RecordPosition;
    std::int32_t event = 55;
    quiet->Submit(&event, 4, 9); // outside a record callback: an event record
    Ticks(1);
    ASSERT_EQ(CReplay::Store().FramesStored(), 1);
    const std::uint32_t f = CReplay::Store().Last();
    EXPECT_EQ(CReplay::Store().Frame(f).Tick(), 3u);
    EXPECT_EQ(CReplay::Store().Frame(f).Records(), 2u);
    EXPECT_EQ(CReplay::Store().Frame(f).Size(), 16u);
    std::uint32_t headers[2];
    const std::uint8_t* data = CReplay::Store().FrameData(f);
    std::memcpy(&headers[0], data, 4);
    std::memcpy(&headers[1], data + 8, 4);
    EXPECT_EQ(headers[0], REPLAY_RecordHeader(4, 1, false, 9));
    EXPECT_EQ(headers[1], REPLAY_RecordHeader(4, 0, true, 7));
    EXPECT_EQ(gRecordAsks, 1); // the provider without a record callback is never asked
}

TEST_F(Replay, PlaybackInterpolatesAndDeliversEachEventOnce) {
    Ticks(2);
    std::int32_t event = 77;
    gPosition->Submit(&event, 4, 9);
    Ticks(6); // ticks 0..7; the event lies in tick 2
    const std::int32_t live = g_ZRVTimer.m_sim.GetRaw();
    CReplay::PlayRange(0, 7 * REPLAY_TICKTIME, 50);
    EXPECT_EQ(CReplay::GetMode(), 5);
    EXPECT_EQ(gNotified, std::vector<std::int32_t>{5});
    Frames(40, 50);                   // 50 ms at half speed: three quarters of a frame each
    EXPECT_EQ(CReplay::GetMode(), 2); // the end reached pauses
    EXPECT_EQ(gEvents, std::vector<std::int32_t>{77});
    ASSERT_FALSE(gDeliveries.empty());
    std::int32_t previous = -1;
    for (const Delivery& d : gDeliveries) {
        EXPECT_EQ(d.b, d.a + 10) << "partner: the next tick's record";
        EXPECT_EQ(d.time, d.a / 10 * REPLAY_TICKTIME + REPLAY_TICKTIME * d.fraction / 100);
        EXPECT_GE(d.a * 100 + d.fraction * 10, previous) << "time never goes back";
        previous = d.a * 100 + d.fraction * 10;
    }
    EXPECT_EQ(gDeliveries.back().a, 60); // the end frame itself is not delivered
    CReplay::SetMode(1);
    EXPECT_EQ(g_ZRVTimer.m_sim.GetRaw(), live); // the live time is back
    EXPECT_EQ(g_ZRVTimer.m_replay, 0);
    EXPECT_EQ(gNotified, (std::vector<std::int32_t>{5, 1}));
}

TEST_F(Replay, AcrossARecordingGapNothingBlends) {
    Ticks(3);
    g_ZRVTimer.Advance(); // a tick not recorded (a stoppage)
    g_ZRVTimer.Advance();
    Ticks(3);
    CReplay::PlayRange(0, 10 * REPLAY_TICKTIME, 100);
    Frames(30, 10);
    bool sawGap = false;
    for (const Delivery& d : gDeliveries) {
        if (d.a == 20) {
            EXPECT_EQ(d.b, 20); // its own partner
            sawGap = true;
        } else {
            EXPECT_EQ(d.b, d.a + 10);
        }
    }
    EXPECT_TRUE(sawGap);
}

TEST_F(Replay, ASecondOfRealTimeAtSpeed100PlaysThirtyFramesAndAFrameAtMostTen) {
    Ticks(15);
    CReplay::PlayRange(0, 14 * REPLAY_TICKTIME, 100);
    Frames(1, 100); // three frames in a tenth of a second
    EXPECT_EQ(CReplay::Main().Position(), 3);
    Frames(1, 1000); // a long render frame: ten at most
    EXPECT_EQ(CReplay::Main().Position(), 13);
    CReplay::SetMode(1);

    Ticks(30); // 45 ticks over 16 descriptors: the last 15 remain
    const std::int32_t first = CReplay::Store().Frame(CReplay::Store().Oldest()).Time();
    CReplay::PlayRange(first, first + 14 * REPLAY_TICKTIME, 100);
    Frames(5, 100);
    EXPECT_EQ(CReplay::Main().Position(), 14);
}

TEST_F(Replay, EnteringPlaybackFromPauseKeepsTheFirstSavedTime) {
    Ticks(8);
    const std::int32_t live = g_ZRVTimer.m_sim.GetRaw();
    CReplay::PlayRange(0, 5 * REPLAY_TICKTIME, 100);
    Frames(3, 100);
    CReplay::SetMode(2);
    CReplay::PlayRange(0, 5 * REPLAY_TICKTIME, 100); // from pause: only the mode
    CReplay::SetMode(4);                             // and a user replay over an automatic one
    Frames(3, 100);
    EXPECT_NE(g_ZRVTimer.m_sim.GetRaw(), live);
    CReplay::SetMode(1);
    EXPECT_EQ(g_ZRVTimer.m_sim.GetRaw(), live);
    EXPECT_EQ(CReplay::SetMode(9), 1); // ignored
    EXPECT_EQ(CReplay::GetMode(), 1);
}

TEST_F(Replay, CursorsStepSeekAndJumpInsideTheStore) {
    Ticks(10);
    ReplayCursor& c = CReplay::Main();
    ASSERT_TRUE(c.SetRange(2 * REPLAY_TICKTIME, 8 * REPLAY_TICKTIME, 100));
    EXPECT_FALSE(c.SetRange(5 * REPLAY_TICKTIME, 5 * REPLAY_TICKTIME, 100));
    c.Seek(5 * REPLAY_TICKTIME + 100);
    EXPECT_EQ(c.Position(), 5);
    c.Seek(100 * REPLAY_TICKTIME);
    EXPECT_EQ(c.current, c.end);
    c.StepBack(7); // past the start: the start follows
    EXPECT_EQ(c.Position(), 1);
    EXPECT_EQ(c.start, c.current);
    EXPECT_EQ(gDeliveries.back().flags & REPLAY_SINGLESTEP, REPLAY_SINGLESTEP);
    c.StepForward(50); // never onto the recording head
    EXPECT_EQ(c.current, CReplay::Store().Last());
    c.Jump(4);
    EXPECT_EQ(c.Position(), 4);
}

std::vector<std::int32_t> gReleased;
void Released(std::int32_t id) {
    gReleased.push_back(id);
}

TEST_F(Replay, ClipsGrowByTheirExtraFramesAndAreKeptUntilReleased) {
    gReleased.clear();
    Ticks(4);
    EXPECT_EQ(CReplay::PinClip(3 * REPLAY_TICKTIME, 3 * REPLAY_TICKTIME, Released, 1, 0), nullptr);
    PinnedClip* clip = CReplay::PinClip(1 * REPLAY_TICKTIME, 3 * REPLAY_TICKTIME, Released, 42, 6);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->Id(), 42);
    Ticks(40); // far past the ring's 16 descriptors
    EXPECT_EQ(clip->ExtraFrames(), 0);
    EXPECT_EQ(CReplay::Store().Frame(clip->end).Tick(), 9u);
    // The clip plays its ten frames, each with its recorded value.
    gDeliveries.clear();
    CReplay::PlayCursor(clip);
    Frames(40, 10);
    ASSERT_FALSE(gDeliveries.empty());
    EXPECT_EQ(gDeliveries.front().a, 10);
    EXPECT_EQ(gDeliveries.back().a, 80);
    EXPECT_EQ(CReplay::GetMode(), 2);
    CReplay::SetMode(1);
    clip->Release();
    clip->Release();
    EXPECT_EQ(gReleased, std::vector<std::int32_t>{42});
    EXPECT_EQ(CReplay::Store().PinnedBytes(), 0);
}

DataProvider* gBig = nullptr;
void RecordBig() {
    const std::uint8_t bytes[412] = {};
    gBig->Submit(bytes, sizeof bytes, 0);
}

TEST_F(Replay, PinningIsRefusedAtThreeQuartersOfTheMemoryOrWithoutASlot) {
    gBig = CReplay::Providers().AddProvider(RecordBig, PlayNothing, nullptr, "Big");
    Ticks(15); // 424-byte frames in 7680 bytes
    // Two frames and 20 more to come: 22 x 424 bytes is past 75%.
    EXPECT_EQ(CReplay::PinClip(0, 1 * REPLAY_TICKTIME, nullptr, 1, 20), nullptr);
    EXPECT_EQ(CReplay::Store().PinnedBytes(), 0);
    std::int32_t pinned = 0;
    for (int i = 0; i < 9; ++i)
        pinned += CReplay::PinClip(i * REPLAY_TICKTIME, (i + 1) * REPLAY_TICKTIME, nullptr, i, 0) !=
                  nullptr;
    EXPECT_EQ(pinned, 8); // eight slots
    EXPECT_EQ(CReplay::Store().PinnedBytes(), 9 * 424);
}

// A restore that goes back in time drops the later frames and the clips that
// reach them; recording then goes on from the restored tick.
TEST_F(Replay, ARewindDropsTheAbandonedTimeline) {
    gReleased.clear();
    Ticks(10);
    ASSERT_NE(CReplay::PinClip(1 * REPLAY_TICKTIME, 2 * REPLAY_TICKTIME, Released, 1, 0), nullptr);
    ASSERT_NE(CReplay::PinClip(6 * REPLAY_TICKTIME, 8 * REPLAY_TICKTIME, Released, 2, 0), nullptr);
    CReplay::Rewind(5 * REPLAY_TICKTIME);
    EXPECT_EQ(gReleased, std::vector<std::int32_t>{2});
    EXPECT_EQ(CReplay::Store().Frame(CReplay::Store().Last()).Tick(), 4u);
    g_ZRVTimer.SetSimTime(5 * REPLAY_TICKTIME);
    Ticks(2);
    EXPECT_EQ(CReplay::Store().FrameCount(), 8);
}

TEST_F(Replay, AMatchRestartEmptiesTheRecordingAndEndsAPlayback) {
    Ticks(10);
    CReplay::PlayRange(0, 5 * REPLAY_TICKTIME, 100);
    REPLAY_PreTick();
    EXPECT_EQ(CReplay::GetMode(), 5); // nothing restarted
    ++g_GameFlow.restartserial;
    REPLAY_PreTick();
    EXPECT_EQ(CReplay::GetMode(), 1);
    EXPECT_TRUE(CReplay::Store().Empty());
    Ticks(1);
    EXPECT_EQ(CReplay::Store().FrameCount(), 2);
}

TEST(AutoReplaySpeed, AWindowFitsTheKindsRealTime) {
    const struct {
        std::int32_t window;
        float seconds, speed;
    } cases[] = {{30000, 5.0f, 60.606f}, {30000, 4.0f, 75.757f}, {0, 5.0f, 0},
                 {30000, 0.0f, 0},       {-5, 5.0f, 0},          {9900, 1.0f, 100.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(AUTOREPLAY_Speed(c.window, c.seconds), c.speed, 0.01f) << c.window;
}

// Kind 5's cut at its second step: depths of the camera's last output (c),
// the event-22 point (n) and the last script target (t); the chance comes up
// only for the percent `yes` (none: -1).
TEST(AutoReplayCut, PresetsCutByTheCamerasPlaceAndChance) {
    static std::int32_t yes = -1;
    static std::vector<std::int32_t> asked;
    const auto chance = [](std::int32_t percent) {
        asked.push_back(percent);
        return percent == yes;
    };
    const struct {
        std::int32_t preset;
        float c, n, t;
        std::int32_t yes, expected;
        std::vector<std::int32_t> asked;
    } cases[] = {
        {13, 0, 0, 0, 35, 10, {35}},
        {13, 0, 0, 0, -1, 13, {35}},
        {8, 500, 100, 200, 50, 9, {50}},    // beyond the target at the positive end
        {8, 100, 100, 200, 35, 10, {35}},   // short of it
        {8, -500, -100, -200, 50, 9, {50}}, // beyond at the negative end
        {8, 100, 100, 200, -1, 8, {35}},
        {7, -10, 0, 0, 35, 10, {}}, // opposite ends: no chance drawn
        {7, 0, 5, 0, 35, 9, {35}},  // 0 counts as positive
        {7, 5, 5, 0, 30, 14, {35, 30}},
        {7, 5, 5, 0, -1, 7, {35, 30}},
        {14, 5, -5, 0, 35, 14, {}},
    };
    for (const auto& k : cases) {
        yes = k.yes;
        asked.clear();
        EXPECT_EQ(AUTOREPLAY_CutPreset(k.preset, k.c, k.n, k.t, chance), k.expected)
            << k.preset << " " << k.c << " " << k.n << " " << k.t;
        EXPECT_EQ(asked, k.asked) << k.preset;
    }
}

class AutoReplay : public Replay {
protected:
    std::int32_t Requested() const override { return 480 * 256; } // 256 ticks
    void SetUp() override {
        Replay::SetUp();
        CAutoReplayManager::Init();
        CAutoReplayManager::Get().StartMatch();
        Ticks(200);
        live = g_ZRVTimer.m_sim.GetRaw();
    }
    void TearDown() override {
        CAutoReplayManager::Release();
        Replay::TearDown();
    }
    // Render frames as the loop runs them: the manager, then the cursor.
    void Render(std::int32_t count, std::int32_t ms) {
        for (std::int32_t i = 0; i < count; ++i) {
            clock.AddTime(ms);
            CAutoReplayManager::Get().FrameUpdate();
            CReplay::FrameTick();
        }
    }
    std::int32_t live = 0;
};

// A goal's replay (kind 1): the 30000 units around it in five seconds, then
// live play again at the time it left.
TEST_F(AutoReplay, AGoalsReplayPlaysItsWindowInFiveSecondsAndReturnsToLive) {
    AutoReplayRequest goal(1);
    goal.eventTime = 150 * REPLAY_TICKTIME;
    CAutoReplayManager& manager = CAutoReplayManager::Get();
    manager.Start(&goal);
    EXPECT_NE(manager.playing, 0);
    Render(1, 20);
    EXPECT_EQ(CReplay::GetMode(), 5);
    EXPECT_NEAR(CReplay::Main().speed, 60.6f, 0.01f);
    EXPECT_EQ(CReplay::Store().Frame(CReplay::Main().start).Tick(), 90u); // 29500 / 330 rounded up
    EXPECT_EQ(CReplay::Store().Frame(CReplay::Main().end).Tick(), 180u);
    Render(245, 20); // 4.9 s more
    EXPECT_NE(manager.playing, 0);
    EXPECT_GE(CReplay::Main().Position(), 175);
    Render(10, 20);
    EXPECT_EQ(manager.playing, 0);
    EXPECT_EQ(CReplay::GetMode(), 1);
    EXPECT_EQ(g_ZRVTimer.m_sim.GetRaw(), live);
}

TEST_F(AutoReplay, WindowsPerKindWithAndWithoutAClip) {
    const std::int32_t last = 199 * REPLAY_TICKTIME;
    AutoReplayRequest late(2);
    late.eventTime = last - 1000;
    EXPECT_EQ(late.ComputeWindow().to, last); // cut at the last recorded frame
    EXPECT_EQ(late.ComputeWindow().from, last - 1000 - 20000);
    EXPECT_TRUE(late.CanPlay());
    AutoReplayRequest early(1);
    early.eventTime = 1000; // 20000 before lies before the recording
    EXPECT_FALSE(early.CanPlay());
    EXPECT_EQ(early.ComputeWindow().to, 11000);
    PinnedClip* clip =
        CReplay::PinClip(100 * REPLAY_TICKTIME, 160 * REPLAY_TICKTIME, nullptr, 1, 0);
    ASSERT_NE(clip, nullptr);
    early.clip = clip;
    EXPECT_TRUE(early.CanPlay());
    EXPECT_EQ(early.ComputeWindow().from, 100 * REPLAY_TICKTIME + 17000);
    EXPECT_EQ(early.ComputeWindow().to, 160 * REPLAY_TICKTIME);
    // Kind 5 plays even a clip as a range on the main cursor, in two steps.
    AutoReplayRequest story(5);
    story.clip = clip;
    CAutoReplayManager& manager = CAutoReplayManager::Get();
    TRANS_SetPreloadHint(0);
    manager.Start(&story);
    EXPECT_EQ(manager.step, 3);
    Render(1, 20);
    EXPECT_EQ(CReplay::Current(), &CReplay::Main());
    EXPECT_EQ(CReplay::Main().start, clip->start);
    Render(130, 20); // the second step at 2.5 s
    EXPECT_EQ(story.state, 1);
    EXPECT_EQ(TRANS_PreloadHint(), 12) << "the second step films the replay";
    EXPECT_NE(manager.playing, 0);
    Render(125, 20);
    EXPECT_EQ(manager.playing, 0);
    EXPECT_EQ(g_ZRVTimer.m_sim.GetRaw(), live);
}

// The director pins a goal's stretch of the recording when the goal is
// scored, replays it (kind 5, scorer and goalie) at the stoppage that follows
// and lets request and clip go once the replay is over; a stoppage with no
// new goal starts nothing.
TEST_F(AutoReplay, AGoalIsPinnedAndReplayedAtTheStoppageThenLetGo) {
    EVInit();
    EVEnable();
    EVAddChannelHandler(14, RecordTransition);
    ASSERT_TRUE(ZRVBC_Create());
    ZRVBC_SubscribeCaches();
    CAutoReplayDirector& director = CAutoReplayDirector::Get();
    CAutoReplayManager& manager = CAutoReplayManager::Get();
    director.Observe(); // an earlier match's goal record is not a goal
    EXPECT_EQ(director.clip, nullptr);
    director.Stoppage();
    EXPECT_EQ(manager.playing, 0);

    GoalRecord goal{};
    goal.time = 190 * REPLAY_TICKTIME;
    goal.scorer = 4;
    goal.goalie = 38;
    ZRVBC_DispatchPayload(EV_GOAL, &goal);
    director.Observe();
    ASSERT_NE(director.clip, nullptr);
    EXPECT_TRUE(director.waiting);
    const CReplay::Clip pinned = CReplay::ClipSpan(director.clip);
    ASSERT_TRUE(pinned.valid);
    EXPECT_NEAR(pinned.from, goal.time - CAutoReplayDirector::kBefore, REPLAY_TICKTIME);
    EXPECT_EQ(pinned.to, 199 * REPLAY_TICKTIME); // the last frame recorded
    Ticks(40);                                   // the clip grows by 30 ticks only
    EXPECT_EQ(CReplay::ClipSpan(director.clip).to, 229 * REPLAY_TICKTIME);

    // The stoppage asks for the snapshot; the frame that draws it is still
    // live, the next one starts the replay under its transition.
    gTransitions.clear();
    director.Stoppage();
    ASSERT_NE(director.request, nullptr);
    EXPECT_FALSE(director.waiting);
    EXPECT_EQ(manager.playing, 0);
    EXPECT_EQ(director.request->kind, 5);
    EXPECT_EQ(director.request->actors[0], 4);
    EXPECT_EQ(director.request->actors[1], 38);
    const std::int32_t now = g_ZRVTimer.m_sim.GetRaw();
    Render(1, 20);
    EXPECT_EQ(manager.playing, 0);
    EXPECT_EQ(CReplay::GetMode(), 1);
    director.Observe(); // a tick's end between the two frames keeps the request
    ASSERT_NE(director.request, nullptr);
    EXPECT_EQ(gTransitions, (std::vector<std::int32_t>{1}));
    Render(1, 20);
    EXPECT_EQ(manager.request, director.request.get());
    EXPECT_EQ(gTransitions, (std::vector<std::int32_t>{1, AUTOREPLAY_TRANSITION}));
    EXPECT_EQ(CReplay::GetMode(), 5);
    EXPECT_NEAR(CReplay::Main().speed, AUTOREPLAY_Speed(229 * REPLAY_TICKTIME - pinned.from, 5.0f),
                0.5f);
    EXPECT_EQ(CReplay::Store().Frame(CReplay::Main().start).Time(), pinned.from);
    // The last step runs out after five seconds: that frame asks for the
    // snapshot of the replay's last picture, the next ends the replay under
    // the transition.
    int snapshotFrame = -1, endFrame = -1;
    for (int frame = 0; frame < 300 && endFrame < 0; ++frame) {
        Render(1, 20);
        if (snapshotFrame < 0 && gTransitions.size() == 3)
            snapshotFrame = frame;
        if (manager.playing == 0)
            endFrame = frame;
    }
    EXPECT_NEAR(snapshotFrame, 249, 2) << "five seconds of 20 ms frames";
    EXPECT_EQ(endFrame, snapshotFrame + 1);
    EXPECT_EQ(gTransitions,
              (std::vector<std::int32_t>{1, AUTOREPLAY_TRANSITION, 1, AUTOREPLAY_TRANSITION}));
    EXPECT_EQ(CReplay::GetMode(), 1);
    EXPECT_EQ(g_ZRVTimer.m_sim.GetRaw(), now);

    director.Observe(); // the next tick's end: the replay is over
    EXPECT_EQ(director.request, nullptr);
    EXPECT_EQ(director.clip, nullptr);
    EXPECT_EQ(CReplay::Store().PinnedBytes(), 0);
    director.Stoppage();
    EXPECT_EQ(manager.playing, 0);
    ZRVBC_Destroy();
    EVShutdown();
}

} // namespace

namespace {

// The "REPLAY" step's request for each replay type, from a record of that
// type's own length, timed by the record or by the cue's pinned clip.
TEST_F(AutoReplay, StepRequestsFollowTheReplayTypeAndItsRecord) {
    CAutoReplayDirector& d = CAutoReplayDirector::Get();
    PinnedClip* clip =
        CReplay::PinClip(100 * REPLAY_TICKTIME, 160 * REPLAY_TICKTIME, nullptr, 1, 0);
    ASSERT_NE(clip, nullptr);
    const std::int32_t pinned = 160 * REPLAY_TICKTIME - CAutoReplayDirector::kAfter;
    GoalRecord goal{};
    goal.time = 150 * REPLAY_TICKTIME;
    goal.scorerhandle8 = 4;
    goal.goaliehandle8 = 38;
    SaveEvent save{};
    save.goalie = 38;
    save.shooter = 4;
    InfractionRecord penalty{};
    penalty.bits = 5u << 1;
    penalty.reason = 24;
    const HitRecord hit{5, 30, 0, 120 * REPLAY_TICKTIME, {}, 0, 0, 0, 0, 0, {}};
    std::memcpy(penalty.lasthit, &hit, sizeof hit);
    InfractionRecord unshown = penalty;
    unshown.reason = 22;
    InjuryEvent injury{};
    injury.victim = 7;
    injury.checker = 25;
    SaveEvent noshooter = save;
    noshooter.shooter = 255;
    struct Case {
        std::int32_t type;
        const void* record;
        std::int32_t length;
        std::int32_t cue;
        bool withClip;
        std::int32_t kind; // 0: no request
        std::int32_t time, first, second;
    } cases[] = {
        {0, &goal, 100, 40, true, 5, goal.time, 4, 38},
        {0, &goal, 99, 40, true, 0, 0, 0, 0},  // not a goal's record
        {0, &goal, 100, 36, true, 0, 0, 0, 0}, // a game-end scene
        {1, &save, sizeof save, 40, true, 2, pinned, 4, 38},
        {1, &noshooter, sizeof save, 40, true, 0, 0, 0, 0},
        {1, &save, sizeof save, 40, false, 0, 0, 0, 0}, // no clip to time it by
        {3, &penalty, sizeof penalty, 40, true, 3, pinned, 5, 30},
        {3, &unshown, sizeof penalty, 40, true, 0, 0, 0, 0},
        {5, &injury, sizeof injury, 40, true, 4, pinned, 7, 25},
        {5, &injury, sizeof injury - 1, 40, true, 0, 0, 0, 0},
        {11, &hit, sizeof hit, 40, false, 1, hit.time, 5, 30},
        {7, &hit, sizeof hit, 40, true, 0, 0, 0, 0}, // no such type
    };
    for (const Case& c : cases) {
        d.replayType = c.type;
        d.cueClip = c.withClip ? clip : nullptr;
        d.slots[0].words[0] = c.cue;
        d.activeSlot = 0;
        std::memset(d.record, 0, sizeof d.record);
        std::memcpy(d.record, c.record, std::size_t(c.length));
        d.recordLength = c.length;
        const std::unique_ptr<AutoReplayRequest> r = d.StepRequest();
        ASSERT_EQ(r != nullptr, c.kind != 0) << "type " << c.type << " length " << c.length;
        if (!r)
            continue;
        EXPECT_EQ(r->kind, c.kind);
        EXPECT_EQ(r->eventTime, c.time) << "type " << c.type;
        EXPECT_EQ(r->actors[0], c.first);
        EXPECT_EQ(r->actors[1], c.second);
        EXPECT_EQ(r->clip, d.cueClip);
    }
    d.Release();
}

} // namespace
