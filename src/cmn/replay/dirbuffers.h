// The director's script buffers: the storyteller names up to two directed
// scripts ahead of time. Each claimed slot binds its roles to the actors of
// the game situation, builds its play request and starts loading the
// scripts' bundles, so the director can start it without waiting; while one
// plays, every bundle it lets go makes room to prefetch its next bundles,
// then the other slot's.
#pragma once

#include "lib/animscript/dir_request.h"

#include <cstdint>

// Seven words: category, set index, and the variant for the request's
// sequences 0 to 4 (further sequences take variant 0).
struct ScriptDescriptor {
    std::int32_t category = 0;
    std::int32_t index = 0;
    std::int32_t roles[5] = {};
};
static_assert(sizeof(ScriptDescriptor) == 28);

struct DirScriptSlot {
    ScriptDescriptor descriptor;
    std::uint8_t inUse = 0;
    CDirPlayRequest request;

    bool SameDescriptor(const ScriptDescriptor& d) const;
    void Fill(const ScriptDescriptor& d);
};

class DirScriptBufferManager {
public:
    static constexpr int kSlots = 2;

    // From the director's second init step and its shutdown.
    static DirScriptBufferManager* Create();
    static void Destroy();
    static DirScriptBufferManager* Get();

    // The slot holding the descriptor (filled when free), -1 when both hold
    // others.
    int Claim(const ScriptDescriptor& d);
    // The slot's request becomes the current one; true when the slot is in
    // use (the director then prepares its set).
    bool Activate(int slot);
    // True when the slot was in use; it is free afterwards.
    bool Release(int slot);
    // From the director's bundle release: the current request from sequence
    // `from`, then every other slot's from its start.
    void Prefetch(int from);

    const DirScriptSlot& Slot(int i) const { return slots_[i]; }
    const CDirPlayRequest* Current() const { return current_; }

    // Shared with the director's bundle release.
    std::int32_t releaseCounter = 0;
    std::uint8_t skip = 0;

private:
    DirScriptBufferManager() = default;
    DirScriptSlot slots_[kSlots];
    const CDirPlayRequest* current_ = nullptr;
};

// Starts loading, unheld, the bundles of the request's shots from `from` on
// (a shot's second script first); stops at the first the archive cannot
// take. Bundles already there are skipped.
void DIR_PrefetchRequest(const CDirPlayRequest& request, int from);
