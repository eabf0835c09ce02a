/*
 * Checks the packing and unpacking of 4 by 4 pixel colour blocks, first on single blocks and then
 * on whole SHAPE images. Pixels are 32-bit values with alpha in the top byte, then red, green and
 * blue. Packed blocks are compared field by field or decoded again, and hand-made blocks pin down
 * the decoder alone. The order of the two stored colours matters throughout mode 1: it decides
 * whether index 3 is a colour or transparent.
 */
#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/dxt.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/images/shapeconvert.h"
#include "lib/platform/memory/heap.h"

#include "support/fresh_heap.h"
#include "support/report_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

using DxtTest = testsupport::FreshHeap;

// The colours hold 5, 6 and 5 bits of red, green and blue. The indices take two bits per pixel,
// with pixel 0 in the lowest bits.
struct Block {
    std::uint16_t c0, c1;
    std::uint32_t indices;
};

// Takes at most 16 pixels, and those not given stay zero, which is transparent. In modes other
// than 1 the first 8 bytes hold alpha, so the colour half is read from byte 8.
Block pack(const std::vector<std::uint32_t>& px, int mode = 1, int w = 4, int h = 4) {
    std::uint32_t pixels[16] = {};
    for (std::size_t i = 0; i < px.size(); ++i)
        pixels[i] = px[i];
    std::uint8_t out[16] = {};
    SHAPE_dxtblock(pixels, w, h, mode, 100, out);
    const std::uint8_t* c = mode == 1 ? out : out + 8;
    return {LE_load16(c), LE_load16(c + 2), LE_load32(c + 4)};
}

std::array<std::uint32_t, 16> decode(const std::uint8_t* block, int mode) {
    std::array<std::uint32_t, 16> out{};
    SHAPE_dxtdecode(out.data(), block, 4, 4, mode);
    return out;
}

std::vector<std::uint32_t> fill(std::uint32_t c) {
    return std::vector<std::uint32_t>(16, c);
}

TEST_F(DxtTest, OneColourAndAllTransparentBlocks) {
    const Block one = pack(fill(0xFFFF0000));
    EXPECT_EQ(0xF800, one.c0);
    EXPECT_EQ(0, one.c1);
    EXPECT_EQ(0u, one.indices);

    const Block clear = pack(fill(0x5FFFFFFF));
    EXPECT_EQ(0, clear.c0);
    // The first colour being the smaller selects the three-colour form, where index 3 is
    // transparent. With every pixel at index 3 the index word is all ones. An alpha of 0x5F
    // already counts as transparent.
    EXPECT_EQ(0x0821, clear.c1);
    EXPECT_EQ(0xFFFFFFFFu, clear.indices);

    // Transparency is only a mode 1 matter.
    const Block three = pack(fill(0x10FF0000), 3);
    EXPECT_EQ(0xF800, three.c0);
}

TEST_F(DxtTest, TwoEntryBlocks) {
    std::vector<std::uint32_t> px = fill(0xFF0000FF);
    px[5] = 0x00123456;
    Block b = pack(px);
    EXPECT_EQ(0, b.c0);
    EXPECT_EQ(0x001F, b.c1);
    // 0x55555555 is index 1 for all pixels. Pixel 5 sits at bits 10 and 11, where the exclusive or
    // with 2 turns 01 into 11.
    EXPECT_EQ(0x55555555u ^ (0x2u << 10), b.indices); // pixel 5 index 3, the rest 1

    px = fill(0xFF00FF00);
    px[0] = 0xFFFF0000;
    b = pack(px);
    EXPECT_EQ(0xF800, b.c0); // the larger value first
    EXPECT_EQ(0x07E0, b.c1);
    EXPECT_EQ(0x55555554u, b.indices);
}

TEST_F(DxtTest, TransparentAndBlackStaysThreeColour) {
    std::vector<std::uint32_t> px = fill(0xFF000000);
    px[1] = 0;
    std::uint32_t pixels[16];
    std::copy(px.begin(), px.end(), pixels);
    std::uint8_t block[8];
    SHAPE_dxtblock(pixels, 4, 4, 1, 100, block);
    // Both colours are close to black here, so the test checks the decoded pixels and not which
    // pair was stored.
    const auto out = decode(block, 1);
    EXPECT_EQ(0u, out[1] >> 24);
    EXPECT_EQ(0xFF000000u & out[0], 0xFF000000u);
    // The mask drops the low three bits of each channel, because a stored zero decodes to 4 or 2
    // and not to 0.
    EXPECT_EQ(0u, out[0] & 0xFFFFFF & 0xF8F8F8);
}

TEST_F(DxtTest, SearchFindsTheBestPairNotTheFirst) {
    // Entries black, grey, white: the first pair (black, grey) leaves white
    // far off; (black, white) reaches grey through its thirds.
    std::vector<std::uint32_t> px = fill(0xFF000000);
    for (int i = 4; i < 8; ++i)
        px[i] = 0xFF555555;
    for (int i = 8; i < 16; ++i)
        px[i] = 0xFFFFFFFF;
    const Block b = pack(px);
    EXPECT_EQ(0xFFFF, b.c0);
    EXPECT_EQ(0x0000, b.c1);
    // 0x55 is a third of 0xFF, so the grey pixels take index 3, the blend nearer to black, which
    // is c1.
    for (int i = 0; i < 16; ++i) {
        const int index = (b.indices >> (2 * i)) & 3;
        EXPECT_EQ(i < 4 ? 1 : i < 8 ? 3 : 0, index) << i;
    }

    // With a transparent pixel the block uses three colours and the midpoint.
    px[15] = 0;
    px[4] = px[5] = px[6] = px[7] = 0xFF808080;
    const Block t = pack(px);
    // The colours now go smaller first to get the three-colour form. Pixel 4 takes the midpoint,
    // index 2, and pixel 15 is transparent, index 3.
    EXPECT_EQ(0x0000, t.c0);
    EXPECT_EQ(0xFFFF, t.c1);
    EXPECT_EQ(2u, (t.indices >> 8) & 3);
    EXPECT_EQ(3u, t.indices >> 30);
}

TEST_F(DxtTest, ExplicitAlphaWordsPerRow) {
    std::vector<std::uint32_t> px = fill(0xFFFFFFFF);
    px[0] = 0x10FFFFFF;
    px[7] = 0x7FFFFFFF;
    std::uint32_t pixels[16];
    std::copy(px.begin(), px.end(), pixels);
    std::uint8_t out[16];
    SHAPE_dxtblock(pixels, 4, 4, 3, 100, out);
    // Four bits per pixel, with the row's first pixel lowest: 0x10 becomes 1 at the bottom of row
    // 0, and 0x7F becomes 7 at the top of row 1.
    EXPECT_EQ(0xFFF1u, LE_load16(out));
    EXPECT_EQ(0x7FFFu, LE_load16(out + 2));
    const auto decoded = decode(out, 3);
    // Decoding repeats the four bits, so 1 becomes 0x11 and 7 becomes 0x77.
    EXPECT_EQ(0x11u, decoded[0] >> 24);
    EXPECT_EQ(0x77u, decoded[7] >> 24);
}

TEST_F(DxtTest, DecodingColourModes) {
    // c0 < c1: index 2 the mean, index 3 transparent black.
    std::uint8_t block[8];
    LE_store16(block, 0x0000);
    LE_store16(block + 2, 0xFFFF);
    LE_store32(block + 4, 0xE4); // pixels 0..3 take indices 0, 1, 2, 3
    auto out = decode(block, 1);
    // Colour fields decode to the middle of their step: a 5-bit zero gives 4, a 6-bit zero gives
    // 2, and full fields give 0xFC and 0xFE. The mean below is (4 + 0xFC) / 2 = 0x80.
    EXPECT_EQ(0xFF040204u, out[0]);
    EXPECT_EQ(0xFFFCFEFCu, out[1]);
    EXPECT_EQ(0xFF808080u, out[2]);
    EXPECT_EQ(0u, out[3]);
    // c0 > c1: eighths.
    LE_store16(block, 0xFFFF);
    LE_store16(block + 2, 0x0000);
    out = decode(block, 1);
    // The red channel is (5 * 252 + 3 * 4) / 8 = 159. Only alpha and red are compared.
    EXPECT_EQ(0xFF000000u | ((5 * 0xFC + 3 * 4) / 8) << 16, out[2] & 0xFFFF0000u);
    EXPECT_EQ(0xFF000000u, out[3] & 0xFF000000u);
}

TEST_F(DxtTest, DecodingInterpolatedAlpha) {
    std::uint8_t block[16] = {};
    block[0] = 0;
    block[1] = 255; // a1 >= a0: six values, 6 -> 0, 7 -> 255
    // Three bits per pixel from the lowest up: pixels 0 to 3 take codes 2, 6, 7 and 5. Between 0
    // and 255 in fifths, code 2 is 51 and code 5 is 204.
    const std::uint64_t codes = 2 | 6 << 3 | 7 << 6 | 5 << 9;
    for (int k = 0; k < 6; ++k)
        block[2 + k] = std::uint8_t(codes >> (8 * k));
    auto out = decode(block, 5);
    EXPECT_EQ(51u, out[0] >> 24);
    EXPECT_EQ(0u, out[1] >> 24);
    EXPECT_EQ(255u, out[2] >> 24);
    EXPECT_EQ(204u, out[3] >> 24);
    block[0] = 255;
    block[1] = 0; // eight values
    // The codes are unchanged; only the swapped end values move the scale to sevenths. Code 2 is
    // now 1533 / 7 = 219 and code 5 is 768 / 7 = 109.
    out = decode(block, 5);
    EXPECT_EQ((6 * 255 + 3) / 7u, out[0] >> 24);
    EXPECT_EQ((3 * 255 + 3) / 7u, out[3] >> 24);
}

TEST_F(DxtTest, OpaqueAlphaHalvesLeaveTheColourAlpha) {
    std::uint8_t block[16];
    std::memset(block, 0xFF, 8);
    LE_store16(block + 8, 0x0000);
    LE_store16(block + 10, 0xFFFF);
    LE_store32(block + 12, 0xFFFFFFFF);
    // An alpha half of all ones does not override the colour half, whose index 3 is transparent
    // black here.
    EXPECT_EQ(0u, decode(block, 3)[0]);
    block[0] = 0xFE;
    // One changed nibble makes the alpha half count. Pixel 1 still has 15 there, so it turns
    // opaque.
    EXPECT_EQ(0xFF000000u, decode(block, 3)[1] & 0xFF000000u);
}

TEST_F(DxtTest, SixBySixImagePacksToFourBlocks) {
    SHAPE* s = SHAPE_create(6, 6, 32, 0, 0, 0, 0, 0);
    for (int i = 0; i < 36; ++i)
        LE_store32(SHAPE_pixels(s) + 4 * i, (i % 6) < 3 ? 0xFFFF0000 : 0xFF0000FF);
    SHAPE* d = SHAPE_dxtpack(s, 1, 100);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(0x60, SHAPE_code(d));
    EXPECT_EQ(6, SHAPE_width(d));
    EXPECT_EQ(6, SHAPE_height(d));
    // Six pixels round up to two blocks each way, so there are four blocks of 8 bytes after a
    // 16-byte header.
    EXPECT_EQ(16 + 32, SHAPE_recordsize(d));
    SHAPE* u = SHAPE_unpack(d);
    ASSERT_NE(nullptr, u);
    EXPECT_EQ(0x7D, SHAPE_code(u));
    // Unpacking yields whole blocks, so the 6 by 6 size becomes 8 by 8 and the rows below are 8
    // pixels apart.
    EXPECT_EQ(8, SHAPE_width(u));
    EXPECT_EQ(8, SHAPE_height(u));
    const std::uint8_t* p = SHAPE_pixels(u);
    EXPECT_EQ(0xFFFC0000u, LE_load32(p) & 0xFFFC0000u);
    EXPECT_EQ(0xFF0000FCu, LE_load32(p + 4 * (8 * 5 + 5)) & 0xFF0000FCu);
    SHAPE_free(u);
    SHAPE_free(d);
    SHAPE_free(s);
}

TEST_F(DxtTest, ConversionTargetsAndMipLevels) {
    SHAPE* s = SHAPE_create(8, 8, 16, 0, 0, 0, 0, 0);
    std::memset(SHAPE_pixels(s), 0xFF, 128);
    // Taken after s exists, so s must still be alive when the free total is compared again.
    const std::int32_t before = HEAP_totalfree(0);
    SHAPE* one = SHAPE_converttype(s, 0x60, 1, 0, 1);
    ASSERT_NE(nullptr, one);
    EXPECT_EQ(0x60, SHAPE_code(one));
    EXPECT_EQ(3, SHAPE_levels(one));
    EXPECT_EQ(SHAPE_datasize(0x60, 8, 8, 3, false), SHAPE_recordsize(one));
    SHAPE* rgba = SHAPE_convert(one, 0x7D);
    ASSERT_NE(nullptr, rgba);
    EXPECT_EQ(3, SHAPE_levels(rgba));
    SHAPE* three = SHAPE_todxt(rgba);
    ASSERT_NE(nullptr, three);
    EXPECT_EQ(0x61, SHAPE_code(three));
    {
        // Captures the report that the refused target 0x62 makes, and exactly one is expected.
        ReportCapture reports;
        EXPECT_EQ(nullptr, SHAPE_converttype(s, 0x62, 1, 0, 0));
        EXPECT_EQ(1u, reports.texts().size());
    }
    for (SHAPE* x : {one, rgba, three})
        SHAPE_free(x);
    EXPECT_EQ(before, HEAP_totalfree(0));
    SHAPE_free(s);
}

} // namespace
