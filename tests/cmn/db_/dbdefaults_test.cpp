/*
 * Checks the tables that a load or a job fills with defaults: rules and tweaks, general managers,
 * draft picks, the practice calendar and the stock rosters. Where a test needs its own data it
 * edits the fixture's copy first, since Start writes that copy to disk; then it loads the master
 * and runs a job or reads what the load made. Results are read back by query through two small
 * helpers and, for some values, straight from the manager's defaults object.
 */
#include "dbfixture.h"

#include "cmn/db_/dbdefaults.h"
#include "cmn/db_/dbjob.h"
#include "cmn/db_/dbsession.h"
#include "lib/platform/math/random.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/kvlist.h"
#include "lib/tdb/query_language.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The destination goes before the key because the arguments follow the order of the marks in the
// query: the one after "into" first, the one after "where" second. The buffer holds 63 characters
// and the end, enough for the 31 of a tweaks text.
std::string text(const char* query, int key) {
    dbQueryGuard session;
    char out[64] = {};
    VRDB_QueryResult r{};
    VRDB_query(&r, query, out, key, VRDB_ENDMARK);
    return out;
}

std::int32_t number(const char* query, int key) {
    dbQueryGuard session;
    // Stays -1 when no row matches, which lets the tests tell a missing row from a stored 0.
    std::int32_t out = -1;
    VRDB_QueryResult r{};
    VRDB_query(&r, query, &out, key, VRDB_ENDMARK);
    return out;
}

// A schedule whose games are (home, away, month, day).
tdbw::Table schedule(std::initializer_list<std::array<std::uint32_t, 4>> games) {
    tdbw::Table t(DB_name("HCSL"),
                  {{tdbw::kUnsigned, DB_name("XDNI"), 16},
                   {tdbw::kUnsigned, DB_name("EMOH"), 8},
                   {tdbw::kUnsigned, DB_name("YAWA"), 8},
                   {tdbw::kUnsigned, DB_name("_NOM"), 8},
                   {tdbw::kUnsigned, DB_name("_YAD"), 8}},
                  16);
    // XDNI numbers the games from 0 in the order given, so the second game of a list gets 1.
    std::uint32_t i = 0;
    for (const auto& g : games) {
        const std::uint16_t s = t.add();
        t.set(s, DB_name("XDNI"), i++);
        t.set(s, DB_name("EMOH"), g[0]);
        t.set(s, DB_name("YAWA"), g[1]);
        t.set(s, DB_name("_NOM"), g[2]);
        t.set(s, DB_name("_YAD"), g[3]);
    }
    return t;
}

} // namespace

TEST_F(DbFixture, RulesAndTweaksBecomeValueTexts) {
    Start();
    ASSERT_TRUE(manager->LoadMaster());
    const dbDefaults* d = manager->Defaults();
    EXPECT_EQ(d->RuleValues()[12], 2);
    EXPECT_EQ(d->RuleValues()[1], 5);
    // Each value is stored as the character value + 1, so that a 0 does not end the text early:
    // rule 12 is 2 and reads as 3, rule 1 is 5 and reads as 6.
    const std::string rules =
        text("select 'ELUR'.'ELUR' into %s from 'ELUR' where 'ELUR'.'EVEL' = %d4\n", 0);
    ASSERT_EQ(rules.size(), 13u);
    EXPECT_EQ(rules[12], 3); // "hero:" 2
    EXPECT_EQ(rules[1], 6);
    EXPECT_EQ(Rows(DB_name("ELUR")), 1);
    // Every level has its own row. At level 3, tweak 14 is 4 and its character is 5.
    for (int level = 0; level < 4; ++level) {
        EXPECT_EQ(d->Tweak(level, 14), level + 1); // "shotpowerlevel:" 1 2 3 4
        EXPECT_EQ(d->Tweak(level, 0), level + 5);
        const std::string tweaks =
            text("select 'SKWT'.'ELUR' into %s from 'SKWT' where 'SKWT'.'EVEL' = %d4\n", level);
        ASSERT_EQ(tweaks.size(), 31u);
        EXPECT_EQ(tweaks[14], level + 2);
        EXPECT_EQ(tweaks[1], 7); // "puckcontrollevel:" 6 at every level
    }
    EXPECT_EQ(Rows(DB_name("SKWT")), 4);
}

TEST_F(DbFixture, GeneralManagersAndHallOfFame) {
    std::string gm = "BOS:";
    // The numbers run 10, 20 .. 220, so a value read back tells which place it came from: 200 is
    // the 20th.
    for (int a = 1; a <= 22; ++a)
        gm += " " + std::to_string(a * 10);
    data.tuning["gmDefaults.txt"] = gm + "\nwsh: -1 -2 -3 -4 -5 -6 -7 -8 -9 -10 -11 -12 -13 -14 "
                                         "-15 -16 -17 -18 -19 -20 -21 -22\n";
    data.tuning["gmHallOfFame.txt"] = "three: Smith John Wings 1 2 3 4 5\n";
    Start();
    ASSERT_TRUE(manager->LoadMaster());
    EXPECT_EQ(Rows(DB_name("ADMG")), 30);
    // Filled in two steps: snprintf puts the field name in place of %s and turns each %%d4 into
    // %d4, which is left for the query's own arguments.
    const char* q = "select 'ADMG'.'%s' into %%d4 from 'ADMG' where 'ADMG'.'XDNI' = %%d4\n";
    auto gmfield = [&](const char* field, int club) {
        char query[160];
        std::snprintf(query, sizeof query, q, field);
        return number(query, club);
    };
    // Club 2 is the BOS line. Its 21st and 22nd numbers, 210 and 220, land in PNOC and NURP, while
    // RNOC and FORP stay 0.
    EXPECT_EQ(gmfield("STPE", 2), 10);
    EXPECT_EQ(gmfield("LPPT", 2), 200);
    EXPECT_EQ(gmfield("PNOC", 2), 210);
    EXPECT_EQ(gmfield("RNOC", 2), 0);
    EXPECT_EQ(gmfield("NURP", 2), 220);
    EXPECT_EQ(gmfield("FORP", 2), 0);
    // Club 29 is the wsh line, found although it is written in small letters; its second number
    // keeps its sign.
    EXPECT_EQ(gmfield("STPU", 29), -2);
    // A 0 here, and not the -1 of a missing row, shows that a club without a line still gets its
    // row.
    EXPECT_EQ(gmfield("STPE", 0), 0); // not in the file

    // Ten rows are made although the file has a single line. The rows count from 0, so the line
    // "three" fills the one with index 2.
    EXPECT_EQ(Rows(DB_name("FHMG")), 10);
    EXPECT_EQ(text("select 'FHMG'.'MANL' into %s from 'FHMG' where 'FHMG'.'XDNI' = %d4\n", 2),
              "Smith");
    EXPECT_EQ(text("select 'FHMG'.'MAET' into %s from 'FHMG' where 'FHMG'.'XDNI' = %d4\n", 2),
              "Wings");
    EXPECT_EQ(number("select 'FHMG'.'_TRA' into %d4 from 'FHMG' where 'FHMG'.'XDNI' = %d4\n", 2),
              5);
}

TEST_F(DbFixture, NewScheduleResetsTheDraftPicks) {
    Start();
    ASSERT_TRUE(manager->LoadMaster());
    // The job reads a 4-byte flag: 1 brings in the schedule with five games, 0 the one with a
    // single game.
    const std::uint32_t longer = 1, shorter = 0;
    Job(DBJOB_NEWSCHEDULE, &longer, 4);
    EXPECT_EQ(Rows(DB_name("HCSL")), 5);
    EXPECT_EQ(Rows(DB_name("_PDL")), 150);
    const char* q = "select '_PDL'.'%s' into %%d4 from '_PDL' where '_PDL'.'XDNI' = %%d4\n";
    auto pick = [&](const char* field) {
        char query[160];
        std::snprintf(query, sizeof query, q, field);
        // The 150 rows are five rounds of 30. For row 37, 37 / 30 = 1 gives round 2 when counted
        // from 1, and the remainder 7 is the club that both MAET and _NWO hold.
        return number(query, 37);
    };
    EXPECT_EQ(pick("MAET"), 7);
    EXPECT_EQ(pick("NUOR"), 2);
    EXPECT_EQ(pick("_NWO"), 7);
    EXPECT_EQ(pick("YALP"), 255);
    Job(DBJOB_NEWSCHEDULE, &shorter, 4);
    EXPECT_EQ(Rows(DB_name("HCSL")), 1);
    // Still 150 after a second job: the picks are replaced, not added to.
    EXPECT_EQ(Rows(DB_name("_PDL")), 150);
}

// Months and days count from 0, so {2, 0} is 31 + 28 = day 59, {4, 5} is 120 + 5 = day 125, {8,
// 18} is 243 + 18 = day 261 and {5, 9} is 151 + 9 = day 160.
TEST_F(DbFixture, PracticeCalendarLeavesTheSurplusDaysFree) {
    // Club 2: games on days 59, 125 and 261: 200 free days between the first
    // and the last. Club 3: games on days 59 and 160: 100 free days.
    data.table(DB_name("HCSL")) =
        schedule({{2, 0, 2, 0}, {1, 2, 4, 5}, {0, 2, 8, 18}, {3, 0, 2, 0}, {0, 3, 5, 9}});
    Start();
    ASSERT_TRUE(manager->LoadMaster());
    // Fixes the random sequence so that the run repeats. The checks below count the days of each
    // value and do not ask which free day got which.
    RAND_Seed(7);
    const std::uint32_t club2[2] = {2, 2001};
    Job(DBJOB_PRACTICE, club2, sizeof club2);
    // The later jobs rewrite this same array, so the pointer is fetched once and used to the end
    // of the test.
    const std::uint8_t* c = manager->Defaults()->Calendar();
    EXPECT_EQ(Rows(DB_name("ARPL")), 1);
    auto count = [&](std::uint8_t v) { return std::count(c, c + 365, v); };
    EXPECT_EQ(c[261], 255); // the last game keeps its mark
    EXPECT_EQ(c[59], 0);    // game days inside the walk hold 0
    EXPECT_EQ(c[125], 0);
    // Three values of 40 days each take 120 of the 200 free days.
    EXPECT_EQ(count(1), 40);
    EXPECT_EQ(count(2), 40);
    EXPECT_EQ(count(3), 40);
    EXPECT_EQ(std::count(c + 59, c + 261, 0), 80 + 2); // 80 free days and two games
    // The table's row holds the whole calendar, its zero days included.
    char row[366];
    // This session stays open to the end of the test, so the two jobs further down run inside it.
    dbQueryGuard session;
    VRDB_QueryResult r{};
    ASSERT_EQ(VRDB_query(&r, "select 'ARPL'.'CARP' into %s from 'ARPL'\n",
                         VRDB_Text{row, sizeof row}, VRDB_ENDMARK),
              VRDB_OK);
    // Compared with memcmp because the calendar contains 0 bytes, and a string compare would stop
    // at the first.
    EXPECT_EQ(std::memcmp(row, c, 365), 0);

    const std::uint32_t club3[2] = {3, 2001};
    Job(DBJOB_PRACTICE, club3, sizeof club3);
    EXPECT_EQ(c[160], 255);
    // The free days are 160 - 59 - 1 = 100, fewer than the 120 that three full shares would take,
    // so none is left over.
    EXPECT_EQ(count(1) + count(2) + count(3), 100);
    EXPECT_EQ(std::count(c + 59, c + 160, 0), 1); // only the first game day
    EXPECT_EQ(c[38], 255);
    EXPECT_EQ(c[357], 255);

    const std::uint32_t none[2] = {9, 2001};
    Job(DBJOB_PRACTICE, none, sizeof none);
    // Club 9 has no games, so only the marks on days 38, 357 and 358 remain and the days used for
    // clubs 2 and 3 are back to 0.
    for (int d = 0; d < 365; ++d)
        EXPECT_EQ(c[d], d == 38 || d == 357 || d == 358 ? 255 : 0) << d;
    EXPECT_EQ(Rows(DB_name("ARPL")), 1);
}

TEST_F(DbFixture, StockRostersKeepOtherClubsAndFreeTheRest) {
    // zrvrost.tdb: players 10 and 11 with stock clubs 0 and 1.
    tdbw::Table rost = data.table(DB_name("TSOR"));
    // rost is a copy taken before the league's own rows are added, so the stock file gets players
    // 10 and 11 but not 12 and 13.
    for (std::uint32_t p : {10u, 11u}) {
        const std::uint16_t s = rost.add();
        rost.set(s, DB_name("XDNI"), p);
        rost.set(s, DB_name("MAET"), p - 10);
        rost.set(s, DB_name("SERD"), 5);
    }
    data.aux["zrvrost.tdb"].tables[0] = rost;
    // The league's rosters: player 13 with stock club 2, player 12 with club 7.
    tdbw::Table& league = data.table(DB_name("TSOR"));
    for (std::uint32_t p : {12u, 13u}) {
        const std::uint16_t s = league.add();
        league.set(s, DB_name("XDNI"), p);
        league.set(s, DB_name("MAET"), p == 12 ? 7 : 2);
        // Slot 5 is the field read back as WR2L below; the 42 shows that a kept row returns with
        // its slots and not only its club.
        league.set(s, DB_rosterslot(5), 42);
    }
    Start();
    ASSERT_TRUE(manager->LoadMaster());
    Job(DBJOB_STOCKROSTERS);
    // Players 10 and 11 come from the stock file and 12 is kept because of its club 7, which makes
    // three.
    EXPECT_EQ(Rows(DB_name("TSOR")), 3);
    const char* club = "select 'TSOR'.'MAET' into %d4 from 'TSOR' where 'TSOR'.'XDNI' = %d4\n";
    EXPECT_EQ(number(club, 10), 0);
    EXPECT_EQ(number(club, 12), 7);
    EXPECT_EQ(number(club, 13), -1); // gone with the stock rosters
    EXPECT_EQ(number("select 'TSOR'.'WR2L' into %d4 from 'TSOR' where 'TSOR'.'XDNI' = %d4\n", 12),
              42);
    // Players 12 .. 15 have no stock club.
    EXPECT_EQ(Rows(DB_name("EERF")), 4);
    EXPECT_EQ(number("select 'EERF'.'XDNI' into %d4 from 'EERF' where 'EERF'.'XDNI' = %d4\n", 12),
              12);
    EXPECT_EQ(number("select 'EERF'.'XDNI' into %d4 from 'EERF' where 'EERF'.'XDNI' = %d4\n", 11),
              -1);
    // No kept rows may be left over once the job is done.
    EXPECT_EQ(manager->Defaults()->KeptRows(), 0u);
}
