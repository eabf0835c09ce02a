// One headless match, unpaced, in this process: the simulated ticks per
// second from the first frame to the end (start-up excluded) and the whole
// run's time. The match stops at game over, or after a full match's worth
// of ticks while it cannot reach game over.
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/loop/headless.h"
#include "cmn/shell/loop/shellmain.h"
#include "setupgen/setupgen.h"
#include "sys/browser_host.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

void BM_HeadlessMatch(benchmark::State& state) {
    char folder[] = "/tmp/hockey-match-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temp folder");
        return;
    }
    const std::string dir = folder;
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("HOCKEY_GFX", "null", 1);
    setenv("HOCKEY_AUDIO", "null", 1);
    auto setup = std::make_shared<GameData>();
    SetupGenOptions options;
    if (!SETUPGEN_Fill(setup.get(), options)) {
        state.SkipWithError("no set-up");
        return;
    }
    HeadlessRun run;
    run.unpaced = true;
    run.seed = 1;
    run.maxTicks = 30000;
    run.setup = setup;
    for (auto _ : state) {
        sys::ScriptedBrowserHost host(
            {{sys::BrowserRequest::StartMatch, 0}, {sys::BrowserRequest::Quit, 0}});
        SHELL_SetHeadlessRun(&run);
        sys::set_browser_host(&host);
        const auto start = std::chrono::steady_clock::now();
        char* none[1] = {nullptr};
        SHELL_Main(0, none);
        const double total =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        sys::set_browser_host(nullptr);
        SHELL_SetHeadlessRun(nullptr);
        const HeadlessResult& r = SHELL_HeadlessResult();
        state.SetIterationTime(total);
        state.counters["ticks"] = r.ticks;
        state.counters["ticks_per_s"] = r.matchSeconds > 0 ? r.ticks / r.matchSeconds : 0;
        state.counters["match_s"] = r.matchSeconds;
        state.counters["total_s"] = total;
        state.counters["game_over"] = r.gameOver ? 1 : 0;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(BM_HeadlessMatch)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
