/*
 * Runs the trade manager against a small two-team league and checks its verdicts and the state it
 * leaves behind. The fixture writes players, contracts, rosters and draft picks, then tests fill
 * the shared current offer and hand it to the manager for evaluation, a roster check or a full
 * proposal. Answers to a pending offer travel through the application message queue instead.
 * Results are read back through newly built rosters, the pick reader, the season's news and raw
 * table images. Tests that depend on chance seed the random generator first, so a draw can be
 * known in advance.
 */
#include "cmn/league/holder.h"
#include "cmn/league/leaguecontracts.h"
#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leaguelogicapi.h"
#include "cmn/league/leaguenews.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leaguerosterwriter.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/leaguelogic/leaguelogicinstall.h"
#include "cmn/leaguelogic/leaguetuning.h"
#include "cmn/leaguelogic/roster.h"
#include "cmn/leaguelogic/trademanager.h"
#include "cmn/shell/appmsgqueue.h"
#include "lib/platform/math/random.h"

#include "logic_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One more than the eighteen skaters a team must keep, so a single trade can land exactly on the
// limit or just below it.
constexpr int kSkaters = 19;

// A franchise of two teams. Team 0 (a person's): 19 dressed skaters rated
// 20..38 and two goalies rated 30 and 24; team 1 (the computer's): 19
// dressed skaters rated 20..38 and three goalies rated 30, 26 and 22. Every
// player earns 1000000. Each team owns its own picks of rounds 1 and 5
// (ROUN 0 and 4); team 0 also owns team 1's round-3 pick, used in a draft.
class Trades : public LeagueLogicDb {
protected:
    // 2 * 19 skaters plus 2 + 3 goalies makes 43 players, the total that later tests expect the
    // two rosters to keep.
    Trades() : LeagueLogicDb(2 * kSkaters + 5) {}
    void SetUp() override {
        LeagueLogicDb::SetUp();
        LEAGUELOGIC_Install();
        std::vector<int> global;
        int id = 0;
        // The -1 ends team 0's row. The goalie loop tests it before advancing id, so team 0 takes
        // ids 0..20 and team 1 ids 21..42.
        const int goalies[2][3] = {{30, 24, -1}, {30, 26, 22}};
        for (int t = 0; t < 2; ++t) {
            for (int k = 0; k < kSkaters; ++k, ++id) {
                // k % 4 spreads the skaters over positions 0..3 and leaves position 4 to the
                // goalies, which is how WithOverall tells them apart.
                MakeCreatedPlayer(id, k % 4, 20 + k);
                global.push_back(2 + id);
            }
            for (int g = 0; g < 3 && goalies[t][g] >= 0; ++g, ++id) {
                MakeCreatedPlayer(id, 4, goalies[t][g]);
                global.push_back(2 + id);
            }
        }
        // The slices below rely on the returned indices keeping the order of the list passed in:
        // team 0's 21 players, then team 1's 22.
        league = OpenSeasonWith(global, 4);
        for (int p : league) {
            CLeagueContract c;
            c.player = p;
            c.years = 2;
            c.salary = 1000000;
            CLeaguePlayerWriter().WriteContract(c);
        }
        const std::vector<int> team0(league.begin(), league.begin() + kSkaters + 2);
        const std::vector<int> team1(league.begin() + kSkaters + 2, league.end());
        WriteRoster(0, team0, std::vector<int>(team0.size(), 1));
        WriteRoster(1, team1, std::vector<int>(team1.size(), 1));
        // Existing picks go first, so the five rows below are the whole pick table. The statement
        // spells the table's four letters in reverse of the Insert call.
        ASSERT_EQ(Sql("delete from '_PDL'\n"), 0u);
        // The columns are index, original team, owner, round and drafted player. The last row has
        // different team and owner, and it names a player where the open picks hold 255.
        const int picks[][5] = {
            {0, 0, 0, 0, 255}, {1, 0, 0, 4, 255},       {2, 1, 1, 0, 255},
            {3, 1, 1, 4, 255}, {4, 1, 0, 2, league[0]}, // used in a draft, now owned by team 0
        };
        for (const auto& p : picks)
            ASSERT_EQ(Insert("LDP_", {{"INDX", p[0]},
                                      {"TEAM", p[1]},
                                      {"OWN_", p[2]},
                                      {"ROUN", p[3]},
                                      {"PLAY", p[4]}}),
                      0u);
        // The cpu flags decide who answers an offer: team 0 belongs to a person, team 1 to the
        // computer. The last test changes them to reach the other cases.
        season = LEAGUE_GetHolder()->GetSeason();
        LeagueTeamList& teams = season->Teams();
        teams.count = 2;
        teams.teams[0] = 0;
        teams.teams[1] = 1;
        teams.cpu[0] = 0;
        teams.cpu[1] = 1;
        // Tests overwrite TUNE_trading directly, so the tables are reset here to keep one test's
        // values out of the next.
        TUNE_ResetTables();
        manager = TRADE_GetManager();
        ASSERT_NE(manager, nullptr);
    }
    // Undoes SetUp in reverse: the manager and the installed logic go while the base fixture is
    // still up.
    void TearDown() override {
        TRADE_DestroyManager();
        LEAGUE_SetLogic(nullptr);
        LeagueLogicDb::TearDown();
    }
    // An offer between the teams: each side's players by roster index, and
    // its picks as (team, round).
    void Offer(std::vector<int> give0, std::vector<std::pair<int, int>> picks0,
               std::vector<int> give1, std::vector<std::pair<int, int>> picks1 = {}) {
        // Items are packed from slot 0 on each side, players before picks, so one player and one
        // pick land in items 0 and 1. Reset clears what the previous offer left, and
        // FillItemDetails comes last because it works on the items just set.
        manager->SetTeams(0, 1);
        CTradeOffer& o = TRADE_CurrentOffer();
        o.Reset();
        o.teams[0] = 0;
        o.teams[1] = 1;
        const std::vector<int>* players[2] = {&give0, &give1};
        const std::vector<std::pair<int, int>>* picks[2] = {&picks0, &picks1};
        for (int s = 0; s < 2; ++s) {
            int k = 0;
            for (int r : *players[s])
                o.Item(s, k++).SetPlayer(r);
            for (auto [team, round] : *picks[s])
                o.Item(s, k++).SetPick(team, round);
        }
        manager->FillItemDetails();
    }
    // The roster index of the team's player with the adjusted overall, or -1.
    static int WithOverall(int team, int overall, bool goalie = false) {
        // The adjusted overall is not the rating given in SetUp: the goalie rated 30 has 31, and
        // tests ask for a 40 although no skater is rated above 38. The first match wins, and
        // goalies are skipped unless asked for, so a goalie with the same overall can't be taken
        // for a skater.
        CRoster r(team);
        for (int i = 0; i < r.GetPlayerCount(); ++i)
            if (r.GetAdjustedOverall(i) == overall && (r.GetPosition(i) == 4) == goalie)
                return i;
        return -1;
    }
    static int Owner(int team, int round) {
        CLeagueDraftPick p{};
        // Read through the league's own reader rather than the offer, so the answer shows what a
        // trade stored.
        CLeagueRosterInfoReader().ReadDraftPick(team, round, &p);
        return p.owner;
    }

    // Player indices within the league, not roster indices; a player keeps this index when he
    // changes teams.
    std::vector<int> league;
    CLeagueSeason* season = nullptr;
    // Obtained at the end of SetUp and released through TRADE_DestroyManager, so the fixture never
    // deletes it.
    CTradeManager* manager = nullptr;
};

// A draw the evaluation will make next, from a seed.
int NextDraw(std::uint32_t seed, int range) {
    RAND_Seed(seed);
    const int r = RAND_Next() % range;
    // Seeding again rewinds the generator, so the code under test draws the same value that was
    // just looked at.
    RAND_Seed(seed);
    return r;
}

int TeamSize(int team) {
    // A new roster is built for each call, so the count reflects what was saved, not a roster a
    // test still holds.
    return CRoster(team).GetPlayerCount();
}

TEST_F(Trades, AFirstGoalieCountsATenthMoreAndPicksAreWorthTheirRoundAndSlot) {
    {
        CRoster r(0);
        // Goalies follow the 19 skaters, so roster index 19 is the one rated 30. The change has to
        // be saved before rosters built later can show it.
        r.AddToLine(16, 0, kSkaters); // the 30-rated goalie starts
        ASSERT_TRUE(r.Save());
    }
    const int starter = kSkaters, backup = kSkaters + 1;
    ASSERT_EQ(CRoster(0).GetAdjustedOverall(starter), 31);
    // With no influence from this setting, the verdict turns exactly at equal values and the
    // tables can test one point either side.
    TUNE_trading.offerInfluence = 0;
    // Team 1 judges its skater against what team 0 gives (the offer's
    // slack flag set, so only the values count): F = received - given.
    const struct {
        // Each pair brackets the limit. The backup's pair also shows that he gets no bonus: a
        // tenth on top of 25 would bring him to 27, and the 26 would be accepted.
        int give0;
        int overall1; // the skater team 1 gives
        int verdict;
    } goalies[] = {
        {starter, 34, TRADE_OK}, // 31 + 3 = 34
        {starter, 35, TRADE_REFUSED},
        {backup, 25, TRADE_OK},
        {backup, 26, TRADE_REFUSED},
    };
    for (const auto& c : goalies) {
        const int give1 = WithOverall(1, c.overall1);
        ASSERT_GE(give1, 0) << c.overall1;
        Offer({c.give0}, {}, {give1});
        EXPECT_EQ(manager->Evaluate(1, true), c.verdict) << c.give0 << " for " << c.overall1;
    }

    // Pick values: best value - the round's reduction at the slot - 50.
    const struct {
        // The second pair leaves out the reduction: 80 - 0 - 50 = 30, which pays for a 30 but not
        // for a 31.
        int best, reduction, round, overall0, verdict;
    } picks[] = {
        {92, 20, 4, 22, TRADE_OK}, // a fifth-round pick: 92 - 20 - 50
        {92, 20, 4, 23, TRADE_REFUSED},
        {80, 0, 0, 30, TRADE_OK},
        {80, 0, 0, 31, TRADE_REFUSED},
    };
    for (const auto& c : picks) {
        TUNE_trading.bestValue = c.best;
        // The same reduction goes into all thirty slots, so the result doesn't depend on which
        // slot team 1's pick falls in.
        for (int slot = 0; slot < 30; ++slot)
            TUNE_trading.rounds[c.round][slot] = c.reduction;
        // Here team 1 gives the pick and team 0 a skater, so side 0 is the one that judges the
        // pick's value.
        Offer({WithOverall(0, c.overall0)}, {}, {}, {{1, c.round}});
        EXPECT_EQ(manager->Evaluate(0, false), c.verdict)
            << "round " << c.round << " against " << c.overall0;
    }
}

TEST_F(Trades, UnevenOrPlayerlessOffersAreRefusedAndTheLargerSideGetsFive) {
    // One item against three: refused whatever the values, with no draw.
    Offer({WithOverall(0, 21)}, {}, {WithOverall(1, 40), WithOverall(1, 39), WithOverall(1, 38)});
    // A range of 32768 keeps the drawn value whole, so it can be compared with RAND_Next directly.
    // Had the evaluation drawn even once, the next value would be the second of the sequence.
    const int first = NextDraw(11, 32768);
    EXPECT_EQ(manager->Evaluate(0, true), TRADE_REFUSED);
    EXPECT_EQ(RAND_Next(), first) << "nothing was drawn";
    // Picks only on both sides.
    Offer({}, {{0, 0}}, {}, {{1, 0}});
    EXPECT_EQ(manager->Evaluate(0, true), TRADE_REFUSED);
    EXPECT_EQ(manager->Evaluate(1, true), TRADE_REFUSED);

    // Three (25, 26, 27: average 26) against two (21 and x): the person's
    // team 0 gets 5 for the extra item; team 1's two count as their best.
    TUNE_trading.offerInfluence = 0;
    const std::uint32_t seed = 5;
    // r is 0 or 1 and stands for the evaluation's own draw, which is added to what team 1
    // receives.
    const int r = NextDraw(seed, 2);
    // With r = 0, team 1 receives 26 + 5 = 31, so giving a best of 31 is accepted and 32 is
    // refused; with r = 1 both limits move up by one.
    for (auto [best, verdict] : {std::pair{26 + 5 + r, TRADE_OK}, {27 + 5 + r, TRADE_REFUSED}}) {
        Offer({WithOverall(0, 25), WithOverall(0, 26), WithOverall(0, 27)}, {},
              {WithOverall(1, 21), WithOverall(1, best)});
        // Seeded after the offer is built, so the evaluation's first draw is the r computed above.
        RAND_Seed(seed);
        EXPECT_EQ(manager->Evaluate(1, true), verdict) << "best " << best;
    }
}

TEST_F(Trades, RosterLimitsKeepEighteenFitSkatersAndTwoGoalies) {
    const int goalie0 = kSkaters, goalie1 = kSkaters;
    // The last case sits on both limits at once: team 0 keeps 19 - 1 = 18 skaters and team 1 keeps
    // 3 - 1 = 2 goalies.
    const struct {
        std::vector<int> give0, give1;
        int code;
    } cases[] = {
        {{0, 1}, {0}, TRADE_OK},                  // 19 - 2 + 1 = 18 fit skaters
        {{0, 1}, {goalie1}, TRADE_TOOFEWSKATERS}, // 17
        {{goalie0}, {0}, TRADE_TOOFEWGOALIES},    // team 0 would keep one goalie
        {{0}, {goalie1}, TRADE_OK},               // team 1 keeps two of three
    };
    for (const auto& c : cases) {
        Offer(c.give0, {}, c.give1);
        EXPECT_EQ(manager->CheckRosterLimits(), c.code);
    }
}

TEST_F(Trades, AProposalNamingAnythingTwiceOrNotHeldIsRefused) {
    // Players 3 and 2 are the ordinary part of these offers, so the named fault is what gets them
    // refused. Team 0 does own the pick (1, 2), which leaves its use in a draft as the reason.
    const struct {
        const char* what;
        std::vector<int> give0;
        std::vector<std::pair<int, int>> picks0;
        std::vector<int> give1;
    } bad[] = {
        {"the same player twice", {3, 3}, {}, {2}},
        {"a player past the roster", {40}, {}, {2}},
        {"a pick used in a draft", {3}, {{1, 2}}, {2}},
        {"a pick of the other team", {3}, {{1, 0}}, {2}},
        {"the same pick twice", {3}, {{0, 0}, {0, 0}}, {2}},
    };
    // Comparing the whole table catches a trade that moved one side before it was refused.
    const std::vector<std::uint8_t> rosters = Image("LROS");
    for (const auto& c : bad) {
        Offer(c.give0, c.picks0, c.give1);
        EXPECT_EQ(manager->ProposeTrade(), TRADE_REFUSED) << c.what;
    }
    EXPECT_EQ(Image("LROS"), rosters) << "nothing moved";
    EXPECT_EQ(Owner(0, 0), 0);
}

TEST_F(Trades, AnAcceptedProposalMovesPlayersAndPicksAndMakesNews) {
    const int star = WithOverall(0, 40), rookie = WithOverall(1, 21);
    // Roster positions shift when players move, so the players are followed by their league index,
    // taken before the trade.
    const std::int32_t starIndex = CRoster(0).GetPlayerIndex(star);
    const std::int32_t rookieIndex = CRoster(1).GetPlayerIndex(rookie);
    const int news = season->News()->Count();
    Offer({star}, {{0, 0}}, {rookie});
    ASSERT_EQ(manager->ProposeTrade(), TRADE_OK);
    // The manager's rosters are dropped before the checks build their own from the saved data.
    manager->DeleteRosters();
    EXPECT_EQ(TeamSize(0), 21 - 1 + 1);
    EXPECT_EQ(TeamSize(1), 22 + 1 - 1);
    EXPECT_EQ(CRoster(0).FindPlayer(starIndex), -1);
    EXPECT_GE(CRoster(1).FindPlayer(starIndex), 0);
    EXPECT_GE(CRoster(0).FindPlayer(rookieIndex), 0);
    EXPECT_EQ(Owner(0, 0), 1);
    for (int t : {0, 1}) {
        CRoster r(t);
        // Comparing all pairs shows that a newcomer whose number was already worn doesn't end up
        // sharing it.
        for (int i = 0; i < r.GetPlayerCount(); ++i)
            for (int j = i + 1; j < r.GetPlayerCount(); ++j)
                EXPECT_NE(r.GetJerseyNumber(i), r.GetJerseyNumber(j)) << "team " << t;
    }
    ASSERT_EQ(season->News()->Count(), news + 1);
    CLeagueNewsItem item{};
    // The filter must be set first, because GetItem counts within the filtered list; its last
    // entry is the newest item.
    season->News()->SetFilter(LNEWS_ALL, 0, 0, 0, 0);
    ASSERT_TRUE(season->News()->GetItem(season->News()->FilteredCount() - 1, &item));
    EXPECT_EQ(item.type, 5);
    // The star is in parameter 2 and the rookie in parameter 8, both as league indices, not as
    // roster positions.
    const std::int16_t expected[8] = {0, 1, std::int16_t(starIndex), 0, 0, 1, 2, 0};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(item.params[k], expected[k]) << k;
    EXPECT_EQ(item.params[8], rookieIndex);
    EXPECT_EQ(item.params[11], 1);
}

TEST_F(Trades, AnAcceptedOfferIsCarriedOutOnceAndAStaleOneIsDropped) {
    const int star = WithOverall(0, 40);
    const std::int32_t starIndex = CRoster(0).GetPlayerIndex(star);
    Offer({star}, {}, {WithOverall(1, 21)});
    // Puts the offer where one waiting for the person's answer is kept. The next Offer call
    // rewrites only the current offer, so this copy still names the star.
    TRADE_PendingOffer() = TRADE_CurrentOffer();
    manager->DeleteRosters();
    // The star leaves team 0 before the person answers.
    Offer({star}, {}, {WithOverall(1, 22)});
    ASSERT_EQ(manager->ProposeTrade(), TRADE_OK);
    manager->DeleteRosters();
    // Taken after the star's trade, so a difference later could come only from the answer to the
    // stale offer.
    const std::vector<std::uint8_t> rosters = Image("LROS");
    // The checks follow straight after Post, so the message has to be handled within the call.
    APP_GetMessageQueue()->Post(TRADE_MSG_ACCEPT, true);
    EXPECT_EQ(Image("LROS"), rosters) << "the stale offer changed nothing";

    // A fresh offer goes through once, however often the answer comes.
    const int other = WithOverall(0, 39);
    const std::int32_t otherIndex = CRoster(0).GetPlayerIndex(other);
    Offer({other}, {}, {WithOverall(1, 23)});
    TRADE_PendingOffer() = TRADE_CurrentOffer();
    manager->DeleteRosters();
    APP_GetMessageQueue()->Post(TRADE_MSG_ACCEPT, true);
    // The second answer must find nothing left to carry out; the total of 43 below shows that no
    // player was lost or doubled.
    APP_GetMessageQueue()->Post(TRADE_MSG_ACCEPT, true);
    EXPECT_EQ(CRoster(0).FindPlayer(otherIndex), -1);
    EXPECT_GE(CRoster(1).FindPlayer(otherIndex), 0);
    EXPECT_GE(CRoster(1).FindPlayer(starIndex), 0);
    EXPECT_EQ(TeamSize(0) + TeamSize(1), 43);
}

TEST_F(Trades, ComputerAttemptsOfferToThePersonOrTradeAmongThemselves) {
    // Team 1 is the only computer team: every offer goes to team 0 as a
    // pending offer, and nothing moves until the person answers.
    const std::vector<std::uint8_t> rosters = Image("LROS");
    int offered = 0;
    // An attempt may end without an offer, so many seeds are tried and at least one must succeed.
    // The pending offer is cleared each time so that an earlier one can't pass for the new one.
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        RAND_Seed(seed);
        TRADE_PendingOffer().Reset();
        const int code = TRADE_TryCpuTrade(season);
        if (code == TRADE_OK) {
            ++offered;
            const CTradeOffer& o = TRADE_PendingOffer();
            // The computer team that makes the offer takes side 0, and the person's team side 1.
            EXPECT_EQ(o.teams[0], 1);
            EXPECT_EQ(o.teams[1], 0);
            int counts[2] = {};
            for (int s = 0; s < 2; ++s)
                for (int k = 0; k < TRADE_SIDEITEMS; ++k)
                    counts[s] += !o.Item(s, k).IsEmpty();
            EXPECT_EQ(counts[0], counts[1]) << "the same number of items each way";
        }
    }
    EXPECT_GT(offered, 0);
    EXPECT_EQ(Image("LROS"), rosters);
    EXPECT_EQ(ROSTER_BlockCount(), 0) << "an attempt releases its rosters";

    // Two computer teams trade outright; a league of people's teams tries nothing.
    season->Teams().cpu[0] = 1;
    int traded = 0;
    for (std::uint32_t seed = 1; seed <= 60 && traded == 0; ++seed) {
        RAND_Seed(seed);
        const int news = season->News()->Count();
        // TRADE_OK alone doesn't prove a trade, since it is also returned when there is no
        // computer team, as checked below. One more news item does.
        if (TRADE_TryCpuTrade(season) == TRADE_OK)
            traded += season->News()->Count() == news + 1;
    }
    EXPECT_EQ(traded, 1);
    EXPECT_EQ(TeamSize(0) + TeamSize(1), 43);
    season->Teams().cpu[0] = season->Teams().cpu[1] = 0;
    const int first = NextDraw(3, 32768);
    EXPECT_EQ(TRADE_TryCpuTrade(season), TRADE_OK);
    EXPECT_EQ(RAND_Next(), first) << "no computer team: no draw";
}

} // namespace
