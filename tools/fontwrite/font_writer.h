// Builds "FNTF" bitmap font blocks: narrow or wide glyph records, kerning
// pairs, scales and a 4-bit glyph sheet with an optional palette, with the
// layout of what was written so that a test can damage a chosen field.
#pragma once

#include <cstdint>
#include <vector>

namespace fontwrite {

class FontWriter {
public:
    struct Glyph {
        std::uint16_t code;
        std::uint8_t width, height;
        std::uint16_t x, y; // in the sheet
        int advance;
        int xoffset, yoffset;
    };
    struct Layout {
        std::uint32_t glyphs = 0; // glyph table
        std::uint32_t kerning = 0;
        std::uint32_t sheet = 0;
    };

    explicit FontWriter(bool wide = false);
    FontWriter& glyph(const Glyph& g);
    // A glyph of size w x h at the sheet's origin with advance w.
    FontWriter& glyph(std::uint16_t code, int w = 5, int h = 7);
    // Adjusts the pen by adjustment when code follows preceding.
    FontWriter& kern(std::uint16_t preceding, std::uint16_t code, int adjustment);
    FontWriter& lineheight(int first, int second);
    FontWriter& scale(float horizontal, float vertical);
    FontWriter& height(std::uint32_t nominal);
    FontWriter& sheet(int width, int height);
    // The sheet's 4-bit pixels, two a byte, first pixel in the low nibble;
    // zeros when not given. Cut or padded to the sheet's size.
    FontWriter& sheetpixels(std::vector<std::uint8_t> pixels);
    // A palette record attached to the sheet (0xAARRGGBB entries).
    FontWriter& palette(std::vector<std::uint32_t> entries);
    // The four values at 40..52 that the render callbacks read.
    FontWriter& rendervalues(float a, float b, float c, float d);

    std::vector<std::uint8_t> build(Layout* layout = nullptr) const;

private:
    struct Pair {
        std::uint16_t preceding, code;
        int adjustment;
    };
    bool wide_;
    std::vector<Glyph> glyphs_;
    std::vector<Pair> pairs_;
    int line1_ = 8, line2_ = 2;
    float h_ = 1.0f, v_ = 1.0f;
    std::uint32_t height_ = 10;
    int sheetwidth_ = 64, sheetheight_ = 32;
    std::vector<std::uint8_t> pixels_;
    std::vector<std::uint32_t> palette_;
    float render_[4] = {};
};

} // namespace fontwrite
