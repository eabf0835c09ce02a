// The scoreboard's files: texture file a (the board "SCRA" with its layout
// of 30 glyph slots as a '|' attachment, and the two 5-6-5 movie textures
// "MOVA" and "MOVB"), file c (the 39 glyphs "NM%d%c": fonts 0..2 of
// "0123456789BCP"), file d (the logos "TMHM" and "TMAW") and the video
// board's reels ("logo_%02d.bit", one-bit or palette).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace arenawrite {

constexpr int kBoardWidth = 256, kBoardHeight = 128;
constexpr int kMovieWidth = 64, kMovieHeight = 32;
// The glyphs' cells: font f is 6 x 8 cells of a scale (3, 2, 1) pixels.
constexpr int kGlyphScale[3] = {3, 2, 1};

// Slot i's place on the board (x, y); (0, 0) for a slot left out.
const std::array<std::array<std::int32_t, 2>, 30>& ScoreLayout();

// File a; `slots` attachment entries (30 normally; fewer to leave the rest
// out), with the given slots moved (damaged layouts for tests).
struct MovedSlot {
    int slot;
    std::int32_t x, y;
};
std::vector<std::uint8_t> ScoreBoardFile(int slots = 30, const std::vector<MovedSlot>& moved = {});
std::vector<std::uint8_t> ScoreGlyphFile();
std::vector<std::uint8_t> ScoreLogoFile(int home, int away);

// One-bit reel: frames of width x height pixels, 0 or 1 each (width a
// multiple of 8).
std::vector<std::uint8_t> OneBitReel(int width, int height,
                                     const std::vector<std::vector<std::uint8_t>>& frames);
// Palette reel: each frame 8 colours (0x00RRGGBB) and width x height indices
// 0..7; runs of 11 or more pixels are written as run words.
struct ReelFrame {
    std::array<std::uint32_t, 8> palette;
    std::vector<std::uint8_t> indices;
};
std::vector<std::uint8_t> PaletteReel(int width, int height, const std::vector<ReelFrame>& frames);
// The arena's reel: a palette banner scrolling across the video board.
std::vector<std::uint8_t> ArenaReel();

} // namespace arenawrite
