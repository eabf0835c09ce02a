// Draws the program's built-in bitmap font and writes it as the embedded
// array of src/lib/platform/images/fontbuiltin.cpp.
//
//   fontgen <output.cpp>          write the source file
//   fontgen --check <file.cpp>    exit 1 when the file differs from the output
//
// The glyphs are our own 5 x 7 designs (with two rows of descender) in 8 x 13
// cells of a 128 x 91 sheet of 4-bit pixels: 111 glyphs for codes 32..142.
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
constexpr int kHeaderSize = 80;
constexpr int kRecordSize = 12;

using Bytes = std::vector<std::uint8_t>;

void put(Bytes& b, std::size_t at, std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}

void putfloat(Bytes& b, std::size_t at, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    put(b, at, v, 4);
}

std::size_t align16(std::size_t n) {
    return (n + 15) & ~std::size_t(15);
}

Bytes build() {
    const std::size_t glyphs = kHeaderSize;
    const std::size_t sheet = align16(glyphs + kCount * kRecordSize);
    const std::size_t pixels = kSheetWidth / 2 * kSheetHeight;
    const std::size_t palette = align16(sheet + 16 + pixels);
    const std::size_t total = palette + 16 + 16 * 4;
    Bytes b(total, 0);

    std::memcpy(b.data(), "FNTF", 4);
    put(b, 4, std::uint32_t(total), 4);
    put(b, 8, 0x0160, 2);
    put(b, 10, kCount, 2);
    put(b, 12, 0, 4); // narrow glyph records
    b[18] = 8;        // line height: 8 above the baseline, 2 below
    b[19] = 2;
    put(b, 20, std::uint32_t(glyphs), 4);
    put(b, 24, 0, 4); // no kerning
    put(b, 28, std::uint32_t(sheet), 4);
    put(b, 36, 10, 4);
    putfloat(b, 44, 1.0f);
    putfloat(b, 48, 0.5f);
    putfloat(b, 52, 0.5f);
    putfloat(b, 56, 1.0f);
    putfloat(b, 60, 1.0f);
    putfloat(b, 64, 1.0f / kSheetWidth);
    putfloat(b, 68, 1.0f / kSheetHeight);
    put(b, 72, 1, 4);

    // The sheet: a 4-bit image, ink 15 on 0, first pixel in the low nibble.
    b[sheet] = 0x79;
    put(b, sheet + 1, std::uint32_t(palette - sheet), 3);
    put(b, sheet + 4, kSheetWidth, 2);
    put(b, sheet + 6, kSheetHeight, 2);
    for (int i = 0; i < kCount; ++i) {
        const int cx = i % 16 * kCellWidth, cy = i / 16 * kCellHeight;
        const std::size_t g = glyphs + std::size_t(i) * kRecordSize;
        put(b, g, std::uint32_t(kFirst + i), 2);
        b[g + 2] = kGlyphWidth;
        b[g + 3] = kGlyphHeight;
        put(b, g + 4, std::uint32_t(cx), 2);
        put(b, g + 6, std::uint32_t(cy), 2);
        b[g + 8] = 6;  // advance
        b[g + 9] = 0;  // x offset
        b[g + 10] = 1; // y offset from the line top
        b[g + 11] = 0; // kerning pairs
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
                b[sheet + 16 + std::size_t(y) * (kSheetWidth / 2) + x / 2] |=
                    std::uint8_t(15 << (4 * (x & 1)));
            }
            ++col;
        }
    }

    // Palette: coverage as alpha on white.
    b[palette] = 0x2A;
    put(b, palette + 4, 16, 2);
    put(b, palette + 6, 1, 2);
    for (std::uint32_t i = 0; i < 16; ++i)
        put(b, palette + 16 + 4 * i, (i * 17) << 24 | 0xFFFFFF, 4);
    return b;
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
