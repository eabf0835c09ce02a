// The commentary's speech files, spoken: for the play-by-play, the rink
// announcer, the rule calls of the player-name channel and the Swedish,
// Finnish and French local-language announcers, a line bank with
// one line per key those speakers are asked for, an index of sample tables
// and the audio file of their recordings. The play-by-play and the rink
// announcer say the generated players' and teams' names (the index's
// kinds 1 and 3, and 5 and 1), the local announcers the teams' (kind 1); the
// play-by-play also says the built-in first names (kind 3) and the custom
// teams' cities (kind 4) that the creation pages preview. Each table holds one
// phrase, rendered by the espeak-ng library (at content-build time only) in the speaker's own
// voice, level-pitched so that the voice has a steady signature a listener can find; each recording
// is a mono 16-bit PCM stream file. One library version writes the same bytes every time.
#pragma once

#include "sndwrite/sndwrite.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sndc {

struct SpeechChannelFiles {
    std::string speaker;  // "pbp", "rink", "rulecall", "swedish", "finnish" or "french"
    float hz = 0;         // the voice's signature: a harmonic of its level pitch
    float pitch = 0;      // that level pitch
    int milliseconds = 0; // the longest recording
    int channel = 0;      // the scheduler's speech channel
    std::uint8_t bankNumber = 0, indexNumber = 0;
    std::vector<std::uint16_t> lines; // every line key the speaker is asked for
    std::vector<int> lineTable;       // the table (phrase) of each line
    std::vector<std::string> phrases; // table t speaks phrases[t]
    // The spoken jersey numbers 1..numbers: tables of this key, each with its
    // number as the sub-key (kind 4 of the index, numbers 0..numbers - 1);
    // 0 and 0 for a speaker without them.
    std::uint16_t numberTable = 0;
    int numbers = 0;
    // The table keys of the spoken player and team names (each a table whose
    // sub-key is the word or speech id it says); 0 for a speaker without.
    std::uint16_t playerNameTable = 0, teamNameTable = 0;
    std::string bank, index, big; // tree paths
    sndwrite::Bytes bankBytes, indexBytes, bigBytes;
};

inline constexpr int kSpeechRate = 22050;

// The speakers' files, in the order play-by-play, rink, rule calls, then
// the local announcers Swedish, Finnish and French (one channel: the
// "Language ID" setting picks whose files it opens).
// Throws std::runtime_error when the synthesiser cannot start. Without
// builtInNames the play-by-play leaves out the creation pages' names and
// cities (its lines and phrases stay the same).
std::vector<SpeechChannelFiles> WriteSpeech(bool builtInNames = true);

} // namespace sndc
