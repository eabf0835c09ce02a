/*
 * Runs the database manager through its life: load, release and reload of the master, tables and
 * indexes that come and go by count, the roster backup, league modes and query sessions. Some work
 * goes in as jobs through the fixture, which dispatches them at once; the rest calls the manager
 * directly. Table contents are compared as exported images, so the order of the records counts as
 * well as their values. The database and the query session are shared, so a test has to end each
 * session it begins.
 */
#include "dbfixture.h"

#include "cmn/db_/dbjob.h"
#include "cmn/db_/dbpacker.h"
#include "cmn/db_/dbsession.h"
#include "cmn/db_/dbtable.h"
#include "lib/tdb/database.h"
#include "lib/tdb/kvlist.h"
#include "lib/tdb/query_language.h"
#include "lib/tdb/tableops.h"

namespace {

// The tables whose images must be the same before a release and after the reload.
const std::uint32_t kLeague[] = {DB_name("ERAL"), DB_name("SPGL"), DB_name("HCSL"),
                                 DB_name("TSOR"), DB_name("YALP"), DB_name("SSPL")};

} // namespace

TEST_F(DbFixture, LoadMasterMakesTableObjectsAndFillsDefaults) {
    Start();
    ASSERT_TRUE(manager->LoadMaster());
    EXPECT_TRUE(manager->Loaded());
    EXPECT_NE(dbTable::Find(DB_name("HCSL")), nullptr);
    EXPECT_EQ(dbTable::Find(DB_name("ZZZZ")), nullptr);
    EXPECT_EQ(Rows(DB_name("ADMG")), 30);
    EXPECT_EQ(Rows(DB_name("FHMG")), 10);
    EXPECT_EQ(Rows(DB_name("SKWT")), 4);
    // In a saved set the first table image starts at offset 516, so a larger size means that
    // tables are counted in.
    EXPECT_GT(manager->SaveSize(1), 516u);
    EXPECT_EQ(manager->GetTableCapacity(DB_name("SSPL")), 24000);
    EXPECT_EQ(manager->GetTableCapacity(DB_name("SPPL")), 12800);
}

TEST_F(DbFixture, MissingMasterIsAFailedLoad) {
    // The file is still written but its signature is wrong. This has to come before Start, which
    // puts the file on disk.
    data.master.signature[0] = 'X';
    Start();
    EXPECT_FALSE(manager->LoadMaster());
    EXPECT_FALSE(manager->Loaded());
}

TEST_F(DbFixture, ReleaseAndReloadRestoreLeagueTablesByteForByte) {
    Start();
    Job(DBJOB_LOADMASTER);
    ASSERT_TRUE(manager->Loaded());
    // Change the league after the load so the file alone cannot restore it.
    dbManager::Get()->EmptyLeagueTables(1);
    {
        // The block ends this session before the release job takes the database away.
        dbQueryGuard session;
        VRDB_QueryResult r{};
        ASSERT_EQ(VRDB_query(&r,
                             "insert into 'ERAL' set 'ERAL'.'XDNI' = %d4 and 'ERAL'.'EULA' = %d4\n",
                             77, 12345, VRDB_ENDMARK),
                  0u);
    }
    std::vector<std::vector<std::uint8_t>> before;
    for (std::uint32_t t : kLeague)
        before.push_back(Image(t));
    Job(DBJOB_RELEASEMASTER);
    // The release leaves the league packed and the database and its table objects gone. The next
    // load unpacks the league over the fresh master and leaves nothing packed.
    EXPECT_FALSE(manager->Loaded());
    EXPECT_TRUE(dbPacker::HasPacked());
    EXPECT_EQ(VRDB_finddb(DB_MASTERKEY), nullptr);
    EXPECT_EQ(dbTable::Count(), 0u);
    Job(DBJOB_LOADMASTER);
    ASSERT_TRUE(manager->Loaded());
    EXPECT_FALSE(dbPacker::HasPacked());
    for (std::size_t i = 0; i < std::size(kLeague); ++i)
        EXPECT_EQ(Image(kLeague[i]), before[i]) << i;
}

TEST_F(DbFixture, StatisticsAndAwardsAreCounted) {
    Start();
    ASSERT_TRUE(manager->LoadMaster());
    Job(DBJOB_ADDSTATS);
    Job(DBJOB_ADDSTATS);
    // Still 3 rows after two adds: the second add only raises the count and does not merge the
    // file again.
    EXPECT_EQ(Rows(DB_name("GPCS")), 3);
    std::uint32_t indexes = 0;
    VRDB_listindexes(DB_MASTERKEY, DB_name("PSCS"), nullptr, &indexes);
    EXPECT_EQ(indexes, 1u);
    Job(DBJOB_REMOVESTATS);
    // The count goes from 2 to 1 here, so the tables stay; the next removal brings it to 0 and
    // drops them.
    EXPECT_TRUE(Exists(DB_name("TS3S")));
    Job(DBJOB_REMOVESTATS);
    EXPECT_FALSE(Exists(DB_name("TS3S")));
    EXPECT_FALSE(Exists(DB_name("GPCS")));
    Job(DBJOB_REMOVESTATS); // unbalanced: only the count
    EXPECT_EQ(manager->StatsCount(), 0u);

    Job(DBJOB_ADDAWARDS);
    EXPECT_EQ(Rows(DB_name("AWAS")), 2);
    Job(DBJOB_REMOVEAWARDS);
    EXPECT_FALSE(Exists(DB_name("AWAS")));
}

TEST_F(DbFixture, StatIndexesComeAndGoWithTheirCount) {
    Start();
    ASSERT_TRUE(manager->LoadMaster());
    Job(DBJOB_ADDSTATINDEXES);
    Job(DBJOB_ADDSTATINDEXES);
    std::uint32_t n = 0;
    VRDB_listindexes(DB_MASTERKEY, DB_name("SSPL"), nullptr, &n);
    // Two adds give one index, and it takes two removals to drop it.
    EXPECT_EQ(n, 1u);
    Job(DBJOB_REMOVESTATINDEXES);
    EXPECT_TRUE(manager->StatIndexesExist());
    Job(DBJOB_REMOVESTATINDEXES);
    VRDB_listindexes(DB_MASTERKEY, DB_name("SSPL"), nullptr, &n);
    EXPECT_EQ(n, 0u);
}

TEST_F(DbFixture, SaveAndRestoreRosters) {
    Start();
    ASSERT_TRUE(manager->LoadMaster());
    const auto rost = Image(DB_name("TSOR"));
    const auto free = Image(DB_name("EERF"));
    Job(DBJOB_SAVEROSTERS);
    {
        dbQueryGuard session;
        VRDB_QueryResult r{};
        VRDB_query(&r, "insert into 'EERF' set 'EERF'.'XDNI' = %d4\n", 9, VRDB_ENDMARK);
        VRDB_query(&r, "insert into 'TSOR' set 'TSOR'.'XDNI' = %d4\n", 9, VRDB_ENDMARK);
    }
    // Shows that the insert really changed the table; without this the comparison after the
    // restore would prove nothing.
    ASSERT_NE(Image(DB_name("EERF")), free);
    Job(DBJOB_RESTOREROSTERS);
    EXPECT_EQ(Image(DB_name("TSOR")), rost);
    EXPECT_EQ(Image(DB_name("EERF")), free);
}

TEST_F(DbFixture, LeagueModesChooseTheirSchedule) {
    // A length of 0 means that the SCHEDULE LENGTH option is left out. The number of games tells
    // which schedule was taken: in mode 1 a length of 29 gives 3, 58 gives 4 and 82 gives 5. The
    // last member is the capacity expected of SSPL, 24000 in mode 2 and 1200 in the other modes
    // listed.
    struct Case {
        int mode, length, games;
        std::uint16_t sspl;
    };
    const Case cases[] = {{1, 29, 3, 1200}, {1, 58, 4, 1200}, {1, 82, 5, 1200}, {3, 0, 6, 1200},
                          {4, 0, 7, 1200},  {5, 0, 9, 1200},  {6, 0, 0, 1200},  {2, 82, 5, 24000}};
    Start();
    for (const Case& c : cases) {
        // Loads afresh for each case, so that the schedule of the case before cannot pass for the
        // right one.
        ASSERT_TRUE(manager->LoadMaster());
        CKeyValueList options;
        options.SetInt("MODE", c.mode);
        if (c.length)
            options.SetInt("SCHEDULE LENGTH", c.length);
        EXPECT_TRUE(manager->LoadAux(options));
        EXPECT_EQ(manager->LeagueMode(), std::uint32_t(c.mode));
        EXPECT_EQ(Rows(DB_name("HCSL")), c.games) << c.mode << " " << c.length;
        EXPECT_EQ(Rows(DB_name("ERAL")), 0);
        EXPECT_EQ(manager->GetTableCapacity(DB_name("SSPL")), c.sspl);
    }
}

// A league made before anything loaded the master database (a new league
// from the front end's pages): the manager the program's start-up leaves,
// never created, creates itself and loads the master for the league.
TEST_F(DbFixture, ALeagueBeforeAnyLoadCreatesTheDatabaseAndLoadsTheMaster) {
    Start();
    // Throws away the manager that Start created, because the one Init returns has not been
    // created yet.
    dbManager::Shutdown();
    manager = dbManager::Init();
    ASSERT_FALSE(manager->Loaded());
    CKeyValueList options;
    options.SetInt("MODE", 1);
    options.SetInt("SCHEDULE LENGTH", 29);
    EXPECT_TRUE(manager->LoadAux(options));
    EXPECT_TRUE(manager->Loaded());
    EXPECT_EQ(Rows(DB_name("HCSL")), 3);
}

TEST_F(DbFixture, QuerySessionNests) {
    Start();
    ASSERT_TRUE(manager->LoadMaster());
    dbQuerySession* s = dbQuerySession::Get();
    const std::uint32_t scopes = VRDB_engine().scopecount;
    s->Begin();
    s->Begin();
    // Only the outer Begin adds a scope; the inner one is just counted, so the first End leaves
    // the session started and the second closes it.
    EXPECT_EQ(VRDB_engine().scopecount, scopes + 1);
    s->End();
    EXPECT_TRUE(s->Started());
    s->End();
    EXPECT_FALSE(s->Started());
    EXPECT_EQ(VRDB_engine().scopecount, scopes);
}

// A session begun while a match has the database packed away has no scope
// entry; once the database is back, a statement inside it still finds it,
// and the session's end leaves the engine's scopes as they were.
TEST_F(DbFixture, ASessionBegunWhileTheDatabaseWasAwayFindsItWhenItIsBack) {
    Start();
    Job(DBJOB_LOADMASTER);
    ASSERT_TRUE(manager->Loaded());
    const std::uint32_t scopes = VRDB_engine().scopecount;
    Job(DBJOB_RELEASEMASTER);
    dbQuerySession* s = dbQuerySession::Get();
    s->Begin();
    EXPECT_EQ(VRDB_engine().scopecount, scopes) << "no database to put in scope";
    Job(DBJOB_LOADMASTER);
    ASSERT_TRUE(manager->Loaded());
    {
        // This guard nests in the session begun above and is not the outermost, yet its query has
        // to reach the reloaded database.
        dbQueryGuard inner;
        VRDB_QueryResult r{};
        std::int32_t game = -1;
        EXPECT_EQ(
            VRDB_query(&r, "select 'HCSL'.'XDNI' into %d4 from 'HCSL'\n", &game, VRDB_ENDMARK), 0u);
        EXPECT_GT(r.rows, 0u);
    }
    EXPECT_TRUE(s->Started());
    s->End();
    EXPECT_FALSE(s->Started());
    // If End took away a scope that was never added, this count would be one short.
    EXPECT_EQ(VRDB_engine().scopecount, scopes);
}
