/*
 * Gathers glyphs, kerning pairs and settings through chained setters, then lays them out as one
 * FNTF block. The setters only store values and return the writer, so they can come in any order
 * before build. build first works out where the glyph table, kerning list, sheet and palette
 * start, allocates the whole block filled with zeros, and then writes each part at its offset.
 */
#include "fontwrite/font_writer.h"

#include "bytewrite/bytewrite.h"

#include <algorithm>

namespace fontwrite {

using bytewrite::AlignUp;
using bytewrite::Bytes;
using bytewrite::Put16;
using bytewrite::Put24;
using bytewrite::Put32;
using bytewrite::PutFloat;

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

// Both sizes must be above zero, because build writes their reciprocals into the header.
FontWriter& FontWriter::sheet(int width, int height) {
    sheetwidth_ = width;
    sheetheight_ = height;
    return *this;
}

FontWriter& FontWriter::sheetpixels(std::vector<std::uint8_t> pixels) {
    pixels_ = std::move(pixels);
    return *this;
}

FontWriter& FontWriter::palette(std::vector<std::uint32_t> entries) {
    palette_ = std::move(entries);
    return *this;
}

FontWriter& FontWriter::rendervalues(float a, float b, float c, float d) {
    render_[0] = a;
    render_[1] = b;
    render_[2] = c;
    render_[3] = d;
    return *this;
}

Bytes FontWriter::build(Layout* layout) const {
    // Sorting a copy leaves the writer unchanged, so build can be called again; glyphs with equal
    // codes keep the order they were added in.
    std::vector<Glyph> glyphs = glyphs_;
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const Glyph& a, const Glyph& b) { return a.code < b.code; });
    const std::size_t recordsize = wide_ ? 16 : 12;
    Layout l;
    l.glyphs = 80;
    // Three narrow glyphs end at 80 + 3 * 12 = 116, so the next part starts at 128.
    const std::size_t kerning = AlignUp(l.glyphs + glyphs.size() * recordsize, 16);
    // Wide fonts keep each glyph's pairs together; narrow fonts one list.
    std::vector<Pair> pairs = pairs_;
    if (wide_)
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const Pair& a, const Pair& b) { return a.code < b.code; });
    // The header holds 0 when there are no pairs, but the local offset is still needed to place
    // the sheet.
    l.kerning = pairs.empty() ? 0 : std::uint32_t(kerning);
    const std::size_t sheet = AlignUp(kerning + (pairs.empty() ? 0 : 4 + 4 * pairs.size()), 16);
    l.sheet = std::uint32_t(sheet);
    // Rows take whole bytes: a width of 5 needs 20 bits, and (20 + 7) / 8 gives 3 bytes.
    const std::size_t pixels = std::size_t(sheetheight_) * ((sheetwidth_ * 4 + 7) / 8);
    // 0 means no palette and cannot clash with a real offset, since a palette comes after the
    // header and the sheet.
    const std::size_t palette = palette_.empty() ? 0 : AlignUp(sheet + 16 + pixels, 16);
    const std::size_t total = palette ? palette + 16 + 4 * palette_.size() : sheet + 16 + pixels;
    Bytes b(total, 0);
    std::memcpy(b.data(), "FNTF", 4);
    Put32(b, 4, std::uint32_t(total));
    Put16(b, 8, 0x0160);
    Put16(b, 10, std::uint32_t(glyphs.size()));
    Put32(b, 12, wide_ ? 0x40000 : 0);
    b[18] = std::uint8_t(line1_);
    b[19] = std::uint8_t(line2_);
    Put32(b, 20, l.glyphs);
    Put32(b, 24, l.kerning);
    Put32(b, 28, l.sheet);
    Put32(b, 36, height_);
    for (int i = 0; i < 4; ++i)
        PutFloat(b, 40 + 4 * std::size_t(i), render_[i]);
    PutFloat(b, 56, h_);
    PutFloat(b, 60, v_);
    PutFloat(b, 64, 1.0f / float(sheetwidth_));
    PutFloat(b, 68, 1.0f / float(sheetheight_));
    Put32(b, 72, 1);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& g = glyphs[i];
        const std::size_t at = l.glyphs + i * recordsize;
        Put16(b, at, g.code);
        b[at + 2] = g.width;
        b[at + 3] = g.height;
        Put16(b, at + 4, g.x);
        Put16(b, at + 6, g.y);
        b[at + 8] = std::uint8_t(std::int8_t(g.advance));
        b[at + 9] = std::uint8_t(std::int8_t(g.xoffset));
        b[at + 10] = std::uint8_t(std::int8_t(g.yoffset));
        // Finds the pairs that end in this glyph. Only the sorted wide list makes them one run
        // that first and count describe, so narrow records store the count alone.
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
            Put16(b, at + 12, std::uint32_t(first));
            Put16(b, at + 14, std::uint32_t(std::int16_t(g.advance)));
        }
    }
    if (!pairs.empty()) {
        Put32(b, kerning, std::uint32_t(pairs.size()));
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            const std::size_t at = kerning + 4 + 4 * k;
            Put16(b, at, pairs[k].preceding);
            b[at + 2] = std::uint8_t(std::int8_t(pairs[k].adjustment));
            // Only the low byte of the code fits here; in wide fonts the glyph record that points
            // at the pair has all 16 bits.
            b[at + 3] = std::uint8_t(pairs[k].code);
        }
    }
    b[sheet] = 0x79;
    // The palette offset counts from the sheet record, not from the start of the block.
    if (palette)
        Put24(b, sheet + 1, std::uint32_t(palette - sheet));
    Put16(b, sheet + 4, std::uint32_t(sheetwidth_));
    Put16(b, sheet + 6, std::uint32_t(sheetheight_));
    // Extra pixels are cut off, and missing ones stay 0 from the initial fill.
    std::copy_n(pixels_.begin(), std::min(pixels_.size(), pixels), b.begin() + sheet + 16);
    if (palette) {
        b[palette] = 0x2A;
        Put16(b, palette + 4, std::uint32_t(palette_.size()));
        Put16(b, palette + 6, 1);
        for (std::size_t i = 0; i < palette_.size(); ++i)
            Put32(b, palette + 16 + 4 * i, palette_[i]);
    }
    if (layout)
        *layout = l;
    return b;
}

} // namespace fontwrite
