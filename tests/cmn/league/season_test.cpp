/*
 * Checks a season's life from settings to file: its team list, phase, round and date are stored
 * and loaded, its tables are saved and restored, and new leagues are built from chosen stock
 * teams. The first group of tests drives a season that is already open; the second goes through
 * the holder, which makes, closes and reloads a league from one settings record. Some tables are
 * compared as byte images, so a reload has to give back the same rows. The last test gives single
 * player records their contracts without opening a league.
 */
#include "cmn/league/holder.h"
#include "cmn/league/leaguearenareader.h"
#include "cmn/league/leaguecontracts.h"
#include "cmn/league/leaguecreatesettings.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leagueonlinedata.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leagueteaminforeader.h"
#include "lib/platform/core/calendar.h"
#include "lib/platform/files/file.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/math/random.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

class SeasonBase : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z;
        z.teams = 6;
        z.scheduleGames = 8;
        Start(z);
        OpenSeason();
        season = LEAGUE_GetHolder()->GetLeague()->GetSeason();
        ASSERT_NE(season, nullptr);
    }
    CLeagueSeason* season = nullptr;
};

// Counts the games the day advance or a page asks to simulate.
class CountingSeason : public LeagueZRVSeason {
public:
    // Takes the place of the simulation: it notes the game number and reports success without
    // writing a result, so the tables stay as they were.
    bool SimulateGame(int game) override {
        simulated.push_back(game);
        return true;
    }
    std::vector<int> simulated;
};

} // namespace

TEST_F(SeasonBase, SettingsKeepTheTeamListPhaseRoundAndDate) {
    LeagueTeamList& list = season->Teams();
    list.count = 5;
    // A 1 marks a computer team, so the people's teams are 1 and 3. GetHumanTeam counts among
    // those alone: number 0 is team 1, number 1 is team 3, and number 2 runs past the end and
    // gives -1.
    const int cpu[] = {1, 0, 1, 0, 1};
    for (int i = 0; i < 5; ++i) {
        list.teams[i] = i;
        list.cpu[i] = cpu[i];
    }
    EXPECT_EQ(season->GetNumHumanTeams(), 2);
    EXPECT_EQ(season->GetHumanTeam(0), 1);
    EXPECT_EQ(season->GetHumanTeam(1), 3);
    EXPECT_EQ(season->GetHumanTeam(2), -1);
    EXPECT_TRUE(season->IsCpuTeam(0));
    EXPECT_FALSE(season->IsCpuTeam(3));
    EXPECT_TRUE(season->IsCpuTeam(7)) << "not in the list: nobody's";

    season->SetPhase(3);
    season->SetPlayoffRound(2);
    ASSERT_TRUE(season->SaveSettings());
    // The setting holds a bit for a team that a person plays: teams 1 and 3 give 2 + 8 = 10, which
    // is 0b01010.
    std::int32_t mask = 0;
    ASSERT_TRUE(CLeagueSettingsReader().GetSetting(LEAGUE_SETTING_USERTEAMS, &mask));
    EXPECT_EQ(mask, 0b01010);

    LeagueZRVSeason loaded;
    EXPECT_EQ(loaded.PlayoffRound(), -1);
    ASSERT_TRUE(loaded.LoadSettings());
    EXPECT_EQ(loaded.Phase(), 3);
    EXPECT_EQ(loaded.PlayoffRound(), 2);
    EXPECT_EQ(loaded.Teams().count, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(loaded.Teams().teams[i], i);
        EXPECT_EQ(loaded.Teams().cpu[i], cpu[i]) << i;
    }
    EXPECT_EQ(loaded.CurrentDay(), season->CurrentDay());
    EXPECT_EQ(loaded.Year(), season->Year());

    // Both start at 7, a value the call does not give, so that untouched variables can be told
    // from written ones. Round 2 brings the sum to 2 and round 0 to 0; for round -1 both keep
    // their 7, and 7 + 7 = 14.
    int a = 7, b = 7;
    loaded.GetPlayoffFlags(&a, &b);
    EXPECT_EQ(a + b, 2);
    loaded.SetPlayoffRound(0);
    loaded.GetPlayoffFlags(&a, &b);
    EXPECT_EQ(a + b, 0);
    loaded.SetPlayoffRound(-1);
    a = b = 7;
    loaded.GetPlayoffFlags(&a, &b);
    EXPECT_EQ(a + b, 14) << "outside the rounds nothing changes";
}

TEST_F(SeasonBase, SavedTablesComeBackOnLoadAndAFailedLoadChangesNothing) {
    EXPECT_FALSE(season->LoadFromFile("Week")) << "nothing saved yet";
    // The path is taken over even though the load failed. SaveToFile below is given no name and
    // still produces the league that "Week" loads, so it relies on this path.
    EXPECT_STREQ(LEAGUE_GetCurrentPath(), "Week");
    ASSERT_EQ(Insert("LTSS", {{"INDX", 1}, {"YEAR", 0}, {"W___", 4}}), 0u);
    season->Teams().count = 2;
    season->SetPhase(1);
    ASSERT_TRUE(season->SaveToFile()) << LEAGUE_LastError();
    const std::vector<std::uint8_t> saved = Image("LTSS");

    // The second row and the new phase, both made after the save, must be gone after the load: it
    // replaces the table instead of adding to it, and it brings the settings back too.
    ASSERT_EQ(Insert("LTSS", {{"INDX", 2}, {"YEAR", 0}, {"W___", 9}}), 0u);
    season->SetPhase(5);
    ASSERT_TRUE(season->LoadFromFile("Week")) << LEAGUE_LastError();
    EXPECT_EQ(Image("LTSS"), saved);
    EXPECT_EQ(season->Phase(), 1);
    EXPECT_EQ(season->Teams().count, 2);

    const std::vector<std::uint8_t> before = Image("LTSS");
    EXPECT_FALSE(season->LoadFromFile("Other"));
    EXPECT_EQ(Image("LTSS"), before);
    EXPECT_FALSE(season->LoadFromFile("../x")) << "a name that leaves the folder";
}

TEST_F(SeasonBase, OnlyUnplayedGamesAreSimulatedOnRequest) {
    // The row in LGST is what makes game 1 count as played. Eight games are scheduled, so 500
    // names none. Game 0 alone must reach SimulateGame; the two refusals must not call it.
    ASSERT_EQ(Insert("LGST", {{"INDX", 1}, {"HSCO", 3}}), 0u);
    CountingSeason counting;
    EXPECT_TRUE(counting.SimulateGameIfUnplayed(0));
    EXPECT_FALSE(counting.SimulateGameIfUnplayed(1)) << "has a box score";
    EXPECT_FALSE(counting.SimulateGameIfUnplayed(500)) << "no such game";
    EXPECT_EQ(counting.simulated, std::vector<int>{0});
}

namespace {

// Stock teams 0..5 whose rosters (ROST) hold created players: a new league is
// made from two of them.
class NewSeason : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z;
        z.teams = 6;
        z.playersPerTeam = 1;
        z.customPlayers = 6;
        z.scheduleGames = 8;
        Start(z);
        for (int id = 0; id < 6; ++id)
            MakeCreatedPlayer(id, id == 2 ? LEAGUE_GOALIEPOSITION : 0, 10 + id);
        // Created player id k has player index 6 + k.
        WriteRoster(3, {6, 7, 8}, {1, 1, 0});
        WriteRoster(1, {9, 10}, {1, 1});
        // Team 3 plays in stock arena 5; team 1's arena is a custom one.
        ASSERT_EQ(Sql("update 'NERA' set 'NERA'.'__DI' = %d4 where 'NERA'.'XDNI' = %d4\n", 5, 3),
                  0u);
        ASSERT_EQ(Sql("insert into 'ERAC' set 'ERAC'.'EMAN' = %s and 'ERAC'.'AXAM' = %d2 and "
                      "'ERAC'.'EPYT' = %u1 and 'ERAC'.'XDNI' = %d4\n",
                      "Barn", 900, 2, 0),
                  0u);
        ASSERT_EQ(Sql("update 'NERA' set 'NERA'.'__DI' = %d4 and 'NERA'.'ELBT' = %d4 where "
                      "'NERA'.'XDNI' = %d4\n",
                      0, 1, 1),
                  0u);
        // The place in this list becomes the team's number in the league: stock team 3 is league
        // team 0 and stock team 1 is league team 1.
        settings.teams.count = 2;
        settings.teams.teams[0] = 3;
        settings.teams.teams[1] = 1;
        settings.teams.cpu[0] = 1;
        settings.teams.cpu[1] = 0;
        LEAGUE_GetDefaultRules(LEAGUE_SEASON, settings.rules);
        LEAGUE_GetDefaultOptions(LEAGUE_SEASON, settings.options);
        settings.options[LOPT_SEASONLENGTH] = 0;
        settings.options[LOPT_PLAYOFFTIEBREAK] = 4;
        settings.options[LOPT_OTLOSS] = 1;
    }
    static std::int32_t Setting(int key) {
        std::int32_t v = -99;
        CLeagueSettingsReader().GetSetting(key, &v);
        return v;
    }
    CLeagueCreateSettings settings;
};

} // namespace

TEST_F(NewSeason, TeamsArenasAndPlayersAreCopiedSavedAndReadBack) {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    ASSERT_TRUE(holder->NewLeague(LEAGUE_SEASON, "Fresh", &settings)) << LEAGUE_LastError();
    CLeagueSeason* season = holder->GetSeason();
    ASSERT_NE(season, nullptr);
    EXPECT_EQ(season->Teams().count, 2);
    EXPECT_EQ(season->Teams().teams[1], 1);
    EXPECT_EQ(season->GetHumanTeam(0), 1) << "the second entry is a person's";
    EXPECT_EQ(Rows("LTEA"), 2);
    EXPECT_EQ(Rows("LTST"), 2);
    EXPECT_EQ(Rows("LARE"), 2);
    EXPECT_EQ(Rows("LPLA"), 5);

    CLeagueTeamRecord team{};
    CLeagueTeamInfoReader teams;
    teams.ReadTeam(0, &team);
    EXPECT_STREQ(team.fullName, "Team 3");
    CLeagueArenaRecord arena{};
    ASSERT_TRUE(CLeagueArenaReader().ReadArena(0, &arena));
    EXPECT_EQ(arena.custom, 0);
    EXPECT_EQ(arena.artIndex, 5);
    ASSERT_TRUE(CLeagueArenaReader().ReadArena(1, &arena));
    EXPECT_STREQ(arena.name, "Barn") << "copied into the league's own arenas";
    EXPECT_EQ(arena.capacity, 900);
    EXPECT_EQ(arena.type, 2);
    EXPECT_EQ(Rows("LCAT"), 1);
    // Players get new numbers that run through the whole league in list order: stock team 3 brings
    // three players, 0 to 2, and stock team 1 goes on with 3 and 4, which makes the five rows of
    // LPLA counted above.
    for (const auto& [index, players] :
         {std::pair{0, std::vector<int>{0, 1, 2}}, std::pair{1, std::vector<int>{3, 4}}}) {
        CLeagueRosterRecord roster{};
        roster.state = 2;
        ASSERT_TRUE(CLeagueRosterInfoReader().ReadLeagueTeamRoster(index, &roster));
        std::vector<int> got(roster.players, roster.players + roster.playerCount);
        EXPECT_EQ(got, players) << "team " << index;
    }

    EXPECT_EQ(Setting(LEAGUE_SETTING_PLAYOFFTIEBREAK), 4);
    EXPECT_EQ(Setting(LEAGUE_SETTING_OTLOSSPOINTS), 1);
    EXPECT_EQ(Setting(LEAGUE_SETTING_GAMESPERTEAM), 29);
    EXPECT_EQ(Setting(LEAGUE_SETTING_TEAMCOUNT), 2);
    EXPECT_GT(season->CurrentDay(), 0) << "the calendar started";

    // No save is asked for here, so what making and closing the league leave on disk has to be
    // enough for LoadLeague to give the same players. The season is fetched again from the holder
    // because the old pointer belongs to the closed league.
    const std::vector<std::uint8_t> players = Image("LPLA");
    ASSERT_TRUE(holder->CloseLeague());
    ASSERT_TRUE(holder->LoadLeague(LEAGUE_SEASON, "Fresh")) << LEAGUE_LastError();
    EXPECT_EQ(Image("LPLA"), players);
    EXPECT_EQ(holder->GetSeason()->GetHumanTeam(0), 1);
}

// The hosted and joined full seasons are the full season with their online
// part: made from the same settings they hold the same league, and the hosted
// one keeps its users' names and passwords beside its tables.
TEST_F(NewSeason, OnlineSeasonsMakeTheFullSeasonsLeagueAndKeepTheirOwnFiles) {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    // Gives one comparable value for a league just made: a few counts and the bytes of its
    // schedule table. With no season the first two facts are -1 instead of a null access, and the
    // tables are still read.
    const auto made = [&](int type, const char* name) {
        EXPECT_TRUE(holder->NewLeague(type, name, &settings)) << LEAGUE_LastError();
        CLeagueSeason* season = holder->GetSeason();
        std::vector<std::int32_t> facts{season ? season->CurrentDay() : -1,
                                        season ? season->Teams().count : -1,
                                        Setting(LEAGUE_SETTING_GAMESPERTEAM),
                                        Setting(LEAGUE_SETTING_TEAMCOUNT),
                                        Rows("LTEA"),
                                        Rows("LPLA"),
                                        Rows("LSCH")};
        return std::make_pair(facts, Image("LSCH"));
    };
    const auto local = made(LEAGUE_SEASON, "Local");
    ASSERT_TRUE(holder->CloseLeague());
    const auto joined = made(9, "Joined");
    EXPECT_EQ(joined, local);
    ASSERT_NE(holder->GetOnlineClientData(), nullptr);
    ASSERT_TRUE(holder->CloseLeague());
    const auto hosted = made(10, "Hosted");
    EXPECT_EQ(hosted, local);

    CLeagueCommissionerData* host = holder->GetCommissionerData();
    ASSERT_NE(host, nullptr);
    EXPECT_STREQ(host->GetLeagueName(), "Hosted");
    ASSERT_TRUE(host->SetUserPassword(1, "pw"));
    ASSERT_TRUE(holder->GetLeague()->SaveToFile()) << LEAGUE_LastError();
    ASSERT_TRUE(holder->CloseLeague());
    ASSERT_TRUE(holder->LoadLeague(10, "Hosted")) << LEAGUE_LastError();
    host = holder->GetCommissionerData();
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->CheckPassword(1, "pw\0\0\0\0\0\0"));

    // A cut password file is refused whole; the league still opens.
    std::string pw;
    FILELOC_getfolder(pw, 1, false);
    pw += "Hosted.pwn";
    const std::vector<std::uint8_t> cut(100, 'x');
    // The password file is replaced while the league is still open, so CloseLeague must not write
    // the passwords again: if it did, the full file would be back and "pw" would pass after the
    // load.
    ASSERT_TRUE(FILE_replace(pw.c_str(), cut.data(), std::uint32_t(cut.size())));
    ASSERT_TRUE(holder->CloseLeague());
    ASSERT_TRUE(holder->LoadLeague(10, "Hosted")) << LEAGUE_LastError();
    host = holder->GetCommissionerData();
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(host->CheckPassword(1, "pw\0\0\0\0\0\0")) << "a new league's part, cleared";
    EXPECT_TRUE(host->CheckPassword(1, "\0\0\0\0\0\0\0\0"));
}

TEST_F(NewSeason, ADraftedLeagueWithoutTheLeagueLogicOrATeamWithoutAMapRowIsNotMade) {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    // A failed NewLeague must leave the holder without a league, not with one half made. The
    // rosters option goes back to 0 before the second try, so that team 40, beyond stock teams 0
    // to 5, is the sole cause of that failure.
    settings.options[LOPT_ROSTERS] = 2;
    EXPECT_FALSE(holder->NewLeague(LEAGUE_SEASON, "Draft", &settings));
    EXPECT_EQ(holder->GetLeague(), nullptr);
    EXPECT_NE(std::string(LEAGUE_LastError()).find("no league logic"), std::string::npos);
    settings.options[LOPT_ROSTERS] = 0;
    settings.teams.teams[1] = 40;
    EXPECT_FALSE(holder->NewLeague(LEAGUE_SEASON, "Gap", &settings));
    EXPECT_EQ(holder->GetLeague(), nullptr);
    EXPECT_FALSE(holder->NewLeague(LEAGUE_SEASON, "None", nullptr));
}

TEST_F(NewSeason, ContractsComeFromTheStockOrTheRatingsWorth) {
    for (const auto& [id, salary, years] : {std::tuple{0, 500000, 4}, std::tuple{1, 700000, 3}})
        ASSERT_EQ(Sql("insert into 'VRZS' set 'VRZS'.'XDNI' = %d4 and 'VRZS'.'ENOM' = %d4 and "
                      "'VRZS'.'RAEY' = %d4\n",
                      id, salary, years),
                  0u);
    // The rows have to be in the table before this call, which reads the stock contracts for
    // AssignContract; they stay loaded until they are freed at the end.
    LEAGUE_LoadStockContracts();
    RAND_Seed(7);
    const struct {
        int player;
        bool peoples;
        std::int32_t salary;
        int years; // -1: one draw 1..3
    } cases[] = {
        {0, true, 500000, 0}, // twice 500000 is below the 1200000 that rating 30 is worth
        {1, true, 700000, 3},    {0, false, 500000, 4},
        {2, false, 1200000, -1}, {2, true, 1200000, -1},
    };
    // The salary of a stock contract is kept, but its years fall to 0 when the player is a
    // person's and twice the salary is below his worth: 1000000 against 1200000 for player 0.
    // Player 1 keeps his 3 years because 1400000 is enough. Player 2 has no stock row, so he gets
    // the worth as his salary and a drawn number of years.
    for (const auto& c : cases) {
        CLeaguePlayerRecord p{};
        p.ratings[LRAT_OVERALL] = 30;
        p.playerIndex = c.player;
        CLeagueSeason::AssignContract(&p, c.peoples);
        EXPECT_EQ(p.salary, c.salary) << c.player;
        if (c.years >= 0) {
            EXPECT_EQ(p.contractYears, c.years) << c.player;
        } else {
            EXPECT_GE(p.contractYears, 1);
            EXPECT_LE(p.contractYears, 3);
        }
    }
    LEAGUE_FreeStockContracts();
}
