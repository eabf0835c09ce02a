// Automatic replays: a request names a moment (kind 1..5, its time, its
// actors, perhaps a pinned clip); the manager plays its window of the
// recording at the speed that fits the window into the kind's real-time
// length, steps it by real time each render frame and returns to live play.
// Row 0 films a replay through the replay camera (AutoReplayCameras, which
// the camera rows install); the presentation camera takes the kind's preset.
#pragma once

#include <cstdint>
#include <memory>

class PinnedClip;
class CTimeSource;

// The speed (percent) that shows a window of `window` replay-time units in
// `seconds` of real time; 0 when either is not positive.
float AUTOREPLAY_Speed(std::int32_t window, float seconds);

class AutoReplayRequest {
public:
    explicit AutoReplayRequest(std::int32_t kind) : kind(kind) {}

    // 1 to go on, -1 to end; each step plays or adjusts the replay.
    std::int32_t PlayStep(std::int32_t step);
    std::int32_t Reset(); // the step value
    // True when the step's duration has run out after `seconds` more.
    bool Advance(float seconds);
    bool CanPlay() const;
    std::int32_t EventTime() const { return eventTime; }
    bool Idle() const { return state < 0; }
    // The step on show is the last one (the next play step ends the replay).
    bool LastStep() const;

    struct Window {
        std::int32_t from, to; // replay time
        float seconds;         // real time to show it in
    };
    Window ComputeWindow() const;

    std::int32_t kind;          // 1..5
    std::int32_t word0 = -1;    // set to -1 at construction
    std::int32_t word1 = -1;    // 3 after a reset of kind 2 or 5
    std::int32_t state = -1;    // -1 after reset, +1 each play step
    PinnedClip* clip = nullptr; // the clip to play, or none
    float remaining = 0;        // seconds left of the current step
    std::uint32_t flags = 0;    // bit 0: gameplay coverage again at the end
    // Kinds 1, 3, 4: the event's time; kinds 2, 5: the end time base (kind 2:
    // the event's time) and the start time base.
    std::int32_t eventTime = 0;
    std::int32_t startBase = 0;
    std::int32_t actors[2] = {-1, -1}; // first and second actor handle, -1 none
    std::int32_t preset = 0;           // kind 5: the presentation preset picked
    static bool loopReplays;           // debug: a replay never ends by itself
    // Debug: kind 5's first preset and its preset after the cuts (-1 off).
    static std::int32_t debugFirstPreset, debugCutPreset;
};

// Kind 5's cut at its second step from `preset`, given the depths of the
// camera's last output (c), the event-22 point (n) and the last script target
// (t); `chance` answers whether a percent chance came up.
std::int32_t AUTOREPLAY_CutPreset(std::int32_t preset, float c, float n, float t,
                                  bool (*chance)(std::int32_t percent));

// What a replay asks of the camera rows, which sit above this module: the
// rows install their answer at their set-up; the default films nothing.
class AutoReplayCameras {
public:
    virtual ~AutoReplayCameras() = default;
    // Row 0 (row 1 off) shows the replay camera from `view`, aimed at the rig
    // target `target` (an actor handle + 9), set up as a shot.
    virtual void FilmReplay(std::int32_t /*view*/, std::int32_t /*target*/) {}
    // Row 0 shows the replay camera with no look-ahead (kind 5's second step).
    virtual void FilmReplayFree() {}
    // The replay ended: row 0 leaves the replay camera; with `coverage` the
    // gameplay camera's coverage view comes back.
    virtual void EndReplay(bool /*coverage*/) {}
};
AutoReplayCameras& AUTOREPLAY_Cameras();
void AUTOREPLAY_SetCameras(AutoReplayCameras* cameras); // null: the default

class CAutoReplayManager {
public:
    std::int32_t playing = 0;             // non-zero while an automatic replay plays
    std::int32_t pending = 0;             // a replay request waits for the stoppage
    std::int32_t stoppages = 0;           // stoppage hooks seen this match
    std::int32_t started = 0;             // the match's bookkeeping started
    AutoReplayRequest* request = nullptr; // the playing request (the director owns it)
    std::int32_t step = 0;                // the playing request's reset result
    std::int32_t countdown = -1;          // pending countdown in ticks, -1 idle
    std::int32_t timerLast = 0;           // on the real-time clock
    std::uint8_t ending = 0;              // the last step is over: the replay ends next frame

    static CAutoReplayManager& Get();
    static void Init();    // the init step: a fresh manager, answering the match
    static void Release(); // at teardown
    void StartMatch();     // the match's bookkeeping, after the initialisation
    void Stoppage();       // the stoppage hook
    void Start(AutoReplayRequest* request);
    void Cancel();      // releases the pending request
    void EndReplay();   // ends the playing replay
    void Tick();        // the automatic-replay tick after a live tick
    void FrameUpdate(); // once a render frame: steps the playing request
};

// The transition (channel 14) that covers a replay's start and end.
constexpr std::int32_t AUTOREPLAY_TRANSITION = 12;

// What the replay director asks of the storyteller, which sits above it:
// the storyteller installs its answer while it tells stories. The default
// tells none, and the director then keeps to a goal's replay at the next
// stoppage.
class AutoReplayStory {
public:
    virtual ~AutoReplayStory() = default;
    // The story presents its cues: a goal's replay comes from its "REPLAY" step.
    virtual bool Drives() { return false; }
    // The cue's native fills the slot's words (w0 the cue, w1 a commentary
    // word, w2..w6 the variants) and may replace the record.
    virtual void RunNative(std::int32_t* words, std::uint8_t* record, std::int32_t* length) {
        (void)words, (void)record, (void)length;
    }
    virtual void SlotStarting(std::int32_t cue) { (void)cue; }
    // A replay of this type was submitted at a "REPLAY" step.
    virtual void ReplaySubmitted(std::int32_t type, const std::uint8_t* record,
                                 std::int32_t length) {
        (void)type, (void)record, (void)length;
    }
    // Step `step` of the cue's script ended and the next begins.
    virtual void StepEnded(std::int32_t cue, std::int32_t step) { (void)cue, (void)step; }
};
AutoReplayStory& AUTOREPLAY_Story();
void AUTOREPLAY_SetStory(AutoReplayStory* story); // null: the default

// The storyteller's replay director. Told by the storyteller, it shows a
// story's cue at a stoppage: a director cue script (slot 0 the play's cue,
// slot 1 the face-off's introduction) is loaded with the variants its native
// chose, run step by step, and at its "REPLAY" step the cue's replay is
// submitted, built from the cue's record and the storyteller's pinned clip.
// Without a story it keeps its least form: a goal pins its stretch of the
// recording (25000 replay-time units before it to 5000 after, growing by 30
// ticks), and at the stoppage that follows, the goal's replay (kind 5,
// scorer and goalie) starts at once. It owns its requests and lets them go
// when the replay is over. No replay starts in an online match, whose peers
// must consume their ticks in step whatever each one shows.
class CAutoReplayDirector {
public:
    static constexpr std::int32_t kBefore = 25000, kAfter = 5000, kGrowth = 30;
    static constexpr std::int32_t kRecordMax = 132;

    struct Slot {
        std::int32_t words[7] = {-1, 0, 0, 0, 0, 0, 0}; // w0 the director cue (-1 none)
        std::int32_t step = 0;
        std::int32_t handle = -1; // the loaded script
        std::int32_t side = -1;
    };

    std::int32_t resets = 0;                    // script state and both replay-camera slots reset
    PinnedClip* clip = nullptr;                 // the last goal's clip, or none
    std::int32_t goalTime = -1;                 // of the last goal seen, -1 none
    std::int32_t scorer = -1, goalie = -1;      // its handles
    bool waiting = false;                       // its replay waits for the stoppage
    std::unique_ptr<AutoReplayRequest> request; // the replay it started
    std::int32_t started = 0;                   // replays started this match
    std::int32_t startIn = 0; // frames until its request starts (the snapshot's frame first)

    // The story's presentation.
    std::int32_t step = 0;          // of the running script
    std::uint8_t replayPending = 0; // a submitted replay has not finished
    std::uint8_t running = 0;       // a script it started is in progress
    std::int32_t clipId = -1;       // the presented cue's clip (the storyteller's), -1 none
    std::int32_t replayType = -1;   // the presented cue's replay type, -1 none
    PinnedClip* cueClip = nullptr;  // that clip
    std::int32_t record[kRecordMax / 4] = {}; // the presented cue's event record
    std::int32_t recordLength = 0;            // its bytes, 0 none
    std::int32_t activeSlot = 0;
    Slot slots[2];
    std::uint8_t scoreFlag = 0, faceoffFlag = 0; // read while running
    std::int32_t stepReplays = 0;                // replays submitted at a "REPLAY" step this match
    bool ownsClip = true;                        // `clip` is its own (not a story's)
    bool interlude = false;                      // slot 0 holds the interlude

    static CAutoReplayDirector& Get();
    void Reset();
    // Each tick's end: a new goal record pins the goal's clip.
    void Observe();
    // The match stopped: a waiting goal's replay starts after one frame,
    // which draws the picture the replay's transition covers.
    void Stoppage();
    // Once per render frame, before the replays step: a pending start.
    void Frame();
    // Ends a replay it started and lets its request and clip go.
    void Stop();
    void Release(); // at the match's end: everything forgotten

    // The story's slots: the cue and its record (copied), side and player;
    // a cue the bank has no script for leaves both slots empty.
    void SetSlot(std::int32_t slot, std::int32_t cue, const std::uint8_t* rec, std::int32_t length,
                 std::int32_t side, std::int32_t player);
    void StartSlot(std::int32_t slot);
    // True when the running script is over (or none runs).
    bool Update();
    void StopScript(); // the running script ends, no replay is touched
    // The interlude: slot 0's cue 21 with a drawn variant (1 or 2), loaded,
    // started and at its first step; no replay comes of it. Stop ends it, and
    // leaves a story's presentation that took the slot since alone.
    void StartInterlude();
    void StopInterlude();
    const std::uint8_t* RecordBytes() const {
        return reinterpret_cast<const std::uint8_t*>(record);
    }

    // The request the presented cue's "REPLAY" step submits, or none.
    std::unique_ptr<AutoReplayRequest> StepRequest() const;

private:
    bool Advance(); // true when the script ended
    void SubmitStepReplay();
};
