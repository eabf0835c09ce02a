/*
 * Plays seasons through the league code and checks that the records it leaves agree with one
 * another. One fixture builds a small league from created players, and its test steps the days
 * through the job and message queues, then compares box scores, standings and player statistics.
 * The other test creates a league from the install-size database and simulates single games
 * directly, without advancing days. In both, the database is started and the line preparer
 * installed before the league is created, and teardown removes the preparer again.
 */
#include "cmn/league/holder.h"
#include "cmn/league/leaguecalendar.h"
#include "cmn/league/leaguecreatesettings.h"
#include "cmn/league/leaguedefaults.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leaguelinepreparer.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguestandings.h"
#include "cmn/league/leaguestatsreader.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "cmn/leaguelogic/roster.h"
#include "cmn/shell/appmsgqueue.h"
#include "lib/platform/threads/joblist.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each game counts for two teams, so a team plays kGames * 2 / kTeams games: 48 * 2 / 4 = 24.
constexpr int kTeams = 4, kPerTeam = 20, kGames = 48;

// Shared between the handler, which receives nothing but the event node, and Day(), which clears
// it before waiting.
bool g_dayDone = false;
void OnEvent(EventNode* node) {
    if (APP_MessageId(node) == LEVENT_JOBSDONE)
        g_dayDone = true;
}

// Four teams of 20 created players (4 centres, 4 left and 4 right wings, 6
// defencemen, 2 goalies) made into a full-season league whose schedule has
// 48 games, 24 for each team; the line builder makes the lines.
class SeasonSimulation : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        LINEBUILDER_InstallLeaguePreparer();
        gamedbwrite::LeagueDbSize z;
        z.teams = kTeams;
        z.playersPerTeam = 1;
        z.customPlayers = kTeams * kPerTeam;
        z.scheduleGames = kGames;
        z.scheduleMonths = 2;
        Start(z);
        for (int t = 0; t < kTeams; ++t) {
            std::vector<int> players, dressed;
            for (int k = 0; k < kPerTeam; ++k) {
                const int id = t * kPerTeam + k;
                // k 0-3, 4-7 and 8-11 give positions 0, 1 and 2 through k / 4; 12-17 give 3, and
                // 18-19 give 4, the goalies. The player check in the test relies on this order
                // when it takes index % 20 >= 18 as a goalie.
                const int position = k < 12 ? k / 4 : k < 18 ? 3 : 4;
                // Ratings spread over 15 to 44, so that players and teams differ: team 1, k 3
                // gives (21 + 5) % 30 = 26, hence 41.
                MakeCreatedPlayer(id, position, 15 + (k * 7 + t * 5) % 30);
                // Created players follow the stock ones, one per team here, in the global index:
                // created player 43 is global player 47.
                players.push_back(kTeams + id);
                dressed.push_back(1);
            }
            WriteRoster(t, players, dressed);
        }
        CLeagueCreateSettings settings;
        settings.teams.count = kTeams;
        for (int t = 0; t < kTeams; ++t) {
            settings.teams.teams[t] = t;
            settings.teams.cpu[t] = 1;
        }
        LEAGUE_GetDefaultRules(LEAGUE_SEASON, settings.rules);
        LEAGUE_GetDefaultOptions(LEAGUE_SEASON, settings.options);
        // Must follow the call that fills in the defaults, or they would overwrite it.
        settings.options[LOPT_SEASONLENGTH] = 0;
        ASSERT_TRUE(LEAGUE_GetHolder()->NewLeague(LEAGUE_SEASON, "Sim", &settings))
            << LEAGUE_LastError();
        season = LEAGUE_GetHolder()->GetSeason();
        JOBQUEUE_init();
        APP_GetMessageQueue()->AddHandler(OnEvent, 1);
    }
    void TearDown() override {
        JOBQUEUE_shutdown();
        LEAGUE_SetLinePreparer(nullptr);
        EXPECT_EQ(ROSTER_BlockCount(), 0);
        LeagueTestDb::TearDown();
    }
    // One day of the season, stepped frame by frame until its jobs are done.
    bool Day() {
        // Returns false both when the season refuses to advance and when the jobs are not done
        // within 1000 frames, so a stalled queue fails the test and does not hang it.
        if (!season->AdvanceDay())
            return false;
        g_dayDone = false;
        for (int frame = 0; frame < 1000 && !g_dayDone; ++frame) {
            // The step runs the jobs; the update then delivers queued messages, and that is how
            // the done event reaches OnEvent.
            JOBQUEUE_step(nullptr, 0.0f, 1.0f / 60);
            APP_GetMessageQueue()->Update();
        }
        return g_dayDone;
    }
    // Counts the games whose box score can be read, adding 1 for each successful read. The season
    // loop uses it to tell when the whole schedule has been played.
    static int Recorded() {
        CLeagueGameStatReader reader;
        int n = 0;
        for (int g = 0; g < kGames; ++g) {
            CLeagueBoxScore box{};
            n += reader.ReadGameStats(g, &box);
        }
        return n;
    }

    CLeagueSeason* season = nullptr;
};

} // namespace

TEST_F(SeasonSimulation, ARegularSeasonSimulatesDayByDayWithConsistentRecords) {
    ASSERT_NE(season, nullptr);
    int days = 0;
    // The 120-day limit ends the loop if some game is never recorded; the count is then asserted
    // again below.
    while (Recorded() < kGames && days < 120) {
        ASSERT_TRUE(Day()) << "day " << days;
        ++days;
    }
    ASSERT_EQ(Recorded(), kGames) << "every scheduled game is played once";
    EXPECT_LT(days, 70);

    int boxGoals = 0;
    CLeagueGameStatReader boxes;
    for (int g = 0; g < kGames; ++g) {
        CLeagueBoxScore box{};
        ASSERT_TRUE(boxes.ReadGameStats(g, &box));
        boxGoals += box.home.score + box.away.score;
        EXPECT_GT(box.home.shots + box.away.shots, 0);
    }

    int wins = 0, losses = 0, ties = 0, gf = 0, ga = 0;
    for (int t = 0; t < kTeams; ++t) {
        CLeagueStandings st{};
        st.Clear();
        ASSERT_TRUE(CLeagueStandingsReader().ReadStandings(t, season->Year(), 0, &st)) << t;
        EXPECT_EQ(st.Games(), kGames * 2 / kTeams) << "team " << t;
        // The home and away splits must add up to the same total as the overall record.
        EXPECT_EQ(st.HWIN + st.HLOS + st.HTIE + st.AWIN + st.ALOS + st.ATIE, st.Games());
        wins += st.W + st.OTW;
        losses += st.L + st.OTL;
        ties += st.T;
        gf += st.GF;
        ga += st.GA;
    }
    // A decided game adds one win and one loss somewhere in the league, while a tie adds one to
    // both teams, so the league's sum of ties is even.
    EXPECT_EQ(wins, losses);
    EXPECT_EQ(ties % 2, 0);
    EXPECT_EQ(gf, ga) << "goals for equal goals against across the league";
    EXPECT_EQ(gf, boxGoals);

    // Players: every dressed skater played every game of his team; the
    // skaters' goals (no shoot-outs under the league's rules) and the
    // goalies' goals against add up to the league's goals.
    int skaterGoals = 0, goalsAgainst = 0, goalieGames = 0;
    CLeagueStatsReader stats;
    for (int player = 0; player < kTeams * kPerTeam; ++player) {
        const bool goalie = player % kPerTeam >= 18;
        CLeaguePlayerStats s{};
        s.Clear();
        // The fourth argument picks the kind of statistics: 0 for goalies, 1 for skaters. A goalie
        // need not have a record, as one who never played may have none; the cleared struct then
        // adds zeros.
        const bool found = stats.ReadPlayerStats(player, season->Year(), &s, goalie ? 0 : 1, 0);
        if (goalie) {
            goalsAgainst += s.goalsAgainst;
            goalieGames += s.games;
            continue;
        }
        ASSERT_TRUE(found) << player;
        EXPECT_EQ(s.games, kGames * 2 / kTeams) << player;
        skaterGoals += s.goals;
    }
    EXPECT_EQ(skaterGoals, gf);
    EXPECT_EQ(goalsAgainst, gf);
    // The sum is at least 96, not exactly 96, because a second goalie used in the same game would
    // add a game of his own.
    EXPECT_GE(goalieGames, kGames * 2) << "a goalie of each side plays each game";
    EXPECT_GT(season->News()->Count(), 0);

    // A copy of the standings table from before the refused replay; comparing it afterwards shows
    // that the refusal changed nothing.
    const std::vector<std::uint8_t> standings = Image("LTSS");
    CLeagueGameRecord game{};
    ASSERT_TRUE(CLeagueGameReader().ReadGame(0, &game));
    EXPECT_FALSE(season->SimulateGameIfUnplayed(0)) << "a recorded game is not played again";
    EXPECT_EQ(Image("LTSS"), standings);
}

namespace {
class InstallSeason : public LeagueTestDb {
protected:
    void TearDown() override {
        JOBQUEUE_shutdown();
        LEAGUE_SetLinePreparer(nullptr);
        LeagueTestDb::TearDown();
    }
};
} // namespace

TEST_F(InstallSeason, TheShippedTeamsMakeASeasonThatPlays) {
    Start(gamedbwrite::LeagueInstallSize());
    LINEBUILDER_InstallLeaguePreparer();
    CLeagueCreateSettings settings;
    // The playoff structure is used just to choose 16 teams; the rules, options and league type
    // are those of a season.
    LEAGUE_BuildTeamStructure(LEAGUE_PLAYOFFS, 0, &settings.structure, &settings.teams);
    ASSERT_EQ(settings.teams.count, 16) << "two conferences of eight";
    LEAGUE_GetDefaultRules(LEAGUE_SEASON, settings.rules);
    LEAGUE_GetDefaultOptions(LEAGUE_SEASON, settings.options);
    ASSERT_TRUE(LEAGUE_GetHolder()->NewLeague(LEAGUE_SEASON, "Shipped", &settings))
        << LEAGUE_LastError();
    EXPECT_EQ(Rows("LPLA"), 16 * 20);
    EXPECT_EQ(Rows("LROS"), 16 * 20);
    CLeagueSeason* season = LEAGUE_GetHolder()->GetSeason();
    // The shipped schedule pairs team ids the league may not hold: those games
    // are skipped; the league's own are played.
    int played = 0;
    CLeagueGameReader games;
    games.ReadAllGames();
    // Stops after three games of the league's own, which keeps the test short; foreign games met
    // on the way must be refused.
    for (int i = 0; i < games.Count() && played < 3; ++i) {
        CLeagueGameRecord g{};
        games.GetGame(i, &g);
        const bool ours = season->TeamInLeague(g.home) && season->TeamInLeague(g.away);
        EXPECT_EQ(season->SimulateGameIfUnplayed(g.game), ours) << g.game;
        played += ours;
    }
    EXPECT_EQ(played, 3);
    // Just the played games may leave a statistics row, so the skipped ones add none.
    EXPECT_EQ(Rows("LGST"), 3u);
}
