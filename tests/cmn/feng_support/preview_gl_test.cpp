// The player-creation preview drawn on Mesa's software driver (SDL's
// offscreen video) where a page places it: the front end's draw context
// draws the preview object, the preview loads its team through the
// program's asynchronous loader and poses its figure by its own animation.
// The frames are kept as "preview_team1.ppm" and "preview_team2.ppm"
// beside the test program.
#include "feng_support_fixture.h"

#include "../fesystem/preview_content.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "rmwrite/rmset.h"
#include "support/gl_driver.h"
#include "sys/gfx_gl.h"
#include "sys/winmsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

class PreviewOnOpenGL : public FEngSupportTest {
protected:
    // A small screen: the software driver's frames cost by the pixel.
    static constexpr int kWidth = 400, kHeight = 300;
    std::int32_t HeapSize() const override { return 96 << 20; }
    void StartRender() override {
        std::string why;
        std::unique_ptr<sys::GlGfxSystem> gl = HeadlessGlSystem(&why);
        if (!gl)
            GTEST_SKIP() << why;
        gfx = nullptr; // the null system is replaced
        CRender::InstallSystem(gl.release());
        WriteFile("gamedata/zqglrm.o", rmwrite::BuildRenderMethodSet().Write());
        ASSERT_TRUE(CRender::Init(false));
        window = sys::window_create("shell", kWidth, kHeight, false);
        ASSERT_NE(window, 0u);
        if (!CRender::InitMode(kWidth, kHeight, window, false, 0))
            GTEST_SKIP() << "no OpenGL device";
        CRender::CreateFastModelPool();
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
        previewtest::WriteContent([&](const std::string& name, const std::vector<std::uint8_t>& b) {
            WriteFile(name, b);
        });
        ASSERT_TRUE(FILELOC_init());
        loads.Start(dir.path() + "/");
        started = true;
    }
    void TearDown() override {
        if (started)
            loads.Stop();
        FE_DeleteDrawContext();
        ReleaseFrontEnd();
        CRender::Shutdown();
        if (window != 0)
            sys::window_destroy(window);
        IgnoreGlDriverAllocations(false);
        FILELOC_shutdown();
        FEngSupportTest::TearDown();
    }
    // One frame of the page: cleared black, then the preview object drawn
    // through the front end's context; the back buffer's pixels.
    std::vector<std::uint32_t> Frame(FEObject& object) {
        CRenderViewPort clear(0, 0, kWidth, kHeight, 25, 24000, nullptr, nullptr, 0.25f, 0.25f,
                              0.25f);
        CRender::BeginFrame(true);
        clear.Begin();
        clear.Clear();
        clear.End();
        FEDRAW_Begin();
        const FERenderItem items[] = {{&object, 1}};
        context->RenderObjects(items, 1);
        FEDRAW_End();
        CRender::EndFrame(true);
        return Pixels();
    }
    // The back buffer through the saved image (one read for the frame).
    std::vector<std::uint32_t> Pixels() {
        const std::string path = dir.path() + "/frame.ppm";
        std::vector<std::uint32_t> pixels;
        if (!SaveBackBuffer(CRender::GetGfxDevice(), path))
            return pixels;
        std::ifstream in(path, std::ios::binary);
        std::string magic;
        int width = 0, height = 0, depth = 0;
        in >> magic >> width >> height >> depth;
        in.get();
        std::vector<unsigned char> rgb(std::size_t(width) * std::size_t(height) * 3);
        in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
        if (!in || magic != "P6" || width != kWidth || height != kHeight)
            return pixels;
        for (std::size_t i = 0; i < rgb.size(); i += 3)
            pixels.push_back(std::uint32_t(rgb[i]) << 16 | std::uint32_t(rgb[i + 1]) << 8 |
                             rgb[i + 2]);
        return pixels;
    }
    void Save(const std::string& name) {
        std::error_code error;
        const std::filesystem::path at =
            std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / name;
        EXPECT_TRUE(SaveBackBuffer(CRender::GetGfxDevice(), at.string()));
    }

    sys::WindowId window = 0;
    CFEDrawContext* context = nullptr;
    previewtest::Loads loads;
    bool started = false;
};

// A pixel's channels (red, green, blue) against a jersey colour's
// (0xAARRGGBB): each lit alike, neither black nor washed out.
bool LitLike(std::uint32_t pixel, std::uint32_t jersey) {
    float ratio[3];
    for (int c = 0; c < 3; ++c) {
        const float want = float((jersey >> (8 * c)) & 0xFF);
        ratio[c] = want > 0 ? float((pixel >> (8 * c)) & 0xFF) / want : 1.0f;
    }
    for (int c = 0; c < 3; ++c)
        if (ratio[c] < 0.4f || ratio[c] > 1.4f || std::abs(ratio[c] - ratio[0]) > 0.2f)
            return false;
    return true;
}

TEST_F(PreviewOnOpenGL, ThePreviewDrawsAPosedDressedPlayerWhoseJerseyFollowsTheTeam) {
    FEPlayerManager* preview = FEPlayerManager::Create(1);
    ASSERT_NE(preview, nullptr);
    preview->SetTeam(1);
    ASSERT_TRUE(previewtest::Settle(preview, 1.0f / 30));
    // The page's preview object; its resource handle names the preview.
    FEObject object(257);
    object.resourceHandle = 1;
    preview->Update(1.0f / 30);
    const std::vector<std::uint32_t> first = Frame(object);
    ASSERT_EQ(first.size(), std::size_t(kWidth * kHeight));
    Save("preview_team1.ppm");
    const std::uint32_t background = first[0];
    auto at = [](const std::vector<std::uint32_t>& p, int x, int y) {
        return p[std::size_t(y) * kWidth + std::size_t(x)];
    };
    // The figure stands in the middle of the view: its chest wears the
    // team's jersey, lit; above its head and beside it the page shows.
    const std::uint32_t chest = at(first, 200, 115);
    EXPECT_TRUE(LitLike(chest, charwrite::JerseyColour(10)))
        << std::hex << chest << " for the jersey " << charwrite::JerseyColour(10);
    EXPECT_EQ(at(first, 200, 30), background);
    EXPECT_EQ(at(first, 75, 115), background);
    int figure = 0;
    for (std::uint32_t p : first)
        figure += p != background;
    EXPECT_GT(figure, 2000) << "no figure";

    // Posed by its own animation: a second later it has turned, and its
    // outline is another.
    for (int i = 0; i < 30; ++i)
        preview->Update(1.0f / 30);
    const std::vector<std::uint32_t> turned = Frame(object);
    int moved = 0;
    for (std::size_t i = 0; i < turned.size(); ++i)
        moved += (turned[i] == background) != (first[i] == background);
    EXPECT_GT(moved, 120) << "the figure did not move";

    // Another team: once its load is in, the jersey is the new team's.
    preview->SetTeam(2);
    ASSERT_TRUE(previewtest::Settle(preview, 1.0f / 30));
    const std::vector<std::uint32_t> second = Frame(object);
    Save("preview_team2.ppm");
    const std::uint32_t chest2 = at(second, 200, 115);
    EXPECT_TRUE(LitLike(chest2, charwrite::JerseyColour(20)))
        << std::hex << chest2 << " for the jersey " << charwrite::JerseyColour(20);
    EXPECT_NE(chest2, chest);
}

} // namespace
