/*
 * Runs fantasy drafts over a pool of stock players, first on the draft object alone and then
 * through the creation of a whole league. CFantasyDraftBrain is one shared object: Create makes
 * it, Get finds it, and Destroy or the release of the last reference ends it, so a test that
 * drafts several times destroys it in between. A computer's pick takes two calls, ChooseCpuPick
 * and then MakePick, while UserPick does its work in one and reports a refusal. The order of the
 * teams comes from the random generator, which is therefore seeded before the draft is created.
 */
#include "cmn/league/holder.h"
#include "cmn/league/leaguecreatesettings.h"
#include "cmn/league/leaguedefaults.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguelinepreparer.h"
#include "cmn/league/leaguelogicapi.h"
#include "cmn/league/leagueseason.h"
#include "cmn/leaguelogic/fantasydraft.h"
#include "cmn/leaguelogic/leaguelogicinstall.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "cmn/leaguelogic/roster.h"
#include "lib/platform/math/random.h"
#include "seasonrun/seasonrun.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

// The position value of a goalie in a player record.
constexpr int kGoalie = 4;

TEST(FantasyDraftRounds, TheRemainderOfThePlayersPerTeamLessOneAndALimitWhenNoneIsLeft) {
    // 700 players for 2 teams are 350 each; 350 modulo 40 is 30, and one less gives 29 rounds. The
    // result -1 stands for a pool that cannot give each team one player, or for no teams at all,
    // and differs from 0, where the players suffice but no round is left.
    const struct {
        int pool, teams, rounds;
    } cases[] = {
        {700, 30, 22},                           // 23 players each
        {700, 2, 29},                            // 350 each: the remainder after 40, not a cap
        {600, 30, 19}, {96, 4, 23}, {80, 2, 39}, // 40 each: remainder 0 would give -1 rounds
        {82, 2, 39},                             // 41 each: remainder 1 would give no round
        {4, 4, 0},                               // one each: no round to draft
        {3, 4, -1},    {10, 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FANTASYDRAFT_RoundCount(c.pool, c.teams), c.rounds)
            << c.pool << " players, " << c.teams << " teams";
}

// Stock rosters of `perTeam` players (4 centres, 4 left and 4 right wings, 6
// defencemen and 2 goalies in every 20, the cycle starting again past 20) for
// `teams` teams: the draft's pool.
class FantasyDraft : public LeagueTestDb {
protected:
    void Begin(int teams, int perTeam) {
        gamedbwrite::LeagueDbSize z;
        z.teams = teams;
        z.playersPerTeam = perTeam;
        z.stockRosters = true;
        Start(z);
        LINEBUILDER_InstallLeaguePreparer();
        LEAGUELOGIC_Install();
    }
    // The draft goes first and the two global hooks are cleared, so that none of them reaches into
    // the next test. The block count must then be 0, which makes a test that keeps a roster block
    // fail here.
    void TearDown() override {
        CFantasyDraftBrain::Destroy();
        LEAGUE_SetLinePreparer(nullptr);
        LEAGUE_SetLogic(nullptr);
        EXPECT_EQ(ROSTER_BlockCount(), 0);
        LeagueTestDb::TearDown();
    }
    // Enters teams 0 to teams - 1. The caller does not delete the result:
    // CFantasyDraftBrain::Destroy ends it, and the pointer must not be used afterwards.
    static CFantasyDraftBrain* NewDraft(int teams) {
        std::vector<std::int32_t> ids(std::size_t(teams), 0);
        for (int t = 0; t < teams; ++t)
            ids[std::size_t(t)] = t;
        return CFantasyDraftBrain::Create(ids.data(), teams);
    }
    static void CpuPick(CFantasyDraftBrain* d) {
        d->ChooseCpuPick();
        d->MakePick();
    }
    // Each team's picks by round as player indexes.
    static std::vector<std::vector<std::int32_t>> Picks(const CFantasyDraftBrain& d) {
        // GetSlotPick gives a position in the pool, which is turned into the player's league index
        // so that the picks of two drafts can be compared after the first is gone. A pick without
        // a player becomes -1 and keeps the rounds aligned.
        std::vector<std::vector<std::int32_t>> out;
        for (int s = 0; s < d.TeamCount(); ++s) {
            out.emplace_back();
            for (int r = 0; r < d.Rounds(); ++r) {
                const CLeaguePlayerRecord* p = d.GetPoolPlayer(d.GetSlotPick(s, r));
                out.back().push_back(p ? p->playerIndex : -1);
            }
        }
        return out;
    }
};

TEST_F(FantasyDraft, TeamsPickInASnakeOrderUntilTheRoundsAreDrafted) {
    Begin(4, 20); // 80 players: 19 rounds
    RAND_Seed(11);
    CFantasyDraftBrain* d = NewDraft(4);
    ASSERT_EQ(d->CopySize(), 80);
    ASSERT_EQ(d->Rounds(), 19);
    // Equal ratings may follow each other in either order, hence the comparison with "or equal".
    for (int p = 1; p < d->CopySize(); ++p)
        EXPECT_GE(d->GetPoolPlayer(p - 1)->ratings[0], d->GetPoolPlayer(p)->ratings[0])
            << "the pool is best first";
    std::set<int> slots;
    for (int p = 0; p < 4; ++p)
        slots.insert(d->OrderAt(p));
    EXPECT_EQ(slots, (std::set<int>{0, 1, 2, 3})) << "the shuffled order holds every team once";

    std::vector<std::vector<std::int32_t>> clock(19);
    while (!d->Finished()) {
        // The round indexes clock, so it is checked before the use. The team is noted before the
        // pick, because the pick moves the clock on.
        ASSERT_LT(d->Round(), 19);
        clock[std::size_t(d->Round())].push_back(d->TeamOnClock());
        CpuPick(d);
    }
    for (int r = 0; r < 19; ++r) {
        std::vector<std::int32_t> expected;
        // In odd rounds the order is read backwards: the team at place 3 picks last in round 0 and
        // first in round 1.
        for (int p = 0; p < 4; ++p)
            expected.push_back(d->TeamIndex(d->OrderAt(r % 2 == 0 ? p : 3 - p)));
        EXPECT_EQ(clock[std::size_t(r)], expected) << "round " << r;
    }
    EXPECT_EQ(d->PoolSize(), 80 - 19 * 4);
    std::set<std::int32_t> taken;
    for (int t = 0; t < 4; ++t) {
        // One pick a round makes 19 players. Four teams of 20 bring 8 goalies into the pool, just
        // enough for two on each team.
        EXPECT_EQ(d->GetSkaterCount(t) + d->GetGoalieCount(t), 19);
        EXPECT_GE(d->GetGoalieCount(t), 2) << "the last rounds give every team two goalies";
        EXPECT_LE(d->GetGoalieCount(t), 3);
        for (int r = 0; r < 19; ++r)
            EXPECT_TRUE(taken.insert(d->GetPoolValue(t, r)).second) << "a player is drafted once";
    }
    // A finished draft takes no more picks.
    const auto picks = Picks(*d);
    CpuPick(d);
    EXPECT_FALSE(d->UserPick(0, false));
    EXPECT_EQ(Picks(*d), picks);
}

TEST_F(FantasyDraft, OneSeedGivesOneDraft) {
    Begin(4, 20);
    std::vector<std::vector<std::vector<std::int32_t>>> runs;
    // The first two runs share seed 5 and must agree; the third shows that the draft depends on
    // the seed at all.
    for (std::uint32_t seed : {5u, 5u, 6u}) {
        RAND_Seed(seed);
        CFantasyDraftBrain* d = NewDraft(4);
        while (!d->Finished())
            CpuPick(d);
        runs.push_back(Picks(*d));
        CFantasyDraftBrain::Destroy();
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_NE(runs[0], runs[2]) << "another seed, another order";
}

// Every team is a user's: skaters are taken, the team on trial gets
// `goalies` goalies first, until it is on the clock in the round. Then the
// computer chooses for it.
class CpuNeed : public FantasyDraft {
protected:
    // Returns the draft with the team on trial on the clock in `round`, holding `goalies` goalies.
    // That team is the first of the shuffled order, so it opens the even rounds and closes the odd
    // ones.
    CFantasyDraftBrain* DraftTo(int round, int goalies) {
        RAND_Seed(3);
        CFantasyDraftBrain* d = NewDraft(4);
        // One bit for each of the four teams, so the computer makes no pick on the way to the
        // round.
        d->SetUserTeams(0xF);
        const std::int32_t trial = d->TeamIndex(d->OrderAt(0));
        // A skater is tried first; where UserPick refuses one, a goalie is taken so that the draft
        // still moves on. The test for Finished ends the loop if the wanted turn never comes.
        while (!(d->Round() == round && d->TeamOnClock() == trial) && !d->Finished()) {
            const bool ours = d->TeamOnClock() == trial;
            if (ours && d->GetGoalieCount(trial) < goalies) {
                EXPECT_TRUE(d->UserPick(0, true));
            } else if (!d->UserPick(0, false)) {
                EXPECT_TRUE(d->UserPick(0, true));
            }
        }
        EXPECT_FALSE(d->Finished());
        // The fallback above can also give the team on trial a goalie, so the count is confirmed
        // before a case relies on it.
        EXPECT_EQ(d->GetGoalieCount(trial), goalies);
        return d;
    }
};

TEST_F(CpuNeed, AComputerTeamTakesTheBestGoalieLeftWhenItLacksOneByTheRound) {
    Begin(4, 20); // 19 rounds: the last two are 17 and 18
    // Without a goalie a team still picks freely in round 2 but must take one by round 9. With one
    // goalie it is not pressed in rounds 12 and 17, only in the last round, 18; with two it is
    // free even there.
    const struct {
        int round, goalies;
        bool goalie;
    } cases[] = {
        {2, 0, false}, {9, 0, true},   {12, 1, false}, {16, 0, true},
        {17, 0, true}, {17, 1, false}, {18, 1, true},  {18, 2, false},
    };
    for (const auto& c : cases) {
        CFantasyDraftBrain* d = DraftTo(c.round, c.goalies);
        const std::int32_t team = d->TeamOnClock();
        // The pool is sorted best first, so the first goalie met among the players still left is
        // the best one.
        const CLeaguePlayerRecord* best = nullptr;
        for (int r = 0; r < d->PoolSize() && !best; ++r)
            if (d->GetLivePlayer(r)->position == kGoalie)
                best = d->GetLivePlayer(r);
        ASSERT_NE(best, nullptr);
        // The index is copied now because MakePick changes the list of players left.
        const std::int32_t bestIndex = best->playerIndex;
        d->ChooseCpuPick();
        // Need is read between choosing and picking; it has to be 6 exactly when a goalie is due.
        EXPECT_EQ(d->Need() == 6, c.goalie) << "round " << c.round << ", goalies " << c.goalies;
        d->MakePick();
        const CLeaguePlayerRecord* p = d->GetPoolPlayer(d->GetPoolValue(team, c.round));
        ASSERT_NE(p, nullptr);
        if (c.goalie) {
            EXPECT_EQ(p->playerIndex, bestIndex) << "round " << c.round;
        }
        CFantasyDraftBrain::Destroy();
    }
}

TEST_F(CpuNeed, AUserKeepsRoomForTwoGoaliesAndTakesNoFourth) {
    Begin(4, 20);
    // Rounds count from 0, so in round 17 of 19 two picks remain, and both are needed for goalies.
    CFantasyDraftBrain* d = DraftTo(17, 0);
    EXPECT_FALSE(d->UserPick(0, false)) << "second-to-last round without a goalie";
    EXPECT_FALSE(d->UserPick(1000, true)) << "no such goalie";
    EXPECT_TRUE(d->UserPick(0, true));
    CFantasyDraftBrain::Destroy();

    d = DraftTo(10, 3);
    EXPECT_FALSE(d->UserPick(0, true)) << "a fourth goalie";
    EXPECT_TRUE(d->UserPick(0, false));
}

// 24 stock players for each of 4 teams: 23 rounds, enough to dress 18
// skaters and 2 goalies.
TEST_F(FantasyDraft, ALeagueWithDraftedRostersHasEveryTeamDressed) {
    // 96 players for 4 teams are 24 each, so 23 rounds draft 92 of them and leave 4.
    Begin(4, 24);
    CLeagueCreateSettings settings;
    settings.teams.count = 4;
    for (int t = 0; t < 4; ++t) {
        settings.teams.teams[t] = t;
        settings.teams.cpu[t] = 1;
    }
    LEAGUE_GetDefaultRules(LEAGUE_SEASON, settings.rules);
    LEAGUE_GetDefaultOptions(LEAGUE_SEASON, settings.options);
    settings.options[LOPT_SEASONLENGTH] = 0;
    // The option under test: with 2 the rosters of the new league come from a draft.
    settings.options[LOPT_ROSTERS] = 2;
    RAND_Seed(9);
    CLeagueHolder* holder = LEAGUE_GetHolder();
    ASSERT_TRUE(holder->NewLeague(LEAGUE_SEASON, "Drafted", &settings)) << LEAGUE_LastError();
    EXPECT_EQ(CFantasyDraftBrain::Get(), nullptr) << "the season released the draft";
    // The league is closed and loaded again, so the checks below see what was stored.
    ASSERT_TRUE(holder->CloseLeague());
    ASSERT_TRUE(holder->LoadLeague(LEAGUE_SEASON, "Drafted")) << LEAGUE_LastError();

    // The 4 players left in the pool and the 2 created players are the
    // league's free agents.
    EXPECT_EQ(Rows("LFRE"), 4 + 2);
    EXPECT_EQ(Rows("LPLA"), 4 * 23 + 4 + 2);
    // One set for all teams, so a player who turns up on two rosters fails the insert.
    std::set<std::int32_t> players;
    for (int t = 0; t < 4; ++t) {
        CLineBuilder lines;
        lines.Init(t);
        ASSERT_NE(lines.Roster(), nullptr);
        CRoster& roster = *lines.Roster();
        EXPECT_EQ(roster.GetPlayerCount(), 23) << "team " << t;
        EXPECT_EQ(lines.CheckLines(), ROSTER_STATUS_READY) << "team " << t;
        for (int i = 0; i < roster.GetPlayerCount(); ++i) {
            CLeaguePlayerRecord p{};
            ASSERT_TRUE(roster.CopyRecord(i, &p));
            EXPECT_TRUE(players.insert(p.playerIndex).second) << "a player on one team";
        }
        // Done for each team before the next, as TearDown expects no roster block to be left.
        lines.Release();
    }
    ASSERT_TRUE(holder->CloseLeague());

    // A draft the league's teams do not fit is refused, and the league with
    // it; a league refused before it reaches the draft leaves the pages'
    // draft alone.
    const std::int32_t three[] = {0, 1, 2};
    // This draft is for 3 teams while the settings still name 4, so the first creation has to
    // fail.
    CFantasyDraftBrain* pages = CFantasyDraftBrain::Create(three, 3);
    EXPECT_FALSE(holder->NewLeague(LEAGUE_SEASON, "Misfit", &settings));
    EXPECT_EQ(holder->GetLeague(), nullptr);
    // With no teams the creation fails early; the draft must still be the same object afterwards.
    settings.teams.count = 0;
    EXPECT_FALSE(holder->NewLeague(LEAGUE_SEASON, "Empty", &settings));
    EXPECT_EQ(CFantasyDraftBrain::Get(), pages);
    FANTASYDRAFT_Release();
    EXPECT_EQ(CFantasyDraftBrain::Get(), nullptr) << "the pages' reference was the last";
}

// The install's 30 teams of 20 and its 90 stock free agents: 22 rounds.
TEST_F(FantasyDraft, TheSeasonRunnerCreatesADraftedLeagueOfTheInstallWithEveryTeamDressed) {
    // 30 teams of 20 and 90 free agents are 690 players, 23 for each team.
    gamedbwrite::LeagueDbSize z = gamedbwrite::LeagueInstallSize();
    z.freeAgents = 90;
    Start(z);
    LINEBUILDER_InstallLeaguePreparer();
    LEAGUELOGIC_Install();
    RAND_Seed(1);
    // The franchise gives the drafted players and the free agents contracts.
    for (int type : {LEAGUE_SEASON, LEAGUE_FRANCHISE}) {
        const SeasonRunResult r = SEASONRUN_CreateLeague(type, "Fantasy", 2);
        ASSERT_TRUE(r.ok) << type << ": " << r.error;
        EXPECT_EQ(r.teams, 30) << type;
        EXPECT_EQ(r.dressed, 30) << type;
    }
}

} // namespace
