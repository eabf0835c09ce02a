/*
 * Checks the RIFF header, walks the chunks while noting the format and the place of the samples,
 * then validates the format and splits the interleaved frames into one vector per channel.
 * Validation waits until the walk is over, so the two chunks may come in either order. The output
 * is written after the last check, so a failed read leaves it untouched.
 */
#include "lib/sound/wavread.h"

namespace {

// Little-endian value of n bytes (up to 4), built from the last byte down, whatever the byte order
// of the machine.
std::uint32_t le(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

bool fail(std::string* why, const char* text) {
    if (why)
        *why = std::string("WAV_read - ") + text;
    return false;
}

} // namespace

bool WAV_read(const std::uint8_t* bytes, std::size_t size, WavAudio* out, std::string* why) {
    if (!bytes || !out)
        return fail(why, "no bytes");
    if (size < 12 || le(bytes, 4) != 0x46464952u || le(bytes + 8, 4) != 0x45564157u)
        return fail(why, "not a RIFF WAVE file");
    bool format = false;
    int channels = 0, bits = 0, rate = 0;
    const std::uint8_t* data = nullptr;
    std::size_t dataSize = 0;
    // Fewer than 8 bytes left cannot hold a chunk header and are ignored. If a chunk kind appears
    // twice, the later one counts.
    for (std::size_t at = 12; at + 8 <= size;) {
        const std::uint32_t id = le(bytes + at, 4);
        const std::size_t n = le(bytes + at + 4, 4);
        const std::size_t body = at + 8;
        // Compared by subtraction, since body + n could overflow where size_t has 32 bits; body is
        // at most size here.
        if (n > size - body)
            return fail(why, "a chunk runs past the end of the file");
        if (id == 0x20746D66u) { // "fmt "
            if (n < 16)
                return fail(why, "the format chunk is too short");
            if (le(bytes + body, 2) != 1)
                return fail(why, "not uncompressed PCM");
            format = true;
            channels = int(le(bytes + body + 2, 2));
            rate = int(le(bytes + body + 4, 4));
            bits = int(le(bytes + body + 14, 2));
        } else if (id == 0x61746164u) { // "data"
            data = bytes + body;
            dataSize = n;
        }
        // A chunk of 5 bytes moves the position by 6.
        at = body + n + (n & 1); // chunks are padded to even sizes
    }
    if (!format)
        return fail(why, "no format chunk");
    if (channels < 1 || channels > 6)
        return fail(why, "1 to 6 channels");
    if (bits != 8 && bits != 16)
        return fail(why, "8 or 16 bits a sample");
    // A rate too large for int turns negative in the conversion and fails here as well.
    if (rate < 1 || rate > 65535)
        return fail(why, "a sample rate of 1 to 65535");
    if (data == nullptr)
        return fail(why, "no data chunk");
    const std::size_t frame = std::size_t(channels) * std::size_t(bits / 8);
    // Rounds down, so an incomplete last frame is dropped; an empty data chunk gives empty
    // vectors.
    const std::size_t frames = dataSize / frame;
    out->rate = rate;
    out->channels.assign(std::size_t(channels), std::vector<std::int16_t>(frames));
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const std::uint8_t* s = data + f * frame + std::size_t(c) * std::size_t(bits / 8);
            // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
            // becomes 32512.
            out->channels[std::size_t(c)][f] = bits == 16 ? std::int16_t(std::uint16_t(le(s, 2)))
                                                          : std::int16_t((int(s[0]) - 128) * 256);
        }
    return true;
}
