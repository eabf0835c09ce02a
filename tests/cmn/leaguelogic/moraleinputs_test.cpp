/*
 * Checks that the morale model gathers its inputs from the season's stored tables. The fixture
 * opens a franchise and sets the tuning, its helpers write a standings row and player ice-time
 * rows, and Init then fills the model from them. Init is repeated after the rows change, so the
 * expected values follow the new data.
 */
#include "cmn/league/leagueresultwriters.h"
#include "cmn/league/leaguestandings.h"
#include "cmn/leaguelogic/leaguetuning.h"
#include "cmn/leaguelogic/playermodifiers.h"
#include "cmn/leaguelogic/roster.h"

#include "logic_fixture.h"

#include <gtest/gtest.h>

namespace {

// A franchise (type 4) with two skaters on team 0, league players 0 and 1.
class MoraleInputs : public LeagueLogicDb {
protected:
    MoraleInputs() : LeagueLogicDb(2) {}
    void Franchise() {
        MakeCreatedPlayer(0, 0, 40);
        MakeCreatedPlayer(1, 1, 40);
        ASSERT_EQ(OpenSeasonWith({2, 3}, 4), (std::vector<int>{0, 1}));
        WriteRoster(0, {0, 1}, {1, 1});
        TuneMoraleModel& t = TUNE_moraleModel;
        // The thresholds descend and end in 0, so a value below the others still finds a band. The
        // three tables left at zero add nothing to the expected values.
        const TuneMoraleModel m = {{9, 7, 5, 3, 0},
                                   {10, 5, 0, -5, -10},
                                   {85, 75, 65, 0},
                                   {20, 16, 12, 8},
                                   {80, 60, 40, 20, 0},
                                   {-2, -5, -10, -15, -20},
                                   {0},
                                   {0},
                                   {0}};
        t = m;
    }
    // The team's season record: games played and the last ten results.
    static void Standings(int wins, int losses, std::initializer_list<int> last) {
        CLeagueStandings s{};
        s.Clear();
        s.team = 0;
        s.year = 2003;
        s.kind = 0;
        s.W = wins;
        s.L = losses;
        int k = 0;
        for (int r : last)
            s.last[k++] = r;
        ASSERT_TRUE(CLeagueStandingsWriter().WriteStandings(s));
    }
    // The time is the season's total in seconds, not an average: 12 games of 10 minutes are stored
    // as 7200.
    static void IceTime(int player, int games, int seconds) {
        CLeaguePlayerStats p{};
        p.Clear();
        p.kind = 0;
        p.player = player;
        p.year = 2003;
        p.games = games;
        p.timeOnIce = seconds;
        ASSERT_TRUE(CLeagueStatsWriter().WritePlayerStats(p, 1));
    }
};

} // namespace

TEST_F(MoraleInputs, IceTimeAndRecentPointsComeFromTheSeasonsTables) {
    Franchise();
    const int overall = 40; // stored overall: 90 on the ice-time scale, a 20-minute target
    CLeagueRosterRecord rec{};
    rec.playerCount = 2;
    rec.players[0] = 0;
    rec.players[1] = 1;
    CPlayerMoraleModel m;
    m.Init(0, rec, nullptr);
    EXPECT_EQ(m.gamesPlayed, 0);
    EXPECT_EQ(m.GetValue(0, overall), 100) << "no games: no ice-time or points effect";

    // Twelve games; the last ten 8 wins and 2 losses: 8 points.
    Standings(10, 2, {1, 1, 1, 1, 3, 1, 1, 3, 1, 1});
    IceTime(0, 12, 12 * 10 * 60); // 10 minutes a game: half the target
    IceTime(1, 12, 12 * 21 * 60); // above the target
    m.Init(0, rec, nullptr);
    EXPECT_EQ(m.gamesPlayed, 12);
    EXPECT_EQ(m.teamPoints, 8);
    // Ten minutes of 20 is 50 percent, which misses 60 and reaches 40 for -10. Eight points miss 9
    // and reach 7 for +5, giving 95.
    EXPECT_EQ(m.GetValue(0, overall), 100 - 10 + 5) << "the 40 % band, the 7-point band";
    EXPECT_EQ(m.GetValue(1, overall), 100 + 5);

    Standings(10, 2, {1, 1, 1, 1, 1, 1, 1, 1, 1, 4});
    m.Init(0, rec, nullptr);
    // Nine wins and the overtime loss come to nine and a half, which the integer field holds as 9.
    // That reaches the top points band.
    EXPECT_EQ(m.teamPoints, 9) << "an overtime loss counts half a win";
    EXPECT_EQ(m.GetValue(1, overall), 100 + 10);
}
