// WAV files of the user's own music: RIFF "WAVE" with an uncompressed PCM
// "fmt " chunk (8 or 16 bits, 1 to 6 channels) and a "data" chunk, other
// chunks skipped. Only what the header's sizes say is read, all within the
// bytes given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct WavAudio {
    int rate = 0;
    // One 16-bit sample vector per channel (8-bit samples widened).
    std::vector<std::vector<std::int16_t>> channels;
};

// False with the cause in why ("WAV_read - ...") when the bytes are no such
// file.
bool WAV_read(const std::uint8_t* bytes, std::size_t size, WavAudio* out, std::string* why);
