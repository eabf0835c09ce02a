// The general manager's office by member name in a franchise whose person
// runs team 0: upgrades within the points, the office level, the TV
// contract, a free agent signed once, the ticket prices, the rookie draft
// run one pick at a time, the managers' rankings and the players' progress.
#include "cmn/automation/gmmanager.h"
#include "cmn/league/holder.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leaguelinepreparer.h"
#include "cmn/league/leaguelogicapi.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/leaguelogic/gmbrain.h"
#include "cmn/leaguelogic/leaguelogicinstall.h"
#include "cmn/leaguelogic/leaguetuning.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "cmn/leaguelogic/rookiedraft.h"
#include "cmn/leaguelogic/rookiegen.h"
#include "cmn/leaguelogic/roster.h"
#include "lib/platform/math/random.h"
#include "lib/platform/threads/joblist.h"
#include "seasonrun/seasonrun.h"
#include "support/league_testdb.h"
#include "support/page_object.h"
#include "support/recording_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using sys::InvokeKind;
using sys::Variant;
using testsupport::PageObject;

// A franchise of 30 teams of 21 with its draft class and
// picks; team t has 29 - t wins, so the person's team 0 drafts last.
class GMManager : public LeagueTestDb {
protected:
    // The database, line preparer and league logic are in place before SEASONRUN_Create makes the
    // franchise, and the manager object comes last, so that EnterCentral finds the season, its
    // rosters and the standings. RAND_Seed fixes the random draws, so that each run deals the same
    // league.
    void SetUp() override {
        LeagueTestDb::SetUp();
        ROOKIEGEN_ResetTuning();
        gamedbwrite::LeagueDbSize z;
        z.stockRosters = true;
        z.playersPerTeam = 21; // nineteen skaters: one can go
        Start(z);
        LINEBUILDER_InstallLeaguePreparer();
        LEAGUELOGIC_Install();
        JOBQUEUE_init();
        RAND_Seed(5);
        // An ASSERT that fails here leaves SetUp at once with gm still null, which is why TearDown
        // tests gm before leaving and releasing it.
        ASSERT_NE(SEASONRUN_Create(LEAGUE_FRANCHISE, "Office", 0, 0, 0), nullptr)
            << LEAGUE_LastError();
        for (int t = 0; t < 30; ++t)
            ASSERT_EQ(Insert("LTSS", {{"INDX", t}, {"YEAR", 0}, {"W___", 29 - t}}), 0u);
        gm = CZRVGMManagerObject::Create();
        ASSERT_NE(gm, nullptr);
        gm->EnterCentral();
    }
    // The manager leaves and drops its reference while the season's logic is still installed. The
    // draft and its generator go next, and the two league hooks are cleared before the base class
    // takes the database down, so nothing installed here reaches the next test.
    void TearDown() override {
        if (gm) {
            gm->LeaveCentral();
            gm->Release();
        }
        ROOKIEDRAFT_Release();
        ROOKIEGEN_DestroyGenerator();
        ROOKIEGEN_ResetTuning();
        JOBQUEUE_shutdown();
        LEAGUE_SetLinePreparer(nullptr);
        LEAGUE_SetLogic(nullptr);
        LeagueTestDb::TearDown();
    }
    // Invokes a member of gm by name, the way a page does, and hands back the HRESULT unchecked,
    // since many tests expect S_FALSE. The arguments are taken by value and cleared after the
    // call, so their references and strings end here; the result is left to the caller.
    sys::HRESULT Call(const char* name, std::vector<Variant> args, Variant* result = nullptr,
                      InvokeKind kind = InvokeKind::Method) {
        const sys::HRESULT hr =
            sys::dispatch_call(gm, name, kind, args.data(), int(args.size()), result);
        for (Variant& a : args)
            sys::variant_clear(&a);
        return hr;
    }
    // Reads an integer property, with its index in args where it takes one. A failed read is
    // reported by EXPECT and the test goes on, because a function that returns a value cannot use
    // ASSERT.
    std::int32_t Get(const char* name, std::vector<Variant> args = {}) {
        Variant v;
        EXPECT_EQ(Call(name, std::move(args), &v, InvokeKind::PropertyGet), sys::S_OK) << name;
        return v.value;
    }
    // The added reference balances the one given up when Call clears its arguments. The page
    // objects and grids passed here are locals of the tests and are used again after the call, so
    // their counts must come out even.
    static Variant Arg(sys::IDispatch* object) {
        object->AddRef(); // the call releases its arguments
        return Variant::Object(object);
    }
    // Builds a new reader for each call, so a test compares what is in the table now and not a row
    // it read earlier.
    static CLeagueGMRecord Read(int team) {
        CLeagueGMRecord row{};
        EXPECT_EQ(CLeagueGMInfoReader().ReadGM(team, &row), 0u);
        return row;
    }
    // The person's manager: every level at `level`, the points and a trait
    // (so that nothing is dealt), the career score.
    static void Office(int level, int points, int score = 0) {
        // The row is read first and written back whole, so the columns not set here keep their
        // values. A failed ASSERT below leaves only Office, not the test that called it.
        CLeagueGMRecord row = Read(0);
        std::fill(std::begin(row.upgrades), std::end(row.upgrades), level);
        row.upts = points;
        row.tend = 3;
        row.epts = score;
        ASSERT_TRUE(CLeagueGMInfoWriter().WriteGM(row));
    }

    // Null until SetUp creates it; the fixture holds one reference, given back in TearDown.
    CZRVGMManagerObject* gm = nullptr;
};

TEST_F(GMManager, UpgradesStayWithinThePointsAndTheOfficeLevelIsClamped) {
    EXPECT_EQ(Get("UserTeam"), 0);
    Office(0, 3);
    EXPECT_EQ(Get("Points"), 3);
    // An indexed property takes its index first and the new value last, so intend(1, 2) plans two
    // steps for type 1.
    auto intend = [&](int type, int n) {
        return Call("IntendedUpgrade", {Variant::Int(type), Variant::Int(n)}, nullptr,
                    InvokeKind::PropertyPut);
    };
    // Each step costs one point here. Two steps of type 1 take 2 of the 3 points, so the two of
    // type 4 find only 1 left and are dropped. The put still returns S_OK, so the refusal shows
    // only when the value is read back.
    ASSERT_EQ(intend(1, 2), sys::S_OK);
    ASSERT_EQ(intend(4, 2), sys::S_OK);
    EXPECT_EQ(Get("IntendedUpgrade", {Variant::Int(1)}), 2);
    EXPECT_EQ(Get("IntendedUpgrade", {Variant::Int(4)}), 0) << "3 points do not buy 4 steps";
    // The types run from 0 to 9; these two lie just outside at either end.
    for (int type : {-1, 10})
        EXPECT_EQ(intend(type, 1), sys::S_FALSE) << type;
    // Until now the steps were only planned. Executing writes them to the manager's row and takes
    // the points: 3 - 2 leaves 1.
    ASSERT_EQ(Call("ExecuteUpgrades", {}), sys::S_OK);
    EXPECT_EQ(Read(0).upgrades[1], 2);
    EXPECT_EQ(Read(0).upts, 1);
    EXPECT_EQ(Get("Level", {Variant::Int(1)}), 2);
    EXPECT_EQ(Get("TeamGMLevel", {Variant::Int(0), Variant::Int(1)}), 2);
    EXPECT_EQ(Get("IntendedUpgrade", {Variant::Int(1)}), 0) << "cleared by executing";
    // The result starts at a value no level can have, so the check below proves that a refused
    // read leaves it untouched. The -7 and "?" set on page objects further down serve the same
    // end.
    Variant none = Variant::Int(-7);
    EXPECT_EQ(Call("Level", {Variant::Int(10)}, &none, InvokeKind::PropertyGet), sys::S_FALSE);
    EXPECT_EQ(none.value, -7);

    // All ten levels are set alike for each row. The office level is no plain copy of them: levels
    // of 2 give 3 and levels of 9 give 19.
    const struct { int level, office; } offices[] = {{0, 0}, {9, 19}, {1, 1}, {2, 3}};
    for (const auto& c : offices) {
        Office(c.level, 0);
        EXPECT_EQ(Get("OfficeLevel"), c.office) << c.level;
    }
    // The managers' rankings: as many as the page has room for.
    PageObject manager[4];
    PageObject list, rankings;
    // The page's array is an object whose members are named "0", "1" and so on. Four elements
    // exist, although the second call below claims room for 100.
    for (int i = 0; i < 4; ++i) {
        manager[i].SetText("Name", u"?");
        for (const char* name : {"Exp", "nTeamID", "nAttendance", "nProfit", "Upg"})
            manager[i].SetInt(name, -7);
        list.SetObject(std::to_string(i), &manager[i]);
    }
    rankings.SetObject("aGM", &list);
    // NumGM goes in as the room on the page and comes back as the number listed: 3 stays 3, while
    // 100 is cut to the 30 managers of the league.
    for (auto [room, listed] : {std::pair{3, 3}, std::pair{100, 30}}) {
        rankings.SetInt("NumGM", room);
        ASSERT_EQ(Call("GetGMRankings", {Arg(&rankings)}), sys::S_OK);
        EXPECT_EQ(rankings.props["NumGM"].value, listed);
    }
    // A set of four ids means that no manager is listed twice. Its smallest and largest members
    // bound all of them to 0 to 29, so an element left at -7 would fail.
    std::set<std::int32_t> ranked;
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(manager[i].Text("Name"), u"?") << i;
        ranked.insert(manager[i].props["nTeamID"].value);
    }
    EXPECT_EQ(ranked.size(), 4u);
    EXPECT_GE(*ranked.begin(), 0);
    EXPECT_LT(*ranked.rbegin(), 30);

    // The scores sit on both sides of a step: 3998 earns gift 0 and 3999 gift 1, 5998 still 1 and
    // 5999 already 2, 9498 gives 3 and 9499 gives 4.
    const struct {
        int score, gift;
    } gifts[] = {{3998, 0}, {3999, 1}, {5998, 1}, {5999, 2}, {7498, 2}, {9498, 3}, {9499, 4}};
    for (const auto& c : gifts) {
        // Only the career score matters here, so levels and points are zero in each case.
        Office(0, 0, c.score);
        Variant gift;
        ASSERT_EQ(Call("GetRetirementGift", {}, &gift), sys::S_OK);
        EXPECT_EQ(gift.value, c.gift) << c.score;
    }
}

TEST_F(GMManager, ContractsTheTVContractAFreeAgentAndTheTicketPricesAreKept) {
    // The contract grid: every player of the team with his contract; at
    // most four icons, a goalie's only his status.
    {
        testsupport::RecordingGrid contracts;
        ASSERT_EQ(Call("InitPlayerContractGrid", {Arg(&contracts)}), sys::S_OK);
        EXPECT_EQ(contracts.columns.size(), 7u);
        EXPECT_EQ(contracts.images.size(), 11u);
        ASSERT_EQ(Call("FillPlayerContractGrid", {Arg(&contracts)}), sys::S_OK);
        // The expected players come from the roster itself and the listed ones from the hidden
        // text of column 0. Comparing them as sets leaves the order of the rows free.
        CRoster roster(0);
        std::set<std::int32_t> want, listed;
        for (int i = 0; i < roster.GetPlayerCount(); ++i)
            want.insert(roster.GetPlayerIndex(i));
        int goalies = 0, paid = 0;
        for (const auto& row : contracts.rows) {
            // Column 0 hides the player's index and column 4 hides "1" for a goalie. Column 6 must
            // show a number above zero in every row, which the count of paid rows checks at the
            // end.
            listed.insert(std::stoi(row[0].hidden));
            const bool goalie = row[4].hidden == "1";
            goalies += goalie;
            paid += std::stoi(row[6].shown) > 0;
            EXPECT_LE(row[3].images.size(), goalie ? 1u : 4u);
        }
        EXPECT_EQ(listed, want);
        // A team has 21 players, nineteen of them skaters, which leaves two goalies.
        EXPECT_EQ(goalies, 2);
        EXPECT_EQ(paid, int(contracts.rows.size()));
    }

    // A roster player's ask, and a contract at the highest salary taken and
    // written; another team's player gets no offer.
    {
        // The player is named by his index in the league, not by his slot, because the calls by
        // name take the index.
        const std::int32_t player = CRoster(0).GetPlayerIndex(3);
        PageObject ask;
        ask.SetInt("numYears", -7);
        ask.SetText("nValue", u"?");
        ASSERT_EQ(Call("GetPlayerAsk", {Variant::Int(player), Arg(&ask)}), sys::S_OK);
        EXPECT_GE(ask.props["numYears"].value, 1);
        EXPECT_LE(ask.props["numYears"].value, 2);
        EXPECT_NE(ask.Text("nValue"), u"?");
        Variant answer;
        // The answer 2 means that the offer was taken, as it does for SignFreeAgent further down.
        // The highest salary is offered so that the player has no ground to refuse.
        ASSERT_EQ(Call("OfferContract",
                       {Variant::Int(player), Variant::Int(3), Variant::Int(REVENUE_MAXSALARY),
                        Variant::Int(0)},
                       &answer),
                  sys::S_OK);
        EXPECT_EQ(answer.value, 2);
        CLeaguePlayerRecord p{};
        // This roster is built after the offer, so the record copied from it shows whether the
        // contract was really stored.
        CRoster roster(0);
        ASSERT_TRUE(roster.CopyRecord(roster.FindPlayer(player), &p));
        EXPECT_EQ(p.contractYears, 3);
        EXPECT_EQ(p.salary, REVENUE_MAXSALARY);
        // The same terms go to a player of team 1, so that only his team can be the reason for
        // S_FALSE.
        EXPECT_EQ(Call("OfferContract",
                       {Variant::Int(CRoster(1).GetPlayerIndex(3)), Variant::Int(3),
                        Variant::Int(REVENUE_MAXSALARY), Variant::Int(0)},
                       &answer),
                  sys::S_FALSE);
    }

    // The TV offer shown is the one signed on leaving.
    ASSERT_EQ(Call("EnterTVContract", {}), sys::S_OK);
    PageObject tv;
    tv.SetText("nValue", u"?");
    ASSERT_EQ(Call("GetTVContract", {Arg(&tv)}), sys::S_OK);
    EXPECT_NE(tv.Text("nValue"), u"?");
    ASSERT_EQ(Call("ExitTVContract", {}), sys::S_OK);
    EXPECT_EQ(Read(0).tvsi, 1);
    EXPECT_EQ(Call("GetTVContract", {Arg(&tv)}), sys::S_FALSE) << "no contract entered";

    // A free agent at the highest salary signs once; a player not on the
    // roster cannot be released.
    // Team 1 lets a forward go into the pool, team 2 a defenceman: the
    // free-agent grid lists them by its position filter.
    const std::int32_t agent = CRoster(1).GetPlayerIndex(20);
    std::int32_t defenceman = -1;
    {
        CRoster two(2);
        // Stops at the first player whose position is 3. If there were none, defenceman would stay
        // -1 and the release below would fail its ASSERT.
        for (int i = 0; i < two.GetPlayerCount() && defenceman < 0; ++i) {
            CLeaguePlayerRecord p{};
            if (two.CopyRecord(i, &p) && p.position == 3)
                defenceman = p.playerIndex;
        }
    }
    // Each team's own brain releases its player, since a release works only for a player on the
    // roster in question.
    for (auto [team, player] : {std::pair{1, agent}, std::pair{2, defenceman}}) {
        CGMBrain other;
        ASSERT_TRUE(other.Init(team));
        ASSERT_EQ(other.ReleaseToFreeAgent(player), GMBRAIN_RELEASED) << team;
    }
    testsupport::RecordingGrid grid;
    ASSERT_EQ(Call("InitFreeAgentGrid", {Variant::Int(1), Arg(&grid)}), sys::S_OK);
    EXPECT_EQ(grid.columns.size(), 22u) << "the skaters' columns";
    const struct {
        int filter;
        std::vector<std::int32_t> listed;
    } filters[] = {{1, {agent}}, {2, {defenceman}}, {3, {}}};
    // The same grid is filled again for each filter. An exact match each time therefore also shows
    // that a fill replaces the earlier rows: filter 2 must list the defenceman alone, not the
    // forward and him.
    for (const auto& f : filters) {
        ASSERT_EQ(Call("FillFreeAgentGrid", {Variant::Int(0), Variant::Int(f.filter), Arg(&grid)}),
                  sys::S_OK);
        std::vector<std::int32_t> listed;
        for (std::size_t r = 0; r < grid.rows.size(); ++r)
            listed.push_back(std::stoi(grid.rows[r][0].hidden));
        EXPECT_EQ(listed, f.listed) << f.filter;
    }
    // Filter 0 takes both released players, the ones that filters 1 and 2 listed apart.
    ASSERT_EQ(Call("FillFreeAgentGrid", {Variant::Int(0), Variant::Int(0), Arg(&grid)}), sys::S_OK);
    EXPECT_EQ(grid.rows.size(), 2u) << "every skater";
    EXPECT_EQ(Call("FillFreeAgentGrid", {Variant::Int(0), Variant::Int(0), Variant::Int(3)}),
              sys::S_FALSE)
        << "no grid";
    Variant result;
    // Both attempts return S_OK, so only the result tells them apart: 2 when the player signs, 0
    // when he is no longer in the pool.
    ASSERT_EQ(Call("SignFreeAgent",
                   {Variant::Int(agent), Variant::Int(2), Variant::Int(REVENUE_MAXSALARY)},
                   &result),
              sys::S_OK);
    EXPECT_EQ(result.value, 2);
    // FindPlayer gives the slot, which may be 0, or -1 for a player who is not on the roster.
    EXPECT_GE(CRoster(0).FindPlayer(agent), 0);
    ASSERT_EQ(Call("SignFreeAgent",
                   {Variant::Int(agent), Variant::Int(2), Variant::Int(REVENUE_MAXSALARY)},
                   &result),
              sys::S_OK);
    EXPECT_EQ(result.value, 0) << "no longer a free agent";
    // A player of team 1 is not the person's to release, so the call is refused and not carried
    // out for the other team.
    EXPECT_EQ(Call("ReleaseToFreeAgent", {Variant::Int(CRoster(1).GetPlayerIndex(1))}, &result),
              sys::S_FALSE);
    // Signing brought the team from 21 players to 22, so releasing the same player takes it back
    // to the size it started with.
    ASSERT_EQ(Call("ReleaseToFreeAgent", {Variant::Int(agent)}, &result), sys::S_OK);
    EXPECT_EQ(CRoster(0).FindPlayer(agent), -1);

    // A price from the page is stored; the projected revenue is the year's
    // revenue, not the profit.
    PageObject money;
    // The two prices go in with the call. A price above zero is stored, while zero leaves the
    // stored price alone and is overwritten on the page with it.
    money.SetInt("nSeasonPrice", 77);
    money.SetInt("nPlayoffPrice", 0);
    for (const char* name : {"nAverageAttendace", "nNextGameAttendance"})
        money.SetInt(name, -7);
    for (const char* name : {"nProjectedRevenue", "nYearlyRevenue", "nProjectedProfit"})
        money.SetText(name, u"?");
    // Read before the call, so that the check compares against the price as it stood.
    const std::int32_t playoffPrice = Read(0).tppl;
    ASSERT_EQ(Call("GetFinancial", {Arg(&money)}), sys::S_OK);
    EXPECT_EQ(Read(0).tpse, 77);
    EXPECT_EQ(Read(0).tppl, playoffPrice);
    EXPECT_EQ(money.props["nPlayoffPrice"].value, playoffPrice);
    EXPECT_NE(money.Text("nProjectedRevenue"), u"?");
    EXPECT_EQ(money.Text("nProjectedRevenue"), money.Text("nYearlyRevenue"));

    // The conference position of a team of the league; nothing for another.
    Variant place = Variant::Int(-7);
    ASSERT_EQ(Call("GetPositionInConference", {Variant::Int(4)}, &place), sys::S_OK);
    EXPECT_GE(place.value, 1);
    EXPECT_LE(place.value, 15);
    place = Variant::Int(-7);
    ASSERT_EQ(Call("GetPositionInConference", {Variant::Int(77)}, &place), sys::S_OK);
    EXPECT_EQ(place.value, -7);

    // A team without lines has them filled before it is rated.
    {
        // The lines are emptied in a block of their own, so this roster object is gone before the
        // manager rates the team.
        CRoster three(3);
        three.ClearAllLines();
        three.Refresh();
    }
    PageObject rated;
    for (const char* name :
         {"Overall", "Scoring", "Defense", "Checking", "Powerplay", "Goaltending"})
        rated.SetInt(name, -7);
    ASSERT_EQ(Call("GetTeamRatings", {Variant::Int(3), Arg(&rated)}), sys::S_OK);
    {
        // A new line builder looks at team 3 after the rating. It can find the lines ready only
        // because GetTeamRatings filled them, as they were emptied just above.
        CLineBuilder lines;
        lines.Init(3);
        EXPECT_EQ(lines.CheckLines(), ROSTER_STATUS_READY);
    }
    for (const char* name : {"Overall", "Scoring", "Goaltending"})
        EXPECT_GT(rated.props[name].value, 0) << name;

    // No games in the next fourteen days for a team outside the league.
    Variant opponent;
    ASSERT_EQ(Call("GetNextOpponent", {Variant::Int(77)}, &opponent), sys::S_OK);
    EXPECT_EQ(opponent.value, -1);
}

TEST_F(GMManager, TheRookieDraftStopsAtThePersonsTurnsAndRunsToTheEnd) {
    // The manager is in the office but has not entered the draft, so there is no pick to make.
    EXPECT_EQ(Call("AutoRookiePickOne", {}), sys::S_FALSE) << "no draft started";
    // The board of a round: before the draft its order, then the picks.
    PageObject element[30];
    PageObject info, board;
    board.SetInt("nNumTeams", -1);
    board.SetObject("aInfo", &info);
    // Each element starts with a team and a text that the call never gives, so that an element
    // left unwritten shows.
    for (int i = 0; i < 30; ++i) {
        element[i].SetInt("nTeam", -7);
        element[i].SetText("nPlayer", u"?");
        info.SetObject(std::to_string(i), &element[i]);
    }
    // Before any pick the board gives the order alone. The player's text must be written as empty,
    // which differs from the "?" it started with.
    ASSERT_EQ(Call("RookieDraftInfo", {Variant::Int(0), Arg(&board)}), sys::S_OK);
    EXPECT_EQ(board.props["nNumTeams"].value, 30);
    EXPECT_EQ(element[0].props["nTeam"].value, 29) << "the fewest points first";
    EXPECT_EQ(element[29].props["nTeam"].value, 0);
    EXPECT_EQ(element[29].Text("nPlayer"), u"");
    // Entering already runs the draft up to the person's first turn, so picks have been made
    // before the test asks for one.
    ASSERT_EQ(Call("EnterRookieDraft", {}), sys::S_OK);
    // The pointer is borrowed from the draft and is last read before ExitRookieDraft, which ends
    // the draft.
    const CRookieDraftBrain* brain = ROOKIEDRAFT_GetBrain();
    // Team 0 has the most wins: the 29 others pick first.
    EXPECT_EQ(brain->PicksMade(), 29);
    // Rounds count from 0, so the first one is still running here.
    EXPECT_EQ(Get("RookieDraftRound"), 0);
    // The class left, as the team's scouting (level 0) shows it: some
    // ratings hidden.
    testsupport::RecordingGrid grid;
    ASSERT_EQ(Call("InitRookieGrid", {Variant::Int(0), Arg(&grid)}), sys::S_OK);
    ASSERT_EQ(grid.columns.size(), 22u);
    ASSERT_EQ(Call("FillRookieGrid", {Variant::Int(0), Variant::Int(1), Arg(&grid)}), sys::S_OK);
    ASSERT_EQ(int(grid.rows.size()), ROOKIEDRAFT_GetListCount(ROOKIEDRAFT_SKATERS));
    int hidden = 0, shown = 0;
    // Columns 5 to 21 are the 17 rating cells of a row. A cell that is empty or outside 50 to 100
    // is counted on neither side, so the sum below would fall short of 17 per row.
    for (const auto& row : grid.rows)
        for (int c = 5; c < 22; ++c) {
            const std::string& text = row[std::size_t(c)].shown;
            if (text == "?")
                ++hidden;
            else if (!text.empty() && std::stoi(text) >= 50 && std::stoi(text) <= 100)
                ++shown;
        }
    EXPECT_GT(hidden, 0);
    EXPECT_GT(shown, 0);
    EXPECT_EQ(hidden + shown, int(grid.rows.size()) * 17) << "every cell a rating or hidden";
    // From 29 picks the person's own makes 30 and ends round 0. The 29 other teams then pick in
    // round 1, which gives 59, and the draft waits again.
    ASSERT_EQ(Call("AutoRookiePickOne", {}), sys::S_OK);
    EXPECT_EQ(brain->PicksMade(), 30 + 29) << "its pick, then the next round up to its turn";
    EXPECT_EQ(Get("RookieDraftRound"), 1);
    ASSERT_EQ(Call("RookieDraftInfo", {Variant::Int(0), Arg(&board)}), sys::S_OK);
    // The board of round 0 is full now. Element i holds team 29 - i, and its player reads as an
    // initial followed by ". " and the name.
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(element[i].props["nTeam"].value, 29 - i) << i;
        EXPECT_EQ(element[i].Text("nPlayer").substr(1, 2), u". ") << i;
    }
    // A refused signing must not use up the turn, so the count of picks stays at 59.
    EXPECT_EQ(Call("SignRookie", {Variant::Int(1), Variant::Int(-5)}), sys::S_FALSE)
        << "not a rookie of the class";
    EXPECT_EQ(brain->PicksMade(), 59);
    // Runs the remaining picks, the person's among them: 150 picks of 30 teams are five rounds.
    // The round then equals ROOKIEDRAFT_ROUNDS, one past the last valid round, and marks the end.
    ASSERT_EQ(Call("AutoRookieDraft", {}), sys::S_OK);
    EXPECT_EQ(Get("RookieDraftRound"), ROOKIEDRAFT_ROUNDS);
    EXPECT_EQ(brain->PicksMade(), 150);
    EXPECT_EQ(Call("AutoRookiePickOne", {}), sys::S_FALSE) << "the draft is over";
    ASSERT_EQ(Call("ExitRookieDraft", {}), sys::S_OK);
    EXPECT_FALSE(ROOKIEDRAFT_IsActive());
}

TEST_F(GMManager, TheRankingsListTheManagersRecordsAndTheProgressShowsTheOfficesBonus) {
    // The rankings: one row per manager in table order, each counter in its
    // column. One manager gets values apart from one another, so that two
    // columns swapped show.
    {
        CLeagueGMRecord row = Read(2);
        row.epts = 4321;
        row.ypts = 123;
        row.atte = 15432;
        row.win = 612;
        row.cups = 3;
        row.prof = -1500000;
        row.reve = 42000000;
        row.sala = 38000000;
        // The levels come out as 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, whose sum is the 13 expected in
        // column 10.
        for (int u = 0; u < 10; ++u)
            row.upgrades[u] = u % 4;
        ASSERT_TRUE(CLeagueGMInfoWriter().WriteGM(row));
    }
    testsupport::RecordingGrid rankings;
    ASSERT_EQ(Call("InitGMRankingsGrid", {Arg(&rankings)}), sys::S_OK);
    ASSERT_EQ(rankings.columns.size(), 14u);
    EXPECT_EQ(rankings.columns[12].header, "Raw Revenue - Do not display");
    EXPECT_NE(rankings.columns[1].sort, nullptr) << "by last name";
    ASSERT_EQ(Call("FillGMRankingsGrid", {Arg(&rankings)}), sys::S_OK);
    // The same table is read apart from the grid, and row i is compared with entry i, so the order
    // of the rows is checked along with their contents.
    CLeagueGMInfoReader managers;
    managers.ReadAllGMs(0);
    ASSERT_EQ(managers.Count(), 30);
    ASSERT_EQ(int(rankings.rows.size()), managers.Count());
    for (int i = 0; i < managers.Count(); ++i) {
        // This gm is a row of the table and hides the fixture's manager object inside the loop.
        CLeagueGMRecord gm{};
        managers.GetGM(i, &gm);
        CLeagueTeamRecord team{};
        CLeagueTeamInfoReader().ReadTeam(gm.index, &team);
        const auto& row = rankings.rows[std::size_t(i)];
        EXPECT_EQ(row[0].shown, team.shortName) << i;
        EXPECT_EQ(row[1].shown, std::string(gm.firstName) + " " + gm.lastName) << i;
        // Pairs a column with the field it must show. The 64-bit value holds fields of different
        // sizes, so one comparison of texts serves them all.
        const struct {
            std::size_t column;
            std::int64_t value;
        } numbers[] = {{2, gm.epts}, {3, gm.ypts},  {5, gm.atte},  {8, gm.win},
                       {9, gm.cups}, {11, gm.prof}, {12, gm.reve}, {13, gm.sala}};
        for (const auto& n : numbers)
            EXPECT_EQ(row[n.column].shown, std::to_string(n.value)) << i << " column " << n.column;
        if (gm.index == 2) {
            EXPECT_EQ(row[10].shown, "13") << "the ten levels added";
        }
    }
    EXPECT_EQ(Call("FillGMRankingsGrid", {Variant::Int(3)}), sys::S_FALSE) << "no grid";

    // The progress grid of the person's skaters: equipment and practice at
    // the top level, travel and workout at the bottom, no condition
    // penalty. The office's bonus per rating heads its column and is in
    // every player's cell: practice only at home, nothing on the potential.
    {
        CLeagueGMRecord row = Read(0);
        // Everything is cleared before two levels are raised, because levels left from the deal
        // would add bonuses of their own to the headers.
        std::fill(std::begin(row.upgrades), std::end(row.upgrades), 0);
        row.upgrades[5] = row.upgrades[8] = 9;
        row.endu = row.attr = 0;
        ASSERT_TRUE(CLeagueGMInfoWriter().WriteGM(row));
    }
    // The expected bonuses come from the tuning table at level 9, so the test still holds when the
    // table's numbers change.
    const int equipment = TUNE_upgradeEffects.equipment[9];
    const int practice = TUNE_upgradeEffects.practice[9];
    ASSERT_GT(equipment, 0);
    ASSERT_GT(practice, 0);
    // Were either of these not zero, the headers would hold more than equipment plus practice and
    // the sums below would not fit.
    ASSERT_EQ(TUNE_upgradeEffects.travel[0], 0);
    ASSERT_EQ(TUNE_upgradeEffects.workout[0], 0);
    // The numbers are places among the ratings. The ratings begin at column 7, so agility is
    // column 9, and the 19 of them end at column 25, with height at 26 and weight at 27.
    constexpr int kSpeed = 1, kAgility = 2, kPotential = 6;
    constexpr std::size_t kFirstRating = 7;
    testsupport::RecordingGrid home, away;
    for (auto [grid, isHome] : {std::pair{&home, 1}, std::pair{&away, 0}}) {
        ASSERT_EQ(Call("InitProgressGrid", {Variant::Int(isHome), Variant::Int(0), Arg(grid)}),
                  sys::S_OK);
        ASSERT_EQ(grid->columns.size(), 28u) << "19 skater ratings, height and weight";
        EXPECT_EQ(grid->columns[0].option, 1);
        EXPECT_NE(grid->columns[26].sort, nullptr) << "by height";
        const int bonus = isHome ? practice : 0;
        const auto& headers = grid->columns;
        // The tail has to stand as a word of its own at the end of the header, so the space before
        // it is part of the match.
        auto ends = [](const std::string& text, const std::string& tail) {
            return text.size() > tail.size() && text.ends_with(" " + tail);
        };
        // Agility carries the equipment bonus at home and away, with practice on top at home.
        // Speed gets practice alone, so its header away must still say "+0".
        EXPECT_TRUE(
            ends(headers[kFirstRating + kAgility].header, "+" + std::to_string(equipment + bonus)))
            << headers[kFirstRating + kAgility].header;
        EXPECT_TRUE(ends(headers[kFirstRating + kSpeed].header, "+" + std::to_string(bonus)))
            << headers[kFirstRating + kSpeed].header;
        EXPECT_EQ(headers[kFirstRating + kPotential].header.find_first_of("+-"), std::string::npos)
            << headers[kFirstRating + kPotential].header;
    }

    // A skater in mid range, whose ratings then change through a modifier.
    CRoster roster(0);
    int player = -1, at = -1;
    // Position 4 is left out because the grid lists skaters only. The limits of 10 and 30 keep the
    // rating away from the ends of its range, where a bonus or growth could be cut off and the
    // differences below would not be exact.
    for (int i = 0; i < roster.GetPlayerCount() && at < 0; ++i)
        if (roster.GetPosition(i) != 4 && roster.GetRating(i, kAgility, 1, 1) >= 10 &&
            roster.GetRating(i, kAgility, 1, 1) <= 30) {
            at = i;
            player = roster.GetPlayerIndex(i);
        }
    ASSERT_GE(at, 0);
    // Fills the grid, checks its size and numbering, and returns the chosen player's 19 ratings,
    // found by the index hidden in column 1. If he is not listed the result is empty, which the
    // ASSERT on the size catches after each call.
    auto cells = [&](testsupport::RecordingGrid& grid, int isHome) {
        EXPECT_EQ(Call("FillProgressGrid",
                       {Variant::Int(isHome), Variant::Int(0), Variant::Int(0), Arg(&grid)}),
                  sys::S_OK);
        EXPECT_EQ(grid.rows.size(), 19u) << "the team's skaters only";
        std::vector<int> ratings;
        for (std::size_t r = 0; r < grid.rows.size(); ++r) {
            const auto& row = grid.rows[r];
            EXPECT_EQ(row[0].shown, std::to_string(r + 1)) << "numbered";
            if (row[1].hidden == std::to_string(player))
                for (std::size_t c = kFirstRating; c < kFirstRating + 19; ++c)
                    ratings.push_back(std::stoi(row[c].shown));
        }
        return ratings;
    };
    const std::vector<int> before = cells(home, 1);
    ASSERT_EQ(before.size(), 19u);
    const std::vector<int> awayBefore = cells(away, 0);
    ASSERT_EQ(awayBefore.size(), 19u);
    // The two grids differ only in home and away, so subtracting one cell from the other cancels
    // the rating and equipment and leaves practice.
    for (int k : {kSpeed, kAgility})
        EXPECT_EQ(before[std::size_t(k)] - awayBefore[std::size_t(k)], practice) << k;
    EXPECT_EQ(before[kPotential], awayBefore[kPotential]);

    // Taken before the modifier is set, as the base for the growth.
    const int agility = roster.GetRating(at, kAgility, 1, 1);
    const int speed = roster.GetRating(at, kSpeed, 1, 1);
    roster.SetModifier(at, 0, 5); // the growth of speed and agility
    // The ratings must really have moved; otherwise the comparisons below would pass as 0 equal to
    // 0.
    ASSERT_GT(roster.GetRating(at, kAgility, 1, 1), agility);
    ASSERT_GT(roster.GetRating(at, kSpeed, 1, 1), speed);
    const std::vector<int> after = cells(home, 1);
    ASSERT_EQ(after.size(), 19u);
    // The bonus is the same before and after, so the cell must grow by exactly as much as the
    // roster's rating.
    EXPECT_EQ(after[kAgility] - before[kAgility], roster.GetRating(at, kAgility, 1, 1) - agility);
    EXPECT_EQ(after[kSpeed] - before[kSpeed], roster.GetRating(at, kSpeed, 1, 1) - speed);
    for (int value : after) {
        EXPECT_GE(value, 50);
        EXPECT_LE(value, 99);
    }

    // Refreshing renumbers the rows the page sorted.
    ASSERT_TRUE(home.Sort(1));
    ASSERT_EQ(Call("RefreshProgressGrid", {Variant::Int(0), Arg(&home)}), sys::S_OK);
    for (std::size_t r = 0; r < home.rows.size(); ++r)
        EXPECT_EQ(home.rows[r][0].shown, std::to_string(r + 1));
    EXPECT_EQ(Call("RefreshProgressGrid", {Variant::Int(0), Variant::Int(3)}), sys::S_FALSE);
}

} // namespace
