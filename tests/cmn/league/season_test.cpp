#include "cmn/league/holder.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "lib/platform/core/calendar.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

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
    EXPECT_STREQ(LEAGUE_GetCurrentPath(), "Week");
    ASSERT_EQ(Insert("LTSS", {{"INDX", 1}, {"YEAR", 0}, {"W___", 4}}), 0u);
    season->Teams().count = 2;
    season->SetPhase(1);
    ASSERT_TRUE(season->SaveToFile()) << LEAGUE_LastError();
    const std::vector<std::uint8_t> saved = Image("LTSS");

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
    ASSERT_EQ(Insert("LGST", {{"INDX", 1}, {"HSCO", 3}}), 0u);
    CountingSeason counting;
    EXPECT_TRUE(counting.SimulateGameIfUnplayed(0));
    EXPECT_FALSE(counting.SimulateGameIfUnplayed(1)) << "has a box score";
    EXPECT_FALSE(counting.SimulateGameIfUnplayed(500)) << "no such game";
    EXPECT_EQ(counting.simulated, std::vector<int>{0});
}
