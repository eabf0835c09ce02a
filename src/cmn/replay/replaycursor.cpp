/*
 * Plays recorded frames back in real time by moving a cursor through the frame store and handing
 * each step to the data providers. Tick turns elapsed clock time into hundredths of a frame,
 * Advance carries these into frame steps, and the providers get the current frame, the next one
 * and the fraction between them. Pinned clips are cursors whose frames carry the clip's mask bit
 * in the store; their manager hands them out, extends and releases them. Attach comes first:
 * without a store Tick returns false and Pin returns null.
 */
#include "cmn/replay/replaycursor.h"

#include "cmn/replay/dataprovider.h"

namespace {
constexpr std::int32_t kMostHundredths = 1000; // ten frames a render frame
} // namespace

void ReplayCursor::Attach(DataManager* store, DataProviderManager* providers, CTimeSource* clock) {
    store_ = store;
    providers_ = providers;
    clock_ = clock;
}

// Returns the frame itself when nothing follows or the store's head comes next, so callers find
// the end of the recording by After(x) == x.
std::uint32_t ReplayCursor::After(std::uint32_t frame) const {
    if (!store_ || !store_->Exists() || frame >= std::uint32_t(store_->Count()))
        return frame;
    const std::uint32_t n = store_->Frame(frame).Next();
    return n == REPLAY_NOFRAME || n == store_->Head() ? frame : n;
}

void ReplayCursor::SetNextFromCurrent() {
    next = current == end ? end : After(current);
}

void ReplayCursor::RestartTimer() {
    timerStart = timerLast = clock_ ? clock_->GetRaw() : 0;
}

bool ReplayCursor::SetRange(std::int32_t from, std::int32_t to, float newSpeed) {
    if (!store_ || !store_->Exists() || from >= to)
        return false;
    const std::uint32_t first = store_->FindFrame(from, false);
    const std::uint32_t final = store_->FindFrame(to, false);
    // Times that resolve to one frame give nothing to play; the range is refused before the
    // cursor's old one is touched.
    if (store_->Empty() || store_->Frame(first).Time() >= store_->Frame(final).Time())
        return false;
    start = current = first;
    next = After(first);
    end = final;
    speed = newSpeed;
    hasCurve = false;
    fraction = 0;
    RestartTimer();
    return true;
}

void ReplayCursor::SetAt(std::int32_t time) {
    if (!store_ || !store_->Exists() || store_->Empty())
        return;
    start = current = time < 0 ? store_->Last() : store_->FindFrame(time, false);
    next = After(current);
}

void ReplayCursor::SetEnd(std::int32_t time) {
    if (!store_ || !store_->Exists() || store_->Empty())
        return;
    end = time < 0 ? store_->Last() : store_->FindFrame(time, false);
}

void ReplayCursor::Jump(std::int32_t count) {
    if (!store_ || !store_->Exists() || store_->Empty())
        return;
    start = current = store_->Oldest();
    for (std::int32_t i = 0; i < count && After(current) != current; ++i)
        current = After(current);
    next = After(current);
}

// Walks from start to the last frame not later than time: with frames at 100, 200 and 300, a seek
// to 250 stops at 200. Unlike the step methods it delivers nothing to the providers.
void ReplayCursor::Seek(std::int32_t time) {
    if (!store_ || !store_->Exists() || store_->Empty())
        return;
    current = start;
    for (std::int32_t steps = 0; steps < store_->Count() && current != end; ++steps) {
        const std::uint32_t n = After(current);
        if (n == current || store_->Frame(n).Time() > time)
            break;
        current = n;
    }
    SetNextFromCurrent();
}

void ReplayCursor::StepBack(std::int32_t count) {
    if (!store_ || !store_->Exists() || store_->Empty())
        return;
    for (std::int32_t i = 0; i < count && current != store_->Oldest(); ++i) {
        const std::uint32_t p = store_->Frame(current).Prev();
        if (p == REPLAY_NOFRAME || !store_->Frame(p).Valid())
            break;
        // The start moves back with the cursor, so Seek, which walks from start, can still reach
        // this frame.
        if (current == start)
            start = p;
        current = p;
    }
    SetNextFromCurrent();
    Refresh();
}

void ReplayCursor::StepForward(std::int32_t count) {
    if (!store_ || !store_->Exists() || store_->Empty())
        return;
    for (std::int32_t i = 0; i < count && After(current) != current; ++i)
        current = After(current);
    SetNextFromCurrent();
    Refresh();
}

void ReplayCursor::Refresh() {
    if (providers_)
        providers_->Playback(current, next, 1, true, fraction, true);
    if (store_ && store_->Exists() && current < std::uint32_t(store_->Count()))
        lastDelivered = store_->Frame(current).Time();
    // Without the restart, time that passed before the step would count as playback in the next
    // Tick.
    RestartTimer();
}

// Moves at most one frame a call; false asks for another call, which adds nothing while 100 or
// more is left. From fraction 30, 250 hundredths give 280, then 180 one frame on, then 80 two
// frames on.
bool ReplayCursor::Advance(std::int32_t hundredths) {
    if (fraction < 100)
        fraction += hundredths;
    if (fraction >= 100) {
        fraction -= 100;
        current = next;
        next = current == end ? current : After(current);
    }
    return fraction < 100 || current == end;
}

float ReplayCursor::Speed() const {
    if (!hasCurve)
        return speed;
    const std::int32_t rate = clock_ && clock_->m_unitspersecond > 0 ? clock_->m_unitspersecond : 1;
    // The curve is a cubic in 120ths of a second since the timer's start.
    const float t = float(timerLast - timerStart) / float(rate) * 120.0f;
    return ((curve[3] * t + curve[2]) * t + curve[1]) * t + curve[0];
}

// The tick that reaches end still returns true; the next one returns false, on which
// CReplay::FrameTick pauses.
bool ReplayCursor::Tick(bool paused) {
    if (!store_ || !store_->Exists() || current == end)
        return false;
    if (paused)
        return true;
    const std::int32_t now = clock_ ? clock_->GetRaw() : timerLast;
    const std::int32_t rate = clock_ && clock_->m_unitspersecond > 0 ? clock_->m_unitspersecond : 1;
    // Speed 100 plays 30 frames a second. With a clock of 1000 units a second, 20 units give q =
    // 60, and speed 50 makes that 30 hundredths.
    const std::int64_t q = std::int64_t(now - timerLast) * 3000 / rate;
    // Stored before Speed is called, because a curve is evaluated at timerLast.
    timerLast = now;
    std::int64_t h = static_cast<std::int64_t>(Speed() * float(q) * 0.01f);
    if (h < 0)
        return true;
    if (h > kMostHundredths)
        h = kMostHundredths;
    // From a fraction below 100 the capped step needs at most ten passes. Frames passed on the way
    // are delivered too, with done false.
    for (std::int32_t guard = 0; guard < 64; ++guard) {
        const bool done = Advance(std::int32_t(h));
        const std::int32_t time = store_->Frame(current).Time();
        const bool newFrame = time != lastDelivered;
        if (newFrame)
            lastDelivered = time;
        if (current != end && providers_)
            providers_->Playback(current, next, done, newFrame, fraction, false);
        if (done)
            break;
    }
    return true;
}

std::int32_t ReplayCursor::Position() const {
    if (!store_ || !store_->Exists())
        return 0;
    std::int32_t position = 0;
    for (std::uint32_t i = store_->Oldest();
         i != current && i != store_->Head() && i != REPLAY_NOFRAME && position < store_->Count();
         i = store_->Frame(i).Next())
        ++position;
    return position;
}

// Unlike the cursor's own StepBack, start stays fixed and the walk stops at a frame without this
// clip's pin.
void PinnedClip::StepBack(std::int32_t count) {
    if (!store_ || !store_->Exists())
        return;
    for (std::int32_t i = 0; i < count && current != start; ++i) {
        const std::uint32_t p = store_->Frame(current).Prev();
        if (p == REPLAY_NOFRAME || !(store_->Frame(p).Pins() & mask))
            break;
        current = p;
    }
    SetNextFromCurrent();
    Refresh();
}

void PinnedClip::Release() {
    if (!Active())
        return;
    if (store_)
        store_->Unpin(mask);
    // The id is packed in flags, so it is read before they are cleared. The slot is free and its
    // callback removed before the call, so a callback may pin a new clip here without losing the
    // new release function.
    const std::int32_t id = Id();
    flags = 0;
    if (ReplayReleaseFn callback = release) {
        release = nullptr;
        callback(id);
    }
}

void PinnedReplayManager::Attach(DataManager* store, DataProviderManager* providers,
                                 CTimeSource* clock) {
    store_ = store;
    for (int i = 0; i < kClips; ++i) {
        clips_[i].Attach(store, providers, clock);
        // One bit per clip lets several clips pin the same frame and release it independently.
        clips_[i].mask = 1u << i;
    }
}

PinnedClip* PinnedReplayManager::Pin(std::int32_t from, std::int32_t to, ReplayReleaseFn release,
                                     std::int32_t id, std::int32_t extra) {
    if (!store_ || !store_->Exists() || from >= to || store_->AllocatedBytes() <= 0)
        return nullptr;
    const std::int32_t cost = store_->UnpinnedBytes(from, to) +
                              static_cast<std::int32_t>(float(extra) * store_->AverageFrameSize());
    // Reaching the limit already refuses: at 0.75, with 1000000 bytes allocated and 600000 pinned,
    // a cost of 150000 is too much.
    if (float(cost + store_->PinnedBytes()) / float(store_->AllocatedBytes()) >= store_->PinLimit())
        return nullptr;
    for (PinnedClip& clip : clips_) {
        if (clip.Active() || !clip.SetRange(from, to, 100))
            continue;
        store_->PinRange(clip.mask, store_->Frame(clip.start).Time(),
                         store_->Frame(clip.end).Time());
        clip.release = release;
        // Bit 0 marks the clip active, bits 1-10 hold the id and bits 11-18 the extra frames: id 5
        // with 3 extra gives 1 + 10 + 6144 = 6155. Larger values are cut, so id 1025 comes back as
        // 1.
        clip.flags = 1u | (std::uint32_t(id) & 0x3FF) << 1 | (std::uint32_t(extra) & 0xFF) << 11;
        return &clip;
    }
    return nullptr;
}

void PinnedReplayManager::Update(std::uint32_t lastCommitted) {
    if (!store_ || !store_->Exists() || lastCommitted >= std::uint32_t(store_->Count()))
        return;
    for (PinnedClip& clip : clips_) {
        // A clip already ending at this frame is skipped, so one frame never uses up two of its
        // extra frames.
        if (!clip.Active() || clip.ExtraFrames() == 0 || clip.end == lastCommitted)
            continue;
        clip.flags = (clip.flags & ~(0xFFu << 11)) | std::uint32_t(clip.ExtraFrames() - 1) << 11;
        store_->PinFrame(clip.mask, lastCommitted);
        // A cursor resting on the old end follows it, so a clip that has played out stays at its
        // end.
        if (clip.current == clip.end)
            clip.current = lastCommitted;
        if (clip.next == clip.end)
            clip.next = lastCommitted;
        clip.end = lastCommitted;
    }
}

// A clip goes whole if its last frame is at or after time, even when it starts earlier.
// CReplay::Rewind calls this before truncating the store, while the end frames can still be read.
void PinnedReplayManager::ReleaseFrom(std::int32_t time) {
    if (!store_ || !store_->Exists())
        return;
    for (PinnedClip& clip : clips_)
        if (clip.Active() && store_->Frame(clip.end).Time() >= time)
            clip.Release();
}

void PinnedReplayManager::ReleaseAll() {
    for (PinnedClip& clip : clips_)
        clip.Release();
}
