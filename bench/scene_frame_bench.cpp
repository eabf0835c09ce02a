// RENDER_Frame of the arena (the content tool's scene and stub arena
// archives, loaded by "RMLoad") at 800 x 600, empty and with 40 dressed
// players from the character archives: on the null graphics system, which
// leaves only the scene's own work, and on OpenGL (Mesa's llvmpipe,
// headless), where the device's work is added; and the character render
// system's own update for the 40 players. Process CPU time counts the
// driver's threads; the difference of the two is the device's share.
#include "arenawrite/arenawrite.h"
#include "arenawrite/characswrite.h"
#include "charwrite/charwrite.h"
#include "cmn/ai/rink.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameprefs.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/charrender.h"
#include "cmn/render_zqgl/framerender.h"
#include "cmn/render_zqgl/hockeyscene.h"
#include "cmn/render_zqgl/renderinit.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/render_zqgl/rmload.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "cmn/render_zqgl/tuning.h"
#include "cmn/render_zqgl/viewcam.h"
#include "lib/anim/skeleton.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/input/window.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/msgchannel.h"
#include "lib/platform/threads/timesource.h"
#include "lib/zqgl/matrix_ops.h"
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

// Creates the missing directories first. The stream is a temporary that closes at the end of its
// statement, so the file is complete on return.
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The players' figures: every bone of figure i in the rest pose moved to
// its spot on the ice, facing the camera (skin matrices transposed, as
// animation makes them).
class Formation : public ISkeletonClient {
public:
    // Eight figures to a row, five rows, centred on the origin. Figure 9 is column 1 of row 1: x =
    // 400 - 1400 = -1000 and z = 500 - 1000 = -500.
    Formation() {
        for (int i = 0; i < 40; ++i)
            spot[i] = {float(i % 8) * 400.0f - 1400.0f, 0, float(i / 8) * 500.0f - 1000.0f, 1};
    }
    // Fills one shared buffer, so a returned pose holds only until the next call overwrites it.
    // The part limit of 64 is the length of spot, and types other than 0 and 1 get null. Type 0
    // gets the transposed matrices, type 1 the plain ones.
    CFMatrix4* GetPose(int part, int type, int) override {
        if ((type != 0 && type != 1) || part < 0 || part >= 64)
            return nullptr;
        for (CFMatrix4& m : pose) {
            m = g_IdentityMatrix;
            // Negating the x and z axes is a half turn about the vertical, with no mirroring.
            m.m[0][0] = m.m[2][2] = -1;
            // The position goes in the fourth row; the transpose for type 0 moves it to the fourth
            // column.
            m.m[3][0] = spot[part].x, m.m[3][1] = spot[part].y, m.m[3][2] = spot[part].z;
            if (type == 0)
                ZQGL::TransposeMatrix(&m);
        }
        return pose;
    }
    int GetPartProperty(int, int) override { return 0; }
    void SetPartProperty(int, int, int) override {}
    // Only the first 40 are placed; the rest stay zero, so a request for one of them gives a
    // figure at the origin.
    CFVector4 spot[64] = {};
    CFMatrix4 pose[64];
};

// Builds the game's archives in a temporary directory, starts the services the renderer needs and
// loads the arena from them. It works on process-wide state and one fixed directory, so only one
// may exist at a time. Frame is meant for an arena whose Ok is true.
class LoadedArena {
public:
    // Each early return leaves ok_ false. The object still counts as constructed, so the
    // destructor runs and cleans up after a partial start.
    LoadedArena(bool gl, bool players) {
        MEM_init();
        MEM_setuppools(0);
        // Installed before FILESYS_init, so that the file system's memory comes from the heap from
        // the start.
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
        // The two teams' art numbers. They give jerseys 30 and 70 and masks 3 and 7, and the same
        // numbers go into the team data below so that the teams refer to art that was written.
        constexpr int kArt[2] = {3, 7};
        if (players) {
            const std::filesystem::path data = root_ / "gamedata";
            writeFile(data / "players.viv", charwrite::BuildPlayersArchive());
            writeFile(data / "jerseys.viv",
                      charwrite::BuildJerseysArchive({kArt[0] * 10, kArt[1] * 10}, {}));
            writeFile(data / "masks.viv", charwrite::BuildMasksArchive({kArt[0], kArt[1]}, {}));
            writeFile(data / "face2004.viv", charwrite::BuildFaceArchive());
            writeFile(data / "actor.viv", charwrite::BuildActorArchive());
            writeFile(data / "NIScrowd.o", charwrite::BuildCrowdFigure());
            writeFile(data / "skel.o", charwrite::FlatPlayerSkeletonFile());
        }
        const std::string path = root_.string() + "/";
        FILELOC_setroots(path.c_str(), path.c_str());
        if (gl) {
            // The final zero keeps a video driver already set in the environment; offscreen is
            // only the default.
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
            std::string error;
            std::unique_ptr<sys::GlGfxSystem> system = sys::GlGfxSystem::Create(&error);
            if (!system)
                return;
            // The renderer takes the pointer over from here, so the unique_ptr must let go of it.
            CRender::InstallSystem(system.release());
            CRender::Init(false);
            window_ = sys::window_create("shell", 800, 600, false);
            if (window_ == 0 || !CRender::InitMode(800, 600, window_, false, 0))
                return;
            setmainwindow(window_, 0, 0);
        } else {
            CRender::InstallSystem(new sys::NullGfxSystem);
            CRender::Init(false);
            // The null system needs no real window, so 7 is just a nonzero handle. window_ stays
            // 0, and the destructor then has no window to destroy.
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
        if (players) {
            for (int side = 0; side < 2; ++side)
                g_GameData.team[side].code2 = kArt[side];
            if (!InitZRVSkeletons(nullptr))
                return;
            // The skeleton keeps asking formation_ for poses, so it has to outlive that use; the
            // destructor releases the skeleton before the members go.
            SKELETON_Get()->SetCallbacks(&formation_);
            // The first 20 actors form group 0 and the next 20 group 1. Actor 25 gets kindWord 16,
            // group 1 and a first value of 15.
            for (int h = 0; h < 40; ++h) {
                CRenderActor* a = RENDER_GetActorList()->Get(h);
                a->handle = h;
                a->kindWord = std::uint32_t(h / 20) << 4;
                a->group = h / 20;
                a->values[0] = 10 + h % 20;
                a->flags |= 2;
            }
        }
        RENDER_InitViews(prefs);
        RENDER_InitScene(prefs, &sim_);
        // The only place where ok_ can become true, after every earlier step has succeeded.
        ok_ = RMLoad(prefs);
        // The same eye and target are written out again for the view matrix below; change both
        // together. The camera stands 1400 up and 3600 back, looking at the origin.
        const float eye[3] = {0, 1400, -3600}, target[3] = {0, 0, 0};
        RENDER_SetViewCamera(RENDER_LookAt({0, 1400, -3600}, {0, 0, 0}), eye, target, 0.42f, 0);
        // A rate of 1000 ticks a second makes the 16 that Frame adds equal to 16 ms.
        clock_.SetRate(1000, 1);
        RENDER_SetFrameClock(&clock_);
    }
    // The frame clock is detached before the member it points to is destroyed. The memory
    // functions are reset only after the file system has shut down, so its blocks are freed by the
    // functions that allocated them. The directory is removed last.
    ~LoadedArena() {
        RENDER_Shutdown();
        SKELETON_Release();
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
    // Null when there is no scene or the scene has no character system, so callers test the
    // result.
    CharacterRenderSystem* Characters() const {
        HockeyRenderScene* scene = RENDER_GetScene();
        return scene != nullptr ? scene->characters : nullptr;
    }
    // One frame, 16 ms after the last.
    void Frame() {
        // A fixed step, whatever the real time taken, so a slow device is given the same sequence
        // of frame times as a fast one.
        now_ += 16;
        clock_.SetTime(now_);
        RENDER_Frame();
    }

private:
    std::filesystem::path root_;
    sys::WindowId window_ = 0;
    Formation formation_;
    // Frame advances only clock_; sim_ is handed to the scene and never moved here.
    CTimeSource sim_, clock_;
    std::int32_t now_ = 0;
    bool ok_ = false;
};

// Arguments: OpenGL (1) or the null system (0); 40 players (1) or none.
void BM_ArenaFrame(benchmark::State& state) {
    const bool gl = state.range(0) != 0, players = state.range(1) != 0;
    LoadedArena arena(gl, players);
    // A missing character system matters only in the runs with players; the empty arena may do
    // without one.
    if (!arena.Ok() || (players && arena.Characters() == nullptr)) {
        state.SkipWithError(gl ? "no OpenGL device" : "the null device did not load");
        return;
    }
    for (int i = 0; i < 3; ++i) // the driver compiles its shaders on first use
        arena.Frame();
    for (auto _ : state)
        arena.Frame();
    state.SetLabel(std::string(gl ? "scene + device (Mesa llvmpipe)" : "scene only (null device)") +
                   (players ? ", 40 players" : ", empty"));
    // A rate counter divides by elapsed time, which is wall-clock time here because of UseRealTime
    // below.
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// Four runs: each graphics system with and without players.
BENCHMARK(BM_ArenaFrame)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The character render system's update alone (cull, sort, choose the parts
// of 40 players and the officials), on the null system.
void BM_CharacterUpdate(benchmark::State& state) {
    // Null device, with players. The character system is looked up only if the load succeeded, so
    // one null test covers both failures.
    LoadedArena arena(false, true);
    CharacterRenderSystem* characters = arena.Ok() ? arena.Characters() : nullptr;
    if (characters == nullptr) {
        state.SkipWithError("the characters did not load");
        return;
    }
    // One whole frame, untimed, so that the first measured update does not come straight after
    // loading.
    arena.Frame();
    for (auto _ : state)
        characters->Update();
}
BENCHMARK(BM_CharacterUpdate)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
