/*
 * Checks how shape images are laid out in memory, how copies are derived from them, and how single
 * images and whole archives are validated. An image is a 16-byte header with pixels, linked to
 * attachment records such as a palette, name, comment or information. Some tests build images with
 * SHAPE_create and free them, and others view bytes from an independent writer in place, so that
 * reader and writer check each other. The last tests cut or damage a good archive and expect a
 * refusal for each change.
 */
#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/images/shapearchive.h"
#include "lib/platform/images/shapescale.h"
#include "lib/platform/memory/heap.h"

#include "bytewrite/bytewrite.h"
#include "shapewrite/shape_writer.h"
#include "support/fresh_heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using shapewrite::build_shape;
using shapewrite::ShapeArchiveWriter;
using shapewrite::ShapeImage;
using Bytes = std::vector<std::uint8_t>;

using ShapeTest = testsupport::FreshHeap;

const std::uint8_t* raw(const SHAPE* s) {
    return reinterpret_cast<const std::uint8_t*>(s);
}

// Views the bytes in place without a copy. The pointer holds only while the vector lives and is
// not reallocated, and it must not go to SHAPE_free.
const SHAPE* asshape(const Bytes& b) {
    return reinterpret_cast<const SHAPE*>(b.data());
}

// A 32-bit image whose pixel (x, y) holds f(x, y).
template <typename F> SHAPE* make8888(int w, int h, F f) {
    // The pixels are written in row order, which is what SHAPE_create gives; a test that wants
    // swizzled pixels converts the result afterwards.
    SHAPE* s = SHAPE_create(w, h, 32, 0, 0, 0, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            LE_store32(SHAPE_pixels(s) + (y * w + x) * 4, f(x, y));
    return s;
}

// Valid for the top level of a 32-bit image in row order. Lower levels and swizzled images need
// SHAPE_pixeladdress.
std::uint32_t pixel32(const SHAPE* s, int x, int y) {
    return LE_load32(SHAPE_pixels(s) + (y * SHAPE_width(s) + x) * 4);
}

TEST_F(ShapeTest, MipLevelsAddUpAndAttachmentFollowsOn16Bytes) {
    // The seven sizes from 64 x 64 down to 1 x 1 take 8192 + 2048 + 512 + 128 + 32 + 8 + 2 = 10922
    // bytes. The level count of 6 leaves out the full-size image. With the header this makes
    // 10938, and the attachment starts at the next multiple of 16, 10944.
    EXPECT_EQ(16 + 10922, SHAPE_datasize(0x78, 64, 64, 6, false));
    SHAPE* s = SHAPE_create(64, 64, 16, 0, 6, 0, 4, 0);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(0x78, SHAPE_code(s));
    EXPECT_EQ(6, SHAPE_levels(s));
    EXPECT_EQ(10944u, SHAPE_link(s));
    EXPECT_EQ(SHAPE_ATT_COMMENT, SHAPE_code(SHAPE_next(s)));
    EXPECT_EQ(10944 + 12, SHAPE_chainsize(s));
    SHAPE_free(s);
}

TEST_F(ShapeTest, EightBitImageGetsGreyRampPalette) {
    SHAPE* s = SHAPE_create(100, 50, 8, 32, 0, 0, 0, 0);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(0x7B, SHAPE_code(s));
    // 16 + 100 * 50 = 5016, rounded up to 5024 for the palette record. That record is a 16-byte
    // header and 256 entries of 4 bytes, where entry n is the opaque grey n.
    EXPECT_EQ(5024u, SHAPE_link(s));
    const SHAPE* pal = SHAPE_findpalette(s);
    ASSERT_EQ(raw(s) + 5024, raw(pal));
    EXPECT_EQ(0x2A, SHAPE_code(pal));
    EXPECT_EQ(256, SHAPE_width(pal));
    EXPECT_EQ(1, SHAPE_height(pal));
    EXPECT_EQ(0xFF070707u, LE_load32(SHAPE_pixels(pal) + 7 * 4));
    EXPECT_EQ(5024 + 16 + 1024, SHAPE_chainsize(s));
    SHAPE_free(s);
}

TEST_F(ShapeTest, OtherPalettesAreFilledWithOnesAndSizedByTheirEntries) {
    SHAPE* s = SHAPE_create(3, 3, 4, 18, 0, 0, 0, 0);
    ASSERT_NE(nullptr, s);
    const SHAPE* pal = SHAPE_findpalette(s);
    ASSERT_NE(nullptr, pal);
    // Palette depth 18 selects code 0x22, with 3 bytes an entry. A 4-bit image needs 16 entries,
    // so byte 47 is the last one.
    EXPECT_EQ(0x22, SHAPE_code(pal));
    EXPECT_EQ(16, SHAPE_width(pal));
    EXPECT_EQ(16 + 16 * 3, SHAPE_recordsize(pal));
    EXPECT_EQ(0xFF, SHAPE_pixels(pal)[47]);
    // The heap block has to cover the image and its palette, since one SHAPE_free releases the
    // chain.
    EXPECT_LE(SHAPE_chainsize(s), HEAP_blocksize(s));
    SHAPE_free(s);
}

TEST_F(ShapeTest, CreateRefusesBadSizes) {
    // The 40000 x 40000 case has sides within the limit but would need 1.6 billion bytes, so the
    // product is checked as well as the sides.
    struct Case {
        int w, h, bits, levels;
    } cases[] = {{0, 4, 32, 0}, {65537, 1, 32, 0},    {4, 0, 32, 0}, {4, 65537, 32, 0},
                 {4, 4, 12, 0}, {40000, 40000, 8, 0}, {4, 4, 32, 16}};
    for (const Case& c : cases)
        EXPECT_EQ(nullptr, SHAPE_create(c.w, c.h, c.bits, 0, c.levels, 0, 0, 0))
            << c.w << "x" << c.h << "x" << c.bits;
}

TEST_F(ShapeTest, TypeFromBitsAndBitsPerPixel) {
    // Several depth names lead to one type, as 15, 555 and 1555 do, and an unknown depth gives 0.
    // The bit count and palette code lookups below use 0 for unknown in the same way.
    const std::pair<int, int> types[] = {{4, 0x79},    {8, 0x7B},    {15, 0x7E},      {555, 0x7E},
                                         {1555, 0x7E}, {16, 0x78},   {565, 0x78},     {24, 0x7F},
                                         {888, 0x7F},  {32, 0x7D},   {8888, 0x7D},    {484, 0x68},
                                         {4444, 0x6D}, {6666, 0x66}, {2101010, 0x6A}, {12, 0}};
    for (auto [bits, type] : types)
        EXPECT_EQ(type, SHAPE_typefrombits(bits)) << bits;
    EXPECT_EQ(15, SHAPE_codebits(0x7E));
    EXPECT_EQ(15, SHAPE_codebits(0xFE)); // the packed bit is ignored
    EXPECT_EQ(4, SHAPE_codebits(0x60));
    EXPECT_EQ(0, SHAPE_codebits(0x01));
    EXPECT_EQ(0x2D, SHAPE_palettecode(15));
    EXPECT_EQ(0x22, SHAPE_palettecode(18));
    EXPECT_EQ(0, SHAPE_palettecode(12));
    EXPECT_TRUE(SHAPE_ispalettecode(0x2A));
    EXPECT_FALSE(SHAPE_ispalettecode(0x2B));
    EXPECT_FALSE(SHAPE_ispalettecode(0x39));
}

TEST_F(ShapeTest, BlockCompressedSizesRoundToBlocks) {
    // Six pixels need two 4-pixel blocks, so 6 x 6 takes 2 * 2 = 4 blocks, of 8 bytes for type
    // 0x60 and 16 for 0x61.
    EXPECT_EQ(16 + 4 * 8, SHAPE_datasize(0x60, 6, 6, 0, false));
    EXPECT_EQ(16 + 4 * 16, SHAPE_datasize(0x61, 6, 6, 0, false));
    // 8x8, 4x4, 2x2 and 1x1 levels: 4 blocks, then one block each.
    EXPECT_EQ(16 + 8 * (4 + 1 + 1 + 1), SHAPE_datasize(0x60, 8, 8, 3, false));
    EXPECT_EQ(0, SHAPE_datasize(0x01, 8, 8, 0, false));
}

TEST_F(ShapeTest, PixelAddressesOfLevelsAndSwizzledOrder) {
    SHAPE* s = SHAPE_create(8, 4, 16, 0, 2, 0, 0, 0);
    // Offsets are in bits, from the first pixel, so that 4-bit pixels can be addressed too. Level
    // 1 begins after the 8 * 4 * 2 = 64 bytes of level 0, and its rows are 4 pixels, or 8 bytes,
    // long.
    EXPECT_EQ((3 * 2 + 2 * 16) * 8, SHAPE_bitoffset(s, 3, 2, 0));
    EXPECT_EQ((64 + 1 * 2 + 1 * 8) * 8, SHAPE_bitoffset(s, 1, 1, 1));
    EXPECT_EQ(16, SHAPE_rowbytes(s));
    SHAPE_free(s);
    SHAPE* odd = SHAPE_create(3, 2, 4, 0, 0, 0, 0, 0);
    EXPECT_EQ(16, SHAPE_bitoffset(odd, 0, 1, 0)); // rows of 4-bit pixels end on a byte
    SHAPE_free(odd);

    // The index interleaves the bits of x and y, x first. When the shorter side has no bits left,
    // the rest of the longer side follows. For (1, 3) in 2 x 8 that is 1 from x, then 2 and 4 from
    // y, making 7; for (2, 0) in 4 x 4, the second bit of x lands at 4.
    EXPECT_EQ(7u, SHAPE_swizzleindex(1, 3, 2, 8));
    EXPECT_EQ(3u, SHAPE_swizzleindex(1, 1, 4, 4));
    EXPECT_EQ(4u, SHAPE_swizzleindex(2, 0, 4, 4));
}

TEST_F(ShapeTest, SwizzleRoundTripPutsPixelsAtTheirSwizzleIndex) {
    // At width 2 one column bit sits below three row bits, so the swizzle index is y * 2 + x, the
    // very number each pixel stores.
    SHAPE* s = make8888(2, 8, [](int x, int y) { return std::uint32_t(y * 2 + x); });
    SHAPE* sw = SHAPE_swizzled(s);
    ASSERT_NE(nullptr, sw);
    EXPECT_TRUE(SHAPE_isswizzled(sw));
    EXPECT_EQ(7u, LE_load32(SHAPE_pixels(sw) + 4 * 7));
    EXPECT_EQ(7u, LE_load32(SHAPE_pixeladdress(sw, 1, 3, 0)));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(std::uint32_t(y * 2 + x), LE_load32(SHAPE_pixeladdress(sw, x, y, 0)));
    SHAPE* back = SHAPE_unswizzled(sw);
    EXPECT_FALSE(SHAPE_isswizzled(back));
    // The comparison covers headers too, so going back must also restore the header as it was
    // before swizzling.
    EXPECT_EQ(0, std::memcmp(raw(s), raw(back), std::size_t(SHAPE_chainsize(s))));
    SHAPE_free(s);
    SHAPE_free(sw);
    SHAPE_free(back);

    // Interleaving needs sides that are powers of two. Width 6 is not, so the call returns null
    // and leaves nothing to free.
    SHAPE* npot = SHAPE_create(6, 4, 32, 0, 0, 0, 0, 0);
    EXPECT_EQ(nullptr, SHAPE_swizzled(npot));
    SHAPE_free(npot);
}

// Carries each kind of attachment the tests look up, so that a walk along the chain has to step
// over records of different header sizes. The pixel values stay below the 4 palette entries.
ShapeImage fullimage() {
    ShapeImage img;
    img.code = 0x7B;
    img.width = 4;
    img.height = 2;
    img.pixels = {0, 1, 2, 3, 3, 2, 1, 0};
    img.haspalette = true;
    img.palettecode = 0x24;
    img.paletteentries = 4;
    img.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    img.name = "puck_logo";
    img.hascomment = true;
    img.comment = {'h', 'i'};
    img.hasinfo = true;
    img.info = {1, 2, 3, 4, 5, 6, 7, 8};
    img.hasentries = true;
    img.entrylist = Bytes(16, 0xAB);
    return img;
}

TEST_F(ShapeTest, AttachmentsAreFoundAndSized) {
    shapewrite::ShapeLayout layout;
    // The writer reports where it put each record: 0 is the image, 1 the palette, 2 the name, 4
    // the information and 5 the entry list. The lookups are compared with these offsets, not with
    // the reader's own arithmetic.
    const Bytes b = build_shape(fullimage(), &layout);
    const SHAPE* s = asshape(b);
    ASSERT_EQ(nullptr, SHAPE_imageproblem(b.data(), std::int64_t(b.size())));
    EXPECT_EQ(std::int64_t(b.size()), SHAPE_chainsize(s));
    EXPECT_EQ(b.data() + layout.records[1], raw(SHAPE_findpalette(s)));
    EXPECT_STREQ("puck_logo", SHAPE_findname(s));
    EXPECT_EQ(0, std::memcmp("hi", SHAPE_findcomment(s), 2));
    EXPECT_EQ(b.data() + layout.records[4] + 16, SHAPE_findinfo(s));
    EXPECT_EQ(b.data() + layout.records[5] + 8, SHAPE_findattachment(s));
    // Headers differ by kind: information has 16 bytes before its data, the entry list 8 and the
    // name 4. The name record is 4 + 10 because the terminating zero of its 9 letters counts.
    EXPECT_EQ(16 + 8,
              SHAPE_recordsize(reinterpret_cast<const SHAPE*>(b.data() + layout.records[4])));
    EXPECT_EQ(4 + 10,
              SHAPE_recordsize(reinterpret_cast<const SHAPE*>(b.data() + layout.records[2])));

    // An image without attachments makes the lookups return null, which callers must be ready for.
    const Bytes bare = build_shape(ShapeImage{});
    EXPECT_EQ(nullptr, SHAPE_findname(asshape(bare)));
    EXPECT_EQ(nullptr, SHAPE_findpalette(asshape(bare)));
    EXPECT_EQ(nullptr, SHAPE_findinfo(asshape(bare)));
}

TEST_F(ShapeTest, CloneCopiesTheChainAndMarksLongInformation) {
    const Bytes b = build_shape(fullimage());
    SHAPE* c = SHAPE_clone(asshape(b));
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(std::int64_t(b.size()), SHAPE_chainsize(c));
    EXPECT_STREQ("puck_logo", SHAPE_findname(c));
    // The clone does not keep the information bytes: they are overwritten by a mark ending in
    // their count, 8 here. Six of the 8 bytes are enough for the mark and its terminator. This is
    // why the byte comparison below stops after header and pixels.
    EXPECT_STREQ("ZQGL8", reinterpret_cast<const char*>(SHAPE_findinfo(c)));
    EXPECT_EQ(0, std::memcmp(b.data(), raw(c), 16 + 8)); // header and pixels
    SHAPE_free(c);

    // Five bytes of information: the mark is cut at the record's end.
    ShapeImage img;
    img.pixels = Bytes(4, 1);
    img.hasinfo = true;
    // Five bytes hold the mark but not its terminating zero, so the check below compares exactly 5
    // bytes and does not treat the data as a string.
    img.info = Bytes(5, 0xEE);
    const Bytes shortinfo = build_shape(img);
    SHAPE* d = SHAPE_clone(asshape(shortinfo));
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(0, std::memcmp("ZQGL5", SHAPE_findinfo(d), 5));
    SHAPE_free(d);
}

TEST_F(ShapeTest, CopyChainMovesDownOverItself) {
    const Bytes b = build_shape(fullimage());
    Bytes buffer(b.size() + 64, 0);
    std::memcpy(buffer.data() + 32, b.data(), b.size());
    // Source and destination overlap, 32 bytes apart, so the copy has to run from low to high
    // addresses or it would overwrite records before reading them.
    SHAPE_copychain(buffer.data(), reinterpret_cast<const SHAPE*>(buffer.data() + 32));
    // The first 64 bytes span the image and its palette record; the name and the last byte of the
    // entry list then vouch for the rest of the chain.
    EXPECT_EQ(0, std::memcmp(buffer.data(), b.data(), 64));
    EXPECT_STREQ("puck_logo", SHAPE_findname(asshape(buffer)));
    EXPECT_EQ(0xAB, SHAPE_findattachment(asshape(buffer))[15]);
}

TEST_F(ShapeTest, HalfSizeAveragesOrPicks) {
    // Each value fills the four channels alike. The largest is 24, so no channel carries into the
    // next. With odd sides of 5, the last column and row have no partner and are dropped, leaving
    // 2 x 2.
    SHAPE* s =
        make8888(5, 5, [](int x, int y) { return std::uint32_t((x + 5 * y) * 0x01010101u); });
    SHAPE* h = SHAPE_halfsize(s);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(2, SHAPE_width(h));
    EXPECT_EQ(2, SHAPE_height(h));
    // Mean of (0, 1, 5, 6) is 3; of (2, 3, 7, 8) is 5; rows 2-3 add 10.
    EXPECT_EQ(3 * 0x01010101u, pixel32(h, 0, 0));
    EXPECT_EQ(5 * 0x01010101u, pixel32(h, 1, 0));
    EXPECT_EQ(13 * 0x01010101u, pixel32(h, 0, 1));
    SHAPE_free(h);
    SHAPE_free(s);

    // 1-5-5-5: alpha survives only when all four have it; colours round down.
    SHAPE* a = SHAPE_create(2, 2, 15, 0, 0, 0, 0, 0);
    // Three pixels have the alpha bit and one does not, so it is cleared. Blue is (1 + 2 + 2 + 2)
    // / 4 = 1 after rounding down.
    const std::uint16_t px[4] = {0x8001, 0x8002, 0x8002, 0x0002};
    std::memcpy(SHAPE_pixels(a), px, 8);
    SHAPE* ah = SHAPE_halfsize(a);
    EXPECT_EQ(0x0001, LE_load16(SHAPE_pixels(ah)));
    SHAPE_free(ah);
    SHAPE_free(a);

    // 4-bit: the top-left pixel of each block.
    SHAPE* p = SHAPE_create(4, 2, 4, 0, 0, 0, 0, 0);
    // The first row reads 1, 2, 3, 4, low nibble first. The left pixels of the two blocks are 1
    // and 3, stored as 0x31.
    SHAPE_pixels(p)[0] = 0x21;
    SHAPE_pixels(p)[1] = 0x43;
    SHAPE* ph = SHAPE_halfsize(p);
    EXPECT_EQ(0x31, SHAPE_pixels(ph)[0]);
    SHAPE_free(ph);
    SHAPE_free(p);

    // Chrominance in this type is shared between two pixels, and halving refuses it with null.
    SHAPE* yuv = SHAPE_create(4, 4, 484, 0, 0, 0, 0, 0);
    EXPECT_EQ(nullptr, SHAPE_halfsize(yuv));
    SHAPE_free(yuv);
}

TEST_F(ShapeTest, MipChainsAreLimitedAndHalfSizeDropsALevel) {
    SHAPE* s = make8888(8, 4, [](int x, int) { return std::uint32_t(x * 16); });
    // Five levels are asked for, but 8 x 4 shrinks to 4 x 2 and 2 x 1, and the chain stops once
    // one side is 1.
    SHAPE* m = SHAPE_mipped(s, 5);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(2, SHAPE_levels(m));
    EXPECT_EQ(SHAPE_datasize(0x7D, 8, 4, 2, false), SHAPE_recordsize(m));
    // Level 2 is 2 x 1: means of columns 0-3 and 4-7.
    EXPECT_EQ(24u, LE_load32(SHAPE_pixeladdress(m, 0, 0, 2)));
    EXPECT_EQ(88u, LE_load32(SHAPE_pixeladdress(m, 1, 0, 2)));

    SHAPE* h = SHAPE_halfsize(m);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(4, SHAPE_width(h));
    EXPECT_EQ(1, SHAPE_levels(h));
    // The existing smaller levels are taken over unchanged, level 1 and level 2 lying one after
    // the other, so one comparison covers 4 * 2 and 2 * 1 pixels of 4 bytes.
    EXPECT_EQ(0, std::memcmp(SHAPE_pixeladdress(m, 0, 0, 1), SHAPE_pixels(h), 4 * 2 * 4 + 2 * 4));

    SHAPE* full = SHAPE_fullmips(s);
    EXPECT_EQ(2, SHAPE_levels(full));
    SHAPE_free(full);
    SHAPE_free(h);
    SHAPE_free(m);
    SHAPE_free(s);
}

TEST_F(ShapeTest, SwizzledSourceIsHalvedInRowOrder) {
    SHAPE* s = make8888(4, 4, [](int x, int y) { return std::uint32_t(y * 4 + x) * 4; });
    SHAPE* sw = SHAPE_swizzled(s);
    // Both results made after this point are freed before the total is compared again, so any
    // difference would be a row-ordered copy that was not released.
    const std::int32_t before = HEAP_totalfree(0);
    SHAPE* h = SHAPE_halfsize(sw);
    ASSERT_NE(nullptr, h);
    SHAPE* m = SHAPE_mipped(sw, 2);
    ASSERT_NE(nullptr, m);
    SHAPE_free(m);
    EXPECT_TRUE(SHAPE_isswizzled(h));
    // Block (1, 1) holds 10, 11, 14, 15 (times 4): mean 50.
    EXPECT_EQ(50u, LE_load32(SHAPE_pixeladdress(h, 1, 1, 0)));
    SHAPE_free(h);
    EXPECT_EQ(before, HEAP_totalfree(0)); // no intermediate was left behind
    SHAPE_free(sw);
    SHAPE_free(s);
}

TEST_F(ShapeTest, PackedImageUnpacksWithItsAttachments) {
    ShapeImage img;
    img.code = 0x78;
    img.width = 16;
    img.height = 4;
    // Dividing by 7 gives runs of seven equal bytes, which give the packer repeats to work on.
    for (int i = 0; i < 16 * 4 * 2; ++i)
        img.pixels.push_back(std::uint8_t(i / 7));
    img.pack = true;
    img.name = "ice";
    const Bytes b = build_shape(img);
    ASSERT_EQ(nullptr, SHAPE_imageproblem(b.data(), std::int64_t(b.size())));
    // The top bit of the code marks packed pixels: 0x78 | 0x80 = 0xF8. Unpacking clears it again.
    EXPECT_EQ(0xF8, b[0]);
    SHAPE* u = SHAPE_unpack(asshape(b));
    ASSERT_NE(nullptr, u);
    EXPECT_EQ(0x78, SHAPE_code(u));
    EXPECT_EQ(0, std::memcmp(img.pixels.data(), SHAPE_pixels(u), img.pixels.size()));
    EXPECT_STREQ("ice", SHAPE_findname(u));
    SHAPE_free(u);
}

TEST_F(ShapeTest, ArchiveFindPrefersTheImageName) {
    ShapeImage named;
    named.pixels = Bytes(4, 1);
    named.name = "home";
    ShapeImage plain;
    plain.pixels = Bytes(4, 2);
    // Both entries could answer to \"home\": the first through its image's own name, the second
    // through its directory entry. The pixel value 1 or 2 tells which one was found, and the image
    // name wins. An entry whose image has another name is not found by its directory name.
    const Bytes a = ShapeArchiveWriter().add("AAAA", named).add("home", plain).build();
    const auto size = std::uint32_t(a.size());
    ASSERT_EQ(nullptr, SHAPE_archiveproblem(a.data(), size));
    EXPECT_EQ(2u, SHAPE_archivecount(a.data(), size));
    const SHAPE* found = SHAPE_find(a.data(), size, "home");
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(1, SHAPE_pixels(found)[0]);
    EXPECT_EQ(nullptr, SHAPE_find(a.data(), size, "AAAA"));
    EXPECT_EQ(nullptr, SHAPE_find(a.data(), size, "HOME")); // case matters
    // Four letters and the terminator. An index past the last entry returns false and still leaves
    // an empty string.
    char name[5];
    EXPECT_TRUE(SHAPE_entryname(a.data(), size, 1, name));
    EXPECT_STREQ("home", name);
    EXPECT_FALSE(SHAPE_entryname(a.data(), size, 2, name));
    EXPECT_STREQ("", name);
}

TEST_F(ShapeTest, EveryTruncationOfAnArchiveIsRefused) {
    const Bytes a = ShapeArchiveWriter().add("full", fullimage()).build();
    // The copy is exactly as long as the cut, so the size passed never claims more bytes than
    // exist. Below 8 bytes the total field is incomplete and is left as it is.
    for (std::uint32_t cut = 0; cut < a.size(); ++cut) {
        Bytes b(a.begin(), a.begin() + cut);
        if (cut >= 8)
            LE_store32(b.data() + 4, cut); // a consistent total, so the records are checked
        EXPECT_NE(nullptr, SHAPE_archiveproblem(b.data(), cut)) << cut;
        EXPECT_EQ(nullptr, SHAPE_find(b.data(), cut, "puck_logo")) << cut;
    }
    // The uncut archive passes, which shows that the refusals above come from the cuts and not
    // from the archive itself.
    EXPECT_EQ(nullptr, SHAPE_archiveproblem(a.data(), std::uint32_t(a.size())));
}

TEST_F(ShapeTest, InconsistentArchivesAreRefused) {
    ShapeArchiveWriter::Layout layout;
    ShapeImage packed;
    packed.code = 0x78;
    packed.width = 4;
    packed.height = 4;
    packed.pixels = Bytes(32, 7);
    packed.pack = true;
    const Bytes good =
        ShapeArchiveWriter().add("full", fullimage()).add("pack", packed).build(&layout);
    ASSERT_EQ(nullptr, SHAPE_archiveproblem(good.data(), std::uint32_t(good.size())));
    const std::uint32_t img = layout.image[0], pk = layout.image[1];
    // The 16-byte header and 8 pixels end at 24, and the palette record starts at the next
    // multiple of 16. The damage to the palette below relies on this offset of 32.
    ASSERT_EQ(0x24, good[img + 32]); // the palette record
    auto put = [](Bytes& b, std::uint32_t at, std::uint32_t v, int width) {
        bytewrite::PutLE(bytewrite::At(b, at, std::size_t(width)), v, width);
    };
    const std::uint32_t size = std::uint32_t(good.size());
    struct Damage {
        const char* what;
        std::function<void(Bytes&)> apply;
    } damages[] = {
        {"magic", [&](Bytes& b) { put(b, 0, 'X', 1); }},
        {"total size beyond the data", [&](Bytes& b) { put(b, 4, size + 1, 4); }},
        {"entry count beyond the directory", [&](Bytes& b) { put(b, 8, 1000, 4); }},
        {"entry offset outside", [&](Bytes& b) { put(b, 20, size, 4); }},
        {"unknown type", [&](Bytes& b) { put(b, img, 0x01, 1); }},
        {"zero width", [&](Bytes& b) { put(b, img + 4, 0, 2); }},
        {"link past the end", [&](Bytes& b) { put(b, img + 1, 0xFFFFFF, 3); }},
        {"unknown attachment", [&](Bytes& b) { put(b, img + 32, 0x55, 1); }},
        {"palette of no bits", [&](Bytes& b) { put(b, img + 32, 0x20, 1); }},
        {"palette stored elsewhere", [&](Bytes& b) { put(b, img + 32 + 12, 0x1000, 4); }},
        {"swizzled odd sides",
         [&](Bytes& b) {
             // Width 3 is not a power of two, which the swizzle flag in the header word at offset
             // 12 requires.
             put(b, img + 4, 3, 2);
             put(b, img + 12, 0x2000, 4);
         }},
        {"levels beyond the data", [&](Bytes& b) { put(b, img + 15, 0xF0, 1); }},
        {"packed size mismatch", [&](Bytes& b) { put(b, pk + 20, 31, 1); }},
        {"pixels elsewhere past the end",
         [&](Bytes& b) {
             // This flag says that the pixels lie at the offset stored at 16. The value put there
             // points far beyond the archive.
             put(b, img + 12, 0x1000, 4);
             put(b, img + 16, 0xFFFFFF00u, 4);
         }},
    };
    for (const Damage& d : damages) {
        // Each damage works on a fresh copy, so a refusal belongs to that one change and not to an
        // earlier one.
        Bytes b = good;
        d.apply(b);
        EXPECT_NE(nullptr, SHAPE_archiveproblem(b.data(), std::uint32_t(b.size()))) << d.what;
    }
}

} // namespace
