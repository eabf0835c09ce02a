/*
 * Connects the engine's operations and questions to the subsystems that carry them out, and holds
 * the choice of services object. ENGINE_Services returns the installed object or the built-in one,
 * so callers that ask for it anew see a change at once. ShellEngineServices forwards the few
 * requests it knows and gives neutral answers to the rest, which lets the frame code run without a
 * match behind it. The name tables are indexed by enum value.
 */
#include "cmn/shell/engine_services.h"

#include "cmn/replay/replay.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/gametimer.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/platform/input/window.h"
#include "lib/platform/threads/msgchannel.h"
#include "lib/platform/threads/synctask.h"

namespace {

// Entries must stand in the order of EngineOp, since ENGINE_OpName uses the value as the index.
constexpr const char* kOpNames[] = {
    "SyncTasks",           "StreamHoldUpdate",   "ServiceSpeech",    "StartNextSpeech",
    "DuckForSpeech",       "UnduckAfterSpeech",  "HandleGameKeys",   "PollInput",
    "TimerFrameStart",     "TimerFrameEnd",      "ApplyCommands",    "CountdownUnpause",
    "SetPrecision",        "OverlayUpdate",      "AutoReplayFrame",  "TrajectoryHooks",
    "ReplayRecorderFrame", "EventChannelsFrame", "AnimationLive",    "AnimationPlayback",
    "CameraUpdate",        "CameraSecondStep",   "DirectorFrame",    "RenderFrame",
    "CloseMenuAction",     "RequestPauseFocus",  "NetTimerUpdate",   "AnimNetHooks",
    "MilestoneRequests",   "ReplayPreTick",      "TrajectoryPass1",  "ResetContacts",
    "ReplayPlayerStep",    "MatchTickCount",     "PuckPathUpdate",   "ShootMachineStep",
    "RuleCheck",           "RuleUpdate",         "ClockTick",        "AIObjectsStep",
    "LessonUpdate",        "PeriodEndEvent",     "PuckClockDisplay", "FightStep",
    "CollisionVolumes",    "PhysicsStep",        "AIThink",          "ActorMaintenance",
    "ActorUpdate",         "LineChangeStep",     "GameStateUpdate",  "AIPostStep",
    "PuckPlayDispatch",    "CrowdTick",          "MotionStep",       "CoachTick",
    "AttemptEndCheck",     "StorytellerTick",    "DirectorTick",     "GameFlowPost",
    "TrajectoryPass2",     "ReplayRecordTick",   "AutoReplayCancel", "AutoReplayTick",
    "TimerAdvance",        "TrajectoryPass3",    "SeedRandom",       "StartGameplay",
    "ResetGameplay",       "StopGameplay",       "SaveUserRecords",
};
// Stops the build when a name is missing or surplus; two swapped names would still pass.
static_assert(sizeof kOpNames / sizeof kOpNames[0] == std::size_t(EngineOp::Count));

constexpr const char* kAskNames[] = {
    "CommentaryOn",   "StreamHoldPending", "SpeechStreamIdle", "SpeechStarted", "StreamPlaying",
    "MenuActive",     "AutoReplayPlaying", "NetworkMode",      "GameType",      "OnlinePacing",
    "SessionPending", "PauseRequested",    "PacketDue",        "PostTickTime",  "NetTicksDue",
    "NetTime",        "ReplayMode",        "CameraCutDone",    "WindowUsable",  "PlayLive",
    "ClockHeld",      "ClockAtZero",       "ShootoutRunning",  "PlayStopped",   "OutOfPlayOrFight",
    "ActiveActors",   "ActorQueued",       "ResumeKind",       "PeriodWord",
};
static_assert(sizeof kAskNames / sizeof kAskNames[0] == std::size_t(EngineAsk::Count));

// Until the match installs its own services, calls into the match, AI, audio,
// camera and scene do nothing and their questions answer "nothing there" (no
// actors, play stopped, no commentary, no menu).
ShellEngineServices gBuiltin;
// Only the pointer is kept and nothing here deletes it, so the object must outlive its
// installation.
IEngineServices* gServices = nullptr;

} // namespace

// A derived class that overrides this gets these steps only if it calls the base version for them.
void ShellEngineServices::Call(EngineOp op) {
    switch (op) {
    case EngineOp::SyncTasks:
        SYNCTASK_service(0);
        break;
    case EngineOp::TimerFrameStart:
        g_ZRVTimer.FrameStart();
        break;
    case EngineOp::TimerFrameEnd:
        g_ZRVTimer.FrameEnd(-1);
        break;
    case EngineOp::ApplyCommands:
        CTRL_ApplyCommands();
        break;
    case EngineOp::CountdownUnpause:
        CTRL_CountdownUnpause();
        break;
    case EngineOp::EventChannelsFrame:
        EVFlush();
        break;
    case EngineOp::TimerAdvance:
        g_ZRVTimer.Advance();
        break;
    default:
        break;
    }
}

std::int32_t ShellEngineServices::Ask(EngineAsk question) {
    switch (question) {
    case EngineAsk::PauseRequested:
        return CTRL_IsPauseRequested() ? 1 : 0;
    case EngineAsk::PacketDue:
        // The whole && expression is the condition, so a missing callback gives 0, which ends the
        // local tick loop.
        return g_CtrlCallbacks.packetdue && g_CtrlCallbacks.packetdue(CTRL_CurrentPacket()) ? 1 : 0;
    case EngineAsk::PostTickTime:
        return g_CtrlCallbacks.posttick ? g_CtrlCallbacks.posttick() : 0;
    case EngineAsk::ReplayMode:
        return CReplay::GetMode();
    case EngineAsk::WindowUsable:
        // Both parts are needed; a 0 makes ENGINE_Frame skip rendering and take its focus-loss
        // path.
        return WINDOW_exists() && CRender::IsOpen() ? 1 : 0;
    case EngineAsk::PlayStopped:
        // With play stopped, ENGINE_UpdateActors skips maintenance and ENGINE_PostTick cancels the
        // automatic replay instead of stepping it.
        return 1;
    case EngineAsk::PeriodWord:
        // A plain 0 would name a real period and make ENGINE_StartGameplay reset the gameplay.
        return -1;
    default:
        return 0;
    }
}

// Count and any value above it give "?", so the result can be printed without a null test.
const char* ENGINE_OpName(EngineOp op) {
    auto i = std::size_t(op);
    return i < std::size_t(EngineOp::Count) ? kOpNames[i] : "?";
}

const char* ENGINE_AskName(EngineAsk question) {
    auto i = std::size_t(question);
    return i < std::size_t(EngineAsk::Count) ? kAskNames[i] : "?";
}

IEngineServices& ENGINE_Services() {
    return gServices ? *gServices : gBuiltin;
}

void ENGINE_SetServices(IEngineServices* services) {
    // Takes effect from the next ENGINE_Services call; a reference fetched earlier still points to
    // the previous object.
    gServices = services;
}
