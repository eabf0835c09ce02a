// The commentary's speech banks and its speech switch.
#pragma once

// Tokens reach the speech scheduler only while speech is enabled.
void PBP_SetSpeechEnabled(bool enabled);
bool PBP_SpeechEnabled();
// Loads the speech banks of the front end (frontend true) or of a match; true when loaded.
bool PBP_LoadSpeechBanks(bool frontend);
void PBP_UnloadSpeechBanks();
bool PBP_SpeechBanksLoaded();
// Clears the once-per-game line flags.
void PBP_ResetOncePerGameFlags();
