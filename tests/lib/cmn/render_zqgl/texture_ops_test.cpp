/*
 * Checks the CRender texture operations on small images built in memory: sizes, clearing, copying,
 * blitting, cropping, compressing, mip building, cloning and blank creation. Make builds an image
 * with shapewrite, fills its pixels with one byte and lays a CTexture over it; a test then runs an
 * operation and reads the pixels back through the SHAPE accessors. Expected values come from the
 * fill byte or from pixels that encode their own position. Textures returned by the crop, mip,
 * clone and blank calls belong to the test, which deletes them.
 */
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/shape.h"
#include "lib/zqgl/tar.h"
#include "render_layer_fixture.h"
#include "shapewrite/shape_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A texture over an image built by the writer, the bytes kept beside it.
struct Made {
    // The texture works on these bytes without owning them. Declared first, the vector is
    // destroyed after the texture.
    std::vector<std::uint8_t> bytes;
    CTexture texture;
    SHAPE* shape() { return texture.GetShape(); }
    std::uint8_t* pixels() { return SHAPE_pixels(shape()); }
};

// The fill byte goes into the pixels of every level, so a test can tell written bytes from
// untouched ones. The level count leaves out the top image: 0 means that image alone. An empty
// palette leaves the image without one.
std::unique_ptr<Made> Make(std::uint8_t code, int w, int h, int levels, std::uint8_t fill,
                           std::vector<std::uint32_t> palette = {}) {
    shapewrite::ShapeImage image;
    image.code = code;
    image.width = w;
    image.height = h;
    // The level count goes in the top four bits, so 2 levels give 0x20000000 and a count above 15
    // would not fit.
    image.flags = std::uint32_t(levels) << 28;
    // The size from SHAPE_datasize includes 16 bytes that are not pixels, so they come off here.
    image.pixels.assign(std::size_t(SHAPE_datasize(code, w, h, levels, false) - 16), fill);
    if (!palette.empty()) {
        image.haspalette = true;
        image.paletteentries = int(palette.size());
        // Each entry is written lowest byte first: 0x00FFFFFF becomes FF FF FF 00, with the alpha
        // last.
        for (std::uint32_t c : palette)
            for (int b = 0; b < 4; ++b)
                image.palette.push_back(std::uint8_t(c >> (8 * b)));
    }
    auto made = std::make_unique<Made>();
    // The bytes have to be in their final place before the texture is set up on their address.
    // Made is on the heap, so returning the pointer does not move them.
    made->bytes = shapewrite::build_shape(image);
    made->texture.InitFromShape(reinterpret_cast<SHAPE*>(made->bytes.data()), "IMG", false);
    return made;
}

std::uint32_t Pixel32(SHAPE* s, int x, int y, int level = 0) {
    return LE_load32(SHAPE_pixeladdress(s, x, y, level));
}

class TextureOpsTest : public RenderLayerTest {
protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        Open();
    }
};

// Two bytes a pixel make a 256x256 565 image 131072 bytes, and each further level is a quarter of
// the one above: 32768, then 8192. DXT1 and PAL4 take half a byte a pixel and DXT3 a whole one. A
// null image counts as 0 bytes.
TEST_F(TextureOpsTest, DataSizesCountEveryMipLevel) {
    struct Case {
        std::uint8_t code;
        int w, h, levels;
        std::int64_t bytes;
    } cases[] = {
        {SHAPE_565, 256, 256, 2, 131072 + 32768 + 8192},
        {SHAPE_DXT1, 256, 256, 0, 32768},
        {SHAPE_DXT3, 64, 64, 1, 4096 + 1024},
        {SHAPE_PAL4, 64, 64, 0, 2048},
        {SHAPE_8888, 4, 4, 2, 64 + 16 + 4},
    };
    for (const Case& c : cases) {
        auto m = Make(c.code, c.w, c.h, c.levels, 0);
        EXPECT_EQ(CRender::GetShapeDataSize(m->shape()), c.bytes) << int(c.code);
    }
    EXPECT_EQ(CRender::GetShapeDataSize(nullptr), 0);
}

TEST_F(TextureOpsTest, ClearingMakesEachFormatTransparent) {
    // Palette: entry 5 alone has alpha 0.
    std::vector<std::uint32_t> palette(16, 0xFF102030);
    palette[5] = 0x00FFFFFF;
    // Low but not zero, so this entry does not count as transparent.
    palette[9] = 0x10000000;
    auto pal4 = Make(SHAPE_PAL4, 64, 64, 0, 0x12, palette);
    CRender::ClearTexture(&pal4->texture);
    // Two pixels share a byte, so index 5 in both halves gives 0x55. Byte 2047 is the last, as 64
    // x 64 / 2 is 2048.
    EXPECT_EQ(pal4->pixels()[0], 0x55);
    EXPECT_EQ(pal4->pixels()[2047], 0x55);

    auto bare = Make(SHAPE_PAL4, 8, 8, 0, 0x12);
    CRender::ClearTexture(&bare->texture);
    EXPECT_EQ(bare->pixels()[0], 0x12) << "no palette: unchanged";

    auto dxt1 = Make(SHAPE_DXT1, 8, 8, 1, 0x77);
    CRender::ClearTexture(&dxt1->texture);
    // The 8x8 level has four blocks of 8 bytes and the 4x4 level one, so 40 / 8 gives 5 units.
    const std::int64_t units = CRender::GetShapeDataSize(dxt1->shape()) / 8;
    EXPECT_EQ(units, 5);
    for (int i = 0; i < units; ++i) {
        // The two 16-bit colours read 0 and 1. A first colour not above the second puts a DXT1
        // block in its three-colour mode, where index 3 is transparent; the all-ones word that
        // follows gives every pixel index 3.
        EXPECT_EQ(LE_load32(dxt1->pixels() + 8 * i), 0x00010000u) << i;
        EXPECT_EQ(LE_load32(dxt1->pixels() + 8 * i + 4), 0xFFFFFFFFu) << i;
    }

    auto dxt3 = Make(SHAPE_DXT3, 8, 8, 0, 0x77);
    CRender::ClearTexture(&dxt3->texture);
    EXPECT_EQ(dxt3->pixels()[0], 0x77) << "left as it is";

    auto argb = Make(SHAPE_8888, 8, 8, 3, 0x77);
    CRender::ClearTexture(&argb->texture);
    // Levels of 8, 4, 2 and 1 pixels a side at four bytes a pixel: 256 + 64 + 16 + 4 = 340 bytes,
    // all of which must be zero.
    const std::int64_t size = CRender::GetShapeDataSize(argb->shape());
    EXPECT_EQ(std::count(argb->pixels(), argb->pixels() + size, 0), size) << "every level";
}

// Each source pixel holds its own position, y above x in the low byte, so a value found in the
// destination names the pixel it came from. At (6, 2) only two of the four columns fit, and source
// pixel (1, 3) lands on (7, 5) as 0xA0000031.
TEST_F(TextureOpsTest, CopiesLandLevelByLevelAndClipToBothImages) {
    auto dst = Make(SHAPE_8888, 8, 8, 1, 0);
    auto src = Make(SHAPE_8888, 4, 4, 1, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            LE_store32(SHAPE_pixeladdress(src->shape(), x, y, 0), 0xA0000000u | (y << 4) | x);
    LE_store32(SHAPE_pixeladdress(src->shape(), 0, 0, 1), 0xB0000000u);
    CRender::CopyShapeInto(&dst->texture, &src->texture, 6, 2);
    EXPECT_EQ(Pixel32(dst->shape(), 6, 2), 0xA0000000u);
    EXPECT_EQ(Pixel32(dst->shape(), 7, 5), 0xA0000031u);
    EXPECT_EQ(Pixel32(dst->shape(), 5, 2), 0u);
    EXPECT_EQ(Pixel32(dst->shape(), 7, 6), 0u);
    EXPECT_EQ(Pixel32(dst->shape(), 3, 1, 1), 0xB0000000u) << "the next level at (x/2, y/2)";

    // Only source pixel (3, 3) still falls inside the destination, at its corner (0, 0).
    CRender::CopyShapeInto(&dst->texture, &src->texture, -3, -3);
    EXPECT_EQ(Pixel32(dst->shape(), 0, 0), 0xA0000033u) << "negative positions clip too";
    CRender::CopyShapeInto(&dst->texture, &src->texture, 100, 0);
    auto wide = Make(SHAPE_565, 4, 4, 0, 0);
    CRender::CopyShapeInto(&dst->texture, &wide->texture, 0, 0); // other pixel size: nothing
    EXPECT_EQ(Pixel32(dst->shape(), 4, 4), 0u);
}

TEST_F(TextureOpsTest, BlockCopiesAndMergesWorkInWholeBlocks) {
    auto dst = Make(SHAPE_DXT3, 32, 32, 0, 0x11);
    auto src = Make(SHAPE_DXT3, 4, 4, 0, 0x99);
    auto blockAt = [&](int bx, int by) {
        return dst->pixels() + (by * 8 + bx) * 16; // 8 blocks a row
    };
    // The position is in pixels and ends up as a block: 16.9 drops to 16, and 16 / 4 and 8 / 4
    // give block (4, 2). The neighbours to the right and above are checked for stray writes.
    EXPECT_FALSE(CRender::BlitTexture(&dst->texture, &src->texture, 16.9f, 8, 1));
    EXPECT_EQ(blockAt(4, 2)[0], 0x11) << "mode 1 leaves compressed images alone";
    EXPECT_TRUE(CRender::BlitTexture(&dst->texture, &src->texture, 16.9f, 8, 0));
    EXPECT_EQ(blockAt(4, 2)[0], 0x99);
    EXPECT_EQ(blockAt(4, 2)[15], 0x99);
    EXPECT_EQ(blockAt(5, 2)[0], 0x11);
    EXPECT_EQ(blockAt(4, 1)[15], 0x11);

    // Two source blocks: the first fully transparent, the second not.
    auto pair = Make(SHAPE_DXT3, 8, 4, 0, 0x44);
    // The first 8 bytes of a DXT3 block are its alpha, so this makes all 16 pixels transparent.
    // The colour bytes keep 0x44, which is why byte 8 shows whether mode 2 copied the block.
    std::memset(pair->pixels(), 0, 8);
    EXPECT_TRUE(CRender::BlitTexture(&dst->texture, &pair->texture, 0, 0, 2));
    EXPECT_EQ(blockAt(0, 0)[8], 0x11) << "a transparent block keeps the destination";
    EXPECT_EQ(blockAt(1, 0)[8], 0x44);
    // Pixel 28 is block 7, the last in both directions, so just the first source block fits. Mode
    // 0 copies it although it is transparent, which leaves a 0 there.
    CRender::BlitTexture(&dst->texture, &pair->texture, 28, 28, 0);
    EXPECT_EQ(blockAt(7, 7)[0], 0) << "clipped at the last block";

    auto dxt1 = Make(SHAPE_DXT1, 8, 8, 0, 0x11);
    CRender::CopyBlocks(&dxt1->texture, &src->texture, 0, 0);
    EXPECT_EQ(dxt1->pixels()[0], 0x11) << "different block kinds do not mix";
}

// The x of 1.7 drops to 1, so the 2x2 source covers pixels 1 and 2 in both directions. A null
// source makes the blit return false.
TEST_F(TextureOpsTest, BlitsDrawIntoPixelImagesByMode) {
    auto dst = Make(SHAPE_8888, 4, 4, 0, 0);
    auto src = Make(SHAPE_8888, 2, 2, 0, 0xFF);
    EXPECT_TRUE(CRender::BlitTexture(&dst->texture, &src->texture, 1.7f, 1, 3));
    EXPECT_EQ(Pixel32(dst->shape(), 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel32(dst->shape(), 2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel32(dst->shape(), 3, 3), 0u);
    EXPECT_EQ(Pixel32(dst->shape(), 0, 1), 0u);
    EXPECT_FALSE(CRender::BlitTexture(&dst->texture, nullptr, 0, 0, 3));
}

TEST_F(TextureOpsTest, CropsTakeTheTopLevelOnlyAndWhatLiesInside) {
    auto src = Make(SHAPE_8888, 8, 8, 2, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            LE_store32(SHAPE_pixeladdress(src->shape(), x, y, 0), std::uint32_t(y * 8 + x));
    // Pixels hold y * 8 + x, so the crop starts at 3 * 8 + 2 = 26 and its last pixel is 4 * 8 + 5
    // = 37.
    CTexture* crop = CRender::CropTexture(&src->texture, 2, 3, 4, 2);
    ASSERT_NE(crop, nullptr);
    EXPECT_STREQ(crop->GetName(), "TEMP");
    EXPECT_EQ(SHAPE_levels(crop->GetShape()), 0);
    EXPECT_EQ(SHAPE_levels(src->shape()), 2) << "the source keeps its levels";
    EXPECT_EQ(Pixel32(crop->GetShape(), 0, 0), 26u);
    EXPECT_EQ(Pixel32(crop->GetShape(), 3, 1), 37u);
    delete crop;

    crop = CRender::CropTexture(&src->texture, 6, 6, 4, 4);
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(Pixel32(crop->GetShape(), 1, 1), 63u);
    EXPECT_EQ(Pixel32(crop->GetShape(), 2, 2), 0u) << "outside the source: clear";
    delete crop;

    auto blocks = Make(SHAPE_DXT1, 16, 16, 0, 0);
    // A 16x16 DXT1 image has four blocks of 8 bytes a row, so block (2, 1) starts at byte 48. The
    // crop at pixel (8, 4) must begin with it.
    blocks->pixels()[(1 * 4 + 2) * 8] = 0x5A; // block (2, 1)
    crop = CRender::CropTexture(&blocks->texture, 8, 4, 8, 8);
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(SHAPE_pixels(crop->GetShape())[0], 0x5A);
    delete crop;
}

TEST_F(TextureOpsTest, CompressionMipsAndClonesMakeOwningTextures) {
    for (std::uint8_t code : {SHAPE_DXT1, SHAPE_DXT3, SHAPE_DXT5}) {
        auto compressed = Make(code, 8, 8, 0, 0);
        // An image that is already compressed comes back as the same texture, not a new one, so a
        // caller must compare the pointers before deleting the result.
        EXPECT_EQ(CRender::CompressTexture(&compressed->texture, 0), &compressed->texture)
            << int(code);
    }
    auto argb = Make(SHAPE_8888, 8, 8, 0, 0x80);
    struct Case {
        int kind;
        // Kind 7 still yields a new texture with the name copied, but with no image in it.
        int code; // 0: no image
    } cases[] = {{0, SHAPE_DXT3}, {1, SHAPE_DXT1}, {3, SHAPE_DXT3}, {7, 0}};
    for (const Case& c : cases) {
        CTexture* t = CRender::CompressTexture(&argb->texture, c.kind);
        ASSERT_NE(t, nullptr) << c.kind;
        EXPECT_NE(t, &argb->texture);
        EXPECT_EQ(t->GetShape() != nullptr ? SHAPE_code(t->GetShape()) : 0, c.code) << c.kind;
        EXPECT_STREQ(t->GetName(), "IMG");
        delete t;
    }

    auto wide = Make(SHAPE_8888, 16, 8, 0, 0x80);
    // With -1 the count follows from the size: 16x8 goes down through 8x4 and 4x2 to 2x1, which
    // makes 3 levels.
    CTexture* mipped = CRender::CreateMipTexture(&wide->texture, -1);
    ASSERT_NE(mipped, nullptr);
    EXPECT_EQ(SHAPE_levels(mipped->GetShape()), 3);
    EXPECT_TRUE(mipped->OwnsShape());
    delete mipped;

    CTexture* clone = CRender::CloneTextureAs(&wide->texture, SHAPE_565);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(SHAPE_code(clone->GetShape()), SHAPE_565);
    delete clone;
}

TEST_F(TextureOpsTest, BlankTexturesTakeTheirLikesKindAndPaletteCleared) {
    std::vector<std::uint32_t> palette(16, 0xFF000000);
    palette[3] = 0x00000000;
    auto like = Make(SHAPE_PAL4, 16, 16, 1, 0x21, palette);
    // The size comes from the arguments; format, palette and level count come from the texture
    // given as the pattern. Its 0x21 pixels are not carried over: entry 3 is the transparent one,
    // hence 0x33.
    CTexture* blank = CRender::CreateBlankTexture("NEW", 8, 4, &like->texture, 0);
    ASSERT_NE(blank, nullptr);
    SHAPE* s = blank->GetShape();
    EXPECT_EQ(SHAPE_code(s), SHAPE_PAL4);
    EXPECT_EQ(SHAPE_width(s), 8);
    EXPECT_EQ(SHAPE_levels(s), 1);
    EXPECT_STREQ(blank->GetName(), "NEW");
    ASSERT_NE(SHAPE_findpalette(s), nullptr);
    EXPECT_EQ(SHAPE_pixels(s)[0], 0x33) << "cleared to the transparent entry";
    delete blank;
    EXPECT_EQ(CRender::CreateBlankTexture("BAD", 0, 4, &like->texture, 0), nullptr);
}

TEST_F(TextureOpsTest, ACopiedImageGetsItsOwnDeviceTexture) {
    // An image whose information record holds the shared area of its record.
    shapewrite::ShapeImage image;
    image.width = image.height = 8;
    image.pixels.assign(8 * 8 * 4, 0x80);
    image.hasinfo = true;
    image.info.assign(96, 0);
    ArenaBytes bytes(shapewrite::build_shape(image));
    CTexture like;
    like.InitFromShape(reinterpret_cast<SHAPE*>(bytes.data()), "LIKE", false);
    ASSERT_NE(like.GetTAR(), nullptr);
    ASSERT_NE(like.GetTAR()->GetTexture(), nullptr);
    CTexture* blank = CRender::CreateBlankTexture("COPY", 8, 8, &like, 0);
    ASSERT_NE(blank, nullptr);
    ASSERT_NE(blank->GetTAR(), nullptr);
    // The blank needs a shared area and device texture of its own, or deleting it would take away
    // those the original still uses.
    EXPECT_NE(blank->GetTAR()->GetShared(), like.GetTAR()->GetShared());
    EXPECT_NE(blank->GetTAR()->GetTexture(), like.GetTAR()->GetTexture());
    delete blank;
    EXPECT_NE(like.GetTAR()->GetTexture(), nullptr) << "the original's texture stays";
}

} // namespace
