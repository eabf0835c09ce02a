/*
 * Checks the order of work inside one engine frame by recording the name of each step the engine
 * reports and comparing the list with one built by hand. The helpers tick and frame assemble the
 * expected lists, and Record, installed as the engine's step sink, collects the real one. A
 * scripted tick source decides which polls find a packet and so how many ticks a frame runs. The
 * fixture joins these through two file-level pointers, and a test can set onStep to act in the
 * middle of a frame, for example to pause, quit or post cues.
 */
#include "cmn/ai/events/cues.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/quit.h"
#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/render_zqgl/scenetraj.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/loop/engine.h"
#include "cmn/shell/loop/shellmain.h"
#include "lib/anim/trajectory.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/geomlib/geomlib.h"
#include "lib/geomlib/physics.h"
#include "lib/platform/input/window.h"
#include "support/ai_world.h"
#include "support/ctrl_packet.h"
#include "support/fresh_heap.h"
#include "sys/gfx_null.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

using Seq = std::vector<std::string>;

void append(Seq& to, const Seq& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// One live tick with no actors and play stopped between states: nothing is
// recorded for the replay buffers and the automatic replay is cancelled.
Seq tick(bool first) {
    Seq s = {"MilestoneRequests", "ReplayPreTick"};
    // The first trajectory pass belongs to a match's opening tick; later ticks go straight from
    // the replay pre-tick to the contact reset.
    if (first)
        s.push_back("TrajectoryPass1");
    // RuleCheck stands twice on purpose: it runs before the objects step and again after the line
    // changes. The lists are compared element by element, so a step that moves in the engine has
    // to move here too.
    append(s, {"ResetContacts",     "PoseCacheEndTick", "MatchTickCount",   "PuckPathUpdate",
               "ControlFrameInput", "RuleCheck",        "AIObjectsStep",    "LessonUpdate",
               "PuckClockDisplay",  "FightStep",        "CollisionVolumes", "PhysicsStep",
               "AIThink",           "LineChangeStep",   "RuleCheck",        "GameStateUpdate",
               "RuleUpdate",        "AIPostStep",       "PuckPlayDispatch", "CrowdTick",
               "MotionStep",        "CoachTick",        "AttemptEndCheck",  "StorytellerTick",
               "DirectorTick",      "GameFlowPost",     "TrajectoryPass2",  "AutoReplayCancel",
               "TimerAdvance",      "TrajectoryPass3",  "PoseCacheFill",    "PresentationCues"});
    return s;
}

// Builds the expected record of a whole live frame: the input part, then one ApplyCommands and one
// tick per packet, then the closing part. With ticks at 0 the opening and closing parts remain,
// and `first` marks just the first of the frame's ticks as the match's opening one.
Seq frame(int ticks, bool first, bool render) {
    Seq s = {"SyncTasks", "HandleGameKeys", "PollInput", "SyncTasks", "TimerFrameStart"};
    for (int i = 0; i < ticks; ++i) {
        s.push_back("ApplyCommands");
        append(s, tick(first && i == 0));
    }
    append(s, {"OverlayUpdate", "AutoReplayFrame", "TimerFrameEnd", "EventChannelsFrame",
               "SyncTasks"});
    // The drawing steps come as a block, so a frame that is not drawn lacks the animation and
    // camera steps as well as RenderFrame.
    if (render)
        append(s, {"AnimationLive", "CameraUpdate", "CameraSecondStep", "DirectorFrame",
                   "RenderFrame", "SyncTasks"});
    return s;
}

// The sink is a plain function without a context argument, so the running fixture is reached
// through these pointers. SetUp aims them at its members; they are valid just while that fixture
// lives, which is why TearDown removes the sink.
Seq* s_steps = nullptr;
std::function<void(const std::string&)>* s_onStep = nullptr;

// The step is stored before the hook runs, so a hook already finds it in the record, and whatever
// the hook changes is in place when the engine goes on from that step.
void Record(const char* step) {
    s_steps->push_back(step);
    if (*s_onStep)
        (*s_onStep)(step);
}

// Packets and network time from a script, as the online layer's lockstep
// queue would deliver them.
class ScriptedSource : public EngineTickSource {
public:
    // Answers one poll from the front of the script: non-zero is a packet, 0 is a poll that finds
    // nothing and is used up by it. An exhausted script also answers no, so {1, 1} and {1, 1, 0}
    // give the same single frame, but the written 0 is needed to part two frames.
    bool PacketDue(std::uint8_t* current) override {
        if (packets.empty())
            return false;
        const bool due = packets.front() != 0;
        packets.pop_front();
        if (due) {
            // The controllers' state message alone: no command.
            testsupport::WriteStateMessage(current);
        }
        return due;
    }
    std::int32_t PostTickTime() override { return 0; }
    bool OnlinePacing() override { return pacing; }
    std::int32_t SessionPending() override { return pending; }
    std::int32_t NetTicksDue() override { return ticksdue; }
    // Each call uses up one scripted time, so a test lists them in call order; after the last one
    // the time reads 0.
    std::int32_t NetTime() override {
        if (nettimes.empty())
            return 0;
        const std::int32_t t = nettimes.front();
        nettimes.pop_front();
        return t;
    }

    std::deque<int> packets;
    std::deque<std::int32_t> nettimes;
    bool pacing = false;
    std::int32_t pending = 0;
    std::int32_t ticksdue = 0;
};

class EngineFrameTest : public testsupport::FreshHeap {
protected:
    // The heap comes first because the later steps work on it. The engine, quit, pause and replay
    // state is process-wide and is put back here, so a test does not depend on which one ran
    // before it. The sink goes in after both pointers are set, since Record follows them
    // unchecked.
    void SetUp() override {
        FreshHeap::SetUp();
        // A match run earlier in the process leaves the render system's
        // allocator, whose pools a fresh heap does not have.
        RENDER_InstallAllocator(nullptr);
        ENGINE_ResetFrameState();
        GAMEFLOW_SetQuit(0);
        CTRL_ResetPause();
        // Mode 1 is live play here; the playback tests switch to mode 2 themselves, and this line
        // undoes that for the next test.
        CReplay::SetMode(1);
        GAME_SetStoppage(); // between states: no clock runs
        s_steps = &steps;
        s_onStep = &onStep;
        ENGINE_SetStepSink(Record);
        ENGINE_SetTickSource(&source);
        WINDOW_reset();
    }
    void TearDown() override {
        // Sink and source are members of this file's fixture or point into it, so the engine lets
        // go of them before anything else is taken down. The heap goes last, after the render
        // system has shut down.
        ENGINE_SetStepSink(nullptr);
        ENGINE_SetTickSource(nullptr);
        CRender::Shutdown();
        WINDOW_reset();
        CTRL_ResetPause();
        ENGINE_ResetFrameState();
        GAMEFLOW_SetQuit(0);
        FreshHeap::TearDown();
    }
    // A main window and an open render device: frames can be drawn.
    void OpenWindow() {
        setmainwindow(1, 1, 0);
        CRender::InstallSystem(new sys::NullGfxSystem);
        // A failed ASSERT in a helper leaves the helper, not the calling test, so the test would
        // go on without a device and fail at its expected steps.
        ASSERT_TRUE(CRender::Init(false));
    }
    // Starts a new match: rendering held for four ticks, first-tick pass due.
    void newMatch() {
        ENGINE_FrameState().renderHold = 4;
        ENGINE_FrameState().gameplayReset = 1;
    }
    int count(const std::string& step) const {
        return int(std::count(steps.begin(), steps.end(), step));
    }
    FakeAIWorld world;
    ScriptedSource source;
    Seq steps;
    std::function<void(const std::string&)> onStep;
};

// Traces the render hold of 4 through four frames: two ticks leave 2, the empty frame leaves it
// there, two more bring it to 0, and that same frame is drawn.
TEST_F(EngineFrameTest, OneTickPerDuePacketAndTheFirstDrawAfterFourTicks) {
    OpenWindow();
    newMatch();
    // Frame 1: two packets, frame 2: none, frame 3: two, frame 4: one.
    source.packets = {1, 1, 0, 0, 1, 1, 0, 1, 0};
    for (int i = 0; i < 4; ++i)
        ENGINE_Frame();
    Seq expected;
    append(expected, frame(2, true, false));
    append(expected, frame(0, false, false)); // no tick, nothing keeps rendering on
    append(expected, frame(2, false, true));  // fourth tick done: drawn
    append(expected, frame(1, false, true));
    EXPECT_EQ(steps, expected);
}

// Without newMatch there is no hold and no first-tick pass, so a single tick is enough for a drawn
// frame, and TrajectoryPass1 is absent.
TEST_F(EngineFrameTest, AResumedGameIsDrawnFromItsFirstTick) {
    OpenWindow();
    source.packets = {1, 0};
    ENGINE_Frame();
    EXPECT_EQ(steps, frame(1, false, true));
}

TEST_F(EngineFrameTest, APauseInAPacketStopsTheLoopBeforeItsTick) {
    source.packets = {1, 1};
    // The in-game menu's pause arrives with the first packet's commands.
    onStep = [](const std::string& step) {
        // Record calls this while the packet's commands are being applied, so the pause level is
        // already 1 when the engine decides whether to run the tick.
        if (step == "ApplyCommands")
            CTRL_SetPauseLevel(1);
    };
    ENGINE_Frame();
    // CountdownUnpause takes the place of the whole tick, and the frame then closes with its usual
    // steps.
    Seq expected = {"SyncTasks",       "HandleGameKeys", "PollInput",          "SyncTasks",
                    "TimerFrameStart", "ApplyCommands",  "CountdownUnpause",   "OverlayUpdate",
                    "AutoReplayFrame", "TimerFrameEnd",  "EventChannelsFrame", "SyncTasks"};
    EXPECT_EQ(steps, expected); // no tick ran, so nothing is drawn
    // The second packet was left for a later frame.
    EXPECT_EQ(source.packets.size(), 1u);
}

TEST_F(EngineFrameTest, ThePhysicsWorldStepsOnceATickBetweenVolumesAndThink) {
    PHYSICS_Init();
    std::vector<std::uint32_t> seen;
    onStep = [&seen](const std::string& step) {
        // Samples the physics tick on either side of PhysicsStep. Each tick therefore adds a pair,
        // the count before and after: 0 and 1, then 1 and 2, then 2 and 3. A step taken twice or
        // outside this span would break the pairs.
        if (step == "CollisionVolumes" || step == "AIThink")
            seen.push_back(PHYSICS_GetTick());
    };
    source.packets = {1, 1, 1, 0};
    ENGINE_Frame();
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0, 1, 1, 2, 2, 3}));
    EXPECT_FLOAT_EQ(PHYSICS_GetNominalStep(), 0.066f);
    PHYSICS_Shutdown();
    GEOMLIB::CGeomLib::Shutdown();
}

// Two packets are ready, yet the pending session work keeps the loop from applying even the first
// one.
TEST_F(EngineFrameTest, OnlinePacingWithPendingWorkLeavesTheLoopUnticked) {
    source.pacing = true;
    source.pending = 2;
    source.packets = {1, 1};
    ENGINE_Frame();
    EXPECT_EQ(count("ApplyCommands"), 0);
}

// The request is latched: two frames without a window ask once. A drawn frame clears the latch, so
// losing the device again brings a second request.
TEST_F(EngineFrameTest, ALostWindowRequestsOnePauseUntilAFrameRendersAgain) {
    // Every frame ticks once, which keeps it rendering.
    source.packets = {1, 0, 1, 0};
    ENGINE_Frame();
    ENGINE_Frame();
    EXPECT_EQ(count("RequestPauseFocus"), 1);
    OpenWindow();
    source.packets = {1, 0};
    ENGINE_Frame();
    EXPECT_EQ(ENGINE_FrameState().focusLatch, 0);
    CRender::Shutdown();
    source.packets = {1, 0};
    ENGINE_Frame();
    EXPECT_EQ(count("RequestPauseFocus"), 2);

    // A scripted game type never asks for it.
    steps.clear();
    // Clears the latch left by the loss above; otherwise the missing request would prove nothing
    // about the game mode.
    ENGINE_ResetFrameState();
    g_GameData.gameMode = 9;
    source.packets = {1, 0};
    ENGINE_Frame();
    EXPECT_EQ(count("RequestPauseFocus"), 0);
    // The latch is set even though no request was made, so the frame did notice the lost window.
    EXPECT_EQ(ENGINE_FrameState().focusLatch, 1);
}

TEST_F(EngineFrameTest, PlaybackStepsTheReplayInsteadOfTheMatch) {
    OpenWindow();
    CReplay::SetMode(2);
    source.packets = {1, 0};
    ENGINE_Frame();
    // Here ReplayPlayerStep stands where the rules, objects, physics and AI steps run in a live
    // tick. Trajectories are handled once in the frame's closing part, and AnimationPlayback
    // replaces AnimationLive.
    Seq expected = {"SyncTasks",          "HandleGameKeys",   "PollInput",
                    "SyncTasks",          "TimerFrameStart",  "ApplyCommands",
                    "MilestoneRequests",  "ReplayPreTick",    "ResetContacts",
                    "PoseCacheEndTick",   "ReplayPlayerStep", "ControlFrameInput",
                    "PresentationCues",   "OverlayUpdate",    "AutoReplayFrame",
                    "TimerFrameEnd",      "TrajectoryHooks",  "ReplayRecorderFrame",
                    "EventChannelsFrame", "SyncTasks",        "AnimationPlayback",
                    "CameraUpdate",       "CameraSecondStep", "DirectorFrame",
                    "RenderFrame",        "SyncTasks"};
    EXPECT_EQ(steps, expected);
}

// Records the cues each drain hands over.
class TickReader final : public EngineCueReaders {
public:
    // Copies the values out into one list per call, so the test can tell three separate drains
    // from one drain of six cues.
    void Take(const TickCues& cues) override {
        std::vector<std::int32_t> shakes;
        for (const CueShake& c : cues.Of<CueShake>())
            shakes.push_back(c.hundredths);
        takes.push_back(shakes);
    }
    std::vector<std::vector<std::int32_t>> takes;
};

TEST_F(EngineFrameTest, AFrameOfThreeTicksDeliversEachTicksCuesInOrder) {
    TickReader reader;
    ENGINE_SetCueReaders(&reader);
    CUE_Clear();
    // Each tick's match posts two cues, numbered by tick.
    std::int32_t n = 0;
    // GameStateUpdate is used as the posting point because it lies inside the tick, ahead of the
    // drain. Tick 2 posts 20 and 21, so a cue delivered late or with another tick's shows by its
    // number.
    onStep = [&n](const std::string& step) {
        if (step == "GameStateUpdate") {
            ++n;
            CUE_Post(CueShake{10 * n});
            CUE_Post(CueShake{10 * n + 1});
        }
    };
    source.packets = {1, 1, 1, 0};
    ENGINE_Frame();
    // The reader is a local, so the engine must drop it before the test returns.
    ENGINE_SetCueReaders(nullptr);
    using Takes = std::vector<std::vector<std::int32_t>>;
    EXPECT_EQ(reader.takes, (Takes{{10, 11}, {20, 21}, {30, 31}}));
    EXPECT_TRUE(CUE_Current().Empty()); // every drain cleared its tick's cues
}

// Calls the tick directly, without a frame or packets. The stoppage set by the fixture has to be
// cleared and the state made live first, or no clock would run. The hold of 1 is used up by the
// first tick, so two ticks count the clock once.
TEST_F(EngineFrameTest, TheClockHoldSuppressesOneTickAndTheClockAtZeroEndsThePeriod) {
    MatchState& m = MATCH();
    m.period = 0;
    m.secondsleft = 100;
    m.ticksleft = 5;
    g_GameFlow.state = GAME_STATE_LIVE;
    GAME_ClearStoppage();
    ASSERT_TRUE(GAME_IsPlayLive());
    ENGINE_FrameState().clockHold = 1;
    ENGINE_SimTick();
    ENGINE_SimTick();
    EXPECT_EQ(count("ClockTick"), 1);
    EXPECT_EQ(ENGINE_FrameState().clockHold, 0);

    // At 0:00 the period-end event is raised in the tick that sees it, and
    // the clock display runs in every tick.
    steps.clear();
    m.secondsleft = 0;
    m.ticksleft = 0;
    ENGINE_SimTick();
    ENGINE_SimTick();
    EXPECT_EQ(count("PeriodEndEvent"), 1);
    EXPECT_EQ(count("PuckClockDisplay"), 2);
}

// Three ticks are due but the middle poll finds no packet, so the match advances twice.
TEST_F(EngineFrameTest, OnlineFramesTakeTheirTicksFromTheNetworkTimer) {
    g_GameData.connectionMode = 1;
    source.ticksdue = 3;
    source.packets = {1, 0, 1};
    source.nettimes = {500, 400};
    ENGINE_Frame();
    EXPECT_EQ(count("MatchTickCount"), 2);
    EXPECT_EQ(ENGINE_FrameState().inputTime, 500);
    ENGINE_Frame(); // the timer went back: the input time does not
    EXPECT_EQ(ENGINE_FrameState().inputTime, 500);
}

// The hook counts frames by their TimerFrameStart. The word is set inside frame 3, which finishes,
// and frame 4 is the one that still runs. The argument 0 sets no frame limit, so the quit word
// alone ends the loop.
TEST_F(EngineFrameTest, ExactlyOneFrameRunsAfterTheQuitWordIsSet) {
    int frames = 0;
    onStep = [&](const std::string& step) {
        if (step == "TimerFrameStart" && ++frames == 3)
            GAMEFLOW_SetQuit(2); // set during frame 3
    };
    EXPECT_EQ(SHELL_RunFrames(0), 4);
    EXPECT_EQ(frames, 4);
}

// With a limit of 5 the loop sets quit word 2 by itself, and the extra frame after it makes 6.
TEST_F(EngineFrameTest, AScriptedMatchEndsAfterItsFramesAndOneMore) {
    EXPECT_EQ(SHELL_RunFrames(5), 6);
    EXPECT_EQ(GAMEFLOW_GetQuit(), 2);
}

} // namespace

namespace {

// A scripted light's controller that writes its passes into the step record.
struct PassRecorder : CTrajectoryController {
    void OnDetach() override {}
    // The method names do not show the pass: Commit is called in pass 1, StepKeys in pass 2 and
    // Step in pass 3. Recording through the same sink function places each call right behind the
    // engine step that made it.
    void Commit() override { Record("pass 1"); }
    void StepKeys() override { Record("pass 2"); }
    void Step() override { Record("pass 3"); }
};

// Keeps the names that begin with either prefix, in their order; rfind from position 0 matches at
// the start of the string or not at all.
Seq passesAfter(const Seq& steps) {
    Seq out;
    for (const std::string& s : steps)
        if (s.rfind("Trajectory", 0) == 0 || s.rfind("pass ", 0) == 0)
            out.push_back(s);
    return out;
}

} // namespace

TEST_F(EngineFrameTest, TrajectoryPassesRunAtTheirStepsForTheScriptedLights) {
    ASSERT_NE(CHRSystemState::Create(), nullptr);
    PassRecorder light;
    light.SetTrajectory(RENDER_GetGroupTrajA(2)); // a script takes it from its mount
    OpenWindow();
    newMatch();
    source.packets = {1, 1};
    ENGINE_Frame();
    // Two ticks in one frame: pass 1 shows once, for the opening tick, while passes 2 and 3 come
    // in both.
    const Seq live = {"TrajectoryPass1", "pass 1", "TrajectoryPass2", "pass 2",
                      "TrajectoryPass3", "pass 3", "TrajectoryPass2", "pass 2",
                      "TrajectoryPass3", "pass 3"};
    EXPECT_EQ(passesAfter(steps), live);

    steps.clear();
    CReplay::SetMode(2);
    source.packets = {1};
    ENGINE_Frame();
    // In playback the three passes run back to back under the one TrajectoryHooks step instead of
    // being spread over a tick.
    const Seq playback = {"TrajectoryHooks", "pass 1", "pass 2", "pass 3"};
    EXPECT_EQ(passesAfter(steps), playback);
    // The controller is a local of this test, so it is detached from the light's trajectory before
    // both go away.
    RENDER_GetGroupTrajA(2)->Detach();
    EXPECT_EQ(RENDER_GetGroupTrajA(5), nullptr);
    CHRSystemState::Destroy();
}
