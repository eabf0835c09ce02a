/*
 * Tests the automatic line filling of CLineBuilder against rosters stored in a league database.
 * Team turns a list of Player rows into created players, opens a season with them and writes team
 * 0's roster. Fill and Check then run a short-lived builder on that team, while Dressed and Lines
 * read the outcome through a CRoster of their own. Tests that play the user edit the roster in an
 * inner scope and call Refresh before the builder runs. Rosters and builders stay local because
 * the fixture's TearDown expects a block count of 0.
 */
#include "cmn/leaguelogic/leaguetuning.h"
#include "cmn/leaguelogic/linebuilder.h"

#include "logic_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int C = 0, LW = 1, RW = 2, D = 3, G = 4;

// The defaults describe a healthy, undressed player. A tag with its value sets one rating apart
// from the common rating, which lets a test rank players by that rating alone.
struct Player {
    int position;
    int rating;
    int injury = 0; // ITYP
    int dressed = 0;
    const char* tag = nullptr; // one rating that differs
    int value = 0;
};

// A season league whose team 0 holds the given players (league indexes
// 0..n-1, in that roster order).
class LineBuilding : public LeagueLogicDb {
protected:
    LineBuilding() : LeagueLogicDb(40) {}
    // A player's place in the list becomes his league index, and the tests use those indexes as
    // plain numbers, so the order returned by OpenSeasonWith is asserted. A failing ASSERT leaves
    // this helper but not the test that called it.
    static void Team(const std::vector<Player>& players) {
        std::vector<int> global, league, dressed;
        for (std::size_t k = 0; k < players.size(); ++k) {
            const Player& p = players[k];
            MakeCreatedPlayer(int(k), p.position, p.rating, p.tag, p.value);
            global.push_back(2 + int(k));
        }
        league = OpenSeasonWith(global);
        for (std::size_t k = 0; k < players.size(); ++k) {
            ASSERT_EQ(league[k], int(k));
            dressed.push_back(players[k].dressed);
            if (players[k].injury) {
                // The query spells column names backwards: PYTI is ITYP. The injury is in the
                // player's row before the roster is written, so a CRoster opened later finds it
                // there.
                ASSERT_EQ(Sql("update 'ALPL' set 'ALPL'.'PYTI' = %d4 where 'ALPL'.'XDNI' = %d4\n",
                              players[k].injury, int(k)),
                          0u);
            }
        }
        WriteRoster(0, league, dressed);
    }
    // Centres, wings and defencemen with distinct ratings, then goalies.
    static std::vector<Player> Skaters(int c, int lw, int rw, int d, int goalies) {
        // Ratings run from 10 to 39 and do not repeat among the first 30 players, because 7 and 30
        // share no factor: player 16 gets 10 + 112 % 30 = 32. Equal ratings would leave open who
        // is best or worst.
        std::vector<Player> out;
        int k = 0;
        // The index runs on across positions, so Skaters(5, 4, 4, 7, 3) gives centres 0 to 4, left
        // wings 5 to 8, right wings 9 to 12, defencemen 13 to 19 and goalies 20 to 22. The fixed
        // indexes in the tests rest on this layout.
        for (auto [position, n] : {std::pair{C, c}, {LW, lw}, {RW, rw}, {D, d}, {G, goalies}})
            for (int i = 0; i < n; ++i, ++k)
                out.push_back({position, 10 + (k * 7) % 30});
        return out;
    }
    static int Fill() {
        CLineBuilder b;
        b.Init(0);
        return b.AutoFillLines();
    }
    static int Check() {
        CLineBuilder b;
        b.Init(0);
        return b.CheckLines();
    }
    struct Counts {
        int skaters = 0, goalies = 0, letters = 0;
    };
    // Letters are counted among dressed players, so a captain left on the bench would lower the
    // total and fail the test.
    static Counts Dressed() {
        CRoster r(0);
        Counts n;
        for (int i = 0; i < r.GetPlayerCount(); ++i)
            if (r.IsDressed(i)) {
                (r.GetPosition(i) == G ? n.goalies : n.skaters)++;
                n.letters += r.IsCaptain(i) || r.IsAlternateCaptain(i);
            }
        return n;
    }
    // Flattens the slots by line kind and then by slot, so comparing two results also notices
    // players who merely changed places.
    static std::vector<int> Lines() {
        CRoster r(0);
        std::vector<int> out;
        for (int k = 0; k < ROSTER_LINEKINDS; ++k)
            for (int s = 0; s < ROSTER_slotcount[k]; ++s)
                out.push_back(r.GetLinePlayer(k, s));
        return out;
    }
};

// The team has one defenceman, one forward and one goalie too many: 20 skaters and 3 goalies for
// 18 and 2 places. The first Check reports an empty slot because no line has been written yet.
TEST_F(LineBuilding, ASyntheticTeamDressesItsBestAndFillsEverySlot) {
    Team(Skaters(5, 4, 4, 7, 3));
    EXPECT_EQ(Check(), ROSTER_STATUS_EMPTYSLOT);
    EXPECT_EQ(Fill(), ROSTER_STATUS_READY);
    EXPECT_EQ(Check(), ROSTER_STATUS_READY);
    const Counts n = Dressed();
    EXPECT_EQ(n.skaters, 18);
    EXPECT_EQ(n.goalies, 2);
    EXPECT_EQ(n.letters, 3);

    CRoster r(0);
    // Six defencemen and twelve forwards, the best by rating.
    int worstD = -1, worstF = -1, worstG = -1, bestG = -1;
    for (int i = 0; i < r.GetPlayerCount(); ++i) {
        const int rating = r.GetRating(i, 0, 1, 1);
        // The reference picks the tracker for the player's group, so the assignment below updates
        // the right one of the three.
        int& worst = r.GetPosition(i) == D ? worstD : r.GetPosition(i) == G ? worstG : worstF;
        if (worst < 0 || rating < r.GetRating(worst, 0, 1, 1))
            worst = i;
        if (r.GetPosition(i) == G && (bestG < 0 || rating > r.GetRating(bestG, 0, 1, 1)))
            bestG = i;
    }
    EXPECT_FALSE(r.IsDressed(worstD));
    EXPECT_FALSE(r.IsDressed(worstF));
    EXPECT_FALSE(r.IsDressed(worstG));
    EXPECT_EQ(r.GetLinePlayer(ROSTER_LINE_GOALIES, 0), bestG) << "the best goalie starts";
    for (int k = 0; k < ROSTER_LINEKINDS; ++k)
        for (int s = 0; s < ROSTER_slotcount[k]; ++s) {
            const int p = r.GetLinePlayer(k, s);
            ASSERT_GE(p, 0) << k << "/" << s;
            // The comparison works both ways: a goalie in a skater's slot fails, and so does a
            // skater in a goalie's slot.
            EXPECT_EQ(r.GetPosition(p) == G, k == ROSTER_LINE_GOALIES) << k << "/" << s;
        }
    for (int line = 0; line < 4; ++line)
        EXPECT_NE(r.GetPosition(r.GetLinePlayer(line, 1)), D) << "centre of line " << line;
}

TEST_F(LineBuilding, RostersThatCannotDressGetTheirStatus) {
    // The team is taken by value, so the injuries mark a copy, which is handed back for the case
    // table.
    auto injured = [](std::vector<Player> team, std::vector<std::pair<int, int>> injuries) {
        for (auto [i, type] : injuries)
            team[size_t(i)].injury = type;
        return team;
    };
    auto dressedAll = [](std::vector<Player> team) {
        for (Player& p : team)
            p.dressed = 1;
        return team;
    };
    // Here status is what the fill returns and check is what a fresh builder reports afterwards.
    // They differ where the fill knows of a problem that the stored lines show in another way. The
    // last two numbers count the players dressed at the end.
    const struct {
        const char* name;
        std::vector<Player> team;
        int status, check, skaters, goalies;
    } cases[] = {
        {"17 skaters", Skaters(3, 4, 4, 6, 2), ROSTER_STATUS_SKATERS, ROSTER_STATUS_SKATERS, 17, 2},
        // The backup slot stays empty: an empty slot is reported first.
        {"one goalie", Skaters(5, 4, 4, 7, 1), ROSTER_STATUS_EMPTYSLOT, ROSTER_STATUS_EMPTYSLOT, 18,
         1},
        // The fill puts the undressed goalie in the backup slot, where no
        // query sees him.
        {"two of three goalies out", injured(Skaters(4, 4, 4, 6, 3), {{18, 6}, {19, 9}}),
         ROSTER_STATUS_GOALIES, ROSTER_STATUS_EMPTYSLOT, 18, 1},
        {"an injured skater of 19", injured(Skaters(4, 4, 4, 7, 2), {{0, 7}}), ROSTER_STATUS_READY,
         ROSTER_STATUS_READY, 18, 2},
        {"no defencemen", Skaters(6, 6, 6, 0, 2), ROSTER_STATUS_READY, ROSTER_STATUS_READY, 18, 2},
        {"only defencemen", Skaters(0, 0, 0, 18, 2), ROSTER_STATUS_READY, ROSTER_STATUS_READY, 18,
         2},
        {"20 dressed skaters, no lines", dressedAll(Skaters(5, 4, 4, 7, 2)), ROSTER_STATUS_READY,
         ROSTER_STATUS_READY, 18, 2},
        {"no players", {}, ROSTER_STATUS_EMPTYSLOT, ROSTER_STATUS_EMPTYSLOT, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts a new database for each case. The roster opened at the end of the loop body is
        // destroyed before the next pass gets here, as the block count check in TearDown needs.
        TearDown();
        SetUp();
        Team(c.team);
        EXPECT_EQ(Fill(), c.status);
        EXPECT_EQ(Check(), c.check);
        const Counts n = Dressed();
        EXPECT_EQ(n.skaters, c.skaters);
        EXPECT_EQ(n.goalies, c.goalies);
        CRoster r(0);
        for (int i = 0; i < r.GetPlayerCount(); ++i) {
            if (!r.CanPlay(i)) {
                EXPECT_FALSE(r.IsDressed(i)) << "injured player " << i;
            }
        }
        // An unfilled slot must read -1, since 0 is a valid player index and would look like a
        // real choice.
        if (c.team.empty()) {
            for (int k = 0; k < ROSTER_LINEKINDS; ++k) {
                EXPECT_EQ(r.GetLinePlayer(k, 0), -1) << "no slot goes to player 0";
            }
        }
    }
}

// Once the roster is ready, a second fill must leave both the lines and the captain alone.
// Swapping two shoot-out players gives an order the builder did not choose itself, so a fill that
// rebuilt the lines would be noticed.
TEST_F(LineBuilding, AReadyRosterStaysAsItIs) {
    Team(Skaters(5, 4, 4, 7, 3));
    ASSERT_EQ(Fill(), ROSTER_STATUS_READY);
    const std::vector<int> lines = Lines();
    int captain = -1;
    {
        CRoster r(0);
        captain = r.FindCaptain();
        // A lesser player on the bench does not displace anyone.
        r.SwapPlayersInLine(ROSTER_LINE_SHOOTOUT, r.GetLinePlayer(ROSTER_LINE_SHOOTOUT, 0),
                            r.GetLinePlayer(ROSTER_LINE_SHOOTOUT, 4));
        r.Refresh();
    }
    const std::vector<int> swapped = Lines();
    EXPECT_EQ(Fill(), ROSTER_STATUS_READY);
    EXPECT_EQ(Lines(), swapped);
    EXPECT_NE(Lines(), lines) << "the user's order stands";
    CRoster r(0);
    EXPECT_EQ(r.FindCaptain(), captain);
}

TEST_F(LineBuilding, UserSlotsStayAndOnlyIneligiblePlayersArePurged) {
    std::vector<Player> team = Skaters(5, 4, 4, 7, 3);
    for (Player& p : team)
        p.dressed = 1;
    // Lowered from 32 to 1, he would be the first defenceman left out on rating, so his staying
    // dressed can be put down to his slots.
    team[16].rating = 1; // the weakest defenceman
    team[20].dressed = 1;
    Team(team);
    {
        CRoster r(0);
        r.SetDressed(22, 0);                    // two dressed goalies
        r.AddToLine(0, 1, 16);                  // a defenceman at centre
        r.AddToLine(ROSTER_LINE_PP5, 0, 16);    // and on a power-play wing
        r.AddToLine(1, 0, 20);                  // a goalie on a forward line
        r.AddToLine(ROSTER_LINE_GOALIES, 1, 0); // a centre in goal
        r.Refresh();
    }
    EXPECT_EQ(Fill(), ROSTER_STATUS_READY);
    CRoster r(0);
    EXPECT_EQ(r.GetLinePlayer(0, 1), 16) << "kept, though better players are free";
    EXPECT_EQ(r.GetLinePlayer(ROSTER_LINE_PP5, 0), 16);
    EXPECT_NE(r.GetLinePlayer(1, 0), 20);
    EXPECT_NE(r.GetPosition(r.GetLinePlayer(1, 0)), G);
    EXPECT_EQ(r.GetPosition(r.GetLinePlayer(ROSTER_LINE_GOALIES, 1)), G);
    EXPECT_TRUE(r.IsDressed(16)) << "he holds a scoring-line slot";
}

TEST_F(LineBuilding, TheHeroLineCentresACentre) {
    std::vector<Player> team = Skaters(5, 4, 4, 7, 2);
    // Five hero candidates: the centre 0, the wings 5 and 9, the
    // defencemen 13 and 14. The centre has the best line value, so the
    // forwards' pass puts him first; the last step moves him to the middle.
    for (int i : {5, 9, 13, 14})
        team[size_t(i)].rating = 40;
    // Nobody outside the five gets above 39, the rating of player 17, so the candidates are clear.
    team[0].rating = 45;
    Team(team);
    ASSERT_EQ(Fill(), ROSTER_STATUS_READY);
    {
        CRoster r(0);
        EXPECT_EQ(r.GetLinePlayer(ROSTER_LINE_HERO, 1), 0);
        std::vector<int> forwards = {r.GetLinePlayer(ROSTER_LINE_HERO, 0),
                                     r.GetLinePlayer(ROSTER_LINE_HERO, 2)};
        // The sides are not part of the rule under test; sorting accepts either order of the wings
        // and of the defencemen.
        std::sort(forwards.begin(), forwards.end());
        EXPECT_EQ(forwards, (std::vector<int>{5, 9}));
        std::vector<int> defence = {r.GetLinePlayer(ROSTER_LINE_HERO, 3),
                                    r.GetLinePlayer(ROSTER_LINE_HERO, 4)};
        std::sort(defence.begin(), defence.end());
        EXPECT_EQ(defence, (std::vector<int>{13, 14}));
    }
    // The marks are the roster's own: readers clear them, so they are read
    // on the roster that marked them.
    CLineBuilder b;
    b.Init(0);
    b.MarkHeroCandidates();
    std::vector<int> candidates;
    for (int i = 0; i < b.Roster()->GetPlayerCount(); ++i)
        if (b.Roster()->IsHeroCandidate(i))
            candidates.push_back(i);
    EXPECT_EQ(candidates, (std::vector<int>{0, 5, 9, 13, 14}));
}

// Player 7 has the higher hero rating, 48 against 45, but holds an alternate's letter. The fill
// must pass him over for player 3 and leave both alternates as assigned.
TEST_F(LineBuilding, WithoutACaptainTheBestHeroTakesTheLetterAndAlternatesKeepTheirs) {
    std::vector<Player> team = Skaters(4, 4, 4, 6, 2);
    for (Player& p : team)
        p.dressed = 1;
    team[3].tag = "HERO";
    team[3].value = 45;
    team[7].tag = "HERO";
    team[7].value = 48; // would win, but already an alternate
    Team(team);
    {
        CRoster r(0);
        r.AssignAlternateCaptains(7, 11);
        r.Refresh();
    }
    EXPECT_EQ(Check(), ROSTER_STATUS_EMPTYSLOT);
    EXPECT_EQ(Fill(), ROSTER_STATUS_READY);
    CRoster r(0);
    EXPECT_EQ(r.FindCaptain(), 3);
    EXPECT_TRUE(r.IsAlternateCaptain(7));
    EXPECT_TRUE(r.IsAlternateCaptain(11));
    EXPECT_FALSE(r.IsCaptain(7));
}

// Goalie 21, rated 37, starts ahead of goalie 20, rated 30, until the test swaps them. The roster
// is still ready after the swap, so the change back comes from EnsureBestGoalieStarts and not from
// a repair of empty slots.
TEST_F(LineBuilding, TheBestGoalieIsMadeTheStarter) {
    Team(Skaters(5, 4, 4, 7, 3));
    ASSERT_EQ(Fill(), ROSTER_STATUS_READY);
    int best = -1, backup = -1;
    {
        CRoster r(0);
        best = r.GetLinePlayer(ROSTER_LINE_GOALIES, 0);
        backup = r.GetLinePlayer(ROSTER_LINE_GOALIES, 1);
        r.SwapPlayersInLine(ROSTER_LINE_GOALIES, best, backup);
        r.Refresh();
        ASSERT_EQ(r.GetLinePlayer(ROSTER_LINE_GOALIES, 0), backup);
    }
    CLineBuilder b;
    b.Init(0);
    ASSERT_EQ(b.CheckLines(), ROSTER_STATUS_READY);
    b.EnsureBestGoalieStarts();
    // The builder gives up its roster before a new CRoster reads the result.
    b.Release();
    CRoster r(0);
    EXPECT_EQ(r.GetLinePlayer(ROSTER_LINE_GOALIES, 0), best);
    EXPECT_EQ(Check(), ROSTER_STATUS_READY);
}

} // namespace
