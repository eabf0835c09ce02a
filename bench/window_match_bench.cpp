// A short match shown in a window on Mesa (llvmpipe, SDL's offscreen
// driver) at 800 x 600 and at 1280 x 720, unpaced, one frame a tick, with audio through SDL's
// dummy driver: frames per second of wall time, the mean and 95th-percentile
// frame, and where the processor time goes, at 2 and at 1 render thread
// (LP_NUM_THREADS), at three player details, side by side with the same
// match undrawn and headless. 153 draws no players' shadows and no glass
// reflections (glass mode 0); 154 draws the shadows and the glass's
// reflections against one shared mask (mode 1): the one step at which the
// character system shows both, so the level of detail of the figures is all
// but the same; 205 draws the reflections section by section, each against a
// mask of its own (mode 2). At 154 and 205 the same match also runs with the
// glass reflections switched off ("Draw_Player_Glass_Reflections" 0, all else
// alike): the difference is what the mirrored players cost.
//
// Each run plays in a process of its own. The split comes from the frame loop's named steps, timed
// on the main thread's own clock: the tick (commands to the overlay update), the frame's work
// before the drawing (animation, cameras, director), RENDER_Frame (the scene, the front end and
// overlays, and the driver's work on this thread) and the rest; what other threads spend is the
// process time beyond the main thread's, split by the threads' names over the match: Mesa's
// rasterisers (the device), SDL's audio callback, our sound service, and the rest (the timers,
// the file system, the command queue). The headless case (no window, null audio) has no drawing:
// its frame is the tick alone.
#include "cmn/gameinterface/gamedata.h"
#include "cmn/render_zqgl/playerlight.h"
#include "cmn/render_zqgl/tuning.h"
#include "cmn/shell/loop/engine.h"
#include "cmn/shell/loop/headless.h"
#include "cpu_clock.h"
#include "match_inputs.h"
#include "sys/settings_store.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint32_t kTicks = 900; // 30 seconds of play after the start-up

double ThreadCpu() {
    return bench::ThreadNs() * 1e-9;
}
double ProcessCpu() {
    return bench::ProcessNs() * 1e-9;
}
double Wall() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the frame loop's steps say, timed: the step sink is a plain function.
struct Split {
    enum Part { kTick, kBefore, kRender, kOther, kParts };
    bool started = false;
    Part part = kOther;
    double mark = 0; // main-thread time at the last switch
    double frameWall = 0, frameProc = 0, frameThread = 0;
    double sums[kParts] = {};
    double processSum = 0, threadSum = 0;
    std::vector<double> frames;              // wall seconds a frame
    std::vector<double> frameCpu, frameMain; // process and main-thread seconds a frame
    double shadowDraws = 0;                  // the shadow draws of every frame
    int threads = 0;                         // the most the process ran, seen every 300 frames

    void Switch(Part next) {
        const double now = ThreadCpu();
        sums[part] += now - mark;
        mark = now;
        part = next;
    }
    void FrameStart() {
        const double wall = Wall(), proc = ProcessCpu(), thread = ThreadCpu();
        if (started) {
            frames.push_back(wall - frameWall);
            frameCpu.push_back(proc - frameProc);
            frameMain.push_back(thread - frameThread);
            shadowDraws += SHADOW_GetDrawCount();
            processSum += proc - frameProc;
            threadSum += thread - frameThread;
        }
        started = true;
        frameWall = wall, frameProc = proc, frameThread = thread;
        if (frames.size() % 300 == 1) {
            std::error_code ignored;
            int n = 0;
            for (auto it = std::filesystem::directory_iterator("/proc/self/task", ignored);
                 it != std::filesystem::directory_iterator(); it.increment(ignored))
                ++n;
            threads = std::max(threads, n);
        }
    }
};
Split* gSplit = nullptr;

// Processor time of the process's other threads from the match's start to
// its end, by their names.
class ThreadTimes final : public HeadlessObserver {
public:
    enum Group { kRasteriser, kSdlAudio, kSoundService, kRest, kGroups };
    explicit ThreadTimes(bool glassReflections) : glassReflections_(glassReflections) {}
    void MatchStarted() override {
        SwitchGlassReflections();
        Read(&start_);
    }
    // Again after each frame, should anything set the registry back.
    void FrameDone(std::uint32_t) override { SwitchGlassReflections(); }
    void MatchEnded() override {
        std::map<int, std::pair<Group, double>> end;
        Read(&end);
        for (const auto& [tid, at] : end) {
            const auto before = start_.find(tid);
            seconds[at.first] += at.second - (before == start_.end() ? 0.0 : before->second.second);
        }
    }
    double seconds[kGroups] = {};

private:
    static void Read(std::map<int, std::pair<Group, double>>* out) {
        const double tick = double(sysconf(_SC_CLK_TCK));
        std::error_code ignored;
        for (auto it = std::filesystem::directory_iterator("/proc/self/task", ignored);
             it != std::filesystem::directory_iterator(); it.increment(ignored)) {
            const int tid = std::atoi(it->path().filename().c_str());
            if (tid == int(getpid()))
                continue; // the main thread is timed by its steps
            std::ifstream in(it->path() / "stat");
            const std::string stat(std::istreambuf_iterator<char>(in), {});
            const std::size_t open = stat.find('('), close = stat.rfind(')');
            if (open == std::string::npos || close == std::string::npos)
                continue;
            const std::string name = stat.substr(open + 1, close - open - 1);
            // After the name: state, then fields 4.. ; utime and stime are fields 14 and 15.
            std::istringstream fields(stat.substr(close + 2));
            std::string field;
            double ticks = 0;
            for (int n = 3; n <= 15 && fields >> field; ++n)
                if (n >= 14)
                    ticks += std::atof(field.c_str());
            const Group group = name.rfind("llvmpipe", 0) == 0       ? kRasteriser
                                : name.rfind("SDLAudio", 0) == 0     ? kSdlAudio
                                : name.rfind("hockey-sound", 0) == 0 ? kSoundService
                                                                     : kRest;
            (*out)[tid] = {group, ticks / tick};
        }
    }
    void SwitchGlassReflections() const {
        if (glassReflections_)
            return;
        CTuningItem* player = TUNING_GetItem(TUNING_PLAYER);
        for (int e = 0; player && e < player->GetEntryCount(); ++e)
            if (std::strcmp(player->GetEntries()[e].name, "Draw_Player_Glass_Reflections") == 0)
                player->GetEntries()[e].intValue = 0;
    }
    bool glassReflections_;
    std::map<int, std::pair<Group, double>> start_;
};

void OnStep(const char* step) {
    Split& s = *gSplit;
    if (std::strcmp(step, "HandleGameKeys") == 0) {
        s.Switch(Split::kOther);
        s.FrameStart();
    } else if (std::strcmp(step, "ApplyCommands") == 0) {
        s.Switch(Split::kTick);
    } else if (std::strcmp(step, "OverlayUpdate") == 0) {
        s.Switch(Split::kOther);
    } else if (std::strcmp(step, "AnimationLive") == 0 ||
               std::strcmp(step, "AnimationPlayback") == 0) {
        s.Switch(Split::kBefore);
    } else if (std::strcmp(step, "RenderFrame") == 0) {
        s.Switch(Split::kRender);
    } else if (std::strcmp(step, "SyncTasks") == 0 && s.part == Split::kRender) {
        s.Switch(Split::kOther);
    }
}

MatchInputs& inputs() {
    static MatchInputs in("/tmp/hockey-window-bench-XXXXXX", 2);
    return in;
}

// The figures of one run, as the child process sends them.
struct Figures {
    double ticks = 0, framesPerSecond = 0, meanMs = 0, p95Ms = 0, p99Ms = 0, maxMs = 0, cpuMs = 0,
           tickMs = 0, beforeMs = 0, renderMs = 0, otherMainMs = 0, otherThreadsMs = 0,
           rasteriserMs = 0, sdlAudioMs = 0, soundServiceMs = 0, restThreadsMs = 0, threads = 0,
           shadowsPerFrame = 0;
    int ok = 0;
};

Figures Play(const HeadlessRun& run, bool glassReflections) {
    Figures f;
    Split split;
    gSplit = &split;
    ThreadTimes others(glassReflections);
    ENGINE_SetStepSink(OnStep);
    SHELL_SetHeadlessObserver(&others);
    const HeadlessResult& r = SHELL_PlayHeadless(run);
    SHELL_SetHeadlessObserver(nullptr);
    ENGINE_SetStepSink(nullptr);
    gSplit = nullptr;
    std::vector<double> frames = split.frames;
    if (frames.empty() || r.ticks == 0)
        return f;
    // Each frame's times, to find what the slow ones do.
    if (const char* path = std::getenv("HOCKEY_BENCH_FRAMES")) {
        std::ofstream out(path);
        out << "frame wall_ms process_ms main_ms\n";
        for (std::size_t i = 0; i < frames.size(); ++i)
            out << i << ' ' << frames[i] * 1000 << ' ' << split.frameCpu[i] * 1000 << ' '
                << split.frameMain[i] * 1000 << '\n';
    }
    const double n = double(frames.size());
    const double mean = std::accumulate(frames.begin(), frames.end(), 0.0) / n;
    std::sort(frames.begin(), frames.end());
    const double ms = 1000.0 / n;
    f.ticks = r.ticks;
    f.framesPerSecond = mean > 0 ? 1.0 / mean : 0;
    f.meanMs = mean * 1000;
    f.p95Ms = frames[std::min(frames.size() - 1, std::size_t(n * 0.95))] * 1000;
    f.p99Ms = frames[std::min(frames.size() - 1, std::size_t(n * 0.99))] * 1000;
    f.maxMs = frames.back() * 1000;
    f.cpuMs = split.processSum * ms;
    f.tickMs = split.sums[Split::kTick] * ms;
    f.beforeMs = split.sums[Split::kBefore] * ms;
    f.renderMs = split.sums[Split::kRender] * ms;
    f.otherMainMs = split.sums[Split::kOther] * ms;
    f.otherThreadsMs = (split.processSum - split.threadSum) * ms;
    f.rasteriserMs = others.seconds[ThreadTimes::kRasteriser] * ms;
    f.sdlAudioMs = others.seconds[ThreadTimes::kSdlAudio] * ms;
    f.soundServiceMs = others.seconds[ThreadTimes::kSoundService] * ms;
    f.restThreadsMs = others.seconds[ThreadTimes::kRest] * ms;
    f.threads = split.threads;
    f.shadowsPerFrame = split.shadowDraws / n;
    f.ok = 1;
    return f;
}

// The settings a run reads: both player details at `detail`, in memory.
void UsePlayerDetail(int detail) {
    char text[256];
    const int n = std::snprintf(text, sizeof text,
                                "[SOFTWARE\\ZU VEDUVI\\ZRV 2004\\Details Settings]\n"
                                "Onplay Player=dword:%08x\nOffplay Player=dword:%08x\n",
                                detail, detail);
    sys::settings_use_memory(text, std::size_t(n), "", 0);
}

// threads: Mesa's render threads (0: the match undrawn and headless);
// detail: both player details (153, 154 or 205, above); width and height:
// the window's (the game mode's) size; glass reflections: 0 switches them
// off. Each run has a process of its own: SDL's video does not start twice in
// one.
void BM_WindowedMatch(benchmark::State& state) {
    const int threads = int(state.range(0));
    const int detail = int(state.range(1));
    const bool glassReflections = state.range(4) != 0;
    const bool windowed = threads > 0;
    MatchInputs& in = inputs();
    if (!in.error.empty()) {
        state.SkipWithError(in.error.c_str());
        return;
    }
    HeadlessRun run;
    run.unpaced = true;
    run.seed = 1;
    run.maxTicks = kTicks;
    run.setup = in.setup;
    run.window = windowed;
    run.draw = windowed;
    run.width = int(state.range(2));
    run.height = int(state.range(3));
    for (auto _ : state) {
        rusage usage{};
        Figures f;
        const bool got = PlayInChild(
            [&] {
                if (windowed) {
                    setenv("SDL_VIDEODRIVER", "offscreen", 1);
                    setenv("SDL_AUDIODRIVER", "dummy", 1);
                    setenv("HOCKEY_AUDIO", "sdl", 1);
                    setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
                    UsePlayerDetail(detail);
                } else {
                    setenv("SDL_VIDEODRIVER", "dummy", 1);
                    setenv("HOCKEY_AUDIO", "null", 1);
                }
                return Play(run, glassReflections);
            },
            &f, &usage);
        if (!got || !f.ok) {
            state.SkipWithError("the match played no frames");
            return;
        }
        state.counters["ticks"] = f.ticks;
        state.counters["frames_per_s"] = f.framesPerSecond;
        state.counters["frame_ms_mean"] = f.meanMs;
        state.counters["frame_ms_p95"] = f.p95Ms;
        state.counters["frame_ms_p99"] = f.p99Ms;
        state.counters["frame_ms_max"] = f.maxMs;
        state.counters["cpu_ms_frame"] = f.cpuMs;
        state.counters["tick_ms"] = f.tickMs;
        state.counters["before_draw_ms"] = f.beforeMs;
        state.counters["render_frame_ms"] = f.renderMs;
        state.counters["other_main_ms"] = f.otherMainMs;
        state.counters["other_threads_ms"] = f.otherThreadsMs;
        state.counters["rasteriser_threads_ms"] = f.rasteriserMs;
        state.counters["sdl_audio_ms"] = f.sdlAudioMs;
        state.counters["sound_service_ms"] = f.soundServiceMs;
        state.counters["rest_threads_ms"] = f.restThreadsMs;
        state.counters["process_threads"] = f.threads;
        state.counters["shadow_draws_frame"] = f.shadowsPerFrame;
    }
}

// 2 and 1 render threads at details 154 and 153, and 2 at 205, at 800 x
// 600; 2 render threads at the three details at 1280 x 720; at both sizes
// 154 and 205 again without the glass reflections; then the headless tick
// alone. One size: --benchmark_filter='/width:1280/'.
BENCHMARK(BM_WindowedMatch)
    ->ArgNames({"render_threads", "player_detail", "width", "height", "glass_reflections"})
    ->Args({2, 154, 800, 600, 1})
    ->Args({2, 153, 800, 600, 1})
    ->Args({2, 205, 800, 600, 1})
    ->Args({1, 154, 800, 600, 1})
    ->Args({1, 153, 800, 600, 1})
    ->Args({2, 154, 1280, 720, 1})
    ->Args({2, 153, 1280, 720, 1})
    ->Args({2, 205, 1280, 720, 1})
    ->Args({2, 154, 800, 600, 0})
    ->Args({2, 205, 800, 600, 0})
    ->Args({2, 154, 1280, 720, 0})
    ->Args({2, 205, 1280, 720, 0})
    ->Args({0, 0, 800, 600, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
