/*
 * Drives the match as a fixed sequence of calls to the installed services object. ENGINE_Frame
 * handles tasks, speech and input, runs the due ticks through the local or the online loop, then
 * animates and renders unless the frame state holds drawing back. A tick is ENGINE_PreTick, which
 * runs GAME_Frame in live play, followed by ENGINE_PostTick. gState links both levels: ticks set
 * renderPending and count renderHold down, and the frame reads them.
 */
#include "cmn/shell/engine.h"

#include "cmn/shell/engine_services.h"

namespace {

EngineFrameState gState{};

IEngineServices& svc() {
    return ENGINE_Services();
}

void call(EngineOp op) {
    svc().Call(op);
}

bool ask(EngineAsk q) {
    return svc().Ask(q) != 0;
}

// The session's count matters only under online pacing; without it the answer is false and the
// count is not asked for.
bool pendingWork() {
    return ask(EngineAsk::OnlinePacing) && svc().Ask(EngineAsk::SessionPending) > 0;
}

void commentary() {
    if (!ask(EngineAsk::CommentaryOn))
        return;
    call(EngineOp::StreamHoldUpdate);
    if (!ask(EngineAsk::StreamHoldPending) && ask(EngineAsk::SpeechStreamIdle)) {
        if (ask(EngineAsk::SpeechStarted))
            call(EngineOp::ServiceSpeech);
        else
            call(EngineOp::StartNextSpeech);
    }
    // Asked after the speech calls, so a line started in this frame can already lower the music.
    call(ask(EngineAsk::StreamPlaying) ? EngineOp::DuckForSpeech : EngineOp::UnduckAfterSpeech);
}

// Runs ticks until no packet is due, so one frame may hold none or several.
void localTicks() {
    while (ask(EngineAsk::PacketDue)) {
        if (pendingWork())
            break;
        call(EngineOp::ApplyCommands);
        // Tested after the commands, so a pause request they leave set stops this very tick.
        // Leaving the loop limits the countdown to one step per frame.
        if (ask(EngineAsk::PauseRequested)) {
            call(EngineOp::CountdownUnpause);
            break;
        }
        if (svc().Ask(EngineAsk::NetworkMode) != 0)
            call(EngineOp::SetPrecision);
        // Asked again because the commands just applied may have changed the answer.
        if (!pendingWork())
            ENGINE_SimTick();
        gState.inputTime = svc().Ask(EngineAsk::PostTickTime);
    }
}

} // namespace

EngineFrameState& ENGINE_FrameState() {
    return gState;
}

void ENGINE_ResetFrameState() {
    gState = EngineFrameState{};
}

void ENGINE_SetRenderOnly(std::uint8_t flag) {
    gState.renderPending = flag;
}

void ENGINE_DoFrame() {
    ENGINE_Frame();
}

void ENGINE_Frame() {
    call(EngineOp::SyncTasks);
    commentary();
    call(EngineOp::HandleGameKeys);
    call(EngineOp::PollInput);
    // A menu or an automatic replay has to be drawn even when no tick runs, so both brakes on
    // drawing are released.
    if (ask(EngineAsk::MenuActive) || ask(EngineAsk::AutoReplayPlaying)) {
        gState.renderPending = 1;
        gState.renderHold = 0;
    }
    call(EngineOp::SyncTasks);
    call(EngineOp::TimerFrameStart);
    std::int32_t mode = svc().Ask(EngineAsk::NetworkMode);
    if (mode == 1 || mode == 2)
        ENGINE_OnlineFrame();
    else
        localTicks();
    call(EngineOp::OverlayUpdate);
    call(EngineOp::AutoReplayFrame);
    call(EngineOp::TimerFrameEnd);
    // Read after the tick loop, so a mode change made by a tick counts for the rest of this frame.
    bool live = svc().Ask(EngineAsk::ReplayMode) == 1;
    if (!live) {
        call(EngineOp::TrajectoryHooks);
        call(EngineOp::ReplayRecorderFrame);
    }
    if (ask(EngineAsk::CameraCutDone) && !ask(EngineAsk::PauseRequested) && live)
        gState.renderPending = 0;
    // Stands after the camera-cut test so that an open menu under online pacing wins over it.
    if (ask(EngineAsk::OnlinePacing) && ask(EngineAsk::MenuActive))
        gState.renderPending = 1;
    call(EngineOp::EventChannelsFrame);
    call(EngineOp::SyncTasks);
    if (gState.renderHold > 0 || gState.renderPending == 0)
        return;
    call(live ? EngineOp::AnimationLive : EngineOp::AnimationPlayback);
    call(EngineOp::CameraUpdate);
    call(EngineOp::CameraSecondStep);
    call(EngineOp::DirectorFrame);
    if (ask(EngineAsk::WindowUsable)) {
        gState.focusLatch = 0;
        call(EngineOp::RenderFrame);
        call(EngineOp::SyncTasks);
        return;
    }
    // The latch limits the pause request to one per loss of the window; the next rendered frame
    // clears it. Game type 9 sets the latch without pausing.
    if (!gState.focusLatch) {
        if (svc().Ask(EngineAsk::GameType) != 9) {
            call(EngineOp::CloseMenuAction);
            call(EngineOp::RequestPauseFocus);
        }
        gState.focusLatch = 1;
    }
    call(EngineOp::SyncTasks);
}

// Unlike localTicks, a pause does not end this loop: with three packets due and processed, the
// unpause countdown steps three times while no simulation tick runs.
void ENGINE_OnlineFrame() {
    call(EngineOp::NetTimerUpdate);
    std::int32_t due = svc().Ask(EngineAsk::NetTicksDue);
    for (std::int32_t i = 0; i < due; ++i) {
        if (!ask(EngineAsk::PacketDue))
            continue;
        if (pendingWork())
            continue;
        call(EngineOp::ApplyCommands);
        bool paused = ask(EngineAsk::PauseRequested);
        if (paused)
            call(EngineOp::CountdownUnpause);
        call(EngineOp::SetPrecision);
        if (!paused && !pendingWork())
            ENGINE_SimTick();
    }
    std::int32_t now = svc().Ask(EngineAsk::NetTime);
    // Keeps the highest time seen: readings of 100, 98 and 105 give input times of 100, 100 and
    // 105.
    if (now > gState.lastNetTime)
        gState.lastNetTime = now;
    gState.inputTime = gState.lastNetTime;
}

void ENGINE_SimTick() {
    ENGINE_PreTick();
    ENGINE_PostTick();
}

void ENGINE_PreTick() {
    if (ask(EngineAsk::OnlinePacing))
        call(EngineOp::AnimNetHooks);
    call(EngineOp::MilestoneRequests);
    call(EngineOp::ReplayPreTick);
    if (gState.gameplayReset) {
        // Only the first tick after gameplay start.
        call(EngineOp::TrajectoryPass1);
        gState.gameplayReset = 0;
    }
    call(EngineOp::ResetContacts);
    ENGINE_SetRenderOnly(1);
    // Counts ticks, not frames: a hold of 4 reaches 0 in the fourth tick, and the frame that runs
    // it may draw again.
    if (gState.renderHold > 0)
        --gState.renderHold;
    if (svc().Ask(EngineAsk::ReplayMode) == 1) {
        GAME_Frame();
    } else {
        call(EngineOp::ReplayPlayerStep);
        call(EngineOp::ShootMachineStep);
    }
}

void GAME_Frame() {
    call(EngineOp::MatchTickCount);
    call(EngineOp::PuckPathUpdate);
    call(EngineOp::ShootMachineStep);
    call(EngineOp::RuleCheck);
    call(EngineOp::RuleCheck);
    // A hold costs one clock tick: it is cleared here, so the next live tick counts again unless
    // the hold is set anew.
    if (ask(EngineAsk::PlayLive) && !ask(EngineAsk::ClockHeld))
        call(EngineOp::ClockTick);
    else
        svc().ClearClockHold();
    call(EngineOp::AIObjectsStep);
    call(EngineOp::LessonUpdate);
    // Follows the clock step, so the period can end in the same tick in which the clock reaches
    // zero.
    if (ask(EngineAsk::PlayLive) && ask(EngineAsk::ClockAtZero) && !ask(EngineAsk::ShootoutRunning))
        call(EngineOp::PeriodEndEvent);
    call(EngineOp::PuckClockDisplay);
    call(EngineOp::FightStep);
    call(EngineOp::CollisionVolumes);
    call(EngineOp::PhysicsStep);
    call(EngineOp::AIThink);
    ENGINE_UpdateActors();
    call(EngineOp::RuleCheck);
    call(EngineOp::GameStateUpdate);
    call(EngineOp::RuleUpdate);
    call(EngineOp::AIPostStep);
    call(EngineOp::PuckPlayDispatch);
    call(EngineOp::CrowdTick);
}

void ENGINE_UpdateActors() {
    std::int32_t count = svc().Ask(EngineAsk::ActiveActors);
    for (std::int32_t i = 0; i < count; ++i) {
        if (!ask(EngineAsk::PlayStopped)) {
            call(EngineOp::ActorMaintenance);
            // Three queued items are left alone; a fourth empties the whole queue.
            if (svc().Ask(EngineAsk::ActorQueued) > 3)
                svc().ClearActorQueue();
        }
        call(EngineOp::ActorUpdate);
    }
    call(EngineOp::LineChangeStep);
}

void ENGINE_PostTick() {
    // Playback stops here, so the timer advance and the replay recording below belong to live play
    // only.
    if (svc().Ask(EngineAsk::ReplayMode) != 1)
        return;
    call(EngineOp::MotionStep);
    call(EngineOp::CoachTick);
    call(EngineOp::AttemptEndCheck);
    call(EngineOp::StorytellerTick);
    call(EngineOp::DirectorTick);
    call(EngineOp::GameFlowPost);
    call(EngineOp::TrajectoryPass2);
    if (!ask(EngineAsk::OutOfPlayOrFight))
        call(EngineOp::ReplayRecordTick);
    call(ask(EngineAsk::PlayStopped) ? EngineOp::AutoReplayCancel : EngineOp::AutoReplayTick);
    call(EngineOp::TimerAdvance);
    call(EngineOp::TrajectoryPass3);
}
