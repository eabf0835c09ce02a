/*
 * Checks the conversion of a 4-bit font sheet to 32-bit pixels with a padded height, and the
 * counting of fonts that share one batch. Both tests build their font images in memory with
 * FontWriter. The batch and its user count live outside the fonts, so the fixture resets them
 * after each test.
 */
#include "fontwrite/font_writer.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/shape.h"
#include "lib/zqgl/font.h"
#include "null_device_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

class FontBackEndTest : public ZqglTest {
protected:
    void TearDown() override {
        ZQGL::Font::ResetAll();
        ZqglTest::TearDown();
    }
};

// A sheet of 4-bit pixels whose every pixel is palette entry 1.
std::vector<std::uint8_t> Font(int sheetWidth, int sheetHeight) {
    // A byte holds two pixels, so 0x11 sets both to entry 1, and a 256 x 100 sheet takes 12800
    // bytes.
    return fontwrite::FontWriter()
        .glyph('A', 5, 7)
        .sheet(sheetWidth, sheetHeight)
        .sheetpixels(std::vector<std::uint8_t>(std::size_t(sheetWidth) * sheetHeight / 2, 0x11))
        .palette({0x00000000, 0xFF112233})
        .build();
}

// The word at byte 28 of the font is the sheet's offset. The result points into font, which must
// stay alive while it is used.
const SHAPE* Sheet(const std::vector<std::uint8_t>& font) {
    return reinterpret_cast<const SHAPE*>(font.data() + LE_load32(font.data() + 28));
}

TEST_F(FontBackEndTest, ConversionPadsTheHeightToAPowerOfTwoWithClearedRows) {
    Start();
    const std::vector<std::uint8_t> font = Font(256, 100);
    SHAPE* converted = FONT_convertshapetype(Sheet(font));
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(SHAPE_code(converted), SHAPE_8888);
    EXPECT_EQ(SHAPE_width(converted), 256);
    EXPECT_EQ(SHAPE_height(converted), 128);
    EXPECT_EQ(SHAPE_levels(converted), 0);
    const std::uint8_t* pixels = SHAPE_pixels(converted);
    EXPECT_EQ(LE_load32(pixels), 0xFF112233u);
    EXPECT_EQ(LE_load32(pixels + (99 * 256 + 255) * 4), 0xFF112233u) << "the last source row";
    // Rows 100 to 127 have no source: 28 rows of 1024 bytes that must be zero.
    const std::uint8_t* padding = pixels + 100 * 256 * 4;
    EXPECT_EQ(std::count(padding, padding + 28 * 256 * 4, 0), 28 * 256 * 4);
    EXPECT_EQ(std::memcmp(pixels + 128 * 256 * 4, "CSHP", 4), 0);
    FONT_freeshape(converted);
    EXPECT_EQ(FONT_convertshapetype(nullptr), nullptr);
}

TEST_F(FontBackEndTest, FontsShareOneBatchThatTheLastReleaseFrees) {
    Start();
    ArenaBytes first(Font(16, 8)), second(Font(16, 8));
    FONT* a = reinterpret_cast<FONT*>(first.data());
    FONT* b = reinterpret_cast<FONT*>(second.data());
    ZQGL::Font::SetImage(a);
    ZQGL::Font::SetImage(a); // the same image again: still one user
    ZQGL::Font::SetImage(b);
    EXPECT_EQ(ZQGL::Font::GetBatchUsers(), 2);
    EXPECT_TRUE(ZQGL::Font::HasBatch());
    EXPECT_NE(ZQGL::Font::GetTAR(a), nullptr);
    EXPECT_NE(ZQGL::Font::GetTAR(a), ZQGL::Font::GetTAR(b));
    EXPECT_EQ(ZQGL::Font::Release(a), 1);
    EXPECT_TRUE(ZQGL::Font::HasBatch());
    // The result tells whether a was in use, not how many users remain: b still counts here, and
    // yet 0 is returned.
    EXPECT_EQ(ZQGL::Font::Release(a), 0) << "released already";
    ZQGL::Font::Release(b);
    EXPECT_FALSE(ZQGL::Font::HasBatch());
    EXPECT_EQ(ZQGL::Font::GetBatchUsers(), 0);
}

} // namespace
