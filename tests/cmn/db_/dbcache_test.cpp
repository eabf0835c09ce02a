/*
 * Loads a small master database through the manager and checks what the caches hold afterwards,
 * reading records both by player or arena index and by position. Default players are appended
 * behind the stock ones, and an index map leads from a player's index to his position, so a
 * default can shadow a stock player. Every test calls Start and then LoadMaster before it touches
 * the cache; changes to the source data have to come before Start. Later tests send jobs to the
 * manager to replace rosters and to mark tables as changed, then look at the same caches and table
 * flags again.
 */
#include "dbfixture.h"

#include "cmn/db_/dbcachedtable.h"
#include "cmn/db_/dbjob.h"
#include "cmn/db_/dbsession.h"
#include "cmn/db_/dbtable.h"
#include "lib/tdb/query_language.h"
#include "spokennames/spokennames.h"

#include <cstring>

namespace {

// Copies four bytes instead of casting the pointer, since a byte buffer need not be aligned for a
// word.
std::uint32_t word(const std::uint8_t* r, int at) {
    std::uint32_t w;
    std::memcpy(&w, r + at, 4);
    return w;
}

} // namespace

TEST_F(DbFixture, StockTablesAreCachedAndDropped) {
    Start();
    ASSERT_TRUE(manager->LoadMaster());
    // DB_name takes an array of five characters, four letters and the terminator. The loop
    // variable is only a pointer, so it is cast back to that array type.
    for (const char* gone : {"TBPS", "IAPS", "IAGS", "ERAS"})
        EXPECT_FALSE(Exists(DB_name(*reinterpret_cast<const char(*)[5]>(gone)))) << gone;
    for (const char* kept : {"TBPD", "IAPD", "IAGD", "AETS"})
        EXPECT_TRUE(Exists(DB_name(*reinterpret_cast<const char(*)[5]>(kept)))) << kept;
    const dbCachedTable* c = manager->Cache();
    // Six stock players and two defaults; emptying the defaults further down leaves the six.
    EXPECT_EQ(c->Count(DBCACHE_PLAYERS), 8u);
    EXPECT_EQ(c->Count(DBCACHE_SKATERS), 8u);
    EXPECT_EQ(c->Count(DBCACHE_GOALIES), 3u);
    EXPECT_EQ(c->Count(DBCACHE_CLUBS), 0u);
    EXPECT_EQ(c->Count(DBCACHE_ARENAS), 3u);
}

TEST_F(DbFixture, PlayerRecordsPackTheirBitFields) {
    Start();
    ASSERT_TRUE(manager->LoadMaster());
    const dbCachedTable* c = manager->Cache();
    std::uint8_t r[DB_PLAYERRECORD];
    ASSERT_TRUE(c->PlayerByIndex(11, r));
    const std::uint32_t idua = spokennames::PlayerWord(11); // the writer's spoken name
    EXPECT_STREQ(reinterpret_cast<const char*>(r), "Odd");
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 16), "Last");
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 32), "Town");
    // Three fields share this word: the upper 12 bits, the next 11 and the lowest 9. Each check
    // shifts its field down and masks off whatever lies above it.
    EXPECT_EQ(word(r, 52) >> 20, 11u);              // 'XDNI'
    EXPECT_EQ((word(r, 52) >> 9) & 0x7FF, 1980u);   // 'DAEY'
    EXPECT_EQ(word(r, 52) & 0x1FF, 1u);             // 'DSOP'
    EXPECT_EQ(word(r, 56) >> 25, 72u);              // 'TATS' 200 keeps its low 7 bits
    EXPECT_EQ((word(r, 56) >> 20) & 0x1F, 21u);     // '_YAD'
    EXPECT_EQ((word(r, 60) >> 12) & 0x3FFF, idua);  // 'IDUA'
    EXPECT_EQ((word(r, 60) >> 5) & 0x7F, 99u);      // 'SREJ'
    // 14 bits from bit 17 up end at bit 30, which leaves bit 31 for the flag checked next.
    EXPECT_EQ((word(r, 64) >> 17) & 0x3FFF, 1011u); // '_TRA'
    EXPECT_EQ(word(r, 64) >> 31, 1u);               // 'KOOR'
    EXPECT_EQ(word(r, 68) & 1, 1u);                 // 'TROP'
}

TEST_F(DbFixture, IndexMapKnowsStockAndDefaultPlayers) {
    Start();
    ASSERT_TRUE(manager->LoadMaster());
    dbCachedTable* c = manager->Cache();
    std::uint8_t r[DB_PLAYERRECORD];
    // The map gives positions, not indexes. Stock players take positions 0 to 5 and the two
    // defaults 6 and 7, so the default with index 100 is found at 6.
    EXPECT_EQ(c->MapEntry(DBCACHE_PLAYERS, 10), 0);
    EXPECT_EQ(c->MapEntry(DBCACHE_PLAYERS, 100), 6);
    // A default player with a stock player's index takes over the map entry.
    EXPECT_EQ(c->MapEntry(DBCACHE_PLAYERS, 12), 7);
    ASSERT_TRUE(c->PlayerByIndex(12, r));
    EXPECT_STREQ(reinterpret_cast<const char*>(r), "Shadow");
    // Shadowing changes the map only: the stock player with index 12 is still in the cache at
    // position 2.
    ASSERT_TRUE(c->PlayerAt(2, r));
    EXPECT_STREQ(reinterpret_cast<const char*>(r), "Even");
    EXPECT_FALSE(c->PlayerAt(8, r));
    // Unused indexes and values too large for the 12-bit index field, whose highest value is 4095,
    // must both answer that there is no entry.
    for (std::uint32_t none : {0u, 99u, 4095u, 4096u, 70000u}) {
        EXPECT_EQ(c->MapEntry(DBCACHE_PLAYERS, none), DB_NOENTRY) << none;
        EXPECT_FALSE(c->PlayerByIndex(none, r)) << none;
    }
    // Emptying the defaults finds the shadowed stock player again.
    c->Empty(DBCACHE_DEFPLAYERS);
    EXPECT_EQ(c->Count(DBCACHE_PLAYERS), 6u);
    EXPECT_EQ(c->MapEntry(DBCACHE_PLAYERS, 12), 2);
    EXPECT_EQ(c->MapEntry(DBCACHE_PLAYERS, 100), DB_NOENTRY);
    // Refilling appends the defaults again, and index 12 moves from position 2 back to 7.
    ASSERT_TRUE(c->Fill(DBCACHE_DEFPLAYERS));
    EXPECT_EQ(c->MapEntry(DBCACHE_PLAYERS, 12), 7);
}

TEST_F(DbFixture, RatingsAndArenas) {
    Start();
    ASSERT_TRUE(manager->LoadMaster());
    const dbCachedTable* c = manager->Cache();
    std::uint8_t r[DB_ARENARECORD];
    ASSERT_TRUE(c->SkaterByIndex(11, r));
    EXPECT_EQ(word(r, 0), 11u);
    // Ratings are signed bytes; without the cast -9 would read as 247.
    EXPECT_EQ(std::int8_t(r[5]), -9);  // 'EEPS'
    EXPECT_EQ(std::int8_t(r[27]), 12); // 'HGIF', the 22nd rating
    ASSERT_TRUE(c->GoalieByIndex(101, r));
    EXPECT_EQ(word(r, 0), 101u);
    EXPECT_EQ(std::int8_t(r[24]), 100); // 'AKRB'
    EXPECT_FALSE(c->GoalieByIndex(12, r));

    ASSERT_TRUE(c->ArenaByIndex(6, r));
    EXPECT_EQ(r[0], 6);
    EXPECT_EQ(r[80], 6);
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 1), "Arena");
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 41), "City");
    // The low byte comes first: 153 + 58 * 256 = 15001.
    EXPECT_EQ(r[72] | r[73] << 8, 15001);
    EXPECT_EQ(r[74], 1);   // 'AGVA'
    EXPECT_EQ(r[103], 29); // 'NOAB'
    EXPECT_FALSE(c->ArenaByIndex(99, r));
}

TEST_F(DbFixture, DefaultsGrowACacheWhoseStockTableWasEmpty) {
    data.table(DB_name("TBPS")) = gamedbwrite::GameDbWriter().table(DB_name("TBPS"));
    auto& stock = data.table(DB_name("TBPS"));
    // The table keeps its record space, zeroed, with no slot in use. The defaults then have to
    // make room for themselves, at positions 0 and 1 instead of 6 and 7.
    stock.records.assign(stock.records.size(), 0);
    stock.slotsinuse = 0;
    Start();
    ASSERT_TRUE(manager->LoadMaster());
    dbCachedTable* c = manager->Cache();
    EXPECT_FALSE(Exists(DB_name("TBPS")));
    EXPECT_EQ(c->Count(DBCACHE_PLAYERS), 2u);
    EXPECT_EQ(c->MapEntry(DBCACHE_PLAYERS, 100), 0);
    EXPECT_EQ(c->MapEntry(DBCACHE_PLAYERS, 12), 1);
}

TEST_F(DbFixture, RosterSetRefillsDefaultsBeyondTheirFirstSize) {
    Start();
    ASSERT_TRUE(manager->LoadMaster());
    tdbw::File set;
    for (const char* t : {"TSOR", "EERF", "TBPD", "IAGD", "IAPD"})
        set.tables.push_back(data.table(DB_name(*reinterpret_cast<const char(*)[5]>(t))));
    // The defaults are the third table pushed above, so the order of that list matters. The
    // reference is taken after the last push, because a growing vector would move its tables.
    tdbw::Table& defaults = set.tables[2];
    for (std::uint32_t i = 0; i < 5; ++i) {
        const std::uint16_t s = defaults.add();
        defaults.set(s, DB_name("XDNI"), 200 + i);
        defaults.setbytes(s, DB_name("EMNF"), "Extra");
    }
    const std::vector<std::uint8_t> image = tdbw::write(set);
    // The argument holds only a pointer and a size, so the image has to stay alive while the job
    // runs.
    const DbRosterSetArg arg{image.data(), image.size()};
    Job(DBJOB_ROSTERSET, &arg, sizeof arg);
    dbCachedTable* c = manager->Cache();
    // Six stock players remain, and the defaults grow from two to seven with the five added rows.
    EXPECT_EQ(c->Count(DBCACHE_PLAYERS), 6u + 7u);
    std::uint8_t r[DB_PLAYERRECORD];
    ASSERT_TRUE(c->PlayerByIndex(204, r));
    EXPECT_STREQ(reinterpret_cast<const char*>(r), "Extra");

    // A damaged image changes nothing.
    std::vector<std::uint8_t> bad(image.begin(), image.begin() + image.size() / 2);
    const DbRosterSetArg badarg{bad.data(), bad.size()};
    // The table's bytes are kept from before the job, so even a partly applied image would show,
    // not just a changed row count.
    const auto before = Image(DB_name("TBPD"));
    Job(DBJOB_ROSTERSET, &badarg, sizeof badarg);
    EXPECT_EQ(Image(DB_name("TBPD")), before);
    EXPECT_EQ(c->Count(DBCACHE_PLAYERS), 13u);
}

TEST_F(DbFixture, TriggersMarkTablesChanged) {
    Start();
    ASSERT_TRUE(manager->LoadMaster());
    dbTable* eral = dbTable::Find(DB_name("ERAL"));
    ASSERT_NE(eral, nullptr);
    EXPECT_FALSE(eral->Changed());
    EXPECT_EQ(eral->CapacityAtLoad(), 40);
    EXPECT_EQ(eral->RecordsAtLoad(), 3);
    {
        // The session is held for the query alone; the block ends it before the table is looked at
        // again.
        dbQueryGuard session;
        VRDB_QueryResult r{};
        VRDB_query(&r, "insert into 'ERAL' set 'ERAL'.'XDNI' = %d4\n", 50, VRDB_ENDMARK);
    }
    EXPECT_TRUE(eral->Changed());
    // Leaves the table empty, with the capacity of 40 it had when loaded, even though a row was
    // added since.
    eral->ResetCapacity();
    EXPECT_EQ(Rows(DB_name("ERAL")), 0);
    EXPECT_EQ(manager->GetTableCapacity(DB_name("ERAL")), 40);

    // The job's one byte picks the table: 1 marks TPOL and 0 marks STPO.
    const std::uint8_t tpol = 1, stpo = 0;
    Job(DBJOB_MARKCHANGED, &tpol, 1);
    EXPECT_TRUE(dbTable::Find(DB_name("TPOL"))->Changed());
    EXPECT_FALSE(dbTable::Find(DB_name("STPO"))->Changed());
    Job(DBJOB_MARKCHANGED, &stpo, 1);
    EXPECT_TRUE(dbTable::Find(DB_name("STPO"))->Changed());
    // Both flags are set by now, so they are cleared to show which one the next job, which takes
    // no argument, sets by itself.
    dbTable::ClearAllChanged();
    Job(DBJOB_MARKSTPO);
    EXPECT_TRUE(dbTable::Find(DB_name("STPO"))->Changed());
    EXPECT_FALSE(dbTable::Find(DB_name("TPOL"))->Changed());
}
