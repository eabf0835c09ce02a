// The league's day: simulated days per second of processor time over a whole
// regular season (every day's jobs: the quick simulation and recording of its
// games, the calendar tasks and the date change), and the quick simulation's
// games per second on one filled set-up block.
#include "cmn/db_/dbmanager.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/holder.h"
#include "cmn/league/leaguecalendar.h"
#include "cmn/league/leaguecreatesettings.h"
#include "cmn/league/leaguedefaults.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leaguelinepreparer.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguestandings.h"
#include "cmn/league/quicksim.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "cmn/shell/appmsgqueue.h"
#include "gamedbwrite/gamedb_writer.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/joblist.h"
#include "lib/tdb/memory.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Links the message handler to the day loop: cleared before a day's steps, set when its jobs are
// done.
bool g_dayDone = false;
void OnEvent(EventNode* node) {
    if (APP_MessageId(node) == LEVENT_JOBSDONE)
        g_dayDone = true;
}

// Eight stock teams of 20 players; a season of 168 games, one a day.
constexpr int kTeams = 8;

// Stops at the first step that fails and returns false. The order matters: the install must be on
// disk before the file roots point at it, and the message queue must exist before the handler is
// added.
bool StartInstall(const std::string& dir) {
    MEM_reset();
    if (!MEM_init())
        return false;
    MEM_setuppools(0);
    VRDB_setmemfuncs(nullptr);
    gamedbwrite::GameDbWriter data;
    gamedbwrite::LeagueDbSize z = gamedbwrite::LeagueInstallSize();
    z.teams = kTeams;
    data.leaguetables(z);
    if (!data.write(dir + "/install"))
        return false;
    std::filesystem::create_directories(dir + "/user");
    FILELOC_setroots((dir + "/install").c_str(), nullptr);
    FILELOC_setuserroot((dir + "/user").c_str());
    FILELOC_setinstalltype(0);
    FILELOC_setprompt(nullptr);
    if (!FILELOC_init())
        return false;
    FILELOC_makeuserfolders();
    if (!APP_CreateMessageQueue())
        return false;
    dbManager* manager = dbManager::Init();
    if (!manager->Create() || !manager->LoadMaster() || !LEAGUE_CreateHolder())
        return false;
    LINEBUILDER_InstallLeaguePreparer();
    JOBQUEUE_init();
    APP_GetMessageQueue()->AddHandler(OnEvent, 1);
    return true;
}

// Takes the parts down in the reverse of their start: jobs first, then the line preparer before
// the league holder, the database, the queue and the file locations.
void StopInstall() {
    JOBQUEUE_shutdown();
    LEAGUE_SetLinePreparer(nullptr);
    LEAGUE_DestroyHolder();
    dbManager::Shutdown();
    APP_DestroyMessageQueue();
    FILELOC_shutdown();
}

// Closes the league of the previous iteration first, so each iteration plays a new season from its
// first day. All eight teams are marked as cpu teams.
bool NewSeason() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    holder->CloseLeague();
    CLeagueCreateSettings settings;
    settings.teams.count = kTeams;
    for (int t = 0; t < kTeams; ++t) {
        settings.teams.teams[t] = t;
        settings.teams.cpu[t] = 1;
    }
    LEAGUE_GetDefaultRules(LEAGUE_SEASON, settings.rules);
    LEAGUE_GetDefaultOptions(LEAGUE_SEASON, settings.options);
    return holder->NewLeague(LEAGUE_SEASON, "Bench", &settings);
}

void BM_AdvanceDay(benchmark::State& state) {
    // A writable array, because mkdtemp replaces the X's in place with the name it chose.
    char folder[] = "/tmp/hockey-league-bench-XXXXXX";
    if (!mkdtemp(folder) || !StartInstall(folder)) {
        state.SkipWithError("no league install");
        return;
    }
    const int games = gamedbwrite::LeagueInstallSize().scheduleGames;
    std::int64_t days = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!NewSeason()) {
            state.SkipWithError("no season");
            break;
        }
        CLeagueSeason* season = LEAGUE_GetHolder()->GetSeason();
        state.ResumeTiming();
        // Ends when every scheduled game has a score or AdvanceDay refuses another day. The count
        // goes up after the body, so it holds days that were stepped through.
        for (int recorded = 0; recorded < games && season->AdvanceDay(); ++days) {
            g_dayDone = false;
            // The cap keeps a day whose done message never comes from hanging the run: 10,000
            // frames of 1/60 second are about 167 simulated seconds.
            for (int frame = 0; frame < 10000 && !g_dayDone; ++frame) {
                JOBQUEUE_step(nullptr, 0.0f, 1.0f / 60);
                APP_GetMessageQueue()->Update();
            }
            // Counting scores only serves the loop's condition, so it is kept out of the time. A
            // failed read counts as 0 and leaves the ending to AdvanceDay.
            state.PauseTiming();
            CLeagueGameStatReader scores;
            recorded = scores.ReadAllScores() ? scores.CountScores() : 0;
            state.ResumeTiming();
        }
    }
    // A rate counter is divided by the measured processor time, so the paused parts do not lower
    // it.
    state.counters["days/s"] = benchmark::Counter(double(days), benchmark::Counter::kIsRate);
    StopInstall();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_AdvanceDay)->Unit(benchmark::kMillisecond)->Iterations(3);

// Two full line-ups of rated players.
void FillSetup(CGameExecutor& exec) {
    GAMEDATA_Reset(exec.Data());
    for (int side = 0; side < 2; ++side) {
        // Most ratings are 20 + p, from 20 for player 0 to 37 for player 17, so the players
        // differ; a few codes take fixed values instead.
        for (int p = 0; p < 18; ++p)
            for (int code = 2; code <= 26; ++code)
                exec.SetPlayerRating(1, side, code, p,
                                     code == 14 || code == 15 || code == 25 ? 7
                                     : code == 26                           ? 1
                                     : code == 21                           ? 0
                                                                            : 20 + p);
        // Players 18 and 19 are rated through the other set (first argument 0), all at 35. They
        // are the two named in the line-up bytes below.
        for (int p = 18; p < 20; ++p)
            for (int code = 3; code <= 23; ++code)
                exec.SetPlayerRating(0, side, code, p, 35);
        for (int line = 0; line < 4; ++line)
            for (int pos = 0; pos < 3; ++pos)
                exec.SetLineup(0, side, line, pos, line * 3 + pos);
        // Three pairs follow on with players 12 to 17.
        for (int pair = 0; pair < 3; ++pair)
            for (int pos = 0; pos < 2; ++pos)
                exec.SetLineup(1, side, pair, pos, 12 + pair * 2 + pos);
        // Units reuse players from the lines and pairs: unit 0 is 0, 1, 2, 12, 13 and unit 1 is 3,
        // 4, 5, 12, 13.
        for (int unit = 0; unit < 2; ++unit)
            for (int pos = 0; pos < 5; ++pos)
                exec.SetLineup(2, side, unit, pos, pos < 3 ? unit * 3 + pos : 12 + pos - 3);
        exec.SetLineupByte(0, side, 0, 18);
        exec.SetLineupByte(0, side, 1, 19);
        for (int i = 0; i < 5; ++i)
            exec.SetLineupByte(3, side, i, i);
    }
    const int options[13] = {2, 15, 2, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 13; ++i)
        exec.SetOption(i, options[i]);
}

// Needs no install: it plays on the global game data block, filled once before the loop. Only
// match value 1 changes between games, counting up from 1, so every run plays the same sequence of
// seeds.
void BM_QuickSimGame(benchmark::State& state) {
    CSimGameExecutor exec(&g_GameData);
    FillSetup(exec);
    std::int32_t seed = 0, goals = 0;
    for (auto _ : state) {
        exec.SetMatchValue(1, ++seed);
        QUICKSIM_PlayGame(&exec);
        // Summing a result of each game and handing the sum to DoNotOptimize keeps the games'
        // outcome in use.
        goals += QUICKSIM_GetTeamWord(g_GameData, 0, QSTAT_GOALSFOR);
    }
    benchmark::DoNotOptimize(goals);
    state.counters["games/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QuickSimGame);

} // namespace

BENCHMARK_MAIN();
