/*
 * Checks how the adapter's capabilities are read and corrected, and how they decide what becomes
 * of image data. The script describes an adapter, initialising or retrieving turns it into a caps
 * record, and the format queries and image conversion then answer from that record. Script values
 * therefore have to be set before InitDevice, Start or RetrieveCaps. Conversion tests work in
 * place on a two-entry archive, so they can also show that the neighbouring entry is left alone.
 */
#include "lib/zqgl/device_caps.h"

#include "lib/platform/images/shape.h"
#include "lib/platform/images/shapearchive.h"
#include "null_device_fixture.h"
#include "shapewrite/shape_writer.h"

#include <cstring>

using namespace sys::gfx;

namespace {

using shapewrite::ShapeArchiveWriter;
using shapewrite::ShapeImage;

TEST_F(ZqglTest, QuirkTableAppliesPerAdapterIdentity) {
    // The last four fields are what the record should hold after correction, not what the script
    // reports. The first row, an adapter with no entry, shows the uncorrected values: 4 textures
    // and both kinds of fog.
    struct Case {
        uint32_t vendor, device;
        uint32_t workarounds;
        uint32_t textures;
        bool wfog, tablefog;
    } cases[] = {
        {0x1234, 0x0001, 0, 4, true, true},       // not listed
        {0x8086, 0x7800, 0, 1, true, true},       // one texture
        {0x1002, 0x4C4C, 0, 1, false, true},      // inside a range: one texture, no W fog
        {0x1002, 0x5080, 0, 4, false, true},      // no W fog only
        {0x1002, 0x5157, 0, 4, false, false},     // no fog of either kind
        {0x1033, 0x0046, 1u << 4, 1, true, true}, //
        {0x12D2, 0x0019, 1u << 4 | 1u << 5, 1, false, true},
        {0x121A, 0x0001, 1u << 0, 1, true, true}, // no render targets
        {0x10DE, 0x002A, 1u << 0, 4, true, true}, //
        {0x10DE, 0x0110, 1u << 7, 4, true, true}, // a later part of that vendor
        {0x5333, 0x8A22, 1u << 0 | 1u << 1, 4, true, true},
        {0x5333, 0x9102, 1u << 0 | 1u << 1 | 1u << 6, 4, true, true},
    };
    // A non-zero guard band is scripted so that its removal can be seen; only device 0x9102 is
    // expected to end up with 0.
    gfx->script.caps.GuardBandLeft = -2048.0f;
    ASSERT_TRUE(ZQGL::InitDevice());
    for (const Case& c : cases) {
        // The record is emptied before each retrieval so that corrections made for one adapter
        // cannot carry over to the next.
        ZQGL::D3DCAPS_Clear();
        gfx->script.identifier.VendorId = c.vendor;
        gfx->script.identifier.DeviceId = c.device;
        ASSERT_TRUE(ZQGL::Device::RetrieveCaps(false));
        ZQGL::DeviceCaps* caps = ZQGL::D3DCAPS_Record(false);
        SCOPED_TRACE(testing::Message() << std::hex << caps->adapterId);
        // The shift binds tighter than the or, so vendor 0x8086 and device 0x7800 give 0x80867800.
        EXPECT_EQ(caps->adapterId, c.vendor << 16 | c.device);
        EXPECT_EQ(caps->workarounds, c.workarounds);
        EXPECT_EQ(caps->caps.MaxSimultaneousTextures, c.textures);
        EXPECT_EQ((caps->caps.RasterCaps & PRASTERCAPS_WFOG) != 0, c.wfog);
        EXPECT_EQ((caps->caps.RasterCaps & PRASTERCAPS_FOGTABLE) != 0, c.tablefog);
        EXPECT_EQ(caps->caps.GuardBandLeft, c.device == 0x9102 ? 0.0f : -2048.0f);
    }
    // Additive blending follows the caps for every adapter.
    ZQGL::D3DCAPS_Clear();
    gfx->script.identifier.VendorId = 0x1234;
    // This adapter had no workarounds in the first table row. With source alpha as the only
    // destination blend left, bit 4 appears from the caps alone.
    gfx->script.caps.DestBlendCaps = PBLENDCAPS_SRCALPHA;
    ASSERT_TRUE(ZQGL::Device::RetrieveCaps(false));
    EXPECT_EQ(ZQGL::D3DCAPS_Record(false)->workarounds, 1u << 4);
}

TEST_F(ZqglTest, ShapeCodesMapToFormatsAndSupport) {
    // The list has 16-bit and palette formats but nothing of 24 or 32 bits and no compressed
    // format, which forces the fallbacks in the table below.
    gfx->script.textureFormats = {FMT_A8L8, FMT_R5G6B5, FMT_A4R4G4B4, FMT_A1R5G5B5, FMT_P8};
    ASSERT_TRUE(ZQGL::InitDevice());
    EXPECT_FALSE(ZQGL::D3DCAPS_IsFormatSupported(0xFFFFFFFFu));
    EXPECT_TRUE(ZQGL::D3DCAPS_IsFormatSupported(FMT_P8));
    // 0x65 is tested as A8L8 but made as V8U8; 24-bit is never sampled.
    EXPECT_TRUE(ZQGL::D3DCAPS_IsShapeCodeSupported(0x65));
    EXPECT_FALSE(ZQGL::D3DCAPS_IsShapeCodeSupported(0x7F));
    // A supported code comes back unchanged, an unsupported one gives its replacement, and -1
    // means there is none. For example 0x7D has no 32-bit format here and becomes 0x6D, while 0x62
    // has nowhere to go.
    struct Case {
        uint32_t code;
        int32_t supported;
    } cases[] = {{0x78, 0x78}, {0x60, 0x7E}, {0x7F, 0x7E}, {0x61, 0x6D},
                 {0x7D, 0x6D}, {0x62, -1},   {0x64, -1},   {0x7B, 0x7B}};
    for (const Case& c : cases)
        EXPECT_EQ(ZQGL::D3DCAPS_SupportedShapeCode(c.code), c.supported) << c.code;

    auto image = shapewrite::build_shape([] {
        ShapeImage i;
        i.code = 0x65;
        i.width = i.height = 1;
        i.pixels = {0, 0};
        return i;
    }());
    // This points into the image bytes themselves, so the flag set below is seen through it
    // without building a second shape.
    const SHAPE* s = reinterpret_cast<const SHAPE*>(image.data());
    EXPECT_EQ(ZQGL::ShapeCodeToFormat(s), FMT_V8U8);
    EXPECT_EQ(ZQGL::ShapeCodeToFormat(nullptr), 0u);
    // The change is made in the second byte of the field at offset 12. The answer then has its top
    // bit set, so it equals none of the plain format values.
    image[12 + 1] |= 0x20; // swizzled: matches no format
    EXPECT_EQ(ZQGL::ShapeCodeToFormat(s), FMT_V8U8 | 0x80000000u);
    // The last row shows that a format without a shape code gives 0.
    struct Reverse {
        uint32_t format, code;
    } reverse[] = {{FMT_R8G8B8, 0x7F},   {FMT_X8R8G8B8, 0x7D}, {FMT_X1R5G5B5, 0x7E},
                   {FMT_X4R4G4B4, 0x6D}, {FMT_DXT5, 0x62},     {FMT_L8, 0}};
    for (const Reverse& r : reverse)
        EXPECT_EQ(ZQGL::FormatToShapeCode(r.format), r.code) << r.format;
}

class ConvertShapeTest : public ZqglTest {
protected:
    // Two 8 x 8 entries: a one-colour image of the code, then a marker image.
    std::vector<uint8_t> Archive(uint8_t code, std::vector<uint8_t> pixels,
                                 ShapeArchiveWriter::Layout* layout) {
        // Conversion writes over the first entry where it lies. The second, with its recognisable
        // pixel bytes 0x34 0x12, is there to reveal a write past the end.
        ShapeImage first;
        first.code = code;
        first.width = first.height = 8;
        first.pixels = std::move(pixels);
        first.name = "first";
        ShapeImage second;
        second.code = 0x78;
        second.width = second.height = 1;
        second.pixels = {0x34, 0x12};
        return ShapeArchiveWriter().add("one", first).add("two", second).build(layout);
    }
};

TEST_F(ConvertShapeTest, Dxt1WithoutSupportBecomesAHalfSize1555ImageInItsOwnEntry) {
    gfx->script.textureFormats = {FMT_A1R5G5B5, FMT_R5G6B5};
    ASSERT_TRUE(ZQGL::InitDevice());
    // Four blocks of pure red: both end colours 0xF800, every index 0.
    std::vector<uint8_t> blocks;
    // An 8 x 8 image has four 4 x 4 blocks of 8 bytes, 32 in all. At 16 bits a pixel the full size
    // would need 128 bytes, but 4 x 4 pixels need exactly 32, which is why halving lets the result
    // fit its entry.
    for (int b = 0; b < 4; ++b)
        blocks.insert(blocks.end(), {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0});
    ShapeArchiveWriter::Layout layout;
    auto bytes = Archive(0x60, blocks, &layout);
    ArenaBytes archive(bytes);
    SHAPE* image = reinterpret_cast<SHAPE*>(archive.data() + layout.image[0]);
    // The link is read beforehand because it must survive the rewrite: it leads to the
    // attachments, the name among them.
    uint32_t link = SHAPE_link(image);

    ZQGL::D3DCAPS_ConvertShape(image);
    EXPECT_EQ(SHAPE_code(image), 0x7E);
    EXPECT_EQ(SHAPE_width(image), 4);
    EXPECT_EQ(SHAPE_height(image), 4);
    EXPECT_EQ(SHAPE_link(image), link);
    EXPECT_STREQ(SHAPE_findname(image), "first"); // the attachments stay reachable
    const uint8_t* p = SHAPE_pixels(image);
    // Red at full strength is 0x7C00 in this layout and the opaque bit adds 0x8000, giving 0xFC00.
    // The bytes are joined low byte first.
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(p[2 * i] | p[2 * i + 1] << 8, 0xFC00) << i;
    // The next entry is untouched and still a valid archive.
    EXPECT_EQ(SHAPE_archiveproblem(archive.data(), archive.size()), nullptr);
    const SHAPE* second = SHAPE_archiveimage(archive.data(), archive.size(), 1);
    EXPECT_EQ(SHAPE_pixels(second)[0], 0x34);
}

TEST_F(ConvertShapeTest, SupportedAndUnconvertibleImagesStayAsTheyAre) {
    gfx->script.textureFormats = {FMT_A1R5G5B5};
    ASSERT_TRUE(ZQGL::InitDevice());
    ShapeArchiveWriter::Layout layout;
    auto bytes = Archive(0x78, std::vector<uint8_t>(128, 0x5A), &layout);
    // The copy is taken before conversion and covers the whole archive, so a changed header would
    // fail the comparison as well as a changed pixel.
    auto copy = bytes;
    ArenaBytes archive(bytes);
    ZQGL::D3DCAPS_ConvertShape(reinterpret_cast<SHAPE*>(archive.data() + layout.image[0]));
    EXPECT_EQ(std::memcmp(archive.data(), copy.data(), copy.size()), 0); // 565 has no fallback
    ZQGL::D3DCAPS_ConvertShape(nullptr);
}

TEST_F(ConvertShapeTest, ThirtyTwoBitWithoutSupportBecomes4444) {
    gfx->script.textureFormats = {FMT_A4R4G4B4};
    ASSERT_TRUE(ZQGL::InitDevice());
    std::vector<uint8_t> pixels;
    // Going from 4 to 2 bytes a pixel shrinks the data from 256 to 128 bytes, so this conversion
    // fits without halving the width. Each channel keeps its high four bits: 0xFF0000FF becomes
    // 0xF00F.
    for (int i = 0; i < 64; ++i)
        pixels.insert(pixels.end(), {0xFF, 0x00, 0x00, 0xFF}); // blue, opaque
    ShapeArchiveWriter::Layout layout;
    auto bytes = Archive(0x7D, pixels, &layout);
    ArenaBytes archive(bytes);
    SHAPE* image = reinterpret_cast<SHAPE*>(archive.data() + layout.image[0]);
    ZQGL::D3DCAPS_ConvertShape(image);
    EXPECT_EQ(SHAPE_code(image), 0x6D);
    EXPECT_EQ(SHAPE_width(image), 8);
    const uint8_t* p = SHAPE_pixels(image);
    EXPECT_EQ(p[0] | p[1] << 8, 0xF00F);
    EXPECT_STREQ(SHAPE_findname(image), "first");
}

TEST_F(ZqglTest, RenderTargetFormatIsTheFirstSupportedCandidate) {
    // One 16-bit and one 32-bit format are offered, so the answer depends on the depth asked for.
    // Depths of 24 and 15 give 0 and are not rounded to a neighbouring depth.
    gfx->script.textureFormats = {FMT_A1R5G5B5, FMT_X8R8G8B8};
    ZQGL::Device* device = Start();
    device->SetDisplaySize(640, 480);
    device->SetWindowMode(1);
    ASSERT_EQ(device->SetMode(), 1);
    EXPECT_EQ(device->ChooseRenderTargetFormat(16), FMT_A1R5G5B5);
    EXPECT_EQ(device->ChooseRenderTargetFormat(32), FMT_X8R8G8B8);
    EXPECT_EQ(device->ChooseRenderTargetFormat(24), 0u);
    EXPECT_EQ(device->ChooseRenderTargetFormat(15), 0u);
}

} // namespace
