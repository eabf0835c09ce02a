/*
 * Pins down the exact order in which the engine runs its steps, from a single simulation tick up
 * to the shell's frame loop. EngineRecorder answers the engine's questions with values the test
 * sets or queues, and logs each step by name in rec.calls. tick() and frame() build the expected
 * logs, so most checks compare whole sequences and a step moved in the engine must be moved here
 * as well. Frame state and the quit word are global and are reset before and after each test.
 */
#include "cmn/game/quit.h"
#include "cmn/shell/engine.h"
#include "cmn/shell/shellmain.h"

#include "support/engine_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::EngineRecorder;
using Seq = std::vector<std::string>;

void append(Seq& to, const Seq& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// One live tick with no actors, play running, nothing special.
Seq tick(bool first) {
    Seq s = {"MilestoneRequests", "ReplayPreTick"};
    if (first)
        s.push_back("TrajectoryPass1");
    // RuleCheck is listed three times on purpose: twice in a row after ShootMachineStep and once
    // more after LineChangeStep. The three trajectory passes are separate steps too, and the first
    // of them belongs just to the first tick of a match.
    append(s, {"ResetContacts",    "MatchTickCount", "PuckPathUpdate",   "ShootMachineStep",
               "RuleCheck",        "RuleCheck",      "AIObjectsStep",    "LessonUpdate",
               "PuckClockDisplay", "FightStep",      "CollisionVolumes", "PhysicsStep",
               "AIThink",          "LineChangeStep", "RuleCheck",        "GameStateUpdate",
               "RuleUpdate",        "AIPostStep",     "PuckPlayDispatch", "CrowdTick",
               "MotionStep",       "CoachTick",      "AttemptEndCheck",  "StorytellerTick",
               "DirectorTick",     "GameFlowPost",   "TrajectoryPass2",  "ReplayRecordTick",
               "AutoReplayTick",   "TimerAdvance",   "TrajectoryPass3"});
    return s;
}

// Builds the log of one live frame. Each tick is preceded by its own ApplyCommands, and the steps
// from OverlayUpdate to the last SyncTasks run even with no tick. Drawing comes last and ends with
// one more SyncTasks. first affects tick 0 alone, so a two-tick opening frame has TrajectoryPass1
// once.
Seq frame(int ticks, bool first, bool render) {
    Seq s = {"SyncTasks", "HandleGameKeys", "PollInput", "SyncTasks", "TimerFrameStart"};
    for (int i = 0; i < ticks; ++i) {
        s.push_back("ApplyCommands");
        append(s, tick(first && i == 0));
    }
    append(s, {"OverlayUpdate", "AutoReplayFrame", "TimerFrameEnd", "EventChannelsFrame",
               "SyncTasks"});
    if (render)
        append(s, {"AnimationLive", "CameraUpdate", "CameraSecondStep", "DirectorFrame",
                   "RenderFrame", "SyncTasks"});
    return s;
}

class EngineFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ENGINE_ResetFrameState();
        GAMEFLOW_SetQuit(0);
        // The baseline is a live match in a usable window. Playback uses mode 2, and an unusable
        // window would add a pause request to the logs.
        rec.Set(EngineAsk::ReplayMode, 1);
        rec.Set(EngineAsk::WindowUsable, 1);
    }
    void TearDown() override {
        ENGINE_ResetFrameState();
        GAMEFLOW_SetQuit(0);
    }
    // Starts a new match: rendering held for four ticks, first-tick pass due.
    void newMatch() {
        ENGINE_FrameState().renderHold = 4;
        ENGINE_FrameState().gameplayReset = 1;
    }
    // GoogleTest builds a new fixture object for each test, so answers and recorded calls do not
    // carry over from one test to the next.
    EngineRecorder rec;
};

TEST_F(EngineFrameTest, OneTickPerDuePacketAndTheFirstDrawAfterFourTicks) {
    newMatch();
    // Frame 1: two packets, frame 2: none, frame 3: two, frame 4: one.
    rec.Queue(EngineAsk::PacketDue, {1, 1, 0, 0, 1, 1, 0, 1, 0});
    // Each 0 in the queue ends one frame's packet loop. The hold of 4 falls to 2 in frame 1, stays
    // there in frame 2 and reaches 0 in frame 3, which is therefore the first one drawn.
    for (int i = 0; i < 4; ++i)
        ENGINE_Frame();
    Seq expected;
    append(expected, frame(2, true, false));
    append(expected, frame(0, false, false)); // no tick, nothing keeps rendering on
    append(expected, frame(2, false, true));  // fourth tick done: drawn
    append(expected, frame(1, false, true));
    EXPECT_EQ(rec.calls, expected);
}

TEST_F(EngineFrameTest, AResumedGameIsDrawnFromItsFirstTick) {
    // Without newMatch() the reset state holds no rendering back and no first-tick pass is due,
    // hence the false for first.
    rec.Queue(EngineAsk::PacketDue, {1, 0});
    ENGINE_Frame();
    EXPECT_EQ(rec.calls, frame(1, false, true));
}

TEST_F(EngineFrameTest, APauseInAPacketStopsTheLoopBeforeItsTick) {
    // The pause is seen after ApplyCommands has handled the first packet, so CountdownUnpause
    // takes the place of the tick and the loop ends there.
    rec.Queue(EngineAsk::PacketDue, {1, 1});
    rec.Queue(EngineAsk::PauseRequested, {1});
    ENGINE_Frame();
    Seq expected = {"SyncTasks",       "HandleGameKeys", "PollInput",          "SyncTasks",
                    "TimerFrameStart", "ApplyCommands",  "CountdownUnpause",   "OverlayUpdate",
                    "AutoReplayFrame", "TimerFrameEnd",  "EventChannelsFrame", "SyncTasks"};
    EXPECT_EQ(rec.calls, expected); // no tick ran, so nothing is drawn
    // The second packet was left for a later frame.
    EXPECT_EQ(rec.Ask(EngineAsk::PacketDue), 1);
}

TEST_F(EngineFrameTest, OnlinePacingWithPendingWorkLeavesTheLoopUnticked) {
    rec.Set(EngineAsk::OnlinePacing, 1);
    rec.Set(EngineAsk::SessionPending, 2);
    rec.Queue(EngineAsk::PacketDue, {1, 1});
    ENGINE_Frame();
    // ApplyCommands opens every packet's turn, so its absence shows that neither queued packet was
    // taken.
    for (const std::string& call : rec.calls)
        EXPECT_NE(call, "ApplyCommands");
}

TEST_F(EngineFrameTest, ALostWindowRequestsOnePauseUntilAFrameRendersAgain) {
    rec.Set(EngineAsk::WindowUsable, 0);
    rec.Set(EngineAsk::MenuActive, 1); // keeps frames rendering without ticks
    // Counts pause requests since rec.calls was last cleared. The total runs across frames, so the
    // 2 further down means one request for each time the window was lost.
    auto pauses = [&] {
        int n = 0;
        for (const std::string& call : rec.calls)
            n += call == "RequestPauseFocus";
        return n;
    };
    ENGINE_Frame();
    ENGINE_Frame();
    EXPECT_EQ(pauses(), 1);
    rec.Set(EngineAsk::WindowUsable, 1);
    ENGINE_Frame();
    // The latch is what keeps the second frame without a window from asking again. A frame
    // rendered with the window usable drops it, which arms the next request.
    EXPECT_EQ(ENGINE_FrameState().focusLatch, 0);
    rec.Set(EngineAsk::WindowUsable, 0);
    ENGINE_Frame();
    EXPECT_EQ(pauses(), 2);

    // A scripted game type never asks for it.
    rec.calls.clear();
    ENGINE_ResetFrameState();
    rec.Set(EngineAsk::GameType, 9);
    ENGINE_Frame();
    EXPECT_EQ(pauses(), 0);
    // The latch is set even though no pause was requested, so a scripted game records the lost
    // window without acting on it.
    EXPECT_EQ(ENGINE_FrameState().focusLatch, 1);
}

TEST_F(EngineFrameTest, PlaybackStepsTheReplayInsteadOfTheMatch) {
    rec.Set(EngineAsk::ReplayMode, 2);
    rec.Queue(EngineAsk::PacketDue, {1, 0});
    ENGINE_Frame();
    // Playback shares the start of a tick up to ResetContacts, then ReplayPlayerStep and
    // ShootMachineStep stand in for the rest of the match steps. TrajectoryHooks and
    // ReplayRecorderFrame join the end of the frame, and AnimationPlayback replaces AnimationLive.
    Seq expected = {
        "SyncTasks",          "HandleGameKeys",   "PollInput",         "SyncTasks",
        "TimerFrameStart",    "ApplyCommands",    "MilestoneRequests", "ReplayPreTick",
        "ResetContacts",      "ReplayPlayerStep", "ShootMachineStep",  "OverlayUpdate",
        "AutoReplayFrame",    "TimerFrameEnd",    "TrajectoryHooks",   "ReplayRecorderFrame",
        "EventChannelsFrame", "SyncTasks",        "AnimationPlayback", "CameraUpdate",
        "CameraSecondStep",   "DirectorFrame",    "RenderFrame",       "SyncTasks"};
    EXPECT_EQ(rec.calls, expected);
}

TEST_F(EngineFrameTest, TheClockHoldSuppressesOneTickAndTheClockAtZeroEndsThePeriod) {
    rec.Set(EngineAsk::PlayLive, 1);
    // The first tick finds the clock held, skips ClockTick and clears the hold, so the second tick
    // counts time again.
    rec.Queue(EngineAsk::ClockHeld, {1, 0});
    ENGINE_SimTick();
    ENGINE_SimTick();
    int ticks = 0;
    for (const std::string& call : rec.calls)
        ticks += call == "ClockTick";
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(rec.clockHoldClears, 1);

    rec.calls.clear();
    rec.Set(EngineAsk::ClockAtZero, 1);
    ENGINE_SimTick();
    // The clock still stands at zero, but during a shootout that does not end the period, so the
    // two ticks give one PeriodEndEvent.
    rec.Set(EngineAsk::ShootoutRunning, 1);
    ENGINE_SimTick();
    int events = 0, displays = 0;
    for (const std::string& call : rec.calls) {
        events += call == "PeriodEndEvent";
        displays += call == "PuckClockDisplay";
    }
    EXPECT_EQ(events, 1);
    EXPECT_EQ(displays, 2); // the clock display runs in every tick
}

TEST_F(EngineFrameTest, ActorsAreMaintainedOnlyInPlayAndLongQueuesCleared) {
    rec.Set(EngineAsk::ActiveActors, 2);
    // A queue of 4 is cleared and one of 3 is left alone, which puts the limit between them and
    // gives one clear for the two actors.
    rec.Queue(EngineAsk::ActorQueued, {4, 3});
    ENGINE_UpdateActors();
    Seq expected = {"ActorMaintenance", "ActorUpdate", "ActorMaintenance", "ActorUpdate",
                    "LineChangeStep"};
    EXPECT_EQ(rec.calls, expected);
    EXPECT_EQ(rec.actorQueueClears, 1);

    rec.calls.clear();
    rec.Set(EngineAsk::PlayStopped, 1);
    ENGINE_UpdateActors();
    EXPECT_EQ(rec.calls, (Seq{"ActorUpdate", "ActorUpdate", "LineChangeStep"}));
}

TEST_F(EngineFrameTest, OnlineFramesTakeTheirTicksFromTheNetworkTimer) {
    rec.Set(EngineAsk::NetworkMode, 1);
    rec.Set(EngineAsk::NetTicksDue, 3);
    // The network timer allows three turns. The 0 skips the middle one without ending the loop,
    // unlike offline, so two ticks run.
    rec.Queue(EngineAsk::PacketDue, {1, 0, 1});
    rec.Queue(EngineAsk::NetTime, {500, 400});
    ENGINE_Frame();
    int ticks = 0;
    for (const std::string& call : rec.calls)
        ticks += call == "MatchTickCount";
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(ENGINE_FrameState().inputTime, 500);
    ENGINE_Frame(); // the timer went back: the input time does not
    EXPECT_EQ(ENGINE_FrameState().inputTime, 500);
}

TEST_F(EngineFrameTest, ExactlyOneFrameRunsAfterTheQuitWordIsSet) {
    int frames = 0;
    rec.onCall = [&](EngineOp op) {
        if (op == EngineOp::TimerFrameStart && ++frames == 3)
            GAMEFLOW_SetQuit(2); // set during frame 3
    };
    // The quit word is tested between frames with one frame still to come: set during frame 3, it
    // lets frame 4 run in full. The argument 0 sets no frame limit.
    EXPECT_EQ(SHELL_RunFrames(0), 4);
    EXPECT_EQ(frames, 4);
}

TEST_F(EngineFrameTest, AScriptedMatchEndsAfterItsFramesAndOneMore) {
    // Reaching the limit sets the quit word to 2, and the usual extra frame makes 5 into 6.
    EXPECT_EQ(SHELL_RunFrames(5), 6);
    EXPECT_EQ(GAMEFLOW_GetQuit(), 2);
}

} // namespace
