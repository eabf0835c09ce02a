// Draws the program's built-in bitmap font and writes it as the embedded
// array of src/lib/platform/images/fontbuiltin.cpp.
//
//   fontgen <output.cpp>          write the source file
//   fontgen --check <file.cpp>    exit 1 when the file differs from the output
//
// The glyphs are our own 5 x 7 designs (with two rows of descender) in 8 x 13
// cells of a 128 x 91 sheet of 4-bit pixels: 111 glyphs for codes 32..142.
#include "fontwrite/font_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

constexpr int kFirst = 32;
constexpr int kCount = 111;
constexpr int kSheetWidth = 128;
constexpr int kSheetHeight = 91;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 13;
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 9;
using Bytes = std::vector<std::uint8_t>;

Bytes build() {
    fontwrite::FontWriter font;
    font.lineheight(8, 2) // 8 above the baseline, 2 below
        .height(10)
        .rendervalues(0.0f, 1.0f, 0.5f, 0.5f)
        .sheet(kSheetWidth, kSheetHeight);
    // The sheet: a 4-bit image, ink 15 on 0, first pixel in the low nibble.
    Bytes pixels(kSheetWidth / 2 * kSheetHeight);
    for (int i = 0; i < kCount; ++i) {
        const int cx = i % 16 * kCellWidth, cy = i / 16 * kCellHeight;
        // Advance 6, y offset 1 from the line top, no kerning.
        font.glyph({std::uint16_t(kFirst + i), kGlyphWidth, kGlyphHeight, std::uint16_t(cx),
                    std::uint16_t(cy), 6, 0, 1});
        int row = 0, col = 0;
        for (const char* p = kGlyphs[i]; p && *p; ++p) {
            if (*p == '/') {
                ++row;
                col = 0;
                continue;
            }
            if (row >= kGlyphHeight || col >= kGlyphWidth) {
                std::fprintf(stderr, "fontgen: glyph %d does not fit its cell\n", kFirst + i);
                std::exit(1);
            }
            if (*p == '#') {
                const int x = cx + col, y = cy + row;
                pixels[std::size_t(y) * (kSheetWidth / 2) + x / 2] |=
                    std::uint8_t(15 << (4 * (x & 1)));
            }
            ++col;
        }
    }
    font.sheetpixels(std::move(pixels));
    // Palette: coverage as alpha on white.
    std::vector<std::uint32_t> palette;
    for (std::uint32_t i = 0; i < 16; ++i)
        palette.push_back((i * 17) << 24 | 0xFFFFFF);
    font.palette(std::move(palette));
    return font.build();
}

std::string source(const Bytes& b) {
    std::ostringstream out;
    out << "// Generated by tools/fontgen; do not edit.\n"
           "// clang-format off\n"
           "#include \"lib/platform/images/fontbuiltin.h\"\n\n"
           "alignas(16) const std::uint8_t FONT_builtindata[FONT_BUILTINSIZE] = {\n";
    char text[8];
    for (std::size_t i = 0; i < b.size(); ++i) {
        std::snprintf(text, sizeof text, "%u,", b[i]);
        out << (i % 16 == 0 ? "    " : " ") << text << (i % 16 == 15 ? "\n" : "");
    }
    if (b.size() % 16)
        out << "\n";
    out << "};\n";
    return out.str();
}

std::string header(const Bytes& b) {
    std::ostringstream out;
    out << "// The built-in bitmap font, generated by tools/fontgen; do not edit.\n"
           "#pragma once\n\n"
           "#include <cstdint>\n\n"
           "constexpr std::uint32_t FONT_BUILTINSIZE = "
        << b.size()
        << ";\n"
           "extern const std::uint8_t FONT_builtindata[FONT_BUILTINSIZE];\n";
    return out.str();
}

std::string readfile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

int main(int argc, char** argv) {
    const Bytes font = build();
    if (argc == 4 && std::strcmp(argv[1], "--check") == 0) {
        if (readfile(argv[2]) != source(font) || readfile(argv[3]) != header(font)) {
            std::fprintf(stderr, "fontgen: %s or %s is not the generator's output\n", argv[2],
                         argv[3]);
            return 1;
        }
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: fontgen <fontbuiltin.cpp> <fontbuiltin.h> | fontgen --check "
                             "<fontbuiltin.cpp> <fontbuiltin.h>\n");
        return 2;
    }
    std::ofstream(argv[1], std::ios::binary) << source(font);
    std::ofstream(argv[2], std::ios::binary) << header(font);
    return 0;
}
