/*
 * Checks how a general manager's brain renews, releases and signs players and uses up draft picks.
 * The fixtures build a franchise with known contracts, ratings and free agents, with team 0 run by
 * the computer or by a person. A test then starts a brain for team 0, calls the operation, shuts
 * the brain down and reads the outcome back from the database through fresh readers. Where chance
 * plays a part, the random numbers are seeded first. Some tests tear the database down and build
 * it again between cases, because a call changes contracts and rosters for good.
 */
#include "cmn/league/holder.h"
#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leaguenews.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerookies.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leaguerosterwriter.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/leaguelogic/freeagentpool.h"
#include "cmn/leaguelogic/gmbrain.h"
#include "cmn/leaguelogic/leaguetuning.h"
#include "cmn/leaguelogic/revenuemodel.h"
#include "cmn/leaguelogic/roster.h"
#include "lib/platform/math/random.h"

#include "logic_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSalary = 1000000;

// A franchise whose team 0 holds `skaters` defencemen (rated 30) and
// `goalies` goalies, every one fit, dressed, born in 1975 and signed for
// three years at 1000000; then one more defenceman, undressed and rated
// `lastRating`, whose contract has expired. The players left over are free
// agents of the position, rated 30.
class Contracts : public LeagueLogicDb {
protected:
    Contracts() : LeagueLogicDb(42) {}
    void Team(int skaters, int goalies, bool cpu, int freeAgents = 0, int agentPosition = 3,
              int lastRating = 20) {
        // The one extra player is the defenceman whose contract has expired.
        const int n = skaters + goalies + 1 + freeAgents;
        std::vector<int> global;
        for (int k = 0; k < n; ++k) {
            // The order of creation is the layout the tests index by. With 19 skaters and 3
            // goalies, 0 to 18 are the signed defencemen, 19 to 21 the goalies, 22 the expired
            // defenceman, and 23 onwards the free agents.
            const bool goalie = k >= skaters && k < skaters + goalies;
            const bool agent = k > skaters + goalies;
            MakeCreatedPlayer(k,
                              goalie  ? 4
                              : agent ? agentPosition
                                      : 3,
                              k == skaters + goalies ? lastRating : 30);
            // The SQL text spells table and column names backwards: 'TBPC' is the table CPBT. The
            // year is stored as a distance from LEAGUE_BIRTHYEARBASE, so the base is taken off
            // 1975 first.
            ASSERT_EQ(Sql("update 'TBPC' set 'TBPC'.'RAEY' = %d2 where 'TBPC'.'XDNI' = %d4\n",
                          1975 - LEAGUE_BIRTHYEARBASE, k),
                      0u);
            global.push_back(2 + k);
        }
        // From here on league[k] is the league's index of the player created as k. The tests name
        // players by it and not by k itself.
        league = OpenSeasonWith(global, 4);
        for (int k = 0; k < n; ++k)
            Contract(league[k], k == skaters + goalies ? 0 : 3, kSalary);
        expiring = league[skaters + goalies];
        const std::vector<int> team(league.begin(), league.begin() + skaters + goalies + 1);
        std::vector<int> dressed(team.size(), 1);
        // The expired player comes last in the team and is the one left undressed.
        dressed.back() = 0;
        WriteRoster(0, team, dressed);
        // Agents are put into the pool one at a time, each through a newly loaded pool; Add
        // answers 0 when it has taken the player.
        for (int k = skaters + goalies + 1; k < n; ++k) {
            CFreeAgentPool pool;
            pool.Load();
            ASSERT_EQ(pool.Add(league[k]), 0);
        }
        season = LEAGUE_GetHolder()->GetSeason();
        LeagueTeamList& teams = season->Teams();
        // Team 1 is always a computer team; the cpu argument decides for team 0 alone.
        teams.count = 2;
        teams.teams[0] = 0;
        teams.teams[1] = 1;
        teams.cpu[0] = cpu ? 1 : 0;
        teams.cpu[1] = 1;
        // Empties the table that Insert and Rows call LDP_, so the pick tests count from zero.
        // Picks must therefore be added after Team, or they would be deleted here.
        ASSERT_EQ(Sql("delete from '_PDL'\n"), 0u);
    }
    // Writes the contract straight to the player's row, past any brain. Tests call it before a
    // brain's Init, so that the brain starts from the changed contract.
    static void Contract(int player, int years, int salary) {
        CLeagueContract c;
        c.player = player;
        c.years = years;
        c.salary = salary;
        CLeaguePlayerWriter().WriteContract(c);
    }
    // The player's contract years on team 0's roster; -1 when not on it.
    static int Years(int player) {
        // A new CRoster is read on each call, so the answer shows what is in the database and not
        // what a brain still holds. For a player who is not found CopyRecord fails, which gives
        // the -1.
        CRoster r(0);
        CLeaguePlayerRecord p{};
        return r.CopyRecord(r.FindPlayer(player), &p) ? p.contractYears : -1;
    }
    static int RosterCount() { return CRoster(0).GetPlayerCount(); }
    static bool FreeAgent(int player) {
        CFreeAgentPool pool;
        pool.Load();
        return pool.FindIndex(player) >= 0;
    }
    static CLeagueGMRecord GM() {
        CLeagueGMRecord gm{};
        EXPECT_EQ(CLeagueGMInfoReader().ReadGM(0, &gm), 0u);
        return gm;
    }
    // Adds up the salaries on the stored roster. The tests hold this sum against the GM record's
    // sala field to show that the payroll was booked along with the contracts.
    static std::int64_t RosterSalary() {
        CRoster r(0);
        std::int64_t sum = 0;
        for (int i = 0; i < r.GetPlayerCount(); ++i)
            sum += r.GetSalary(i);
        return sum;
    }
    // The type 3 news items of the player.
    std::vector<CLeagueNewsItem> Signings(int player) const {
        // The filter picks the news type and params[2] the player. In the items returned,
        // params[3] tells a signed free agent (0) from a drafted player's contract (1), and
        // params[4] holds the years.
        std::vector<CLeagueNewsItem> out;
        CLeagueNews* news = season->News();
        news->SetFilter(LNEWS_TYPE, 0, 3, 0, 0);
        for (int i = 0; i < news->FilteredCount(); ++i) {
            CLeagueNewsItem item{};
            if (news->GetItem(i, &item) && item.params[2] == player)
                out.push_back(item);
        }
        return out;
    }
    // Interest tuning low enough that every offer to the expiring player is
    // half his ask, which he always refuses.
    static void Unwanted() {
        // This changes the global tuning and not one brain, so it has to be done before the brain
        // weighs its offers.
        for (TuneContractCategory& c : TUNE_contractLogic.category)
            c.highPricedWhenSalaryLow = c.highPricedWhenSalaryHigh = -0.5f;
    }
    std::vector<int> league;
    // Set by Team, as is season below, which points at the holder's season and is not owned here.
    // Signings and SetPhase need Team to have run first.
    int expiring = -1;
    CLeagueSeason* season = nullptr;
};

} // namespace

TEST_F(Contracts, AComputerTeamKeepsARefusingSkaterOnlyWhenShortOfSignedSkaters) {
    // The count is of signed skaters besides the expired one, and it includes league[0] in his
    // last year. With 18 the refusing player is kept, with 19 he is let go.
    for (auto [skaters, kept] : {std::pair{18, true}, {19, false}}) {
        SCOPED_TRACE(skaters);
        // The test framework has already called SetUp once and will call TearDown once more at the
        // end, so tearing down first and setting up again keeps the calls in pairs and gives the
        // case a new database.
        TearDown();
        SetUp();
        Team(skaters, 3, true);
        Contract(league[0], 1, kSalary);
        Unwanted();
        RAND_Seed(1);
        CGMBrain brain;
        ASSERT_TRUE(brain.Init(0));
        brain.RenewContractsCpu();
        brain.Shutdown();
        // The renewal also takes a year off the running contracts: league[0] goes from 1 to 0 and
        // league[1] from 3 to 2. A contract that runs out this way is not handled until the next
        // renewal, so he stays on the team.
        EXPECT_EQ(Years(league[0]), 0) << "one year left: not renewed, now expired";
        EXPECT_EQ(Years(league[1]), 2);
        EXPECT_FALSE(FreeAgent(league[0]));
        if (kept) {
            EXPECT_GE(Years(expiring), 1) << "forced renewal at the full ask";
            EXPECT_LE(Years(expiring), 5);
            EXPECT_FALSE(FreeAgent(expiring));
        } else {
            EXPECT_EQ(Years(expiring), -1) << "released";
            EXPECT_TRUE(FreeAgent(expiring));
        }
        EXPECT_EQ(GM().sala, std::uint32_t(RosterSalary()));
    }
}

TEST_F(Contracts, AComputerTeamRenewsAWantedPlayerAtItsOffer) {
    Team(5, 3, true); // six defencemen: short of the minimum, interest above 1
    CRevenueModel revenue;
    revenue.Init();
    // The brain chooses the length of the contract, so the ask is noted for 1 to 5 years before it
    // runs; place 0 stays unused. The length found afterwards picks the ask to compare with.
    std::int32_t asks[6] = {};
    for (int years = 1; years <= 5; ++years)
        asks[years] = revenue.GetAsk(expiring, years, 0);
    RAND_Seed(7);
    CGMBrain brain;
    ASSERT_TRUE(brain.Init(0));
    brain.RenewContractsCpu();
    brain.Shutdown();
    EXPECT_GE(Years(expiring), 1);
    EXPECT_FALSE(FreeAgent(expiring));
    CRoster r(0);
    const std::int32_t ask = asks[Years(expiring)];
    // The first offer is 90 % of the ask, the second the ask; stored in tens.
    const std::int32_t salary = r.GetSalary(r.FindPlayer(expiring));
    // For an ask of 1234565 the two salaries allowed are 1234560 and 1111100, as 90 % is 1111108
    // before the cut to tens. The product is made in 64 bits because nine times an ask above
    // 238609294 would not fit in 32.
    EXPECT_TRUE(salary == ask / 10 * 10 || salary == std::int64_t(ask) * 9 / 10 / 10 * 10)
        << salary << " of " << ask;
}

TEST_F(Contracts, APersonsTeamLosesAnExpiredPlayerOnlyWhenItCanSpareHim) {
    // With himself, 19 able skaters let one go.
    for (auto [skaters, released] : {std::pair{17, false}, {18, true}}) {
        SCOPED_TRACE(skaters);
        TearDown();
        SetUp();
        Team(skaters, 3, false);
        // A salary unlike the team's usual 1000000 shows that the extra year is given at his own
        // pay.
        Contract(expiring, 0, 700000);
        CGMBrain brain;
        ASSERT_TRUE(brain.Init(0));
        brain.AdvanceContractYear();
        brain.Shutdown();
        EXPECT_EQ(Years(league[0]), 2);
        EXPECT_EQ(FreeAgent(expiring), released);
        if (released) {
            EXPECT_EQ(Years(expiring), -1);
        } else {
            EXPECT_EQ(Years(expiring), 1) << "a year at his salary";
            CRoster r(0);
            EXPECT_EQ(r.GetSalary(r.FindPlayer(expiring)), 700000);
        }
    }
}

TEST_F(Contracts, AutoSigningSignsEveryExpiredContractAndBooksThePayroll) {
    Team(19, 3, false);
    // A second expired contract, this time of a dressed player, shows that the signing does not
    // stop after one.
    Contract(league[1], 0, kSalary);
    RAND_Seed(3);
    CGMBrain brain;
    ASSERT_TRUE(brain.Init(0));
    brain.AutoSignAllUnsignedContracts();
    brain.Shutdown();
    for (int player : {expiring, league[1]}) {
        EXPECT_GE(Years(player), 1) << player;
        EXPECT_LE(Years(player), 2) << player;
    }
    EXPECT_EQ(GM().sala, std::uint32_t(RosterSalary()));
    // Of the 23 on the roster 21 kept their contracts of 1000000, which makes 21000000. The sum
    // must be above that, so the two new contracts add to the payroll.
    EXPECT_GT(RosterSalary(), 22 * std::int64_t(kSalary) - kSalary);
}

TEST_F(Contracts, ReleasingAPlayerAnswersWhyNot) {
    Team(19, 3, false);
    struct Case {
        int player;
        int code;
    };
    // 20 able skaters and 3 goalies: a skater goes; then a goalie goes, the
    // next would leave two; a stranger is not on the roster.
    const Case cases[] = {{league[0], GMBRAIN_RELEASED},       {league[19], GMBRAIN_RELEASED},
                          {league[20], GMBRAIN_TOOFEWGOALIES}, {league[1], GMBRAIN_RELEASED},
                          {league[2], GMBRAIN_TOOFEWSKATERS},  {999, GMBRAIN_NOTONROSTER}};
    // The order of the cases matters, since each works on the roster the one before left. The
    // skaters go from 20 to 19 and later to 18, where league[2] is refused; the goalies go from 3
    // to 2, where league[20] is refused. So 18 skaters and 2 goalies are the least a release may
    // leave.
    for (const Case& c : cases) {
        const int before = RosterCount();
        CGMBrain brain;
        ASSERT_TRUE(brain.Init(0));
        EXPECT_EQ(brain.ReleaseToFreeAgent(c.player), c.code) << c.player;
        brain.Shutdown();
        const bool released = c.code == GMBRAIN_RELEASED;
        // A refusal must leave the roster and the pool as they were, so the count, the pool and
        // the contract are all compared with the answer.
        EXPECT_EQ(RosterCount(), before - (released ? 1 : 0)) << c.player;
        EXPECT_EQ(FreeAgent(c.player), released) << c.player;
        EXPECT_EQ(Years(c.player) < 0, released || c.code == GMBRAIN_NOTONROSTER) << c.player;
    }
    // A brain of no team answers without touching anyone's rows.
    const CLeagueGMRecord gm = GM();
    CGMBrain stray;
    // After a failed Init the calls must still return without harm: league[3] is on team 0, yet
    // the stray brain answers that he is not on its roster, and his contract and team 0's payroll
    // stay the same.
    EXPECT_FALSE(stray.Init(99));
    EXPECT_EQ(stray.ReleaseToFreeAgent(league[3]), GMBRAIN_NOTONROSTER);
    stray.AutoSignUnsignedDraftPicks();
    EXPECT_EQ(Years(league[3]), 3);
    EXPECT_EQ(GM().sala, gm.sala);
    EXPECT_EQ(GM().sala, std::uint32_t(RosterSalary()));
}

TEST_F(Contracts, SigningAFreeAgentChargesAPersonsTeamAndPostsTheNews) {
    Team(19, 3, false, 1);
    const int agent = league.back();
    ASSERT_TRUE(FreeAgent(agent));
    CLeagueGMRecord gm = GM();
    // Expenses start 1000 below their limit, so charging for this signing has to run into the cap
    // and not go past it.
    gm.expe = GMBRAIN_MAXEXPENSES - 1000;
    gm.reve = 2000000000;
    ASSERT_TRUE(CLeagueGMInfoWriter().WriteGM(gm));
    CGMBrain brain;
    ASSERT_TRUE(brain.Init(0));
    // The offer of 60000000 is above REVENUE_MAXSALARY, so the signing succeeds but the salary
    // written is the maximum.
    EXPECT_TRUE(brain.SignFreeAgent(agent, 60000000, 4, true));
    brain.Shutdown();
    EXPECT_FALSE(FreeAgent(agent));
    EXPECT_EQ(Years(agent), 4);
    CRoster r(0);
    EXPECT_EQ(r.GetSalary(r.FindPlayer(agent)), REVENUE_MAXSALARY) << "capped";
    const CLeagueGMRecord after = GM();
    EXPECT_EQ(after.expe, GMBRAIN_MAXEXPENSES) << "capped";
    EXPECT_EQ(after.sala, std::uint32_t(RosterSalary()));
    EXPECT_GE(after.tpts, gm.tpts) << "a trade move";
    // A player who is no free agent is not signed away from his team.
    ASSERT_TRUE(brain.Init(0));
    EXPECT_FALSE(brain.SignFreeAgent(league[0], 1000, 2, true));
    brain.Shutdown();
    EXPECT_EQ(Years(league[0]), 3);
    const std::vector<CLeagueNewsItem> news = Signings(agent);
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0].params[0], 0);
    EXPECT_EQ(news[0].params[3], 0) << "a free agent";
    EXPECT_EQ(news[0].params[4], 4);
}

namespace {

// Team 0 owns two round-0 picks: rookies rated 10 and 25; team 1 owns a
// pick not used yet.
class DraftPicks : public Contracts {
protected:
    // Inserts a rookie with all ratings equal and returns his place in the rookie table.
    // InsertRookie does not hand that place back, so the table is searched by last name until a
    // read fails, which gives -1. The rating makes the name, so two rookies of one rating could
    // not be told apart.
    static int Rookie(int rating) {
        CLeaguePlayerRecord p{};
        std::snprintf(p.lastName, sizeof p.lastName, "Rookie%d", rating);
        p.position = 1;
        p.birthYear = 1985;
        p.birthMonth = 1;
        p.birthDay = 1;
        std::fill(std::begin(p.ratings), std::end(p.ratings), std::uint8_t(rating));
        EXPECT_TRUE(CLeagueRookieWriter().InsertRookie(&p));
        CLeagueRookieInfoReader reader;
        for (int i = 0;; ++i) {
            CLeaguePlayerRecord r{};
            if (!reader.ReadRookie(i, &r))
                return -1;
            if (std::string(r.lastName) == p.lastName)
                return i;
        }
    }
    void Picks() {
        weak = Rookie(10);
        good = Rookie(25);
        ASSERT_GE(weak, 0);
        ASSERT_GE(good, 0);
        CLeaguePlayerRecord r{};
        // The second insert could have moved the first rookie, so the place in weak is read again
        // to prove that it still leads to the one rated 10.
        ASSERT_TRUE(CLeagueRookieInfoReader().ReadRookie(weak, &r));
        ASSERT_EQ(r.ratings[LRAT_OVERALL], 10);
        ASSERT_EQ(
            Insert("LDP_", {{"INDX", 0}, {"TEAM", 0}, {"OWN_", 0}, {"ROUN", 0}, {"PLAY", weak}}),
            0u);
        // This pick has TEAM 1 but OWN_ 0, and it is the owner that counts: team 0 may use it.
        ASSERT_EQ(
            Insert("LDP_", {{"INDX", 1}, {"TEAM", 1}, {"OWN_", 0}, {"ROUN", 0}, {"PLAY", good}}),
            0u);
        // PLAY 255 marks a pick with no rookie chosen yet. It belongs to team 1 and must outlast
        // what team 0's brain does.
        ASSERT_EQ(
            Insert("LDP_", {{"INDX", 2}, {"TEAM", 1}, {"OWN_", 1}, {"ROUN", 1}, {"PLAY", 255}}),
            0u);
    }
    int weak = -1, good = -1;
};

} // namespace

TEST_F(DraftPicks, ARoundZeroPickIsSignedAndAWeakRookieDropped) {
    Team(19, 3, false);
    Picks();
    const int before = RosterCount();
    RAND_Seed(11);
    CGMBrain brain;
    ASSERT_TRUE(brain.Init(0));
    brain.AutoSignUnsignedDraftPicks();
    brain.Shutdown();
    EXPECT_EQ(RosterCount(), before + 1) << "round 0: the full ask is always accepted";
    EXPECT_EQ(Rows("LDP_"), 1) << "both picks used or dropped; another team's unused pick stays";
    CRoster r(0);
    // A newly signed player is added at the end of the roster, so the last place is the drafted
    // one.
    const int i = r.GetPlayerCount() - 1;
    CLeaguePlayerRecord p{};
    ASSERT_TRUE(r.CopyRecord(i, &p));
    EXPECT_STREQ(p.lastName, "Rookie25");
    EXPECT_EQ(p.rookie, 1);
    EXPECT_GE(p.contractYears, 1);
    EXPECT_LE(p.contractYears, 3);
    // The draft year is that of the coming season: in a season year of 2003 it would be 2004.
    EXPECT_EQ(p.draftYear, CLeagueSettingsReader().GetSeasonYear() + 1);
    EXPECT_GE(p.jersey, 1);
    // The signed rookie is looked up by the playerIndex on his roster record, as good is only his
    // place in the rookie table.
    const std::vector<CLeagueNewsItem> news = Signings(p.playerIndex);
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0].params[3], 1) << "a contract";
    EXPECT_EQ(GM().sala, std::uint32_t(RosterSalary()));
}

TEST_F(DraftPicks, AFullRosterOrAPersonsDropLeavesThePicksUnsigned) {
    // 36 skaters, 3 goalies and the expired player make 40, a full roster with no room for a pick.
    // The second case has room, but drops the picks instead of signing them.
    for (auto [skaters, drop] : {std::pair{36, false}, {19, true}}) {
        SCOPED_TRACE(skaters);
        TearDown();
        SetUp();
        Team(skaters, 3, false);
        Picks();
        const int before = RosterCount();
        RAND_Seed(11);
        CGMBrain brain;
        ASSERT_TRUE(brain.Init(0));
        if (drop)
            brain.DropUnsignedDraftPicks();
        else
            brain.AutoSignUnsignedDraftPicks();
        brain.Shutdown();
        EXPECT_EQ(RosterCount(), before);
        EXPECT_EQ(Rows("LDP_"), 1) << "team 0's picks gone; team 1's unused pick stays";
        CLeaguePlayerRecord r{};
        // Using up a pick does not remove the rookie it named; he can still be read from the
        // rookie table.
        EXPECT_TRUE(CLeagueRookieInfoReader().ReadRookie(good, &r)) << "the rookie stays unsigned";
    }
}

namespace {

// Computer GMs that always look at the market, in the regular season, and
// like cheap agents whatever else they are.
class FreeAgentMoves : public Contracts {
protected:
    // evaluateEvery is the chance in 100 that a GM looks at the market on a day: 0 is never and
    // 100 is always. The cheap interest is set for each money category and reason, so it holds
    // whatever the team's finances are.
    void Market(int evaluateEvery) {
        season->SetPhase(1);
        for (int k = 0; k < TUNE_MONEYCATEGORIES; ++k) {
            TUNE_contractLogic.category[k].evaluateEvery = std::int16_t(evaluateEvery);
            for (int c = 0; c < TUNE_INTEREST_REASONS; ++c)
                TUNE_contractLogic.interest[TUNE_INTEREST_CHEAP][k][c] = 2.0f;
        }
        // The agents' last contracts are cut to 100000, a tenth of what the others earn, which is
        // what makes them cheap. This relies on the members skaters and goalies being the numbers
        // given to Team.
        for (int k = skaters + goalies + 1; k < int(league.size()); ++k)
            Contract(league[k], 2, 100000);
    }
    // Plays one GM's day with a brain of its own, so the next Move starts from what this one
    // stored.
    void Move() {
        CGMBrain brain;
        ASSERT_TRUE(brain.Init(0));
        brain.MakeMove();
        brain.Shutdown();
    }
    int Signed() const {
        int n = 0;
        // An agent who was not signed is not on team 0's roster, so Years gives -1 and he is not
        // counted.
        for (int k = skaters + goalies + 1; k < int(league.size()); ++k)
            n += Years(league[k]) > 0;
        return n;
    }
    // Tests change these before they call Team, since Market and Signed work out from them where
    // the agents begin.
    int skaters = 19, goalies = 3;
};

} // namespace

TEST_F(FreeAgentMoves, AGMSignsAtMostTwoAgentsAndOnlyWhenItLooks) {
    Team(skaters, goalies, true, 3, 0); // three left wings; the team has none
    Market(0);
    RAND_Seed(5);
    Move();
    EXPECT_EQ(Signed(), 0) << "never looks";
    Market(100);
    Move();
    EXPECT_EQ(Signed(), 2) << "every agent accepts the full ask; two signings a day";
    // An agent is either in the pool or on the team, never both and never neither.
    for (int k = skaters + goalies + 1; k < int(league.size()); ++k)
        EXPECT_EQ(FreeAgent(league[k]), Years(league[k]) < 0);
    EXPECT_EQ(RosterCount(), skaters + goalies + 1 + 2);
    EXPECT_EQ(GM().sala, std::uint32_t(RosterSalary()));
}

TEST_F(FreeAgentMoves, AFullRosterReleasesAWeakUndressedPlayerFirst) {
    skaters = 36;
    // The roster starts full at 40, so a signing needs a release first. The last player, rated 10
    // and undressed, can go; the others are rated 30, so the second agent finds no place.
    Team(skaters, goalies, true, 2, 3, 10); // 40 players; the last rated 10
    Market(100);
    RAND_Seed(9);
    Move();
    EXPECT_EQ(Signed(), 1) << "only one player rated below 20 to let go";
    EXPECT_EQ(Years(expiring), -1);
    EXPECT_TRUE(FreeAgent(expiring));
    EXPECT_EQ(RosterCount(), 40);
}

TEST_F(FreeAgentMoves, AGMMovesForAReason) {
    Team(skaters, goalies, true);
    for (TuneContractCategory& c : TUNE_contractLogic.category) {
        c.evaluateEvery = 100;
        // The limits are shares: with 1000 for the other teams, expenses of 3000 are over the
        // limit and 1400 are not, while revenues of 0 are too low and 700 are not.
        c.expensesTooMuch = 0.5f;
        c.revenuesTooLow = 0.5f;
    }
    struct Case {
        int phase, ownExpenses, ownRevenues, reason;
    };
    const Case cases[] = {
        {0, 1000, 1000, -1},
        {1, 1000, 1000, TUNE_REASON_TEAM_SUCKS}, // no points yet
        {0, 3000, 1000, TUNE_REASON_COSTS_HIGH},
        {0, 1400, 1000, -1}, // 36 % above the average
        {0, 1000, 0, TUNE_REASON_REVENUES_LOW},
        {0, 1000, 700, -1},
    };
    for (const Case& c : cases) {
        // The money cases run in phase 0, where an even budget gives no reason at all. In phase 1
        // the team's lack of points already gives one, which would hide them.
        season->SetPhase(c.phase);
        // The records of all 30 teams are written for each case, so no figure from the case before
        // remains in the comparison.
        for (int t = 0; t < 30; ++t) {
            CLeagueGMRecord gm{};
            ASSERT_EQ(CLeagueGMInfoReader().ReadGM(t, &gm), 0u);
            gm.expe = t == 0 ? c.ownExpenses : 1000;
            gm.reve = t == 0 ? c.ownRevenues : 1000;
            ASSERT_TRUE(CLeagueGMInfoWriter().WriteGM(gm));
        }
        CGMBrain brain;
        ASSERT_TRUE(brain.Init(0));
        EXPECT_EQ(brain.ChooseMoveReason(), c.reason) << c.ownExpenses << " " << c.ownRevenues;
    }
    // A quarter of the days at 25 out of 100.
    season->SetPhase(1);
    for (TuneContractCategory& c : TUNE_contractLogic.category)
        c.evaluateEvery = 25;
    RAND_Seed(17);
    CGMBrain brain;
    ASSERT_TRUE(brain.Init(0));
    // In phase 1 the team has its reason from the standings, so only the chance to look decides.
    // 400 days at 25 in 100 should give about 100 moves, and the bounds leave 40 on either side
    // for chance.
    int moves = 0;
    for (int day = 0; day < 400; ++day)
        moves += brain.ChooseMoveReason() >= 0;
    EXPECT_GT(moves, 60);
    EXPECT_LT(moves, 140);
}

TEST_F(FreeAgentMoves, InterestOfAHalfOffersEightyFivePercentOfTheAskAndLessNothing) {
    // Left wings the team lacks (0.4), created (-0.2), cheap: 0.28 or 0.3.
    for (auto [cheap, offers] : {std::pair{0.28f, false}, {0.3f, true}}) {
        SCOPED_TRACE(cheap);
        TearDown();
        SetUp();
        Team(skaters, goalies, true, 3, 0);
        Market(100);
        // Market has just set the cheap interest to 2, so the value under test must be written
        // after it. The sums are 0.4 - 0.2 + 0.28 = 0.48, which brings no offer, and 0.5 with 0.3,
        // which does.
        for (int k = 0; k < TUNE_MONEYCATEGORIES; ++k)
            for (int c = 0; c < TUNE_INTEREST_REASONS; ++c)
                TUNE_contractLogic.interest[TUNE_INTEREST_CHEAP][k][c] = cheap;
        CRevenueModel revenue;
        revenue.Init();
        // Asks are kept by agent and contract length, and are taken while the agents are still
        // free.
        std::int32_t asks[3][6] = {};
        for (int a = 0; a < 3; ++a)
            for (int years = 1; years <= 5; ++years)
                asks[a][years] = revenue.GetAsk(league[skaters + goalies + 1 + a], years, 0);
        // An agent may refuse the first, lower offer, so twenty days with different seeds give the
        // GM time to make the better one.
        for (std::uint32_t day = 1; day <= 20; ++day) {
            RAND_Seed(day);
            Move();
        }
        EXPECT_EQ(Signed() > 0, offers);
        CRoster r(0);
        for (int a = 0; a < 3; ++a) {
            const int i = r.FindPlayer(league[skaters + goalies + 1 + a]);
            // An agent nobody signed has no salary to check.
            if (i < 0)
                continue;
            CLeaguePlayerRecord p{};
            ASSERT_TRUE(r.CopyRecord(i, &p));
            // 90 % of 85 % is always refused; 85 % of the ask is taken.
            EXPECT_EQ(p.salary, std::int32_t(double(asks[a][p.contractYears]) * 0.85) / 10 * 10);
        }
    }
}
