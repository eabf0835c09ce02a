// The texture generator: images drawn in code for the content tools (solid
// colours, stripes, the rink's markings, digits and text from a small glyph
// set of our own, team colours), written as texture files (.fsh image
// archives) through the shape writer. Colours are 0xAARRGGBB words.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace texgen {

// The palette the arena's textures are drawn from; the render tests read
// these back from the screen.
namespace palette {
constexpr std::uint32_t kIce = 0xFFD8E6F4;       // the ice sheet, blue-white
constexpr std::uint32_t kRedLine = 0xFFC81020;   // centre line, goal lines, circles
constexpr std::uint32_t kBlueLine = 0xFF1030A0;  // blue lines, centre circle
constexpr std::uint32_t kCrease = 0xFF78B4F0;    // goal crease
constexpr std::uint32_t kBoard = 0xFFF8F8F8;     // the boards' face
constexpr std::uint32_t kKickPlate = 0xFFE8B818; // the yellow strip at the ice
constexpr std::uint32_t kNetFrame = 0xFFD01818;
constexpr std::uint32_t kNetMesh = 0xFFF0F0F0;
constexpr std::uint32_t kPuck = 0xFF141414;
constexpr std::uint32_t kGlass = 0x38C8E0F0; // mostly clear
constexpr std::uint32_t kSeat = 0xFF8C1C24;
constexpr std::uint32_t kStep = 0xFF505458;
constexpr std::uint32_t kScoreBox = 0xFF202020;
constexpr std::uint32_t kDigit = 0xFFFFC020;
} // namespace palette

// An image of w x h pixels, rows top first.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    Canvas() = default;
    Canvas(int w, int h, std::uint32_t colour);
    std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    // Lays `colour` over pixel (x, y) with the given coverage (0..1) times
    // the colour's own alpha; outside the image nothing happens.
    void Blend(int x, int y, std::uint32_t colour, float coverage);
    // Fills the rectangle [x0, x1) x [y0, y1), clipped.
    void Fill(int x0, int y0, int x1, int y1, std::uint32_t colour);
};

Canvas Solid(int width, int height, std::uint32_t colour);
// Bands of two colours `period` pixels apart, across the rows (horizontal
// bands) or down the columns (vertical).
Canvas Stripes(int width, int height, std::uint32_t a, std::uint32_t b, int period, bool vertical);

// Text in the glyph set (digits, upper-case letters, space, '-', ':', '.'),
// each glyph 5 x 7 cells of `scale` pixels with one cell between glyphs;
// other characters draw as spaces. Its width in pixels.
int TextWidth(const std::string& text, int scale);
void DrawText(Canvas& canvas, int x, int y, const std::string& text, int scale,
              std::uint32_t colour);
// The ten digits side by side in cells of 6 x 8 glyph cells.
Canvas DigitSheet(int scale, std::uint32_t ink, std::uint32_t paper);
// The given characters in a grid of `columns` cells of 6 x 8 glyph cells.
Canvas GlyphSheet(const std::string& characters, int columns, int scale, std::uint32_t ink,
                  std::uint32_t paper);

// A team's two colours (jersey and trim) by team number, distinct from each
// other for every number.
std::pair<std::uint32_t, std::uint32_t> TeamColours(int team);

// The rink's markings in quarter inches (x across, z along the rink).
struct RinkLayout {
    float halfWidth = 2040;
    float halfLength = 4800;
    float cornerRadius = 960;
    float blueLine = 1316; // at z = +-blueLine, 48 wide
    float goalLine = 4176; // at z = +-goalLine
    float circleRadius = 720;
    float spotX = 1056;            // face-off spots at x = +-spotX
    float spotZ[2] = {1056, 3220}; // neutral and end-zone spots at z = +-
    float lineWidth = 48;          // red and blue lines
    float markWidth = 12;          // circles and goal lines
    float spotRadius = 48;
};
// The ice sheet of the layout seen from above, +x to the right of the image
// and +z down it (u = (x / halfWidth + 1) / 2, v = (z / halfLength + 1) / 2):
// blue lines, goal lines, face-off circles and spots, the centre circle and
// spot; clear outside the rounded corners. The red centre line and the
// creases are drawn over it by parts of their own.
Canvas RinkMarkings(const RinkLayout& rink, int width, int height);
// A goal crease: a half disc of the crease colour edged in red, the flat
// side along the image's top row; clear around it.
Canvas Crease(int width, int height);
// A disc of `fill` edged with `edge`, clear outside (logos, spots).
Canvas Disc(int side, std::uint32_t fill, std::uint32_t edge);

// A texture file (image archive) of named images: 32-bit images, names of
// at most four characters, each with the info attachment that lets loaded
// models link to it by name.
std::vector<std::uint8_t> TextureFile(const std::vector<std::pair<std::string, Canvas>>& images);

} // namespace texgen
