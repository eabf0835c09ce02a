/*
 * Plays whole seasons of the different league types day by day, from creation through the playoffs
 * to the champion, and checks the tables, bracket, events and awards on the way. A test creates a
 * league with a fixed random seed, advances it to a phase or playoff round and then reads the
 * results back through the league readers. Several tests also save, close and load the league in
 * between, after which the season pointer must be fetched again from the holder. Events posted
 * during play are collected in a global list that is emptied before each test.
 */
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/holder.h"
#include "cmn/league/leagueawards.h"
#include "cmn/league/leaguecalendar.h"
#include "cmn/league/leaguecontracts.h"
#include "cmn/league/leaguecreatesettings.h"
#include "cmn/league/leaguedefaults.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leaguelinepreparer.h"
#include "cmn/league/leaguelogicapi.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/leaguelogic/leaguelogicinstall.h"
#include "cmn/leaguelogic/leaguetext.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "cmn/leaguelogic/newsticker.h"
#include "cmn/shell/appmsgqueue.h"
#include "lib/platform/core/calendar.h"
#include "lib/platform/math/random.h"
#include "lib/platform/threads/joblist.h"

#include "seasonrun/seasonrun.h"
#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// A global because the message handler is a plain function with no object to store into.
std::vector<std::uint32_t> g_events;
void OnEvent(EventNode* node) {
    g_events.push_back(APP_MessageId(node));
}

// What two runs from the same seed are compared by; the table hash stands for the whole database
// contents.
struct Outcome {
    std::int32_t champion = -1;
    std::uint64_t tables = 0;
    int days = 0;
};

// The install's 30 teams and its October-to-March schedule; the league logic
// and the line builder installed as at start-up.
class SeasonPlay : public LeagueTestDb {
protected:
    // The database is opened at the size of a full install first. The line builder, the league
    // logic and the job queue then have to be in place before any league is created or played.
    void SetUp() override {
        LeagueTestDb::SetUp();
        Start(gamedbwrite::LeagueInstallSize());
        LINEBUILDER_InstallLeaguePreparer();
        LEAGUELOGIC_Install();
        JOBQUEUE_init();
        SEASONRUN_Listen();
        APP_GetMessageQueue()->AddHandler(OnEvent, 1);
        // The list outlives the test, so without this the event counts would include those of
        // earlier tests.
        g_events.clear();
    }
    // The job queue stops first, then the two global hooks are cleared, and the database goes
    // last, so nothing set up here still points at it.
    void TearDown() override {
        JOBQUEUE_shutdown();
        LEAGUE_SetLinePreparer(nullptr);
        LEAGUE_SetLogic(nullptr);
        LeagueTestDb::TearDown();
    }

    // The count sets the number of teams in a tournament: 4 gives four, and the default 0 gives
    // sixteen.
    static CLeagueSeason* Create(int type, int playoffFormat, const char* name = "Play",
                                 int count = 0) {
        // Seeded before the league is made, so that creation and play draw the same random numbers
        // in every run.
        RAND_Seed(7);
        CLeagueSeason* season = SEASONRUN_Create(type, name, playoffFormat, count);
        // This function returns a value, so a fatal assertion cannot be used here; callers check
        // the pointer themselves.
        EXPECT_NE(season, nullptr) << LEAGUE_LastError();
        return season;
    }
    // Advances the season to the given phase and, when a round is given, to that playoff round;
    // the result is the number of days played. The tests use phase 1 for the regular season, 3 for
    // the playoffs and 7 for a season whose champion is known.
    static int PlayUntil(CLeagueSeason* season, int phase, int round = -1) {
        return SEASONRUN_PlayUntil(season, phase, round);
    }
    static std::int32_t Setting(int key) {
        // Starts as -1, which is no team, so a champion that was not set cannot pass for team 0.
        std::int32_t value = -1;
        CLeagueSettingsReader().GetSetting(key, &value);
        return value;
    }
    static std::uint64_t TablesHash() { return SEASONRUN_TablesHash(); }
    // The context a game of the two teams gets from the season.
    struct Context {
        // Declared before the executor, which is built on this data: members are destroyed in
        // reverse order, so the executor goes first.
        std::unique_ptr<GameData> data = std::make_unique<GameData>();
        std::unique_ptr<CSimGameExecutor> executor;
        Context(CLeagueSeason* season, std::int32_t home, std::int32_t away, bool* built) {
            GAMEDATA_Reset(data.get());
            executor = std::make_unique<CSimGameExecutor>(data.get());
            executor->SetTeamValue(0, 0, home);
            // A constructor returns nothing, so success goes out through the pointer; test it
            // before reading values.
            executor->SetTeamValue(1, 0, away);
            *built = season->BuildGameContext(executor.get());
        }
        // Side 0 is the home team. The codes read below are 10 for games left, 12 for the
        // conference counted from 1, and 13 for the series length.
        std::int32_t Team(int side, int code) const {
            return executor->GetContext().GetTeamContext(side, code);
        }
    };
    static int GamesPlayedBy(std::int32_t team) {
        CLeagueGameReader games;
        games.ReadAllGames();
        CLeagueGameStatReader boxes;
        int n = 0;
        for (int i = 0; i < games.Count(); ++i) {
            CLeagueGameRecord g{};
            CLeagueBoxScore box{};
            games.GetGame(i, &g);
            // A game counts once it has a box score. The team test comes first, so box scores are
            // read just for this team's games.
            n += (g.home == team || g.away == team) && boxes.ReadGameStats(g.game, &box);
        }
        return n;
    }
    // Saves, closes and loads the current league; its tables, phase and
    // champion come back equal. The reloaded season, null when it did not load.
    static CLeagueSeason* Reload(int type, const char* name = "Play") {
        // Hash, champion and phase are taken before saving, because closing the league ends the
        // season they are read from.
        const std::uint64_t before = TablesHash();
        const std::int32_t champion = Setting(28);
        CLeagueSeason* season = LEAGUE_GetHolder()->GetSeason();
        const std::int32_t phase = season->Phase();
        EXPECT_TRUE(LEAGUE_GetHolder()->GetLeague()->Save());
        EXPECT_TRUE(LEAGUE_GetHolder()->CloseLeague());
        if (!LEAGUE_GetHolder()->LoadLeague(type, name)) {
            // A fatal assertion needs a void function, so the failure is recorded by hand and null
            // returned.
            ADD_FAILURE() << LEAGUE_LastError();
            return nullptr;
        }
        // The loaded league has a new season object; callers must use the returned pointer and
        // drop their old one.
        season = LEAGUE_GetHolder()->GetSeason();
        EXPECT_EQ(season->Phase(), phase);
        EXPECT_EQ(Setting(28), champion);
        EXPECT_EQ(TablesHash(), before);
        return season;
    }
    // Before a round's first game the ticker's playoff item shows each series
    // of the round's node (per conference: first against last) at 0 - 0.
    static void ExpectTickerSeries(const CLeagueTeamStructure& level) {
        char text[CNewsTicker::kTextSize];
        CNewsTicker ticker;
        ASSERT_TRUE(ticker.BuildItem(TICKER_PLAYOFFS, text));
        std::vector<const CLeagueTeamStructure*> groups;
        for (int c = 0; c < level.ChildCount(); ++c)
            groups.push_back(level.Child(c));
        // A node without conferences is a single group of its own.
        if (groups.empty())
            groups.push_back(&level);
        for (const CLeagueTeamStructure* group : groups) {
            const int n = group->CountTeams();
            // Half as many series as teams: a group of eight gives 0-7, 1-6, 2-5 and 3-4, a group
            // of four gives 0-3 and 1-2.
            for (int i = 0; i < n / 2; ++i) {
                char a[64], b[64], sentence[512];
                TICKER_TeamName(group->GetTeam(i), a, sizeof a);
                TICKER_TeamName(group->GetTeam(n - 1 - i), b, sizeof b);
                // The expected sentence comes from the shared text formatter, so this checks the
                // teams and the score and does not fix the wording here.
                TEXT_FormatSeriesSentence(sentence, sizeof sentence, a, 0, b, 0, false);
                EXPECT_NE(std::string(text).find(sentence), std::string::npos) << sentence;
            }
        }
    }
    static int Count(std::uint32_t event) {
        int n = 0;
        for (std::uint32_t e : g_events)
            n += e == event;
        return n;
    }
    // Every playoff series of the round is decided and its unneeded games unplayed.
    static void ExpectRoundsDecided(int firstRound) {
        CLeagueGameReader games;
        games.ReadAllGames();
        CLeagueGameStatReader boxes;
        int playoffGames = 0;
        for (int i = 0; i < games.Count(); ++i) {
            CLeagueGameRecord g{};
            games.GetGame(i, &g);
            // Leagues whose bracket opens at level 2 pass 2, the others pass 1; games of lower
            // rounds are not looked at.
            if (g.round < firstRound)
                continue;
            ++playoffGames;
            CLeagueBoxScore box{};
            const bool played = boxes.ReadGameStats(g.game, &box);
            // Works both ways: an unneeded game must have no box score, and every other playoff
            // game must have one, including an if-needed game that was reached.
            EXPECT_EQ(played, g.status != LGAME_UNNEEDED) << "game " << g.game;
            if (played) {
                EXPECT_NE(box.home.score, box.away.score) << "a playoff game cannot end tied";
            }
        }
        // Without this the check would pass when the schedule holds no playoff game at all.
        EXPECT_GT(playoffGames, 0);
    }
};

TEST_F(SeasonPlay, AFullSeasonPlaysThroughItsPlayoffsSurvivesAReloadAndStartsTheNext) {
    CLeagueSeason* season = Create(LEAGUE_SEASON, 1); // best of three
    ASSERT_NE(season, nullptr);
    EXPECT_EQ(season->Phase(), 1);
    EXPECT_EQ(season->PlayoffRound(), 0);
    // Part of the regular season is played first, so that the games left differ from the full 82.
    for (int day = 0; day < 40; ++day)
        ASSERT_TRUE(SEASONRUN_Day(season));
    {
        bool built = false;
        const Context regular(season, 3, 17, &built);
        ASSERT_TRUE(built) << LEAGUE_LastError();
        EXPECT_GT(GamesPlayedBy(3), 0);
        // A team with 15 box scores, for example, must have 67 games left.
        EXPECT_EQ(regular.Team(0, 10), 82 - GamesPlayedBy(3)) << "games still to play";
        EXPECT_EQ(regular.Team(1, 10), 82 - GamesPlayedBy(17));
    }
    PlayUntil(season, 3, 1);
    ASSERT_EQ(season->PlayoffRound(), 1) << "the playoffs start the day after the last game";
    {
        const CLeagueTeamStructure* level = season->GetStructureNode(1);
        bool built = false;
        // The two teams come from different conferences, so that the conference values of the
        // sides differ; index 7 is the last of eight seeds.
        const Context playoff(season, level->Child(1)->GetTeam(0), level->Child(0)->GetTeam(7),
                              &built);
        ASSERT_TRUE(built);
        EXPECT_EQ(playoff.Team(0, 12), 2) << "the second conference of the bracket";
        EXPECT_EQ(playoff.Team(1, 12), 1);
        EXPECT_EQ(playoff.Team(0, 13), 3) << "best of three";
    }
    // Exactly one event, although the playoffs are entered through many single days.
    EXPECT_EQ(Count(LEVENT_PLAYOFFSDETERMINED), 1);
    EXPECT_EQ(season->GetStructureNode(1)->ChildCount(), 2);
    EXPECT_EQ(season->GetStructureNode(1)->CountTeams(), 16);
    PlayUntil(season, 7);
    ASSERT_EQ(season->Phase(), 7) << LEAGUE_LastError();
    EXPECT_EQ(Count(LEVENT_PLAYOFFSWIN), 1);
    ExpectRoundsDecided(1);

    const std::int32_t champion = Setting(28);
    CLeagueTeamRecord team{};
    CLeagueTeamInfoReader().ReadTeam(champion, &team);
    // Status 10 is set on winning the last round, so this ties the champion setting to the team's
    // own row.
    EXPECT_EQ(team.playoffStatus, 10) << "the champion won the round-4 series";
    const CLeagueTeamStructure* final = season->GetStructureNode(4);
    ASSERT_NE(final, nullptr);
    EXPECT_TRUE(final->GetTeam(0) == champion || final->GetTeam(1) == champion);
    EXPECT_GT(Rows("LAWA"), 10u) << "season and playoff awards are given";
    {
        CLeagueAwardReader awards(false);
        CLeagueAwardRecord cup;
        // The season is filed under the year it starts in, 2003; the next one below reports 2004.
        ASSERT_TRUE(awards.ReadTeamAwards(0, 2003, &cup));
        EXPECT_EQ(cup.team, champion) << "the cup goes to the bracket's champion";
    }

    season = Reload(LEAGUE_SEASON);
    ASSERT_NE(season, nullptr);
    // The final must still hold its two teams after the bracket was rebuilt from the saved league.
    EXPECT_EQ(season->GetStructureNode(4)->CountTeams(), 2);

    // At the boundary the next season starts with a calendar in its own year.
    PlayUntil(season, 1);
    ASSERT_EQ(season->Phase(), 1);
    EXPECT_EQ(season->Year(), 2004);
    EXPECT_EQ(season->PlayoffRound(), 0);
    EXPECT_EQ(Rows("LGST"), 0u) << "the new season's games are unplayed";
    std::uint16_t first = 0, last = 0, deadline = 0;
    ASSERT_TRUE(CLeagueTaskCalendarReader().GetTask(9, &first, &last));
    // Month and day count from 0, so 2 and 21 mean 22 March.
    DATE_fromymd(&deadline, 2005, 2, 21);
    EXPECT_EQ(first, deadline) << "22 March of the new season";
    // Task 8 is the day the playoffs are seeded. A date left over from the old season would lie
    // before the current day.
    ASSERT_TRUE(CLeagueTaskCalendarReader().GetTask(8, &first, &last));
    EXPECT_GT(first, season->CurrentDay()) << "the playoffs are seeded after the new games";
}

TEST_F(SeasonPlay, TheBracketSurvivesASaveInTheMiddleOfThePlayoffs) {
    CLeagueSeason* season = Create(LEAGUE_SEASON, 0);
    ASSERT_NE(season, nullptr);
    // Stops with round 1 decided and round 2 not yet played, so the bracket holds results and not
    // just its first seeding.
    PlayUntil(season, 3, 2);
    ASSERT_EQ(season->PlayoffRound(), 2);
    std::vector<std::int32_t> levels[4];
    for (int l = 1; l <= 4; ++l)
        for (int i = 0; i < season->GetStructureNode(l)->CountTeams(); ++i)
            levels[l - 1].push_back(season->GetStructureNode(l)->GetTeam(i));
    // Copied into a string, like the team numbers above, because the structure belongs to a season
    // that is closed below.
    const std::string conference = season->GetStructureNode(2)->Child(1)->Name();
    ExpectTickerSeries(*season->GetStructureNode(2));
    ASSERT_TRUE(LEAGUE_GetHolder()->GetLeague()->Save());
    ASSERT_TRUE(LEAGUE_GetHolder()->CloseLeague());
    ASSERT_TRUE(LEAGUE_GetHolder()->LoadLeague(LEAGUE_SEASON, "Play")) << LEAGUE_LastError();
    season = LEAGUE_GetHolder()->GetSeason();
    ASSERT_EQ(season->PlayoffRound(), 2);
    for (int l = 1; l <= 4; ++l) {
        std::vector<std::int32_t> teams;
        for (int i = 0; i < season->GetStructureNode(l)->CountTeams(); ++i)
            teams.push_back(season->GetStructureNode(l)->GetTeam(i));
        EXPECT_EQ(teams, levels[l - 1]) << "level " << l;
    }
    EXPECT_EQ(season->GetStructureNode(2)->Child(1)->Name(), conference);
    // Playing on to the end shows that the loaded bracket can still be advanced and not merely
    // read.
    PlayUntil(season, 7);
    EXPECT_EQ(season->Phase(), 7);
    ExpectRoundsDecided(1);
}

TEST_F(SeasonPlay, TheSameSeedGivesTheSameChampionAndTables) {
    Outcome runs[2];
    // Create seeds the generator with the same value each time, so both runs should draw the same
    // numbers.
    for (Outcome& run : runs) {
        CLeagueSeason* season = Create(LEAGUE_ELITE, 0); // a group season and its playoffs
        ASSERT_NE(season, nullptr);
        run.days = PlayUntil(season, 7);
        ASSERT_EQ(season->Phase(), 7);
        run.champion = Setting(28);
        // The hash has to be taken while the league is open; closing it lets the second run start
        // with a league of its own.
        run.tables = TablesHash();
        ASSERT_TRUE(LEAGUE_GetHolder()->CloseLeague());
    }
    EXPECT_EQ(runs[0].champion, runs[1].champion);
    EXPECT_EQ(runs[0].tables, runs[1].tables);
    EXPECT_EQ(runs[0].days, runs[1].days);
}

TEST_F(SeasonPlay, ThePlayoffsOnlyLeaguePlaysItsFourRounds) {
    CLeagueSeason* season = Create(LEAGUE_PLAYOFFS, 2); // best of five
    ASSERT_NE(season, nullptr);
    // There is no regular season, so the league opens in the playoffs, in round 1.
    EXPECT_EQ(season->Phase(), 3);
    EXPECT_EQ(season->PlayoffRound(), 1);
    PlayUntil(season, 7);
    ASSERT_EQ(season->Phase(), 7) << LEAGUE_LastError();
    ExpectRoundsDecided(1);
    CLeagueTeamRecord team{};
    CLeagueTeamInfoReader().ReadTeam(Setting(28), &team);
    EXPECT_EQ(team.playoffStatus, 10);
    EXPECT_GE(Rows("LAWA"), 4u) << "the playoff awards";
    season = Reload(LEAGUE_PLAYOFFS);
    ASSERT_NE(season, nullptr);
    // The season boundary ends the league: no second season, no new schedule.
    const std::uint16_t games = Rows("LSCH");
    // The season never reports phase -1, so this runs until the season itself refuses another day.
    PlayUntil(season, -1);
    EXPECT_FALSE(season->AdvanceDay());
    EXPECT_EQ(Count(LEVENT_COMPLETED), 1);
    EXPECT_EQ(season->Phase(), 7);
    EXPECT_EQ(Rows("LSCH"), games);
}

TEST_F(SeasonPlay, TheEuropeanLeaguesPlayTheirGroupThenThreeRounds) {
    struct Case {
        int type;
        int teams;
        // Series lengths of rounds 2, 3 and 4, so round r is found at index r - 2.
        int lengths[3];
    };
    for (const Case& c : {Case{LEAGUE_ELITE, 12, {7, 7, 7}}, Case{LEAGUE_SMLIIGA, 13, {7, 5, 5}},
                          Case{LEAGUE_DEL, 14, {7, 5, 5}}}) {
        SCOPED_TRACE(c.type);
        CLeagueSeason* season = Create(c.type, 0);
        ASSERT_NE(season, nullptr);
        EXPECT_EQ(season->Teams().count, c.teams);
        PlayUntil(season, 3, 2);
        ASSERT_EQ(season->PlayoffRound(), 2) << LEAGUE_LastError();
        for (int round = 2; round <= 4; ++round)
            EXPECT_EQ(season->GetGamesInSeries(round), c.lengths[round - 2]);
        // Eight teams qualify, which is the size of level 2, so level 1 has no node and play
        // starts in round 2.
        EXPECT_EQ(season->GetStructureNode(1), nullptr) << "no first round";
        ASSERT_NE(season->GetStructureNode(2), nullptr);
        EXPECT_EQ(season->GetStructureNode(2)->CountTeams(), 8);
        ExpectTickerSeries(*season->GetStructureNode(2));
        PlayUntil(season, 7);
        ASSERT_EQ(season->Phase(), 7) << LEAGUE_LastError();
        // The group games have lower rounds and may end tied, so the check starts at round 2.
        ExpectRoundsDecided(2);
        CLeagueTeamRecord team{};
        CLeagueTeamInfoReader().ReadTeam(Setting(28), &team);
        EXPECT_EQ(team.playoffStatus, 10);
        ASSERT_NE(Reload(c.type), nullptr);
        // Closed before the next case creates a league of another type.
        ASSERT_TRUE(LEAGUE_GetHolder()->CloseLeague());
    }
}

TEST_F(SeasonPlay, ATournamentPlaysItsPoolsThenItsKnockout) {
    CLeagueSeason* season = Create(LEAGUE_TOURNAMENT, 0);
    ASSERT_NE(season, nullptr);
    ASSERT_EQ(season->Teams().count, 16);
    // 2 x 28 pool games, eight a match day, seven match days two days apart.
    CLeagueGameReader games;
    games.ReadAllGames();
    // Two pools of eight, each team meeting the other seven once: 8 x 7 / 2 = 28 games a pool.
    ASSERT_EQ(games.Count(), 56);
    std::vector<int> perDay(31);
    for (int i = 0; i < games.Count(); ++i) {
        CLeagueGameRecord g{};
        games.GetGame(i, &g);
        ASSERT_EQ(g.month, 9) << "October";
        // Days count from 0, so 30 is the highest value that fits the 31 counters.
        ASSERT_LT(g.day, 31);
        ++perDay[std::size_t(g.day)];
    }
    // Days 8, 10 and so on to 20 are seven match days; seven times eight is 56, which leaves no
    // game for any other day.
    for (int day = 8; day <= 20; day += 2)
        EXPECT_EQ(perDay[std::size_t(day)], 8) << "9 October and every second day after";
    std::uint16_t first = 0, last = 0, knockout = 0;
    ASSERT_TRUE(CLeagueTaskCalendarReader().GetTask(8, &first, &last));
    // Day 20 counted from 0 is 21 October, the last of the match days above.
    DATE_fromymd(&knockout, 2003, 9, 20);
    EXPECT_EQ(first, knockout) << "the knockout is seeded on the seventh match day";
    EXPECT_EQ(season->GetStructureNode(1), nullptr) << "sixteen teams start at level 2";

    PlayUntil(season, 3, 2);
    ASSERT_EQ(season->PlayoffRound(), 2);
    const CLeagueTeamStructure* eight = season->GetStructureNode(2);
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(eight->CountTeams(), 8);
    PlayUntil(season, 7);
    ASSERT_EQ(season->Phase(), 7) << LEAGUE_LastError();
    ExpectRoundsDecided(2);
    EXPECT_EQ(Count(LEVENT_PLAYOFFSWIN), 1);
    std::vector<int> statuses;
    // Teams of a tournament are numbered from 0, so this reads all sixteen.
    for (int t = 0; t < 16; ++t) {
        CLeagueTeamRecord team{};
        CLeagueTeamInfoReader().ReadTeam(t, &team);
        statuses.push_back(team.playoffStatus);
    }
    // 10 and 14 are the winner and loser of the final, 15 and 16 those of the third-place game.
    for (int status : {10, 14, 15, 16})
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), status), 1)
            << "champion, finalist and the third-place game's two: " << status;

    season = Reload(LEAGUE_TOURNAMENT);
    ASSERT_NE(season, nullptr);
    ASSERT_NE(season->GetStructureNode(4), nullptr);
    EXPECT_EQ(season->GetStructureNode(4)->CountTeams(), 2);
}

TEST_F(SeasonPlay, AFourTeamTournamentStartsItsKnockoutAtTheSemiFinals) {
    CLeagueSeason* season = Create(LEAGUE_TOURNAMENT, 0, "Four", 4);
    ASSERT_NE(season, nullptr);
    ASSERT_EQ(season->Teams().count, 4);
    EXPECT_EQ(season->GetStructureNode(1), nullptr);
    EXPECT_EQ(season->GetStructureNode(2), nullptr);
    // Levels halve from sixteen teams at level 1, so four teams fit level 3 and the levels before
    // it stay empty.
    ASSERT_NE(season->GetStructureNode(3), nullptr);
    // No round is given, so play stops at the first playoff day, which must already belong to
    // round 3.
    PlayUntil(season, 3);
    EXPECT_EQ(season->PlayoffRound(), 3);
    PlayUntil(season, 7);
    EXPECT_EQ(season->Phase(), 7) << LEAGUE_LastError();
}

TEST_F(SeasonPlay, NewLeaguesTakeTheirFreeAgentsFromTheGlobalList) {
    // Two neighbouring indexes on either side of the border between stock and created players.
    ASSERT_EQ(Insert("FREE", {{"INDX", 599}}), 0u) << "a stock player";
    ASSERT_EQ(Insert("FREE", {{"INDX", 600}}), 0u) << "a created player";
    int all = 0, created = 0;
    {
        CLeagueFreeAgentsReader list;
        list.ReadStockFreeAgents();
        all = list.Count();
        for (int i = 0; i < all; ++i) {
            CLeaguePlayerRecord p{};
            list.GetPlayer(i, &p);
            // A source table other than 0 marks a created player.
            created += p.sourceTable != 0;
        }
    }
    // Stock players have to be in the list too, or the two cases below would expect the same
    // number and prove nothing.
    ASSERT_GT(all, created);
    ASSERT_EQ(created, 1);
    struct Case {
        int type, agents;
    };
    // The season league takes the whole global list, while the elite league takes just the created
    // player, so its table ends up with one row.
    for (const Case& c : {Case{LEAGUE_SEASON, all}, Case{LEAGUE_ELITE, created}}) {
        SCOPED_TRACE(c.type);
        ASSERT_NE(Create(c.type, 0), nullptr);
        EXPECT_EQ(Rows("LFRE"), c.agents);
        CLeagueFreeAgentsReader league;
        league.ReadAll();
        // Also makes sure that there is a first player to read below.
        ASSERT_EQ(league.Count(), c.agents);
        CLeaguePlayerRecord p{};
        league.GetPlayer(0, &p);
        EXPECT_EQ(p.contractYears, 0) << "no contract in these leagues";
        ASSERT_TRUE(LEAGUE_GetHolder()->CloseLeague());
    }
}

} // namespace
