// One whole headless match, unpaced, seed 1 of the generated set-up, as
// `./dev run` plays it: ticks per second of processor time, which other work
// on the machine hardly changes (wall time would). Side by side in one run:
// the simulation alone (the frame loop's ticks, from applying the commands to
// the tick's cues, on the main thread's own clock) against the whole headless
// frame (all the process's threads from the first frame to game over), drawn
// on the null device and undrawn; and the whole process from start to exit.
//
// Each match plays in a process of its own, so that the process's figures are
// its alone; the content tree is written once, before.
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/loop/engine.h"
#include "cmn/shell/loop/headless.h"
#include "cpu_clock.h"
#include "match_inputs.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double ThreadCpu() {
    return bench::ThreadNs() * 1e-9;
}

// The main thread's processor time inside the ticks, from the step names.
struct TickClock {
    bool inTick = false;
    double mark = 0;
    double sum = 0;
};
TickClock* gTicks = nullptr;

void OnStep(const char* step) {
    TickClock& t = *gTicks;
    if (!t.inTick && std::strcmp(step, "ApplyCommands") == 0) {
        t.inTick = true;
        t.mark = ThreadCpu();
    } else if (t.inTick && (std::strcmp(step, "PresentationCues") == 0 ||
                            std::strcmp(step, "OverlayUpdate") == 0)) {
        // A frame whose tick did not run ends its commands at the overlays.
        t.inTick = false;
        t.sum += ThreadCpu() - t.mark;
    }
}

// Seed 1, the default rules: what ./dev run plays.
MatchInputs& inputs() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("HOCKEY_GFX", "null", 1);
    setenv("HOCKEY_AUDIO", "null", 1);
    static MatchInputs in("/tmp/hockey-match-bench-XXXXXX", 1);
    return in;
}

struct Figures {
    double ticks = 0, tickCpu = 0, matchCpu = 0;
    int gameOver = 0;
    int ok = 0;
};

// draw: 1 draws every frame on the null device (as ./dev run), 0 skips the
// frame's render step (--no-draw).
void BM_HeadlessMatch(benchmark::State& state) {
    MatchInputs& in = inputs();
    if (!in.error.empty()) {
        state.SkipWithError(in.error.c_str());
        return;
    }
    HeadlessRun run;
    run.unpaced = true;
    run.seed = 1;
    run.maxTicks = 100000; // as ./dev run: a stuck match ends here
    run.setup = in.setup;
    run.draw = state.range(0) != 0;
    for (auto _ : state) {
        rusage usage{};
        Figures f;
        const bool got = PlayInChild(
            [&run] {
                TickClock ticks;
                gTicks = &ticks;
                ENGINE_SetStepSink(OnStep);
                const HeadlessResult& r = SHELL_PlayHeadless(run);
                ENGINE_SetStepSink(nullptr);
                Figures played;
                played.ticks = r.ticks;
                played.tickCpu = ticks.sum;
                played.matchCpu = r.matchCpuSeconds;
                played.gameOver = r.gameOver ? 1 : 0;
                played.ok = r.ticks > 0;
                return played;
            },
            &f, &usage);
        if (!got || !f.ok) {
            state.SkipWithError("the match played no tick");
            return;
        }
        const double process = double(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec * 1e-6 +
                               double(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec * 1e-6;
        state.counters["ticks"] = f.ticks;
        state.counters["game_over"] = f.gameOver;
        state.counters["sim_ticks_per_cpu_s"] = f.tickCpu > 0 ? f.ticks / f.tickCpu : 0;
        state.counters["frame_ticks_per_cpu_s"] = f.matchCpu > 0 ? f.ticks / f.matchCpu : 0;
        state.counters["sim_cpu_s"] = f.tickCpu;
        state.counters["match_cpu_s"] = f.matchCpu;
        state.counters["process_cpu_s"] = process; // the child from fork to exit
    }
}
BENCHMARK(BM_HeadlessMatch)
    ->ArgName("draw")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
