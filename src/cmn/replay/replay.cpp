#include "cmn/replay/replay.h"

#include "cmn/ai/flowstate.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/replay/actorctrl.h"
#include "cmn/shell/gametimer.h"
#include "lib/platform/memory/mem.h"

namespace {

struct ReplayState {
    DataManager store;
    DataProviderManager providers;
    ReplayCursor* saved = nullptr;
    ReplayCursor main;
    ReplayCursor* current = &main;
    PinnedReplayManager pins;
    std::int32_t mode = 0;
    std::uint32_t flags = 0; // bit 0 loaded from a highlight; bits 1-4 the pool
    bool timeSaved = false;  // the live simulation time waits in the game timer
    bool ready = false;
    bool recording = true;
    CTimeSource* clock = nullptr;
    const CMilestone* milestone = nullptr; // whose restores were counted
    std::int32_t restoresSeen = 0;
    std::int32_t restartSeen = 0; // the match flow's restart serial
};
ReplayState gReplay;

std::uint32_t Pool() {
    return (gReplay.flags >> 1) & 0xF;
}

CTimeSource* Clock() {
    return gReplay.clock ? gReplay.clock : &g_ZRVTimer.m_ms;
}

// Tests forget the heaps between runs: the replay memory goes with them.
class ReplayMemory final : public IMemResetListener {
public:
    void OnMemReset() override {
        gReplay.providers.Forget();
        gReplay.store.Forget();
        CReplay::Shutdown();
    }
};
ReplayMemory gMemory;
bool gListening = false;

void AttachCursors() {
    gReplay.main.Attach(&gReplay.store, &gReplay.providers, Clock());
    gReplay.pins.Attach(&gReplay.store, &gReplay.providers, Clock());
}

} // namespace

void REPLAY_AdoptHighlight(DataManager& store, const HighlightProviderRecord* providers);

std::int32_t CReplay::GetMode() {
    return gReplay.mode;
}

std::int32_t CReplay::SetMode(std::int32_t mode) {
    const std::int32_t previous = gReplay.mode;
    if (mode < 0 || mode > 5)
        return previous;
    if (mode == 0 || mode == 2 || mode == 3) {
        gReplay.current = &gReplay.main;
        gReplay.mode = mode;
        return previous;
    }
    if (mode == 1) {
        if (previous >= 2 && previous <= 5) {
            if (gReplay.saved) {
                gReplay.current = gReplay.saved;
                gReplay.saved = nullptr;
            }
            if (gReplay.timeSaved) {
                g_ZRVTimer.RestoreSimTime();
                gReplay.timeSaved = false;
            }
            g_ZRVTimer.m_replay = 0;
            gReplay.providers.Notify(1);
            gReplay.current->lastDelivered = -1;
        }
        gReplay.mode = 1;
        return previous;
    }
    if (mode == 4 && gReplay.current != &gReplay.main) {
        gReplay.saved = gReplay.current;
        gReplay.current = &gReplay.main;
    }
    if (previous == 2) {
        gReplay.mode = mode;
        return previous;
    }
    // Only the first entry keeps the live time: a second one (user replay to
    // automatic) would otherwise save a replay time as the live one.
    if (!gReplay.timeSaved) {
        g_ZRVTimer.SaveSimTime();
        gReplay.timeSaved = true;
    }
    g_ZRVTimer.m_replay = 2;
    gReplay.providers.Notify(mode);
    gReplay.current->lastDelivered = -1;
    gReplay.mode = mode;
    return previous;
}

void CReplay::Init(std::int32_t requested, std::int32_t hold, float pinLimit) {
    if (!gListening) {
        MEM_addresetlistener(&gMemory);
        gListening = true;
    }
    gReplay.flags = (gReplay.flags & 1u) | (std::uint32_t(MP_REPLAY) << 1);
    if (!(gReplay.flags & 1u)) {
        // Only a loaded highlight outlives a match: anything else starts empty.
        gReplay.pins.ReleaseAll();
        gReplay.providers.Release();
        gReplay.store.Release();
    }
    if (!gReplay.store.Exists())
        gReplay.store.Create(Pool(), hold, requested, pinLimit);
    if (!gReplay.providers.Exists())
        gReplay.providers.Create(Pool(), &gReplay.store, false);
    gReplay.main = ReplayCursor();
    gReplay.pins = PinnedReplayManager();
    AttachCursors();
    gReplay.saved = nullptr;
    gReplay.current = &gReplay.main;
    gReplay.mode = 0;
    gReplay.timeSaved = false;
    gReplay.restartSeen = g_GameFlow.restartserial;
}

void CReplay::Ready() {
    SetMode(1);
    gReplay.mode = 1;
    gReplay.store.Ready();
    gReplay.ready = true;
}

bool CReplay::IsReady() {
    return gReplay.ready;
}

void CReplay::EndTick() {
    if (gReplay.mode != 1 || !gReplay.recording || (gReplay.flags & 1u) ||
        gReplay.store.BufferCount() == 0)
        return;
    gReplay.providers.EndFrame(g_ZRVTimer.m_sim.GetRaw());
    gReplay.pins.Update(gReplay.store.Last());
}

void CReplay::Reset() {
    SetMode(1);
    if (gReplay.flags & 1u)
        return; // a loaded highlight's store is played, never recorded on
    gReplay.store.Reset();
    gReplay.providers.ResetSubmission();
    gReplay.pins.ReleaseAll();
    gReplay.saved = nullptr;
}

void CReplay::Rewind(std::int32_t time) {
    if (gReplay.flags & 1u)
        return;
    gReplay.pins.ReleaseFrom(time);
    gReplay.store.TruncateTo(time);
    gReplay.providers.ResetSubmission();
}

void CReplay::PlayRange(std::int32_t from, std::int32_t to, float speed) {
    if (from >= to || !gReplay.main.SetRange(from, to, speed))
        return;
    gReplay.current = &gReplay.main;
    if (gReplay.mode != 5)
        SetMode(5);
}

void CReplay::PlayCursor(ReplayCursor* cursor) {
    if (!cursor)
        return;
    cursor->fraction = 0;
    gReplay.current = cursor;
    if (gReplay.mode != 5)
        SetMode(5);
    cursor->RestartTimer();
}

PinnedClip* CReplay::PinClip(std::int32_t from, std::int32_t to, ReplayReleaseFn release,
                             std::int32_t id, std::int32_t extra) {
    return gReplay.pins.Pin(from, to, release, id, extra);
}

void CReplay::FrameTick() {
    if (gReplay.mode < 2 || !gReplay.current)
        return;
    // Paused, or a user replay placed but not yet playing: nothing moves.
    const bool still = gReplay.mode == 2 || gReplay.mode == 3;
    if (!gReplay.current->Tick(still) && gReplay.mode != 2)
        SetMode(2);
}

bool CReplay::HighlightLoaded() {
    return gReplay.flags & 1u;
}

void CReplay::Shutdown() {
    REPLAY_ReleaseActorControllers();
    gReplay.pins.ReleaseAll();
    gReplay.providers.Release();
    gReplay.store.Release();
    gReplay.main = ReplayCursor();
    gReplay.pins = PinnedReplayManager();
    gReplay.saved = nullptr;
    gReplay.current = &gReplay.main;
    gReplay.mode = 0;
    gReplay.flags &= ~1u;
    gReplay.timeSaved = false;
    gReplay.ready = false;
}

void CReplay::SetRecording(bool on) {
    gReplay.recording = on;
}

void CReplay::SetClock(CTimeSource* clock) {
    gReplay.clock = clock;
    AttachCursors();
}

CTimeSource* CReplay::RealClock() {
    return Clock();
}

CReplay::Clip CReplay::ClipSpan(const PinnedClip* clip) {
    const DataManager& store = gReplay.store;
    if (!clip || !clip->Active() || !store.Exists() ||
        clip->start >= std::uint32_t(store.Count()) || clip->end >= std::uint32_t(store.Count()))
        return {false, 0, 0};
    return {true, store.Frame(clip->start).Time(), store.Frame(clip->end).Time()};
}

DataManager& CReplay::Store() {
    return gReplay.store;
}
DataProviderManager& CReplay::Providers() {
    return gReplay.providers;
}
ReplayCursor& CReplay::Main() {
    return gReplay.main;
}
ReplayCursor* CReplay::Current() {
    return gReplay.current;
}
PinnedReplayManager& CReplay::Pins() {
    return gReplay.pins;
}

void REPLAY_InitForMatch() {
    CReplay::Init(CReplay::kRequestedBytes, 0, CReplay::kPinLimit);
    REPLAY_RegisterMatchProviders();
}

void REPLAY_Ready() {
    CReplay::Ready();
}

bool REPLAY_IsReady() {
    return CReplay::IsReady();
}

void REPLAY_PreTick() {
    // The match restarted: play starts afresh with an empty recording.
    if (g_GameFlow.restartserial != gReplay.restartSeen) {
        gReplay.restartSeen = g_GameFlow.restartserial;
        if (gReplay.mode != 0)
            CReplay::Reset();
    }
    // A restore served just before this step set the simulation clock back
    // to the snapshot's time: frames and clips from the abandoned timeline go.
    const CMilestone* milestone = CMilestone::Get();
    const CMilestone* seen = gReplay.milestone;
    const std::int32_t restores = milestone ? milestone->RestoreCount() : 0;
    gReplay.milestone = milestone;
    if (milestone == seen && restores != gReplay.restoresSeen)
        CReplay::Rewind(g_ZRVTimer.m_sim.GetRaw());
    gReplay.restoresSeen = restores;
}

void REPLAY_RecordTick() {
    CReplay::EndTick();
}

// Playback ticks move nothing simulated; the cursor plays in the frame step.
void REPLAY_PlayerStep() {}

void REPLAY_RecorderFrame() {
    CReplay::FrameTick();
}

// A checked highlight becomes the replay data: the store moves in whole, the
// providers are found again by name when the match registers them.
void REPLAY_AdoptHighlight(DataManager& store, const HighlightProviderRecord* providers) {
    CReplay::Shutdown();
    gReplay.store = store;
    store = DataManager(); // ownership moved: nothing of it is released twice
    gReplay.flags = (std::uint32_t(MP_REPLAY) << 1) | 1u;
    gReplay.providers.Create(Pool(), &gReplay.store, true);
    gReplay.providers.LoadProviders(providers);
    AttachCursors();
}
