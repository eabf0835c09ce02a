// The team match-up preview against a small season a few days in.
#include "cmn/automation/teamperformance.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguelinepreparer.h"
#include "cmn/league/leaguelogicapi.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leaguerosterwriter.h"
#include "cmn/league/leagueseason.h"
#include "cmn/leaguelogic/leaguelogicinstall.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "lib/platform/math/random.h"
#include "lib/platform/text/wordapi.h"
#include "lib/platform/threads/joblist.h"
#include "seasonrun/seasonrun.h"
#include "strtabwrite/string_table_writer.h"
#include "vivwrite/archive_writer.h"

#include "support/league_testdb.h"
#include "support/page_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::PageObject;

// A season of 30 teams of 20 that has played its first days.
class TeamPerformance : public LeagueTestDb {
protected:
    // The database comes first, then the line preparer, the league logic and the job queue, all
    // before a season is created and played. The fixed seed is set just before creation, so that
    // each test starts from the same random sequence.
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
        // A day that fails stops the setup with the league's error, since the previews would
        // otherwise be compared against a half-played season.
        for (int d = 0; d < 6; ++d)
            ASSERT_TRUE(SEASONRUN_Day(season)) << LEAGUE_LastError();
    }
    // The preparer and the logic are global hooks, so they are cleared for the next test before
    // the base class takes the database down.
    void TearDown() override {
        JOBQUEUE_shutdown();
        LEAGUE_SetLinePreparer(nullptr);
        LEAGUE_SetLogic(nullptr);
        LeagueTestDb::TearDown();
    }
    // A page with every value the preview writes, arrays of four leaders.
    PageObject* Page() {
        // The same page object serves every team. Each call resets the numbers to -1 and the texts
        // to empty, so nothing from the previous team can pass for a fresh result, and a -1 left
        // over means the preview did not write the value.
        PageObject* page = &page_;
        for (const char* name : {"Games", "Wins", "Losses", "Ties", "OTLosses", "Points", "GF",
                                 "GA", "RecentWins", "RecentLosses", "RecentTies"})
            page->SetInt(name, -1);
        page->SetText("PP", u"");
        page->SetText("PK", u"");
        for (const char* array : {"Stars", "TopScorers"}) {
            PageObject& a = arrays[std::string(array) == "Stars" ? 0 : 1];
            for (int i = 0; i < 4; ++i) {
                // The eight elements are shared out by position: 0 to 3 belong to Stars and 4 to 7
                // to TopScorers, so the third scorer is elements[6]. Inside its array each one is
                // a property named by its index, "0" to "3".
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
    // A name the page never defined throws here instead of reading as zero.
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
            // The inner block ends the preview's life, which lets the test see its reference on
            // the page given back.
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
        // The recent results must add up to all of the team's games while there are ten or fewer,
        // and to ten after that.
        EXPECT_EQ(Int(p, "RecentWins") + Int(p, "RecentLosses") + Int(p, "RecentTies"),
                  std::min(Int(p, "Games"), 10))
            << "the last ten results";
        // Has to stop the test on an empty text, because back() on an empty string is undefined.
        ASSERT_FALSE(p.Text("PP").empty()) << "team " << team;
        EXPECT_EQ(p.Text("PP").back(), u'%');
        // The totals run over the whole league, where a goal scored by one team is a goal against
        // another. A single team's two numbers need not agree.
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
            // The first leader has nobody ahead of it. The order allows ties, so equal totals in
            // neighbouring places are accepted.
            if (i > 0) {
                EXPECT_LE(Int(scorer, "Points"), Int(elements[std::size_t(4 + i - 1)], "Points"));
                EXPECT_LE(Int(star, "Stars"), Int(elements[std::size_t(i - 1)], "Stars"));
            }
        }
    }
    // Without this check the comparison of goals below would also hold for 0 and 0.
    EXPECT_GT(games, 0) << "games were played";
    EXPECT_EQ(goalsFor, goalsAgainst) << "every goal for is a goal against";
}

TEST_F(TeamPerformance, APageWithoutTheNamesAndATeamWithoutARowGetNothing) {
    PageObject bare;
    // The page defines one name only. Going from -1 to at least 0 shows that the value was written
    // although the other names are absent.
    bare.SetInt("Points", -1);
    {
        CZRVTeamPerformance preview(0, &bare, 0);
        preview.FillBasic(); // no Stars or TopScorers arrays: skipped
    }
    EXPECT_GE(bare.props.at("Points").value, 0);
    EXPECT_EQ(bare.props.size(), 1u) << "nothing the page did not define";

    PageObject* page = Page();
    // The league has teams 0 to 29, so 77 finds no row and the marks set by Page() must survive
    // both fills.
    CZRVTeamPerformance nobody(77, page, 0);
    nobody.FillBasic();
    nobody.FillExtended();
    EXPECT_EQ(Int(*page, "Games"), -1);
    EXPECT_EQ(page->Text("PP"), u"");

    CLeagueRosterRecord roster{};
    roster.state = 2;
    ASSERT_TRUE(CLeagueRosterInfoReader().ReadTeamRoster(1, &roster));
    // The roster question needs no page, so a null one is given. The same player is then asked of
    // team 2, which must not claim him.
    CZRVTeamPerformance team(1, nullptr, 0);
    EXPECT_TRUE(team.IsOnRoster(roster.players[0]));
    EXPECT_FALSE(CZRVTeamPerformance(2, nullptr, 0).IsOnRoster(roster.players[0]));
    EXPECT_FALSE(team.IsOnRoster(-1));
}

// The word table's text i reads "t<i>"; the two streak texts are formats.
void InstallWordTable(const testsupport::TempDir& install) {
    // Text i carries its own number, so an expected line such as "t954 t1285" shows exactly which
    // entries were chosen. 1300 entries reach past the highest number used below, 1288.
    std::vector<strtabwrite::StringEntry> texts;
    for (std::uint32_t i = 0; i < 1300; ++i)
        texts.push_back({i, "t" + std::to_string(i)});
    texts[646].text = "%s is hot";
    texts[647].text = "%d %s is cold"; // only the name is put in
    vivwrite::ArchiveWriter local;
    local.add("front.eng", strtabwrite::string_table(texts));
    std::filesystem::create_directories(install / "FE");
    install.put("FE/local.viv", local.build());
    WORDAPI_create();
    WORDAPI_setslot(0, 0);
    WORDAPI_setlanguage(0);
}

TEST_F(TeamPerformance, ThePlayerStatusListsTheRostersConditionsByKind) {
    InstallWordTable(install);
    // A failed ASSERT returns from the test early, so the word table is unloaded by a destructor.
    struct Unload {
        ~Unload() { WORDAPI_destroy(); }
    } unload;
    // Proves the table was loaded, so that later mismatches point to the preview and not to
    // missing texts.
    ASSERT_STREQ(WORDAPI_getstring(0, 954), "t954");
    CLeaguePlayerWriter writer;
    {
        // Only the conditions set here.
        CLeaguePlayerInfoReader conditions;
        // Playing the first days can leave injuries of its own. They are set to condition 0,
        // because the list sizes checked below count only what this test sets.
        conditions.ReadInjuredPlayers(false);
        for (std::int32_t i = 0; i < conditions.InjuredCount(); ++i) {
            std::int32_t player = 0;
            ASSERT_TRUE(conditions.GetInjury(i, &player, nullptr, nullptr));
            ASSERT_TRUE(writer.SetInjury(player, 0, 0));
        }
    }
    CLeagueRosterRecord roster{}, other{};
    roster.state = other.state = 2;
    ASSERT_TRUE(CLeagueRosterInfoReader().ReadTeamRoster(1, &roster));
    ASSERT_TRUE(CLeagueRosterInfoReader().ReadTeamRoster(2, &other));
    // Injuries hold an absolute return day, so the expected time left is built from the season's
    // present day.
    const std::int32_t today = season->CurrentDay();
    // Condition and its value (the return day of an injury, the games of a
    // suspension) for roster players 0-9.
    const std::int32_t set[][2] = {
        {1, 0}, {2, 0},         {3, 0},         {4, 0},           {5, 0},
        {6, 3}, {7, today + 6}, {9, today + 7}, {10, today + 14}, {23, today + 27}};
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(writer.SetInjury(roster.players[i], set[i][0], set[i][1]));
    ASSERT_TRUE(writer.SetInjury(other.players[0], 1, 0)) << "another team's player";

    PageObject arrays[3], page; // the page goes first: it holds the arrays
    const char* const names[] = {"InjuredPlayers", "StreakPlayers", "SuspendedPlayers"};
    // Twelve places are enough for the longest list, 11 injury lines. The count starts at -1,
    // which lines() would read as an empty list if the preview never wrote it.
    for (int a = 0; a < 3; ++a) {
        for (int i = 0; i < 12; ++i)
            arrays[a].SetText(std::to_string(i), u"");
        page.SetObject(names[a], &arrays[a]);
        page.SetInt(std::string(names[a]) + "Num", -1);
    }
    CZRVTeamPerformance(1, &page, 0).FillPlayerStatus();

    // Builds the expected name from the player's own record in the preview's form, first initial,
    // full stop and last name.
    auto name = [](std::int32_t player) {
        CLeaguePlayerRecord r{};
        EXPECT_TRUE(CLeaguePlayerInfoReader().ReadPlayer(player, &r));
        return std::string(1, r.firstName[0]) + ". " + r.lastName;
    };
    auto lines = [&](int a) {
        std::vector<std::string> out;
        for (int i = 0; i < Int(page, (std::string(names[a]) + "Num").c_str()); ++i) {
            std::string line;
            for (char16_t c : arrays[a].Text(std::to_string(i)))
                line += char(c);
            out.push_back(line);
        }
        return out;
    };
    const std::vector<std::string> injured = lines(0), streaks = lines(1), suspended = lines(2);
    auto p = [&](int i) { return name(roster.players[i]); };
    // Injuries: the time left (weeks from 7 days on), then the description,
    // one of the kind's texts picked by the player id.
    auto injury = [&](int i, const std::string& left, int first, int count) {
        // The text number is first plus the player id modulo count. With first 1168 and count 6,
        // an id of 20 would give 20 % 6 = 2 and so t1170.
        const std::string description =
            "&nbsp &nbsp t954 t" + std::to_string(first + roster.players[i] % count);
        // The position of the player in the list is left open, but his description must be the
        // very next line.
        const auto at = std::find(injured.begin(), injured.end(), p(i) + " (" + left + ")");
        ASSERT_NE(at, injured.end()) << p(i) << " " << left;
        ASSERT_NE(at + 1, injured.end());
        EXPECT_EQ(*(at + 1), description);
    };
    // Three players take one line each and the four with a return day take two: 3 + 4 * 2 = 11.
    EXPECT_EQ(injured.size(), 11u) << "the other team's player is not listed";
    for (const std::string& line : {p(0) + " t954 t1285", p(3) + " t1288", p(4) + " t959"})
        EXPECT_NE(std::find(injured.begin(), injured.end(), line), injured.end()) << line;
    // Up to 6 days the number of days is shown. From 7 days on it is whole weeks plus one: 7 days
    // give 2, 14 give 3 and 27 give 3 + 1 = 4.
    injury(6, "6 t334", 1168, 6);
    injury(7, "2 t952", 1178, 12);
    injury(8, "3 t952", 1190, 11);
    injury(9, "4 t952", 1281, 4);
    // Both lists are sorted before the comparison, so the order of the streaks is not part of the
    // test.
    std::vector<std::string> sorted = streaks;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> expected = {p(1) + " is hot", "%d " + p(2) + " is cold"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(suspended, std::vector<std::string>{p(5) + " t960 3 t334"});
}

} // namespace
