#include "lib/anim/player_banks.h"

#include "lib/platform/memory/heap.h"

#include <cstring>

namespace {

constexpr std::uint32_t kAnimHeap = 0x401;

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
constexpr Run kExpressionRuns[] = {{0, 4},  {1, 11}, {3, 8},  {17, 9}, {20, 5}, {31, 12},
                                   {34, 2}, {49, 6}, {56, 7}, {62, 3}, {83, 1}, {91, 10}};

// Hand grips by value 0..22 (left, right); 0 = none.
constexpr int kGrips[23][2] = {{8, 26},  {1, 19},  {3, 21},  {9, 27}, {0, 0},   {0, 0},
                               {6, 24},  {0, 0},   {10, 28}, {4, 22}, {17, 35}, {12, 30},
                               {16, 34}, {18, 36}, {0, 0},   {0, 0},  {0, 0},   {2, 20},
                               {11, 29}, {0, 0},   {0, 0},   {0, 0},  {0, 0}};
constexpr std::int32_t kHeldGrip = 39;
constexpr int kHeldGripIndex[2] = {5, 23};

int Grip(std::int32_t value, int hand) {
    if (value == kHeldGrip)
        return kHeldGripIndex[hand];
    return value >= 0 && value < 23 ? kGrips[value][hand] : 0;
}

} // namespace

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

void CAnimNameMap::Release() {
    if (owned_)
        HEAP_free(entries_);
    owned_ = 0;
    count_ = 0;
    entries_ = nullptr;
}

void CAnimNameMap::SetFromFile(char* buffer, std::uint32_t size, int wanted) {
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
    const float nudged = value + 0.0001f;
    // Out-of-range values saturate instead of overflowing the conversion.
    std::int32_t v = 0;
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
    for (const Run& run : kExpressionRuns)
        if (value >= run.first)
            index = run.index;
    return index;
}

int HANDANIM_MapLeft(std::int32_t high, std::int32_t low) {
    if (high != 16 && high != 18 && high != 20)
        return 0;
    return Grip(high == 16 ? kHeldGrip : low, 0);
}

int HANDANIM_MapRight(std::int32_t high, std::int32_t low) {
    if (high != 15 && high != 19 && high != 21)
        return 0;
    return Grip(high == 15 ? kHeldGrip : low, 1);
}
