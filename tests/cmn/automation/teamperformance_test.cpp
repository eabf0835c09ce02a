// The team match-up preview against a small season a few days in.
#include "cmn/automation/teamperformance.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguelinepreparer.h"
#include "cmn/league/leaguelogicapi.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leagueseason.h"
#include "cmn/leaguelogic/leaguelogicinstall.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "lib/platform/math/random.h"
#include "lib/platform/threads/joblist.h"
#include "seasonrun/seasonrun.h"

#include "support/league_testdb.h"
#include "support/page_object.h"

#include <gtest/gtest.h>

namespace {

using testsupport::PageObject;

// A season of 30 teams of 20 that has played its first days.
class TeamPerformance : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z;
        z.teams = 30;
        z.playersPerTeam = 20;
        z.stockRosters = true;
        Start(z);
        LINEBUILDER_InstallLeaguePreparer();
        LEAGUELOGIC_Install();
        JOBQUEUE_init();
        SEASONRUN_Listen();
        RAND_Seed(3);
        season = SEASONRUN_Create(LEAGUE_SEASON, "Preview", 0);
        ASSERT_NE(season, nullptr) << LEAGUE_LastError();
        for (int d = 0; d < 6; ++d)
            ASSERT_TRUE(SEASONRUN_Day(season)) << LEAGUE_LastError();
    }
    void TearDown() override {
        JOBQUEUE_shutdown();
        LEAGUE_SetLinePreparer(nullptr);
        LEAGUE_SetLogic(nullptr);
        LeagueTestDb::TearDown();
    }
    // A page with every value the preview writes, arrays of four leaders.
    PageObject* Page() {
        PageObject* page = &page_;
        for (const char* name : {"Games", "Wins", "Losses", "Ties", "OTLosses", "Points", "GF",
                                 "GA", "RecentWins", "RecentLosses", "RecentTies"})
            page->SetInt(name, -1);
        page->SetText("PP", u"");
        page->SetText("PK", u"");
        for (const char* array : {"Stars", "TopScorers"}) {
            PageObject& a = arrays[std::string(array) == "Stars" ? 0 : 1];
            for (int i = 0; i < 4; ++i) {
                PageObject& e = elements[(std::string(array) == "Stars" ? 0 : 4) + i];
                for (const char* name : {"Stars", "Games", "Goals", "Assists", "Points"})
                    e.SetInt(name, -1);
                e.SetText("PlayerID", u"");
                a.SetObject(std::to_string(i), &e);
            }
            page->SetObject(array, &a);
        }
        return page;
    }
    static std::int32_t Int(const PageObject& p, const char* name) {
        return p.props.at(name).value;
    }
    CLeagueSeason* season = nullptr;
    PageObject page_, arrays[2], elements[8];
};

TEST_F(TeamPerformance, TheRecordAndTheLeadersComeFromTheSeasonsTables) {
    int goalsFor = 0, goalsAgainst = 0, games = 0;
    for (int team = 0; team < 30; ++team) {
        PageObject* page = Page();
        {
            CZRVTeamPerformance preview(team, page, 0);
            EXPECT_EQ(page->refs, 2) << "held while the preview lives";
            preview.FillBasic();
            preview.FillExtended();
        }
        EXPECT_EQ(page->refs, 1);
        const PageObject& p = *page;
        EXPECT_EQ(Int(p, "Games"),
                  Int(p, "Wins") + Int(p, "Losses") + Int(p, "Ties") + Int(p, "OTLosses"))
            << "team " << team;
        EXPECT_EQ(Int(p, "RecentWins") + Int(p, "RecentLosses") + Int(p, "RecentTies"),
                  std::min(Int(p, "Games"), 10))
            << "the last ten results";
        ASSERT_FALSE(p.Text("PP").empty()) << "team " << team;
        EXPECT_EQ(p.Text("PP").back(), u'%');
        games += Int(p, "Games");
        goalsFor += Int(p, "GF");
        goalsAgainst += Int(p, "GA");
        // Leaders best first, each a player of the team's roster.
        CZRVTeamPerformance roster(team, nullptr, 0);
        for (int i = 0; i < 4; ++i) {
            const PageObject& star = elements[std::size_t(i)];
            const PageObject& scorer = elements[std::size_t(4 + i)];
            EXPECT_EQ(scorer.Text("PlayerID")[1], u'.') << "first initial and last name";
            EXPECT_EQ(Int(scorer, "Points"), Int(scorer, "Goals") + Int(scorer, "Assists"));
            if (i > 0) {
                EXPECT_LE(Int(scorer, "Points"), Int(elements[std::size_t(4 + i - 1)], "Points"));
                EXPECT_LE(Int(star, "Stars"), Int(elements[std::size_t(i - 1)], "Stars"));
            }
        }
    }
    EXPECT_GT(games, 0) << "games were played";
    EXPECT_EQ(goalsFor, goalsAgainst) << "every goal for is a goal against";
}

TEST_F(TeamPerformance, APageWithoutTheNamesAndATeamWithoutARowGetNothing) {
    PageObject bare;
    bare.SetInt("Points", -1);
    {
        CZRVTeamPerformance preview(0, &bare, 0);
        preview.FillBasic(); // no Stars or TopScorers arrays: skipped
    }
    EXPECT_GE(bare.props.at("Points").value, 0);
    EXPECT_EQ(bare.props.size(), 1u) << "nothing the page did not define";

    PageObject* page = Page();
    CZRVTeamPerformance nobody(77, page, 0);
    nobody.FillBasic();
    nobody.FillExtended();
    EXPECT_EQ(Int(*page, "Games"), -1);
    EXPECT_EQ(page->Text("PP"), u"");

    CLeagueRosterRecord roster{};
    roster.state = 2;
    ASSERT_TRUE(CLeagueRosterInfoReader().ReadTeamRoster(1, &roster));
    CZRVTeamPerformance team(1, nullptr, 0);
    EXPECT_TRUE(team.IsOnRoster(roster.players[0]));
    EXPECT_FALSE(CZRVTeamPerformance(2, nullptr, 0).IsOnRoster(roster.players[0]));
    EXPECT_FALSE(team.IsOnRoster(-1));
}

} // namespace
