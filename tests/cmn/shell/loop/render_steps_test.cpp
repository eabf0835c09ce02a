/*
 * Runs the two start-up steps that share the name CRender::Init on a null graphics system and
 * reads that system's text log to see what the second one asked for. The fixture sets up memory,
 * files and window state and runs the first step itself, so each test begins at the second, the
 * mode step. That step passes when the render methods' object file is in the game data folder;
 * without the file it passes only with HOCKEY_GFX set to null.
 */
#include "cmn/shell/loop/engine_start.h"
#include "elfwrite/elfwrite.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/input/window.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "support/fresh_heap.h"
#include "support/temp_dir.h"
#include "sys/gfx_null.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

int StepNamed(const char* name, int from = 0) {
    for (int step = from; step < ENGINE_INITSTEPS; ++step)
        if (std::strcmp(ENGINE_InitStepName(step), name) == 0)
            return step;
    // Marks the test failed but does not stop it, so the caller goes on with -1.
    ADD_FAILURE() << name;
    return -1;
}

// The render steps of the match start on the null graphics system, with the
// shell's main window 5 and a file system rooted in a temp folder.
class RenderStepsTest : public testsupport::FreshHeap {
protected:
    void SetUp() override {
        FreshHeap::SetUp();
        MEM_init();
        MEM_setuppools(0); // the program's pools, as the main routine sets them up
        FILESYS_setmemfuncs(
            [](const char* tag, std::uint32_t size, std::uint32_t flags) {
                return HEAP_alloc(tag, std::int32_t(size), flags);
            },
            [](void* block) { HEAP_free(block); });
        ASSERT_TRUE(FILESYS_init(16, 0, 64));
        const std::string root = dir.path() + "/";
        FILELOC_setroots(root.c_str(), root.c_str());
        WINDOW_reset();
        setmainwindow(5, 5, 0);
        gfx = new sys::NullGfxSystem;
        CRender::InstallSystem(gfx);
        ASSERT_TRUE(ENGINE_RunInitStep(StepNamed("CRender::Init")));
        // Drops what the first step logged, so that count() sees the mode step's calls alone.
        gfx->log.clear();
    }
    void TearDown() override {
        // The environment belongs to the whole process and would carry over into later tests.
        unsetenv("HOCKEY_GFX");
        CRender::Shutdown();
        WINDOW_reset();
        FILESYS_shutdown();
        FILESYS_setmemfuncs(nullptr, nullptr);
        FreshHeap::TearDown();
    }
    // Searches from one past the first match: with the first at 7, the search starts at 8.
    int modeStep() { return StepNamed("CRender::Init", StepNamed("CRender::Init") + 1); }
    int count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& line : gfx->log)
            n += line.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

    testsupport::TempDir dir;
    sys::NullGfxSystem* gfx = nullptr; // the graphics library's
};

TEST_F(RenderStepsTest, TheModeStepOpensOneDeviceOnTheShellsWindow) {
    elfwrite::ObjectWriter methods;
    methods.AddSymbol("nothing", methods.AddSection(".data"), 0, 0);
    std::filesystem::create_directories(dir / "gamedata");
    const std::vector<std::uint8_t> bytes = methods.Write();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // step looks for it.
    std::ofstream(dir / "gamedata/zqglrm.o", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    EXPECT_TRUE(ENGINE_RunInitStep(modeStep()));
    EXPECT_EQ(count("CreateWindow"), 0) << "no second window";
    // The space after the 5 keeps a window such as 50 from matching.
    EXPECT_EQ(count("CreateDevice window=5 "), 1);
    EXPECT_NE(CRender::GetRenderMethods(), nullptr);
}

TEST_F(RenderStepsTest, WithoutRenderMethodsOnlyANullGraphicsRunGoesOn) {
    EXPECT_FALSE(ENGINE_RunInitStep(modeStep())) << "the fatal case";
    CRender::Shutdown();
    gfx = new sys::NullGfxSystem;
    CRender::InstallSystem(gfx);
    ASSERT_TRUE(ENGINE_RunInitStep(StepNamed("CRender::Init")));
    setenv("HOCKEY_GFX", "null", 1);
    EXPECT_TRUE(ENGINE_RunInitStep(modeStep()));
    EXPECT_NE(CRender::GetGfxDevice(), nullptr);
}

} // namespace
