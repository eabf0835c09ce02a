// The fonts our tools draw: the program's built-in bitmap font (written as
// src/lib/platform/images/fontbuiltin.* by fontgen) and the overlays'
// "INGAME" font, its glyphs with the digits as seven-segment blocks, big
// enough that a read-back of the score box can tell which segments are lit.
#pragma once

#include <cstdint>
#include <vector>

namespace fontgen {

// The built-in font: 5 x 7 designs (two rows of descender) in 8 x 13 cells
// of a 128 x 91 sheet of 4-bit pixels, codes 32..142.
std::vector<std::uint8_t> BuiltinFont();

// "INGAME": the built-in glyphs standing on a baseline kIngameBaseline below
// the line's top, but the digits, which are seven-segment blocks of
// kDigitWidth x kDigitHeight from the line's top, segments kSegment thick,
// kDigitAdvance apart.
std::vector<std::uint8_t> IngameFont();
constexpr int kDigitWidth = 8, kDigitHeight = 14, kSegment = 2, kDigitAdvance = 10;
constexpr int kIngameBaseline = kDigitHeight;
// Segments a..g (top, upper right, lower right, bottom, lower left, upper
// left, middle) lit for each digit, as bits 0..6.
extern const std::uint8_t kDigitSegments[10];
// The centre of each segment a..g in glyph units from the glyph's top left.
extern const float kSegmentCentre[7][2];

} // namespace fontgen
