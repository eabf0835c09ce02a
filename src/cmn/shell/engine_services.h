// Every call that the match's frame, tick, start and teardown make into
// other subsystems goes through one services object, so that the order of
// those calls is one table and a test can record it.
#pragma once

#include <cstdint>

enum class EngineOp : std::uint8_t {
    SyncTasks,         // the cooperative tasks, once
    StreamHoldUpdate,  // commentary: the stream hold's frame update
    ServiceSpeech,     // commentary: the started line serviced
    StartNextSpeech,   // commentary: the next queued line started
    DuckForSpeech,     // music lowered under speech
    UnduckAfterSpeech, // and raised again
    HandleGameKeys,    // key events to controller commands
    PollInput,         // device polling
    TimerFrameStart,   // game timer
    TimerFrameEnd,     // game timer, "now" from the millisecond clock
    ApplyCommands,     // the current packet's commands
    CountdownUnpause,  // pending-unpause countdown
    SetPrecision,      // 24-bit x87 precision re-selected (nothing on this platform)
    OverlayUpdate,     // the overlay layer after the tick loop
    AutoReplayFrame,   // automatic replays, per frame
    TrajectoryHooks,   // the three controller passes on the first script group
    ReplayRecorderFrame,
    EventChannelsFrame, // the event channels' per-frame processing
    AnimationLive,      // per-frame advance of the live animated objects
    AnimationPlayback,  // 40 objects stepped for a playback
    CameraUpdate,
    CameraSecondStep,
    DirectorFrame,
    RenderFrame,
    CloseMenuAction,
    RequestPauseFocus, // pause request, reason 1
    NetTimerUpdate,
    // pre-tick
    AnimNetHooks,
    MilestoneRequests,
    ReplayPreTick,
    TrajectoryPass1,
    ResetContacts,
    ReplayPlayerStep,
    // match tick
    MatchTickCount,
    PuckPathUpdate,
    ShootMachineStep,
    RuleCheck,
    RuleUpdate, // the rule book's step, after the game-state update
    ClockTick,
    AIObjectsStep,
    LessonUpdate,
    PeriodEndEvent, // event 53 and rule event 3
    PuckClockDisplay,
    FightStep,
    CollisionVolumes,
    PhysicsStep,
    AIThink,
    ActorMaintenance, // four motion-record steps of one actor
    ActorUpdate,      // one actor's per-tick update
    LineChangeStep,
    GameStateUpdate,
    AIPostStep,
    PuckPlayDispatch,
    CrowdTick,
    // post-tick
    MotionStep,
    CoachTick,
    AttemptEndCheck,
    StorytellerTick,
    DirectorTick,
    GameFlowPost,
    TrajectoryPass2,
    ReplayRecordTick,
    AutoReplayCancel,
    AutoReplayTick,
    TimerAdvance,
    TrajectoryPass3,
    // gameplay lifecycle
    SeedRandom,      // the match generator from the set-up's seed word
    StartGameplay,   // the match flow's part of gameplay start
    ResetGameplay,   // the line-ups on the ice and a new game
    StopGameplay,    // the match flow's part of the teardown
    SaveUserRecords, // the used controller slots' profiles back to their file
    Count
};

enum class EngineAsk : std::uint8_t {
    CommentaryOn,
    StreamHoldPending,
    SpeechStreamIdle,
    SpeechStarted,
    StreamPlaying, // channel 0
    MenuActive,
    AutoReplayPlaying,
    NetworkMode,    // the set-up's network mode, 0 offline
    GameType,       // the set-up's game type
    OnlinePacing,   // online-state bit 3
    SessionPending, // the online session's pending-work count
    PauseRequested,
    PacketDue,    // 1 when a packet was delivered into the current packet
    PostTickTime, // the queue's packet time after a tick
    NetTicksDue,
    NetTime,
    ReplayMode, // 1 live play
    CameraCutDone,
    WindowUsable, // main window exists and the render device is usable
    PlayLive,
    ClockHeld,   // the clock-hold byte
    ClockAtZero, // 0 seconds and 0 ticks
    ShootoutRunning,
    PlayStopped,
    OutOfPlayOrFight,
    ActiveActors, // actors in the active-actor list
    ActorQueued,  // queued items of the current actor's motion record
    ResumeKind,   // the set-up's resume kind: 0 new, 1 saved game, 2 highlight, 3 quit
    PeriodWord,   // the match state's period, -1 before the first
    Count
};

class IEngineServices {
public:
    virtual ~IEngineServices() = default;
    virtual void Call(EngineOp op) = 0;
    virtual std::int32_t Ask(EngineAsk question) = 0;
    // Clearing a quantity the services hold for the engine: the clock-hold
    // byte, an actor's motion record.
    virtual void ClearClockHold() = 0;
    virtual void ClearActorQueue() = 0;
    // The part of initialisation step `step` (1..71) that belongs to the
    // subsystems above the shell; it runs after the shell's own part.
    virtual void InitStep(int step) { (void)step; }
};

// The services of the subsystems below the match: the cooperative tasks, the
// game timer, the controller queue, the event channels, the replay mode and
// the window. The match's own services derive from it.
class ShellEngineServices : public IEngineServices {
public:
    void Call(EngineOp op) override;
    std::int32_t Ask(EngineAsk question) override;
    void ClearClockHold() override {}
    void ClearActorQueue() override {}
};

const char* ENGINE_OpName(EngineOp op);
const char* ENGINE_AskName(EngineAsk question);

// The services the engine uses; the built-in ones when none is installed.
IEngineServices& ENGINE_Services();
void ENGINE_SetServices(IEngineServices* services); // nullptr restores the built-in ones
