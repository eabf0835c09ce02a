// Scripts, tracks and key frames: the key-framed animation of property blocks.
#pragma once

#include "lib/cmn/feng/fepool.h"

#include <cstdint>

class FEKey : public FENode {
public:
    void Release() override;
    void Clear();

    std::int32_t time = 0;       // ticks
    std::uint32_t value[4] = {}; // one int, one to four floats or an FEColor
};

// Keys in time order; a borrowing list uses another track's keys and never deletes them.
class FEKeyList {
public:
    FEKeyList() = default;
    FEKeyList(const FEKeyList&) = delete;
    FEKeyList& operator=(const FEKeyList&) = delete;
    ~FEKeyList();

    // With a list: drops its own keys and borrows; with null: an empty owning list.
    void Borrow(FEKeyList* other);
    // The first list along the borrowing links that owns its keys.
    const FEKeyList* Effective() const;
    FEKey* First() const { return static_cast<FEKey*>(Effective()->keys.head); }
    FEKey* Last() const { return static_cast<FEKey*>(Effective()->keys.tail); }
    // Appends a key to an owning list.
    void Append(FEKey* key) { keys.AddTail(key); }

    bool borrowed = false;
    FEKeyList* source = nullptr; // when borrowed
    FEList keys;                 // when owning
};

enum : std::uint8_t {
    FETrack_LoopMask = 0x7F,
    FETrack_Finished = 0x80,
};

enum FEInterpolation : std::uint8_t {
    FEI_Step = 0,
    FEI_Linear = 1,
    FEI_Relative = 3,
    FEI_RelativeIdle = 4,
};

class FETrack : public FEMemObject {
public:
    FETrack() = default;
    FETrack(const FETrack&) = delete;
    FETrack& operator=(const FETrack&) = delete;

    // Drops its keys, copies the header and base key, then borrows when the
    // other borrows, else copies the keys.
    void Copy(const FETrack& other);
    // The first key whose time is at least `time`, else the last; the base
    // key when there are none or the time is -1 or less.
    const FEKey* FindKey(std::int32_t time) const;
    // Writes the value at `time` (no finished handling).
    void Evaluate(std::int32_t time, void* destination) const;
    // Skips a finished track; marks a track without keys finished afterwards.
    void EvaluateActive(std::int32_t time, void* destination);

    std::uint8_t dataType = 0;
    std::uint8_t valueSize = 0;
    std::uint8_t interpolation = 0;
    std::uint8_t trackFlags = 0;  // loop mode 0 clamp, 1 wrap, 2 mirror; bit 7 finished
    std::int32_t trackLength = 0; // 24-bit signed ticks
    std::uint8_t wordOffset = 0;  // in the property block, in 32-bit words
    FEKey baseKey;                // added to every evaluated value; never linked
    FEKeyList keys;
};

struct FEEvent {
    std::uint32_t messageHash;
    std::int32_t target;
    std::int32_t time;
};

class FEScript : public FENode {
public:
    void Release() override;
    // Drops tracks, events and name; zero length, time and flags.
    void Clear();
    void SetName(const char* text);
    void SetTrackCount(std::uint32_t n);
    // Inserts a fresh track at `index`; returns it.
    FETrack* InsertTrack(std::uint32_t index);
    FETrack* FindTrack(std::uint32_t propertyId) const;
    // Copies everything but the chained script.
    void Copy(const FEScript& other, bool shareKeys);
    void SetEvents(const FEEvent* events, std::uint32_t count);
    bool Loops() const { return (flags & 3) == 1; }

    std::int32_t length = 0; // ticks
    std::int32_t time = 0;   // ticks since the start
    std::uint32_t flags = 0;
    FEScript* chained = nullptr;
    std::uint32_t chainedHash = 0; // while reading and for library instances
    std::uint32_t trackCount = 0;
    FETrack* tracks = nullptr;
    std::uint32_t eventCount = 0;
    FEEvent* events = nullptr; // sorted by time
    char* name = nullptr;
    std::uint32_t nameHash = 0;
};

constexpr std::uint32_t FE_InitHash = 0x001744B3; // "Init"

FEScript* FENG_NewScript();
FEKey* FENG_NewKey();
// Chunks in use by the pools (tests watch them come and go).
std::uint32_t FENG_ScriptChunkCount();
std::uint32_t FENG_KeyChunkCount();
