#include "cmn/ingame_ui/gameinput.h"
#include "cmn/ingame_ui/menustate.h"
#include "cmn/shell/loop/engine.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/skeltrajectory.h"
#include "cmn/ai/core/tension.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/matchend.h"
#include "cmn/ai/match/quit.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/match/tick.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/ai/team/control.h"
#include "cmn/ai/team/effectobj.h"
#include "cmn/ai/team/linechg.h"
#include "cmn/ai/team/puckplay.h"
#include "cmn/ai/tutorial/lessonmgr.h"
#include "cmn/ai/tutorial/streamhold.h"
#include "cmn/audio/audiopan.h"
#include "cmn/audio/commentary.h"
#include "cmn/audio/matchcues.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/menucues.h"
#include "cmn/ingame_ui/toolkit.h"
#include "cmn/online/zrvcomm.h"
#include "cmn/overlays/overlaymgr.h"
#include "cmn/overlays/overlayscreen.h"
#include "cmn/render_zqgl/framerender.h"
#include "cmn/render_zqgl/matchview.h"
#include "cmn/render_zqgl/renderinit.h"
#include "cmn/render_zqgl/scenetraj.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "cmn/replay/autoreplay.h"
#include "cmn/replay/cameras/scriptcams.h"
#include "cmn/replay/director.h"
#include "cmn/replay/gamecam/camera.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/gametimer.h"
#include "cmn/shell/loop/headless.h"
#include "cmn/shell/loop/onlinematch.h"
#include "cmn/storyteller2/storyteller.h"
#include "lib/anim/player_part.h"
#include "lib/anim/player_request.h"
#include "lib/anim/trajectory.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/geomlib/geomlib.h"
#include "lib/geomlib/physics.h"
#include "lib/platform/input/window.h"
#include "lib/platform/threads/msgchannel.h"
#include "lib/platform/threads/synctask.h"

namespace {

EngineFrameState gState{};
EngineStepSink gSink = nullptr;
EngineTickSource gQueueSource;
EngineTickSource* gSource = &gQueueSource;
EngineCueReaders gOwners;
EngineCueReaders* gReaders = &gOwners;

// Every step is named to the step sink (the tests' record of the tick); a
// step with nothing to run in this program has only its name.
void step(const char* name) {
    ENGINE_Step(name);
}

// One hook pass over the controllers of the script-driven scene records and
// the script cameras.
void trajectoryPass(int pass) {
    RENDER_TrajectoryPass(pass);
    CM_TrajectoryPass(pass);
}

void syncTasks() {
    step("SyncTasks");
    SYNCTASK_service(0);
    if (CZRVComm* session = CZRVComm::Get())
        session->OpenLostPause();
}

// The set-up's network mode, 0 offline.
std::int32_t networkMode() {
    return g_GameData.connectionMode;
}

bool live() {
    return CReplay::GetMode() == 1;
}

bool pendingWork() {
    return gSource->OnlinePacing() && gSource->SessionPending() > 0;
}

bool menuActive() {
    return GMENU_IsMenuActive();
}
bool autoReplayPlaying() {
    return CAutoReplayManager::Get().playing != 0;
}
bool cameraCutDone() {
    return CM_CutDone();
}

// The commentary's stream hold and speech, and the music's ducking under it.
void commentary() {
    if (!PBP_IsCommentaryOn())
        return;
    step("StreamHoldUpdate");
    const bool pending = CStreamHold::Update();
    if (!pending && PBP_IsSpeechStreamIdle()) {
        if (PBP_IsSpeechStarted()) {
            step("ServiceSpeech");
            PBP_ServiceSpeech();
        } else {
            step("StartNextSpeech");
            PBP_StartNextSpeech();
        }
    }
    if (AUDIO_IsStreamPlaying(0)) {
        step("DuckForSpeech");
        PBP_DuckForSpeech();
    } else {
        step("UnduckAfterSpeech");
        PBP_UnduckAfterSpeech();
    }
}

void applyCommands() {
    step("ApplyCommands");
    CTRL_ApplyCommands();
}

void countdownUnpause() {
    step("CountdownUnpause");
    CTRL_CountdownUnpause();
}

// A match whose quit word is set plays no further tick, however many packets
// the frame has due: peers of an online match take their packets in batches
// of their own, and would otherwise end on different ticks.
bool quitSet() {
    return GAMEFLOW_GetQuit() != 0;
}

void localTicks() {
    while (!quitSet() && gSource->PacketDue(CTRL_CurrentPacket())) {
        if (pendingWork() || HEADLESS_TickLimitReached())
            break;
        applyCommands();
        if (CTRL_IsPauseRequested()) {
            countdownUnpause();
            break;
        }
        if (networkMode() != 0)
            step("SetPrecision"); // SSE arithmetic has no precision to re-select
        if (!pendingWork())
            ENGINE_SimTick();
        gState.inputTime = gSource->PostTickTime();
        // The display clock runs from the stamp of the packet last applied:
        // without it every frame is drawn the catch-up cap ahead.
        g_ZRVTimer.m_inputtime = gSource->TimerMs(gState.inputTime);
    }
}

void requestPauseFocus() {
    step("RequestPauseFocus");
}

// Event 53 with {the period-end decision, the period}, then rule event 3,
// which the rules whistle at their step later in this tick.
void periodEnd() {
    step("PeriodEndEvent");
    const std::uint8_t payload[2] = {static_cast<std::uint8_t>(GAMEFLOW_CheckPeriodEnd(0)),
                                     static_cast<std::uint8_t>(MATCH().period)};
    ZRVBC_DispatchPayload(EV_PERIOD_END, payload);
    RULES_SignalInfraction(nullptr, 3, 0);
}

constexpr int kDrawnHandles[] = {AI_HANDLE_PUCK, AI_HANDLE_NET_NEG, AI_HANDLE_NET_POS};

// The puck and the nets are drawn where the tick left them: their
// trajectories fill the targets the scene reads, and read nothing back. The
// target keeps the last tick's rotation beside the new one for the frames
// drawn between ticks.
void writeDrawnTargets() {
    for (int h : kDrawnHandles)
        if (const CAIObject* o = AIOBJ_Get(h); o && o->trajectory) {
            if (CTrajectory* target = o->trajectory->trajectory)
                target->prevQ = target->q;
            o->trajectory->WriteFacing();
            o->trajectory->WriteTarget();
            o->trajectory->WriteMatrix();
        }
}

// Each drawn frame places the figures, the puck and the nets where the
// display clock stands between the last two ticks (ahead of the last one
// when frames come late), as the figures' animation is posed.
void interpolateDrawnTargets() {
    const float ticks = float(g_ZRVTimer.m_display.GetRaw() - g_ZRVTimer.m_sim.GetRaw()) /
                        float(CGameTimer::kUnitsPerTick);
    for (int h = 0; h < AI_HANDLES; ++h)
        if (const CAIObject* o = AIOBJ_Get(h); o && o->trajectory)
            o->trajectory->Interpolate(ticks);
}

bool outOfPlayOrFight() {
    const std::int32_t state = GAMESTATE_Get();
    const bool fight = state >= GAME_STATE_FIGHT_START && state <= GAME_STATE_FIGHT_OVER;
    return GAMESTATE_IsOutsidePlay() || fight;
}

} // namespace

bool EngineTickSource::PacketDue(std::uint8_t* current) {
    return CTRL_NextPacketDue(current) != 0;
}

std::int32_t EngineTickSource::PostTickTime() {
    return CTRL_GetPacketTime();
}

void ENGINE_SetTickSource(EngineTickSource* source) {
    gSource = source ? source : &gQueueSource;
}

void ENGINE_SetStepSink(EngineStepSink sink) {
    gSink = sink;
}

void ENGINE_Step(const char* name) {
    if (gSink)
        gSink(name);
}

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
    syncTasks();
    commentary();
    step("HandleGameKeys");
    GMENU_HandleGameKeys();
    step("PollInput");
    GMENU_PollInput();
    if (menuActive() || autoReplayPlaying()) {
        gState.renderPending = 1;
        gState.renderHold = 0;
    }
    syncTasks();
    step("TimerFrameStart");
    g_ZRVTimer.FrameStart();
    const std::int32_t mode = networkMode();
    if (mode == 1 || mode == 2)
        ENGINE_OnlineFrame();
    else
        localTicks();
    step("OverlayUpdate");
    OVERLAY_UnloadSongIfAsleep();
    step("AutoReplayFrame");
    CAutoReplayManager::Get().FrameUpdate();
    step("TimerFrameEnd");
    g_ZRVTimer.FrameEnd(-1);
    const bool isLive = live();
    if (!isLive) {
        step("TrajectoryHooks");
        for (int pass = 1; pass <= 3; ++pass)
            trajectoryPass(pass);
        step("ReplayRecorderFrame");
        REPLAY_RecorderFrame();
    }
    if (cameraCutDone() && !CTRL_IsPauseRequested() && isLive)
        gState.renderPending = 0;
    if (gSource->OnlinePacing() && menuActive())
        gState.renderPending = 1;
    step("EventChannelsFrame");
    EVFlush();
    syncTasks();
    if (gState.renderHold > 0 || gState.renderPending == 0)
        return;
    PLAYERANIM_InvalidateSkinCache();
    // Between-tick placement and the camera serve only what is seen or heard.
    const bool placed = HEADLESS_PlacesForDisplay();
    if (isLive) {
        step("AnimationLive");
        // A headless run shows nothing: it poses for display only when asked;
        // a run in a window shows what it draws.
        const HeadlessRun* headless = SHELL_GetHeadlessRun();
        if (placed)
            interpolateDrawnTargets();
        if (!headless || headless->displayPoses || (headless->window && headless->draw))
            PLAYERANIM_FrameLive();
    } else {
        step("AnimationPlayback");
        PLAYERANIM_FramePlayback();
    }
    // While a menu is up over the live match the menus' poll has moved the
    // camera this frame; over a replay (the replay panel) nothing else does.
    if (placed && !(menuActive() && CReplay::GetMode() == 1)) {
        step("CameraUpdate");
        CM_Update();
        // The camera that shows the match is where it is heard from.
        if (const CRenderCamera* camera = RENDER_GetCamera())
            AUDIO_SetListenerFromCamera(camera->GetTransform().m);
    }
    step("CameraSecondStep");
    CM_SecondStep();
    step("DirectorFrame");
    DIR_Frame();
    if (WINDOW_exists() && CRender::IsOpen()) {
        gState.focusLatch = 0;
        // A run may skip the drawing: the frame's steps before it are the same.
        if (HEADLESS_DrawsFrames()) {
            step("RenderFrame");
            RENDER_Frame();
        }
        syncTasks();
        return;
    }
    if (!gState.focusLatch) {
        if (g_GameData.gameMode != 9) {
            step("CloseMenuAction");
            requestPauseFocus();
        }
        gState.focusLatch = 1;
    }
    syncTasks();
}

void ENGINE_OnlineFrame() {
    step("NetTimerUpdate");
    gSource->NetTimerUpdate();
    const std::int32_t due = gSource->NetTicksDue();
    for (std::int32_t i = 0; i < due && !quitSet(); ++i) {
        if (!gSource->PacketDue(CTRL_CurrentPacket()))
            continue;
        if (pendingWork())
            continue;
        applyCommands();
        const bool paused = CTRL_IsPauseRequested();
        if (paused)
            countdownUnpause();
        step("SetPrecision");
        if (!paused && !pendingWork())
            ENGINE_SimTick();
    }
    const std::int32_t now = gSource->NetTime();
    if (now > gState.lastNetTime)
        gState.lastNetTime = now;
    gState.inputTime = gState.lastNetTime;
    // As the local frame's: the display clock runs from the render time.
    g_ZRVTimer.m_inputtime = gSource->TimerMs(gState.inputTime);
}

void ENGINE_SimTick() {
    const bool simulated = live(); // a replay's tick moves nothing of the match
    ENGINE_PreTick();
    ENGINE_PostTick();
    ENGINE_OnlineSample();
    step("PresentationCues");
    ENGINE_DrainCues();
    HEADLESS_AfterTick(simulated);
}

void EngineCueReaders::Take(const TickCues& cues) {
    RENDER_TakeCues(cues);
    CM_TakeCues(cues);
    DIR_TakeCues(cues);
    OVERLAY_TakeCues(cues);
    GMENU_TakeCues(cues);
    AUDIO_TakeCues(cues);
    STORY_TakeCues(cues);
}

void ENGINE_SetCueReaders(EngineCueReaders* readers) {
    gReaders = readers ? readers : &gOwners;
}

void ENGINE_DrainCues() {
    gReaders->Take(CUE_Current());
    CUE_Clear();
}

void ENGINE_PreTick() {
    // What a frame drew between ticks is no part of the tick.
    PLAYERANIM_ClearDisplayRoots();
    if (gSource->OnlinePacing())
        step("AnimNetHooks");
    step("MilestoneRequests");
    MILESTONE_HandleRequests();
    step("ReplayPreTick");
    REPLAY_PreTick();
    if (gState.gameplayReset) {
        // Only the first tick after gameplay start.
        step("TrajectoryPass1");
        trajectoryPass(1);
        AI_ResetPoseTimes();
        gState.gameplayReset = 0;
    }
    step("ResetContacts");
    if (GEOMLIB::CGeomLib* geom = GEOMLIB::GeomLibIfAny())
        geom->ResetContacts();
    // Last tick's poses become readable before gameplay asks for them. A
    // replay's tick runs no gameplay and takes no poses: the poses of the
    // last live tick wait for the next one, as if the replay never ran.
    step("PoseCacheEndTick");
    if (live())
        FEACTOR_EndTick();
    ENGINE_SetRenderOnly(1);
    if (gState.renderHold > 0)
        --gState.renderHold;
    if (live()) {
        GAME_Frame();
    } else {
        step("ReplayPlayerStep");
        REPLAY_PlayerStep();
        step("ControlFrameInput");
        CONTROL_FrameInput();
    }
}

void GAME_Frame() {
    step("MatchTickCount");
    ++MATCH().framecounter;
    step("PuckPathUpdate");
    if (const tPuck* puck = PUCK_Get())
        CPuckPath::Update(puck->position, puck->velocity, 61.0f);
    step("ControlFrameInput");
    CONTROL_FrameInput();
    step("RuleCheck");
    if (GAME_IsPlayLive() && !gState.clockHold) {
        step("ClockTick");
        CLOCK_Tick();
    } else {
        gState.clockHold = 0;
    }
    step("AIObjectsStep");
    TENSION_Decay();
    CTRLASSIGN_Update();
    step("LessonUpdate");
    LESSONMGR_Update();
    const MatchState& m = MATCH();
    if (GAME_IsPlayLive() && m.secondsleft == 0 && m.ticksleft == 0 && !GAME_IsShootout())
        periodEnd();
    step("PuckClockDisplay");
    step("FightStep");
    FIGHT_Update();
    step("CollisionVolumes");
    AI_UpdateCollisionVolumes();
    step("PhysicsStep");
    PHYSICS_Update(0.0f, 0.1f, 0.066f);
    step("AIThink");
    AI_Think();
    ENGINE_UpdateActors();
    step("RuleCheck");
    step("GameStateUpdate");
    GAMESTATE_Update();
    step("RuleUpdate");
    RULES_Update();
    step("AIPostStep");
    AI_PostStep();
    step("PuckPlayDispatch");
    PUCKPLAY_Dispatch();
    step("CrowdTick");
    RENDER_CrowdTick();
}

// The active actors are the AI's per-tick list of dressed players.
void ENGINE_UpdateActors() {
    const AIActorList& list = AI_GetActorList();
    const bool running = GAME_IsPlayLive();
    for (int i = 0; i < list.count; ++i)
        if (auto* a = CLASS_cast<tCanSkate*>(list.actors[i])) {
            if (running)
                LINECHG_AdvanceTickPhase(SKATER_Get(a->handle));
            a->UpdateEnergy();
        }
    step("LineChangeStep");
    LINECHG_RecoverEnergy();
}

void ENGINE_PostTick() {
    if (!live())
        return;
    step("MotionStep");
    AI_MotionStep();
    step("CoachTick");
    EFFECTOBJ_StepAll();
    step("AttemptEndCheck");
    RULES_CheckAttemptEnd();
    step("StorytellerTick");
    CStoryteller::Get().Tick();
    step("DirectorTick");
    DIR_Tick();
    step("GameFlowPost");
    step("TrajectoryPass2");
    trajectoryPass(2);
    if (!outOfPlayOrFight()) {
        step("ReplayRecordTick");
        REPLAY_RecordTick();
    }
    if (GAME_IsPlayStopped()) {
        step("AutoReplayCancel");
        CAutoReplayManager::Get().Cancel();
    } else {
        step("AutoReplayTick");
        CAutoReplayManager::Get().Tick();
    }
    step("TimerAdvance");
    g_ZRVTimer.Advance();
    step("TrajectoryPass3");
    trajectoryPass(3);
    writeDrawnTargets();
    // The tick's poses for the next tick's queries, taken here and nowhere
    // else: reads between ticks must not decide what the match sees.
    step("PoseCacheFill");
    FEACTOR_FillPoses();
}
