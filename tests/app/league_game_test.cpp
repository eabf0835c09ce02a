// A league game set up from a season of the install writer's database is
// played by the program's own headless match.
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/holder.h"
#include "cmn/league/leaguecreatesettings.h"
#include "cmn/league/leaguedefaults.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguelinepreparer.h"
#include "cmn/league/leagueseason.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "support/league_testdb.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

namespace {

// Builds a four-team, all-CPU season in this process, lets the season fill the global game data
// through an executor, and writes that data to a setup file. A separate process then plays the
// file, so the two halves share only what is on disk. The match's exit status and the score line
// in its captured output are the evidence of success.
class LeagueGame : public LeagueTestDb {
protected:
    void TearDown() override {
        LEAGUE_SetLinePreparer(nullptr);
        LeagueTestDb::TearDown();
    }
    testsupport::TempDir run;
};

} // namespace

TEST_F(LeagueGame, ASeasonGameSetUpPlaysAsAHeadlessMatch) {
    gamedbwrite::LeagueDbSize z = gamedbwrite::LeagueInstallSize();
    z.teams = 4;
    Start(z);
    LINEBUILDER_InstallLeaguePreparer();
    CLeagueCreateSettings settings;
    settings.teams.count = 4;
    for (int t = 0; t < 4; ++t) {
        settings.teams.teams[t] = t;
        settings.teams.cpu[t] = 1;
    }
    LEAGUE_GetDefaultRules(LEAGUE_SEASON, settings.rules);
    LEAGUE_GetDefaultOptions(LEAGUE_SEASON, settings.options);
    ASSERT_TRUE(LEAGUE_GetHolder()->NewLeague(LEAGUE_SEASON, "Ice", &settings))
        << LEAGUE_LastError();
    CLeagueSeason* season = LEAGUE_GetHolder()->GetSeason();

    GAMEDATA_Reset(&g_GameData);
    CPlayGameExecutor executor(&g_GameData);
    ASSERT_TRUE(season->SetUpGame(&executor, 0)) << LEAGUE_LastError();
    ASSERT_TRUE(season->SetUpTeamsAndArena(&executor, false));
    g_GameData.gameMode = 9; // a short match: it ends with the first period
    // A null result means no fault was found. The check comes after the gameMode override, so it
    // covers the settings exactly as they are written.
    ASSERT_EQ(GAMEDATA_SettingsFault(g_GameData), nullptr);
    const std::string setup = run / "league.gd";
    ASSERT_TRUE(GAMEDATA_Write(g_GameData, setup.c_str()));

    const std::string tree = run / "tree", log = run / "log.txt";
    ASSERT_EQ(std::system((std::string(HOCKEY_CONTENT) + " " + tree + " >/dev/null").c_str()), 0);
    // The redirection happens after the cd, so a relative setup or log path would resolve inside
    // the tree. A match that hangs is ended by timeout after 300 seconds, which exits with 124 and
    // so fails the status check below.
    const std::string command = "cd " + tree + " && env XDG_RUNTIME_DIR=" + run.path() +
                                " XDG_DATA_HOME=" + (run / "data") + " HOME=" + run.path() +
                                " timeout 300 " + HOCKEY_BINARY + " --headless --unpaced --setup " +
                                setup + " --seed 4 --max-ticks 40000 >" + log + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(log);
    const std::string out(std::istreambuf_iterator<char>(in), {});
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the match reaches game over\n" << out;
    int goals[2] = {}, shots[2] = {};
    const std::size_t at = out.find("score ");
    ASSERT_NE(at, std::string::npos) << out;
    // Four conversions are required: "score 2-1 shots 9-7" gives goals {2, 1} and shots {9, 7},
    // while a line cut after the goals gives 2 and fails. The values themselves are not compared,
    // so 0-0 passes.
    EXPECT_EQ(std::sscanf(out.c_str() + at, "score %d-%d shots %d-%d", &goals[0], &goals[1],
                          &shots[0], &shots[1]),
              4)
        << out;
}
