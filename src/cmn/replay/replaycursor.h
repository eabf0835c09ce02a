// Playback cursors over the frame store: a range of frames played forward
// at a speed each render frame (30 frames a second of real time at speed
// 100, at most ten frames a render frame), stepped and scrubbed by hand, and
// the eight pinned clips, cursors whose frames the store keeps until the
// clip is released.
#pragma once

#include "lib/platform/threads/timesource.h"

#include <cstdint>

class DataManager;
class DataProviderManager;

class ReplayCursor {
public:
    virtual ~ReplayCursor() = default;
    // The store and providers played, and the real-time clock read.
    void Attach(DataManager* store, DataProviderManager* providers, CTimeSource* clock);

    bool SetRange(std::int32_t from, std::int32_t to, float speed);
    void SetAt(std::int32_t time);
    void SetEnd(std::int32_t time);
    void Jump(std::int32_t count);
    void Seek(std::int32_t time);
    virtual void StepBack(std::int32_t count);
    void StepForward(std::int32_t count);
    void Refresh();
    // One render frame of playing; returns false when the end was reached
    // (the caller pauses).
    bool Tick(bool paused);
    // Hundredths of a frame: true when this render frame's advance is done.
    bool Advance(std::int32_t hundredths);
    float Speed() const;
    std::int32_t Position() const;
    void RestartTimer();

    std::uint32_t start = 0, end = 0, current = 0, next = 0;
    float speed = 100;
    bool hasCurve = false;
    float curve[4] = {}; // cubic in the elapsed 120ths of a second
    std::int32_t timerStart = 0, timerLast = 0;
    std::int32_t lastDelivered = -1; // time of the last frame delivered, -1 after a mode change
    std::int32_t fraction = 0;       // hundredths of a frame, 0..99

protected:
    std::uint32_t After(std::uint32_t frame) const; // the next frame, never the head
    void SetNextFromCurrent();
    DataManager* store_ = nullptr;
    DataProviderManager* providers_ = nullptr;
    CTimeSource* clock_ = nullptr;
};

using ReplayReleaseFn = void (*)(std::int32_t id);

class PinnedClip : public ReplayCursor {
public:
    // Only inside the clip's own frames.
    void StepBack(std::int32_t count) override;
    // Unpins, calls the release callback with the id once, frees the slot.
    void Release();
    bool Active() const { return flags & 1; }
    std::int32_t Id() const { return std::int32_t((flags >> 1) & 0x3FF); }
    std::int32_t ExtraFrames() const { return std::int32_t((flags >> 11) & 0xFF); }

    ReplayReleaseFn release = nullptr;
    std::uint32_t mask = 0;  // 1 << slot
    std::uint32_t flags = 0; // bit 0 active, 1-10 id, 11-18 frames still to add
};

class PinnedReplayManager {
public:
    static constexpr int kClips = 8;
    void Attach(DataManager* store, DataProviderManager* providers, CTimeSource* clock);
    // A clip of [from, to] that grows by extra ticks, or null (see CReplay::PinClip).
    PinnedClip* Pin(std::int32_t from, std::int32_t to, ReplayReleaseFn release, std::int32_t id,
                    std::int32_t extra);
    void Update(std::uint32_t lastCommitted);
    void ReleaseFrom(std::int32_t time);
    void ReleaseAll();
    PinnedClip& Clip(int i) { return clips_[i]; }

private:
    PinnedClip clips_[kClips];
    DataManager* store_ = nullptr;
};
