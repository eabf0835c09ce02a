/*
 * Checks the catalogue that describes the league's tables against itself and against a database
 * started by the test support. The first tests need no database: they look at tag codes and at the
 * field list parsed for each entry. The last one starts a league, compares capacities and field
 * counts with the catalogue, then runs the two jobs that add the statistics and awards tables and
 * compares those as well.
 */
#include "cmn/db_/dbjob.h"
#include "cmn/db_/dbmanager.h"
#include "cmn/db_/dbname.h"
#include "cmn/league/leaguetables.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/tableops.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using Catalogue = LeagueTestDb;

// The code of a tag equals the name of its letters in reverse order. A tag must have exactly four
// characters; a longer one or null gives 0.
TEST(Tables, TagsAreWrittenReversedInStatements) {
    EXPECT_EQ(LEAGUE_TagCode("SZRV"), DB_name("VRZS"));
    EXPECT_EQ(LEAGUE_TagCode("LPLA"), DB_name("ALPL"));
    EXPECT_EQ(LEAGUE_TagCode("5HOL"), DB_name("LOH5"));
    EXPECT_EQ(LEAGUE_TagCode("LONG5"), 0u);
    EXPECT_EQ(LEAGUE_TagCode(nullptr), 0u);
}

TEST(Tables, EveryCatalogueEntryHasParsableFields) {
    std::size_t count = 0;
    const LeagueTable* tables = LEAGUE_Tables(&count);
    ASSERT_GE(count, 60u);
    LeagueField fields[128];
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(tables[i].tag);
        // The call returns 0 if the fields do not fit, so a result above 0 also shows that 128
        // entries are enough.
        const std::size_t n = LEAGUE_TableFields(tables[i].tag, fields, std::size(fields));
        ASSERT_GT(n, 0u);
        for (std::size_t f = 0; f < n; ++f) {
            EXPECT_EQ(std::strlen(fields[f].tag), 4u);
            EXPECT_GT(fields[f].size, 0u);
        }
    }
    // LROS has 4 single fields, a block of 64 and 1 more, 69 in all. The block takes indexes 4 to
    // 67, hence the two tags checked below.
    EXPECT_EQ(LEAGUE_TableFields("LROS", fields, std::size(fields)), 4u + 64u + 1u);
    EXPECT_STREQ(fields[4].tag, "L1LW");
    EXPECT_STREQ(fields[67].tag, "H5__");
    EXPECT_EQ(LEAGUE_TableFields("LROS", fields, 10), 0u) << "too little room";
    EXPECT_EQ(LEAGUE_TableFields("NONE", fields, std::size(fields)), 0u);
    EXPECT_EQ(LEAGUE_FindTable("NONE"), nullptr);
}

TEST_F(Catalogue, TheInstallHoldsEveryCataloguedTableWithItsFields) {
    gamedbwrite::LeagueDbSize z;
    z.teams = 12;
    z.scheduleGames = 66;
    Start(z);
    std::size_t count = 0;
    const LeagueTable* tables = LEAGUE_Tables(&count);
    LeagueField fields[128];
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(tables[i].tag);
        // The manager drops the stock tables it has copied into its caches.
        const std::string tag = tables[i].tag;
        if (tag == "SPBT" || tag == "SPAI" || tag == "SGAI" || tag == "SARE")
            continue;
        // Stock statistics and awards come with their files, on demand.
        if (tag == "SCSP" || tag == "SCPP" || tag == "SCSG" || tag == "SCPG" || tag == "S3ST" ||
            tag == "S3PT" || tag == "SAWA")
            continue;
        std::uint16_t capacity = 0;
        EXPECT_EQ(VRDB_getcapacity(DB_MASTERKEY, LEAGUE_TagCode(tables[i].tag), &capacity),
                  VRDB_OK);
        // Tables in the manager's own layout are checked by its tests; the
        // rosters and general managers carry the league's columns.
        const bool shared = tag == "ROST" || tag == "GMDA";
        // Only tables whose tag starts with L, apart from LDP_ and LPRA, and the two shared ones
        // go on to the field count.
        if (!shared && (tables[i].tag[0] != 'L' || !std::strcmp(tables[i].tag, "LDP_") ||
                        !std::strcmp(tables[i].tag, "LPRA")))
            continue;
        const std::size_t n = LEAGUE_TableFields(tables[i].tag, fields, std::size(fields));
        std::uint32_t have = 0;
        // With a null buffer the call only reports the number of fields in have.
        ASSERT_EQ(VRDB_listfields(DB_MASTERKEY, LEAGUE_TagCode(tables[i].tag), nullptr, &have),
                  VRDB_OK);
        EXPECT_EQ(have, n);
    }
    EXPECT_EQ(Rows("TEAM"), 12);
    EXPECT_EQ(Rows("STEA"), 12);
    EXPECT_EQ(Rows("LSCH"), 66);
    std::uint16_t capacity = 0;
    VRDB_getcapacity(DB_MASTERKEY, LEAGUE_TagCode("LSCH"), &capacity);
    EXPECT_GE(capacity, 66 + 105) << "room for the playoff games";
    EXPECT_EQ(Rows("LPLA"), 0);

    // The statistics and awards files carry the catalogue's layout.
    manager->RunJob(DBJOB_ADDSTATS, nullptr, 0);
    // Both jobs must run before the loop, which checks the seven tables skipped above.
    manager->RunJob(DBJOB_ADDAWARDS, nullptr, 0);
    for (const char* tag : {"SCSP", "SCPP", "SCSG", "SCPG", "S3ST", "S3PT", "SAWA"}) {
        SCOPED_TRACE(tag);
        std::uint32_t have = 0;
        ASSERT_EQ(VRDB_listfields(DB_MASTERKEY, LEAGUE_TagCode(tag), nullptr, &have), VRDB_OK);
        EXPECT_EQ(have, LEAGUE_TableFields(tag, fields, std::size(fields)));
    }
}
