// The game's bindings of animation content: name lists that say which
// animation each game number means, the game's event names and their event
// channels, and the value maps of the face and hand listeners.
#pragma once

#include <cstdint>

// A list of 24-byte zero-padded names.
class CAnimNameMap {
public:
    static constexpr int kNameBytes = 24;

    CAnimNameMap() = default;
    ~CAnimNameMap() { Release(); }
    CAnimNameMap(const CAnimNameMap&) = delete;
    CAnimNameMap& operator=(const CAnimNameMap&) = delete;

    // Borrowed entries (freeing any owned ones first).
    void Set(int count, char* entries);
    // Owned, zeroed entries; false when they cannot be had.
    bool Allocate(int count);
    void Release();
    // A name-list file of `size` bytes holding `wanted` names: never more
    // names than whole entries in the bytes.
    void SetFromFile(char* buffer, std::uint32_t size, int wanted);

    int Count() const { return count_; }
    // Entry i (24 bytes, not always terminated), null outside the list.
    char* Entry(int i) const { return i >= 0 && i < count_ ? entries_ + i * kNameBytes : nullptr; }

private:
    std::uint8_t owned_ = 0;
    std::int32_t count_ = 0;
    char* entries_ = nullptr;
};

// The game's event names, in listener-table order; the last one, "event.Phase",
// goes to the phase handler instead of a channel.
constexpr int kGameEventNames = 18;
const char* ANIMEVENT_Name(int index);
// The event channel of a game event name; -1 for "event.Phase", -2 when the
// name is not one of the game's.
int ANIMEVENT_ChannelOf(const char* name);
// An event's float value as the (high, low) pair sent on its channel.
void ANIMEVENT_Split(float value, std::int32_t* high, std::int32_t* low);

// The listeners' value maps: a table index, 0 for none.
int FACEANIM_MapValue(std::int32_t value);
int FACEEXPR_MapValue(std::int32_t value);
// Hand grips from the player channel's pair; 0 when the pair is not for that hand.
int HANDANIM_MapLeft(std::int32_t high, std::int32_t low);
int HANDANIM_MapRight(std::int32_t high, std::int32_t low);

namespace ZQGLAnim {
struct AnimationBank;
}

// The player bank: its object (the first "AnimationBank" it holds) and its
// name list, three table entries per name (the name, its first "_r" turned
// into "_t", then its first "_t" turned into "_e"). False, with a report
// naming the file, when either file is missing or refused; nothing stays
// loaded then.
bool LoadPlayerBanks(const char* object, const char* nameList);
// The same from buffers the caller keeps (size -1: the heap block's size).
bool LoadPlayerBanksFrom(std::uint8_t* object, std::int32_t objectSize, char* names,
                         std::uint32_t namesSize);
void ReleasePlayerBanks();
const ZQGLAnim::AnimationBank* PLAYERBANK_GetBank();
class CPlayerAnimBankSet;
CPlayerAnimBankSet* PLAYERBANK_GetSet();
int PLAYERBANK_GetCount();
// The three entries of name `index`; null without a bank or outside the list.
const void* const* PLAYERBANK_GetAnimVector(int index);
// The index of a row that PLAYERBANK_GetAnimVector gave; -1 for any other pointer.
int PLAYERBANK_IndexOfVector(const void* const* row);
const void* PLAYERBANK_GetAnim(int index);
constexpr int kPlayerBankNames = 647;

// The facial-expression and hand banks: one table entry per name.
constexpr int kFaceExprNames = 13;
constexpr int kHandAnimNames = 37;
bool LoadFacialExprBanks(const char* object, const char* nameList);
bool LoadFacialExprBanksFrom(std::uint8_t* object, std::int32_t objectSize, char* names,
                             std::uint32_t namesSize);
void ReleaseFacialExprBanks();
bool LoadHandAnimBanks(const char* object, const char* nameList);
bool LoadHandAnimBanksFrom(std::uint8_t* object, std::int32_t objectSize, char* names,
                           std::uint32_t namesSize);
void ReleaseHandAnimBanks();
// The table entry (null outside the list or without a bank).
const void* const* FACEEXPR_GetAnim(int index);
const void* const* HANDANIM_GetAnim(int index);
