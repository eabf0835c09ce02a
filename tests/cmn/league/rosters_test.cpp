/*
 * Writes team rosters and draft picks and reads them back, both in the stock tables and in the
 * league's own. The same reader and writer classes serve both: outside a season they work on ROST,
 * and once a season is open they switch to LROS without being told. The fixture starts a small
 * database of four stock clubs with no season, and tests call OpenSeason at the point where they
 * want the switch. Failures are checked through return values and the text of LEAGUE_LastError.
 */
#include "cmn/db_/dbjob.h"
#include "cmn/db_/dbmanager.h"
#include "cmn/league/holder.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leaguerosterwriter.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class Rosters : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z;
        z.teams = 4;
        Start(z);
    }
    // n players from index first; every line-slot byte differs from its
    // neighbours; player i is dressed when i is even.
    static CLeagueRosterRecord Roster(int n, int first) {
        CLeagueRosterRecord r{};
        r.playerCount = std::int8_t(n);
        for (int i = 0; i < n; ++i) {
            r.players[i] = std::uint16_t(first + i);
            r.jerseys[i] = std::int8_t(10 + i);
            r.dressed[i] = std::uint8_t(i % 2 == 0);
            // Slots next to each other differ by 3 and players next to each other by 1. The
            // remainder keeps values at 119 or less, so they fit a signed byte when a column is
            // read with %d1.
            for (int s = 0; s < LEAGUE_LINESLOTS; ++s)
                r.lineSlots[i][s] = std::uint8_t((s * 3 + i) % 120);
        }
        return r;
    }
    // The state is an input that travels inside the record, so it must be set before the call. The
    // return value is dropped, and callers judge by playerCount.
    static CLeagueRosterRecord Read(int team, int state) {
        CLeagueRosterRecord r{};
        r.state = state;
        CLeagueRosterInfoReader reader;
        reader.ReadTeamRoster(team, &r);
        return r;
    }
    static void ExpectSame(const CLeagueRosterRecord& a, const CLeagueRosterRecord& b) {
        // The counts must match before the arrays are walked. A failed ASSERT leaves just this
        // helper, and the calling test carries on.
        ASSERT_EQ(a.playerCount, b.playerCount);
        for (int i = 0; i < a.playerCount; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(a.players[i], b.players[i]);
            EXPECT_EQ(a.jerseys[i], b.jerseys[i]);
            EXPECT_EQ(a.dressed[i], b.dressed[i]);
            EXPECT_EQ(a.captaincy[i].captain, b.captaincy[i].captain);
            EXPECT_EQ(a.captaincy[i].alternate, b.captaincy[i].alternate);
            EXPECT_EQ(std::memcmp(a.lineSlots[i], b.lineSlots[i], LEAGUE_LINESLOTS), 0);
        }
    }
};

} // namespace

TEST_F(Rosters, EveryLineSlotRoundTripsInTheStockAndTheLeagueTables) {
    CLeagueRosterRecord r = Roster(5, 100);
    r.captaincy[0] = {1, 0};
    r.captaincy[1] = {0, 1};
    r.captaincy[2] = {1, 1}; // both: neither is stored
    {
        CLeagueRosterWriter writer;
        ASSERT_TRUE(writer.WriteTeamRoster(2, r));
    }
    // Player 102 is entry 2, the one marked as both captain and alternate. Starting from -1 tells
    // a stored 0 from a row that was not found.
    std::int32_t capt = -1;
    Sql("select 'TSOR'.'TPAC' into %d4 from 'TSOR' where 'TSOR'.'XDNI' = %d4\n", &capt, 102);
    EXPECT_EQ(capt, 0);
    // The expected value is (50 * 3 + 1) % 120 = 31, for player 101 at slot 50.
    std::int8_t h1 = 0;
    Sql("select 'TSOR'.'__1H' into %d1 from 'TSOR' where 'TSOR'.'XDNI' = %d4\n", &h1, 101);
    EXPECT_EQ(h1, r.lineSlots[1][50]) << "H1__ keeps record slot 50";
    // The expected record is changed to what was really stored, since the double marking is
    // dropped on writing.
    r.captaincy[2] = {0, 0};
    ExpectSame(Read(2, 2), r);

    // The rows written above remain in ROST, but the reader now looks in LROS, which starts empty.
    OpenSeason();
    EXPECT_EQ(Read(2, 2).playerCount, 0) << "LROS in a season";
    CLeagueRosterRecord league = Roster(3, 200);
    {
        CLeagueRosterWriter writer;
        ASSERT_TRUE(writer.WriteTeamRoster(1, league));
    }
    ExpectSame(Read(1, 2), league);
    CLeagueRosterInfoReader reader;
    EXPECT_EQ(reader.GetPlayerTeam(201), 1);
    EXPECT_EQ(reader.GetPlayerTeam(101), -1) << "ROST is not asked in a season";
}

TEST_F(Rosters, TheStateWordFiltersOnDressed) {
    CLeagueRosterWriter writer;
    ASSERT_TRUE(writer.WriteTeamRoster(3, Roster(5, 10)));
    // State 1 keeps the dressed players 10, 12 and 14, and state 0 the undressed 11 and 13. State
    // 2 takes them all, and so does 5, a value outside that range.
    const struct {
        int state;
        int count;
    } cases[] = {{2, 5}, {1, 3}, {0, 2}, {5, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(Read(3, c.state).playerCount, c.count) << c.state;
    const CLeagueRosterRecord undressed = Read(3, 0);
    EXPECT_EQ(undressed.players[0], 11);
    EXPECT_EQ(undressed.players[1], 13);
}

TEST_F(Rosters, FortyPlayersFitAndMoreAreRefused) {
    CLeagueRosterWriter writer;
    EXPECT_TRUE(writer.WriteTeamRoster(0, Roster(0, 0))) << "an empty roster";
    // One row is put in by hand, so the refused write below has something to lose.
    ASSERT_EQ(Sql("insert into 'TSOR' set 'TSOR'.'MAET' = %d4 and 'TSOR'.'XDNI' = %d4\n", 1, 7),
              0u);
    CLeagueRosterRecord forty = Roster(40, 300);
    EXPECT_FALSE(writer.WriteTeamRoster(1, forty)) << "ROST holds only 16 rows";
    EXPECT_NE(std::strstr(LEAGUE_LastError(), "CLeagueRosterWriter::WriteTeamRoster - "), nullptr);
    // Still exactly one player: the refused write has neither removed the old roster nor left some
    // of the forty behind.
    EXPECT_EQ(Read(1, 2).playerCount, 1) << "the kept row stays";

    // Forty is the limit of the record, so the count alone is raised to 41 to have it refused.
    CLeagueRosterRecord many = Roster(1, 0);
    many.playerCount = 41;
    EXPECT_FALSE(writer.WriteTeamRoster(1, many));
    EXPECT_FALSE(writer.WriteTeamRoster(-1, Roster(1, 0)));
    EXPECT_FALSE(writer.DeleteRosterRow(1, 3, Read(1, 2))) << "position past the count";
    // Position 0 is the single kept row, and removing it empties the table.
    EXPECT_TRUE(writer.DeleteRosterRow(1, 0, Read(1, 2)));
    EXPECT_EQ(Rows("ROST"), 0);

    OpenSeason();
    // The roster that ROST had no room for fits in LROS.
    ASSERT_TRUE(writer.WriteTeamRoster(4, forty));
    EXPECT_EQ(Read(4, 2).playerCount, 40);
    EXPECT_FALSE(writer.WriteTeamRoster(30, forty)) << "a league has teams 0..29";
    // Writing an empty roster deletes the rows the team had.
    EXPECT_TRUE(writer.WriteTeamRoster(4, Roster(0, 0)));
    EXPECT_EQ(Rows("LROS"), 0);
}

// The direct lookup and the map differ here: GetPlayerTeam passes over team 93, while the map
// reports it. Both answer -1 for a player without a team.
TEST_F(Rosters, PlayerTeamsOutsideASeasonStopAtTeam92) {
    CLeagueRosterWriter writer;
    ASSERT_TRUE(writer.WriteTeamRoster(92, Roster(1, 40)));
    ASSERT_TRUE(writer.WriteTeamRoster(93, Roster(1, 41)));
    ASSERT_TRUE(writer.WriteTeamRoster(5, Roster(2, 5000)));
    CLeagueRosterInfoReader reader;
    EXPECT_EQ(reader.GetPlayerTeam(40), 92);
    EXPECT_EQ(reader.GetPlayerTeam(41), -1);
    EXPECT_EQ(reader.GetTeamFromMap(40), -1) << "no map yet";
    // The map has to be built explicitly before GetTeamFromMap can find anyone. Player 5000 is on
    // team 5 but lies beyond the range the map covers.
    reader.BuildPlayerTeamMap();
    EXPECT_EQ(reader.GetTeamFromMap(40), 92);
    EXPECT_EQ(reader.GetTeamFromMap(41), 93);
    EXPECT_EQ(reader.GetTeamFromMap(5000), -1) << "past the map";
    EXPECT_EQ(reader.GetTeamFromMap(-2), -1);
    EXPECT_TRUE(writer.DeleteStockRoster(92));
    EXPECT_EQ(reader.GetPlayerTeam(40), -1);
}

TEST_F(Rosters, DraftPicksReadAndWriteWholePlayerIndexes) {
    OpenSeason();
    // Pick numbers run 2 * t + round, so team 1 in round 1 has pick 3, and each team begins as the
    // owner of its own picks.
    for (int t = 0; t < 2; ++t)
        for (int round = 0; round < 2; ++round)
            ASSERT_EQ(Sql("insert into '_PDL' set '_PDL'.'XDNI' = %d4 and '_PDL'.'MAET' = %d4 and "
                          "'_PDL'.'_NWO' = %d4 and '_PDL'.'NUOR' = %d4 and '_PDL'.'YALP' = %d4\n",
                          2 * t + round, t, t, round, 255),
                      0u);
    CLeagueRosterInfoReader reader;
    reader.ReadDraftPicks();
    ASSERT_EQ(reader.DraftPickCount(), 4);
    CLeagueDraftPick pick{};
    reader.GetDraftPick(3, &pick);
    EXPECT_EQ(pick.pick, 3);
    EXPECT_EQ(pick.team, 1);
    EXPECT_EQ(pick.round, 1);
    EXPECT_EQ(pick.player, 255);
    // Unlike the rookie list, which leaves the record alone, reading past the end clears it.
    reader.GetDraftPick(4, &pick);
    EXPECT_EQ(pick.pick, 0) << "past the end the pick is zeroed";
    EXPECT_EQ(pick.player, 0);

    // Team 0 trades its second-round pick to team 1, which drafts player 3000.
    CLeagueDraftPick traded{1, 0, 1, 1, 3000};
    CLeagueRosterWriter writer;
    ASSERT_TRUE(writer.UpdateDraftPick(traded));
    // Owner 1 has its own two picks and the traded one, three in all.
    reader.ReadDraftPicksOfOwner(1);
    EXPECT_EQ(reader.DraftPickCount(), 3);
    // The pick is still looked up by the team it first belonged to, even though the owner is now
    // 1. Zero means found; a team without picks gives a nonzero status.
    ASSERT_EQ(reader.ReadDraftPick(0, 1, &pick), 0u);
    EXPECT_EQ(pick.owner, 1);
    EXPECT_EQ(pick.player, 3000) << "a whole player index, not a byte";
    EXPECT_EQ(reader.ReadDraftPick(5, 1, &pick), 23u);
    EXPECT_TRUE(writer.DeleteDraftPicksOfPlayer(3000));
    // The first call removed the single matching row, so the second finds nothing and says so.
    EXPECT_FALSE(writer.DeleteDraftPicksOfPlayer(3000));
    EXPECT_EQ(Rows("LDP_"), 3);
}

TEST_F(Rosters, RunningOutOfStatementsIsAnErrorTheCallerSees) {
    CLeagueRosterWriter writer;
    ASSERT_TRUE(writer.WriteTeamRoster(2, Roster(2, 10)));
    dbQueryGuard session;
    // Two open cursors use up the statements the reader would need. They stay open across the
    // failing read and have to be freed before the retry can succeed.
    VRDB_Cursor held[2];
    std::int32_t index = 0;
    VRDB_QueryResult r{};
    for (VRDB_Cursor& c : held)
        ASSERT_EQ(VRDB_query(&r,
                             "declare %c fastcursor for select 'YALP'.'XDNI' into %d4 from "
                             "'YALP'\n",
                             &c, &index, VRDB_ENDMARK),
                  0u);
    // Clears any earlier message, so the text checked below comes from this read.
    LEAGUE_ClearError();
    CLeagueRosterRecord roster{};
    roster.state = 2;
    CLeagueRosterInfoReader reader;
    EXPECT_FALSE(reader.ReadTeamRoster(2, &roster));
    EXPECT_EQ(roster.playerCount, 0);
    EXPECT_NE(std::strstr(LEAGUE_LastError(), "CLeagueRosterInfoReader::ReadTeamRoster - "),
              nullptr);
    for (VRDB_Cursor& c : held)
        VRDB_freecursor(&c);
    EXPECT_TRUE(reader.ReadTeamRoster(2, &roster)) << "room again";
    EXPECT_EQ(roster.playerCount, 2);
}

TEST_F(Rosters, OtherClubsRostersSurviveTheStockReloadColumnForColumn) {
    // Teams 0..3 are stock clubs; team 7's roster is kept by the manager
    // while the stock rosters are reloaded, through the same columns.
    const CLeagueRosterRecord custom = Roster(3, 60);
    {
        CLeagueRosterWriter writer;
        ASSERT_TRUE(writer.WriteTeamRoster(7, custom));
        ASSERT_TRUE(writer.WriteTeamRoster(1, Roster(2, 20)));
    }
    // The job replaces the rosters of the stock clubs, here with empty ones, so team 1 loses its
    // two players while team 7 must keep its three.
    manager->RunJob(DBJOB_STOCKROSTERS, nullptr, 0);
    EXPECT_EQ(Read(1, 2).playerCount, 0) << "stock rosters reloaded (empty)";
    const CLeagueRosterRecord back = Read(7, 2);
    ExpectSame(back, custom);

    // Into a league and back out.
    OpenSeason();
    {
        CLeagueRosterWriter writer;
        // The roster goes in under team 0 because a league accepts teams 0 to 29 and has its own
        // table; the contents must still match the original.
        ASSERT_TRUE(writer.WriteTeamRoster(0, back));
    }
    ExpectSame(Read(0, 2), custom);
}
