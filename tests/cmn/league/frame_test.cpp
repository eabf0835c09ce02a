/*
 * Checks the lookups that turn a team, arena or player index into a source id and table, and an id
 * back into an index, against a small test database. The fixture loads six teams and twenty
 * players; tests then add rows through query text and call the same lookup before and after a
 * season is opened. With a season held the answers come from the league tables, otherwise from the
 * global ones. Tags in query text are spelled backwards, so 'ALPL' is the table LPLA and 'XDNI'
 * the column INDX. Further tests cover session nesting, the player id cache and the numbering of
 * new rows.
 */
#include "cmn/db_/dbsession.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leaguearenareader.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "lib/tdb/query_language.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

namespace {

class Frame : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z;
        z.teams = 6;
        z.playersPerTeam = 3; // stock players 0..17, created players 18 and 19 (ids 0, 1)
        Start(z);
    }

    // Runs one statement with exactly four integers, taken in the order of its %d4 marks and
    // closed by VRDB_ENDMARK. A failed ASSERT leaves this helper alone, so the test body goes on
    // after it.
    static void Run(const char* text, int a, int b, int c, int d) {
        dbQueryGuard session;
        VRDB_QueryResult r{};
        ASSERT_EQ(VRDB_query(&r, text, a, b, c, d, VRDB_ENDMARK), 0u) << text;
    }
    // Adds one LTEA row. While a season is held, LEAGUE_GetTeamSource returns these values as
    // sourceId, sourceTable and playoffStatus.
    static void LeagueTeam(int index, int id, int table, int status) {
        Run("insert into 'AETL' set 'AETL'.'XDNI' = %d4 and 'AETL'.'__DI' = %d4 and "
            "'AETL'.'ELBT' = %d4 and 'AETL'.'TNOC' = %d4\n",
            index, id, table, status);
    }
    // Adds a PLAY row at a chosen index, so a test can repeat an id or leave gaps between the
    // indices.
    static void GlobalPlayer(int index, int id, int table) {
        Run("insert into 'YALP' set 'YALP'.'XDNI' = %d4 and 'YALP'.'__DI' = %d4 and "
            "'YALP'.'ELBT' = %d4 and 'YALP'.'ELBT' = %d4\n",
            index, id, table, table);
    }
    // Holds a season without loading one, so rows a test has already put into the league tables
    // are still there to be read.
    static void OpenSeason() {
        ASSERT_NE(LEAGUE_GetHolder()->CreateLeague(LEAGUE_SEASON), nullptr);
    }
};

} // namespace

TEST_F(Frame, SeasonTestFollowsTheHeldLeague) {
    EXPECT_FALSE(LEAGUE_IsSeasonActive()) << "no league";
    CLeagueHolder* holder = LEAGUE_GetHolder();
    ASSERT_NE(holder->CreateLeague(LEAGUE_EXHIBITION), nullptr);
    EXPECT_FALSE(LEAGUE_IsSeasonActive()) << "exhibition";
    // The holder makes no second league while one is held, so each type has to be closed before
    // the next is created.
    holder->CloseLeague();
    ASSERT_NE(holder->CreateLeague(LEAGUE_DEL), nullptr);
    EXPECT_TRUE(LEAGUE_IsSeasonActive());
    holder->CloseLeague();
    EXPECT_FALSE(LEAGUE_IsSeasonActive());
}

TEST_F(Frame, QueryScopeNestsTheSessionAndFreesItsCursor) {
    dbQuerySession* session = dbQuerySession::Get();
    ASSERT_EQ(session->Nesting(), 0u);
    {
        // The scope is the first level and the guard inside it the second. Leaving the inner block
        // goes from 2 to 1 with the session still open; it ends when the outer scope brings the
        // count to 0.
        CLeagueQueryScope scope;
        EXPECT_TRUE(session->Started());
        {
            dbQueryGuard inner;
            EXPECT_EQ(session->Nesting(), 2u);
            std::int32_t index = 0;
            VRDB_QueryResult r{};
            ASSERT_EQ(VRDB_query(&r,
                                 "declare %c fastcursor for select 'YALP'.'XDNI' into %d4 from "
                                 "'YALP'\n",
                                 inner.Cursor(), &index, VRDB_ENDMARK),
                      0u);
            // A handle other than 0 shows that the declare took effect, so the guard has a cursor
            // to free.
            EXPECT_NE(inner.Cursor()->handle, 0u);
            // left declared: the guard frees it
        }
        EXPECT_EQ(session->Nesting(), 1u);
    }
    EXPECT_EQ(session->Nesting(), 0u);
    EXPECT_FALSE(session->Started());
}

TEST_F(Frame, TeamLookupsUseTheLeagueCopyOnlyInASeason) {
    // The ids are chosen so that the two sources disagree: id 4 is global team 4 but league row 1,
    // and id 21 is found in the league table alone.
    LeagueTeam(0, 21, 1, 3);
    LeagueTeam(1, 4, 0, 0);

    LeagueTeamSource global = LEAGUE_GetTeamSource(2);
    EXPECT_EQ(global.sourceId, 2);
    EXPECT_EQ(global.sourceTable, 0);
    EXPECT_EQ(global.playoffStatus, 0);
    EXPECT_EQ(LEAGUE_FindTeamIndexById(4), 4);
    EXPECT_EQ(LEAGUE_FindTeamIndexById(21), -1);
    // An index without a row gives -1 for both id and table, so callers have to test for it before
    // using the result.
    const LeagueTeamSource none = LEAGUE_GetTeamSource(99);
    EXPECT_EQ(none.sourceId, -1);
    EXPECT_EQ(none.sourceTable, -1);

    OpenSeason();
    const LeagueTeamSource league = LEAGUE_GetTeamSource(0);
    EXPECT_EQ(league.sourceId, 21);
    EXPECT_EQ(league.sourceTable, 1);
    EXPECT_EQ(league.playoffStatus, 3);
    EXPECT_EQ(LEAGUE_FindTeamIndexById(4), 1);
    EXPECT_EQ(LEAGUE_FindTeamIndexById(21), 0);
    EXPECT_EQ(LEAGUE_GetTeamSource(2).sourceId, -1) << "LTEA has no row 2";
}

TEST_F(Frame, ArenaLookupUsesTheLeagueCopyOnlyInASeason) {
    // League row 0 names arena 9 of table 1, while global row 0 is arena 0 of table 0, so index 0
    // alone tells which source answered.
    Run("insert into 'ERAL' set 'ERAL'.'XDNI' = %d4 and 'ERAL'.'__DI' = %d4 and 'ERAL'.'ELBT' "
        "= %d4 and 'ERAL'.'ELBT' = %d4\n",
        0, 9, 1, 1);
    {
        CLeagueArenaReader reader;
        const LeagueArenaSource a = reader.GetArenaId(0);
        EXPECT_EQ(a.sourceId, 0);
        EXPECT_EQ(a.sourceTable, 0);
        EXPECT_EQ(reader.GetArenaId(6).sourceId, -1);
    }
    OpenSeason();
    CLeagueArenaReader reader;
    const LeagueArenaSource a = reader.GetArenaId(0);
    EXPECT_EQ(a.sourceId, 9);
    EXPECT_EQ(a.sourceTable, 1);
}

TEST_F(Frame, PlayerLookupsForStockCreatedAndLeaguePlayers) {
    CLeaguePlayerState stock = LEAGUE_GetPlayerSource(5);
    EXPECT_EQ(stock.sourceId, 5);
    EXPECT_EQ(stock.sourceTable, 0);
    // Created players follow the stock players by index but count their ids from 0 again. Index 19
    // is the second of them, hence id 1 in table 1; an id means nothing without its table.
    CLeaguePlayerState created = LEAGUE_GetPlayerSource(19);
    EXPECT_EQ(created.sourceId, 1);
    EXPECT_EQ(created.sourceTable, 1);
    EXPECT_EQ(LEAGUE_GetPlayerSource(500).sourceTable, -1);

    Run("insert into 'ALPL' set 'ALPL'.'XDNI' = %d4 and 'ALPL'.'__DI' = %d4 and 'ALPL'.'ELBT' "
        "= %d4 and 'ALPL'.'AROM' = %d4\n",
        3, 12, 0, 3);
    // Run takes four values, so the remaining columns of row 3 are filled by a second statement.
    Run("update 'ALPL' set 'ALPL'.'ENOM' = %d4 and 'ALPL'.'1DOM' = %d4 and 'ALPL'.'RAEY' = %d4 "
        "where 'ALPL'.'XDNI' = %d4\n",
        65000, -2, 4, 3);
    EXPECT_EQ(LEAGUE_GetPlayerSource(3).sourceId, 3) << "outside a season LPLA is not read";
    OpenSeason();
    const CLeaguePlayerState league = LEAGUE_GetPlayerSource(3);
    EXPECT_EQ(league.sourceId, 12);
    EXPECT_EQ(league.sourceTable, 0);
    EXPECT_EQ(league.morale, -3) << "stored negated";
    EXPECT_EQ(league.salary, 650000) << "stored in tens";
    EXPECT_EQ(league.mod[0], -2);
    EXPECT_EQ(league.contractYears, 4);
    EXPECT_EQ(LEAGUE_FindPlayerIndexById(12), 3);
    // Global player 5 exists, yet a season does not fall back to it: neither the id nor the index
    // is found without an LPLA row.
    EXPECT_EQ(LEAGUE_FindPlayerIndexById(5), -1);
    const CLeaguePlayerState missing = LEAGUE_GetPlayerSource(5);
    EXPECT_EQ(missing.sourceId, -1);
    EXPECT_EQ(missing.sourceTable, -1);
    EXPECT_EQ(missing.morale, 0);
}

TEST_F(Frame, PlayerIdCacheServesStockPlayersOnly) {
    // Created player 18 has id 0, as stock player 0; a second stock row
    // with id 7 sits at a higher index than the first.
    GlobalPlayer(40, 7, 0);
    GlobalPlayer(5000, 3, 0); // past the cache
    {
        // Without the cache the statement takes the first row of the id,
        // whatever its table.
        dbQueryGuard session;
        VRDB_QueryResult r{};
        // Moves player 0 to table 1. Id 0 then belongs to no stock player, which separates the
        // search in PLAY from the search in the cache.
        VRDB_query(&r, "update 'YALP' set 'YALP'.'ELBT' = %d4 where 'YALP'.'XDNI' = %d4\n", 1, 0,
                   VRDB_ENDMARK);
        ASSERT_EQ(r.rows, 1);
    }
    EXPECT_EQ(LEAGUE_FindGlobalPlayerIndexById(0), 0) << "a created player is found";

    OpenSeason();
    LEAGUE_BuildPlayerIdCache(false);
    EXPECT_EQ(LEAGUE_PlayerIdCacheRows(), 0) << "not built during a season unless forced";
    LEAGUE_BuildPlayerIdCache(true);
    // 18 stock rows, 2 created and 2 added above make 22. Row 5000 is counted although the cache
    // cannot answer for that index.
    EXPECT_EQ(LEAGUE_PlayerIdCacheRows(), 6 * 3 + 2 + 2);
    // The cache outlives the season it was built in; the lookups below still answer from it.
    LEAGUE_GetHolder()->CloseLeague();

    {
        // With the cache PLAY is never asked: a change there is not seen.
        dbQueryGuard session;
        VRDB_QueryResult r{};
        VRDB_query(&r, "update 'YALP' set 'YALP'.'__DI' = %d4 where 'YALP'.'XDNI' = %d4\n", 99, 1,
                   VRDB_ENDMARK);
        ASSERT_EQ(r.rows, 1);
    }
    EXPECT_EQ(LEAGUE_GetGlobalPlayerSource(1).sourceId, 1);
    EXPECT_EQ(LEAGUE_FindGlobalPlayerIndexById(0), -1)
        << "index 0 is now a created player and 18 too: no stock player has id 0";
    EXPECT_EQ(LEAGUE_FindGlobalPlayerIndexById(7), 7) << "the lower index of id 7";
    EXPECT_EQ(LEAGUE_FindGlobalPlayerIndexById(3), 3);
    // No row has index 300, and its empty slot reads like a missing row rather than as id 0.
    const CLeaguePlayerState unfilled = LEAGUE_GetGlobalPlayerSource(300);
    EXPECT_EQ(unfilled.sourceId, -1);
    EXPECT_EQ(unfilled.sourceTable, -1);
    EXPECT_EQ(LEAGUE_GetGlobalPlayerSource(5000).sourceId, -1) << "past the cache";

    // Freeing the cache sends the lookups back to PLAY, so the changed id 99 and row 5000 both
    // become visible.
    LEAGUE_FreePlayerIdCache();
    EXPECT_EQ(LEAGUE_PlayerIdCacheRows(), 0);
    EXPECT_EQ(LEAGUE_GetGlobalPlayerSource(1).sourceId, 99) << "PLAY again";
    EXPECT_EQ(LEAGUE_GetGlobalPlayerSource(5000).sourceId, 3);
    LEAGUE_FreePlayerIdCache(); // nothing to free
}

TEST_F(Frame, NewRowsNumberAboveTheHighestIndexNotTheRowCount) {
    EXPECT_EQ(LEAGUE_NextRowIndex(LNUM_LPLA), 0) << "empty";
    for (int index : {0, 1, 2})
        Run("insert into 'ALPL' set 'ALPL'.'XDNI' = %d4 and 'ALPL'.'__DI' = %d4 and "
            "'ALPL'.'ELBT' = %d4 and 'ALPL'.'AROM' = %d4\n",
            index, index, 0, 0);
    EXPECT_EQ(LEAGUE_NextRowIndex(LNUM_LPLA), 3);
    {
        dbQueryGuard session;
        VRDB_QueryResult r{};
        // Leaves indices 1 and 2. Numbering by row count would hand out 2 a second time; the
        // highest index plus one gives 3.
        VRDB_query(&r, "delete from 'ALPL' where 'ALPL'.'XDNI' = %d4\n", 0, VRDB_ENDMARK);
        ASSERT_EQ(r.rows, 1);
    }
    EXPECT_EQ(LEAGUE_NextRowIndex(LNUM_LPLA), 3) << "two rows, but index 2 is taken";
    Run("insert into 'ERAL' set 'ERAL'.'XDNI' = %d4 and 'ERAL'.'__DI' = %d4 and 'ERAL'.'ELBT' "
        "= %d4 and 'ERAL'.'ELBT' = %d4\n",
        17, 0, 0, 0);
    EXPECT_EQ(LEAGUE_NextRowIndex(LNUM_LARE), 18);
    EXPECT_EQ(LEAGUE_NextRowIndex(LNUM_CTEA), 0);
    // A table number that is not known gives -1, which must not be used as an index for an insert.
    EXPECT_EQ(LEAGUE_NextRowIndex(LeagueNumberedTable(9)), -1);
}
