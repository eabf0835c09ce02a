/*
 * Builds the scoreboard and video board files as byte vectors. Canvases drawn with texgen become
 * 32-bit images, which a shape archive writer packs under fixed names, while the reel writers emit
 * their own byte formats directly. ScoreBoardFile attaches the positions from ScoreLayout to the
 * board image, whereas ArenaReel only prepares palette frames and leaves the packing to
 * PaletteReel. The one piece of shared state is the layout table, built on first use and constant
 * afterwards.
 */
#include "arenawrite/scorewrite.h"

#include "shapewrite/shape_writer.h"
#include "texgen/texgen.h"

#include <string>

namespace arenawrite {

namespace {

namespace pal = texgen::palette;

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int b = 0; b < 4; ++b)
        out.push_back(std::uint8_t(v >> (8 * b)));
}

// Spreads each pixel over four bytes, lowest first, so 0xFF102030 is stored as 30 20 10 FF. An 18
// x 24 canvas gives 1728 bytes of pixels.
shapewrite::ShapeImage Image32(const texgen::Canvas& c) {
    shapewrite::ShapeImage image;
    image.width = c.width;
    image.height = c.height;
    image.hasinfo = true;
    image.info.assign(64, 0);
    for (std::uint32_t p : c.pixels)
        for (int b = 0; b < 4; ++b)
            image.pixels.push_back(std::uint8_t(p >> (8 * b)));
    return image;
}

// The glyph of character ch in font f: a cell of paper with ink on it.
texgen::Canvas GlyphImage(int font, char ch) {
    const int s = kGlyphScale[font];
    texgen::Canvas c = texgen::Solid(6 * s, 8 * s, pal::kScoreBox);
    // B, C and P are letters of the texture name, drawn as a blank, a colon and a period. The
    // blank still gets a full cell of paper, so it can cover a digit.
    const char text = ch == 'B' ? ' ' : ch == 'C' ? ':' : ch == 'P' ? '.' : ch;
    texgen::DrawText(c, 0, 0, std::string(1, text), s, pal::kDigit);
    return c;
}

} // namespace

const std::array<std::array<std::int32_t, 2>, 30>& ScoreLayout() {
    static const std::array<std::array<std::int32_t, 2>, 30> kLayout = [] {
        std::array<std::array<std::int32_t, 2>, 30> l{};
        // Centred on the 256-pixel board: (256 - 5 * 18) / 2 = 83. The single period glyph of font
        // 1 is 12 wide, hence (256 - 12) / 2 = 122 below.
        l[0] = {83, 6};   // the clock, font 0: five glyphs of 18
        l[1] = {122, 36}; // the period, font 1
        l[2] = {204, 36}; // team 1's goals
        l[3] = {16, 36};  // team 0's
        l[4] = {158, 36}; // "TMAW"
        l[5] = {66, 36};  // "TMHM"
        l[6] = l[7] = {0, 0};
        // Five penalty rows, ten pixels apart, from y = 74 to y = 114. Number and time alternate,
        // so i = 2 fills slots 12 and 13 for team 1 and slots 22 and 23 for team 0.
        for (int i = 0; i < 5; ++i) {
            l[8 + 2 * i] = {168, 74 + 10 * i}; // team 1: number, time
            l[9 + 2 * i] = {184, 74 + 10 * i};
            l[18 + 2 * i] = {8, 74 + 10 * i}; // team 0
            l[19 + 2 * i] = {24, 74 + 10 * i};
        }
        l[28] = {136, 84}; // the second counts: team 1, team 0
        l[29] = {108, 84};
        return l;
    }();
    return kLayout;
}

std::vector<std::uint8_t> ScoreBoardFile(int slots, const std::vector<MovedSlot>& moved) {
    texgen::Canvas board = texgen::Solid(kBoardWidth, kBoardHeight, pal::kScoreBox);
    texgen::DrawText(board, 8, 6, "HOME", 2, pal::kDigit);
    texgen::DrawText(board, 202, 6, "AWAY", 2, pal::kDigit);
    texgen::DrawText(board, 112, 62, "PER", 1, pal::kDigit);
    texgen::DrawText(board, 112, 74, "SOG", 1, pal::kDigit);
    texgen::DrawText(board, 8, 62, "PEN", 1, pal::kDigit);
    texgen::DrawText(board, 168, 62, "PEN", 1, pal::kDigit);
    shapewrite::ShapeImage face = Image32(board);
    face.hasentries = true;
    // The layout has 30 slots, so a larger count is cut to 30, and zero or less leaves the entry
    // list empty.
    for (int i = 0; i < slots && i < 30; ++i) {
        std::array<std::int32_t, 2> at = ScoreLayout()[std::size_t(i)];
        // There is no break, so the last entry for a slot wins. An entry for a slot at or past the
        // count has no effect.
        for (const MovedSlot& m : moved)
            if (m.slot == i)
                at = {m.x, m.y};
        // Each slot adds eight bytes, x then y, making 240 for a full layout. Negative coordinates
        // go out in two's complement.
        for (std::int32_t v : at)
            Put32(face.entrylist, std::uint32_t(v));
    }
    shapewrite::ShapeArchiveWriter writer;
    writer.add("SCRA", face);
    // The movie textures, 5-6-5, dark until a reel plays.
    for (const char* name : {"MOVA", "MOVB"}) {
        shapewrite::ShapeImage movie;
        movie.code = 0x78;
        movie.width = kMovieWidth;
        movie.height = kMovieHeight;
        movie.hasinfo = true;
        movie.info.assign(64, 0);
        // Two bytes a pixel: 64 * 32 * 2 = 4096 zero bytes, which is black in 5-6-5.
        movie.pixels.assign(std::size_t(kMovieWidth) * kMovieHeight * 2, 0);
        writer.add(name, movie);
    }
    return writer.build();
}

std::vector<std::uint8_t> ScoreGlyphFile() {
    static const char kChars[] = "0123456789BCP";
    shapewrite::ShapeArchiveWriter writer;
    for (int font = 0; font < 3; ++font)
        for (int g = 0; g < 13; ++g)
            writer.add("NM" + std::to_string(font) + kChars[g],
                       Image32(GlyphImage(font, kChars[g])));
    return writer.build();
}

std::vector<std::uint8_t> ScoreLogoFile(int home, int away) {
    shapewrite::ShapeArchiveWriter writer;
    const int teams[2] = {home, away};
    const char* names[2] = {"TMHM", "TMAW"};
    for (int i = 0; i < 2; ++i) {
        // The whole logo starts in the edge colour and the fill goes over it, so this order is
        // what leaves the border visible.
        const auto [fill, edge] = texgen::TeamColours(teams[i]);
        texgen::Canvas c = texgen::Solid(32, 24, edge);
        c.Fill(2, 2, 30, 22, fill);
        writer.add(names[i], Image32(c));
    }
    return writer.build();
}

std::vector<std::uint8_t> OneBitReel(int width, int height,
                                     const std::vector<std::vector<std::uint8_t>>& frames) {
    // Width, height and frame count get one byte each in the eight-byte header, so each must stay
    // at or below 255.
    std::vector<std::uint8_t> out = {
        'R', 'E', 'L', '1', std::uint8_t(width), std::uint8_t(height), std::uint8_t(frames.size()),
        0};
    for (const std::vector<std::uint8_t>& f : frames)
        for (int row = 0; row < height; ++row)
            for (int byte = 0; byte < width / 8; ++byte) {
                std::uint8_t v = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    // The leftmost pixel of each group of eight lands in bit 0. Pixels 1, 0, 1
                    // followed by zeros give the byte 5. A frame shorter than width x height is
                    // filled up with zeros.
                    const std::size_t at = std::size_t(row) * width + byte * 8 + bit;
                    v |= std::uint8_t((at < f.size() && f[at] ? 1 : 0) << bit);
                }
                out.push_back(v);
            }
    return out;
}

std::vector<std::uint8_t> PaletteReel(int width, int height, const std::vector<ReelFrame>& frames) {
    std::vector<std::uint8_t> out = {'R',
                                     'E',
                                     'L',
                                     '8',
                                     std::uint8_t(width),
                                     std::uint8_t(height),
                                     std::uint8_t(frames.size()),
                                     0,
                                     0,
                                     0,
                                     0,
                                     0};
    std::vector<std::uint32_t> words; // after the offset table
    std::vector<std::uint32_t> offsets;
    const std::size_t table = frames.size();
    for (const ReelFrame& f : frames) {
        // Offsets count bits from the start of the offset table, just after the 12-byte header.
        // With two frames, the first one starts at (2 + 0) * 32 = 64.
        offsets.push_back(std::uint32_t((table + words.size()) * 32));
        words.insert(words.end(), f.palette.begin(), f.palette.end());
        const std::size_t n = std::size_t(width) * height;
        for (std::size_t i = 0; i < n;) {
            std::size_t run = 1;
            // Stopping at 0x10000 keeps run - 1 within the low 16 bits of the run word. The frame
            // must hold at least width x height indices, as its size isn't checked here.
            while (i + run < n && f.indices[i + run] == f.indices[i] && run < 0x10000)
                ++run;
            // A plain word already holds ten pixels, so a run word only pays from 11 on. Bit 31
            // marks it, bits 16 to 18 hold the colour and the low half the length less one: 25
            // pixels of colour 1 become 0x80010018.
            if (run > 10) {
                words.push_back(0x80000000u | std::uint32_t(f.indices[i] & 7) << 16 |
                                std::uint32_t(run - 1));
                i += run;
                continue;
            }
            // Ten 3-bit indices take bits 0 to 29, first pixel lowest, which leaves bit 31 clear
            // and tells the word from a run. The last word of a frame may hold fewer, with its
            // upper bits zero.
            std::uint32_t w = 0;
            for (int k = 0; k < 10 && i < n; ++k, ++i)
                w |= std::uint32_t(f.indices[i] & 7) << (3 * k);
            words.push_back(w);
        }
    }
    for (std::uint32_t o : offsets)
        Put32(out, o);
    for (std::uint32_t w : words)
        Put32(out, w);
    return out;
}

std::vector<std::uint8_t> ArenaReel() {
    // "GO TEAM GO" in gold on dark blue, sliding left a pixel each frame over
    // the top half of a movie texture.
    constexpr int w = kMovieWidth, h = kMovieHeight / 2, frames = 16;
    texgen::Canvas text = texgen::Solid(w * 2, h, 0xFF000000);
    texgen::DrawText(text, 2, 4, "GO TEAM GO", 1, 0xFFFFFFFF);
    std::vector<ReelFrame> out;
    for (int f = 0; f < frames; ++f) {
        ReelFrame frame{{0x001030A0, 0x00FFC020, 0x00FFFFFF, 0, 0, 0, 0, 0}, {}};
        // Frame f reads the text from column f * 4. The last frame covers columns 60 to 123, still
        // inside the 128-pixel canvas. Lit pixels take colour 1, gold, and the rest colour 0,
        // blue.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                frame.indices.push_back(text.At((x + f * 4) % (w * 2), y) == 0xFFFFFFFF ? 1 : 0);
        out.push_back(frame);
    }
    return PaletteReel(w, h, out);
}

} // namespace arenawrite
