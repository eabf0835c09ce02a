// The generated arena drawn on Mesa's software driver (SDL's offscreen
// video): loaded by "RMLoad" like a match's, one frame from a fixed camera
// above centre ice, the ice, the centre line and the boards read back in the
// generator's colours; the frame is kept as "arena_frame.ppm" beside the
// test program.
#include "arena_gl_fixture.h"

#include "arenawrite/arenagen.h"
#include "cmn/render_zqgl/hockeyscene.h"
#include "lib/cmn/render_zqgl/viewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

class GeneratedArenaOnOpenGL : public ArenaOnOpenGL {
protected:
    std::int32_t HeapSize() const override { return 96 << 20; }
    std::vector<std::uint8_t> ArenaArchive() override {
        arenawrite::ArenaWriter arena;
        arenawrite::AddGeneratedArena(arena, {0});
        return arena.Build();
    }
    // The screen pixel of a world point in the scene's view; 0xDEADBEEF off screen.
    std::uint32_t PixelAt(const CFVector4& world) {
        CFVector4 screen;
        RENDER_GetScene()->viewPort->GetVPHelper()->ProjectPoints(1, &world, &screen, nullptr, 1,
                                                                  false);
        const int x = int(std::lround(screen.x)), y = int(std::lround(screen.y));
        if (x < 0 || x >= 800 || y < 0 || y >= 600)
            return 0xDEADBEEF;
        return Pixel(x, y);
    }
};

::testing::AssertionResult Near(std::uint32_t pixel, std::uint32_t expected) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int got = int(pixel >> shift & 0xFF), want = int(expected >> shift & 0xFF);
        if (std::abs(got - want) > 6)
            return ::testing::AssertionFailure()
                   << std::hex << "pixel " << pixel << " is not " << (expected & 0xFFFFFF);
    }
    return ::testing::AssertionSuccess();
}

TEST_F(GeneratedArenaOnOpenGL, TheIceTheCentreLineAndTheBoardsShowInTheirColours) {
    StartUp();
    ASSERT_TRUE(RMLoad(prefs)) << Printed();
    // Every object finds its variation and every loaded file is used.
    EXPECT_EQ(Printed().find("has no variation"), std::string::npos) << Printed();
    EXPECT_EQ(Printed().find("NEVER USED"), std::string::npos) << Printed();
    LookFrom({0, 3400, -2600}, {0, 0, 0}, 0.6f);
    CTimeSource clock;
    clock.SetRate(1000, 1);
    RENDER_SetFrameClock(&clock);
    for (int frame = 0; frame < 2; ++frame) {
        clock.SetTime(frame * 16);
        RENDER_Frame();
    }
    std::error_code error;
    const std::filesystem::path artefact =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "arena_frame.ppm";
    EXPECT_TRUE(SaveBackBuffer(CRender::GetGfxDevice(), artefact.string()));

    const struct {
        const char* what;
        CFVector4 at;
        std::uint32_t colour;
    } points[] = {
        {"bare ice", {900, 0, -500, 1}, arenawrite::kIceColour},
        {"bare ice, other side", {-900, 0, 500, 1}, arenawrite::kIceColour},
        {"centre line", {1400, 0, 0, 1}, arenawrite::kRedLineColour},
        {"centre line, other side", {-1300, 0, 0, 1}, arenawrite::kRedLineColour},
        {"boards, penalty side", {-2040, 100, -1000, 1}, arenawrite::kBoardColour},
        {"boards, bench side", {2040, 100, 1000, 1}, arenawrite::kBoardColour},
    };
    for (const auto& p : points) {
        const std::uint32_t pixel = PixelAt(p.at);
        ASSERT_NE(pixel, 0xDEADBEEFu) << p.what << " is off screen";
        EXPECT_TRUE(Near(pixel, p.colour)) << p.what;
    }
}

} // namespace
