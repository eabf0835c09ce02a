/*
 * Turns goals, and cue steps that ask for one, into replays shown over the match. Observe notices
 * a new goal and pins its stretch of the recording, Stoppage builds a request from it, and Frame
 * hands that to the manager two frames later. The manager's FrameUpdate then times each step on
 * the real clock, calls PlayStep when one runs out and gives the view back in EndReplay. The
 * director owns the request while the manager holds a bare pointer to it, so a replay must end
 * before its request is freed. Cue scripts run beside this through SetSlot, StartSlot and Update.
 */
#include "cmn/replay/autoreplay.h"

#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventrecords.h"
#include "cmn/ai/events/shotevent.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/match/injury.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/presentation.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/replay/camdetail.h"
#include "cmn/replay/cuescript.h"
#include "cmn/replay/presentcam.h"
#include "cmn/replay/replay.h"
#include "cmn/replay/transition.h"
#include "lib/platform/math/random.h"
#include "lib/platform/threads/msgchannel.h"

#include <algorithm>
#include <cstring>

namespace {
CAutoReplayManager gManager;
CAutoReplayDirector gDirector;
AutoReplayCameras gNoCameras;
AutoReplayCameras* gCameras = &gNoCameras;
AutoReplayStory gNoStory;
AutoReplayStory* gStory = &gNoStory;
bool gPrimed = false;     // the director has read the goal record once this match
std::int32_t gClipId = 0; // the director's clip ids, 10 bits

// Lets the match ask whether a replay is running; Init registers it and Release takes it away
// again.
class ReplayAnswers final : public MatchReplays {
public:
    bool AutoReplayStoppable() override { return gManager.playing != 0; }
};
ReplayAnswers gAnswers;

constexpr std::int32_t kBefore = 20000; // replay-time units before the event
constexpr std::int32_t kAfter = 10000;
// A clip from 80000 to 110000 is thus shown from 97000, which leaves 13000 units to play.
constexpr std::int32_t kClipLead = 17000; // a clip's first units are not shown

// A window end past the recording ends at its last frame (0 when empty).
std::int32_t Cut(std::int32_t end) {
    const DataManager& store = CReplay::Store();
    if (!store.Exists() || store.Empty())
        return 0;
    const std::int32_t last = store.Frame(store.Last()).Time();
    return end > last ? last : end;
}

// Both ends count as recorded; a missing or empty store has recorded nothing.
bool Recorded(std::int32_t time) {
    const DataManager& store = CReplay::Store();
    return store.Exists() && !store.Empty() && time >= store.Frame(store.Oldest()).Time() &&
           time <= store.Frame(store.Last()).Time();
}

std::int32_t Now() {
    CTimeSource* clock = CReplay::RealClock();
    return clock->GetRaw();
}

// Kind 5's first presets by weight, walked with a number 0..99.
std::int32_t PickPreset(std::int32_t roll) {
    const std::int32_t presets[][2] = {{8, 30}, {13, 25}, {7, 30}, {14, 10}, {10, 5}};
    for (const auto& p : presets) {
        if (roll < p[1])
            return p[0];
        roll -= p[1];
    }
    return 10;
}

// The presentation camera from preset 0 to `preset`, without a blend.
void SelectPreset(std::int32_t preset) {
    TASMOR_SelectPreset(0, 0);
    TASMOR_Update(0.001f);
    TASMOR_Update(0.001f);
    TASMOR_SelectPreset(preset, 0);
}

// The callback handed to PinClip. The director and its request each hold the bare clip pointer, so
// both are cleared together.
void ClipReleased(std::int32_t) {
    gDirector.clip = nullptr;
    if (gDirector.request)
        gDirector.request->clip = nullptr;
}

} // namespace

AutoReplayStory& AUTOREPLAY_Story() {
    return *gStory;
}

void AUTOREPLAY_SetStory(AutoReplayStory* story) {
    gStory = story ? story : &gNoStory;
}

AutoReplayCameras& AUTOREPLAY_Cameras() {
    return *gCameras;
}

void AUTOREPLAY_SetCameras(AutoReplayCameras* cameras) {
    gCameras = cameras ? cameras : &gNoCameras;
}

bool AutoReplayRequest::loopReplays = false;
std::int32_t AutoReplayRequest::debugFirstPreset = -1;
std::int32_t AutoReplayRequest::debugCutPreset = -1;

// Chooses the second camera of a kind 5 replay from the first one and where three coordinates lie.
// For preset 7 on matching signs the second draw is made only if the first fails: 35 in 100 give
// 9, 30 percent of the other 65 (19.5) give 14, and 45.5 keep 7.
std::int32_t AUTOREPLAY_CutPreset(std::int32_t preset, float c, float n, float t,
                                  bool (*chance)(std::int32_t percent)) {
    const bool opposite = (c < 0) != (n < 0); // 0 counts as positive
    // The comparison flips with the sign of n, so it means farther out on n's side: with t = -2000
    // and n negative, c = -2500 is beyond.
    const bool beyond = n >= 0 ? c > t : c < t;
    switch (preset) {
    case 13:
        return chance(35) ? 10 : preset;
    case 8:
        if (beyond)
            return chance(50) ? 9 : preset;
        return chance(35) ? 10 : preset;
    case 7:
        if (opposite)
            return 10;
        if (chance(35))
            return 9;
        return chance(30) ? 14 : preset;
    default:
        return preset;
    }
}

// Spreads a window over a number of seconds. For 30000 units in 5 seconds c is 600 and the speed
// 30000 * 100 / 82.5 / 600, about 60.6; an empty window or no time gives 0 instead of a division
// by zero.
float AUTOREPLAY_Speed(std::int32_t window, float seconds) {
    const std::int32_t c = static_cast<std::int32_t>(120.0f * seconds);
    if (window <= 0 || c <= 0)
        return 0;
    return float(window) * 100.0f / 82.5f / float(c);
}

// Gives the stretch to play and the seconds it lasts. Kind 2 at time 100000 without a clip runs
// from 80000 to 110000, cut at the last recorded frame. Kinds 1 to 4 skip the lead of a valid
// clip; kind 5 plays it whole, and without one counts its start from startBase and its end from
// eventTime.
AutoReplayRequest::Window AutoReplayRequest::ComputeWindow() const {
    const CReplay::Clip span = CReplay::ClipSpan(clip);
    switch (kind) {
    case 1:
    case 4:
        if (span.valid)
            return {span.from + kClipLead, span.to, 5.0f};
        return {eventTime - kBefore, eventTime + kAfter, 5.0f};
    case 2:
    case 3:
        if (span.valid)
            return {span.from + kClipLead, span.to, 4.0f};
        return {eventTime - kBefore, Cut(eventTime + kAfter), 4.0f};
    default:
        if (span.valid)
            return {span.from, span.to, 5.0f};
        return {startBase - kBefore, Cut(eventTime + 5000), 5.0f};
    }
}

std::int32_t AutoReplayRequest::Reset() {
    // One below the first step, because FrameUpdate adds 1 after each PlayStep; the first call
    // must see -1.
    state = -1;
    if (kind == 2 || kind == 5) {
        word1 = 3;
        return 3;
    }
    return 0;
}

// True once the current step has used up its time. What the frame ran over is dropped, so the next
// step gets its full length.
bool AutoReplayRequest::Advance(float seconds) {
    if (remaining <= 0 || remaining <= seconds) {
        remaining = 0;
        return true;
    }
    remaining -= seconds;
    return false;
}

// Kind 5 is held to the recording only when word1 is 4, and Reset sets it to 3. Its check wants 15
// ticks before startBase and 3 ticks after eventTime both covered.
bool AutoReplayRequest::CanPlay() const {
    if (kind == 5) {
        if (word1 != 4)
            return true;
        const std::int32_t from = startBase - 15 * REPLAY_TICKTIME;
        const std::int32_t to = eventTime + 3 * REPLAY_TICKTIME;
        const CReplay::Clip span = CReplay::ClipSpan(clip);
        if (span.valid)
            return from >= span.from && to <= span.to;
        return Recorded(from) && Recorded(to);
    }
    // Kinds 2 and 3 go on to the test below even with a clip: the moment 20000 units before the
    // event must still be recorded.
    if (clip && (kind == 1 || kind == 4))
        return true;
    return Recorded(eventTime - kBefore);
}

// Kind 5 has two steps, at states -1 and 0, and is finished at 1; the other kinds have one and are
// finished at 0. Looping replays have no last step.
bool AutoReplayRequest::LastStep() const {
    return !loopReplays && state == (kind == 5 ? 1 : 0);
}

// Channel 14: 1 takes the snapshot of the coming frame, n starts transition n.
static void Transition(std::int32_t n) {
    EVSend(-1, nullptr, 14, n, 0);
}

// Starts the next step and sets how long it lasts: 1 means it is under way, -1 that there is none
// left and the manager should end the replay.
std::int32_t AutoReplayRequest::PlayStep(std::int32_t) {
    const Window w = ComputeWindow();
    const float speed = AUTOREPLAY_Speed(w.to - w.from, w.seconds);
    if (kind != 5) {
        if (state == 0 && !loopReplays)
            return -1;
        // Kind 2 aims at its second actor; the preset's focus is the second
        // actor (kind 3: the first when there is none).
        const std::int32_t view = kind == 2 || kind == 3 ? 17 : 16;
        const std::int32_t aim = kind == 2 ? actors[1] : actors[0];
        AUTOREPLAY_Cameras().FilmReplay(view, aim + 9);
        TRANS_SetPreloadHint(12);
        CM_ClearEmphasis(); // the replay camera's detail word empties the list
        const std::int32_t focus = kind == 3 && actors[1] < 0 ? actors[0] : actors[1];
        SelectPreset(kind == 2 ? 16 : 15);
        TASMOR_SetShot(focus, -1);
        // A clip serves as its own cursor, so its constant speed and its start are set before it
        // is made the playing one. Without a clip a plain range covers the same window.
        if (clip) {
            clip->speed = speed;
            clip->hasCurve = false;
            clip->Seek(w.from);
            CReplay::PlayCursor(clip);
        } else {
            CReplay::PlayRange(w.from, w.to, speed);
        }
        remaining = w.seconds;
        return 1;
    }
    // When looping, the states -1, 0, 1, 2, 3 give first, second, first, second, first, so each
    // odd state restarts the range and each even one changes the camera.
    const bool first = state == -1 || (loopReplays && state > 0 && state % 2 == 1);
    const bool second = state == 0 || (loopReplays && state > 0 && state % 2 == 0);
    if (!loopReplays && state == 0) {
        AUTOREPLAY_Cameras().FilmReplayFree();
        TRANS_SetPreloadHint(12);
    }
    CM_Emphasise(actors[0], 1.0f);
    if (actors[1] >= 0)
        CM_Emphasise(actors[1], 1.0f);
    if (first) {
        preset = PickPreset(RAND_NextPresentation() % 100);
        if (debugFirstPreset >= 0)
            preset = debugFirstPreset;
        SelectPreset(preset);
        CReplay::PlayRange(w.from, w.to, speed); // a clip too plays as a range
    } else if (second) {
        // The second step starts no new range: the first one plays on and only the camera changes,
        // chosen from the preset of the first step and where the camera stands now.
        const PresentationCamera& cam = TASMOR_State();
        preset = AUTOREPLAY_CutPreset(preset, cam.lastOutput[2], cam.event22Point[2],
                                      cam.scriptTarget[2], TASMOR_Chance);
        if (debugCutPreset >= 0)
            preset = debugCutPreset;
        TASMOR_SelectPreset(preset, 0);
    } else {
        return -1;
    }
    // Two steps of 2.5 seconds fill the 5 seconds ComputeWindow gives kind 5; changing one without
    // the other would cut the range short or outlast it.
    remaining = 2.5f;
    return 1;
}

CAutoReplayManager& CAutoReplayManager::Get() {
    return gManager;
}

// The director goes first since it frees the request; replacing the manager afterwards drops its
// pointer to that request.
void CAutoReplayManager::Init() {
    gDirector.Release();
    gManager = CAutoReplayManager();
    MATCH_SetReplays(&gAnswers);
}

void CAutoReplayManager::Release() {
    gDirector.Release();
    MATCH_SetReplays(nullptr);
    gManager = CAutoReplayManager();
}

void CAutoReplayManager::StartMatch() {
    started = 1;
    pending = playing = 0;
    request = nullptr;
    countdown = -1;
    timerLast = Now();
}

void CAutoReplayManager::Stoppage() {
    ++stoppages;
}

// Puts the request at its beginning but plays nothing yet; FrameUpdate starts the first step.
void CAutoReplayManager::Start(AutoReplayRequest* r) {
    if (!r)
        return;
    request = r;
    playing = 1;
    step = r->Reset();
    // FrameUpdate leaves this time alone while there is no request, so without a new start the
    // first step would be charged for all the time since the last replay.
    timerLast = Now();
}

// Leaves a replay that is already playing alone.
void CAutoReplayManager::Cancel() {
    pending = 0;
    countdown = -1;
}

// Moves the playback cursor to its end, leaves replay mode and returns the cameras, passing on bit
// 0 of the flags and then clearing it. The request is only let go here; its owner, the director,
// frees it later in Observe or Stop.
void CAutoReplayManager::EndReplay() {
    ending = 0;
    if (request) {
        if (ReplayCursor* cursor = CReplay::Current())
            cursor->current = cursor->end;
        CReplay::SetMode(1);
        AUTOREPLAY_Cameras().EndReplay(request->flags & 1u);
        request->flags &= ~1u;
    }
    request = nullptr;
    playing = 0;
}

// Nothing arms a pending request: the director starts its requests at once.
void CAutoReplayManager::Tick() {}

void CAutoReplayManager::FrameUpdate() {
    // Runs before the test below, so a request it starts is taken up in this same call.
    gDirector.Frame();
    if (!request)
        return;
    // The frame before drew the replay's last picture for the transition.
    if (ending) {
        ending = 0;
        EndReplay();
        Transition(AUTOREPLAY_TRANSITION);
        return;
    }
    CTimeSource* clock = CReplay::RealClock();
    const std::int32_t now = clock->GetRaw();
    // A clock without a rate counts as 1 unit a second, which avoids dividing by zero; at 1000
    // units a second a difference of 500 is half a second.
    const std::int32_t rate = clock->m_unitspersecond > 0 ? clock->m_unitspersecond : 1;
    const float seconds = float(now - timerLast) / float(rate);
    timerLast = now;
    if (!request->Advance(seconds))
        return;
    // The replay stays up for one more frame so that the snapshot can catch its last picture; the
    // next call ends it.
    if (request->LastStep()) {
        Transition(1);
        ending = 1;
        return;
    }
    const std::int32_t result = request->PlayStep(step);
    // Must come before EndReplay, which sets request to null.
    ++request->state;
    if (result < 0)
        EndReplay();
}

CAutoReplayDirector& CAutoReplayDirector::Get() {
    return gDirector;
}

// The cues are released by StopScript before the slots are overwritten, since a slot's handle is
// the way back to its cue. The request and the goal clip stay.
void CAutoReplayDirector::Reset() {
    ++resets;
    StopScript();
    for (Slot& slot : slots)
        slot = Slot();
    scoreFlag = faceoffFlag = 0;
}

void CAutoReplayDirector::Observe() {
    // A replay it started is over: its request and clip go.
    if (request && startIn == 0 && !(gManager.playing && gManager.request == request.get())) {
        request.reset();
        replayPending = 0;
        if (clip && ownsClip)
            clip->Release();
        clip = nullptr;
        ownsClip = true;
    }
    // A story shows its goals at its "REPLAY" steps.
    if (!ZRVBC_Get() || gStory->Drives())
        return;
    GoalRecord goal;
    std::memcpy(&goal, EVENT_GetLast22(), sizeof goal);
    // The cached record may be an earlier match's: only goals after the
    // first look count.
    if (!gPrimed) {
        gPrimed = true;
        goalTime = goal.time;
        return;
    }
    // The same record is read again on each call, so only a strictly later time is a new goal.
    if (goal.time <= goalTime)
        return;
    goalTime = goal.time;
    scorer = goal.scorer;
    goalie = goal.goalie;
    if (clip && !request)
        clip->Release();
    waiting = false;
    if (g_GameData.connectionMode != 0)
        return;
    gClipId = (gClipId + 1) & 0x3FF;
    // The stretch is pinned at once, though the replay waits for the stoppage. A goal at 100000
    // asks for 80000 to 110000, and if the pin fails no replay is armed.
    clip = CReplay::PinClip(goalTime - kBefore, goalTime + kAfter, ClipReleased, gClipId, kGrowth);
    waiting = clip != nullptr;
}

// Turns the waiting goal into a request at the first stoppage after it. The goal is used up even
// when another replay is in the way, so it is not shown late.
void CAutoReplayDirector::Stoppage() {
    if (!waiting)
        return;
    waiting = false;
    if (!clip || request || gManager.playing)
        return;
    request = std::make_unique<AutoReplayRequest>(5);
    request->clip = clip;
    request->eventTime = goalTime;
    request->startBase = goalTime;
    request->actors[0] = scorer;
    request->actors[1] = goalie;
    request->flags |= 1u; // the gameplay camera's coverage comes back at the end
    Transition(1);
    startIn = 2;
}

// With startIn at 2 the first call leaves 1 and returns, and the second reaches 0 and starts the
// replay; the frame between lets the snapshot be taken before the picture changes.
void CAutoReplayDirector::Frame() {
    if (startIn == 0 || --startIn > 0)
        return;
    if (!request || gManager.playing)
        return;
    gManager.Start(request.get());
    Transition(AUTOREPLAY_TRANSITION);
    ++started;
}

void CAutoReplayDirector::Stop() {
    // EndReplay still reads the request's flags, so it has to run before the request is freed.
    if (request && gManager.playing && gManager.request == request.get())
        gManager.EndReplay();
    request.reset();
    startIn = 0;
    if (clip && ownsClip)
        clip->Release();
    clip = nullptr;
    ownsClip = true;
    running = replayPending = 0;
    scoreFlag = faceoffFlag = 0;
}

void CAutoReplayDirector::Release() {
    // The clips went with the replay store or go with it: only forgotten.
    request.reset();
    startIn = 0;
    clip = nullptr;
    goalTime = scorer = goalie = -1;
    waiting = false;
    started = 0;
    gPrimed = false;
    StopScript();
    for (Slot& slot : slots)
        slot = Slot();
    recordLength = 0;
    clipId = replayType = -1;
    cueClip = nullptr;
    stepReplays = 0;
    ownsClip = true;
}

// Loads a cue and its event record into slot 0 or 1; a negative cue just empties the slot. The
// record buffer is shared by both slots, so loading one replaces what the other brought.
void CAutoReplayDirector::SetSlot(std::int32_t n, std::int32_t cue, const std::uint8_t* rec,
                                  std::int32_t length, std::int32_t side, std::int32_t player) {
    (void)player;
    if (n < 0 || n > 1)
        return;
    Slot& slot = slots[n];
    if (slot.handle >= 0)
        DIR_ReleaseCue(slot.handle);
    slot = Slot();
    slot.words[0] = cue;
    slot.side = side;
    // An interlude lives in slot 0. Clearing the mark keeps a later StopInterlude from releasing
    // the cue loaded here.
    if (n == 0)
        interlude = false;
    if (cue < 0)
        return;
    recordLength = rec && length > 0 ? std::min(length, kRecordMax) : 0;
    // Wiped first, so a shorter record is not followed by the tail of the one before it.
    std::memset(record, 0, sizeof record);
    if (recordLength > 0)
        std::memcpy(record, rec, std::size_t(recordLength));
    std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(record);
    gStory->RunNative(slot.words, bytes, &recordLength);
    // RunNative is given the length by address and may change it, so it is brought back within the
    // buffer.
    recordLength = std::clamp(recordLength, 0, kRecordMax);
    slot.handle = DIR_LoadCue(cue, slot.words + 2, side);
    if (slot.handle < 0) {
        for (Slot& s : slots)
            s.words[0] = -1, s.step = 0, s.handle = -1;
    }
}

// The slot becomes the active one even when it is empty, but a script counts as running only once
// its cue has been started at step 0.
void CAutoReplayDirector::StartSlot(std::int32_t n) {
    if (n < 0 || n > 1)
        return;
    activeSlot = n;
    Slot& slot = slots[n];
    if (slot.words[0] < 0)
        return;
    gStory->SlotStarting(slot.words[0]);
    DIR_StartCue(slot.handle);
    step = 0;
    DIR_RunStep(0);
    running = 1;
}

void CAutoReplayDirector::StopScript() {
    running = 0;
    interlude = false;
    for (Slot& slot : slots)
        if (slot.handle >= 0) {
            DIR_ReleaseCue(slot.handle);
            // Marks the cue as given back, so a second stop does not release it again.
            slot.handle = -1;
        }
}

void CAutoReplayDirector::StartInterlude() {
    Slot& slot = slots[0];
    if (slot.handle >= 0)
        DIR_ReleaseCue(slot.handle);
    slot = Slot();
    slot.words[0] = 21;
    // An even draw: remainders 0 to 499 give 1 and 500 to 999 give 2. It is the first word the cue
    // receives, as loading passes the words from index 2 on.
    slot.words[2] = RAND_NextPresentation() % 1000 >= 500 ? 2 : 1;
    // Without a replay type or a clip, Advance submits no replay from this cue, whatever was set
    // for the one before.
    replayType = clipId = -1;
    cueClip = nullptr;
    recordLength = 0;
    activeSlot = 0;
    slot.handle = DIR_LoadCue(21, slot.words + 2, -1);
    if (slot.handle < 0) {
        slot.words[0] = -1;
        running = 0;
        return;
    }
    DIR_StartCue(slot.handle);
    step = 0;
    DIR_RunStep(0);
    running = 1;
    interlude = true;
}

void CAutoReplayDirector::StopInterlude() {
    if (!interlude)
        return;
    interlude = false;
    running = 0;
    Slot& slot = slots[0];
    if (slot.handle >= 0)
        DIR_ReleaseCue(slot.handle);
    slot.handle = -1;
}

// True when no script is running any more, false while one still is; a finished game ends the
// script at once.
bool CAutoReplayDirector::Update() {
    if (!running)
        return true;
    if (GAMESTATE_Get() == GAME_STATE_GAME_OVER) {
        StopScript();
        return true;
    }
    if (replayPending) {
        // The script is held while the replay counts down or plays. When its end is noticed here,
        // Advance is called without asking whether the current step is done.
        if (gManager.playing || (request && startIn > 0))
            return false;
        replayPending = 0;
    } else if (!DIR_IsStepDone()) {
        return false;
    }
    if (!Advance())
        return false;
    StopScript();
    return true;
}

// Moves to the next step, or returns true when there is none. A cue of 3 steps ends at step 2, and
// this is tested first, so a replay step in last place submits nothing.
bool CAutoReplayDirector::Advance() {
    const Slot& slot = slots[activeSlot];
    if (DIR_CurrentCue() < 0 || slot.words[0] < 0)
        return true;
    if (step >= DIR_GetCueSteps(slot.words[0]) - 1)
        return true;
    if (DIR_IsReplayStep()) {
        // The script goes on to the following step whether or not a replay could be submitted, so
        // a refused one does not stall it.
        ++step;
        if (replayType >= 0 && cueClip)
            SubmitStepReplay();
        DIR_RunStep(step);
        return false;
    }
    gStory->StepEnded(slot.words[0], step);
    ++step;
    DIR_RunStep(step);
    return false;
}

// The request a presented cue's replay type asks for, built from the cue's
// record (its length is the record's own, else nothing) and timed by its
// record or, without a time there, by the moment its clip was pinned:
// 0 a goal (kind 5 over the goal's stretch, unless the cue is a game-end
// scene, 36 or 33, or a later goal has been scored), 1 a save (kind 2 on
// the shooter and the goalie, after the latest goal), 3 a penalty (kind 3
// on the offender and the player he hit, unless its kind is 22, 28 or 29),
// 5 an injury (kind 4 on the player hurt and the checker), 11 a hit (kind 1
// on the hitter and the player hit).
std::unique_ptr<AutoReplayRequest> CAutoReplayDirector::StepRequest() const {
    const std::uint8_t* rec = RecordBytes();
    const std::int32_t cue = slots[activeSlot].words[0];
    GoalRecord latest;
    std::memcpy(&latest, EVENT_GetLast22(), sizeof latest);
    const CReplay::Clip span = CReplay::ClipSpan(cueClip);
    // The clip is taken to end 10000 units after its moment, so one ending at 110000 belongs to
    // 100000; -1 marks the lack of a usable clip.
    const std::int32_t pinned = span.valid ? span.to - kAfter : -1;
    std::unique_ptr<AutoReplayRequest> r;
    switch (replayType) {
    case 0: {
        GoalRecord goal;
        // The bytes are read as the record the replay type names, so the length must match exactly
        // before the copy.
        if (recordLength != std::int32_t(sizeof goal) || cue == 36 || cue == 33)
            return nullptr;
        std::memcpy(&goal, rec, sizeof goal);
        if (latest.time > goal.time)
            return nullptr;
        r = std::make_unique<AutoReplayRequest>(5);
        r->eventTime = goal.time;
        r->startBase = latest.time;
        r->actors[0] = goal.scorerhandle8;
        // In this 8-bit handle 0xFF stands for nobody, which the request writes as -1.
        r->actors[1] = goal.goaliehandle8 == 0xFF ? -1 : goal.goaliehandle8;
        break;
    }
    case 1: {
        SaveEvent save;
        // A save from before the latest goal, or at the same time, is not shown.
        if (recordLength != std::int32_t(sizeof save) || pinned < 0 || latest.time >= pinned)
            return nullptr;
        std::memcpy(&save, rec, sizeof save);
        if (save.shooter >= 40 || save.goalie < 0 || save.goalie >= 40)
            return nullptr;
        r = std::make_unique<AutoReplayRequest>(2);
        r->eventTime = r->startBase = pinned;
        r->actors[0] = save.shooter;
        r->actors[1] = save.goalie;
        break;
    }
    case 3: {
        InfractionRecord penalty;
        if (recordLength != std::int32_t(sizeof penalty) || pinned < 0)
            return nullptr;
        std::memcpy(&penalty, rec, sizeof penalty);
        if (penalty.reason == 22 || penalty.reason == 28 || penalty.reason == 29)
            return nullptr;
        HitRecord hit;
        std::memcpy(&hit, penalty.lasthit, sizeof hit);
        // Bits 1 to 6 hold the handle: 0x2F shifted right once is 23.
        const std::int32_t offender = std::int32_t((penalty.bits >> 1) & 0x3F);
        r = std::make_unique<AutoReplayRequest>(3);
        r->eventTime = pinned;
        r->actors[0] = offender;
        // The last hit may be someone else's, so its target is used only when the offender made it
        // and the handle is within 0 to 39.
        r->actors[1] = hit.hitter == offender && hit.hit >= 0 && hit.hit < 40 ? hit.hit : -1;
        break;
    }
    case 5: {
        InjuryEvent injury;
        if (recordLength != std::int32_t(sizeof injury) || pinned < 0)
            return nullptr;
        std::memcpy(&injury, rec, sizeof injury);
        if (injury.victim < 0 || injury.victim >= 40)
            return nullptr;
        r = std::make_unique<AutoReplayRequest>(4);
        r->eventTime = pinned;
        r->actors[0] = injury.victim;
        r->actors[1] = injury.checker >= 0 && injury.checker < 40 ? injury.checker : -1;
        break;
    }
    case 11: {
        HitRecord hit;
        // A hit carries its own time, so unlike a save, penalty or injury it needs no valid clip.
        if (recordLength != std::int32_t(sizeof hit))
            return nullptr;
        std::memcpy(&hit, rec, sizeof hit);
        if (hit.hitter < 0 || hit.hitter >= 40)
            return nullptr;
        r = std::make_unique<AutoReplayRequest>(1);
        r->eventTime = hit.time;
        r->actors[0] = hit.hitter;
        r->actors[1] = hit.hit >= 0 && hit.hit < 40 ? hit.hit : -1;
        break;
    }
    default:
        return nullptr;
    }
    // Only the request is given the cue's clip; the director's own clip field, which Observe and
    // Stop release, stays as it was.
    r->clip = cueClip;
    r->flags |= 1u; // the gameplay camera's coverage comes back at the end
    return r;
}

// Does nothing with a nonzero connection mode, while another request exists or when the record
// yields none; replayPending then stays 0 and Update does not wait.
void CAutoReplayDirector::SubmitStepReplay() {
    if (g_GameData.connectionMode != 0 || request || gManager.playing)
        return;
    request = StepRequest();
    if (!request)
        return;
    Transition(1);
    startIn = 2;
    replayPending = 1;
    ++stepReplays;
    gStory->ReplaySubmitted(replayType, RecordBytes(), recordLength);
}
