/*
 * Converts small images between pixel types and checks the exact values, the heap balance and the
 * allocation tags of each step. Some conversions take one row function and others go through a
 * 32-bit intermediate, which must be freed before the result is returned. Packed sources are
 * unpacked first, and indexed ones are widened through their palette. Swizzling and mip levels are
 * chosen by two mode arguments apart from the type. Colours cannot be turned into indices, so
 * those requests give null and a report.
 */
#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/dxt.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/images/shapeconvert.h"
#include "lib/platform/images/shapescale.h"
#include "lib/platform/memory/heap.h"

#include "shapewrite/shape_writer.h"
#include "support/fresh_heap.h"
#include "support/report_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

using ShapeConvertTest = testsupport::FreshHeap;

// The list must hold at least w * h values, in row order.
SHAPE* make8888(int w, int h, const std::vector<std::uint32_t>& px) {
    SHAPE* s = SHAPE_create(w, h, 32, 0, 0, 0, 0, 0);
    for (int i = 0; i < w * h; ++i)
        LE_store32(SHAPE_pixels(s) + 4 * i, px[i]);
    return s;
}

// Takes a running pixel number, not a column and row, and expects row-ordered pixels; index 5 of a
// 4-pixel row is (1, 1).
std::uint32_t at32(const SHAPE* s, int i) {
    return LE_load32(SHAPE_pixels(s) + 4 * i);
}
std::uint32_t at16(const SHAPE* s, int i) {
    return LE_load16(SHAPE_pixels(s) + 2 * i);
}

// Read before a conversion and again after its result is freed; a difference means that an
// intermediate image was left behind.
std::int32_t freebytes() {
    return HEAP_totalfree(0);
}

TEST_F(ShapeConvertTest, Through1555KeepsOneBitAlphaAndTopFiveBits) {
    // Dropping three bits turns 0x12, 0x34 and 0x56 into 2, 6 and 10. The alpha bit is the top bit
    // of alpha: 0x80 sets it and 0x7F does not.
    SHAPE* s = make8888(4, 1, {0xFF123456, 0x80FFFFFF, 0x7F0080F8, 0x00000000});
    SHAPE* a = SHAPE_convert(s, 0x7E);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(0x7E, SHAPE_code(a));
    EXPECT_EQ(0x8000u | 2 << 10 | 6 << 5 | 10, at16(a, 0));
    EXPECT_EQ(0xFFFFu, at16(a, 1));
    EXPECT_EQ(0x0000u | 16 << 5 | 31, at16(a, 2));
    SHAPE* b = SHAPE_convert(a, 0x7D);
    // Widening repeats the top bits at the bottom so that 31 reaches 255 and 0 stays 0. For
    // example, 10 becomes 80 | 2 = 82.
    auto w5 = [](std::uint32_t v) { return v << 3 | v >> 2; };
    EXPECT_EQ(0xFF000000u | w5(2) << 16 | w5(6) << 8 | w5(10), at32(b, 0));
    EXPECT_EQ(0xFFFFFFFFu, at32(b, 1));
    EXPECT_EQ(w5(16) << 8 | w5(31), at32(b, 2));
    EXPECT_EQ(0u, at32(b, 3));
    SHAPE_free(a);
    SHAPE_free(b);
    SHAPE_free(s);
}

TEST_F(ShapeConvertTest, From565TheAlphaFlagSetsTheAlphaBit) {
    SHAPE* s = SHAPE_create(2, 1, 16, 0, 0, 0, 0, 0);
    LE_store16(SHAPE_pixels(s), 0xFFFF);
    LE_store16(SHAPE_pixels(s) + 2, 0x0841); // red 1, green 2, blue 1
    // 5-6-5 stores no alpha, so the third argument supplies the bit. The two -1 arguments keep the
    // source's order and levels. Green loses one bit on the way, from 2 of 63 to 1 of 31.
    SHAPE* clear = SHAPE_converttype(s, 0x7E, 0, -1, -1);
    SHAPE* set = SHAPE_converttype(s, 0x7E, 1, -1, -1);
    EXPECT_EQ(0x7FFFu, at16(clear, 0));
    EXPECT_EQ(0xFFFFu, at16(set, 0));
    EXPECT_EQ(1u << 10 | 1u << 5 | 1u, at16(clear, 1));
    EXPECT_EQ(0x8000u, at16(set, 1) & 0x8000);
    SHAPE_free(clear);
    SHAPE_free(set);
    SHAPE_free(s);
}

TEST_F(ShapeConvertTest, TwoStepConversionsFreeTheirIntermediates) {
    SHAPE* rgb = SHAPE_create(2, 1, 24, 0, 0, 0, 0, 0);
    const std::uint8_t px[6] = {0x10, 0x80, 0xF0, 0xFF, 0x00, 0x7F}; // blue, green, red
    std::memcpy(SHAPE_pixels(rgb), px, 6);
    EXPECT_EQ(nullptr, SHAPE_getconverter(rgb, 0x6D, 1)); // not one step
    const std::int32_t before = freebytes();
    SHAPE* m = SHAPE_convert(rgb, 0x6D);
    ASSERT_NE(nullptr, m);
    // The 24-bit source has no alpha, so it comes out opaque. The high nibbles of red 0xF0, green
    // 0x80 and blue 0x10 give F, 8 and 1.
    EXPECT_EQ(0xFF81u, at16(m, 0));
    EXPECT_EQ(0xF70Fu, at16(m, 1));
    SHAPE_free(m);
    EXPECT_EQ(before, freebytes());

    SHAPE* a = SHAPE_create(1, 1, 15, 0, 0, 0, 0, 0);
    LE_store16(SHAPE_pixels(a), 0x8000 | 31 << 10 | 1);
    SHAPE* j = SHAPE_convert(a, 0x6A);
    ASSERT_NE(nullptr, j);
    // Blue 1 of 31 widens to 8 and is then shifted by 2 into its 10-bit field; the alpha bit fills
    // both alpha bits. Going back to 32 bits loses nothing more.
    EXPECT_EQ(3u << 30 | 0xFFu << 22 | 0x08u << 2, at32(j, 0));
    SHAPE* back = SHAPE_convert(j, 0x7D);
    EXPECT_EQ(0xFFFF0008u, at32(back, 0));
    SHAPE_free(back);
    SHAPE_free(j);
    SHAPE_free(a);
    SHAPE_free(rgb);
}

// Every type the conversion classes name, with an image of it made from a
// known 32-bit image.
const std::uint8_t kTypes[] = {0x7A, 0x79, 0x7B, 0x64, 0x7E, 0x78, 0x7F,
                               0x7D, 0x6D, 0x66, 0x6A, 0x68, 0x65};

// 0x64 holds alpha values, not palette indices, but it follows the same rule here: a direct colour
// image cannot be converted to it.
bool indexed(std::uint8_t t) {
    return t == 0x7A || t == 0x79 || t == 0x7B || t == 0x64;
}

// Runs the 13 * 13 pairs, including a type to itself. The nine direct types times the four indexed
// targets make 36 pairs that must be refused.
TEST_F(ShapeConvertTest, EveryPairOfTypesConvertsOrIsRefusedCleanly) {
    const std::vector<std::uint32_t> px = {0xFF000000, 0xFFFFFFFF, 0x80FF8040, 0x00204080,
                                           0xFF808080, 0x40C0C0C0, 0xFF0000FF, 0xFFFF0000};
    SHAPE* base = make8888(4, 2, px);
    for (std::uint8_t from : kTypes) {
        SHAPE* src;
        if (indexed(from)) {
            const int bits = from == 0x79 || from == 0x7A ? 4 : 8;
            src = SHAPE_create(4, 2, bits, 32, 0, 0, 0, 0);
            // Indexed sources cannot be converted from the base image, so they are created at the
            // same pixel size and given their type through the first header byte. A 4-pixel row
            // takes 2 bytes at 4 bits, hence 4 bytes to fill instead of 8.
            reinterpret_cast<std::uint8_t*>(src)[0] = from;
            std::memset(SHAPE_pixels(src), 0x31, bits == 4 ? 4 : 8);
        } else {
            src = SHAPE_converttype(base, from, 1, 0, 0);
        }
        ASSERT_NE(nullptr, src) << std::hex << int(from);
        for (std::uint8_t to : kTypes) {
            const std::int32_t before = freebytes();
            // A new capture for each pair, so that a report is counted against the conversion that
            // caused it.
            ReportCapture reports;
            SHAPE* out = SHAPE_converttype(src, to, 1, 0, 0);
            const bool refused = indexed(to) && !indexed(from);
            if (refused) {
                EXPECT_EQ(nullptr, out) << std::hex << int(from) << "->" << int(to);
                ASSERT_EQ(1u, reports.texts().size());
                EXPECT_EQ(0u, reports.texts()[0].find("SHAPE_converttype - UNABLE TO CONVERT TO "
                                                      "TARGET SHAPE TYPE.\nInitial shape type ($"));
                EXPECT_EQ(before, freebytes());
                // A refusal returns null, so there is no result to inspect or free.
                continue;
            }
            ASSERT_NE(nullptr, out) << std::hex << int(from) << "->" << int(to);
            EXPECT_TRUE(reports.texts().empty());
            EXPECT_EQ(to, SHAPE_code(out));
            EXPECT_EQ(4, SHAPE_width(out));
            EXPECT_EQ(2, SHAPE_height(out));
            // Direct colour through a wider type comes back within the
            // narrower type's precision.
            if (!indexed(from) && to == 0x7D && from != 0x68) {
                SHAPE* again = SHAPE_convert(out, from);
                SHAPE* ref = SHAPE_convert(src, from);
                EXPECT_EQ(0, std::memcmp(SHAPE_pixels(again), SHAPE_pixels(ref),
                                         std::size_t(SHAPE_recordsize(ref) - 16)))
                    << std::hex << int(from) << "->" << int(to);
                SHAPE_free(again);
                SHAPE_free(ref);
            }
            SHAPE_free(out);
            EXPECT_EQ(before, freebytes()) << std::hex << int(from) << "->" << int(to);
        }
        SHAPE_free(src);
    }
    SHAPE_free(base);
}

// Palette code 0x22 stores 6-bit channels in whole bytes, 0 to 63. They are scaled with rounding:
// 63 becomes 255, and 32 becomes (32 * 255 + 32) / 63 = 130.
TEST_F(ShapeConvertTest, PalettesWidenByTheirCode) {
    shapewrite::ShapeImage img;
    img.code = 0x7B;
    img.width = 3;
    img.height = 1;
    img.pixels = {0, 1, 255};
    img.haspalette = true;
    img.palettecode = 0x22;
    img.paletteentries = 256;
    // Entries are 3 bytes with red first, so byte 4 is the green of entry 1 and byte 765 the red
    // of entry 255.
    img.palette.assign(256 * 3, 0);
    img.palette[0] = 63; // red of entry 0
    img.palette[4] = 32; // green of entry 1
    img.palette[255 * 3] = 63;
    const Bytes b = shapewrite::build_shape(img);
    const SHAPE* s = reinterpret_cast<const SHAPE*>(b.data());
    std::uint32_t table[256];
    SHAPE_palette32(s, table);
    EXPECT_EQ(0xFFFF0000u, table[0]);
    EXPECT_EQ(0xFF000000u | ((32 * 255 + 32) / 63) << 8, table[1]);
    EXPECT_EQ(0x00FF0000u, table[255]); // entry 255 is transparent

    SHAPE* out = SHAPE_convert(s, 0x7D);
    EXPECT_EQ(table[1], at32(out, 1));
    EXPECT_EQ(table[255], at32(out, 2));
    SHAPE_free(out);

    // A palette narrowed for a 16-bit target.
    SHAPE* m = SHAPE_convert(s, 0x78);
    EXPECT_EQ(0xF800u, at16(m, 0));
    EXPECT_EQ(0u, at16(m, 2)); // alpha 0 becomes 0
    SHAPE_free(m);

    SHAPE* alpha = SHAPE_create(2, 1, 8, 0, 0, 0, 0, 0);
    // The type code is changed after creation. Each byte is then an alpha value over plain white,
    // and no palette is needed.
    reinterpret_cast<std::uint8_t*>(alpha)[0] = 0x64;
    SHAPE_pixels(alpha)[0] = 0x40;
    SHAPE_pixels(alpha)[1] = 0xFF;
    SHAPE* white = SHAPE_convert(alpha, 0x7D);
    EXPECT_EQ(0x40FFFFFFu, at32(white, 0));
    EXPECT_EQ(0xFFFFFFFFu, at32(white, 1));
    SHAPE_free(white);
    SHAPE_free(alpha);
}

TEST_F(ShapeConvertTest, FourBitIndicesExpandLowNibbleFirst) {
    SHAPE* s = SHAPE_create(3, 1, 4, 32, 0, 0, 0, 0);
    // Three pixels, 1, 2 and 3; the high nibble of the second byte is padding. Type 0x7A stores
    // the same pixels with the high nibble first, so its first byte is 0x12.
    SHAPE_pixels(s)[0] = 0x21;
    SHAPE_pixels(s)[1] = 0x03;
    SHAPE* e = SHAPE_convert(s, 0x7B);
    EXPECT_EQ(0, std::memcmp("\x01\x02\x03", SHAPE_pixels(e), 3));
    SHAPE* hi = SHAPE_convert(s, 0x7A);
    EXPECT_EQ(0x12, SHAPE_pixels(hi)[0]);
    SHAPE* g = SHAPE_convert(s, 0x7D); // grey ramp palette
    EXPECT_EQ(0xFF020202u, at32(g, 1));
    SHAPE_free(g);
    SHAPE_free(hi);
    SHAPE_free(e);
    SHAPE_free(s);
}

TEST_F(ShapeConvertTest, LuminanceChrominancePairs) {
    SHAPE* yuv = SHAPE_create(2, 1, 484, 0, 0, 0, 0, 0);
    // Two pixels take 4 bytes: a luminance each, with the first chrominance after the first and
    // the second after the other. At 128 both are neutral and the pixels come out grey, with the
    // fraction cut off.
    const std::uint8_t grey[4] = {100, 128, 200, 128};
    std::memcpy(SHAPE_pixels(yuv), grey, 4);
    SHAPE* rgb = SHAPE_convert(yuv, 0x7D);
    EXPECT_EQ(0xFF6A6A6Au, at32(rgb, 0)); // 100 * 1.0625 = 106.25
    EXPECT_EQ(0xFFD4D4D4u, at32(rgb, 1)); // 212.5
    SHAPE_free(rgb);

    // The second chrominance raises red. Luminance 200 alone gives 212, so the added red passes
    // 255 and must be clamped, not wrapped into another channel.
    const std::uint8_t red[4] = {200, 128, 200, 255};
    std::memcpy(SHAPE_pixels(yuv), red, 4);
    rgb = SHAPE_convert(yuv, 0x7D);
    EXPECT_EQ(0xFFFF0000u, at32(rgb, 0) & 0xFFFF0000u); // red clamped to 255
    SHAPE_free(rgb);

    // An odd width leaves the third pixel without a partner. The two equal greys before it must
    // encode to neutral chrominance, within 1 for rounding.
    SHAPE* src = make8888(3, 1, {0xFF505050, 0xFF505050, 0xFFFF0000});
    SHAPE* enc = SHAPE_convert(src, 0x68);
    const std::uint8_t* p = SHAPE_pixels(enc);
    EXPECT_NEAR(128, p[1], 1);
    EXPECT_NEAR(128, p[3], 1);
    EXPECT_NEAR(0x50, p[0], 1);
    EXPECT_NEAR(76, p[4], 1); // a lone last pixel: Y and U of its own
    EXPECT_LT(p[5], 128);
    EXPECT_FALSE(SHAPE_isswizzled(enc));
    SHAPE_free(enc);
    SHAPE_free(src);
    SHAPE_free(yuv);
}

// The fourth argument sets the order: 0 for rows, 1 for swizzled, -1 to follow the source. The
// fifth sets the levels in the same style: 0 keeps the top level alone, 1 builds the full chain
// and -1 keeps what the source has.
TEST_F(ShapeConvertTest, MipAndSwizzleModes) {
    SHAPE* s = SHAPE_create(4, 4, 32, 0, 2, 0, 0, 0);
    // Fills the smaller levels as well, since the record size counts them; 16 is the header.
    std::memset(SHAPE_pixels(s), 0x11, std::size_t(SHAPE_recordsize(s) - 16));
    SHAPE* level0 = SHAPE_converttype(s, 0x78, 1, 0, 0);
    EXPECT_EQ(0, SHAPE_levels(level0));
    SHAPE* kept = SHAPE_converttype(s, 0x78, 1, 0, -1);
    EXPECT_EQ(2, SHAPE_levels(kept));
    EXPECT_EQ(SHAPE_datasize(0x78, 4, 4, 2, false), SHAPE_recordsize(kept));
    SHAPE* full = SHAPE_converttype(level0, 0x7D, 1, 0, 1);
    EXPECT_EQ(2, SHAPE_levels(full));
    SHAPE* sw = SHAPE_converttype(level0, 0x7D, 1, 1, 0);
    EXPECT_TRUE(SHAPE_isswizzled(sw));
    SHAPE* same = SHAPE_converttype(sw, 0x78, 1, -1, 0);
    EXPECT_TRUE(SHAPE_isswizzled(same));
    SHAPE* plain = SHAPE_converttype(sw, 0x78, 1, 0, 0);
    EXPECT_FALSE(SHAPE_isswizzled(plain));
    for (SHAPE* x : {s, level0, kept, full, sw, same, plain})
        SHAPE_free(x);
}

TEST_F(ShapeConvertTest, PackedSourceIsUnpackedFirst) {
    shapewrite::ShapeImage img;
    img.code = 0x78;
    img.width = 4;
    img.height = 1;
    // Little-endian 5-6-5 pixels: 0xF800 twice, then 0x07E0 and 0x001F. The repeated red makes
    // pixel 2 a check that unpacking put the later pixels in place.
    img.pixels = {0x00, 0xF8, 0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00};
    img.pack = true;
    const Bytes b = shapewrite::build_shape(img);
    SHAPE* out = SHAPE_convert(reinterpret_cast<const SHAPE*>(b.data()), 0x7D);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(0xFFFF0000u, at32(out, 0));
    EXPECT_EQ(0xFF00FF00u, at32(out, 2));
    EXPECT_EQ(0xFF0000FFu, at32(out, 3));
    SHAPE_free(out);
}

TEST_F(ShapeConvertTest, ConverterLookupIsSingleStep) {
    SHAPE* s = make8888(1, 1, {0x80FF0000});
    // Gives the row function for a direct step and null where there is none, as for an indexed
    // target. The caller provides the output buffer, here 2 bytes for one 16-bit pixel.
    ShapeRowFn fn = SHAPE_getconverter(s, 0x78, 1);
    ASSERT_NE(nullptr, fn);
    std::uint8_t out[2];
    fn(out, SHAPE_pixels(s), 1);
    // Alpha 0x80 leaves the colour whole: 5-6-5 drops alpha, except that alpha 0 makes the pixel
    // 0.
    EXPECT_EQ(0xF800u, LE_load16(out));
    EXPECT_EQ(nullptr, SHAPE_getconverter(s, 0x7B, 1));
    EXPECT_EQ(nullptr, SHAPE_converttype(nullptr, 0x7D, 1, 0, 0));
    EXPECT_EQ(-1, SHAPE_typeclass(0x60));
    EXPECT_EQ(2, SHAPE_typeclass(0x64));
    SHAPE_free(s);
}

} // namespace

namespace {

// The allocation hook is a plain function with no context argument, so what it records has to go
// into a global. Tests clear it before each conversion they look at.
std::vector<std::string> g_tags;

// Notes the tag and passes the request on to the heap, so that blocks obtained through the hook
// can be freed in the usual way.
void* recordalloc(const char* tag, std::int32_t size, std::uint32_t flags) noexcept {
    g_tags.emplace_back(tag);
    return HEAP_alloc(tag, size, flags);
}

TEST_F(ShapeConvertTest, EachStepAllocatesUnderItsDepths) {
    SHAPE* rgb = SHAPE_create(2, 2, 24, 0, 0, 0, 0, 0);
    // Installed after the source is created, so that the source's own allocation is not among the
    // tags.
    SHAPE_sethooks(recordalloc, nullptr, nullptr);
    g_tags.clear();
    SHAPE* m = SHAPE_convert(rgb, 0x6D);
    // Two tags in this order show the two steps: first to the 32-bit intermediate, then to the
    // target depth.
    EXPECT_EQ((std::vector<std::string>{"24to32", "32to16"}), g_tags);
    SHAPE_free(m);
    SHAPE* w = SHAPE_create(2, 2, 15, 0, 0, 0, 0, 0);
    g_tags.clear();
    SHAPE* j = SHAPE_convert(w, 0x6A);
    // The second step is named 32to32 because the 2-10-10-10 target also takes 32 bits a pixel.
    EXPECT_EQ((std::vector<std::string>{"15to32", "32to32"}), g_tags);
    // Hooks are global, so they are reset before the test ends; otherwise later tests would keep
    // recording here.
    SHAPE_sethooks(nullptr, nullptr, nullptr);
    SHAPE_free(j);
    SHAPE_free(w);
    SHAPE_free(rgb);
}

// Two stages come before the type change: the bytes are unpacked into compressed blocks, then the
// blocks are decoded into pixels.
TEST_F(ShapeConvertTest, PackedBlockCompressedSourceIsUnpackedThenDecoded) {
    SHAPE* s = SHAPE_create(4, 4, 32, 0, 0, 0, 0, 0);
    for (int i = 0; i < 16; ++i)
        LE_store32(SHAPE_pixels(s) + 4 * i, 0xFFFF0000);
    SHAPE* d = SHAPE_dxtpack(s, 1, 100);
    shapewrite::ShapeImage img;
    img.code = 0x60;
    img.width = 4;
    img.height = 4;
    // A 4 x 4 image is a single block, which takes 8 bytes in type 0x60. Solid red lets one pixel,
    // number 5 at (1, 1), be checked against exactly 0xF800.
    img.pixels.assign(SHAPE_pixels(d), SHAPE_pixels(d) + 8);
    img.pack = true;
    const Bytes b = shapewrite::build_shape(img);
    SHAPE* out = SHAPE_convert(reinterpret_cast<const SHAPE*>(b.data()), 0x78);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(0xF800u, at16(out, 5));
    SHAPE_free(out);
    SHAPE_free(d);
    SHAPE_free(s);
}

} // namespace
