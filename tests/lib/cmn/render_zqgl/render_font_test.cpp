/*
 * Checks how fonts are converted, shared, drawn and freed, using small fonts built in memory and
 * the log of device calls. Converting turns the glyph sheet into a 16-bit image; the fonts then
 * share one batch whose user count decides how long it lives. Text draws inside a frame, so the
 * helper wraps each draw in BeginFrame and EndFrame and counts the device calls between them.
 */
#include "fontwrite/font_writer.h"
#include "lib/cmn/render_zqgl/render_font.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/font.h"
#include "lib/platform/images/fontbuiltin.h"
#include "lib/platform/images/shape.h"
#include "lib/zqgl/font.h"
#include "render_layer_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Font(int sheetWidth, int sheetHeight) {
    // The sheet has four bits a pixel, hence half a byte each: 256 x 100 takes 12800 bytes. A byte
    // of 0x11 is two pixels of palette entry 1, which is white.
    return fontwrite::FontWriter()
        .glyph('A', 5, 7)
        .glyph('B', 5, 7)
        .sheet(sheetWidth, sheetHeight)
        .sheetpixels(std::vector<std::uint8_t>(std::size_t(sheetWidth) * sheetHeight / 2, 0x11))
        .palette({0x00000000, 0xFFFFFFFF})
        .build();
}

class RenderFontTest : public RenderLayerTest {
protected:
    // Device draws of the text in one frame.
    int Draws(CRenderFont& font, const std::string& text) {
        CRender::BeginFrame(true);
        // Cleared after BeginFrame, so calls made by the start of the frame are not counted as
        // text.
        gfx->log.clear();
        font.DrawText(10, 20, text.c_str());
        const int n = CountPrefix("DrawIndexedPrimitiveUP");
        CRender::EndFrame(true);
        return n;
    }
};

TEST_F(RenderFontTest, GlyphImagesBecomeSixteenBitsWithAPowerOfTwoHeight) {
    const std::vector<std::uint8_t> font = Font(256, 100);
    const SHAPE* first = nullptr;
    SHAPE* image = CRender::ConvertFontImage(font.data(), &first);
    ASSERT_NE(image, nullptr);
    // The four bytes at offset 28 of the font give the offset of its glyph image.
    EXPECT_EQ(first, reinterpret_cast<const SHAPE*>(font.data() + LE_load32(font.data() + 28)));
    EXPECT_EQ(SHAPE_code(image), SHAPE_4444);
    EXPECT_EQ(SHAPE_width(image), 256);
    EXPECT_EQ(SHAPE_height(image), 128);
    const std::uint8_t* pixels = SHAPE_pixels(image);
    EXPECT_EQ(LE_load16(pixels + (99 * 256 + 255) * 2), 0xFFFFu) << "the last glyph row";
    // Height 100 is rounded up to 128, and the 28 added rows of 256 two-byte pixels must all be
    // zero.
    EXPECT_EQ(std::count(pixels + 100 * 256 * 2, pixels + 128 * 256 * 2, 0), 28 * 256 * 2);
    // The converted image belongs to the caller.
    SHAPE_free(image);
}

TEST_F(RenderFontTest, TheBuiltInFontIsTheDefaultUntilShutdownAndComesBackUnchanged) {
    // Measured before Open, so that the comparison after Shutdown covers everything the layer
    // made.
    const std::int32_t freeBefore = HEAP_totalfree(0);
    Open();
    CRenderFont* font = CRenderFont::GetDefault();
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsBuiltIn());
    EXPECT_EQ(font->GetFont(), FONT_builtin());
    ASSERT_NE(font->GetTexture(), nullptr);
    EXPECT_STREQ(font->GetTexture()->GetName(), "FntT");
    EXPECT_EQ(SHAPE_code(font->GetImage()), SHAPE_4444);
    // While in use, the built-in font refers to the converted image and not its own. Shutdown has
    // to undo that, which the memcmp further down checks byte for byte.
    EXPECT_EQ(ZQGL::Font::GetImage(font->GetFont()), font->GetImage()) << "drawn converted";
    EXPECT_EQ(ZQGL::Font::GetColour(font->GetFont()), 0xFFFFFFFFu);
    EXPECT_EQ(Draws(*font, "Hi"), 1);
    // A second mode change must not make a second default font.
    ASSERT_TRUE(CRender::InitMode(640, 480, kShellWindow, false, 0));
    EXPECT_EQ(CRenderFont::GetDefault(), font) << "made once";

    CRender::Shutdown();
    EXPECT_EQ(CRenderFont::GetDefault(), nullptr);
    EXPECT_EQ(std::memcmp(FONT_builtin(), FONT_builtindata, FONT_BUILTINSIZE), 0);
    EXPECT_EQ(ZQGL::Font::GetBatchUsers(), 0);
    EXPECT_FALSE(ZQGL::Font::HasBatch());
    EXPECT_EQ(HEAP_totalfree(0), freeBefore) << "everything made was freed";
}

TEST_F(RenderFontTest, LongTextsDrawInBatchesOfTheDevicesSize) {
    Open();
    ArenaBytes data(Font(16, 8));
    CRenderFont font(data.data(), data.size(), false);
    ASSERT_NE(font.GetFont(), nullptr);
    EXPECT_EQ(Draws(font, ""), 0) << "an empty batch draws nothing";
    EXPECT_EQ(Draws(font, "AB"), 1);
    // 1500 characters need two draws and 1024 fit in one, so the batch limit lies between those
    // two lengths.
    EXPECT_EQ(Draws(font, std::string(1500, 'A')), 2);
    EXPECT_EQ(Draws(font, std::string(1024, 'B')), 1);
    gfx->log.clear();
    font.DrawText(0, 0, "A"); // outside a frame
    EXPECT_EQ(CountPrefix("DrawIndexedPrimitiveUP"), 0);
}

TEST_F(RenderFontTest, FontsLeaveDataTheyDoNotOwnIntactAndRefuseUnsoundData) {
    Open();
    const std::vector<std::uint8_t> bytes = Font(16, 8);
    ArenaBytes data(bytes);
    // Made with new so that the destructor runs before the data is compared.
    auto* font = new CRenderFont(data.data(), data.size(), false);
    EXPECT_EQ(ZQGL::Font::GetBatchUsers(), 2) << "with the built-in font";
    delete font;
    EXPECT_EQ(ZQGL::Font::GetBatchUsers(), 1);
    EXPECT_EQ(std::memcmp(data.data(), bytes.data(), bytes.size()), 0);

    std::vector<std::uint8_t> damaged = bytes;
    LE_store32(damaged.data() + 28, 0xFFFFFF00); // the glyph image past the end
    ArenaBytes bad(damaged);
    // Refusal shows as null members, not as a failed construction, so drawing with such a font has
    // to be harmless.
    CRenderFont refused(bad.data(), bad.size(), false);
    EXPECT_EQ(refused.GetFont(), nullptr);
    EXPECT_EQ(refused.GetTexture(), nullptr);
    EXPECT_EQ(Draws(refused, "AB"), 0);
}

// Text placed in the world is projected with the view of the frame it is
// drawn in, though nothing else asked the view port for it: the camera
// backs off between frames and the text's depth follows.
TEST_F(RenderFontTest, TextInTheWorldIsProjectedWithThisFramesView) {
    Open();
    ArenaBytes data(Font(16, 8));
    CRenderFont font(data.data(), data.size(), false);
    ASSERT_NE(font.GetFont(), nullptr);
    CRenderViewPort viewPort(0, 0, 800, 600, 25, 24000);
    CRenderCamera camera;
    viewPort.SetCamera(&camera);
    const CFVector4 point{0, 0, 1000, 1};
    std::vector<float> depths;
    for (const float back : {0.0f, 500.0f, 2000.0f}) {
        CFMatrix4 at;
        at.Identity();
        at.m[3][2] = -back;
        camera.SetTransform(at);
        CRender::BeginFrame(true);
        viewPort.Begin();
        // Must come before ProjectPoints below. That call asks the view port for its view itself,
        // and made earlier it would hide a text drawn with a stale one.
        font.DrawText3D(&point, "AB");
        const float drawn = ZQGL::Font::GetDepth(font.GetFont());
        CFVector4 screen{};
        viewPort.GetVPHelper()->ProjectPoints(1, &point, &screen, nullptr, 1, false);
        viewPort.End();
        CRender::EndFrame(true);
        // The font keeps the projected depth with its sign turned round.
        EXPECT_FLOAT_EQ(drawn, -screen.z) << "the camera " << back << " back";
        depths.push_back(drawn);
    }
    // A view left over from the first frame would give equal depths, so the three have to differ.
    EXPECT_NE(depths[0], depths[1]);
    EXPECT_NE(depths[1], depths[2]);
}

} // namespace
