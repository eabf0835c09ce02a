// The commentary's speech banks and its speech switch.
#pragma once

#include <cstdint>

// One row of a channel's bank table.
struct SpeechBankEntry {
    const std::uint8_t* table; // the sample table, null when the key was not found
    std::int32_t index;        // the scheduler's table index, -1 when none
    std::int32_t offset;       // the audio's offset in the channel's .BIG file
    const char* user;          // the user index's data file, null for the built-in one
};

// The bank table row of a play-by-play table index; null when none.
const SpeechBankEntry* PBP_FindTableEntry(std::int32_t index);
// The two identification bytes of the play-by-play line bank; -1 when closed.
std::int32_t PBP_GetSpeechBank();
std::int32_t PBP_GetSpeechIndex();

// Tokens reach the speech scheduler only while speech is enabled.
void PBP_SetSpeechEnabled(bool enabled);
bool PBP_SpeechEnabled();
// Loads the speech banks of the front end (frontend true) or of a match; true when loaded.
bool PBP_LoadSpeechBanks(bool frontend);
void PBP_UnloadSpeechBanks();
bool PBP_SpeechBanksLoaded();
// Clears the once-per-game line flags.
void PBP_ResetOncePerGameFlags();
