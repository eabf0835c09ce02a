/*
 * Exercises CRoster against a test league database: block sharing, line slots, captains, jersey
 * numbers, release rules and saving. The fixture creates players, opens a season with them and
 * writes team 0's roster rows; a CRoster then reads those rows into a block that rosters of the
 * same team share. Edits such as dressing or line changes live in that block until Refresh writes
 * them. The order matters: players before the season, the season before the roster rows, and the
 * rows before the team's first CRoster.
 */
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/leaguelogic/leaguetuning.h"
#include "cmn/leaguelogic/roster.h"

#include "logic_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Two stock players (indexes 0, 1), then created players from index 2.
class Rosters : public LeagueLogicDb {
protected:
    Rosters() : LeagueLogicDb(42) {}
    // Global index of created player 0; created player k is kFirst + k, so player 3 has global
    // index 5.
    static constexpr int kFirst = 2;
    // A season opens with created players 0..n-1 as league players 0..n-1;
    // the first `onTeam` make up team 0's roster (LROS), the first
    // `dressed` of them dressed.
    static void Season(int n, int onTeam, int dressed) {
        std::vector<int> global, players, flags;
        for (int k = 0; k < n; ++k)
            global.push_back(kFirst + k);
        const std::vector<int> league = OpenSeasonWith(global);
        for (int k = 0; k < onTeam; ++k) {
            // The tests use one number both as roster position and as league player index, which
            // works only while league indexes come out as 0, 1, 2 and so on. A mismatch ends this
            // helper before WriteRoster, but not the calling test.
            ASSERT_EQ(league[size_t(k)], k);
            players.push_back(k);
            // Season(5, 3, 1) writes players 0, 1, 2 with flags 1, 0, 0; players 3 and 4 are then
            // in the league but not on team 0.
            flags.push_back(k < dressed);
        }
        WriteRoster(0, players, flags);
    }
    // n created skaters rated 20 on team 0, the first `dressed` dressed.
    static void Team(int n, int dressed) {
        // Positions cycle through 0 to 3, which are skaters; a goalie has position 4, so Team
        // makes none.
        for (int k = 0; k < n; ++k)
            MakeCreatedPlayer(k, k % 4, 20);
        Season(n, n, dressed);
    }
};

TEST_F(Rosters, RostersOfOneTeamShareOneBlockUntilTheLastIsGone) {
    Team(3, 0);
    {
        CRoster a(0);
        ASSERT_EQ(a.GetPlayerCount(), 3);
        {
            CRoster b(0);
            a.SetDressed(1, 1);
            EXPECT_TRUE(b.IsDressed(1)) << "seen before any save";
            EXPECT_EQ(ROSTER_BlockCount(), 1);
        }
        EXPECT_EQ(ROSTER_BlockCount(), 1) << "the first roster keeps it";
        EXPECT_TRUE(a.IsDressed(1));
        CRoster other(1);
        // No rows were written for team 1, so its roster opens empty, yet it still takes a block
        // of its own.
        EXPECT_EQ(other.GetPlayerCount(), 0);
        EXPECT_EQ(ROSTER_BlockCount(), 2);
    }
    EXPECT_EQ(ROSTER_BlockCount(), 0);
    // With no block left, this constructor has to read the table again, where Team(3, 0) wrote
    // player 1 as undressed.
    CRoster fresh(0);
    EXPECT_FALSE(fresh.IsDressed(1)) << "the unsaved edit went with the block";
}

TEST_F(Rosters, LineQueriesSeeOnlyDressedPlayersAndRealSlots) {
    Team(4, 4);
    CRoster r(0);
    // The arguments are the line kind, the slot and then the roster position.
    r.AddToLine(ROSTER_LINE_SCORING1, 1, 2);
    r.AddToLine(ROSTER_LINE_HERO, 4, 3);
    r.AddToLine(ROSTER_LINE_EXTRA, 1, 0);
    EXPECT_EQ(r.GetLinePlayer(ROSTER_LINE_SCORING1, 1), 2);
    EXPECT_EQ(r.GetLinePlayer(ROSTER_LINE_HERO, 4), 3);
    EXPECT_EQ(r.GetLinePlayer(ROSTER_LINE_EXTRA, 1), 0);
    EXPECT_TRUE(r.IsInLine(ROSTER_LINE_HERO, 3));
    EXPECT_EQ(r.GetLinePlayer(ROSTER_LINE_SCORING1, 0), -1) << "empty slot: nobody, not player 0";

    // Undressing leaves the line slots alone; the queries filter on the dressed flag, so dressing
    // player 2 again brings him back without another AddToLine.
    r.SetDressed(2, 0);
    EXPECT_EQ(r.GetLinePlayer(ROSTER_LINE_SCORING1, 1), -1) << "undressed players hold nothing";
    EXPECT_FALSE(r.IsInLine(ROSTER_LINE_SCORING1, 2));
    r.SetDressed(2, 1);
    EXPECT_EQ(r.GetLinePlayer(ROSTER_LINE_SCORING1, 1), 2) << "the slot byte stayed";

    // Kinds, slots and indexes that do not exist.
    EXPECT_EQ(r.GetLinePlayer(19, 0), -1);
    EXPECT_EQ(r.GetLinePlayer(ROSTER_LINE_SCORING1, 3), -1) << "kind 0 has three slots";
    EXPECT_EQ(r.GetLinePlayer(-1, 0), -1);
    EXPECT_FALSE(r.IsInLine(19, 2));
    EXPECT_FALSE(r.IsInLine(ROSTER_LINE_SCORING1, 40));
    EXPECT_FALSE(r.IsInLine(ROSTER_LINE_SCORING1, -1));
    // Four adds that must change nothing: an unknown kind, a third goalie slot, position 4 on a
    // roster of positions 0 to 3, and a negative position.
    r.AddToLine(19, 0, 1);
    r.AddToLine(ROSTER_LINE_GOALIES, 2, 1);
    r.AddToLine(ROSTER_LINE_SCORING1, 0, 4);
    r.AddToLine(ROSTER_LINE_SCORING1, 0, -3);
    // The first two bad adds named player 1, so finding him in a line would mean that one of them
    // landed in some other slot.
    for (int k = 0; k < ROSTER_LINEKINDS; ++k)
        EXPECT_FALSE(r.IsInLine(k, 1)) << k;
    EXPECT_EQ(r.GetLinePlayer(ROSTER_LINE_SCORING1, 0), -1);
    r.SetDressed(40, 1);
    r.SetCaptainFlag(-1, 1);
    EXPECT_EQ(r.GetPosition(40), -1);
    EXPECT_FALSE(r.IsDressed(4));
    EXPECT_FALSE(r.CanPlay(99));

    // Player 2 held scoring slot 1 and player 1 held nothing, so the swap hands that slot to
    // player 1.
    r.SwapPlayersInLines(2, 1);
    EXPECT_EQ(r.GetLinePlayer(ROSTER_LINE_SCORING1, 1), 1);
    EXPECT_TRUE(r.IsInLine(ROSTER_LINE_HERO, 3)) << "a swap moves only the two players' slots";
    r.ClearLineSlot(ROSTER_LINE_HERO, 4);
    EXPECT_EQ(r.GetLinePlayer(ROSTER_LINE_HERO, 4), -1);
}

TEST_F(Rosters, SlotBytesFollowTheRosterTablesLayout) {
    // Kinds up to 14 fill bytes 0 to 49; the kinds above follow in falling order, with 18 starting
    // at byte 50, 17 ending at 59, 16 at 61 and 15 at 63.
    EXPECT_EQ(ROSTER_SlotByte(0, 0), 0);
    EXPECT_EQ(ROSTER_SlotByte(4, 1), 13);
    EXPECT_EQ(ROSTER_SlotByte(7, 4), 22);
    EXPECT_EQ(ROSTER_SlotByte(14, 2), 49);
    EXPECT_EQ(ROSTER_SlotByte(18, 0), 50) << "hero first after the 50 line bytes";
    EXPECT_EQ(ROSTER_SlotByte(17, 4), 59);
    EXPECT_EQ(ROSTER_SlotByte(16, 1), 61);
    EXPECT_EQ(ROSTER_SlotByte(15, 1), 63);
    // Kind 15 has two slots and kind 19 does not exist; both answer -1 instead of a byte that
    // belongs to another slot.
    EXPECT_EQ(ROSTER_SlotByte(15, 2), -1);
    EXPECT_EQ(ROSTER_SlotByte(19, 0), -1);
    int total = 0;
    for (int k = 0; k < ROSTER_LINEKINDS; ++k)
        total += ROSTER_slotcount[k];
    EXPECT_EQ(total, LEAGUE_LINESLOTS);

    // The goalie slots reach G1__/G2__ through the writer.
    Team(2, 2);
    {
        CRoster r(0);
        r.AddToLine(ROSTER_LINE_GOALIES, 1, 1);
        r.AddToLine(ROSTER_LINE_SHOOTOUT, 0, 0);
        // The queries below read the table, not the block, so the slots have to be written first.
        r.Refresh();
    }
    std::int8_t g2 = 0, s1 = 0;
    // A slot is a flag on the player's own row: goalie slot 1 marks the row of player 1, shootout
    // slot 0 that of player 0.
    Sql("select 'SORL'.'__2G' into %d1 from 'SORL' where 'SORL'.'XDNI' = %d4\n", &g2, 1);
    Sql("select 'SORL'.'__1S' into %d1 from 'SORL' where 'SORL'.'XDNI' = %d4\n", &s1, 0);
    EXPECT_EQ(g2, 1);
    EXPECT_EQ(s1, 1);
}

TEST_F(Rosters, RefreshWritesTheEditsAndReadsThemBack) {
    // Nobody starts dressed, so a dressed player 3 can only come from the edit.
    Team(5, 0);
    {
        CRoster r(0);
        r.SetDressed(3, 1);
        r.SetJerseyNumber(3, 77);
        r.AssignCaptain(3);
        r.AssignAlternateCaptains(1, 4);
        r.AddToLine(ROSTER_LINE_DEFENCE1, 1, 3);
        r.SetModifier(3, 0, 6);
        r.Refresh();
        EXPECT_TRUE(r.IsDressed(3));
    }
    // The first roster's block went with its scope, so what this one answers was read from the
    // database.
    CRoster r(0);
    EXPECT_TRUE(r.IsDressed(3));
    EXPECT_EQ(r.GetJerseyNumber(3), 77);
    EXPECT_EQ(r.FindCaptain(), 3);
    int a = 0, b = 0;
    r.FindAlternateCaptains(&a, &b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(r.GetLinePlayer(ROSTER_LINE_DEFENCE1, 1), 3);
    // FindPlayer takes a league player index and answers the roster position, or -1 for a player
    // who is not on the team.
    EXPECT_EQ(r.FindPlayer(3), 3);
    EXPECT_EQ(r.FindPlayer(30), -1);
    EXPECT_EQ(r.GetModifier(3, 0), 6) << "written to the league player";

    // Assigning replaces the earlier holders: player 3 loses the captaincy here, and player 1
    // stops being an alternate below.
    r.AssignCaptain(0);
    EXPECT_FALSE(r.IsCaptain(3));
    r.AssignAlternateCaptains(2, 4);
    r.FindAlternateCaptains(&a, &b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 4);
}

TEST_F(Rosters, WithoutACaptainFindCaptainAnswersTheFirstPlayer) {
    Team(3, 3);
    CRoster r(0);
    EXPECT_EQ(r.FindCaptain(), 0);
    // Starting from 7 shows that both outputs are written as -1 and not just left alone.
    int a = 7, b = 7;
    r.FindAlternateCaptains(&a, &b);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, -1);
}

TEST_F(Rosters, FreeJerseyNumbersKeepTheirParity) {
    // The longest list below, the odd numbers from 51 down to 1, has 26 entries, one for each
    // player.
    Team(26, 0);
    CRoster r(0);
    // Players past the end of the list get 0, which clears the numbers of the previous call.
    auto take = [&](std::vector<int> numbers) {
        for (int i = 0; i < 26; ++i)
            r.SetJerseyNumber(i, i < int(numbers.size()) ? numbers[size_t(i)] : 0);
    };
    take({60, 40});
    EXPECT_EQ(r.FindFreeJerseyNumber(60), 58) << "above 50 counts down";
    EXPECT_EQ(r.FindFreeJerseyNumber(40), 42);
    EXPECT_EQ(r.FindFreeJerseyNumber(41), 41) << "free as asked";
    std::vector<int> odd, even;
    for (int n = 51; n >= 1; n -= 2)
        odd.push_back(n);
    for (int n = 50; n <= 98; n += 2)
        even.push_back(n);
    take(odd);
    // From 51 the search goes down in twos; 49 to 1 are taken, so it carries on from the top and
    // finds 97.
    EXPECT_EQ(r.FindFreeJerseyNumber(51), 97);
    take(even);
    // 50 itself counts up: 52 to 98 are taken, so the search comes round to 2.
    EXPECT_EQ(r.FindFreeJerseyNumber(50), 2);
}

TEST_F(Rosters, DuplicateJerseysGoToTheLowerRatedPlayer) {
    MakeCreatedPlayer(0, 0, 30);
    MakeCreatedPlayer(1, 1, 10);
    MakeCreatedPlayer(2, 2, 40);
    Season(3, 3, 3);
    CRoster r(0);
    for (int i = 0; i < 3; ++i)
        r.SetJerseyNumber(i, 12);
    // All three wear 12. Player 1 (rated 10) gives way to player 0 (30) and moves to 14; player 0
    // then gives way to player 2 (40) and finds 14 taken, so he gets 16.
    r.FixDuplicateJerseyNumbers();
    EXPECT_EQ(r.GetJerseyNumber(1), 14) << "rated below player 0";
    EXPECT_EQ(r.GetJerseyNumber(0), 16) << "rated below player 2";
    EXPECT_EQ(r.GetJerseyNumber(2), 12);
}

TEST_F(Rosters, ReleaseNeedsMoreThan18SkatersAndTwoGoaliesAbleToPlay) {
    // Players 0 to 18 are skaters and 19 to 21 goalies, one more of each than the release rule
    // needs to keep.
    for (int k = 0; k < 22; ++k)
        MakeCreatedPlayer(k, k < 19 ? k % 4 : 4, 20);
    Season(22, 22, 0);
    CRoster r(0);
    ASSERT_EQ(r.CountSkaters(), 19);
    ASSERT_EQ(r.CountGoalies(), 3);
    EXPECT_TRUE(r.CanRelease(0)) << "19 skaters able";
    EXPECT_TRUE(r.CanRelease(19)) << "3 goalies able";
    EXPECT_EQ(r.GetLastError(), ROSTER_OK);

    // An injury of type 6 keeps player 5 from playing, which leaves 18 able skaters, and releasing
    // one needs more than 18.
    r.SetInjury(5, 6, 20);
    EXPECT_FALSE(r.CanPlay(5));
    EXPECT_FALSE(r.CanRelease(0));
    EXPECT_EQ(r.GetLastError(), ROSTER_TOOFEWSKATERS);
    r.SetInjury(20, 7, 3);
    // Skaters are short here too, but the error names goalies: the check counts players of the
    // released player's own kind.
    EXPECT_FALSE(r.ReleasePlayer(19)) << "two able goalies, whatever the injured one";
    EXPECT_EQ(r.GetLastError(), ROSTER_TOOFEWGOALIES);
    EXPECT_EQ(r.GetPlayerCount(), 22);
    EXPECT_FALSE(r.CanRelease(22)) << "no such player";

    r.SetInjury(5, 5, 1); // type 5 still plays
    EXPECT_TRUE(r.ReleasePlayer(0));
    EXPECT_EQ(r.GetPlayerCount(), 21);
    EXPECT_EQ(r.GetPlayerIndex(0), 1) << "the gap closed";
    EXPECT_EQ(r.GetJerseyNumber(0), 2);
    EXPECT_EQ(r.CountSkaters(), 18);
}

TEST_F(Rosters, AddingStopsAt40AndAFailedDeleteKeepsThePlayer) {
    for (int k = 0; k < 41; ++k)
        MakeCreatedPlayer(k, 3, 20);
    Season(41, 39, 0);
    CRoster r(0);
    // The 39 written players hold positions 0 to 38, so the new one takes position 39, the last of
    // 40.
    EXPECT_TRUE(r.AddPlayer(39));
    EXPECT_EQ(r.GetPlayerCount(), 40);
    EXPECT_FALSE(r.IsDressed(39));
    EXPECT_FALSE(r.AddPlayer(40)) << "a 41st player";
    EXPECT_EQ(r.GetPlayerCount(), 40);

    EXPECT_FALSE(r.RemovePlayer(39)) << "added, never written: no row to delete";
    EXPECT_EQ(r.GetLastError(), ROSTER_DELETEFAILED);
    EXPECT_EQ(r.GetPlayerCount(), 40);
    EXPECT_EQ(r.GetPlayerIndex(39), 39);

    // Refresh writes the row of the added player; the delete that follows takes player 0, whose
    // row was there from the start.
    r.Refresh();
    EXPECT_EQ(r.GetPlayerCount(), 40);
    EXPECT_TRUE(r.DeletePlayer(0));
    EXPECT_EQ(r.GetPlayerCount(), 39);
    EXPECT_EQ(r.FindPlayer(0), -1);
}

TEST_F(Rosters, ACopiedPlayerCarriesTheRostersOwnValues) {
    MakeCreatedPlayer(0, 2, 20, "ACCU", 33);
    MakeCreatedPlayer(1, 4, 25, "INTE", 41);
    Season(2, 2, 2);
    CRoster r(0);
    // These edits are not saved, so finding them in the copied record shows that they come from
    // the roster's block.
    r.SetJerseyNumber(0, 91);
    r.AssignCaptain(0);
    r.SetHeroCandidate(0, 1);
    CLeaguePlayerRecord p{};
    r.GetPlayer(0, &p, 1);
    EXPECT_EQ(p.jersey, 91);
    EXPECT_EQ(p.captain, 1);
    EXPECT_EQ(p.rosterMark, 1);
    EXPECT_EQ(p.ratings[6], 33) << "ACCU from purpose 11";
    EXPECT_EQ(p.playerIndex, 0);
    CLeaguePlayerRecord g{};
    r.GetPlayer(1, &g, 1);
    EXPECT_EQ(g.ratings[16], 41) << "INTE from purpose 4";
    EXPECT_EQ(g.ratings[7], 0) << "PADL cleared";
    EXPECT_EQ(g.ratings[13], g.ratings[0]) << "CONS gets the overall";
    CLeaguePlayerRecord untouched{};
    // The roster has positions 0 and 1; the marker value 5 would be lost if position 2 wrote
    // anything to the jersey field.
    untouched.jersey = 5;
    r.GetPlayer(2, &untouched, 1);
    EXPECT_EQ(untouched.jersey, 5) << "a bad index copies nothing";
}

} // namespace
