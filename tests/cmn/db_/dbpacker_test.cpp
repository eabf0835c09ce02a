/*
 * Checks that the league can be packed, kept while the database is gone and unpacked again, and
 * that damaged files do not harm what is loaded or packed. A successful unpack uses the packed
 * data up, while a failed load leaves it for another try.
 */
#include "dbfixture.h"

#include "cmn/db_/dbjob.h"
#include "cmn/db_/dbpacker.h"
#include "cmn/db_/dbtable.h"
#include "lib/tdb/database.h"
#include "lib/tdb/image.h"

TEST_F(DbFixture, PackedLeagueIsSmallerThanItsImages) {
    Start();
    ASSERT_TRUE(manager->LoadMaster());
    std::size_t total = 0;
    // Adds up the plain images to get the size that the packed copy has to beat.
    for (std::uint32_t t : DB_packtables) {
        std::size_t size = 0;
        ASSERT_EQ(VRDB_exporttable(DB_MASTERKEY, t, nullptr, &size), 0u);
        total += size;
    }
    ASSERT_TRUE(dbPacker::PackTables());
    EXPECT_GT(dbPacker::PackedSize(), 0u);
    EXPECT_LT(dbPacker::PackedSize(), total);
    // A second pack replaces the first.
    ASSERT_TRUE(dbPacker::PackTables());
    EXPECT_TRUE(dbPacker::UnpackTables());
    EXPECT_FALSE(dbPacker::HasPacked());
    // Nothing is packed any more, and that counts as a failure.
    EXPECT_FALSE(dbPacker::UnpackTables());
}

TEST_F(DbFixture, AFailedReloadKeepsThePackedLeagueForTheNextLoad) {
    Start();
    Job(DBJOB_LOADMASTER);
    manager->EmptyLeagueTables(3);
    const auto league = Image(DB_name("SSPL"));
    Job(DBJOB_RELEASEMASTER);
    ASSERT_TRUE(dbPacker::HasPacked());

    // The damage goes into a copy, so that data stays good and can be written over the broken
    // install further down.
    gamedbwrite::GameDbWriter broken = data;
    broken.master.signature[1] = 'X';
    ASSERT_TRUE(broken.write(install.path()));
    Job(DBJOB_LOADMASTER);
    EXPECT_FALSE(manager->Loaded());
    EXPECT_TRUE(dbPacker::HasPacked());
    EXPECT_EQ(dbTable::Count(), 0u);

    ASSERT_TRUE(data.write(install.path()));
    Job(DBJOB_LOADMASTER);
    ASSERT_TRUE(manager->Loaded());
    EXPECT_EQ(Image(DB_name("SSPL")), league);
    // A fresh master gives SSPL room for 24000 records, so the 1200 shows that the capacity of the
    // emptied league comes back with its records.
    EXPECT_EQ(manager->GetTableCapacity(DB_name("SSPL")), 1200);
}

TEST_F(DbFixture, DamagedAuxiliaryFilesMergeNothing) {
    // Three ways for a file to be unusable: a wrong signature, an unexpected version and no file
    // at all.
    data.aux["zrvstats.tdb"].signature[0] = 'Q';
    auto& awards = data.aux["zrvawards.tdb"];
    awards.version[1] = 99;
    data.aux.erase("zrvsch_l.tdb");
    Start();
    ASSERT_TRUE(manager->LoadMaster());
    Job(DBJOB_ADDSTATS);
    EXPECT_FALSE(Exists(DB_name("GPCS")));
    Job(DBJOB_ADDAWARDS);
    EXPECT_FALSE(Exists(DB_name("AWAS")));
    const auto schedule = Image(DB_name("HCSL"));
    const std::uint32_t longer = 1;
    Job(DBJOB_NEWSCHEDULE, &longer, 4);
    EXPECT_EQ(Image(DB_name("HCSL")), schedule); // no file: the schedule stays
    EXPECT_EQ(Rows(DB_name("_PDL")), 150);
    // The failed merges may not leave the auxiliary database open.
    EXPECT_EQ(VRDB_finddb(DB_AUXKEY), nullptr);
}
