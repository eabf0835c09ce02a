/*
 * Draws into small surfaces with the raster calls and compares the resulting pixel bytes with
 * values worked out by hand. The drawing calls name no surface: they act on one global target, so
 * a test first makes a surface the target, then clears, clips and draws. Results are read back by
 * a layout the fixture keeps apart from the surface's own fields. Source images come from the
 * shape calls and are freed by the test, while a surface may still be the target when a test ends.
 * One test also compares heap totals around a draw to show that a temporary copy was released.
 */
#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/raster.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/images/shapescale.h"
#include "lib/platform/memory/heap.h"

#include "support/fresh_heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

// A test may call target() several times: the last call decides where drawing goes, while at() can
// still read the earlier surfaces that have not been freed.
class RasterTest : public testsupport::FreshHeap {
protected:
    // The target is global and outlasts a test, so it is reset before the base class tears down;
    // otherwise the next test could start with a target that points at a surface of this one.
    void TearDown() override {
        RASTER_resettarget();
        FreshHeap::TearDown();
    }
    // A surface made the current target. The test reads it by the layout it
    // must have, not by the surface's own fields: rows of `w` pixels packed
    // one after another, 1, 2, 3 or 4 little-endian bytes a pixel by depth.
    RasterSurface* target(int w, int h, int bits) {
        RasterSurface* s = RASTER_createsurface(w, h, bits, 0);
        EXPECT_NE(nullptr, s);
        RASTER_settarget(s);
        // Depth codes other than 8, 15, 16 and 24 count as 4 bytes here, so at() suits surfaces of
        // 8, 15, 16, 24 and 32 bits. The test that uses 4444, 6666 and 2101010 compares packed
        // values and reads no pixels.
        const int bytes = bits == 8 ? 1 : bits == 15 || bits == 16 ? 2 : bits == 24 ? 3 : 4;
        // Assignment replaces an older entry, which matters when a new surface lands at the
        // address of one freed earlier.
        layouts_[s] = {w, bytes};
        return s;
    }
    // Works only for surfaces made by target(): the map lookup throws for an unknown pointer.
    std::uint32_t at(const RasterSurface* s, int x, int y) const {
        const Layout& l = layouts_.at(s);
        const std::uint8_t* p = s->pixels + (std::size_t(y) * l.width + x) * l.bytes;
        std::uint32_t v = 0;
        // Starts at the highest byte so that the lowest ends up in the low bits: stored bytes EF
        // BE give 0xBE, then 0xBEEF.
        for (int i = l.bytes - 1; i >= 0; --i)
            v = v << 8 | p[i];
        return v;
    }

private:
    struct Layout {
        int width, bytes;
    };
    std::map<const RasterSurface*, Layout> layouts_;
};

// A 32-bit image whose pixel (x, y) is 0xFF000000 | y << 8 | x.
SHAPE* grid(int w, int h) {
    SHAPE* s = SHAPE_create(w, h, 32, 0, 0, 0, 0, 0);
    // The value names its own source position, so a pixel found on the target tells which column
    // and row it came from. Column and row stay separate for sides up to 256.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            LE_store32(SHAPE_pixels(s) + (y * w + x) * 4, 0xFF000000u | y << 8 | x);
    return s;
}

TEST_F(RasterTest, SurfaceRowsAndHeader) {
    RasterSurface* s = RASTER_createsurface(100, 10, 16, 0);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(RASTER_LIVETAG, s->tag);
    // 100 pixels of 2 bytes make 200 bytes a row, and 10 rows make the 2000 bytes in the block
    // size check below. That check also counts the descriptor and the 16-byte image header, since
    // one heap block holds them with the pixels.
    EXPECT_EQ(200, s->rowbytes);
    EXPECT_EQ(0x78, s->type);
    EXPECT_EQ(16, s->bits);
    EXPECT_EQ(1, s->log2bytes);
    EXPECT_GE(HEAP_blocksize(s), 2000 + 16 + int(sizeof(RasterSurface)));
    EXPECT_EQ(0x78, SHAPE_code(s->shape));
    EXPECT_EQ(100, SHAPE_width(s->shape));
    EXPECT_EQ(s->pixels, SHAPE_pixels(s->shape));
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(s->pixels) % 16);
    RASTER_freesurface(s);

    // Three 4-bit pixels take 12 bits, which round up to 2 whole bytes a row.
    RasterSurface* nibbles = RASTER_createsurface(3, 1, 4, 0);
    ASSERT_NE(nullptr, nibbles);
    EXPECT_EQ(2, nibbles->rowbytes);
    RASTER_freesurface(nibbles);

    // The nominal depth and the storage size differ here: 15-bit pixels occupy 16 bits.
    RasterSurface* fifteen = RASTER_createsurface(3, 1, 15, 0);
    EXPECT_EQ(15, fifteen->bits);
    EXPECT_EQ(16, fifteen->stored);
    RASTER_freesurface(fifteen);

    // A zero side, an oversized side and an unknown depth are each refused with null, not adjusted
    // to something usable.
    EXPECT_EQ(nullptr, RASTER_createsurface(0, 1, 16, 0));
    EXPECT_EQ(nullptr, RASTER_createsurface(1, 70000, 16, 0));
    EXPECT_EQ(nullptr, RASTER_createsurface(4, 4, 12, 0));
    RasterSurface* fallback = RASTER_newsurface(4, 4, 0, 0);
    EXPECT_EQ(16, fallback->bits);
    RASTER_freesurface(fallback);
}

// Freeing the surface that is the target must leave a target with null pixels and type 0, so that
// a later draw does nothing instead of writing into released memory.
TEST_F(RasterTest, FreeingTheTargetResetsIt) {
    RasterSurface* s = target(4, 4, 32);
    RASTER_freesurface(s);
    EXPECT_EQ(nullptr, RASTER_target()->pixels);
    EXPECT_EQ(0, RASTER_target()->type);
    RASTER_fillrect(0, 0, 4, 4, 1); // nothing to draw on, nothing happens
}

TEST_F(RasterTest, ClipRectangleIsLimitedToTheTarget) {
    target(50, 40, 32);
    // Left -5 is raised to 0 and top 3 is kept, while 70 and 90 are cut to the 50 x 40 surface.
    RASTER_setclip(-5, 3, 70, 90);
    const RasterSurface* t = RASTER_target();
    EXPECT_EQ(0, t->clipleft);
    EXPECT_EQ(3, t->cliptop);
    EXPECT_EQ(50, t->clipright);
    EXPECT_EQ(40, t->clipbottom);
    RASTER_resettarget();
    // With no surface selected, the screen size takes the place of the surface size as the limit
    // of the clip.
    RASTER_setscreensize(640, 480);
    RASTER_setclip(0, 0, 1000, 1000);
    EXPECT_EQ(640, RASTER_target()->clipright);
    EXPECT_EQ(480, RASTER_target()->clipbottom);
}

TEST_F(RasterTest, ClippedDrawTakesTheVisiblePart) {
    RasterSurface* s = target(40, 40, 32);
    RASTER_clear(0x11111111);
    RASTER_setclip(0, 0, 30, 30);
    SHAPE* img = grid(50, 50);
    // Drawn at x = -10, y = 5, target pixel (x, y) shows source pixel (x + 10, y - 5). The clip
    // leaves columns 0 to 29 and rows 0 to 29.
    RASTER_drawshape3(img, -10, 5);
    EXPECT_EQ(0xFF00000Au, at(s, 0, 5));   // source column 10, row 0
    EXPECT_EQ(0xFF001827u, at(s, 29, 29)); // source column 39, row 24
    // The background must survive one row above the image and at x = 30 and y = 30, so the right
    // and bottom clip edges are exclusive.
    EXPECT_EQ(0x11111111u, at(s, 0, 4));
    EXPECT_EQ(0x11111111u, at(s, 30, 10));
    EXPECT_EQ(0x11111111u, at(s, 10, 30));
    SHAPE_free(img);
}

TEST_F(RasterTest, SourceRowsConvertToTheTargetType) {
    RasterSurface* s = target(4, 1, 16);
    SHAPE* img = SHAPE_create(4, 1, 32, 0, 0, 0, 0, 0);
    const std::uint32_t px[4] = {0xFFFF0000, 0x00FFFFFF, 0xFF00FF00, 0xFF0000FF};
    for (int i = 0; i < 4; ++i)
        LE_store32(SHAPE_pixels(img) + 4 * i, px[i]);
    RASTER_drawshape3(img, 0, 0);
    EXPECT_EQ(0xF800u, at(s, 0, 0));
    EXPECT_EQ(0u, at(s, 1, 0)); // alpha 0 is 0 on 5-6-5
    EXPECT_EQ(0x07E0u, at(s, 2, 0));

    // An odd start in a 4-bit source keeps its nibble.
    SHAPE* nib = SHAPE_create(4, 1, 4, 32, 0, 0, 0, 0);
    // The low nibble is the earlier pixel, so the row holds indices 1, 2, 3, 4. Drawing at x = -1
    // begins with index 2, in the high nibble of the first byte, and the grey palette turns index
    // 2 into 0xFF020202.
    SHAPE_pixels(nib)[0] = 0x21;
    SHAPE_pixels(nib)[1] = 0x43;
    RasterSurface* wide = target(4, 1, 32);
    RASTER_blit(nullptr, nib, 0, 0, 0, 0, 4, 1); // no table: nothing
    RASTER_drawshape3(nib, -1, 0);
    EXPECT_EQ(0xFF020202u, at(wide, 0, 0));
    EXPECT_EQ(0xFF040404u, at(wide, 2, 0));
    SHAPE_free(nib);
    SHAPE_free(img);
    RASTER_freesurface(s);
}

TEST_F(RasterTest, ColourKeyedDrawSkipsKeyPixels) {
    RasterSurface* s = target(3, 1, 16);
    RASTER_clear(0x1234);
    SHAPE* img = SHAPE_create(3, 1, 16, 0, 0, 0, 0, 0);
    LE_store16(SHAPE_pixels(img), 0xAAAA);
    LE_store16(SHAPE_pixels(img) + 2, 0);
    LE_store16(SHAPE_pixels(img) + 4, 0x5555);
    // On a 16-bit target a source pixel of 0 is the key, so the middle pixel keeps the 0x1234 of
    // the clear.
    RASTER_drawshape2(img, 0, 0);
    EXPECT_EQ(0xAAAAu, at(s, 0, 0));
    EXPECT_EQ(0x1234u, at(s, 1, 0));
    EXPECT_EQ(0x5555u, at(s, 2, 0));
    SHAPE_free(img);
}

TEST_F(RasterTest, ColourKeyByTargetDepth) {
    // Pixel 1 of each image is the key of its depth.
    struct Case {
        // The 32-bit pair keeps black with alpha 1 and skips white with alpha 0, so comparing the
        // whole value with 0 would not do at that depth.
        int bits;
        std::uint32_t keep, key;
    } cases[] = {{8, 7, 255}, {24, 0x123456, 0}, {32, 0x01000000, 0x00FFFFFF}};
    for (const Case& c : cases) {
        RasterSurface* s = target(2, 1, c.bits);
        RASTER_clear(0x2A2A2A2A);
        SHAPE* img = SHAPE_create(2, 1, c.bits, 0, 0, 0, 0, 0);
        const int bytes = c.bits / 8;
        for (int i = 0; i < bytes; ++i) {
            SHAPE_pixels(img)[i] = std::uint8_t(c.keep >> (8 * i));
            SHAPE_pixels(img)[bytes + i] = std::uint8_t(c.key >> (8 * i));
        }
        RASTER_drawshape2(img, 0, 0);
        EXPECT_EQ(c.keep, at(s, 0, 0)) << c.bits;
        // The clear value is cut to the pixel's width, for example 0x2A2A2A at 24 bits. Depth 32
        // has its own branch because shifting a 32-bit value by 32 is undefined.
        EXPECT_EQ(0x2A2A2A2Au & (c.bits == 32 ? ~0u : (1u << c.bits) - 1), at(s, 1, 0)) << c.bits;
        SHAPE_free(img);
        RASTER_freesurface(s);
    }
}

TEST_F(RasterTest, BlendRectByAlpha) {
    RasterSurface* s = target(4, 1, 32);
    RASTER_clear(0xFF000000);
    // Alpha 0 leaves the pixel as it was and alpha 255 replaces it; the next two blends use 128,
    // which mixes. The last rectangle is 10 x 10 but starts at the final column, so one pixel of
    // it is visible.
    RASTER_blendrect(0, 0, 1, 1, 0x00FFFFFF);
    EXPECT_EQ(0xFF000000u, at(s, 0, 0));
    RASTER_blendrect(1, 0, 1, 1, 0xFF204060);
    EXPECT_EQ(0xFF204060u, at(s, 1, 0));
    RASTER_blendrect(2, 0, 1, 1, 0x80FF8040);
    EXPECT_EQ(0xFF804020u, at(s, 2, 0)); // (c * 128 + 128) >> 8
    RASTER_blendrect(3, 0, 10, 10, 0x80FF8040);
    EXPECT_EQ(0xFF804020u, at(s, 3, 0));

    RasterSurface* t16 = target(1, 1, 16);
    RASTER_clear(0);
    RASTER_blendrect(0, 0, 1, 1, 0x80FF0000);
    // Red 128 loses its low three bits to become 16, and 16 << 11 is 0x8000.
    EXPECT_EQ(0x8000u, at(t16, 0, 0)); // red 128 over transparent black
    RASTER_freesurface(t16);
}

TEST_F(RasterTest, AlphaAndTintedDraws) {
    RasterSurface* s = target(2, 1, 32);
    RASTER_clear(0xFF0000FF);
    SHAPE* img = SHAPE_create(2, 1, 32, 0, 0, 0, 0, 0);
    LE_store32(SHAPE_pixels(img), 0x80FF0000);
    LE_store32(SHAPE_pixels(img) + 4, 0x00FFFFFF);
    RASTER_drawshape(img, 0, 0);
    // With alpha 128, red gives (255 * 128 + 128) >> 8 = 128 and the blue below gives (255 * 127 +
    // 128) >> 8 = 127.
    EXPECT_EQ(0xFF80007Fu, at(s, 0, 0));
    EXPECT_EQ(0xFF0000FFu, at(s, 1, 0));

    RASTER_clear(0xFF000000);
    LE_store32(SHAPE_pixels(img), 0xFFFFFFFF);
    // The tint cuts without rounding: (255 * 128) >> 8 = 127 for colour and (255 * 255) >> 8 = 254
    // for alpha. The blend then rounds: (127 * 254 + 128) >> 8 = 126, or 0x7E. The second pixel
    // has alpha 0 and stays invisible whatever the tint.
    RASTER_drawtinted(img, 0, 0, 0xFF808080);
    // Tinted to 0x7F7F7F with alpha 0xFE, then blended over black.
    EXPECT_EQ(0xFF7E7E7Eu, at(s, 0, 0));
    EXPECT_EQ(0xFF000000u, at(s, 1, 0));
    SHAPE_free(img);
}

TEST_F(RasterTest, PackAndUnpackByTargetType) {
    target(1, 1, 16);
    EXPECT_EQ(0u, RASTER_packcolour(0x00FFFFFF));
    EXPECT_EQ(0xFFFFu, RASTER_packcolour(0xFFFFFFFF));
    EXPECT_EQ(0u, RASTER_unpackcolour(0));
    // Unpacking shifts each channel up and leaves the low bits 0, so 31 becomes 0xF8 and 63
    // becomes 0xFC. SHAPE_convert, by contrast, widens 1-5-5-5 to full range.
    EXPECT_EQ(0xFFF8FCF8u, RASTER_unpackcolour(0xFFFF));
    target(1, 1, 32);
    EXPECT_EQ(0x00123456u, RASTER_packcolour(0x00123456));
    target(1, 1, 15);
    EXPECT_EQ(0u, RASTER_packcolour(0x00FFFFFF));
    // Alpha 1 is already enough to set the single alpha bit here, whereas alpha 0 packs the whole
    // pixel to 0.
    EXPECT_EQ(0xFFFFu, RASTER_packcolour(0x01FFFFFF));
    EXPECT_EQ(0xFFF8F8F8u, RASTER_unpackcolour(0xFFFF));
    target(1, 1, 4444);
    EXPECT_EQ(0xF84Cu, RASTER_packcolour(0xFF8040C0));
    EXPECT_EQ(0xF0804000u | 0xC0, RASTER_unpackcolour(0xF84C));
    target(1, 1, 6666);
    EXPECT_EQ(0xFFFFFFu, RASTER_packcolour(0xFFFFFFFF));
    EXPECT_EQ(0xFFFFFFFFu, RASTER_unpackcolour(0xFFFFFF));
    target(1, 1, 2101010);
    // Two alpha bits sit on top, and each 8-bit colour is shifted up by 2 within its 10-bit field:
    // 3 << 30 | 0xFF << 22 | 0xFF << 12 | 0xFF << 2.
    EXPECT_EQ(0xFFCFF3FCu, RASTER_packcolour(0xFFFFFFFF));
    EXPECT_EQ(0xFFFFFFFFu, RASTER_unpackcolour(0xFFCFF3FC));
    target(1, 1, 8);
    EXPECT_EQ(0u, RASTER_packcolour(0xFFFFFFFF)); // the default palette is all black
}

TEST_F(RasterTest, NearestIndexSkipsReservedEntries) {
    std::uint32_t pal[256] = {};
    pal[3] = 0xFF102030;
    pal[4] = 0xFF102030;
    pal[7] = 0xFFF0F0F0;
    pal[254] = 0xFFFFFFFF;
    EXPECT_EQ(3, RASTER_nearestindex(pal, 0xFF112233)); // the first of equals
    EXPECT_EQ(7, RASTER_nearestindex(pal, 0xFFFFFFFF)); // 254 is not usable
    // Without entry 7 the best usable candidate is entry 3. As a sum of squared channel
    // differences it lies 239² + 223² + 207² = 149699 from white, beyond the limit, so the result
    // falls back to 0.
    pal[7] = 0;
    EXPECT_EQ(0, RASTER_nearestindex(pal, 0xFFFFFFFF)); // none nearer than 99 999
    EXPECT_EQ(0, RASTER_nearestindex(nullptr, 0xFF808080));
}

TEST_F(RasterTest, FillReplicatesThePixelByBits) {
    RasterSurface* s8 = target(6, 2, 8);
    // The fill value is a packed pixel, not a colour: an 8-bit target takes its low byte, 0x34.
    // The rectangle covers columns 1 to 4.
    RASTER_fillrect(1, 0, 4, 2, 0x1234);
    EXPECT_EQ(0x34u, at(s8, 1, 1));
    EXPECT_EQ(0x34u, at(s8, 4, 0));
    RasterSurface* s24 = target(3, 1, 24);
    RASTER_clear(0x00ABCDEF);
    EXPECT_EQ(0xABCDEFu, at(s24, 2, 0));
    RasterSurface* s16 = target(3, 3, 16);
    RASTER_clear(0);
    // A single pixel at an odd column shows that the fill does not spill into its neighbours when
    // it writes.
    RASTER_fillrect(1, 1, 1, 1, 0xBEEF);
    EXPECT_EQ(0xBEEFu, at(s16, 1, 1));
    EXPECT_EQ(0u, at(s16, 0, 1));
    EXPECT_EQ(0u, at(s16, 2, 1));
    EXPECT_EQ(0u, at(s16, 1, 2));
    RASTER_freesurface(s16);
}

TEST_F(RasterTest, ScaledDrawStretchesAndMirrors) {
    RasterSurface* s = target(64, 2, 32);
    SHAPE* img = grid(64, 1);
    // A negative width mirrors the image inside the same 64 columns: target column x shows source
    // column 63 - x.
    RASTER_drawscaled(img, 0, 0, -64, 1);
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(0xFF000000u | (63 - x), at(s, x, 0)) << x;
    RASTER_clear(0);
    SHAPE* small = grid(2, 1);
    RASTER_drawscaled(small, 0, 0, 8, 2);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(0xFF000000u | (x / 4), at(s, x, 0)) << x;
        EXPECT_EQ(0xFF000000u | (x / 4), at(s, x, 1)) << x;
    }
    RASTER_clear(0);
    // The clip hides the first half of the stretched image. Drawing must start at source column 1
    // there, so the source position has to advance past the hidden pixels.
    RASTER_setclip(4, 0, 64, 2);
    RASTER_drawscaled(small, 0, 0, 8, 1);
    EXPECT_EQ(0u, at(s, 3, 0));
    EXPECT_EQ(0xFF000001u, at(s, 4, 0));
    RASTER_drawscaled(small, 0, 0, 0, 5); // nothing
    SHAPE_free(small);
    SHAPE_free(img);
}

TEST_F(RasterTest, SwizzledSourcesAndShapeSurfaces) {
    SHAPE* img = grid(4, 4);
    SHAPE* sw = SHAPE_swizzled(img);
    RasterSurface* s = target(4, 4, 32);
    // Taken before the draw, so that the same total afterwards proves the temporary row-ordered
    // copy was freed.
    const std::int32_t before = HEAP_totalfree(0);
    RASTER_drawshape3(sw, 0, 0);
    EXPECT_EQ(before, HEAP_totalfree(0)); // the row-ordered copy is gone
    EXPECT_EQ(0, std::memcmp(s->pixels, SHAPE_pixels(img), 64));

    // Drawing into a swizzled image through its own descriptor.
    RasterSurface* onto = RASTER_shapesurface(sw, 0);
    ASSERT_NE(nullptr, onto);
    EXPECT_EQ(SHAPE_pixels(sw), onto->pixels);
    RASTER_settarget(onto);
    RASTER_fillrect(1, 2, 1, 1, 0xCAFEF00D);
    // The image is swizzled, so the pixel is found through SHAPE_pixeladdress; a row-by-row offset
    // would point at another pixel.
    EXPECT_EQ(0xCAFEF00Du, LE_load32(SHAPE_pixeladdress(sw, 1, 2, 0)));
    // The descriptor goes first and takes the target with it. The pixels still belong to the
    // swizzled image, which is freed on its own below.
    RASTER_freesurface(onto);
    EXPECT_EQ(nullptr, RASTER_target()->pixels);
    SHAPE_free(sw);
    SHAPE_free(img);
    RASTER_freesurface(s);
}

} // namespace
