/*
 * Builds a complete PCM stream file in memory: small helpers append to byte vectors, and
 * SNDSTREAM_writepcm wraps a header, the data blocks and an end marker into chunks. Chunk fields
 * are little-endian, header tag values big-endian.
 */
#include "lib/sound/streamwrite.h"

#include <algorithm>

namespace {

using Bytes = std::vector<std::uint8_t>;

void le32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

// Only the low width bytes of the value are written, highest first: rate 44100 with width 2 gives
// 84 02 AC 44.
void tag(Bytes& out, std::uint8_t id, std::uint32_t value, int width) {
    out.push_back(id);
    out.push_back(std::uint8_t(width));
    for (int i = width - 1; i >= 0; --i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

void chunk(Bytes& out, const char* id, const Bytes& payload) {
    out.insert(out.end(), id, id + 4);
    le32(out, std::uint32_t(payload.size() + 8));
    out.insert(out.end(), payload.begin(), payload.end());
}

} // namespace

std::vector<std::uint8_t> SNDSTREAM_writepcm(int rate,
                                             const std::vector<std::vector<std::int16_t>>& channels,
                                             int perChunk,
                                             const std::vector<std::uint8_t>& extraTags) {
    if (channels.empty() || channels.size() > 6 || rate < 1 || rate > 65535 || perChunk < 1)
        return {};
    const std::size_t frames = channels[0].size();
    // The frame count must fit the header's four-byte tag.
    for (const auto& c : channels)
        if (c.size() != frames || frames > 0xFFFFFFFFu)
            return {};
    Bytes header{'P', 'T', 0, 0};
    tag(header, 0x82, std::uint32_t(channels.size()), 1);
    tag(header, 0x84, std::uint32_t(rate), 2);
    tag(header, 0xA0, 8, 1); // 16-bit PCM
    tag(header, 0x85, std::uint32_t(frames), 4);
    header.insert(header.end(), extraTags.begin(), extraTags.end());
    header.push_back(0xFF);
    Bytes out;
    chunk(out, "SCHl", header);
    const std::size_t step = std::size_t(perChunk);
    // The last chunk holds what is left; with no frames the stream is just a header and an end
    // chunk.
    for (std::size_t at = 0; at < frames; at += step) {
        const std::size_t n = std::min(frames - at, step);
        Bytes data;
        le32(data, std::uint32_t(n));
        // Offsets count from the end of this offset table: two channels of 100 samples give 0 and
        // 200.
        for (std::size_t c = 0; c < channels.size(); ++c)
            le32(data, std::uint32_t(c * n * 2));
        for (const auto& c : channels)
            for (std::size_t i = at; i < at + n; ++i) {
                data.push_back(std::uint8_t(std::uint16_t(c[i])));
                data.push_back(std::uint8_t(std::uint16_t(c[i]) >> 8));
            }
        chunk(out, "SCDl", data);
    }
    chunk(out, "SCEl", {});
    return out;
}
