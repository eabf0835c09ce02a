// Bitmap fonts in the "FNTF" format: glyph lookup with case and stand-in
// fallbacks, kerning pairs, line breaks and scaling; text is measured here
// and drawn through render callbacks that the render layer installs.
//
// Block layout (little-endian, offsets from the block start):
//   0 "FNTF"; 4 u32 total size; 8 u16 format; 10 u16 glyph count;
//   12 u32 flags (0x40000: 16-byte glyph records); 18, 19 u8 the two parts of
//   the line advance; 20 u32 glyph table; 24 u32 kerning table (0 none);
//   28 u32 glyph sheet (a SHAPE image); 32 u32 colour; 36 u32 nominal height;
//   40..52 values for the render callbacks; 56, 60 float horizontal and
//   vertical scale; 64, 68 float reciprocal sheet width and height; 72 u32.
// Glyph record (sorted by code): 0 u16 code; 2 u8 width; 3 u8 height; 4 u16
//   x and 6 u16 y in the sheet; 8 s8 advance (narrow); 9 s8 x offset; 10 s8
//   y offset from the line top; 11 u8 kerning pairs ending in this glyph;
//   wide records add 12 u16 first kerning entry and 14 s16 advance.
// Kerning entry: u16 preceding code, s8 adjustment, u8 this glyph's code.
// Narrow fonts: u32 entry count then the entries; wide fonts: entries from 4
// bytes after the table offset, each glyph owning its run.
#pragma once

#include <cstdint>

struct FONT; // opaque: read through the functions below

constexpr std::uint32_t FONT_WIDE = 0x40000;

struct FontOps {
    void (*draw)(FONT* font, const std::uint8_t* glyph, float x, float y);
    void (*begin)(FONT* font);
    int (*end)(FONT* font);
    void (*prepare)(FONT* font);
    int (*release)(FONT* font);
};

// Null when a block of size bytes is a sound font: header, glyph table,
// kerning runs and glyph sheet inside the block, glyphs sorted and inside the
// sheet, finite scales. Fonts from files must pass before any other call.
const char* FONT_problem(const void* block, std::uint32_t size);

// Null restores the initial table (draw does nothing, the rest absent).
void FONT_setops(const FontOps* ops);
// Once: prepares the built-in font and registers its release at exit.
void FONT_init();
// The built-in font once FONT_init has run, else null.
FONT* FONT_builtin();
// Forgets the built-in font and the callbacks (tests only).
void FONT_reset();

FONT* FONT_prepare(FONT* font);
// The release callback's result, or 0 without one.
int FONT_release(FONT* font);

int FONT_draw(FONT* font, float x, float y, const char* text);
void FONT_printf(FONT* font, float x, float y, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Extent of the laid-out text; any output may be null.
void FONT_measure(const FONT* font, const char* text, float* x, float* y, float* width,
                  float* height);
void FONT_measurewide(const FONT* font, const std::uint16_t* text, float* x, float* y, float* width,
                      float* height);

const std::uint8_t* FONT_findglyph(std::uint32_t code, const std::uint8_t* table,
                                   std::uint32_t count, std::uint32_t recordsize);
int FONT_kernpair(const FONT* font, const std::uint8_t* glyph, std::uint32_t preceding);
std::uint32_t FONT_height(const FONT* font);
