/*
 * Builds a font file image in memory from glyphs, kerning pairs and metrics. The setters return
 * the writer so that calls can be chained, and nothing is laid out until build, which sorts copies
 * and can therefore be called again. The image is an 80-byte header, the glyph records in code
 * order, the kerning pairs if there are any, and a sheet header followed by blank pixels.
 */
#include "support/font_writer.h"

#include <algorithm>
#include <cstring>

namespace testsupport {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first on any host, so 0x0160 in two bytes becomes 60 01. The buffer must
// already reach at + width.
void put(Bytes& b, std::size_t at, std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}

void putfloat(Bytes& b, std::size_t at, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    put(b, at, v, 4);
}

// Rounds up to a multiple of 16: 80 stays 80, and 81 becomes 96.
std::size_t align16(std::size_t n) {
    return (n + 15) & ~std::size_t(15);
}

} // namespace

FontWriter::FontWriter(bool wide) : wide_(wide) {}

FontWriter& FontWriter::glyph(const Glyph& g) {
    glyphs_.push_back(g);
    return *this;
}

FontWriter& FontWriter::glyph(std::uint16_t code, int w, int h) {
    return glyph({code, std::uint8_t(w), std::uint8_t(h), 0, 0, w, 0, 0});
}

FontWriter& FontWriter::kern(std::uint16_t preceding, std::uint16_t code, int adjustment) {
    pairs_.push_back({preceding, code, adjustment});
    return *this;
}

FontWriter& FontWriter::lineheight(int first, int second) {
    line1_ = first;
    line2_ = second;
    return *this;
}

FontWriter& FontWriter::scale(float horizontal, float vertical) {
    h_ = horizontal;
    v_ = vertical;
    return *this;
}

FontWriter& FontWriter::height(std::uint32_t nominal) {
    height_ = nominal;
    return *this;
}

FontWriter& FontWriter::sheet(int width, int height) {
    sheetwidth_ = width;
    sheetheight_ = height;
    return *this;
}

Bytes FontWriter::build(Layout* layout) const {
    std::vector<Glyph> glyphs = glyphs_;
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const Glyph& a, const Glyph& b) { return a.code < b.code; });
    const std::size_t recordsize = wide_ ? 16 : 12;
    Layout l;
    l.glyphs = 80;
    // Three narrow glyphs end at 80 + 36 = 116, so the kerning starts at 128.
    const std::size_t kerning = align16(l.glyphs + glyphs.size() * recordsize);
    // Wide fonts keep each glyph's pairs together; narrow fonts one list.
    std::vector<Pair> pairs = pairs_;
    // A wide record finds its pairs by first index and count, so they must lie next to each other.
    // The stable sort keeps their added order within a glyph.
    if (wide_)
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const Pair& a, const Pair& b) { return a.code < b.code; });
    // An offset of zero means no kerning; the sheet then starts where the pairs would have.
    l.kerning = pairs.empty() ? 0 : std::uint32_t(kerning);
    const std::size_t sheet = align16(kerning + (pairs.empty() ? 0 : 4 + 4 * pairs.size()));
    l.sheet = std::uint32_t(sheet);
    // Four bits a pixel, with rows rounded up to whole bytes: a width of 5 takes 3 bytes.
    const std::size_t pixels = std::size_t(sheetheight_) * ((sheetwidth_ * 4 + 7) / 8);
    const std::size_t total = sheet + 16 + pixels;
    // Zero-filled, so header fields not set below, and the pixels, stay zero.
    Bytes b(total, 0);
    std::memcpy(b.data(), "FNTF", 4);
    put(b, 4, std::uint32_t(total), 4);
    put(b, 8, 0x0160, 2);
    put(b, 10, std::uint32_t(glyphs.size()), 2);
    put(b, 12, wide_ ? 0x40000 : 0, 4);
    b[18] = std::uint8_t(line1_);
    b[19] = std::uint8_t(line2_);
    put(b, 20, l.glyphs, 4);
    put(b, 24, l.kerning, 4);
    put(b, 28, l.sheet, 4);
    put(b, 36, height_, 4);
    putfloat(b, 56, h_);
    putfloat(b, 60, v_);
    // Both sheet dimensions must be above zero here.
    putfloat(b, 64, 1.0f / float(sheetwidth_));
    putfloat(b, 68, 1.0f / float(sheetheight_));
    put(b, 72, 1, 4);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& g = glyphs[i];
        const std::size_t at = l.glyphs + i * recordsize;
        put(b, at, g.code, 2);
        b[at + 2] = g.width;
        b[at + 3] = g.height;
        put(b, at + 4, g.x, 2);
        put(b, at + 6, g.y, 2);
        // Signed values are stored as two's complement bytes: -2 becomes 0xFE.
        b[at + 8] = std::uint8_t(std::int8_t(g.advance));
        b[at + 9] = std::uint8_t(std::int8_t(g.xoffset));
        b[at + 10] = std::uint8_t(std::int8_t(g.yoffset));
        // With pairs for codes 65, 65 and 66, glyph 66 gets first 2 and count 1. Narrow records
        // store just the count.
        std::size_t first = 0, count = 0;
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            if (pairs[k].code == g.code) {
                if (count == 0)
                    first = k;
                ++count;
            }
        }
        b[at + 11] = std::uint8_t(count);
        if (wide_) {
            put(b, at + 12, std::uint32_t(first), 2);
            // The wide record repeats the advance in 16 bits, which holds values the byte above
            // can't, such as 200.
            put(b, at + 14, std::uint32_t(std::int16_t(g.advance)), 2);
        }
    }
    if (!pairs.empty()) {
        put(b, kerning, std::uint32_t(pairs.size()), 4);
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            const std::size_t at = kerning + 4 + 4 * k;
            put(b, at, pairs[k].preceding, 2);
            b[at + 2] = std::uint8_t(std::int8_t(pairs[k].adjustment));
            // Just the low byte of the code fits: 0x141 leaves 0x41.
            b[at + 3] = std::uint8_t(pairs[k].code);
        }
    }
    b[sheet] = 0x79;
    put(b, sheet + 4, std::uint32_t(sheetwidth_), 2);
    put(b, sheet + 6, std::uint32_t(sheetheight_), 2);
    if (layout)
        *layout = l;
    return b;
}

} // namespace testsupport
