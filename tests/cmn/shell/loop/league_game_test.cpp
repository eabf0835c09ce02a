// A league game played on the ice by the program's own match, in this
// process, and recorded into the league like a simulated one.
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/holder.h"
#include "cmn/league/leaguecreatesettings.h"
#include "cmn/league/leaguedefaults.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leaguelinepreparer.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/quicksim.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "cmn/shell/loop/headless.h"
#include "cmn/shell/loop/shellmain.h"
#include "content/content.h"
#include "sys/browser_host.h"

#include "support/built_tree.h"
#include "support/league_testdb.h"

#include "support/headless_match.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// The end-of-game report of a match played here: its score.
class PlayedResult : public IExecutorMatchResult {
public:
    std::int32_t GetEndReason() const override { return 0; }
    std::int32_t GetResultFlag(int) const override { return 0; }
    std::int32_t GetStatistic(int side, int index) const override {
        // Only index 0 has an answer, and it is read from the global block at the moment of the
        // call. That block must therefore hold the played match's result while the league records
        // the game.
        return index == 0 ? QUICKSIM_GetTeamWord(g_GameData, side, QSTAT_GOALSFOR) : 0;
    }
    std::int32_t GetPeriodIndex() const override { return 0; }
};

class PlayedLeagueGame : public LeagueTestDb {
protected:
    void StartLeague() {
        // The test comes through here twice, so each start begins with a new writer instead of
        // adding to the rows of the last one. The four teams match the count the league settings
        // ask for.
        data = gamedbwrite::GameDbWriter();
        gamedbwrite::LeagueDbSize z = gamedbwrite::LeagueInstallSize();
        z.teams = 4;
        Start(z);
        LINEBUILDER_InstallLeaguePreparer();
    }
    void StopLeague() {
        LEAGUE_SetLinePreparer(nullptr);
        LeagueTestDb::TearDown();
    }
    void TearDown() override {
        StopLeague();
        std::error_code ignored;
        // Puts the process back where it started, since the working folder outlives the test. The
        // error_code overload reports a failure without throwing out of the teardown.
        std::filesystem::current_path(home, ignored);
    }
    std::filesystem::path home = std::filesystem::current_path();
};

} // namespace

// Works in three stages: the league sets up game 0 and closes, the program plays that set-up, and
// the league is loaded again to record the outcome. The set-up and the result cross between the
// stages as copies of the game block.
TEST_F(PlayedLeagueGame, TheMatchPlaysTheGameAndTheLeagueRecordsIt) {
    StartLeague();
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
    auto setup = std::make_shared<GameData>();
    {
        GAMEDATA_Reset(&g_GameData);
        CPlayGameExecutor executor(&g_GameData);
        ASSERT_TRUE(LEAGUE_GetHolder()->GetSeason()->SetUpGame(&executor, 0));
        ASSERT_TRUE(LEAGUE_GetHolder()->GetSeason()->SetUpTeamsAndArena(&executor, false));
        // Set after both set-up calls and before the copy below, so the block handed to the
        // program carries this mode.
        g_GameData.gameMode = 9; // a short match: it ends with the first period
        *setup = g_GameData;
    }
    ASSERT_TRUE(LEAGUE_GetHolder()->CloseLeague());
    StopLeague();

    // The program plays the set-up from a content tree, headless.
    std::string error;
    const std::string root = install / "tree";
    ASSERT_TRUE(testsupport::CopyBuiltTree(root, &error)) << error;
    // These have to be in place before SHELL_Main starts: the user folders point into the test's
    // own directory, and video, graphics and audio need no device. The final 1 replaces a value
    // the environment already has.
    setenv("XDG_RUNTIME_DIR", user.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (user / "data").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("HOCKEY_GFX", "null", 1);
    setenv("HOCKEY_AUDIO", "null", 1);
    std::filesystem::current_path(root);
    // The last number bounds the ticks, so a match that never finishes still returns and then
    // fails the gameOver check.
    HeadlessRun run = testsupport::UnpacedRun(setup, 2, 40000);
    // The scripted host asks for one match and then for the program to quit, which is what lets
    // SHELL_Main return.
    sys::ScriptedBrowserHost host(
        {{sys::BrowserRequest::ExecuteMatch, 0}, {sys::BrowserRequest::Quit, 0}});
    // The run and the host are locals passed by address, so both pointers are cleared again after
    // SHELL_Main.
    SHELL_SetHeadlessRun(&run);
    sys::set_browser_host(&host);
    char* none[1] = {nullptr};
    SHELL_Main(0, none);
    sys::set_browser_host(nullptr);
    SHELL_SetHeadlessRun(nullptr);
    std::filesystem::current_path(home);
    const HeadlessResult& played = SHELL_HeadlessResult();
    ASSERT_TRUE(played.gameOver);
    // Copied before the league starts again, because the block is global; it is put back just
    // before recording.
    const GameData result = g_GameData;

    // The league, read back from its files, records the match's result.
    LeagueTestDb::SetUp();
    StartLeague();
    ASSERT_TRUE(LEAGUE_GetHolder()->LoadLeague(LEAGUE_SEASON, "Ice")) << LEAGUE_LastError();
    g_GameData = result;
    CPlayGameExecutor executor(&g_GameData);
    PlayedResult handed;
    executor.SetMatchResult(&handed);
    LEAGUE_GetHolder()->GetSeason()->RecordGameResult(&executor);
    CLeagueBoxScore box{};
    ASSERT_TRUE(CLeagueGameStatReader().ReadGameStats(0, &box));
    EXPECT_EQ(box.home.score, played.goals[0]);
    EXPECT_EQ(box.away.score, played.goals[1]);
    EXPECT_EQ(box.home.shots, played.shots[0]);
    EXPECT_EQ(box.away.shots, played.shots[1]);
    // Who dressed is read from the set-up taken before the match, through a copy because the
    // executor takes a pointer it may write through.
    GameData dressedBlock = *setup;
    CSimGameExecutor dressed(&dressedBlock);
    // Value 1 of a player is his position, and 0 marks an empty place. Two sides of 20 places give
    // at most 40, and at least 36 must be filled.
    std::uint16_t filled = 0;
    for (int side = 0; side < 2; ++side)
        for (int slot = 0; slot < 20; ++slot)
            filled += dressed.GetPlayerValue(side, 1, slot) != 0;
    EXPECT_GE(filled, 36);
    EXPECT_EQ(Rows("LGPS"), filled) << "a line for every player who dressed";

    // Each skater's line holds the goals, assists and shots the match counted
    // for him, and they add up to the score.
    int goals[2] = {}, assists = 0;
    for (int side = 0; side < 2; ++side)
        for (int slot = 0; slot < 18; ++slot) {
            // Skips empty places and goalies; position 5 is a goalie, whose line is read with the
            // other kind of statistics further down.
            const std::int32_t position = dressed.GetPlayerValue(side, 1, slot);
            if (position == 0 || position == 5)
                continue;
            CLeaguePlayerGameStats line{};
            CLeaguePlayerGameStatReader().ReadPlayerGameStats(dressed.GetPlayerValue(side, 0, slot),
                                                              0, &line, LSTAT_SKATER);
            const GamePlayerStats& counted = result.playerStats[side][slot];
            EXPECT_EQ(line.goals, counted.goals) << side << " " << slot;
            EXPECT_EQ(line.assists, counted.assists) << side << " " << slot;
            // The shots are the low eight bits of the flags word: a value of 0x0203 counts 3
            // shots.
            EXPECT_EQ(line.shots, std::int32_t(counted.flags & 0xFF)) << side << " " << slot;
            goals[side] += line.goals;
            assists += line.assists;
        }
    EXPECT_EQ(goals[0], played.goals[0]);
    EXPECT_EQ(goals[1], played.goals[1]);
    EXPECT_GT(goals[0] + goals[1], 0) << "the game's first period has a goal";
    EXPECT_GT(assists, 0);

    // The goalies' lines: the shots on each net (the goals among them) and
    // the goals let in, as the other team's shots and goals.
    int against[2] = {}, shotsOn[2] = {};
    // The last two places of each side are the goalies'. Both lines are added up, so the totals
    // hold whichever of them was in net.
    for (int side = 0; side < 2; ++side)
        for (int slot = 18; slot < 20; ++slot) {
            if (dressed.GetPlayerValue(side, 1, slot) != 5)
                continue;
            CLeaguePlayerGameStats line{};
            CLeaguePlayerGameStatReader().ReadPlayerGameStats(dressed.GetPlayerValue(side, 0, slot),
                                                              0, &line, LSTAT_GOALIE);
            against[side] += line.goalsAgainst;
            shotsOn[side] += line.shotsAgainst;
        }
    // The sides are crossed: after a 2-1 game, against[0] must be 1 and against[1] must be 2.
    EXPECT_EQ(against[0], played.goals[1]);
    EXPECT_EQ(against[1], played.goals[0]);
    EXPECT_EQ(shotsOn[0], played.shots[1]);
    EXPECT_EQ(shotsOn[1], played.shots[0]);
}
