/*
 * Draws images, fills and blends into a pixel surface in software. RASTER_settarget copies a
 * surface descriptor into the one file-wide target, and the drawing calls clip to it and work in
 * its pixel format. The drawshape calls and RASTER_drawtinted each choose a table of row functions
 * for RASTER_blit, which clips, converts the source where needed and runs the row function; fills
 * and scaled drawing have their own loops. The target, the tint and the scratch row are shared, so
 * one draw must finish before the next begins.
 */
#include "lib/platform/images/raster.h"

#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/images/shapeconvert.h"
#include "lib/platform/memory/fastmem.h"
#include "lib/platform/memory/heap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;

// The surface block: descriptor, then a SHAPE header so that the surface is
// also an image, then the pixel rows.
struct SurfaceBlock {
    // Must stay the first member: RASTER_freesurface passes the surface pointer to the heap as the
    // start of the whole block.
    RasterSurface surface;
    alignas(16) u8 shape[SHAPE_HEADERSIZE];
};
// The pixels start right after this block, so its size must keep them as aligned as the block
// itself.
static_assert(sizeof(SurfaceBlock) % 16 == 0);

struct Target {
    RasterSurface surface;
    u32 colour;
    u32 tint;
};

// Holds a copy of the surface, not a pointer to it. A width or height of 0 means that no target is
// set.
Target g_target{};
int g_screenwidth = 640;
int g_screenheight = 480;
// A converted source row; rows of more pixels are converted in pieces.
constexpr int kScratch = 8192;
// Declared as words so that converted 32-bit pixels are aligned.
u32 g_scratch[kScratch];
const u32 g_defaultpalette[256] = {};

// 24-bit pixels give 2, the same as 32-bit ones, so the exact size has to come from bytesper.
int log2bytes(int stored) {
    return stored <= 8 ? 0 : stored <= 16 ? 1 : 2;
}

// Gives 0 for pixels of less than a byte. Drawing does not get that far with such a target, since
// rowindex rejects it first.
int bytesper(const RasterSurface& s) {
    return s.stored / 8;
}

// Without a target the screen size stands in, so a clip rectangle can be set even then.
int targetwidth() {
    return g_target.surface.width ? g_target.surface.width : g_screenwidth;
}
int targetheight() {
    return g_target.surface.height ? g_target.surface.height : g_screenheight;
}

// Gives the column in a RasterOps row table. The order must match the tables below, and -1 means
// that the depth cannot be drawn to.
int rowindex(int bits) {
    switch (bits) {
    case 8:
        return 0;
    case 15:
        return 1;
    case 16:
        return 2;
    case 24:
        return 3;
    case 32:
        return 4;
    default:
        return -1;
    }
}

u32 loadpixel(const u8* p, int stored) {
    switch (stored) {
    case 8:
        return *p;
    case 16:
        return LE_load16(p);
    case 24:
        return LE_load24(p);
    default:
        return LE_load32(p);
    }
}

void storepixel(u8* p, int stored, u32 v) {
    switch (stored) {
    case 8:
        *p = u8(v);
        break;
    case 16:
        LE_store16(p, v);
        break;
    case 24:
        LE_store24(p, v);
        break;
    default:
        LE_store32(p, v);
        break;
    }
}

// Repeats the top bits in the low ones, so that 63 becomes 255 and 0 stays 0; 32 becomes 130.
u32 w6(u32 v) {
    return v << 2 | v >> 4;
}

// Blends colour c over the target pixel at p.
void blendpixel(u8* p, u32 c) {
    // Zero and full alpha are handled without reading the target, so only partial alpha pays for
    // the unpacking and mixing.
    const u32 a = c >> 24;
    if (a == 0)
        return;
    const RasterSurface& t = g_target.surface;
    if (a == 255) {
        storepixel(p, t.stored, RASTER_packcolour(c));
        return;
    }
    const u32 d = RASTER_unpackcolour(loadpixel(p, t.stored));
    u32 out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const u32 cc = (c >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
        // Divides by 256 after adding half. White at alpha 128 over black gives (255 * 128 + 128)
        // >> 8 = 128.
        out |= ((cc * a + dc * (255 - a) + 128) >> 8) << shift;
    }
    // A 24-bit target takes the source alpha; the others take the larger of the two, so mixing in
    // a faint pixel does not thin out an opaque one.
    const u32 alpha = t.bits == 24 ? a : std::max(a, d >> 24);
    storepixel(p, t.stored, RASTER_packcolour(out | alpha << 24));
}

// Scales all four channels, alpha included, by tint / 256. A tint of 128 turns 200 into 100, and
// 255 turns 255 into 254, so a tinted pixel reaches blendpixel with alpha 254 at most and goes
// through the mixing there.
u32 tinted(u32 c) {
    const u32 t = g_target.tint;
    u32 out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((c >> shift) & 0xFF) * ((t >> shift) & 0xFF)) >> 8) << shift;
    return out;
}

template <int Bytes> void copyrow(u8* d, const u8* s, int n) {
    // Source and target may be the same image, so the rows are allowed to overlap.
    std::memmove(d, s, std::size_t(n) * Bytes);
}

// Copies the pixels that are not the key and leaves the target alone elsewhere. The key is index
// 255 for one byte, zero alpha for four bytes, and an all-zero value for two or three.
template <int Bytes> void keyrow(u8* d, const u8* s, int n) {
    for (int i = 0; i < n; ++i, d += Bytes, s += Bytes) {
        bool key;
        if constexpr (Bytes == 1)
            key = *s == 255;
        else if constexpr (Bytes == 4)
            key = (LE_load32(s) >> 24) == 0;
        else
            key = loadpixel(s, Bytes * 8) == 0;
        if (!key)
            std::memcpy(d, s, Bytes);
    }
}

// Reads 32-bit words whatever the target's depth, which is why the blend and tint tables force the
// source type. Only d moves by the target's pixel size.
void blendrow(u8* d, const u8* s, int n) {
    const int bytes = bytesper(g_target.surface);
    for (int i = 0; i < n; ++i, d += bytes)
        blendpixel(d, LE_load32(s + 4 * i));
}

void tintrow(u8* d, const u8* s, int n) {
    const int bytes = bytesper(g_target.surface);
    for (int i = 0; i < n; ++i, d += bytes) {
        const u32 c = LE_load32(s + 4 * i);
        // Tests the alpha before tinting, so fully transparent pixels cost nothing more.
        if (c >> 24)
            blendpixel(d, tinted(c));
    }
}

// The columns are for 8, 15, 16, 24 and 32 bits. The last value is the type that the source is
// converted to, where 0 means the target's own; the 1 before it makes RASTER_blit ask for a
// conversion with alpha off.
const RasterOps kCopyOps = {
    {copyrow<1>, copyrow<2>, copyrow<2>, copyrow<3>, copyrow<4>}, nullptr, 1, 0};
const RasterOps kKeyOps = {{keyrow<1>, keyrow<2>, keyrow<2>, keyrow<3>, keyrow<4>}, nullptr, 0, 0};
const RasterOps kBlendOps = {{blendrow, blendrow, blendrow, blendrow, blendrow}, nullptr, 0, 0x7D};
const RasterOps kTintOps = {{tintrow, tintrow, tintrow, tintrow, tintrow}, nullptr, 0, 0x7D};

bool swizzledtarget() {
    return g_target.surface.shape && SHAPE_isswizzled(g_target.surface.shape);
}

// Clips a destination span [x, x + w) to [lo, hi), moving the source start
// s with it.
void clipaxis(int& x, int& s, int& w, int lo, int hi) {
    // With x = -3, s = 0, w = 10 and the range 0 to 5, this gives x = 0, s = 3, w = 7, and the
    // last line cuts w to 5. A span wholly outside leaves w at 0 or below, which callers must
    // test.
    if (lo > x) {
        s += lo - x;
        w -= lo - x;
        x = lo;
    }
    w = std::min(w, hi - x);
}

// True for images whose pixels cannot be read as plain rows; these are converted whole before
// drawing.
bool needsconversion(const SHAPE* image) {
    const u8 code = SHAPE_code(image);
    return (code & SHAPE_PACKED) || SHAPE_isdxt(code) || SHAPE_isswizzled(image);
}

} // namespace

// Allocates the descriptor, an image header and the pixels as one block, to be given back through
// RASTER_freesurface. Null is returned for sizes out of range, an unknown depth or a failed
// allocation.
RasterSurface* RASTER_createsurface(int width, int height, int bits, std::uint32_t allocflags) {
    // The image header has 16 bits for each size, hence the limit of 65535.
    if (width < 1 || width > 65535 || height < 1 || height > 65535 ||
        std::int64_t(width) * height > 1000000000)
        return nullptr;
    if (bits == 0)
        bits = 16;
    const u8 type = SHAPE_typefrombits(bits);
    if (!type)
        return nullptr;
    const int codebits = SHAPE_codebits(type);
    const int stored = codebits == 15 ? 16 : codebits;
    // Rounds the row up to whole bytes and expresses it in pixels. Five 4-bit pixels take 20 bits,
    // rounded to 24, so perrow is 6 and rowbytes 3.
    const std::int64_t perrow = ((std::int64_t(width) * stored + 7) & ~7) / stored;
    const std::int64_t rowbytes = perrow * stored / 8;
    const std::int64_t total = std::int64_t(height) * rowbytes + std::int64_t(sizeof(SurfaceBlock));
    // The sum is made in 64 bits and checked here because the heap takes a 32-bit size.
    if (total > INT32_MAX)
        return nullptr;
    char tag[48];
    std::snprintf(tag, sizeof tag, "%dx%dx%d", width, height, bits);
    auto* block = static_cast<SurfaceBlock*>(HEAP_alloc(tag, std::int32_t(total), allocflags));
    if (!block)
        return nullptr;
    // Clears the descriptor and the image header only, not the pixels behind them.
    std::memset(static_cast<void*>(block), 0, sizeof(SurfaceBlock));
    RasterSurface& s = block->surface;
    s.tag = RASTER_LIVETAG;
    s.width = width;
    s.height = height;
    s.type = type;
    s.bits = u8(codebits);
    s.stored = u8(stored);
    s.log2bytes = u8(log2bytes(stored));
    s.clipright = width;
    s.clipbottom = height;
    s.rowbytes = std::int32_t(rowbytes);
    s.shape = reinterpret_cast<SHAPE*>(block->shape);
    s.pixels = reinterpret_cast<u8*>(block) + sizeof(SurfaceBlock);
    // Filling in type, width and height lets the SHAPE functions treat the surface as an image.
    block->shape[0] = type;
    LE_store16(block->shape + 4, std::uint32_t(width));
    LE_store16(block->shape + 6, std::uint32_t(height));
    return &s;
}

RasterSurface* RASTER_newsurface(int width, int height, int bits, std::uint32_t allocflags) {
    return RASTER_createsurface(width, height, bits, allocflags);
}

// Allocates a descriptor only and points it at the image's own pixels. The image must outlive the
// surface, and freeing the surface does not free the image.
RasterSurface* RASTER_shapesurface(SHAPE* image, std::uint32_t allocflags) {
    if (!image)
        return nullptr;
    const u8 code = SHAPE_code(image);
    // Block-compressed images have no pixel rows to draw into.
    if (!SHAPE_isimagetype(code) || SHAPE_isdxt(code))
        return nullptr;
    auto* s =
        static_cast<RasterSurface*>(HEAP_alloc("shapesurface", sizeof(RasterSurface), allocflags));
    if (!s)
        return nullptr;
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    const int bits = SHAPE_codebits(code);
    s->tag = RASTER_LIVETAG;
    s->width = SHAPE_width(image);
    s->height = SHAPE_height(image);
    s->type = code;
    s->bits = u8(bits);
    s->stored = u8(bits == 15 ? 16 : bits);
    s->log2bytes = u8(log2bytes(s->stored));
    s->clipright = s->width;
    s->clipbottom = s->height;
    s->rowbytes = SHAPE_rowbytes(image);
    s->shape = image;
    s->pixels = SHAPE_pixels(image);
    return s;
}

void RASTER_freesurface(RasterSurface* surface) {
    if (!surface)
        return;
    // The target is a copy, so it is matched by its image pointer. Without the reset, later draws
    // would go to memory that has been freed.
    if (surface->shape && g_target.surface.shape == surface->shape)
        RASTER_resettarget();
    surface->type = 0;
    surface->bits = 0;
    surface->tag = RASTER_FREEDTAG;
    HEAP_free(surface);
}

// Later changes to the surface do not reach the target, and RASTER_setclip changes only the copy.
// Setting the surface again brings back its own clip rectangle.
bool RASTER_settarget(const RasterSurface* surface) {
    if (!surface)
        RASTER_resettarget();
    else
        g_target.surface = *surface;
    return true;
}

// Also empties the clip rectangle and the pixel pointer, so drawing does nothing until a new
// target is set. The colour and the tint stay.
void RASTER_resettarget() {
    g_target.surface = RasterSurface{};
}

const RasterSurface* RASTER_target() {
    return &g_target.surface;
}

void RASTER_setclip(int left, int top, int right, int bottom) {
    const int w = targetwidth(), h = targetheight();
    RasterSurface& t = g_target.surface;
    // Each edge is clamped on its own, so a left edge beyond the right one is kept as given. The
    // clipped width is then negative and nothing is drawn.
    t.clipleft = std::min(std::max(left, 0), w);
    t.clipright = std::min(std::max(right, 0), w);
    t.cliptop = std::min(std::max(top, 0), h);
    t.clipbottom = std::min(std::max(bottom, 0), h);
}

void RASTER_setscreensize(int width, int height) {
    g_screenwidth = width;
    g_screenheight = height;
}

void RASTER_setcolour(std::uint32_t colour) {
    g_target.colour = colour;
}

void RASTER_settint(std::uint32_t tint) {
    g_target.tint = tint;
}

// No clipping takes place here; callers pass coordinates they have already clipped. Surfaces with
// an image leave the address to the SHAPE code.
std::uint8_t* RASTER_pixeladdress(int x, int y) {
    const RasterSurface& t = g_target.surface;
    if (t.shape)
        return SHAPE_pixeladdress(t.shape, x, y, 0);
    return t.pixels + std::int64_t(y) * t.rowbytes + std::int64_t(x) * t.stored / 8;
}

// Turns an alpha-red-green-blue word into the target's format, cutting off low bits without
// rounding.
std::uint32_t RASTER_packcolour(std::uint32_t c) {
    const RasterSurface& t = g_target.surface;
    const u32 a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    if (t.bits <= 8)
        return u32(RASTER_nearestindex(nullptr, c));
    switch (t.bits) {
    case 15:
        // Any alpha above 0 sets the top bit, so opaque black is 0x8000 and differs from the
        // transparent 0.
        return a == 0 ? 0 : 0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    case 16:
        if (t.type == SHAPE_4444)
            return (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4;
        // Luminance is taken from red alone.
        if (t.type == SHAPE_A8L8)
            return a << 8 | r;
        // There is no alpha bit in this format, so transparent pixels and opaque black both become
        // 0.
        return a == 0 ? 0 : (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    case 24:
    case 32:
        if (t.type == SHAPE_6666)
            return (a >> 2) << 18 | (r >> 2) << 12 | (g >> 2) << 6 | b >> 2;
        if (t.type == SHAPE_2101010)
            return (a >> 6) << 30 | r << 22 | g << 12 | b << 2;
        return c;
    default:
        return 0;
    }
}

// The reverse of RASTER_packcolour for reading the target back. Most formats leave the lost low
// bits at 0, so a 5-bit 31 comes back as 248; the 6-bit channels are widened to the full range.
std::uint32_t RASTER_unpackcolour(std::uint32_t p) {
    const RasterSurface& t = g_target.surface;
    if (t.bits <= 8)
        return g_defaultpalette[p & 0xFF];
    switch (t.bits) {
    case 15:
        return ((p & 0x8000) ? 0xFF000000u : 0) | ((p >> 10) & 31) << 19 | ((p >> 5) & 31) << 11 |
               (p & 31) << 3;
    case 16:
        if (t.type == SHAPE_4444)
            return (p >> 12) << 28 | ((p >> 8) & 15) << 20 | ((p >> 4) & 15) << 12 | (p & 15) << 4;
        if (t.type == SHAPE_A8L8)
            return (p >> 8) << 24 | (p & 0xFF) * 0x010101u;
        // Zero reads as transparent, in line with how the packing stores zero alpha.
        if (p == 0)
            return 0;
        return 0xFF000000u | (p >> 11) << 19 | ((p >> 5) & 63) << 10 | (p & 31) << 3;
    case 24:
    case 32:
        if (t.type == SHAPE_6666)
            return w6((p >> 18) & 63) << 24 | w6((p >> 12) & 63) << 16 | w6((p >> 6) & 63) << 8 |
                   w6(p & 63);
        // The 2-bit alpha maps to 0, 85, 170 and 255.
        if (t.type == SHAPE_2101010)
            return ((p >> 30) * 255 + 2) / 3 << 24 | ((p >> 22) & 0xFF) << 16 |
                   ((p >> 12) & 0xFF) << 8 | ((p >> 2) & 0xFF);
        return p;
    default:
        return 0;
    }
}

// Compares squared distances over red, green and blue and ignores alpha. Among equally near
// entries the lowest index wins.
int RASTER_nearestindex(const std::uint32_t* palette, std::uint32_t colour) {
    const u32* pal = palette ? palette : g_defaultpalette;
    int best = 99999, index = 0;
    // Entries 254 and 255 are reserved.
    for (int i = 0; i < 254; ++i) {
        const int dr = int((pal[i] >> 16) & 0xFF) - int((colour >> 16) & 0xFF);
        const int dg = int((pal[i] >> 8) & 0xFF) - int((colour >> 8) & 0xFF);
        const int db = int(pal[i] & 0xFF) - int(colour & 0xFF);
        const int d = dr * dr + dg * dg + db * db;
        if (d < best) {
            best = d;
            index = i;
        }
    }
    return index;
}

// Picks the row function, clips the rectangle against the image and the target, arranges for the
// source to be in the wanted type, and then runs the function row by row. It returns without
// drawing if a step leaves nothing to do or the conversion fails.
void RASTER_blit(const RasterOps* ops, const SHAPE* image, int x, int y, int sx, int sy, int w,
                 int h) {
    const RasterSurface& t = g_target.surface;
    if (!ops || !image || !t.pixels)
        return;
    const int row = rowindex(t.bits);
    // An override serves every depth and takes the place of the table.
    const RasterRowFn op = ops->override ? ops->override : row >= 0 ? ops->rows[row] : nullptr;
    if (!op)
        return;
    // The source part must lie inside the image.
    clipaxis(x, sx, w, x - sx, x - sx + SHAPE_width(image));
    clipaxis(y, sy, h, y - sy, y - sy + SHAPE_height(image));
    clipaxis(x, sx, w, t.clipleft, t.clipright);
    clipaxis(y, sy, h, t.cliptop, t.clipbottom);
    if (w < 1 || h < 1)
        return;

    const u8 wanted = ops->forcedtype ? ops->forcedtype : t.type;
    const int alpha = ops->mode == 1 ? 0 : 1;
    const SHAPE* source = image;
    SHAPE* converted = nullptr;
    ShapeRowFn converter = nullptr;
    // An image that can be read as rows is converted piece by piece if there is a converter for
    // its type. Otherwise the whole image is converted once, and converter goes back to null so
    // that the loop reads the rows directly.
    if (needsconversion(image) ||
        (SHAPE_code(image) != wanted && !(converter = SHAPE_getconverter(image, wanted, alpha)))) {
        converted = SHAPE_converttype(image, wanted, alpha, 0, 0);
        if (!converted)
            return;
        source = converted;
        converter = nullptr;
    }

    const int srcbits = SHAPE_codebits(SHAPE_code(source));
    const int srcstored = srcbits == 15 ? 16 : srcbits;
    const int srcrow = SHAPE_rowbytes(source);
    const int wantbits = SHAPE_codebits(wanted);
    const int wantbytes = (wantbits == 15 ? 16 : wantbits) / 8;
    const int dstbytes = bytesper(t);
    const bool perpixel = swizzledtarget();
    const u8* pixels = SHAPE_pixels(source);
    // Whole pixels of the scratch row, kept even so that 4-bit sources start
    // on a byte in every piece.
    const int piece = (kScratch * 4 / std::max(wantbytes, 1)) & ~1;

    for (int j = 0; j < h; ++j) {
        const u8* srcline = pixels + std::int64_t(sy + j) * srcrow;
        u8* dstline = perpixel ? nullptr : t.pixels + std::int64_t(y + j) * t.rowbytes;
        for (int done = 0; done < w;) {
            // The 2 held back leave room for the extra pixel that a skip adds. Since piece is
            // even, each piece keeps the parity of the first.
            const int n = converter ? std::min(w - done, piece - 2) : w - done;
            const int first = sx + done;
            const u8* from;
            if (converter) {
                // Two 4-bit pixels share a byte, so an odd start is converted from the pixel
                // before it, which is then stepped over. Starting at pixel 5 reads from pixel 4,
                // at byte 2.
                const int skip = srcstored < 8 ? first & 1 : 0;
                converter(reinterpret_cast<u8*>(g_scratch),
                          srcline + std::int64_t(first - skip) * srcstored / 8, n + skip);
                from = reinterpret_cast<const u8*>(g_scratch) + skip * wantbytes;
            } else {
                from = srcline + std::int64_t(first) * srcstored / 8;
            }
            // Neighbouring pixels of a swizzled target are not next to each other in memory, so
            // the row function is called for one pixel at a time.
            if (perpixel) {
                for (int i = 0; i < n; ++i)
                    op(RASTER_pixeladdress(x + done + i, y + j), from + i * wantbytes, 1);
            } else {
                op(dstline + std::int64_t(x + done) * dstbytes, from, n);
            }
            done += n;
        }
    }
    SHAPE_free(converted);
}

void RASTER_drawshape(const SHAPE* image, int x, int y) {
    if (image)
        RASTER_blit(&kBlendOps, image, x, y, 0, 0, SHAPE_width(image), SHAPE_height(image));
}

// The image is brought to the target's type first, so the key is tested on the target's format and
// not on the image's own.
void RASTER_drawshape2(const SHAPE* image, int x, int y) {
    if (image)
        RASTER_blit(&kKeyOps, image, x, y, 0, 0, SHAPE_width(image), SHAPE_height(image));
}

void RASTER_drawshape3(const SHAPE* image, int x, int y) {
    if (image)
        RASTER_blit(&kCopyOps, image, x, y, 0, 0, SHAPE_width(image), SHAPE_height(image));
}

// The tint stays set after the call, even when image is null.
void RASTER_drawtinted(const SHAPE* image, int x, int y, std::uint32_t tint) {
    RASTER_settint(tint);
    if (image)
        RASTER_blit(&kTintOps, image, x, y, 0, 0, SHAPE_width(image), SHAPE_height(image));
}

namespace {

// Clips a rectangle to the clip rectangle; false when nothing is left.
bool cliprect(int& x, int& y, int& w, int& h) {
    const RasterSurface& t = g_target.surface;
    // clipaxis needs a source position to move, but a plain rectangle has none, so these are
    // thrown away.
    int sx = 0, sy = 0;
    clipaxis(x, sx, w, t.clipleft, t.clipright);
    clipaxis(y, sy, h, t.cliptop, t.clipbottom);
    return w > 0 && h > 0 && t.pixels && rowindex(t.bits) >= 0;
}

} // namespace

// pixel is a raw value in the target's format and is not packed here, unlike the colour given to
// RASTER_blendrect.
void RASTER_fillrect(int x, int y, int w, int h, std::uint32_t pixel) {
    if (!cliprect(x, y, w, h))
        return;
    const RasterSurface& t = g_target.surface;
    // Repeats narrow pixels to fill 32 bits: 0x12 becomes 0x12121212 and 0x1234 becomes
    // 0x12341234. storepixel uses only the low part, so the same word serves the slower loops.
    u32 word = pixel;
    if (t.bits <= 8)
        word = (pixel & 0xFF) * 0x01010101u;
    else if (t.bits <= 16)
        word = (pixel & 0xFFFF) * 0x10001u;
    const int bytes = bytesper(t);
    for (int j = 0; j < h; ++j) {
        if (swizzledtarget()) {
            for (int i = 0; i < w; ++i)
                storepixel(RASTER_pixeladdress(x + i, y + j), t.stored, word);
            continue;
        }
        u8* d = t.pixels + std::int64_t(y + j) * t.rowbytes + std::int64_t(x) * bytes;
        // The pattern lands on aligned words, so the row must be aligned to a pixel.
        const bool aligned = (reinterpret_cast<std::uintptr_t>(d) & (bytes - 1)) == 0;
        // Three-byte pixels do not repeat every four bytes, so they are stored one by one, as are
        // rows that start off a pixel boundary.
        if (bytes != 3 && aligned) {
            FASTMEM_set(d, word, std::size_t(w) * bytes);
        } else {
            for (int i = 0; i < w; ++i)
                storepixel(d + i * bytes, t.stored, word);
        }
    }
}

// Covers only the clip rectangle, not the whole surface.
void RASTER_clear(std::uint32_t pixel) {
    const RasterSurface& t = g_target.surface;
    RASTER_fillrect(t.clipleft, t.cliptop, t.clipright - t.clipleft, t.clipbottom - t.cliptop,
                    pixel);
}

// Takes an alpha-red-green-blue colour and remembers it even if the rectangle is clipped away.
void RASTER_blendrect(int x, int y, int w, int h, std::uint32_t colour) {
    RASTER_setcolour(colour);
    if (!cliprect(x, y, w, h))
        return;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            blendpixel(RASTER_pixeladdress(x + i, y + j), colour);
}

// Copies the nearest source pixel for each target pixel, with no blending or key. A negative width
// or height mirrors the image, while x and y remain the left and top edges.
void RASTER_drawscaled(const SHAPE* image, int x, int y, int w, int h) {
    const RasterSurface& t = g_target.surface;
    if (!image || w == 0 || h == 0 || !t.pixels || rowindex(t.bits) < 0)
        return;
    const SHAPE* source = image;
    SHAPE* converted = nullptr;
    // Source pixels are copied byte for byte below, so they must already be in the target's type
    // and in plain rows.
    if (SHAPE_code(image) != t.type || needsconversion(image)) {
        converted = SHAPE_converttype(image, t.type, 1, 0, 0);
        if (!converted)
            return;
        source = converted;
    }
    const int aw = w < 0 ? -w : w, ah = h < 0 ? -h : h;
    const int left = std::max(x, t.clipleft), right = std::min(x + aw, t.clipright);
    const int top = std::max(y, t.cliptop), bottom = std::min(y + ah, t.clipbottom);
    if (left < right && top < bottom) {
        const std::int64_t iw = SHAPE_width(source), ih = SHAPE_height(source);
        // Steps in 16.16 fixed point, negative when mirrored. Sampling starts half a step in: 4
        // pixels drawn 8 wide have du = 32768 and read columns 0, 0, 1, 1, 2, 2, 3, 3. With w = -4
        // the start is 3.5, and the columns run 3, 2, 1, 0. The last term skips what was clipped
        // off on the left.
        const std::int64_t du = iw * 65536 / w, dv = ih * 65536 / h;
        std::int64_t u = du / 2 + (w < 0 ? iw * 65536 : 0) + (left - x) * du;
        std::int64_t v = dv / 2 + (h < 0 ? ih * 65536 : 0) + (top - y) * dv;
        std::vector<int> columns(std::size_t(right - left));
        for (int& c : columns) {
            // The source columns are the same for each row, so they are worked out once. The clamp
            // keeps them inside the image.
            c = int(std::clamp<std::int64_t>(u >> 16, 0, iw - 1));
            u += du;
        }
        const int bytes = bytesper(t);
        const int srcrow = SHAPE_rowbytes(source);
        const u8* pixels = SHAPE_pixels(source);
        for (int row = top; row < bottom; ++row, v += dv) {
            const u8* line = pixels + std::clamp<std::int64_t>(v >> 16, 0, ih - 1) * srcrow;
            for (int i = 0; i < right - left; ++i)
                std::memcpy(RASTER_pixeladdress(left + i, row), line + columns[i] * bytes,
                            std::size_t(bytes));
        }
    }
    SHAPE_free(converted);
}
