/*
 * Tests the franchise at two scales: a whole year run day by day on the 30 teams of the install,
 * and single calendar tasks on a league of four teams. In the second, RecordingLogic stands in for
 * the franchise's managers, so a task's effect is the list of calls it makes. What the season
 * announces arrives as messages, which plain handler functions collect in global lists that the
 * tests clear before use. Smaller tests cover the review in the last year, the repair of values
 * after a load and the table of playoff results.
 */
#include "cmn/league/holder.h"
#include "cmn/league/leaguecalendar.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguefranchiselogic.h"
#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leaguelinepreparer.h"
#include "cmn/league/leaguelogicapi.h"
#include "cmn/league/leaguenews.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/leaguelogic/franchiselogic.h"
#include "cmn/leaguelogic/leaguelogicinstall.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "cmn/leaguelogic/roster.h"
#include "cmn/leaguelogic/trademanager.h"
#include "cmn/shell/appmsgqueue.h"
#include "lib/platform/core/calendar.h"
#include "lib/platform/math/random.h"
#include "lib/platform/threads/joblist.h"

#include "seasonrun/seasonrun.h"
#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Global because the handler is a plain function without a context argument; SetUp empties the
// list so that counts start from 0.
std::vector<std::uint32_t> g_events;
void OnEvent(EventNode* node) {
    g_events.push_back(APP_MessageId(node));
}

// The install's 30 teams with a franchise of them; team 0 is the person's.
class Franchise : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        Start(gamedbwrite::LeagueInstallSize());
        LINEBUILDER_InstallLeaguePreparer();
        LEAGUELOGIC_Install();
        JOBQUEUE_init();
        SEASONRUN_Listen();
        APP_GetMessageQueue()->AddHandler(OnEvent, 1);
        g_events.clear();
    }
    void TearDown() override {
        // The answer is kept outside the fixture, so the one given by the test is replaced before
        // the next test runs.
        SEASONRUN_AnswerFranchise(-1);
        JOBQUEUE_shutdown();
        LEAGUE_SetLinePreparer(nullptr);
        LEAGUE_SetLogic(nullptr);
        LeagueTestDb::TearDown();
    }
};

int Count(std::uint32_t event) {
    int n = 0;
    for (std::uint32_t e : g_events)
        n += e == event;
    return n;
}

// Takes month and day as people write them; DATE_fromymd counts both from 0, so June 10 is passed
// as 5 and 9.
std::uint16_t Date(int year, int month, int day) {
    std::uint16_t d = 0;
    return DATE_fromymd(&d, year, month - 1, day - 1);
}

// Contract years of the players on a team's roster, by league index.
std::map<std::int32_t, int> Contracts(int team) {
    std::map<std::int32_t, int> out;
    // Keyed by the player's index, since roster places can change in the course of a year. Players
    // whose record cannot be copied are left out.
    CRoster r(team);
    for (int i = 0; i < r.GetPlayerCount(); ++i) {
        CLeaguePlayerRecord p{};
        if (r.CopyRecord(i, &p))
            out[p.playerIndex] = p.contractYears;
    }
    return out;
}

TEST_F(Franchise, AYearRunsItsCalendarAndCrossesIntoTheNextSeason) {
    RAND_Seed(7);
    // Series of one game and a thin season (the first two days of each
    // month keep their games) keep the year short.
    CLeagueSeason* season = SEASONRUN_Create(LEAGUE_FRANCHISE, "Fran", 0, 0, 0);
    ASSERT_NE(season, nullptr) << LEAGUE_LastError();
    // This has to come after the creation, which fills the schedule.
    ASSERT_EQ(Sql("delete from 'HCSL' where 'HCSL'.'_YAD' > %d4\n", 1), 0u);
    SEASONRUN_AnswerFranchise(0);
    EXPECT_TRUE(season->IsHumanTeam(0));
    EXPECT_GT(Rows("LRBT"), 0) << "the first draft class";
    // Kept for the comparison with the contracts of June 30.
    const std::map<std::int32_t, int> before = Contracts(0);

    std::map<int, int> news; // type -> items, counted on their day
    std::vector<std::pair<std::int32_t, std::uint16_t>> phases;
    std::map<std::int32_t, int> afterContracts;
    // Starts at -1 so that the check for 0 at the end fails if the draft day is never reached.
    int openPicksAfterDraft = -1;
    CLeagueGMRecord books{};
    while (!(season->Year() == 2004 && season->Phase() == 1)) {
        // Taken before the day is run, because SEASONRUN_Day moves the date on and the news and
        // the checks below belong to the day just played.
        const std::uint16_t today = season->CurrentDay();
        // Ends a run whose phase never turns: the new season is due on October 6, four days before
        // this limit.
        ASSERT_LT(today, Date(2004, 10, 10)) << "the year did not end";
        const std::int32_t phase = season->Phase();
        ASSERT_TRUE(SEASONRUN_Day(season)) << LEAGUE_LastError();
        // A change is noted with the date after the step. Phase 6 on June 11 therefore means that
        // running June 10, the draft day, brought it about.
        if (season->Phase() != phase)
            phases.emplace_back(season->Phase(), season->CurrentDay());
        // The filter keeps the items of this one day, so an item is not counted again on later
        // days.
        season->News()->SetFilter(LNEWS_DATE, today, 0, 0, 0);
        CLeagueNewsItem item{};
        for (std::int32_t i = 0; season->News()->GetItem(i, &item); ++i)
            ++news[item.type];
        if (today == Date(2004, 6, 10)) {
            CLeagueRosterInfoReader picks;
            picks.ReadDraftPicks();
            openPicksAfterDraft = 0;
            for (std::int32_t i = 0; i < picks.DraftPickCount(); ++i) {
                CLeagueDraftPick p{};
                picks.GetDraftPick(i, &p);
                // A pick counts as open while its player is 255.
                openPicksAfterDraft += p.player == 255;
            }
        }
        if (today == Date(2004, 6, 30))
            afterContracts = Contracts(0);
        // The books are read before the new season begins on October 6, since the reader finds
        // expenses of 0 after that.
        if (today == Date(2004, 10, 4))
            CLeagueGMInfoReader().ReadGM(0, &books);
    }
    // The calendar's phases on their days.
    const std::vector<std::pair<std::int32_t, std::uint16_t>> expected = {
        {2, Date(2004, 3, 23)}, {6, Date(2004, 6, 11)}, {1, Date(2004, 10, 6)}};
    // The listed changes are searched for and not compared as a whole, so further phases may lie
    // between them.
    for (const auto& e : expected)
        EXPECT_NE(std::find(phases.begin(), phases.end(), e), phases.end()) << "phase " << e.first;
    for (std::uint32_t event :
         {LEVENT_TRADEDEADLINE, LEVENT_PLAYOFFSDETERMINED, LEVENT_PLAYOFFSWIN, LEVENT_ROOKIEDRAFT,
          LEVENT_BEGINFREEAGENTS, LEVENT_ENDFREEAGENTS, LEVENT_TVCONTRACT, LEVENT_REVIEWSTART,
          LEVENT_UNSIGNEDPICKS, LEVENT_CONTRACTS})
        EXPECT_EQ(Count(event), 1) << "event " << event;
    EXPECT_EQ(Count(LEVENT_COMPLETED), 0) << "the franchise goes on";
    EXPECT_GT(news[5], 0) << "computer trades";
    EXPECT_GT(news[3], 0) << "signings";
    EXPECT_EQ(openPicksAfterDraft, 0) << "the draft used every pick";
    // 13 + 13 + 4 is 30, one first-round pick for each team.
    EXPECT_EQ(news[6], 3) << "the first round in items of 13, 13 and 4";
    // The person's players who stayed have one contract year less.
    int stayed = 0;
    // Players who have left the roster since are skipped. The count of those who stayed must be
    // above 0, or the loop would pass without having compared anything.
    for (auto [player, years] : before) {
        const auto it = afterContracts.find(player);
        if (it == afterContracts.end())
            continue;
        ++stayed;
        EXPECT_EQ(it->second, years - 1) << "player " << player;
    }
    EXPECT_GT(stayed, 0);
    EXPECT_GT(books.expe, 0) << "the season's expenses were booked";
    CLeagueGMRecord fresh{};
    ASSERT_EQ(CLeagueGMInfoReader().ReadGM(0, &fresh), 0u);
    EXPECT_EQ(fresh.expe, 0) << "a new season's books";
    EXPECT_GT(Rows("LRBT"), 0) << "the new draft class";
    std::uint16_t first = 0, last = 0;
    // Read after the turn of the year, so the dates are those of the calendar for the new season.
    ASSERT_TRUE(CLeagueTaskCalendarReader().GetTask(5, &first, &last));
    EXPECT_EQ(first, Date(2004, 10, 6));
    EXPECT_EQ(last, Date(2005, 10, 6)) << "the team updates run to the season's last day";
    std::printf("franchise year: trades %d, signings %d\n", news[5], news[3]);

    // Task 22 with no pick left changes nothing.
    ASSERT_EQ(Sql("delete from '_PDL'\n"), 0u);
    // Whole tables are compared byte by byte, so a change to any row of rosters or players would
    // show.
    const std::vector<std::uint8_t> rosters = Image("LROS"), players = Image("LPLA");
    EXPECT_TRUE(season->RunCalendarTask(22));
    EXPECT_EQ(Image("LROS"), rosters);
    EXPECT_EQ(Image("LPLA"), players);
    // 6 and 23 are refused with false, unlike 22 above, which succeeds even though it finds
    // nothing to do.
    EXPECT_FALSE(season->RunCalendarTask(6));
    EXPECT_FALSE(season->RunCalendarTask(23));
}

// Records what the franchise's calendar asks of its managers.
class RecordingLogic : public ILeagueFranchiseLogic {
public:
    void MakeCpuMove(std::int32_t team) override { moves.push_back(team); }
    void RunContracts(std::int32_t team, bool person) override {
        contracts.push_back({team, person});
    }
    void SignDraftPicks(std::int32_t team, bool person) override {
        signings.push_back({team, person});
    }
    // Acts as if the teams from firstWithPicks on owned picks and returns the first of them that
    // is not a person's. With 1 and team 1 the person's, the answer is 2; if none fits, it is -1.
    std::int32_t FirstComputerTeamWithPicks(const bool* person, int teams) override {
        for (int t = 0; t < teams; ++t)
            if (!person[t] && t >= firstWithPicks)
                return t;
        return -1;
    }
    void RunSeasonTeamUpdates(const bool* person, int teams) override {
        // Copied, because the flags belong to the caller and are read after the task has returned.
        updates.assign(person, person + teams);
    }
    std::vector<std::int32_t> moves;
    std::vector<std::pair<std::int32_t, bool>> contracts, signings;
    std::vector<bool> updates;
    // Above the number of teams, so by default no team owns picks.
    std::int32_t firstWithPicks = 99;
};

// A franchise of four teams (team 1 the person's) on a day of the calendar.
class FranchiseTasks : public LeagueTestDb {
protected:
    // The recorder is installed before the season exists. The teams are filled in by hand, since
    // CreateLeague is called here without the settings a full creation would take them from.
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z;
        z.teams = 4;
        Start(z);
        LEAGUE_SetFranchiseLogic(&logic);
        season = static_cast<LeagueZRVFranchiseSeason*>(
            LEAGUE_GetHolder()->CreateLeague(LEAGUE_FRANCHISE));
        ASSERT_NE(season, nullptr);
        LeagueTeamList& teams = season->Teams();
        teams.count = 4;
        for (int t = 0; t < 4; ++t) {
            teams.teams[t] = t;
            teams.cpu[t] = t != 1;
        }
    }
    void TearDown() override {
        // The recorder is a member of the fixture, so the global pointer to it is dropped before
        // the fixture goes.
        LEAGUE_SetFranchiseLogic(nullptr);
        LeagueTestDb::TearDown();
    }
    // The day goes through the stored settings, so LoadDates is needed for the season to see it;
    // the phase is set on the season itself.
    void On(int year, int month, int day, std::int32_t phase) {
        ASSERT_TRUE(
            CLeagueSettingsWriter().SetSetting(LEAGUE_SETTING_CURRENTDAY, Date(year, month, day)));
        season->LoadDates();
        season->SetPhase(phase);
    }
    RecordingLogic logic;
    LeagueZRVFranchiseSeason* season = nullptr;
};

TEST_F(FranchiseTasks, ComputerMovesComeTwoADayInTheSeasonAndFiveInJuly) {
    const struct {
        int month, day;
        std::int32_t phase;
        std::size_t moves;
    } days[] = {
        {11, 3, 1, 2}, // the regular season
        {7, 10, 6, 5}, // July after the draft
        {8, 1, 6, 0},  // August
        {7, 10, 2, 0}, // phase 2 has no July moves
    };
    for (const auto& d : days) {
        logic.moves.clear();
        // The season starts in the autumn of 2003, so months from October on lie in 2003 and the
        // others in 2004.
        On(d.month >= 10 ? 2003 : 2004, d.month, d.day, d.phase);
        EXPECT_TRUE(season->RunCalendarTask(1));
        // These are calls and not teams: five moves among three computer teams mean that a team
        // can move more than once.
        EXPECT_EQ(logic.moves.size(), d.moves) << d.month << "/" << d.day;
        for (std::int32_t t : logic.moves)
            EXPECT_NE(t, 1) << "the person's team makes its own moves";
    }
    // Only people's teams: the draws give up and nothing moves.
    for (int t = 0; t < 4; ++t)
        season->Teams().cpu[t] = 0;
    logic.moves.clear();
    On(2003, 11, 3, 1);
    // Teams are drawn at random, so with no computer team to find the task must stop by itself and
    // still report success.
    EXPECT_TRUE(season->RunCalendarTask(1));
    EXPECT_TRUE(logic.moves.empty());
}

TEST_F(FranchiseTasks, ContractsAndDraftPicksGoByWhoseTeamItIs) {
    On(2004, 6, 30, 6);
    // The order counts too: teams are visited from 0 to 3, and the flag is true for team 1 alone.
    EXPECT_TRUE(season->RunCalendarTask(2));
    const std::vector<std::pair<std::int32_t, bool>> all = {
        {0, false}, {1, true}, {2, false}, {3, false}};
    EXPECT_EQ(logic.contracts, all);
    On(2004, 10, 5, 6);
    EXPECT_TRUE(season->RunCalendarTask(18));
    EXPECT_EQ(logic.signings, all) << "task 18: every team";
    // Task 22: one computer team a day, the first that owns picks; none, nothing.
    On(2004, 9, 10, 6);
    logic.signings.clear();
    // Team 1 would be the first with picks but is the person's, so the task has to go on to team
    // 2.
    logic.firstWithPicks = 1;
    EXPECT_TRUE(season->RunCalendarTask(22));
    EXPECT_EQ(logic.signings, (std::vector<std::pair<std::int32_t, bool>>{{2, false}}));
    logic.signings.clear();
    logic.firstWithPicks = 99;
    EXPECT_TRUE(season->RunCalendarTask(22));
    EXPECT_TRUE(logic.signings.empty());
    // The flags handed over are the reverse of the cpu marks: 1, 0, 1, 1 there gives false, true,
    // false, false here.
    EXPECT_TRUE(season->RunCalendarTask(5));
    EXPECT_EQ(logic.updates, (std::vector<bool>{false, true, false, false}));
}

std::vector<std::pair<std::uint32_t, std::int32_t>> g_payloads;
void OnPayload(EventNode* node) {
    std::int32_t value = 0;
    // The value is the second 32-bit word of the payload, so 8 bytes must be there before it is
    // read. A shorter message is recorded with 0, just like one that carries a 0.
    if (node->length >= 8)
        std::memcpy(&value, node->payload + 4, 4);
    g_payloads.emplace_back(APP_MessageId(node), value);
}

TEST_F(FranchiseTasks, TheLastYearsReviewRatesTheManagerAndEntersTheHallOfFame) {
    CLeagueGMRecord gm{};
    ASSERT_EQ(CLeagueGMInfoReader().ReadGM(1, &gm), 0u);
    // These figures and the level set below determine the rating and the score expected at the
    // end.
    gm.epts = 6000;
    gm.cups = 2;
    ASSERT_TRUE(CLeagueGMInfoWriter().WriteGM(gm));
    ASSERT_TRUE(CLeagueSettingsWriter().SetSetting(LEAGUE_SETTING_USERTEAM, 1));
    std::int32_t rules[LEAGUE_RULEWORDS] = {};
    ASSERT_TRUE(CLeagueRulesReader().ReadDefaultRules(rules));
    rules[LRULE_LEVEL] = 2;
    ASSERT_TRUE(CLeagueRulesWriter().WriteRules(rules));
    CLeagueGMHallOfFameReader before;
    before.ReadAll();
    // Two rows are needed, because the test later reads the second row to see that the old first
    // one moved there.
    ASSERT_GE(before.Count(), 2);
    CGMHallOfFameEntry first{};
    ASSERT_TRUE(before.GetEntry(0, &first));
    APP_GetMessageQueue()->AddHandler(OnPayload, 1);

    // A review before the twentieth year only opens the review.
    g_payloads.clear();
    On(2010, 4, 20, 4);
    EXPECT_TRUE(season->RunCalendarTask(17));
    // Messages wait in the queue until Update hands them to the handler, so the list stays empty
    // without this call.
    APP_GetMessageQueue()->Update();
    EXPECT_EQ(g_payloads.size(), 1u);
    EXPECT_EQ(season->Phase(), 4);

    g_payloads.clear();
    // With 2003-04 as the first year, April 2023 falls in the twentieth, 2022-23.
    On(2023, 4, 20, 4);
    EXPECT_TRUE(season->RunCalendarTask(17));
    APP_GetMessageQueue()->Update();
    // Removed at once, so that this handler records nothing from the tests that follow.
    APP_GetMessageQueue()->RemoveHandler(OnPayload);
    EXPECT_EQ(season->Phase(), 7);
    const std::vector<std::pair<std::uint32_t, std::int32_t>> events = {
        {LEVENT_REVIEWSTART, 0}, {LEVENT_COMPLETED, 0}, {LEVENT_ENDGAME, 2}};
    EXPECT_EQ(g_payloads, events) << "EPTS 6000: rating 2";
    CLeagueGMHallOfFameReader after;
    after.ReadAll();
    // The table keeps its length, so the new entry on top cannot simply make it longer.
    ASSERT_EQ(after.Count(), before.Count());
    CGMHallOfFameEntry top{}, second{};
    ASSERT_TRUE(after.GetEntry(0, &top));
    ASSERT_TRUE(after.GetEntry(1, &second));
    // Level 2 gives a factor of 0.1 + 0.9 = 1, so the score is 6000 + 60.
    EXPECT_EQ(top.score, 6060) << "(2 x 0.05 + 0.9) x (6000 + 30 x 2)";
    EXPECT_EQ(top.experience, 6000);
    EXPECT_EQ(top.cups, 2);
    EXPECT_EQ(top.skill, 2);
    EXPECT_STREQ(top.firstName, gm.firstName);
    EXPECT_EQ(top.index, 0);
    EXPECT_EQ(second.score, first.score) << "the old first row moved down";
    EXPECT_STREQ(second.lastName, first.lastName);
}

TEST_F(FranchiseTasks, ALoadedFranchiseHasItsValuesBroughtIntoRange) {
    CLeagueGMRecord gm{};
    ASSERT_EQ(CLeagueGMInfoReader().ReadGM(2, &gm), 0u);
    // Values beyond both ends are stored: 40 must come back as 9, -3 as 0, and the 900 below as
    // 150.
    gm.upgrades[0] = 40;
    gm.upgrades[9] = -3;
    gm.tpse = 900;
    ASSERT_TRUE(CLeagueGMInfoWriter().WriteGM(gm));
    // The first player has salary and years out of range; the second has a salary that is too high
    // but a valid 3 years, which must survive.
    ASSERT_EQ(Insert("LPLA", {{"INDX", 0}, {"MONE", -5}, {"YEAR", 9}}), 0u);
    ASSERT_EQ(Insert("LPLA", {{"INDX", 1}, {"MONE", 900000000}, {"YEAR", 3}}), 0u);
    // Emptied first, so that the single pick inserted next is the one read back.
    ASSERT_EQ(Sql("delete from '_PDL'\n"), 0u);
    ASSERT_EQ(Insert("LDP_", {{"INDX", 0}, {"TEAM", 2}, {"OWN_", 77}, {"ROUN", 9}, {"PLAY", 255}}),
              0u);
    // The readers below fetch everything anew, so AfterLoad must write its corrections back to the
    // database as well.
    season->AfterLoad();
    ASSERT_EQ(CLeagueGMInfoReader().ReadGM(2, &gm), 0u);
    EXPECT_EQ(gm.upgrades[0], 9);
    EXPECT_EQ(gm.upgrades[9], 0);
    EXPECT_EQ(gm.tpse, 150);
    CLeaguePlayerInfoReader players;
    const CLeaguePlayerState a = players.ReadPlayerState(0), b = players.ReadPlayerState(1);
    EXPECT_EQ(a.contractYears, 6);
    EXPECT_EQ(a.salary, 0);
    EXPECT_EQ(b.contractYears, 3) << "a value in range is kept";
    EXPECT_EQ(b.salary, 50000000);
    CLeagueDraftPick pick{};
    CLeagueRosterInfoReader picks;
    picks.ReadDraftPicks();
    ASSERT_EQ(picks.DraftPickCount(), 1);
    picks.GetDraftPick(0, &pick);
    EXPECT_EQ(pick.round, 4);
    // The owner is limited to 0 to 29, the range of a full league, although this one has four
    // teams.
    EXPECT_EQ(pick.owner, 29);
    EXPECT_EQ(pick.team, 2);
}

TEST(FranchisePlayoffs, TheFinalistAndTheChampionGetTheirResultAndRun) {
    // Statuses 7 to 10 and 11 to 14 climb in the same way and part at the last step: 10 gives
    // result 4 and run 5, while 14 gives 3 and 4. The values 0 and 15, just outside, give 0 for
    // both.
    const struct {
        std::int32_t status;
        int result;
        std::int32_t run;
    } cases[] = {{0, 0, 0},  {7, 0, 1},  {8, 1, 2},  {9, 2, 3},  {10, 4, 5},
                 {11, 0, 1}, {12, 1, 2}, {13, 2, 3}, {14, 3, 4}, {15, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(FRANCHISE_PlayoffResult(c.status), c.result) << c.status;
        EXPECT_EQ(FRANCHISE_PlayoffRun(c.status), c.run) << c.status;
    }
}

} // namespace
