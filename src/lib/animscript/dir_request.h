// A directed play request: one complete playing of a directed script with
// every random choice resolved and every animation request built, so that
// the same scene can be started again exactly.
#pragma once

#include "lib/animscript/script_alloc.h"
#include "lib/animscript/script_player.h"

#include <cstddef>
#include <cstdint>

class CAnimBankData;
class CDirScriptPlayer;

class CDirPlayRequest {
public:
    static constexpr std::uint32_t kScript = 1;             // script and entity arrays set
    static constexpr std::uint32_t kLists = 0x10;           // request lists built
    static constexpr std::uint32_t kEntityRequests = 0x100; // entity requests built

    CDirPlayRequest() = default;
    // Deep: lists, player arrays and entity requests, with a reference added
    // to every script.
    CDirPlayRequest(const CDirPlayRequest& other);
    CDirPlayRequest& operator=(const CDirPlayRequest&) = delete;
    ~CDirPlayRequest();

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* memory);

    void SetEntities(int slotCount, CAnimScriptEntityPlayer* const* slots, int globalCount,
                     CAnimScriptEntityPlayer* const* globals);
    // Two lists of `shots` empty requests.
    bool BuildLists(int shots);
    // Gives back every request's script (unloading it now), frees the lists,
    // player arrays, entity requests and both entity-array copies.
    void Clear();

    int SequenceCount() const;
    int VariantCount(int sequence) const;
    // Writes the chosen variant into the category's sequence record.
    void SetVariant(int sequence, int variant);
    // The variant the request plays in the sequence, -1 when none.
    int Variant(int sequence) const {
        return sequence >= 0 && std::size_t(sequence) < variants_.size()
                   ? variants_[std::size_t(sequence)]
                   : -1;
    }
    bool HasSecondScript(int shot) const;
    // The category and index of shot n's first or second script; false when
    // there is no such shot.
    bool ShotScript(int shot, bool second, int* category, int* index) const;
    int ScriptId(int shot) const;
    int ScriptName(int shot, char* buffer) const;

    std::uint32_t Flags() const { return flags_; }
    int ShotCount() const { return shotCount_; }
    DSCRIPT_HEADER* Script() const { return script_; }
    const ANIMSCRIPT_REQUEST_LIST& List(int player) const { return lists_[player]; }
    int SlotCount() const { return static_cast<int>(slots_.size()); }
    int GlobalCount() const { return static_cast<int>(globals_.size()); }
    CAnimScriptEntityPlayer* const* Slots() const { return slots_.data(); }
    CAnimScriptEntityPlayer* const* Globals() const { return globals_.data(); }

private:
    friend class CDirScriptPlayer;

    // The shot record of shot n in play order.
    std::uint8_t* Shot(int n) const;
    void FreeList(ANIMSCRIPT_REQUEST_LIST& list);

    int shotCount_ = 0;
    DSCRIPT_HEADER* script_ = nullptr;
    CAnimBankData* bank_ = nullptr;
    ANIMSCRIPT_REQUEST_LIST lists_[2];
    std::uint32_t flags_ = 0;
    animscript::Table<CAnimScriptEntityPlayer*> globals_;
    animscript::Table<CAnimScriptEntityPlayer*> slots_;
    // The variant chosen for each sequence: the category records are shared
    // with every other play, so a replay puts its choices back.
    animscript::Table<std::int16_t> variants_;
};
