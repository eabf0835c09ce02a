// Replay data providers: named sources of small records. A provider submits
// its records during a simulation tick (from its record callback after the
// tick, or as an event record at any time); the manager gathers the tick's
// records in a submission buffer and commits them as one frame. Recording
// reads the simulation and writes nothing back. During playback the manager
// decodes a frame pair and hands each provider its records: interpolated
// records with their partner in the next frame, event records once, when
// their frame is first reached.
#pragma once

#include "cmn/replay/datamanager.h"

#include <cstdint>

// What a provider's playback callback receives (one static instance).
struct ReplayPlaybackInfo {
    const std::uint8_t* aData; // the record in frame A
    std::int32_t aSize;
    std::int32_t aTag;
    std::int32_t aTime;        // frame A's replay time
    const std::uint8_t* bData; // its partner in frame B, or null
    std::int32_t bSize;
    std::int32_t bTag;
    std::int32_t bTime;
    std::int32_t fraction; // hundredths of the way from A to B, 0..99
    std::int32_t time;     // the current replay time
    std::int32_t flags;    // REPLAY_NEWFRAME | REPLAY_NOTLAST | REPLAY_SINGLESTEP
};
enum : std::int32_t {
    REPLAY_NEWFRAME = 1,   // frame A is reached for the first time: its events come
    REPLAY_NOTLAST = 2,    // more deliveries follow in this render frame
    REPLAY_SINGLESTEP = 4, // the cursor was moved by hand
};

// Record header bits (one little-endian word before each record).
constexpr std::uint32_t REPLAY_INTERPOLATED = 1u << 21;
constexpr std::uint32_t REPLAY_RecordHeader(std::uint32_t size, std::uint32_t index,
                                            bool interpolated, std::uint32_t tag) {
    return (size & 0xFFFF) | (index & 0x1F) << 16 | (interpolated ? REPLAY_INTERPOLATED : 0) |
           (tag & 0x3F) << 22;
}

using ReplayRecordFn = void (*)();
using ReplayPlaybackFn = void (*)(const ReplayPlaybackInfo* info);
using ReplayNotifyFn = void (*)(std::int32_t mode);

class DataProviderManager;

struct DataProvider {
    DataProviderManager* owner = nullptr;
    ReplayRecordFn record = nullptr;
    ReplayPlaybackFn playback = nullptr;
    ReplayNotifyFn notify = nullptr;
    char name[8] = {};      // the first 7 characters of the registered name
    std::int32_t index = 0; // 0..19, fixed

    void Submit(const void* data, std::int32_t size, std::int32_t tag);
};

// A provider as a highlight file stores it (28 bytes): the callbacks of the
// writer mean nothing to the reader, so they are stored as 0 and the record
// is found again by its name at its index.
struct HighlightProviderRecord {
    std::uint32_t owner;
    std::uint32_t record;
    std::uint32_t playback;
    std::uint32_t notify;
    char name[8];
    std::int32_t index;
};
static_assert(sizeof(HighlightProviderRecord) == 28);

class DataProviderManager {
public:
    static constexpr std::int32_t kCapacity = 20;
    static constexpr std::int32_t kSubmissionBytes = 4500;
    static constexpr std::int32_t kMaxRecords = 127;

    // loaded: the providers come from a highlight file and nothing records.
    bool Create(std::uint32_t pool, DataManager* store, bool loaded);
    void Release();
    void Forget() { submission_.Forget(), Release(); } // the heaps were forgotten
    bool Exists() const { return store_ != nullptr; }

    // The next entry, or null when all 20 are taken. With a loaded highlight
    // the entry of the same name takes the callbacks and nothing records.
    DataProvider* AddProvider(ReplayRecordFn record, ReplayPlaybackFn playback,
                              ReplayNotifyFn notify, const char* name);
    // A record that would overflow the frame (size, count or bytes) is dropped.
    void Submit(std::int32_t index, const void* data, std::int32_t size, std::int32_t tag);
    // The tick's frame at the recording time (replay units).
    void EndFrame(std::int32_t time);
    void Playback(std::uint32_t a, std::uint32_t b, std::int32_t last, bool newFrame,
                  std::int32_t fraction, bool single);
    void Notify(std::int32_t mode);
    void ResetSubmission();

    void WriteProviders(HighlightProviderRecord* out) const; // kCapacity records
    // Names from the file; an entry with a bad index or no name stays empty.
    void LoadProviders(const HighlightProviderRecord* in);

    std::int32_t Registered() const { return registered_; }
    bool Loaded() const { return loaded_; }
    const DataProvider& Provider(std::int32_t i) const { return providers_[i]; }
    std::int32_t Running() const { return running_; }
    std::int32_t Pending() const { return submission_.writeOffset; }
    static const ReplayPlaybackInfo& Info();

private:
    DataManager* store_ = nullptr;
    DataProvider providers_[kCapacity];
    DataBuffer submission_;
    std::int32_t registered_ = 0;
    std::int32_t running_ = -1;
    bool loaded_ = false;
};
