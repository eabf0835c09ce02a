/*
 * Turns a menu sound index into a sound event through whichever of two tables was selected last.
 * Until MSOUND_SelectTable has picked one, MSOUND_Play stays silent.
 */
#include "cmn/ingame_ui/msound.h"

#include "cmn/audio/soundevent.h"

namespace {

constexpr MsoundEntry kNone = {-1, 0, 0};

// The position is the index. An entry left out would be zeroed and play event 0, so gaps are
// spelled out as kNone.
constexpr MsoundEntry kFrontEnd[MSOUND_ENTRIES] = {
    {1, 0, 0}, {5, 0, 0}, kNone,     kNone,     kNone, {11, 0, 0}, {0, 1, 50}, {9, 0, 0},
    {0, 0, 0}, {4, 0, 0}, {3, 0, 0}, kNone,     kNone, kNone,      kNone,      {6, 0, 0},
    {2, 0, 0}, {2, 0, 0}, {8, 1, 0}, {8, 1, 1}, kNone, kNone,      kNone,
};

constexpr MsoundEntry kMatch[MSOUND_ENTRIES] = {
    {71, 0, 0},    {71, 0, 0}, {72, 0, 0},   kNone,      {71, 0, 0}, {71, 0, 0},
    {1001, 1, 50}, {71, 0, 0}, {1001, 0, 0}, {69, 0, 0}, {71, 0, 0}, kNone,
    kNone,         kNone,      kNone,        {70, 0, 0}, {68, 0, 0}, {68, 0, 0},
    {71, 1, 0},    {71, 1, 1}, {72, 0, 0},   {71, 0, 0}, {72, 0, 0},
};

const MsoundEntry* g_table = nullptr;

} // namespace

bool MSOUND_SelectTable(std::int32_t which) {
    g_table = which == 0 ? kFrontEnd : which == 1 ? kMatch : nullptr;
    return true;
}

void MSOUND_Play(std::int32_t index) {
    if (!g_table || index < 0 || index >= MSOUND_ENTRIES)
        return;
    const MsoundEntry& e = g_table[index];
    if (e.event == -1)
        return;
    // The front end's index 6, {0, 1, 50}, plays event 0 with a pointer to its 50.
    if (e.mode == 0)
        AUDIO_PlaySoundEvent(std::uint32_t(e.event), 0, nullptr);
    else if (e.mode == 1)
        AUDIO_PlaySoundEvent(std::uint32_t(e.event), 1, &e.value);
}
