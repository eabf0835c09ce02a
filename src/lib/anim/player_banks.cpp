/*
 * Binds animation banks to lists of names, so that an animation can be fetched by number, and
 * turns event names and values into channels and table indexes. Three static bindings, for player,
 * face and hands, share the same templates: LoadFiles reads and checks two files, Bind builds a
 * table over them, Entry reads a row and Unbind takes everything down. A player load also passes
 * on a flag code found in the bank. A new load or a release deletes the bound set, so rows fetched
 * earlier must not be kept past it.
 */
#include "lib/anim/player_banks.h"

#include "lib/anim/anim_events.h"
#include "lib/anim/bank_set.h"
#include "lib/anim/player_request.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/heap.h"
#include "lib/zqgl/anim/bank.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t kAnimHeap = 0x401;

// The position here is the channel number that ANIMEVENT_ChannelOf returns, so moving a name
// changes its channel. "event.Phase" has to stay last.
constexpr const char* kEventNames[kGameEventNames] = {
    "event.SFX",      "event.PLAYER",   "event.SKATE",      "event.FACEANIM",
    "event.FACEEXPR", "event.ARENA",    "event.AI",         "event.DITTY",
    "event.NAVI",     "event.OVERLAY",  "event.AUDMISC",    "event.ACTOR",
    "event.AMBIENCE", "event.SHOWBENC", "event.TRANSITION", "event.KORT_GAME_EVENT_SFX",
    "event.CAMERA",   "event.Phase"};

// Facial expressions: the first value of each run and its expression.
struct Run {
    std::int32_t first;
    int index;
};
// Keep the runs in ascending order: each lasts until the next begins, and FACEEXPR_MapValue takes
// the last one that has started.
constexpr Run kExpressionRuns[] = {{0, 4},  {1, 11}, {3, 8},  {17, 9}, {20, 5}, {31, 12},
                                   {34, 2}, {49, 6}, {56, 7}, {62, 3}, {83, 1}, {91, 10}};

// Hand grips by value 0..22 (left, right); 0 = none.
constexpr int kGrips[23][2] = {{8, 26},  {1, 19},  {3, 21},  {9, 27}, {0, 0},   {0, 0},
                               {6, 24},  {0, 0},   {10, 28}, {4, 22}, {17, 35}, {12, 30},
                               {16, 34}, {18, 36}, {0, 0},   {0, 0},  {0, 0},   {2, 20},
                               {11, 29}, {0, 0},   {0, 0},   {0, 0},  {0, 0}};
// Outside the 0..22 of kGrips, so it has its own pair. As in the table's filled pairs, right is
// left plus 18.
constexpr std::int32_t kHeldGrip = 39;
constexpr int kHeldGripIndex[2] = {5, 23};

// Hand 0 is left, 1 is right. Value 8 gives 10 or 28, value 39 gives 5 or 23, and a value outside
// the table gives 0.
int Grip(std::int32_t value, int hand) {
    if (value == kHeldGrip)
        return kHeldGripIndex[hand];
    return value >= 0 && value < 23 ? kGrips[value][hand] : 0;
}

} // namespace

// Release runs first, so entries must not be the buffer this map already owns. A null list or a
// count of zero or less leaves both fields empty, which lets Entry rely on the count alone.
void CAnimNameMap::Set(int count, char* entries) {
    Release();
    count_ = entries && count > 0 ? count : 0;
    entries_ = count_ ? entries : nullptr;
}

bool CAnimNameMap::Allocate(int count) {
    Release();
    if (count <= 0)
        return true;
    entries_ = static_cast<char*>(HEAP_alloc("CAnimNameMap", count * kNameBytes, kAnimHeap));
    if (!entries_)
        return false;
    std::memset(entries_, 0, std::size_t(count) * kNameBytes);
    owned_ = 1;
    count_ = count;
    return true;
}

// Borrowed entries are just forgotten. Resetting the flag keeps a second call, such as the
// destructor's, from freeing an owned block again.
void CAnimNameMap::Release() {
    if (owned_)
        HEAP_free(entries_);
    owned_ = 0;
    count_ = 0;
    entries_ = nullptr;
}

void CAnimNameMap::SetFromFile(char* buffer, std::uint32_t size, int wanted) {
    // The division drops a partial entry at the end: 100 bytes hold 4 names, so asking for 13
    // yields 4.
    const std::uint32_t whole = size / kNameBytes;
    Set(wanted < 0 ? 0 : std::uint32_t(wanted) < whole ? wanted : int(whole), buffer);
}

const char* ANIMEVENT_Name(int index) {
    return index >= 0 && index < kGameEventNames ? kEventNames[index] : nullptr;
}

int ANIMEVENT_ChannelOf(const char* name) {
    if (!name)
        return -2;
    for (int i = 0; i < kGameEventNames; ++i)
        if (std::strcmp(name, kEventNames[i]) == 0)
            return i == kGameEventNames - 1 ? -1 : i;
    return -2;
}

void ANIMEVENT_Split(float value, std::int32_t* high, std::int32_t* low) {
    // The conversion truncates, so the nudge carries a value just under a whole number up to it:
    // 4.99995 becomes 5. The integer is then cut in half: 1310725 is 20 * 65536 + 5 and gives high
    // 20, low 5.
    const float nudged = value + 0.0001f;
    // Out-of-range values saturate instead of overflowing the conversion.
    std::int32_t v = 0;
    // The limit is the largest float below 2^31. NaN fails all three tests and leaves v at 0.
    if (nudged >= 2147483520.0f)
        v = 0x7FFFFFFF;
    else if (nudged <= -2147483520.0f)
        v = std::int32_t(0x80000000u);
    else if (nudged == nudged)
        v = std::int32_t(nudged);
    *high = v >> 16;
    *low = v & 0xFFFF;
}

int FACEANIM_MapValue(std::int32_t value) {
    return value >= 1 && value <= 54 ? value : 0;
}

int FACEEXPR_MapValue(std::int32_t value) {
    if (value < 0 || value > 95)
        return 0;
    int index = 0;
    // There is no early exit, so the last run starting at or below the value wins. Value 18
    // matches the runs at 0, 1, 3 and 17 but not 20, and gets 9.
    for (const Run& run : kExpressionRuns)
        if (value >= run.first)
            index = run.index;
    return index;
}

// High 16 selects the held grip whatever low says, giving 5; 18 and 20 let low choose, so (18, 8)
// gives 10.
int HANDANIM_MapLeft(std::int32_t high, std::int32_t low) {
    if (high != 16 && high != 18 && high != 20)
        return 0;
    return Grip(high == 16 ? kHeldGrip : low, 0);
}

// Shares no high value with HANDANIM_MapLeft, so one pair sets at most one hand. High 15 gives 23,
// and (19, 8) gives 28.
int HANDANIM_MapRight(std::int32_t high, std::int32_t low) {
    if (high != 15 && high != 19 && high != 21)
        return 0;
    return Grip(high == 15 ? kHeldGrip : low, 1);
}

namespace {

// One bound bank set: the set, its name list and the list's buffer.
template <class Set> struct Binding {
    Set* set = nullptr;
    CAnimNameMap map;
    char* names = nullptr;
    // Set by LoadFiles once Bind has succeeded; buffers passed in by a caller stay the caller's.
    bool ownsNames = false;
    std::uint8_t* object = nullptr; // the set borrows it
    bool ownsObject = false;
    int count = 0;
};
Binding<CPlayerAnimBankSet> gPlayer;
Binding<CFaceExprBankSet> gFace;
Binding<CHandAnimBankSet> gHand;

// The set goes before the buffers because it borrows the object. Clearing the fields lets this run
// again on an empty binding.
template <class Set> void Unbind(Binding<Set>& b) {
    if (b.set) {
        b.set->Unload();
        b.set->Clear();
        delete b.set;
    }
    b.map.Release();
    if (b.ownsNames)
        HEAP_free(b.names);
    if (b.ownsObject)
        HEAP_free(b.object);
    b.object = nullptr;
    b.ownsObject = false;
    b.set = nullptr;
    b.names = nullptr;
    b.ownsNames = false;
    b.count = 0;
}

// The set over the object, the map over the names, the table over both.
template <class Set>
bool Bind(Binding<Set>& b, std::uint8_t* object, std::int32_t objectSize, char* names,
          std::uint32_t namesSize, int wanted) {
    Unbind(b);
    if (!object || !names)
        return false;
    b.set = new Set;
    // A negative size asks the heap, so the object must then be a heap block.
    const std::int32_t size = objectSize < 0 ? std::int32_t(HEAP_blocksize(object)) : objectSize;
    if (!b.set->LoadMemory(object, size)) {
        // The buffers are not recorded in b yet, so Unbind drops the set and map but leaves both
        // buffers to the caller.
        Unbind(b);
        return false;
    }
    b.map.SetFromFile(names, namesSize, wanted);
    if (!b.set->BuildTable(&b.map)) {
        Unbind(b);
        return false;
    }
    b.names = names;
    b.object = object;
    b.count = b.set->GetTableLength();
    return true;
}

template <class Set> const void* const* Entry(const Binding<Set>& b, int index) {
    return b.set ? b.set->GetEntry(index) : nullptr;
}

template <class Set>
bool LoadFiles(Binding<Set>& b, const char* who, const char* object, const char* nameList,
               int wanted) {
    auto* image = static_cast<std::uint8_t*>(FILELOC_load(object, 0x400));
    if (!image) {
        PRINT(PRINT_ALERT, "%s - cannot load \"%s\"\n", who, object);
        return false;
    }
    std::uint32_t namesSize = 0;
    auto* names = static_cast<char*>(FILELOC_load(nameList, 1, &namesSize));
    if (!names) {
        PRINT(PRINT_ALERT, "%s - cannot load \"%s\"\n", who, nameList);
        HEAP_free(image);
        return false;
    }
    // A name map holds whole 24-byte names, no more than the game reads.
    const std::uint32_t entry = CAnimNameMap::kNameBytes;
    // For the 37 hand names the largest accepted file is 888 bytes; 900 leaves a remainder of 12
    // and is refused.
    if (namesSize == 0 || namesSize % entry != 0 || namesSize / entry > std::uint32_t(wanted)) {
        char what[96];
        std::snprintf(what, sizeof what, "%u bytes, not 1 to %d names of %u bytes", namesSize,
                      wanted, entry);
        FILELOC_damaged(nameList, what);
        HEAP_free(image);
        HEAP_free(names);
        return false;
    }
    // A failed Bind has kept neither buffer, so both are freed here. After success Unbind frees
    // them.
    if (!Bind(b, image, -1, names, namesSize, wanted)) {
        FILELOC_damaged(object, "not an animation bank the name map can be bound to");
        HEAP_free(image);
        HEAP_free(names);
        return false;
    }
    b.ownsNames = b.ownsObject = true;
    // Every name of the map is an animation of the bank.
    for (int i = 0; i < int(namesSize / entry); ++i) {
        // An empty name may lack an animation; for the others the first slot of the row must be
        // filled.
        if (names[std::size_t(i) * entry] == '\0' || (Entry(b, i) && Entry(b, i)[0]))
            continue;
        char what[96];
        // An entry may fill its 24 bytes without a terminator, hence the limit of 23 characters.
        // The text is made before Unbind, which frees names.
        std::snprintf(what, sizeof what, "name %d (\"%.23s\") is not an animation of \"%s\"", i,
                      names + std::size_t(i) * entry, object);
        Unbind(b);
        FILELOC_damaged(nameList, what);
        return false;
    }
    // A map cut at a name's end leaves the last ids without an animation: a
    // match waits for ever on what they should play (the referee's drop at
    // the opening face-off among them). Reported; the ids it names still play.
    if (namesSize / entry < std::uint32_t(wanted)) {
        char what[96];
        std::snprintf(what, sizeof what, "names %u of the %d animations the game plays",
                      namesSize / entry, wanted);
        FILELOC_damaged(nameList, what);
    }
    return true;
}

// Needs a bound player set, so it runs only after a successful load. The code stays 0 when the
// first bank or the key is missing.
void HandFlagCode() {
    std::uint16_t code = 0;
    const CAnimBankHandle* first = gPlayer.set->GetHandle(0);
    if (!first || !ZQGLAnim::PropertyNames::FindKey(first->GetPropertyTable(), "zrvflags", &code))
        code = 0;
    gPlayer.set->flagCode = code;
    PLAYERANIM_SetFlagCode(code);
}

} // namespace

bool LoadPlayerBanksFrom(std::uint8_t* object, std::int32_t objectSize, char* names,
                         std::uint32_t namesSize) {
    if (!Bind(gPlayer, object, objectSize, names, namesSize, kPlayerBankNames))
        return false;
    HandFlagCode();
    return true;
}

bool LoadPlayerBanks(const char* object, const char* nameList) {
    if (!LoadFiles(gPlayer, "LoadPlayerBanks", object, nameList, kPlayerBankNames))
        return false;
    HandFlagCode();
    return true;
}

void ReleasePlayerBanks() {
    Unbind(gPlayer);
    // The code came from the bank's property table, so it is dropped along with the bank.
    PLAYERANIM_ForgetFlagCode();
}

CPlayerAnimBankSet* PLAYERBANK_GetSet() {
    return gPlayer.set;
}

const ZQGLAnim::AnimationBank* PLAYERBANK_GetBank() {
    const CAnimBankHandle* first = gPlayer.set ? gPlayer.set->GetHandle(0) : nullptr;
    return first ? first->GetBank() : nullptr;
}

int PLAYERBANK_GetCount() {
    return gPlayer.count;
}

const void* const* PLAYERBANK_GetAnimVector(int index) {
    return Entry(gPlayer, index);
}

int PLAYERBANK_IndexOfVector(const void* const* row) {
    const void* const* first = PLAYERBANK_GetAnimVector(0);
    if (!row || !first || row < first)
        return -1;
    // Rows are three pointers wide, so a distance of 12 from row 0 gives index 4, while 13 gives
    // -1. Fetching that row again confirms the pointer.
    const std::ptrdiff_t at = row - first;
    if (at % 3 != 0 || at / 3 >= gPlayer.count || PLAYERBANK_GetAnimVector(int(at / 3)) != row)
        return -1;
    return int(at / 3);
}

const void* PLAYERBANK_GetAnim(int index) {
    const void* const* row = PLAYERBANK_GetAnimVector(index);
    return row ? row[0] : nullptr;
}

bool LoadFacialExprBanks(const char* object, const char* nameList) {
    return LoadFiles(gFace, "LoadFacialExprBanks", object, nameList, kFaceExprNames);
}

bool LoadFacialExprBanksFrom(std::uint8_t* object, std::int32_t objectSize, char* names,
                             std::uint32_t namesSize) {
    return Bind(gFace, object, objectSize, names, namesSize, kFaceExprNames);
}

void ReleaseFacialExprBanks() {
    Unbind(gFace);
}

bool LoadHandAnimBanks(const char* object, const char* nameList) {
    return LoadFiles(gHand, "LoadHandAnimBanks", object, nameList, kHandAnimNames);
}

bool LoadHandAnimBanksFrom(std::uint8_t* object, std::int32_t objectSize, char* names,
                           std::uint32_t namesSize) {
    return Bind(gHand, object, objectSize, names, namesSize, kHandAnimNames);
}

void ReleaseHandAnimBanks() {
    Unbind(gHand);
}

// Gives the row, not the animation: its first slot can still be null, as for an empty name.
const void* const* FACEEXPR_GetAnim(int index) {
    return Entry(gFace, index);
}

const void* const* HANDANIM_GetAnim(int index) {
    return Entry(gHand, index);
}
