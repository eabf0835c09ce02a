// The commentary's speech files, synthesized: for the play-by-play, the rink
// announcer and the rule calls of the player-name channel, a line bank with
// one line per key those speakers are asked for, an index of sample tables
// and the audio file of their recordings. A recording is a few "syllables"
// of one tone, the speaker's own, each a mono 16-bit PCM stream file; only
// platform math is used, so two builds write the same bytes.
#pragma once

#include "sndwrite/sndwrite.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sndc {

struct SpeechChannelFiles {
    std::string speaker;  // "pbp", "rink" or "rulecall"
    float hz;             // the speaker's tone
    int milliseconds = 0; // the longest recording
    int channel = 0;      // the scheduler's speech channel
    std::uint8_t bankNumber = 0, indexNumber = 0;
    std::vector<std::uint16_t> lines; // line n speaks table n % tables
    int tables = 0;
    std::string bank, index, big; // tree paths
    sndwrite::Bytes bankBytes, indexBytes, bigBytes;
};

inline constexpr int kSpeechRate = 22050;

// The three channels' files, in the order play-by-play, rink, rule calls.
std::vector<SpeechChannelFiles> WriteSpeech();

// Recording n of a speaker's tone: 2 + n % 3 syllables.
std::vector<std::int16_t> SpeechSamples(float hz, int n);

} // namespace sndc
