/*
 * Reads a plain RGB PNG in three passes: walk the chunks for the size and the image data, unwrap
 * the stored deflate blocks into raw rows, then turn the rows into pixels. Each pass checks its
 * lengths before it reads, and the first mismatch ends the read with a reason. Chunk CRCs and the
 * zlib checksum are stepped over, not compared.
 */
#include "support/png_read.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace testsupport {

namespace {

std::uint32_t BigEndian(const std::string& b, std::size_t at) {
    // The cast to an unsigned byte stops values above 0x7F from being sign-extended. Bytes 00 00
    // 01 00 give 256; the caller must know that four bytes are there.
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint32_t(std::uint8_t(b[at + 3]));
}

bool Fail(std::string* why, const std::string& text) {
    *why = text;
    return false;
}

} // namespace

std::uint32_t RgbImage::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0xDEADBEEF;
    return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
}

bool ReadRgbPng(const std::string& path, RgbImage* image, std::string* why) {
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing file reads as empty and is turned down here.
    if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0)
        return Fail(why, "not a PNG file: " + path);
    std::string data; // the IDAT chunks joined
    std::uint32_t width = 0, height = 0;
    bool header = false, end = false;
    for (std::size_t at = 8; !end;) {
        // A chunk has 12 bytes besides its data: length, type and CRC. at never passes the file's
        // end, so the subtraction cannot wrap.
        if (file.size() - at < 12)
            return Fail(why, "a chunk runs past the file's end");
        const std::uint32_t length = BigEndian(file, at);
        // Compared with what is left instead of adding to at, so a huge length cannot overflow the
        // sum.
        if (length > file.size() - at - 12)
            return Fail(why, "a chunk runs past the file's end");
        const std::string type = file.substr(at + 4, 4);
        if (type == "IHDR") {
            if (length != 13)
                return Fail(why, "IHDR is not 13 bytes");
            width = BigEndian(file, at + 8);
            height = BigEndian(file, at + 12);
            // Depth 8, colour type 2 (RGB), deflate, filter method 0, no interlace.
            if (file.compare(at + 16, 5, "\x08\x02\x00\x00\x00", 5) != 0)
                return Fail(why, "not 8-bit RGB without interlace");
            // The cap also bounds the memory that a damaged header could ask for.
            if (width == 0 || height == 0 || width > 8192 || height > 8192)
                return Fail(why, "an unlikely size");
            header = true;
        } else if (type == "IDAT") {
            data.append(file, at + 8, length);
        } else if (type == "IEND") {
            end = true;
        }
        // An IHDR at 8 with 13 data bytes puts the next chunk at 8 + 12 + 13 = 33.
        at += 12 + std::size_t(length);
    }
    if (!header)
        return Fail(why, "no IHDR");
    // zlib: two header bytes, then stored blocks (a byte with BFINAL and
    // BTYPE 00, LEN, its complement NLEN, LEN bytes), then the checksum.
    std::string raw;
    std::size_t at = 2;
    for (bool last = false; !last;) {
        // Also catches a file with no image data at all, since at starts at 2.
        if (data.size() < at + 5)
            return Fail(why, "the image data ends inside a block header");
        const std::uint8_t head = std::uint8_t(data[at]);
        if ((head >> 1 & 3) != 0)
            return Fail(why, "a compressed deflate block (only stored ones are read)");
        last = (head & 1) != 0;
        // Deflate lengths have the low byte first, unlike PNG's own: 05 00 means 5.
        const unsigned len = std::uint8_t(data[at + 1]) | unsigned(std::uint8_t(data[at + 2])) << 8;
        const unsigned nlen = std::uint8_t(data[at + 3]) | unsigned(std::uint8_t(data[at + 4]))
                                                               << 8;
        // A LEN of 5 needs an NLEN of 0xFFFA, as the two together must set all 16 bits.
        if ((len ^ nlen) != 0xFFFF || data.size() < at + 5 + len)
            return Fail(why, "a damaged stored block");
        raw.append(data, at + 5, len);
        at += 5 + len;
    }
    // Every row starts with a filter byte: at width 2 a row is 7 bytes, so 3 rows need exactly 21.
    const std::size_t row = std::size_t(width) * 3 + 1;
    if (raw.size() != row * height)
        return Fail(why, "the rows do not fill the image");
    image->width = int(width);
    image->height = int(height);
    image->pixels.assign(std::size_t(width) * height, 0);
    for (std::size_t y = 0; y < height; ++y) {
        // The image already has its size by now, so a refusal here leaves it partly filled.
        if (raw[y * row] != 0)
            return Fail(why, "a row filter other than none");
        for (std::size_t x = 0; x < width; ++x) {
            const char* p = &raw[y * row + 1 + x * 3];
            image->pixels[y * width + x] = std::uint32_t(std::uint8_t(p[0])) << 16 |
                                           std::uint32_t(std::uint8_t(p[1])) << 8 |
                                           std::uint8_t(p[2]);
        }
    }
    return true;
}

} // namespace testsupport
