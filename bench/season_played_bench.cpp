// A full season (type 3) of the content tree's league, in which team 0's
// games are played by the game program headless (full matches, each in its
// own process) and every other game is simulated, beside the same season with
// every game simulated. Counters: the season's wall time, the part spent in
// the program's matches and its share, the games played, and the processor
// time of the played matches (the children's).
#include "seasonrun/seasonrun.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double ChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_Season(benchmark::State& state, int games) {
    char folder[] = "/tmp/hockey-season-played-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no folder");
        return;
    }
    const std::string dir = folder;
    const std::string tree = dir + "/tree";
    if (std::system((std::string(HOCKEY_CONTENT) + " " + tree + " >/dev/null").c_str()) != 0) {
        state.SkipWithError("no content tree");
        return;
    }
    std::string error;
    SeasonRunResult last;
    double childCpu = 0;
    int run = 0;
    for (auto _ : state) {
        SeasonPlay play;
        play.install = tree;
        play.user = dir + "/user" + std::to_string(run++);
        std::filesystem::create_directories(play.user);
        play.team = 0;
        play.games = games;
        play.seed = 5;
        play.program = HOCKEY_BINARY;
        if (!SEASONRUN_Start(tree, play.user, &error)) {
            state.SkipWithError(("no league install: " + error).c_str());
            SEASONRUN_Stop();
            break;
        }
        const double before = ChildrenCpuSeconds();
        last = SEASONRUN_Play(play);
        childCpu += ChildrenCpuSeconds() - before;
        SEASONRUN_Stop();
        if (!last.ok) {
            state.SkipWithError(("the season stopped: " + last.error).c_str());
            break;
        }
    }
    state.counters["seconds"] = last.seconds;
    state.counters["match_seconds"] = last.matchSeconds;
    state.counters["match_share_%"] = last.seconds > 0 ? 100 * last.matchSeconds / last.seconds : 0;
    state.counters["played"] = last.played;
    state.counters["match_cpu_s"] =
        benchmark::Counter(childCpu, benchmark::Counter::kAvgIterations);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void BM_SeasonTeamZeroPlayed(benchmark::State& state) {
    BM_Season(state, -1);
}
void BM_SeasonAllSimulated(benchmark::State& state) {
    BM_Season(state, 0);
}
BENCHMARK(BM_SeasonAllSimulated)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SeasonTeamZeroPlayed)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
