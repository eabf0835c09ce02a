/*
 * Runs the yearly rookie draft on a full franchise: order, picks, scouting, the person's own
 * choice and the signing grid. SetUp creates the season and adds standings; the draft brain is
 * inactive until Reset loads the picks, the order and the class. Drafting acts for the team in
 * teamOnClock, which the tests set by hand. A rookie's draft position is stored as he is taken,
 * while the pick table and the news are checked after ExitDraft.
 */
#include "cmn/league/holder.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leaguelinepreparer.h"
#include "cmn/league/leaguelogicapi.h"
#include "cmn/league/leaguenews.h"
#include "cmn/league/leaguerookies.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leagueseason.h"
#include "cmn/leaguelogic/leaguelogicinstall.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "cmn/leaguelogic/negotiationstatsbrain.h"
#include "cmn/leaguelogic/rookiedraft.h"
#include "cmn/leaguelogic/rookiegen.h"
#include "cmn/leaguelogic/roster.h"
#include "lib/platform/math/random.h"
#include "lib/platform/threads/joblist.h"
#include "seasonrun/seasonrun.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <vector>

namespace {

// A franchise of 30 teams of 20 players with its first draft class of 150 and
// the league's 150 picks; team t has 29 - t wins, so team 29 has the
// fewest points.
class RookieDraft : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        ROOKIEGEN_ResetTuning();
        gamedbwrite::LeagueDbSize z;
        z.stockRosters = true;
        z.playersPerTeam = 20;
        Start(z);
        // The line preparer, the league logic and the job queue are in place before the season is
        // created, and the seed is set right before it so that the draft class made there is
        // repeatable.
        LINEBUILDER_InstallLeaguePreparer();
        LEAGUELOGIC_Install();
        JOBQUEUE_init();
        RAND_Seed(5);
        season = SEASONRUN_Create(LEAGUE_FRANCHISE, "Draft", 0, 0, 0);
        ASSERT_NE(season, nullptr) << LEAGUE_LastError();
        ASSERT_EQ(Rows("LRBT"), 150);
        ASSERT_EQ(Rows("LDP_"), 150);
        ASSERT_EQ(Rows("LTSS"), 0) << "no games yet";
        // Wins run from 29 for team 0 down to 0 for team 29, so no two teams tie in the draft
        // order.
        for (int t = 0; t < 30; ++t)
            ASSERT_EQ(Insert("LTSS", {{"INDX", t}, {"YEAR", 0}, {"W___", 29 - t}}), 0u);
    }
    // Releases the draft and the generator and clears both installed hooks before the base class
    // ends the database.
    void TearDown() override {
        ROOKIEDRAFT_Release();
        ROOKIEGEN_DestroyGenerator();
        ROOKIEGEN_ResetTuning();
        JOBQUEUE_shutdown();
        LEAGUE_SetLinePreparer(nullptr);
        LEAGUE_SetLogic(nullptr);
        LeagueTestDb::TearDown();
    }
    // Upgrade 0 is the scouting level. A false return from WriteGM is accepted for level 0 only.
    static void SetScouting(int team, int level) {
        CLeagueGMRecord gm{};
        ASSERT_EQ(CLeagueGMInfoReader().ReadGM(team, &gm), 0u);
        gm.upgrades[0] = level;
        ASSERT_TRUE(CLeagueGMInfoWriter().WriteGM(gm) || level == 0);
    }
    CLeagueSeason* season = nullptr;
};

TEST_F(RookieDraft, TheWorstTeamPicksFirstAndFiveRoundsFillTheBoard) {
    // Team 3's first-round pick belongs to team 29, ahead of its own in the
    // pick table.
    ASSERT_EQ(Sql("update '_PDL' set '_PDL'.'_NWO' = %d4 where '_PDL'.'MAET' = %d4 and "
                  "'_PDL'.'NUOR' = %d4\n",
                  29, 3, 0),
              0u);
    CRookieDraftBrain* d = ROOKIEDRAFT_GetBrain();
    EXPECT_FALSE(ROOKIEDRAFT_IsActive()) << "no draft before Reset";
    ASSERT_TRUE(d->Reset());
    EXPECT_TRUE(ROOKIEDRAFT_IsActive());
    ASSERT_EQ(d->TeamCount(), 30);
    EXPECT_EQ(d->GetPickCount(), 150);
    for (int c = 0; c < 30; ++c)
        EXPECT_EQ(d->OrderAt(c), 29 - c) << "fewest points first";
    // The arguments are round, column and what to fetch: 0 gives the owner, 1 the rookie. Rounds
    // count from 0, so round 5 does not exist.
    EXPECT_EQ(d->GetPickPlayer(0, 0, 1), -1) << "an unused pick";
    // Column 26 is team 3's place, as 29 - 26 = 3.
    EXPECT_EQ(d->GetPickPlayer(0, 26, 0), 29) << "team 3's pick has its new owner";
    EXPECT_EQ(d->GetPickPlayer(0, 25, 0), 4);
    EXPECT_EQ(d->GetPickPlayer(5, 0, 0), -1);
    EXPECT_EQ(d->GetPickPlayer(0, 0, 2), -1);

    // Team 29 now owns two first-round picks. The table keeps five picks per team in team order,
    // so team 3's is row 3 x 5 = 15 and its own is row 29 x 5 = 145; the lower row is used first.
    d->teamOnClock = 29;
    ASSERT_TRUE(d->AutoDraft());
    const CLeagueDraftPick* used = d->Pick(15);
    ASSERT_NE(used, nullptr);
    EXPECT_EQ(used->team, 3) << "the first open pick team 29 owns in the table";
    const std::int32_t first = used->player;
    // The board shows the rookie in column 0, as the first choice made, although the row used was
    // team 3's.
    EXPECT_EQ(d->GetPickPlayer(0, 0, 1), first);
    EXPECT_EQ(d->Pick(145)->player, ROOKIEDRAFT_OPENPICK) << "its own pick stays open";
    CLeaguePlayerRecord rookie{};
    ASSERT_TRUE(CLeagueRookieInfoReader().ReadRookie(first, &rookie));
    EXPECT_EQ(rookie.draftPosition, 1);
    d->teamOnClock = 77;
    EXPECT_FALSE(d->AutoDraft()) << "a team without a pick";
    EXPECT_EQ(d->PicksMade(), 1);

    // One pick is made, so 149 remain; with -1 the run goes on to the end of the draft.
    EXPECT_EQ(ROOKIEDRAFT_PickUntil(d, -1), 149);
    EXPECT_EQ(d->Round(), 5);
    EXPECT_EQ(d->PicksMade(), 150);
    std::set<std::int32_t> taken;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 30; ++c) {
            const std::int32_t p = d->GetPickPlayer(r, c, 1);
            EXPECT_NE(p, -1) << r << "/" << c;
            EXPECT_TRUE(taken.insert(p).second) << "a rookie is drafted once";
        }
    d->teamOnClock = 0;
    EXPECT_FALSE(d->AutoDraft()) << "round 5: the draft is over";
    EXPECT_EQ(ROOKIEDRAFT_GetListCount(ROOKIEDRAFT_SKATERS) +
                  ROOKIEDRAFT_GetListCount(ROOKIEDRAFT_GOALIES),
              0);

    // The brain's own picks can still be read after ExitDraft, so they serve as the reference for
    // the stored ones.
    d->ExitDraft();
    CLeagueRosterInfoReader picks;
    picks.ReadDraftPicks();
    ASSERT_EQ(picks.DraftPickCount(), 150);
    for (std::int32_t i = 0; i < 150; ++i) {
        CLeagueDraftPick p{};
        picks.GetDraftPick(i, &p);
        EXPECT_EQ(p.player, d->Pick(i)->player) << "pick " << i << " written";
    }
    // The first round in items of 13, 13 and 4: owner x 256 + rookie.
    CLeagueNews* news = season->News();
    news->SetFilter(LNEWS_ALL, 0, 0, 0, 0);
    std::vector<CLeagueNewsItem> items;
    CLeagueNewsItem item{};
    for (std::int32_t i = 0; news->GetItem(i, &item); ++i)
        if (item.type == 6)
            items.push_back(item);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].params[0], 13);
    EXPECT_EQ(items[1].params[0], 13);
    EXPECT_EQ(items[2].params[0], 4);
    // Rookie numbers stay below 150 and so fit under the factor 256, which keeps owner and rookie
    // apart.
    EXPECT_EQ(items[0].params[1], 29 * 256 + first);
    EXPECT_EQ(items[2].date, season->CurrentDay());
    // params[0] is the count, so choice c sits at 1 + c % 13 of item c / 13: c = 13 opens item 1,
    // and c = 29 is params[4] of item 2.
    for (int c = 1; c < 30; ++c) {
        const CLeagueNewsItem& it = items[std::size_t(c / 13)];
        const std::int32_t owner = d->GetPickPlayer(0, c, 0);
        EXPECT_EQ(it.params[1 + c % 13], owner * 256 + d->GetPickPlayer(0, c, 1)) << c;
    }
    EXPECT_EQ(ROOKIEDRAFT_AutoComplete(), 0) << "the year's draft has run";
}

TEST_F(RookieDraft, ScoutingLevelZeroShowsAThirdOfTheClassAndHidesOverallAndPotential) {
    SetScouting(0, 0);
    CRookieDraftBrain* d = ROOKIEDRAFT_GetBrain();
    ASSERT_TRUE(d->Reset());
    d->teamOnClock = 0;
    d->ApplyScouting();
    const std::int32_t total = std::int32_t(d->Records().size());
    ASSERT_EQ(total, 150);
    int seen = 0, blind = 0;
    for (int list : {ROOKIEDRAFT_SKATERS, ROOKIEDRAFT_GOALIES}) {
        const bool goalie = list == ROOKIEDRAFT_GOALIES;
        const std::vector<StatsPlayerRow>& rows = d->Class().DraftRows(list);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const CLeaguePlayerRecord& p = *rows[r].player;
            // The mask is asked for by list row, while the share below goes by the rookie's own
            // index.
            const std::uint32_t mask = ROOKIEDRAFT_RevealMask(goalie, int(r), 0);
            const int low = 3, high = goalie ? 3 : 4;
            EXPECT_GE(std::popcount(mask), low);
            EXPECT_LE(std::popcount(mask), high);
            EXPECT_EQ(mask & (1u << 0 | 1u << 6), 0u) << "overall and potential";
            // Whole-number division: index 51 gives 5100 / 150 = 34 and falls outside.
            const bool inShare = p.playerIndex * 100 / total <= 33;
            (inShare ? seen : blind) += 1;
            // Mask bits count the shown values; SkaterElement and GoalieElement turn such a number
            // into its place in ratings.
            for (int k = 0; k < (goalie ? 16 : 19); ++k) {
                const int e = goalie ? CRookieDraftBrain::GoalieElement(k)
                                     : CRookieDraftBrain::SkaterElement(k);
                if (!inShare || !(mask & (1u << k))) {
                    EXPECT_EQ(p.ratings[e], ROOKIEDRAFT_HIDDEN) << p.playerIndex << " " << k;
                }
            }
            if (inShare) {
                int shown = 0;
                for (std::uint8_t v : p.ratings)
                    shown += v != ROOKIEDRAFT_HIDDEN;
                EXPECT_GT(shown, 0) << p.playerIndex;
            }
        }
    }
    EXPECT_EQ(seen, 51) << "indexes 0..50 of 150: 50 x 100 / 150 is 33";
    EXPECT_EQ(blind, 99);

    // Full scouting shows the class as read: each pass starts afresh.
    SetScouting(0, 9);
    // Scouting masks the list's rows, while Records() keeps the values as read. If this pass
    // started from the rows masked before, the hidden values could not come back.
    d->ApplyScouting();
    for (int list : {ROOKIEDRAFT_SKATERS, ROOKIEDRAFT_GOALIES})
        for (const StatsPlayerRow& row : d->Class().DraftRows(list)) {
            const std::int32_t at = ROOKIEDRAFT_FindDraftedPlayer(row.player->playerIndex);
            ASSERT_GE(at, 0);
            const CLeaguePlayerRecord& read = d->Records()[std::size_t(at)];
            EXPECT_EQ(std::vector<std::uint8_t>(std::begin(row.player->ratings),
                                                std::end(row.player->ratings)),
                      std::vector<std::uint8_t>(std::begin(read.ratings), std::end(read.ratings)));
        }
}

TEST_F(RookieDraft, ThePersonDraftsARookieOfTheListOnlyWithAnOpenPick) {
    CRookieDraftBrain* d = ROOKIEDRAFT_GetBrain();
    ASSERT_TRUE(d->Reset());
    ROOKIEDRAFT_SortList(ROOKIEDRAFT_SKATERS, 10);
    const std::vector<StatsPlayerRow>& skaters = d->Class().DraftRows(ROOKIEDRAFT_SKATERS);
    ASSERT_GT(skaters.size(), 4u);
    // Copied now, since his row leaves the list once he is drafted.
    const std::int32_t pick = skaters[3].player->playerIndex;
    EXPECT_EQ(ROOKIEDRAFT_FindInSkaterList(pick), 3);
    EXPECT_EQ(ROOKIEDRAFT_FirstRowOfPlayer(ROOKIEDRAFT_SKATERS, 3), 3);
    EXPECT_EQ(ROOKIEDRAFT_FindInGoalieList(pick), -1);
    const std::int32_t count = ROOKIEDRAFT_GetListCount(ROOKIEDRAFT_SKATERS);

    d->teamOnClock = d->OrderAt(0);
    // Asking for him from the wrong list is refused and costs no pick.
    EXPECT_FALSE(d->DraftRookie(ROOKIEDRAFT_GOALIES, pick)) << "not a goalie";
    EXPECT_EQ(d->PicksMade(), 0);
    ASSERT_TRUE(d->DraftRookie(ROOKIEDRAFT_SKATERS, pick));
    EXPECT_EQ(d->GetPickPlayer(0, 0, 1), pick);
    EXPECT_EQ(ROOKIEDRAFT_FindInSkaterList(pick), -1);
    EXPECT_EQ(ROOKIEDRAFT_GetListCount(ROOKIEDRAFT_SKATERS), count - 1);
    EXPECT_GE(ROOKIEDRAFT_FindDraftedPlayer(pick), 0) << "the class as read keeps him";
    EXPECT_FALSE(d->DraftRookie(ROOKIEDRAFT_SKATERS, pick)) << "taken";

    StatsCell cell;
    // Takes a place in Records(), not a list row, so it still works for a rookie already drafted.
    d->GetGridValue(ROOKIEDRAFT_FindDraftedPlayer(pick), ROOKIEDRAFT_SKATERS, 2, &cell, 0);
    ASSERT_EQ(cell.type, STATSCELL_TEXT);
    EXPECT_EQ(cell.text[1], '.');
    StatsCell none;
    d->GetGridValue(0, ROOKIEDRAFT_SKATERS, 2, &none, 7);
    EXPECT_EQ(none.type, STATSCELL_NONE);
    // -1 and 150 lie just outside the class, whose places run from 0 to 149.
    d->GetRookieField(-1, 0, &none);
    d->GetRookieField(150, 0, &none);
    EXPECT_EQ(none.type, STATSCELL_NONE);

    // Without picks of its own a team drafts nothing.
    ASSERT_EQ(Sql("update '_PDL' set '_PDL'.'_NWO' = %d4 where '_PDL'.'_NWO' = %d4\n", 0, 5), 0u);
    // Team 5's picks went to team 0, and Reset has to run again to load that. The rookie asked for
    // is on the list, so only the lack of a pick can refuse him.
    ASSERT_TRUE(d->Reset());
    d->teamOnClock = 5;
    EXPECT_FALSE(d->DraftRookie(ROOKIEDRAFT_SKATERS, skaters[0].player->playerIndex));
    EXPECT_EQ(d->PicksMade(), 0);
}

TEST_F(RookieDraft, TheContractGridHoldsTheDraftedRookiesOnlyInTheSigningPeriod) {
    ASSERT_EQ(ROOKIEDRAFT_AutoComplete(), 150);
    constexpr int kTeam = 4;
    std::set<std::int32_t> drafted;
    {
        CLeagueRosterInfoReader picks;
        // Read by owner: team 4 has one pick in each of the five rounds.
        picks.ReadDraftPicksOfOwner(kTeam);
        for (std::int32_t i = 0; i < picks.DraftPickCount(); ++i) {
            CLeagueDraftPick p{};
            picks.GetDraftPick(i, &p);
            drafted.insert(p.player);
        }
    }
    ASSERT_EQ(drafted.size(), 5u);
    const int players = CRoster(kTeam).GetPlayerCount();
    ASSERT_GT(players, 0);

    season->SetPhase(1);
    {
        CNegotiationStatsBrain grid(kTeam);
        grid.ShowAll();
        ASSERT_EQ(grid.GetRowCount(), players) << "no rookies outside the signing period";
        for (std::int32_t r = 0; r < players; ++r)
            EXPECT_LT(grid.VisiblePlayer(r)->status, 3);
    }
    // Phase 6 is the signing period. It is set before the grid is built, as phase 1 was above.
    season->SetPhase(6);
    CNegotiationStatsBrain grid(kTeam);
    for (std::int32_t r = 0; r < grid.GetRowCount(); ++r)
        EXPECT_NE(grid.VisiblePlayer(r)->player->position, 4) << "the skaters first";
    // An upper bound, not an exact count: drafted goalies are hidden along with the roster's two.
    EXPECT_LE(grid.GetRowCount(), players + 5 - 2) << "the two goalies hidden";
    grid.ShowAll();
    ASSERT_EQ(grid.GetRowCount(), players + 5);
    for (std::int32_t r = 0; r < grid.GetRowCount(); ++r) {
        const StatsPlayerRow& row = *grid.VisiblePlayer(r);
        EXPECT_STREQ(row.abbreviation, grid.VisiblePlayer(0)->abbreviation);
        // Roster players come first, so the rows from `players` on are the drafted rookies, marked
        // by status 3.
        if (r < players)
            continue;
        EXPECT_EQ(row.status, 3);
        EXPECT_EQ(row.salary, 0);
        EXPECT_EQ(row.contractYears, 0);
        EXPECT_EQ(drafted.count(row.player->playerIndex), 1u);
        StatsCell cell;
        grid.GetRow(r, 47, &cell);
        // The -1 makes a cell of another type fail, so the grid must give an integer 0 and not an
        // empty cell.
        EXPECT_EQ(cell.type == STATSCELL_INT ? cell.i : -1, 0) << "no statistics";
    }
}

} // namespace
