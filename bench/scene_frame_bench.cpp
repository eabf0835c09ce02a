// RENDER_Frame of the empty arena (the content tool's scene and stub arena
// archives, loaded by "RMLoad") at 800 x 600: on the null graphics system,
// which leaves only the scene's own work, and on OpenGL (Mesa's llvmpipe,
// headless), where the device's work is added. Process CPU time counts the
// driver's threads; the difference of the two is the device's share.
#include "arenawrite/arenawrite.h"
#include "arenawrite/characswrite.h"
#include "cmn/ai/rink.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameprefs.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/framerender.h"
#include "cmn/render_zqgl/renderinit.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/render_zqgl/rmload.h"
#include "cmn/render_zqgl/viewcam.h"
#include "cmn/render_zqgl/tuning.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/input/window.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/msgchannel.h"
#include "lib/platform/threads/timesource.h"
#include "rmwrite/rmset.h"
#include "sys/gfx_gl.h"
#include "sys/gfx_null.h"
#include "sys/winmsg.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class LoadedArena {
public:
    explicit LoadedArena(bool gl) {
        MEM_init();
        MEM_setuppools(0);
        FILESYS_setmemfuncs(
            [](const char* tag, std::uint32_t size, std::uint32_t flags) {
                return HEAP_alloc(tag, std::int32_t(size), flags);
            },
            [](void* block) { HEAP_free(block); });
        FILESYS_init(16, 0, 64);
        root_ = std::filesystem::temp_directory_path() / "scene_frame_bench";
        writeFile(root_ / "gamedata" / "zqglrm.o", rmwrite::BuildRenderMethodSet().Write());
        writeFile(root_ / "gamedata" / "characs.viv", arenawrite::CharacsArchive());
        arenawrite::ArenaWriter arena;
        arenawrite::AddStubArena(arena, ArenaSettings{});
        writeFile(root_ / "gamedata" / "arena.viv", arena.Build());
        const std::string path = root_.string() + "/";
        FILELOC_setroots(path.c_str(), path.c_str());
        if (gl) {
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
            std::string error;
            std::unique_ptr<sys::GlGfxSystem> system = sys::GlGfxSystem::Create(&error);
            if (!system)
                return;
            CRender::InstallSystem(system.release());
            CRender::Init(false);
            window_ = sys::window_create("shell", 800, 600, false);
            if (window_ == 0 || !CRender::InitMode(800, 600, window_, false, 0))
                return;
            setmainwindow(window_, 0, 0);
        } else {
            CRender::InstallSystem(new sys::NullGfxSystem);
            CRender::Init(false);
            if (!CRender::InitMode(800, 600, 7, false, 0))
                return;
            setmainwindow(7, 0, 0);
        }
        EVInit();
        EVEnable();
        TUNING_Create();
        GAMEDATA_Reset(&g_GameData);
        AIARENA_SetRinkSize();
        GamePrefs prefs{};
        if (!RENDER_PreInitState() || !RENDER_PreInit())
            return;
        RENDER_InitViews(prefs);
        RENDER_InitScene(prefs, &sim_);
        ok_ = RMLoad(prefs);
        const float eye[3] = {0, 1400, -3600}, target[3] = {0, 0, 0};
        RENDER_SetViewCamera(RENDER_LookAt({0, 1400, -3600}, {0, 0, 0}), eye, target, 0.42f, 0);
        clock_.SetRate(1000, 1);
        RENDER_SetFrameClock(&clock_);
    }
    ~LoadedArena() {
        RENDER_Shutdown();
        RENDER_SetFrameClock(nullptr);
        TUNING_Destroy();
        EVShutdown();
        WINDOW_reset();
        CRender::Shutdown();
        if (window_ != 0)
            sys::window_destroy(window_);
        FILESYS_shutdown();
        FILESYS_setmemfuncs(nullptr, nullptr);
        std::filesystem::remove_all(root_);
    }
    bool Ok() const { return ok_; }
    // One frame, 16 ms after the last.
    void Frame() {
        now_ += 16;
        clock_.SetTime(now_);
        RENDER_Frame();
    }

private:
    std::filesystem::path root_;
    sys::WindowId window_ = 0;
    CTimeSource sim_, clock_;
    std::int32_t now_ = 0;
    bool ok_ = false;
};

void BM_EmptyArenaFrame(benchmark::State& state) {
    const bool gl = state.range(0) != 0;
    LoadedArena arena(gl);
    if (!arena.Ok()) {
        state.SkipWithError(gl ? "no OpenGL device" : "the null device did not load");
        return;
    }
    for (int i = 0; i < 3; ++i) // the driver compiles its shaders on first use
        arena.Frame();
    for (auto _ : state)
        arena.Frame();
    state.SetLabel(gl ? "scene + device (Mesa llvmpipe)" : "scene only (null device)");
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmptyArenaFrame)
    ->Arg(0)
    ->Arg(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
