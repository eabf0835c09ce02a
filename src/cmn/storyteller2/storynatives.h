// The cue natives: before a director cue's script loads, the native of its
// number fills the slot's words from the presented cue's record, the match
// state and the presentation generator, so that one script shows different
// shots and captions. words: w0 the cue, w1 a commentary word, w2..w6 the
// variants. A native may replace the record (cue 32: the last goal's).
#pragma once

#include <cstdint>

void STORY_RunCueNative(std::int32_t* words, std::uint8_t* record, std::int32_t* length);
// The natives' remembered choices (cues 13 and 44, the check side) afresh.
void STORY_ResetNatives();
// The side bit the check choice drew (read by cue 80).
void STORY_SetCheckSide(std::int32_t side);
