// The front end drawn on Mesa's software driver (SDL's offscreen video):
// quads through the draw context's own view port and batch, read back.
#include "feng_support_fixture.h"

#include "fontwrite/font_writer.h"
#include "lib/cmn/render_zqgl/render_font.h"

#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/shape.h"
#include "support/gl_driver.h"
#include "sys/gfx_gl.h"
#include "sys/winmsg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A 32-bit image of one colour, 8 x 8.
SHAPE* Solid(std::uint32_t pixel) {
    SHAPE* s = SHAPE_create(8, 8, 32, 0, 0, 0, 0, 0);
    for (int y = 0; s && y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            LE_store32(SHAPE_pixeladdress(s, x, y, 0), pixel);
    return s;
}

class FEDrawOnOpenGL : public FEngSupportTest {
protected:
    void StartRender() override {
        std::string why;
        std::unique_ptr<sys::GlGfxSystem> gl = HeadlessGlSystem(&why);
        if (!gl)
            GTEST_SKIP() << why;
        gfx = nullptr; // the null system is replaced
        CRender::InstallSystem(gl.release());
        WriteRenderMethods();
        ASSERT_TRUE(CRender::Init(false));
        window = sys::window_create("shell", 800, 600, false);
        ASSERT_NE(window, 0u);
        if (!CRender::InitMode(800, 600, window, false, 0))
            GTEST_SKIP() << "no OpenGL device";
    }
    void SetUp() override {
        FEngSupportTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        FEDRAW_CreateContext();
        context = FEDRAW_GetContext();
        ASSERT_NE(context, nullptr);
        context->Setup(1);
        context->enabled = 1;
    }
    void TearDown() override {
        FE_DeleteDrawContext();
        ReleaseFrontEnd();
        CRender::Shutdown();
        if (window != 0)
            sys::window_destroy(window);
        IgnoreGlDriverAllocations(false);
        FEngSupportTest::TearDown();
    }
    std::uint32_t Pixel(int x, int y) { return BackBufferPixel(CRender::GetGfxDevice(), x, y); }
    // One frame: the screen cleared black, then the front end's drawing.
    template <class Draw> void Frame(Draw draw) {
        CRenderViewPort clear(0, 0, 800, 600, 25, 24000, nullptr, nullptr, 0, 0, 0);
        CRender::BeginFrame(true);
        clear.Begin();
        clear.Clear();
        clear.End();
        FEDRAW_Begin();
        draw();
        FEDRAW_End();
        CRender::EndFrame(true);
    }

    sys::WindowId window = 0;
    CFEDrawContext* context = nullptr;
};

TEST_F(FEDrawOnOpenGL, QuadsOfTheBatchShowThroughTheFrontEndsViewPort) {
    CTexture white;
    white.InitFromShape(Solid(0xFFFFFFFF), "WHIT", true);
    const float at[4][2] = {{100, 100}, {200, 100}, {200, 150}, {100, 150}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::uint32_t red[4] = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
    Frame([&] {
        context->batch.SetTexture(&white);
        context->batch.SetMatrix(nullptr);
        context->batch.AddQuad(at, uv, red);
    });
    EXPECT_EQ(Pixel(150, 125), 0xFF0000u);
    EXPECT_EQ(Pixel(90, 125), 0u);
}

} // namespace

namespace {

using fngwrite::Word;

// Colour (blue, green, red, alpha), pivot, position (depth 1, in front of
// the camera), rotation and size.
std::vector<std::uint32_t> Common(const std::vector<std::uint32_t>& bgra, float x, float y,
                                  const float q[4], float sx, float sy) {
    std::vector<std::uint32_t> w = bgra;
    for (float f : {0.0f, 0.0f, 0.0f, x, y, 1.0f, q[0], q[1], q[2], q[3], sx, sy, 1.0f})
        w.push_back(Word(f));
    return w;
}

// An object whose "Init" script holds it in the given colour.
fngwrite::Object Coloured(std::uint32_t type, std::uint32_t id, const std::string& name,
                          const std::vector<std::uint32_t>& bgra) {
    fngwrite::Object o = fngwrite::SimpleObject(type, id, name);
    o.scripts[0].tracks[0].base.value = bgra;
    o.parent = 10;
    return o;
}

TEST_F(FEDrawOnOpenGL, APackageInARotatedScaledGroupReadsBackItsImagesAndGlyphs) {
    CTexture white;
    white.InitFromShape(Solid(0xFFFFFFFF), "WHIT", true);
    // Glyph "A": the sheet's left 8 x 8 pixels, opaque white; lines of 10.
    std::vector<std::uint8_t> sheet(16 * 8 / 2, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            sheet[std::size_t(y) * 8 + std::size_t(x)] = 0x11;
    ArenaBytes fontData(fontwrite::FontWriter()
                            .glyph({'A', 8, 8, 0, 0, 9, 0, 0})
                            .lineheight(8, 2)
                            .sheet(16, 8)
                            .sheetpixels(sheet)
                            .palette({0x00000000, 0xFFFFFFFF})
                            .build());
    CRenderFont font(fontData.data(), std::uint32_t(fontData.size()), false);
    ASSERT_NE(font.GetFont(), nullptr);

    // A group turned a quarter about the view axis and doubled: a point
    // (x, y) of it lands at (-2y, 2x) from the screen's centre.
    const float none[4] = {0, 0, 0, 1}, quarter[4] = {0, 0, 0.70710677f, 0.70710677f};
    const std::vector<std::uint32_t> opaque = {255, 255, 255, 255};
    fngwrite::Object group = fngwrite::SimpleObject(5, 10, "Group");
    group.properties = Common(opaque, 0, 0, quarter, 2, 2);
    // A red image 20 wide at (30, 0): on screen 40 wide around (400, 360).
    fngwrite::Object image = Coloured(1, 1, "Image", {0, 0, 255, 255});
    image.resourceIndex = 0;
    image.properties = Common({0, 0, 255, 255}, 30, 0, none, 20, 20);
    for (float f : {0.0f, 0.0f, 1.0f, 1.0f})
        image.properties.push_back(Word(f));
    // A coloured image at (-30, 0), red along its top edge and blue along its
    // bottom: turned, red is on the right around (400, 240).
    fngwrite::Object cbv = Coloured(9, 2, "Shaded", opaque);
    cbv.resourceIndex = 0;
    cbv.properties = Common(opaque, -30, 0, none, 20, 20);
    for (float f : {0.0f, 0.0f, 1.0f, 1.0f})
        cbv.properties.push_back(Word(f));
    for (std::uint32_t corner : {0u, 0u, 1u, 1u}) {
        const std::vector<std::uint32_t> c = corner == 0
                                                 ? std::vector<std::uint32_t>{0, 0, 255, 255}
                                                 : std::vector<std::uint32_t>{255, 0, 0, 255};
        cbv.properties.insert(cbv.properties.end(), c.begin(), c.end());
    }
    // Two green lines "A" at (0, 25) and (0, 35), 8 x 8 each: on screen
    // 16 x 16 squares at x 334..350 and 314..330, y 300..316.
    fngwrite::Object text = Coloured(2, 3, "Text", {0, 255, 0, 255});
    text.resourceIndex = 1;
    text.properties = Common({0, 255, 0, 255}, 0, 25, none, 1, 1);
    text.text = u"A\nA";
    text.flags = 1; // its own text, not a localized one
    fngwrite::PackageWriter p = Package("Panel.fng");
    p.resources = {{1, "tex", {}}, {2, "font", {}}};
    p.objects = {group, image, cbv, text};
    WritePackages({p});
    handles()["tex"] = reinterpret_cast<std::uintptr_t>(&white);
    handles()["font"] = reinterpret_cast<std::uintptr_t>(&font);
    FE_LayoutScales() = FELayoutScales{0.8f, 0.8f, 0.8f, 0.8f}; // a unit is a pixel
    FEngine& engine = FEngine::Get();
    ASSERT_NE(CFEScreenManager::Get().PushPackage("Panel.fng"), nullptr);

    std::vector<std::uint32_t> first;
    const std::pair<int, int> probes[] = {{400, 360}, {383, 343}, {417, 377}, // image
                                          {418, 240}, {382, 240}, {400, 240}, // shaded
                                          {342, 308}, {322, 308},             // glyphs
                                          {400, 300}, {375, 360}, {332, 308}};
    auto frame = [&](std::int32_t ticks) {
        engine.Update(ticks);

        Frame([&] { engine.Render(); });
        std::vector<std::uint32_t> read;
        for (auto [x, y] : probes)
            read.push_back(Pixel(x, y));
        return read;
    };
    frame(0);
    frame(200); // the scripts have ended
    // Children take their group's change bits after their own update: the
    // group's last change reaches them one update later, and is laid out.
    const std::uint32_t before = context->builds;
    first = frame(20);
    EXPECT_GT(context->builds, before);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(first[std::size_t(i)], 0xFF0000u) << "image at probe " << i;
    EXPECT_GT(first[3] >> 16 & 0xFF, 0xE0u) << std::hex << first[3] << ": red on the right";
    EXPECT_LT(first[3] & 0xFF, 0x20u) << std::hex << first[3];
    EXPECT_GT(first[4] & 0xFF, 0xE0u) << std::hex << first[4] << ": blue on the left";
    EXPECT_LT(first[4] >> 16 & 0xFF, 0x20u) << std::hex << first[4];
    EXPECT_NEAR(double(first[5] >> 16 & 0xFF), 128.0, 16.0) << "half way between";
    EXPECT_EQ(first[6], 0x00FF00u) << "first line's glyph";
    EXPECT_EQ(first[7], 0x00FF00u) << "second line's glyph";
    for (std::size_t i = 8; i < std::size(probes); ++i)
        EXPECT_EQ(first[i], 0u) << "cleared at " << probes[i].first << "," << probes[i].second;

    const std::uint32_t builds = context->builds;
    EXPECT_EQ(frame(20), first);
    EXPECT_EQ(context->builds, builds) << "nothing changed: replayed, not laid out again";
}

} // namespace
