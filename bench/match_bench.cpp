// One headless match, unpaced, in this process and from a written content
// tree: the simulated ticks per second of processor time from the first frame
// to game over (start-up excluded; other work on the machine does not change
// it) and the whole run's time.
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/loop/headless.h"
#include "cmn/shell/loop/shellmain.h"
#include "content/content.h"
#include "setupgen/setupgen.h"
#include "sys/browser_host.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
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
    std::error_code noHome;
    const std::filesystem::path home = std::filesystem::current_path(noHome);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("HOCKEY_GFX", "null", 1);
    setenv("HOCKEY_AUDIO", "null", 1);
    // The program loads its content from the folder it runs in.
    content::Tree tree;
    std::string error;
    const std::string root = dir + "/content";
    if (!content::BuildTree(content::DefaultDataDir(), &tree, &error) ||
        !content::WriteTree(tree, root, &error) || chdir(root.c_str()) != 0) {
        state.SkipWithError(("no content tree: " + error).c_str());
        return;
    }
    auto setup = std::make_shared<GameData>();
    SetupGenOptions options;
    if (!SETUPGEN_Fill(setup.get(), options)) {
        state.SkipWithError("no set-up");
        return;
    }
    HeadlessRun run;
    run.unpaced = true;
    run.seed = 1;
    run.maxTicks = 200000; // a stuck match ends here instead of running on
    run.setup = setup;
    for (auto _ : state) {
        sys::ScriptedBrowserHost host(
            {{sys::BrowserRequest::StartMatch, 0}, {sys::BrowserRequest::Quit, 0}});
        SHELL_SetHeadlessRun(&run);
        sys::set_browser_host(&host);
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t startCpu = std::clock();
        char* none[1] = {nullptr};
        SHELL_Main(0, none);
        const double total =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double totalCpu = static_cast<double>(std::clock() - startCpu) / CLOCKS_PER_SEC;
        sys::set_browser_host(nullptr);
        SHELL_SetHeadlessRun(nullptr);
        const HeadlessResult& r = SHELL_HeadlessResult();
        state.counters["ticks"] = r.ticks;
        state.counters["ticks_per_s"] = r.matchCpuSeconds > 0 ? r.ticks / r.matchCpuSeconds : 0;
        state.counters["match_cpu_s"] = r.matchCpuSeconds;
        state.counters["match_wall_s"] = r.matchSeconds;
        state.counters["total_cpu_s"] = totalCpu;
        state.counters["total_wall_s"] = total;
        state.counters["game_over"] = r.gameOver ? 1 : 0;
    }
    std::error_code ignored;
    std::filesystem::current_path(home, ignored);
    std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(BM_HeadlessMatch)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
