/*
 * Each drawing function makes a Canvas, writes its pixels row by row and returns it by value, so
 * calls share no state beyond the constant glyph and colour tables. Text takes one path: the
 * sheets call DrawText, which looks up the glyph bits and paints one Fill per set bit. The rink is
 * drawn by distance instead: each pixel centre becomes a rink position, Band turns its distance
 * from a line into coverage, and Blend lays the colour over what is there. TextureFile comes last
 * and turns finished canvases into the bytes of one archive.
 */
#include "texgen/texgen.h"

#include "shapewrite/shape_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace texgen {

namespace {

// 5 x 7 glyphs, rows top first, bit 4 the leftmost column.
struct Glyph {
    char code;
    std::uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
};

// A linear search by exact character. Space and lower-case letters have no entry and give nullptr,
// which DrawText takes as a blank cell.
const Glyph* FindGlyph(char c) {
    for (const Glyph& g : kGlyphs)
        if (g.code == c)
            return &g;
    return nullptr;
}

// The cast keeps the low eight bits after the shift: 0xFFC81020 with shift 16 gives 0xC8.
std::uint8_t Channel(std::uint32_t c, int shift) {
    return std::uint8_t(c >> shift);
}

// Coverage of a pixel by a band of half-width h around a distance d, with
// one pixel of soft edge (the edges stay smooth when the ice is filtered).
float Band(float d, float h, float pixel) {
    return std::clamp((h - std::fabs(d)) / pixel + 0.5f, 0.0f, 1.0f);
}

} // namespace

// The sizes are widened before the multiplication so that the product is not formed in int.
// Neither may be negative, since a negative value would turn into a huge count.
Canvas::Canvas(int w, int h, std::uint32_t colour)
    : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), colour) {}

void Canvas::Blend(int x, int y, std::uint32_t colour, float coverage) {
    if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0)
        return;
    std::uint32_t& p = pixels[std::size_t(y) * width + x];
    // From here a lies in 0..1, so each mix below stays within 0..255 and cannot spill into the
    // next channel. White at coverage 0.5 over opaque black gives 127.5 a channel, rounded to
    // 0xFF808080.
    const float a = std::min(coverage, 1.0f) * float(Channel(colour, 24)) / 255.0f;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float v = float(Channel(colour, shift)) * a + float(Channel(p, shift)) * (1 - a);
        out |= std::uint32_t(std::lround(v)) << shift;
    }
    // Alpha is mixed towards 255, not towards the colour's own alpha, which is already part of a.
    // An opaque pixel therefore stays opaque.
    const float alpha = 255.0f * a + float(Channel(p, 24)) * (1 - a);
    p = out | std::uint32_t(std::lround(alpha)) << 24;
}

// Replaces pixels, alpha included, where Blend would mix them. The bounds are clipped before the
// loops, so a rectangle that is empty or wholly outside writes nothing.
void Canvas::Fill(int x0, int y0, int x1, int y1, std::uint32_t colour) {
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x)
            pixels[std::size_t(y) * width + x] = colour;
}

Canvas Solid(int width, int height, std::uint32_t colour) {
    return Canvas(width, height, colour);
}

Canvas Stripes(int width, int height, std::uint32_t a, std::uint32_t b, int period, bool vertical) {
    Canvas c(width, height, a);
    // A period below 1 would divide by zero in the loop. With period 2, rows 0 and 1 take a, rows
    // 2 and 3 take b.
    period = std::max(period, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (((vertical ? x : y) / period) % 2 == 1)
                c.pixels[std::size_t(y) * width + x] = b;
    return c;
}

int TextWidth(const std::string& text, int scale) {
    // Each character advances six cells, and the gap after the last one is taken off: two
    // characters at scale 2 give 24 - 2 = 22 pixels.
    return text.empty() ? 0 : int(text.size()) * 6 * scale - scale;
}

void DrawText(Canvas& canvas, int x, int y, const std::string& text, int scale,
              std::uint32_t colour) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Glyph* g = FindGlyph(text[i]);
        if (!g)
            continue;
        // The position comes from the index, not from a running pen, so a skipped character still
        // leaves its blank cell.
        const int left = x + int(i) * 6 * scale;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (g->rows[row] & (0x10 >> col))
                    canvas.Fill(left + col * scale, y + row * scale, left + (col + 1) * scale,
                                y + (row + 1) * scale, colour);
    }
}

Canvas GlyphSheet(const std::string& characters, int columns, int scale, std::uint32_t ink,
                  std::uint32_t paper) {
    columns = std::max(columns, 1);
    // Rounds up so that a part-filled last row gets its space: 10 characters in 4 columns need 3
    // rows. An empty string still gives a sheet one row high.
    const int rows = (int(characters.size()) + columns - 1) / columns;
    Canvas c(columns * 6 * scale, std::max(rows, 1) * 8 * scale, paper);
    for (std::size_t i = 0; i < characters.size(); ++i)
        DrawText(c, int(i % columns) * 6 * scale + scale / 2,
                 int(i / columns) * 8 * scale + scale / 2, std::string(1, characters[i]), scale,
                 ink);
    return c;
}

// The sheet is 60 x 8 cells of `scale` pixels, and digit n starts at pixel n * 6 * scale, so a
// digit's value is also its column.
Canvas DigitSheet(int scale, std::uint32_t ink, std::uint32_t paper) {
    return GlyphSheet("0123456789", 10, scale, ink, paper);
}

std::pair<std::uint32_t, std::uint32_t> TeamColours(int team) {
    // Twelve hues round the wheel; the trim is the jersey's opposite.
    static constexpr std::uint32_t kHues[12] = {0xFFB01020, 0xFF1040B0, 0xFF108030, 0xFFE0A010,
                                                0xFF602090, 0xFFE06010, 0xFF107890, 0xFF202020,
                                                0xFF8C1C24, 0xFF3060D0, 0xFF70A020, 0xFFC0C0C0};
    // The second remainder brings negative numbers into range, as C++ keeps the sign: team -1
    // gives 11, and its trim is entry (11 + 6) % 12 = 5.
    const int n = ((team % 12) + 12) % 12;
    return {kHues[n], kHues[(n + 6) % 12]};
}

Canvas RinkMarkings(const RinkLayout& r, int width, int height) {
    Canvas c(width, height, palette::kIce);
    const float px = 2 * r.halfWidth / float(width); // quarter inches a pixel
    // The corner arcs are centred at (cx, cz), 1080 and 3840 in the default layout. Only pixels
    // beyond both can lie outside the rounded outline.
    const float cx = r.halfWidth - r.cornerRadius, cz = r.halfLength - r.cornerRadius;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float wx = (float(x) + 0.5f) / float(width) * 2 * r.halfWidth - r.halfWidth;
            const float wz = (float(y) + 0.5f) / float(height) * 2 * r.halfLength - r.halfLength;
            // Folding both axes onto one quadrant lets a single test draw both blue lines, both
            // goal lines and all four spots or circles of a set.
            const float ax = std::fabs(wx), az = std::fabs(wz);
            // Clear beyond the rounded corners (the boards hide the rest).
            if (ax > cx && az > cz && std::hypot(ax - cx, az - cz) > r.cornerRadius + px) {
                c.pixels[std::size_t(y) * width + x] = 0;
                continue;
            }
            c.Blend(x, y, palette::kBlueLine, Band(az - r.blueLine, r.lineWidth / 2, px));
            // Goal lines reach the boards (inside the corner's curve).
            float goal = Band(az - r.goalLine, r.markWidth / 2, px);
            // The default goal line at 4176 lies past cz = 3840, where the outline already curves
            // in, so the line is cut at the arc. The clear test above leaves one more pixel of ice
            // beyond it.
            if (ax > cx && std::hypot(ax - cx, az - cz) > r.cornerRadius)
                goal = 0;
            c.Blend(x, y, palette::kRedLine, goal);
            // Centre circle and spot in blue.
            const float centre = std::hypot(wx, wz);
            c.Blend(x, y, palette::kBlueLine, Band(centre - r.circleRadius, r.markWidth / 2, px));
            c.Blend(x, y, palette::kBlueLine, Band(centre, r.spotRadius / 2, px));
            // End-zone circles with their spots, neutral-zone spots.
            const float ex = std::hypot(ax - r.spotX, az - r.spotZ[1]);
            c.Blend(x, y, palette::kRedLine, Band(ex - r.circleRadius, r.markWidth / 2, px));
            c.Blend(x, y, palette::kRedLine, Band(ex, r.spotRadius, px));
            const float nx = std::hypot(ax - r.spotX, az - r.spotZ[0]);
            c.Blend(x, y, palette::kRedLine, Band(nx, r.spotRadius, px));
        }
    return c;
}

Canvas Crease(int width, int height) {
    Canvas c(width, height, 0);
    // The centre is the middle of the top edge. Distances are scaled by half the width and the
    // full height, so the shape is a true half circle only when the width is twice the height.
    const float rx = float(width) / 2, ry = float(height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float dx = (float(x) + 0.5f - rx) / rx, dy = (float(y) + 0.5f) / ry;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d > 1)
                continue;
            c.pixels[std::size_t(y) * width + x] =
                d > 0.94f || std::fabs(dx) > 0.97f ? palette::kRedLine : palette::kCrease;
        }
    return c;
}

Canvas Disc(int side, std::uint32_t fill, std::uint32_t edge) {
    Canvas c(side, side, 0);
    const float h = float(side) / 2;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Distance as a fraction of the radius, taken at the pixel's centre. The edge colour
            // fills the outer 15 per cent: for side 64 it starts 27.2 pixels from the middle.
            const float d = std::hypot(float(x) + 0.5f - h, float(y) + 0.5f - h) / h;
            if (d <= 1)
                c.pixels[std::size_t(y) * side + x] = d > 0.85f ? edge : fill;
        }
    return c;
}

std::vector<std::uint8_t> TextureFile(const std::vector<std::pair<std::string, Canvas>>& images) {
    shapewrite::ShapeArchiveWriter writer;
    for (const auto& [name, canvas] : images) {
        shapewrite::ShapeImage image;
        image.width = canvas.width;
        image.height = canvas.height;
        // The info attachment holds the device texture that every model
        // linking to the image shares.
        image.hasinfo = true;
        image.info.assign(64, 0);
        image.pixels.reserve(canvas.pixels.size() * 4);
        // Bytes go out lowest first, so a 0xAARRGGBB word is stored as blue, green, red, alpha:
        // 0xFFC81020 becomes 20 10 C8 FF.
        for (std::uint32_t p : canvas.pixels)
            for (int b = 0; b < 4; ++b)
                image.pixels.push_back(std::uint8_t(p >> (8 * b)));
        writer.add(name, image);
    }
    return writer.build();
}

} // namespace texgen
