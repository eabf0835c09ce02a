// Software blits on memory surfaces: one current target with a clip
// rectangle, a draw colour and a tint; SHAPE images drawn opaquely, with a
// colour key, alpha-blended, tinted or scaled; rectangles filled or blended.
// Source rows are converted on the fly to the target's pixel type.
#pragma once

#include <cstdint>

struct SHAPE;

constexpr std::uint32_t RASTER_LIVETAG = 0x57494E44;  // "WIND"
constexpr std::uint32_t RASTER_FREEDTAG = 0x57494E6B; // "WINk"

// A surface descriptor. It holds pointers and never leaves the process, so
// it has the native layout.
struct RasterSurface {
    std::uint32_t tag;      // RASTER_LIVETAG on a live surface
    std::int32_t width;     // pixels; 0 on the default target (the screen size clips)
    std::int32_t height;    //
    std::uint8_t type;      // SHAPE pixel type
    std::uint8_t bits;      // bits per pixel as the type table gives them (15 for 1-5-5-5)
    std::uint8_t stored;    // bits per pixel in memory (15 counted as 16)
    std::uint8_t log2bytes; // log2 of the bytes per pixel
    std::int32_t reserved;  // 0
    std::int32_t clipleft, cliptop, clipright, clipbottom; // right and bottom exclusive
    std::int32_t rowbytes;
    SHAPE* shape;         // the surface's SHAPE record, or null
    std::uint8_t* pixels; // first pixel, null on the default target
};

// Row operation of the span engine: count pixels from a source row of the
// wanted type to a target row.
using RasterRowFn = void (*)(std::uint8_t* destination, const std::uint8_t* source, int count);

struct RasterOps {
    RasterRowFn rows[5];     // for 8-, 15-, 16-, 24- and 32-bit targets
    RasterRowFn override;    // used instead of rows when set
    int mode;                // 1: a converter may write straight into the target
    std::uint8_t forcedtype; // source type wanted, 0 = the target's type
};

// Surfaces of width x height pixels of the type of bits (0: 16), pixels
// following a header that also makes the surface a SHAPE image; null unless
// 1 <= width, height <= 65535 and width * height <= 1e9.
RasterSurface* RASTER_createsurface(int width, int height, int bits, std::uint32_t allocflags);
RasterSurface* RASTER_newsurface(int width, int height, int bits, std::uint32_t allocflags);
// A descriptor over an image's own pixels.
RasterSurface* RASTER_shapesurface(SHAPE* image, std::uint32_t allocflags);
void RASTER_freesurface(RasterSurface* surface);

// Copies the descriptor into the current target; null resets it.
bool RASTER_settarget(const RasterSurface* surface);
void RASTER_resettarget();
const RasterSurface* RASTER_target();
void RASTER_setclip(int left, int top, int right, int bottom);
// Screen size used for clipping a target of width or height 0.
void RASTER_setscreensize(int width, int height);
void RASTER_setcolour(std::uint32_t colour);
void RASTER_settint(std::uint32_t tint);

// Fills with a target pixel value (replicated by the target's bits).
void RASTER_fillrect(int x, int y, int width, int height, std::uint32_t pixel);
void RASTER_clear(std::uint32_t pixel);
// Blends an alpha-red-green-blue colour over the rectangle.
void RASTER_blendrect(int x, int y, int width, int height, std::uint32_t colour);

void RASTER_drawshape(const SHAPE* image, int x, int y);  // alpha-blended
void RASTER_drawshape2(const SHAPE* image, int x, int y); // colour-keyed
void RASTER_drawshape3(const SHAPE* image, int x, int y); // opaque copy
void RASTER_drawtinted(const SHAPE* image, int x, int y, std::uint32_t tint);
// Nearest-neighbour; a negative width or height mirrors.
void RASTER_drawscaled(const SHAPE* image, int x, int y, int width, int height);
// The span engine: the part (sx, sy, w, h) of image at (x, y), clipped to the
// image and to the target's clip rectangle.
void RASTER_blit(const RasterOps* ops, const SHAPE* image, int x, int y, int sx, int sy, int w,
                 int h);

std::uint32_t RASTER_packcolour(std::uint32_t colour);
std::uint32_t RASTER_unpackcolour(std::uint32_t pixel);
// Nearest usable entry (0..253) of palette (256 alpha-red-green-blue entries)
// or of the default palette when null.
int RASTER_nearestindex(const std::uint32_t* palette, std::uint32_t colour);
std::uint8_t* RASTER_pixeladdress(int x, int y);
