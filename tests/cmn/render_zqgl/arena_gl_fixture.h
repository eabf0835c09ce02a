// A match's scene drawn through OpenGL in the shell's window (Mesa
// offscreen in CI) over the stub arena with a rink-sized ice sheet; skipped
// where no OpenGL device can be made.
#pragma once

#include "scene_fixture.h"

#include "rmwrite/modelwrite.h"
#include "rmwrite/rmset.h"
#include "support/gl_driver.h"
#include "sys/gfx_gl.h"
#include "sys/winmsg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

constexpr std::uint32_t kIce = 0xFFE0F0FF; // the ice's own texture, blue-white
// As drawn: the texture times the default grey material colour (0x80).
constexpr std::uint32_t kIceDrawn = 0x707880;

class ArenaOnOpenGL : public SceneFixture {
protected:
    void SetUp() override {
        // The scene fixture's null device is replaced by OpenGL in the shell's
        // window before the first mode.
        RenderLayerTest::SetUp();
        std::string why;
        std::unique_ptr<sys::GlGfxSystem> gl = HeadlessGlSystem(&why);
        if (!gl)
            GTEST_SKIP() << why;
        gfx = nullptr;
        CRender::InstallSystem(gl.release());
        WriteFile("gamedata/zqglrm.o", rmwrite::BuildRenderMethodSet().Write());
        ASSERT_TRUE(CRender::Init(false));
        window = sys::window_create("shell", 800, 600, false);
        ASSERT_NE(window, 0u);
        if (!CRender::InitMode(800, 600, window, false, 0))
            GTEST_SKIP() << "no OpenGL device: " << Printed();
        setmainwindow(window, 0, 0);
        PrepareMatch();
        started = true;
    }
    // The stub arena with a rink-sized ice sheet in its own colour: the first
    // member of a name is the one loaded.
    std::vector<std::uint8_t> ArenaArchive() override {
        arenawrite::ArenaWriter arena;
        rmwrite::ModelWriter ice;
        ice.AddPart("Shape", rmwrite::Box(4080, 2, 9600).Translate(0, -1, 0), "Unlit", "ICEW");
        arena.AddModel("common.viv", "icex", ice);
        arena.Add("common.viv", "icecomn.fsh", arenawrite::SolidTexture("ICEW", kIce));
        arenawrite::AddStubArena(arena, ArenaSettings{});
        return arena.Build();
    }
    void TearDown() override {
        if (started) {
            FinishMatch();
            ArenaComponents::Destroy();
            FinishScene();
            WINDOW_reset();
        }
        CRender::Shutdown();
        if (window != 0)
            sys::window_destroy(window);
        IgnoreGlDriverAllocations(false);
        RenderLayerTest::TearDown();
    }
    // What a derived scene undoes before the window goes.
    virtual void FinishScene() {}
    std::uint32_t Pixel(int x, int y) { return BackBufferPixel(CRender::GetGfxDevice(), x, y); }
    sys::WindowId window = 0;
    bool started = false;
};
