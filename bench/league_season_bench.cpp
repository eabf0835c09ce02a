// A whole full season (type 3) of the install writer's database: the 30
// teams' regular season day by day, then the four playoff rounds to the
// champion and the awards, in processor time of one core per season.
#include "cmn/league/holder.h"
#include "cmn/league/leagueseason.h"
#include "gamedbwrite/gamedb_writer.h"
#include "seasonrun/seasonrun.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

void BM_FullSeasonWithPlayoffs(benchmark::State& state) {
    char folder[] = "/tmp/hockey-season-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no folder");
        return;
    }
    const std::string dir = folder;
    gamedbwrite::GameDbWriter data;
    data.leaguetables(gamedbwrite::LeagueInstallSize());
    std::filesystem::create_directories(dir + "/user");
    std::string error;
    if (!data.write(dir + "/install") ||
        !SEASONRUN_Start(dir + "/install", dir + "/user", &error)) {
        state.SkipWithError(("no league install: " + error).c_str());
        SEASONRUN_Stop();
        return;
    }
    std::int64_t days = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LEAGUE_GetHolder()->CloseLeague();
        CLeagueSeason* season = SEASONRUN_Create(LEAGUE_SEASON, "Bench", 1);
        state.ResumeTiming();
        if (!season) {
            state.SkipWithError("no season");
            break;
        }
        days += SEASONRUN_PlayUntil(season, 7);
        if (season->Phase() != 7) {
            state.SkipWithError("the season did not end");
            break;
        }
    }
    state.counters["days"] = benchmark::Counter(double(days), benchmark::Counter::kAvgIterations);
    SEASONRUN_Stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(BM_FullSeasonWithPlayoffs)->Unit(benchmark::kSecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
