/*
 * Builds a PNG from RGB rows in memory and optionally saves it. PNG_encodergb prefixes each row
 * with a filter byte, wraps the rows in an uncompressed zlib stream and emits the three chunks;
 * PNG_writergb encodes first and opens the file only if that worked. The raw rows, the stream and
 * the finished file exist side by side for a while, so memory use is about three times the
 * picture.
 */
#include "lib/platform/images/pngwrite.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace {

// Table-driven CRC-32 as PNG uses it, with the table built on the first call. The value is
// inverted on entry and on exit, so a result can be passed back in as crc to continue over more
// data.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void putBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v >> 24));
    out.push_back(std::uint8_t(v >> 16));
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

// The length counts only the data, while the checksum covers the type as well, so start is taken
// after the length.
void chunk(std::vector<std::uint8_t>& out, const char* type,
           const std::vector<std::uint8_t>& data) {
    putBE32(out, std::uint32_t(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBE32(out, crc32(out.data() + start, out.size() - start));
}

} // namespace

bool PNG_encodergb(std::vector<std::uint8_t>* file, const std::uint8_t* rgb, int width, int height,
                   int pitch) {
    // A pitch larger than the row is accepted, and the padding is left out of the file.
    if (!file || !rgb || width <= 0 || height <= 0 || pitch < width * 3)
        return false;
    // The filtered rows: a filter byte of 0 before each.
    const std::size_t row = std::size_t(width) * 3;
    std::vector<std::uint8_t> raw;
    raw.reserve((row + 1) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        const std::uint8_t* line = rgb + std::size_t(y) * std::size_t(pitch);
        raw.insert(raw.end(), line, line + row);
    }
    // zlib header, stored blocks of at most 65535 bytes, Adler-32.
    std::vector<std::uint8_t> z = {0x78, 0x01};
    for (std::size_t at = 0; at < raw.size(); at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        // The first byte marks the last block. For 200000 bytes there are three blocks of 65535
        // with 0 and one of 3395 with 1.
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(std::uint8_t(n));
        z.push_back(std::uint8_t(n >> 8));
        // A stored block carries its length twice, the second time inverted, low byte first in
        // both.
        z.push_back(std::uint8_t(~n));
        z.push_back(std::uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
    }
    // The checksum runs over the raw rows, without the block headers. Reducing at each step keeps
    // both sums below 65521, so b fits the upper half of the word.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBE32(z, (b << 16) | a);

    *file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    putBE32(header, std::uint32_t(width));
    putBE32(header, std::uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, no filter, no interlace
    chunk(*file, "IHDR", header);
    chunk(*file, "IDAT", z);
    chunk(*file, "IEND", {});
    return true;
}

bool PNG_writergb(const std::string& path, const std::uint8_t* rgb, int width, int height,
                  int pitch) {
    std::vector<std::uint8_t> file;
    if (!PNG_encodergb(&file, rgb, width, height, pitch))
        return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // The file is closed even after a short write, and a failure while closing counts too, since
    // buffered bytes may reach the disk only then. A partly written file is not removed.
    return std::fclose(f) == 0 && written;
}
