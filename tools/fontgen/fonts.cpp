/*
 * Turns glyph designs kept as text into two bitmap fonts, returned as finished byte images.
 * BuiltinFont and IngameFont each set the line metrics, allocate a blank 4-bit sheet, let Designs
 * register glyphs and ink their pixels through Plot, then hand the sheet and palette to the writer
 * and build. IngameFont leaves the small digits out and draws larger seven-segment ones from
 * kDigitSegments in a row below the designs. The pixel buffer goes to the writer by move, so all
 * drawing has to come before that step.
 */
#include "fontgen/fonts.h"

#include "fontwrite/font_writer.h"

#include <cstdio>
#include <cstdlib>

namespace fontgen {

namespace {

// Rows of '#' and '.', separated by '/'; rows 0..6 stand on the baseline,
// rows 7 and 8 hang below it.
const char* const kGlyphs[111] = {
    "",                                                      // 32 space
    "..#../..#../..#../..#../..#../...../..#..",             // !
    ".#.#./.#.#.",                                           // "
    ".#.#./#####/.#.#./.#.#./.#.#./#####/.#.#.",             // #
    "..#../.####/#.#../.###./..#.#/####./..#..",             // $
    "##..#/##.#./...#./..#../.#.../.#.##/#..##",             // %
    ".##../#..#./#.#../.#.../#.#.#/#..#./.##.#",             // &
    "..#../..#..",                                           // '
    "...#./..#../.#.../.#.../.#.../..#../...#.",             // (
    ".#.../..#../...#./...#./...#./..#../.#...",             // )
    "...../..#../#.#.#/.###./#.#.#/..#..",                   // *
    "...../..#../..#../#####/..#../..#..",                   // +
    "...../...../...../...../...../..#../..#../.#...",       // ,
    "...../...../...../#####",                               // -
    "...../...../...../...../...../...../..#..",             // .
    "....#/....#/...#./..#../.#.../#..../#....",             // /
    ".###./#...#/#..##/#.#.#/##..#/#...#/.###.",             // 0
    "..#../.##../..#../..#../..#../..#../.###.",             // 1
    ".###./#...#/....#/...#./..#../.#.../#####",             // 2
    ".###./#...#/....#/..##./....#/#...#/.###.",             // 3
    "...#./..##./.#.#./#..#./#####/...#./...#.",             // 4
    "#####/#..../####./....#/....#/#...#/.###.",             // 5
    "..##./.#.../#..../####./#...#/#...#/.###.",             // 6
    "#####/....#/...#./..#../.#.../.#.../.#...",             // 7
    ".###./#...#/#...#/.###./#...#/#...#/.###.",             // 8
    ".###./#...#/#...#/.####/....#/...#./.##..",             // 9
    "...../..#../...../...../...../..#..",                   // :
    "...../..#../...../...../...../..#../..#../.#...",       // ;
    "...#./..#../.#.../#..../.#.../..#../...#.",             // <
    "...../...../#####/...../#####",                         // =
    ".#.../..#../...#./....#/...#./..#../.#...",             // >
    ".###./#...#/....#/...#./..#../...../..#..",             // ?
    ".###./#...#/#.###/#.#.#/#.##./#..../.###.",             // @
    ".###./#...#/#...#/#####/#...#/#...#/#...#",             // A
    "####./#...#/#...#/####./#...#/#...#/####.",             // B
    ".###./#...#/#..../#..../#..../#...#/.###.",             // C
    "###../#..#./#...#/#...#/#...#/#..#./###..",             // D
    "#####/#..../#..../####./#..../#..../#####",             // E
    "#####/#..../#..../####./#..../#..../#....",             // F
    ".###./#...#/#..../#.###/#...#/#...#/.####",             // G
    "#...#/#...#/#...#/#####/#...#/#...#/#...#",             // H
    ".###./..#../..#../..#../..#../..#../.###.",             // I
    "..###/...#./...#./...#./...#./#..#./.##..",             // J
    "#...#/#..#./#.#../##.../#.#../#..#./#...#",             // K
    "#..../#..../#..../#..../#..../#..../#####",             // L
    "#...#/##.##/#.#.#/#.#.#/#...#/#...#/#...#",             // M
    "#...#/#...#/##..#/#.#.#/#..##/#...#/#...#",             // N
    ".###./#...#/#...#/#...#/#...#/#...#/.###.",             // O
    "####./#...#/#...#/####./#..../#..../#....",             // P
    ".###./#...#/#...#/#...#/#.#.#/#..#./.##.#",             // Q
    "####./#...#/#...#/####./#.#../#..#./#...#",             // R
    ".####/#..../#..../.###./....#/....#/####.",             // S
    "#####/..#../..#../..#../..#../..#../..#..",             // T
    "#...#/#...#/#...#/#...#/#...#/#...#/.###.",             // U
    "#...#/#...#/#...#/#...#/#...#/.#.#./..#..",             // V
    "#...#/#...#/#...#/#.#.#/#.#.#/#.#.#/.#.#.",             // W
    "#...#/#...#/.#.#./..#../.#.#./#...#/#...#",             // X
    "#...#/#...#/.#.#./..#../..#../..#../..#..",             // Y
    "#####/....#/...#./..#../.#.../#..../#####",             // Z
    ".###./.#.../.#.../.#.../.#.../.#.../.###.",             // [
    "#..../#..../.#.../..#../...#./....#/....#",             // backslash
    ".###./...#./...#./...#./...#./...#./.###.",             // ]
    "..#../.#.#./#...#",                                     // ^
    "...../...../...../...../...../...../#####",             // _
    ".#.../..#..",                                           // `
    "...../...../.###./....#/.####/#...#/.####",             // a
    "#..../#..../#.##./##..#/#...#/#...#/####.",             // b
    "...../...../.###./#..../#..../#...#/.###.",             // c
    "....#/....#/.##.#/#..##/#...#/#...#/.####",             // d
    "...../...../.###./#...#/#####/#..../.###.",             // e
    "..##./.#..#/.#.../###../.#.../.#.../.#...",             // f
    "...../...../.####/#...#/#...#/.####/....#/#...#/.###.", // g
    "#..../#..../#.##./##..#/#...#/#...#/#...#",             // h
    "..#../...../.##../..#../..#../..#../.###.",             // i
    "...#./...../..##./...#./...#./...#./...#./#..#./.##..", // j
    "#..../#..../#..#./#.#../##.../#.#../#..#.",             // k
    ".##../..#../..#../..#../..#../..#../.###.",             // l
    "...../...../##.#./#.#.#/#.#.#/#...#/#...#",             // m
    "...../...../#.##./##..#/#...#/#...#/#...#",             // n
    "...../...../.###./#...#/#...#/#...#/.###.",             // o
    "...../...../####./#...#/#...#/####./#..../#..../#....", // p
    "...../...../.####/#...#/#...#/.####/....#/....#/....#", // q
    "...../...../#.##./##..#/#..../#..../#....",             // r
    "...../...../.####/#..../.###./....#/####.",             // s
    ".#.../.#.../###../.#.../.#.../.#..#/..##.",             // t
    "...../...../#...#/#...#/#...#/#..##/.##.#",             // u
    "...../...../#...#/#...#/#...#/.#.#./..#..",             // v
    "...../...../#...#/#...#/#.#.#/#.#.#/.#.#.",             // w
    "...../...../#...#/.#.#./..#../.#.#./#...#",             // x
    "...../...../#...#/#...#/#...#/.####/....#/#...#/.###.", // y
    "...../...../#####/...#./..#../.#.../#####",             // z
    "...##/..#../..#../##.../..#../..#../...##",             // {
    "..#../..#../..#../..#../..#../..#../..#..",             // |
    "##.../..#../..#../...##/..#../..#../##...",             // }
    "...../...../.#.../#.#.#/...#.",                         // ~
    "#####/#...#/#...#/#...#/#...#/#...#/#####",             // 127: the stand-in box
    "...../..#../...#./#####/...#./..#..",                   // 128 arrow right
    "...../..#../.#.../#####/.#.../..#..",                   // 129 arrow left
    "..#../.###./#.#.#/..#../..#../..#../..#..",             // 130 arrow up
    "..#../..#../..#../..#../#.#.#/.###./..#..",             // 131 arrow down
    ".##../#..#./#..#./.##..",                               // 132 degree
    "...../...../.###./.###./.###.",                         // 133 bullet
    "...../....#/...#./#.#../.#...",                         // 134 tick
    "...../#...#/.#.#./..#../.#.#./#...#",                   // 135 cross
    "...../...../.###./#####/.###.",                         // 136 puck
    "..#../#.#.#/.###./#####/.###./#.#.#/..#..",             // 137 star
    "...../.#.#./#####/#####/.###./..#..",                   // 138 heart
    "#..../##.../###../####./###../##.../#....",             // 139 pointer right
    "....#/...##/..###/.####/..###/...##/....#",             // 140 pointer left
    "..##./..#.#/..#../..#../###../###..",                   // 141 note
    "...../...../...../...../...../...../#.#.#",             // 142 ellipsis
};

// A glyph's index in kGlyphs is its code minus this, so 'A' (65) is entry 33 and the order of the
// table fixes the codes.
constexpr int kFirst = 32;
// Has to equal the size of kGlyphs, since Designs uses it as the loop bound.
constexpr int kCount = 111;
// Sixteen cells of 8 pixels fill a row, a count Designs writes as a plain 16. The width also has
// to stay even, because two pixels share a byte.
constexpr int kSheetWidth = 128;
// 111 glyphs at 16 to a row need 7 rows, and 7 * 13 = 91. A design past code 143 would start an
// eighth row and need a taller sheet.
constexpr int kSheetHeight = 91;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 13;
// A glyph is smaller than its 8 x 13 cell, which leaves 3 blank columns and 4 blank rows between
// neighbours.
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 9;
// The block digits lie in a row of their own below the designs.
constexpr int kDigitRow = 94, kDigitCell = 12;
// The digits start 3 rows below the last design row, and 2 blank rows follow them.
constexpr int kIngameSheetHeight = kDigitRow + kDigitHeight + 2;
using Bytes = std::vector<std::uint8_t>;

// A 4-bit image, ink 15 on 0, first pixel in the low nibble.
void Plot(Bytes& pixels, int x, int y) {
    // Each row takes 64 bytes. For x = 5, y = 1 the byte is 64 + 2 = 66 and, x being odd, the ink
    // goes into the high nibble as 0xF0. The OR keeps the other pixel of the byte. Nothing is
    // clipped, so the caller must pass a point inside the sheet.
    pixels[std::size_t(y) * (kSheetWidth / 2) + std::size_t(x / 2)] |=
        std::uint8_t(15 << (4 * (x & 1)));
}

// The designs into the sheet, each glyph standing yoffset below the line's
// top; a code the filter refuses is left out.
template <class Keep>
void Designs(fontwrite::FontWriter& font, Bytes& pixels, int yoffset, Keep keep) {
    for (int i = 0; i < kCount; ++i) {
        // The cell follows from the index alone, so a code left out keeps its cell blank and moves
        // no other glyph. 'A', index 33, lands in column 1 of row 2, at x = 8, y = 26.
        const int cx = i % 16 * kCellWidth, cy = i / 16 * kCellHeight;
        if (!keep(kFirst + i))
            continue;
        // Advance 6, no kerning.
        font.glyph({std::uint16_t(kFirst + i), kGlyphWidth, kGlyphHeight, std::uint16_t(cx),
                    std::uint16_t(cy), 6, 0, yoffset});
        int row = 0, col = 0;
        // The space has an empty design: it gets a glyph record and its advance but no ink. A null
        // entry, which a table with fewer than 111 strings would end in, is treated the same way.
        for (const char* p = kGlyphs[i]; p && *p; ++p) {
            if (*p == '/') {
                ++row;
                col = 0;
                continue;
            }
            // Blank pixels count too, so a sixth character in a row or anything in a tenth row
            // ends the program rather than spilling into the next cell.
            if (row >= kGlyphHeight || col >= kGlyphWidth) {
                std::fprintf(stderr, "fontgen: glyph %d does not fit its cell\n", kFirst + i);
                std::exit(1);
            }
            if (*p == '#')
                Plot(pixels, cx + col, cy + row);
            // Every character but '/' takes up a column, and only '#' leaves ink.
            ++col;
        }
    }
}

// Coverage as alpha on white.
std::vector<std::uint32_t> AlphaPalette() {
    std::vector<std::uint32_t> palette;
    // Multiplying by 17 spreads 0..15 evenly over 0..255: entry 8 gives 0x88FFFFFF and entry 15 is
    // fully opaque. The counter is unsigned so that 255 << 24 does not overflow a signed int.
    // Plot's ink is entry 15 and the untouched background entry 0.
    for (std::uint32_t i = 0; i < 16; ++i)
        palette.push_back((i * 17) << 24 | 0xFFFFFF);
    return palette;
}

// Tells whether a pixel, counted from the digit's top left corner, belongs to a lit segment. Bits
// 0 to 6 stand for top, upper right, lower right, bottom, lower left, upper left and middle.
bool SegmentLit(std::uint8_t segments, int x, int y) {
    // The division drops a remainder, so when h - s is odd the middle bar sits half a pixel above
    // the true centre.
    constexpr int s = kSegment, w = kDigitWidth, h = kDigitHeight, mid = (h - s) / 2;
    const bool left = x < s, right = x >= w - s;
    const bool top = y < s, bottom = y >= h - s, middle = y >= mid && y < mid + s;
    // Both halves include the rows of the middle bar, so two uprights on one side join without a
    // gap. The digit 1 (0x06) is therefore an unbroken bar down the right edge.
    const bool upper = y < mid + s, lower = y >= mid;
    return ((segments & 0x01) && top) || ((segments & 0x02) && right && upper) ||
           ((segments & 0x04) && right && lower) || ((segments & 0x08) && bottom) ||
           ((segments & 0x10) && left && lower) || ((segments & 0x20) && left && upper) ||
           ((segments & 0x40) && middle);
}

} // namespace

// Indexed by digit value, with the bits SegmentLit tests. 8 is 0x7F, all seven segments; 0 is
// 0x3F, the same without the middle bar.
const std::uint8_t kDigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                         0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// The x and y of each segment's centre in digit pixels, in the same order as the mask bits, so
// entry i belongs to bit 1 << i. The float divisors keep half pixels.
const float kSegmentCentre[7][2] = {
    {kDigitWidth / 2.0f, kSegment / 2.0f},                    // a
    {kDigitWidth - kSegment / 2.0f, kDigitHeight / 4.0f},     // b
    {kDigitWidth - kSegment / 2.0f, kDigitHeight * 3 / 4.0f}, // c
    {kDigitWidth / 2.0f, kDigitHeight - kSegment / 2.0f},     // d
    {kSegment / 2.0f, kDigitHeight * 3 / 4.0f},               // e
    {kSegment / 2.0f, kDigitHeight / 4.0f},                   // f
    {kDigitWidth / 2.0f, kDigitHeight / 2.0f},                // g
};

Bytes BuiltinFont() {
    fontwrite::FontWriter font;
    // With the glyph offset of 1 used below, design rows 0..6 fill line rows 1..7 and end on the
    // baseline, while the two descender rows fill 8 and 9, the last of the 10.
    font.lineheight(8, 2) // 8 above the baseline, 2 below
        .height(10)
        .rendervalues(0.0f, 1.0f, 0.5f, 0.5f)
        .sheet(kSheetWidth, kSheetHeight);
    // The vector starts out zeroed, which makes every pixel palette entry 0, fully transparent.
    Bytes pixels(kSheetWidth / 2 * kSheetHeight);
    // One row above the glyph: 7 rows stand on the baseline.
    Designs(font, pixels, 1, [](int) { return true; });
    font.sheetpixels(std::move(pixels));
    font.palette(AlphaPalette());
    return font.build();
}

Bytes IngameFont() {
    fontwrite::FontWriter font;
    font.lineheight(kIngameBaseline, 2)
        .height(kIngameBaseline + 2)
        .rendervalues(0.0f, 1.0f, 0.5f, 0.5f)
        .sheet(kSheetWidth, kIngameSheetHeight);
    Bytes pixels(kSheetWidth / 2 * kIngameSheetHeight);
    // The offset puts design row 6 on the last line row above the baseline, whatever
    // kIngameBaseline is. Refusing '0' to '9' keeps those codes from being registered twice, as
    // the loop below adds them.
    Designs(font, pixels, kIngameBaseline - 7, [](int code) { return code < '0' || code > '9'; });
    for (int d = 0; d < 10; ++d) {
        // A pixel of space around each digit keeps its neighbours out of
        // filtered reads.
        const int x0 = d * kDigitCell + 1;
        // Digit 3 has the cell from x = 36 and is drawn from x0 = 37. A kDigitWidth above 10 would
        // use up the blank column at the cell's right edge.
        for (int y = 0; y < kDigitHeight; ++y)
            for (int x = 0; x < kDigitWidth; ++x)
                if (SegmentLit(kDigitSegments[d], x, y))
                    Plot(pixels, x0 + x, kDigitRow + y);
        // Offset 0 hangs the digit from the line's top, so it stands on the baseline only while
        // kDigitHeight equals kIngameBaseline.
        font.glyph({std::uint16_t('0' + d), kDigitWidth, kDigitHeight, std::uint16_t(x0),
                    std::uint16_t(kDigitRow), kDigitAdvance, 0, 0});
    }
    font.sheetpixels(std::move(pixels));
    font.palette(AlphaPalette());
    return font.build();
}

} // namespace fontgen
