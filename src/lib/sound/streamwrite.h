// Stream files of 16-bit PCM as the stream player reads them: chunks of
// {four-character tag, u32 little-endian size including these 8 bytes,
// payload}; a "SCHl" header ("PT", two zero bytes, the tag list: channels,
// rate, codec 8, sample count, end), "SCDl" data chunks (sample count, one
// offset per channel, then each channel's little-endian samples) and an
// "SCEl" end chunk.
#pragma once

#include <cstdint>
#include <vector>

// A whole stream of the channels (one sample vector each, all as long as the
// first), data chunks of at most perChunk samples; extraTags are further
// header tags placed before the end tag. Empty for no channel, more than 6,
// a rate outside 1..65535 or channels of unequal lengths.
std::vector<std::uint8_t> SNDSTREAM_writepcm(int rate,
                                             const std::vector<std::vector<std::int16_t>>& channels,
                                             int perChunk,
                                             const std::vector<std::uint8_t>& extraTags = {});
