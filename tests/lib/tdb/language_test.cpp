/*
 * Runs the statement language of the table engine from text to result: scanning, placeholder
 * arguments, conditions, joins, aggregates, cursors, copies and indexes. The fixture sets up the
 * work pools and opens database 1, and many tests then fill two small tables with players and
 * teams and check statuses, row counts and written variables. Statements take values and target
 * variables as further arguments, optionally closed by an end marker. Later tests run one text
 * repeatedly, so that what was kept from an earlier run meets new arguments, changed buffers,
 * remade tables and other indexes.
 */
#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/language.h"
#include "lib/tdb/query_language.h"
#include "lib/tdb/table.h"
#include "lib/tdb/tableops.h"
#include "tdbfixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

using tdbw::name4;

namespace {
// Players and teams; statement texts write the names reversed ('YALP' is PLAY).
constexpr std::uint32_t kPlay = name4("YALP");
// The same four letters also name a field of PLAY, so 'MAET' in a statement is the table or the
// player's team number, depending on where it stands.
constexpr std::uint32_t kTeam = name4("MAET");

struct Language : ::testing::Test {
    tdbtest::Engine engine;
    // engine is declared before db, so it is constructed by the time VRDB_finddb(1) initialises
    // this pointer; swapping the two members would break that order.
    VRDB_Database* db = VRDB_finddb(1);

    Language() {
        // The last figure gives 30 condition nodes, a size that LimitsOfTheCompilerAreErrors
        // relies on. Failures are reported with EXPECT because ASSERT cannot be used in a
        // constructor.
        EXPECT_EQ(VRDB_initpools(3, 127, 80, 6, 30), VRDB_OK);
        EXPECT_EQ(VRDB_begin(1, nullptr, nullptr), VRDB_OK);
    }
    ~Language() override { VRDB_freepools(); }

    // Takes the field list by value so that it can append the VRDB_END row itself; callers list
    // just the real fields. The table goes into database 1, and the returned pointer stays null
    // unless the creation sets it.
    VRDB_Table* make(std::uint32_t name, std::vector<VRDB_FieldSpec> fields,
                     std::uint16_t capacity) {
        fields.push_back(VRDB_FieldSpec{0, 0, VRDB_END, 0});
        VRDB_Table* t = nullptr;
        EXPECT_EQ(VRDB_createtable(db, name, fields.data(), capacity, &t), VRDB_OK);
        return t;
    }

    // PLAY: XDNI u16, MAET u8 (team), EMAN text 16, LAOG s16 (goals); TEAM: XDNI u8, EMAN text 12.
    void players() {
        make(kPlay,
             {{3, 0, name4("XDNI"), 16},
              {3, 0, name4("MAET"), 8},
              {0, 0, name4("EMAN"), 128},
              {2, 0, name4("LAOG"), 16}},
             20);
        make(kTeam, {{3, 0, name4("XDNI"), 8}, {0, 0, name4("EMAN"), 96}}, 8);
        // Many expected numbers below come from these rows. The goals are all different, so an
        // order by goals has one answer, and they include a negative and a zero. Team 9 has no
        // record in TEAM, so Fay is the player whom an inner join drops and a left join leaves
        // without a team.
        const struct {
            int index, team;
            const char* name;
            int goals;
        } rows[] = {{1, 1, "Ann", 5}, {2, 1, "Bob", -2}, {3, 2, "Cid", 9},
                    {4, 2, "Dan", 0}, {5, 3, "Eve", 7},  {6, 9, "Fay", 1}};
        for (const auto& r : rows) {
            EXPECT_EQ(VRDB_query(nullptr,
                                 "insert into 'YALP' set 'XDNI' = %u2 and 'MAET' = %u1 and "
                                 "'EMAN' = %s and 'LAOG' = %d2",
                                 r.index, r.team, r.name, r.goals, VRDB_ENDMARK),
                      VRDB_OK);
        }
        // The empty first entry lets the team number index the array directly.
        const char* teams[] = {"", "Wolves", "Bears", "Hawks"};
        for (int t = 1; t <= 3; ++t)
            EXPECT_EQ(VRDB_query(nullptr, "insert into 'MAET' set 'XDNI' = %u1 and 'EMAN' = %s", t,
                                 teams[t], VRDB_ENDMARK),
                      VRDB_OK);
    }

    // Counts the players that meet a condition, given with its where, or all players for an empty
    // text. The count starts at 0xFFFF so that a target left unwritten shows up. VRDB_OK is
    // expected for a count of 0 too, unlike the count over a join in
    // UnsignedFieldsTakeSignedConstantsAsUnsigned, which ends in VRDB_ENOROWS.
    std::uint32_t count(const char* where) {
        std::string text = "select count(*) into %u4 from 'YALP' ";
        text += where;
        std::uint32_t n = 0xFFFF;
        VRDB_QueryResult r{};
        VRDB_query(&r, text.c_str(), &n, VRDB_ENDMARK);
        EXPECT_EQ(r.status, VRDB_OK) << where;
        return n;
    }

    // All values of one unsigned field through a plain cursor, in cursor order.
    std::vector<std::uint32_t> column(const char* declare, const char* fetch) {
        VRDB_Cursor c;
        VRDB_QueryResult r{};
        std::vector<std::uint32_t> out;
        VRDB_query(&r, declare, &c, VRDB_ENDMARK);
        // A result without rows is no failure here and yields an empty vector.
        EXPECT_TRUE(r.status == VRDB_OK || r.status == VRDB_ENOROWS) << r.status;
        // The row count is copied out first because the fetches overwrite r.
        for (std::uint32_t i = 0, rows = r.rows; i < rows; ++i) {
            std::uint32_t v = 0;
            EXPECT_EQ(VRDB_query(&r, fetch, &c, &v, VRDB_ENDMARK), VRDB_OK);
            out.push_back(v);
        }
        EXPECT_EQ(VRDB_freecursor(&c), VRDB_OK);
        return out;
    }
};
} // namespace

TEST(LanguageLexer, ScansNumbersSignsAndPlaceholders) {
    VRDB_Statement s;
    // The less obvious cases: a minus directly before decimal digits belongs to the number, so -5
    // is one token, while a space splits it in two. A sign rules out hexadecimal, so -0x1F is 0
    // followed by the identifier x1F. %d3 is no placeholder and leaves the integer 3. Keywords are
    // matched in lower case, so Update is an identifier where update is a keyword.
    struct Case {
        const char* text;
        std::vector<int> kinds;
        std::vector<std::uint32_t> values; // of the integer tokens, in order
    } cases[] = {
        {"-5", {VRDB_T_INTEGER}, {0xFFFFFFFBu}},
        {"- 5", {VRDB_T_MINUS, VRDB_T_INTEGER}, {5}},
        {"0x1F", {VRDB_T_INTEGER}, {31}},
        {"-0x1F", {VRDB_T_INTEGER, VRDB_T_IDENT}, {0}},
        {"1.5f )", {VRDB_T_REAL, VRDB_T_RPAREN}, {}},
        {"%d3", {VRDB_T_INTEGER}, {3}},
        {"%d1%u2%f8%r4%S%E%c%i%x",
         {VRDB_T_D1, VRDB_T_U2, VRDB_T_F8, VRDB_T_R4, VRDB_T_SORT, VRDB_T_EXPR, VRDB_T_C, VRDB_T_I,
          VRDB_T_PERCENT, VRDB_T_IDENT},
         {}},
        {"and && or || == = != <= < , ; /",
         {VRDB_T_AND, VRDB_T_AND, VRDB_T_OR, VRDB_T_OR, VRDB_T_EQ, VRDB_T_EQ, VRDB_T_NE, VRDB_T_LE,
          VRDB_T_LT, VRDB_T_UNKNOWN, VRDB_T_UNKNOWN, VRDB_T_UNKNOWN},
         {}},
        {"Update update fastcursor", {VRDB_T_IDENT, VRDB_T_UPDATE, VRDB_T_FASTCURSOR}, {}},
        {"'SPUC'desc", {VRDB_T_NAME, VRDB_T_DESC}, {}},
    };
    for (const Case& c : cases) {
        const char* p = c.text;
        std::vector<int> kinds;
        std::vector<std::uint32_t> values;
        // VRDB_scan moves p past the token it returns, so the loop ends when the text is used up;
        // the one statement serves all cases in turn.
        for (VRDB_Token t = VRDB_scan(&s, &p); t.kind != VRDB_T_END; t = VRDB_scan(&s, &p)) {
            kinds.push_back(t.kind);
            if (t.kind == VRDB_T_INTEGER)
                values.push_back(t.value);
            // One case holds a real, 1.5f, whose f suffix is taken with it; the token carries the
            // bit pattern of the float.
            if (t.kind == VRDB_T_REAL) {
                EXPECT_EQ(t.value, std::bit_cast<std::uint32_t>(1.5f));
            }
        }
        EXPECT_EQ(kinds, c.kinds) << c.text;
        EXPECT_EQ(values, c.values) << c.text;
    }
}

TEST(LanguageLexer, LiteralsKeepBackslashesAndFillTheBoundedPool) {
    VRDB_Statement s;
    // Without the C++ escape the text reads [a\]b] [open. The backslash keeps the first bracket
    // from closing the literal and stays in the stored text. The second literal has no closing
    // bracket and scans as unknown.
    const char* p = "[a\\]b] [open";
    VRDB_Token t = VRDB_scan(&s, &p);
    ASSERT_EQ(t.kind, VRDB_T_LITERAL);
    EXPECT_STREQ(t.text, "a\\]b");
    EXPECT_EQ(s.litfill, 8u); // five bytes with the terminator, padded to 8
    EXPECT_EQ(VRDB_scan(&s, &p).kind, VRDB_T_UNKNOWN);
    // A quoted name cut short by the end of the text never reads past it.
    const char* q = "'AB";
    EXPECT_EQ(VRDB_scan(&s, &q).kind, VRDB_T_UNKNOWN);
    EXPECT_EQ(*q, 0);
    EXPECT_EQ(s.error, VRDB_EARG);
}

TEST_F(Language, SelectOfOneRecordWritesTargetsOnlyOnSuccess) {
    players();
    VRDB_QueryResult r{};
    // 77 and the text in name are markers that a select without a row must leave alone. Seventeen
    // bytes hold the 16 characters of the field and a terminator.
    std::uint8_t team = 77;
    char name[17] = "unchanged";
    EXPECT_EQ(VRDB_query(&r,
                         "select 'YALP'.'MAET' into %u1 and 'YALP'.'EMAN' into %s from 'YALP' "
                         "where 'YALP'.'XDNI' = %d4\n",
                         &team, name, 99, VRDB_ENDMARK),
              VRDB_ENOROWS);
    EXPECT_EQ(r.rows, 0);
    EXPECT_EQ(r.status, VRDB_ENOROWS);
    EXPECT_EQ(team, 77);
    EXPECT_STREQ(name, "unchanged");
    // Player 3 exists, so both targets are written. A field name without its table is accepted,
    // and so is an order by on a single record.
    EXPECT_EQ(VRDB_query(&r,
                         "select 'YALP'.'MAET' into %u1 and 'EMAN' into %s from 'YALP' "
                         "where 'YALP'.'XDNI' = %d4 order by 'YALP'.'MAET'\n",
                         &team, name, 3, VRDB_ENDMARK),
              VRDB_OK);
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(team, 2);
    EXPECT_STREQ(name, "Cid");
}

TEST_F(Language, TextTargetsAreCutToTheirSize) {
    players();
    // An array argument carries its size, so three bytes take Wo and the terminator. A bare
    // pointer does not, which is why the second select passes VRDB_Text with a size of 4 and
    // receives Bea.
    char small[3] = {'x', 'x', 'x'};
    VRDB_QueryResult r{};
    EXPECT_EQ(
        VRDB_query(&r, "select 'EMAN' into %s from 'MAET' where 'XDNI' = 1", small, VRDB_ENDMARK),
        VRDB_OK);
    EXPECT_STREQ(small, "Wo");
    char big[32];
    VRDB_Text runtime{big, 4};
    EXPECT_EQ(
        VRDB_query(&r, "select 'EMAN' into %s from 'MAET' where 'XDNI' = 2", runtime, VRDB_ENDMARK),
        VRDB_OK);
    EXPECT_STREQ(big, "Bea");
}

TEST_F(Language, ArgumentsAreCheckedAgainstThePlaceholders) {
    players();
    VRDB_QueryResult r{};
    std::uint32_t wide = 0;
    std::uint8_t narrow = 0;
    char* unsized = nullptr;
    char buf[8];
    unsized = buf;
    // The statements run while this array is being filled and are judged in the loop below.
    // VRDB_EARG must come before any work is done: the deletes must remove nothing and narrow must
    // stay 0. unsized points at a real buffer, but a plain char* tells the call no size, so it is
    // refused as a text target.
    const struct {
        const char* what;
        std::uint32_t status;
    } cases[] = {
        {"wrong width", VRDB_query(&r, "select 'MAET' into %u1 from 'YALP'", &wide, VRDB_ENDMARK)},
        {"too few", VRDB_query(&r, "select 'MAET' into %u1 from 'YALP' where 'XDNI' = %d4", &narrow,
                               VRDB_ENDMARK)},
        {"too many",
         VRDB_query(&r, "select 'MAET' into %u1 from 'YALP'", &narrow, 5, VRDB_ENDMARK)},
        {"float for int",
         VRDB_query(&r, "delete from 'YALP' where 'XDNI' = %d4", 2.0, VRDB_ENDMARK)},
        {"int for float", VRDB_query(&r, "delete from 'YALP' where 'XDNI' = %f4", 2, VRDB_ENDMARK)},
        {"unsized text target",
         VRDB_query(&r, "select 'EMAN' into %s from 'YALP'", unsized, VRDB_ENDMARK)},
        {"cursor missing", VRDB_query(&r, "fetch from %c", 3, VRDB_ENDMARK)},
        {"read-only target", VRDB_query(&r, "select 'MAET' into %u1 from 'YALP'",
                                        static_cast<const std::uint8_t*>(&narrow))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.status, VRDB_EARG) << c.what;
    EXPECT_EQ(narrow, 0);
    EXPECT_EQ(count(""), 6u); // nothing was deleted
    // Without the end marker, and with exactly the placeholders' arguments.
    EXPECT_EQ(VRDB_query(&r, "select 'MAET' into %u1 from 'YALP' where 'XDNI' = %d4", &narrow, 5),
              VRDB_OK);
    // Player 5 is Eve, whose team is 3.
    EXPECT_EQ(narrow, 3);
}

TEST_F(Language, LimitsOfTheCompilerAreErrors) {
    players();
    VRDB_QueryResult r{};
    // An identifier of 49 characters is refused with VRDB_EARG, whereas the overfull pools below
    // give VRDB_ENOMEM.
    std::string longident(49, 'x');
    EXPECT_EQ(VRDB_query(&r, ("delete from 'YALP' where " + longident + " = 1").c_str()),
              VRDB_EARG);
    // 26 + 26 + 26 + 26 bytes of literals do not fit the 100-byte pool.
    const std::string lit = "[" + std::string(25, 'a') + "]";
    std::string text = "delete from 'YALP' where 'EMAN' = " + lit;
    for (int i = 0; i < 3; ++i)
        text += " or 'EMAN' = " + lit;
    EXPECT_EQ(VRDB_query(&r, text.c_str()), VRDB_ENOMEM);
    // 16 comparisons take 31 condition nodes: one more than the pool.
    std::string many = "delete from 'YALP' where 'XDNI' = 100";
    // The loop adds 15 comparisons and 15 connectives to the one comparison already there: 1 + 30
    // = 31 nodes.
    for (int i = 0; i < 15; ++i)
        many += " or 'XDNI' = 100";
    EXPECT_EQ(VRDB_query(&r, many.c_str()), VRDB_ENOMEM);
    // Eight sort keys.
    std::string keys = "declare %c cursor for select * from 'YALP' order by 'XDNI'";
    for (int i = 0; i < 7; ++i)
        keys += " and 'MAET'";
    // The declaration fails, so this cursor holds no work area and needs no freeing.
    VRDB_Cursor c;
    EXPECT_EQ(VRDB_query(&r, keys.c_str(), &c), VRDB_ENOMEM);
    EXPECT_EQ(count(""), 6u);
    // Every work area is back after the failures.
    const VRDB_WorkAreas& w = VRDB_workareas();
    // A statement that fails halfway has to hand back what it had taken; otherwise its share of
    // the fixed pools would be missing for the statements after it.
    for (std::uint32_t used : w.used)
        EXPECT_EQ(used, 0u);
}

TEST_F(Language, UnknownFirstWordsAndNoPoolsDoNothing) {
    players();
    // Starting from ones shows that the call clears the result even when the statement does
    // nothing. The capital U makes the first word an identifier and not the update keyword, so the
    // call succeeds without touching a record.
    VRDB_QueryResult r{1, 1, 1, 1};
    EXPECT_EQ(VRDB_query(&r, "Update 'YALP' set 'LAOG' = 3"), VRDB_OK);
    EXPECT_EQ(r.rows, 0);
    EXPECT_EQ(r.reserved, 0);
    EXPECT_EQ(r.reserved2, 0u);
    EXPECT_EQ(count("where 'LAOG' = 3"), 0u);
    // Without pools even a well-formed statement ends in VRDB_ENOMEM. The fixture's destructor
    // calls VRDB_freepools once more after this test, so the function has to bear being called
    // with the pools already gone.
    VRDB_freepools();
    EXPECT_EQ(VRDB_query(&r, "delete from 'YALP'"), VRDB_ENOMEM);
    EXPECT_EQ(VRDB_initpools(3, 0, 80, 6, 30), VRDB_EARG);
}

TEST_F(Language, ConnectivesAreRightAssociativeWithOnePrecedence) {
    make(name4("TSET"),
         {{3, 0, name4("AAAA"), 1},
          {3, 0, name4("BBBB"), 1},
          {3, 0, name4("CCCC"), 1},
          {3, 0, name4("DDDD"), 1}},
         8);
    // The columns are A, B, C and D. With the grouping A and (B and (C or D)) the first row fails
    // on A and the last on B. Under the usual precedence, (A and B and C) or D, all four rows
    // would match, which is what the second query gets by writing the parentheses.
    const int rows[][4] = {{0, 0, 0, 1}, {1, 1, 0, 1}, {1, 1, 1, 0}, {1, 0, 1, 1}};
    for (const auto& v : rows)
        VRDB_query(nullptr,
                   "insert into 'TSET' set 'AAAA' = %u1 and 'BBBB' = %u1 and 'CCCC' = %u1 and "
                   "'DDDD' = %u1",
                   v[0], v[1], v[2], v[3]);
    std::uint32_t n = 0;
    // A and (B and (C or D)): only the second and third rows.
    VRDB_query(nullptr,
               "select count(*) into %u4 from 'TSET' where 'TSET'.'AAAA' = 1 and 'TSET'.'BBBB' "
               "= 1 and 'TSET'.'CCCC' = 1 or 'TSET'.'DDDD' = 1",
               &n);
    EXPECT_EQ(n, 2u);
    VRDB_query(nullptr,
               "select count(*) into %u4 from 'TSET' where ('AAAA' = 1 and 'BBBB' = 1 and "
               "'CCCC' = 1) or 'DDDD' = 1",
               &n);
    EXPECT_EQ(n, 4u);
}

TEST_F(Language, ComparisonsOfTheExpressionLanguage) {
    players();
    // Constant first: 5 < F is F > 5.
    EXPECT_EQ(count("where 5 < 'YALP'.'LAOG'"), 2u);
    // An unquoted field name is neutral: true under and, false under or.
    EXPECT_EQ(count("where x = 1 and 'LAOG' = 9"), 1u);
    // Under or, the neutral name counts as false in either position; taken as true it would match
    // all six players instead of Cid alone.
    EXPECT_EQ(count("where x = 1 or 'LAOG' = 9"), 1u);
    EXPECT_EQ(count("where 'LAOG' = 9 or x = 1"), 1u);
    // The text field is compared over its width only.
    make(name4("TXET"), {{0, 0, name4("DOCE"), 32}, {4, 0, name4("TAOL"), 32}}, 4);
    // DOCE is 32 bits wide, four characters, so the literal ABCDEFG below is compared as ABCD and
    // matches.
    VRDB_query(nullptr, "insert into 'TXET' set 'DOCE' = [ABCD] and 'TAOL' = 0.0");
    std::uint32_t n = 0;
    VRDB_query(nullptr, "select count(*) into %u4 from 'TXET' where 'DOCE' = [ABCDEFG]", &n);
    EXPECT_EQ(n, 1u);
    // Float equality compares bit patterns: 0.0 is not -0.0.
    VRDB_query(nullptr, "select count(*) into %u4 from 'TXET' where 'TAOL' = -0.0", &n);
    EXPECT_EQ(n, 0u);
    // The double passed for %f8 has to be brought to the field's 32-bit pattern before the
    // comparison, so that plain 0.0 is still found.
    VRDB_query(nullptr, "select count(*) into %u4 from 'TXET' where 'TAOL' = %f8", &n, 0.0);
    EXPECT_EQ(n, 1u);
}

TEST_F(Language, UnsignedFieldsTakeSignedConstantsAsUnsigned) {
    make(name4("GISN"), {{3, 0, name4("EULA"), 32}}, 4);
    VRDB_query(nullptr, "insert into 'GISN' set 'EULA' = 5");
    // 0xFFFFFFFF has the bits of -1. Treated as signed it would fail >= 0 and pass < 6, so the
    // counts 2 and 1 below tell the two readings apart.
    VRDB_query(nullptr, "insert into 'GISN' set 'EULA' = %u4", 0xFFFFFFFFu);
    std::uint32_t n = 0;
    VRDB_query(nullptr, "select count(*) into %u4 from 'GISN' where 'EULA' = %d4", &n, -1);
    EXPECT_EQ(n, 1u);
    VRDB_query(nullptr, "select count(*) into %u4 from 'GISN' where 'EULA' >= 0", &n);
    EXPECT_EQ(n, 2u);
    VRDB_query(nullptr, "select count(*) into %u4 from 'GISN' where 'EULA' < 6", &n);
    EXPECT_EQ(n, 1u);
    // Over two tables the same holds: -1 compared by ">" matches nothing.
    players();
    VRDB_QueryResult r{};
    // The constant becomes 0xFFFFFFFF, and no 8-bit team number is above that. Read as signed, -1
    // would let all joined rows through. A count over a join that finds no rows stores 0 and
    // returns VRDB_ENOROWS.
    EXPECT_EQ(VRDB_query(&r,
                         "select count(*) into %u4 from 'YALP' inner join 'MAET' on "
                         "'YALP'.'MAET' = 'MAET'.'XDNI' where 'MAET'.'XDNI' > -1",
                         &n),
              VRDB_ENOROWS);
    EXPECT_EQ(n, 0u);
}

TEST_F(Language, AggregatesGroupTheirColumns) {
    players();
    std::int32_t sum = 0, lo = 0, hi = 0;
    std::uint32_t n = 0, m = 0;
    VRDB_QueryResult r{};
    // Teams 1 and 2 hold the goals 5, -2, 9 and 0: sum 12, four rows, least -2, greatest 9. r.rows
    // reports the records that went into the aggregates, not the single row of results.
    EXPECT_EQ(VRDB_query(&r,
                         "select sum('YALP'.'LAOG') into %d4 and count(*) into %u4 and "
                         "min('YALP'.'LAOG') into %d4 and max('YALP'.'LAOG') into %d4 from "
                         "'YALP' where 'MAET' <= 2",
                         &sum, &n, &lo, &hi, VRDB_ENDMARK),
              VRDB_OK);
    EXPECT_EQ(sum, 12);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, 9);
    EXPECT_EQ(r.rows, 4);
    // Two counts over one table: both through the engine's counting.
    EXPECT_EQ(VRDB_query(&r, "select count(*) into %u4 and count(*) into %u4 from 'YALP'", &n, &m),
              VRDB_OK);
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(m, 6u);
    // A sum over a join, by team.
    EXPECT_EQ(VRDB_query(&r,
                         "select sum('YALP'.'LAOG') into %d4 from 'YALP' inner join 'MAET' on "
                         "'MAET'.'XDNI' = 'YALP'.'MAET' where 'MAET'.'EMAN' = [Bears]",
                         &sum),
              VRDB_OK);
    // The Bears are team 2, with Cid's 9 and Dan's 0.
    EXPECT_EQ(sum, 9);
    // Floats: min, max and a float sum.
    make(name4("TLFT"), {{4, 0, name4("LAVF"), 32}}, 4);
    for (float f : {2.5f, -1.0f, 7.0f})
        VRDB_query(nullptr, "insert into 'TLFT' set 'LAVF' = %f4", f);
    float fl = 0, fh = 0;
    // %f8 wants a double as its target. The sum 2.5 - 1 + 7 = 8.5 is exact in binary, so the check
    // below can compare for equality.
    double fs = 0;
    EXPECT_EQ(VRDB_query(&r,
                         "select min('LAVF') into %f4 and max('LAVF') into %f4 and sum('LAVF') "
                         "into %f8 from 'TLFT'",
                         &fl, &fh, &fs),
              VRDB_OK);
    EXPECT_EQ(fl, -1.0f);
    EXPECT_EQ(fh, 7.0f);
    EXPECT_EQ(fs, 8.5);
    EXPECT_EQ(r.rows, 3);
    // No rows: 23, the values are still stored.
    sum = 5;
    EXPECT_EQ(VRDB_query(&r, "select sum('LAOG') into %d4 from 'YALP' where 'MAET' = 50", &sum),
              VRDB_ENOROWS);
    EXPECT_EQ(sum, 0);
}

TEST_F(Language, CursorsFetchRowsInOrder) {
    players();
    // Goals from high to low are 9, 7, 5, 1, 0, -2; Bob's -2 comes last because the field is
    // signed. The text has no space before desc, which the scanner accepts after a quoted name.
    EXPECT_EQ(column("declare %c cursor for select * from 'YALP' order by 'YALP'.'LAOG'desc\n",
                     "fetch from %c 'YALP'.'XDNI' into %u4"),
              (std::vector<std::uint32_t>{3, 5, 1, 6, 4, 2}));
    // create works like declare for a cursor. Without an order by, players 3 and 4 come in the
    // order they were inserted.
    EXPECT_EQ(column("create %c cursor for select * from 'YALP' where 'MAET' = 2",
                     "fetch from %c 'XDNI' into %u4"),
              (std::vector<std::uint32_t>{3, 4}));
    // A plain cursor fetch without fields reads a row and writes nothing;
    // past the last row it fails and still advances.
    VRDB_Cursor c;
    VRDB_QueryResult r{};
    VRDB_query(&r, "declare %c cursor for select * from 'MAET'", &c);
    EXPECT_EQ(r.rows, 3);
    EXPECT_NE(c.handle, 0u);
    EXPECT_EQ(c.table, kTeam);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(VRDB_query(&r, "fetch from %c\n", &c), VRDB_OK);
    EXPECT_EQ(VRDB_query(&r, "fetch from %c\n", &c), VRDB_EPASTEND);
    EXPECT_EQ(r.rows, 0);
    // row counts the fetches tried: three that gave a row and one past the end.
    EXPECT_EQ(c.row, 4);
    EXPECT_EQ(VRDB_freecursor(&c), VRDB_OK);
    EXPECT_EQ(c.handle, 0u);
}

TEST_F(Language, TheMonthStatementSelectsAwayOrHomeGames) {
    const std::uint32_t sched = name4("HCSL");
    make(sched,
         {{3, 0, name4("XDNI"), 16},
          {3, 0, name4("_NOM"), 4},
          {3, 0, name4("TATS"), 8},
          {3, 0, name4("YAWA"), 8},
          {3, 0, name4("EMOH"), 8}},
         16);
    // The columns are XDNI, _NOM, TATS, YAWA and EMOH. The condition below groups as _NOM = 3 and
    // (TATS < 6 and (YAWA = 7 or EMOH = 7)). Game 3 fails on TATS, game 4 on _NOM, and game 5 has
    // 7 on neither side; game 6 has it on both sides and must still appear once.
    const int games[][5] = {{1, 3, 5, 7, 2}, {2, 3, 5, 2, 7}, {3, 3, 9, 7, 2},
                            {4, 4, 1, 7, 2}, {5, 3, 1, 4, 5}, {6, 3, 2, 7, 7}};
    for (const auto& g : games)
        VRDB_query(nullptr,
                   "insert into 'HCSL' set 'XDNI' = %u2 and '_NOM' = %u1 and 'TATS' = %u1 and "
                   "'YAWA' = %u1 and 'EMOH' = %u1",
                   g[0], g[1], g[2], g[3], g[4]);
    VRDB_Cursor c;
    VRDB_QueryResult r{};
    VRDB_query(&r,
               "declare %c cursor for select 'HCSL'.'XDNI' from 'HCSL' where 'HCSL'.'_NOM' = %d4 "
               "and 'HCSL'.'TATS' < %d4 and 'HCSL'.'YAWA' = %d4 or 'HCSL'.'EMOH' = %d4\n",
               &c, 3, 6, 7, 7, VRDB_ENDMARK);
    std::vector<std::int32_t> got;
    for (int i = 0; i < r.rows; ++i) {
        std::int32_t v = 0;
        // A second result keeps r.rows, the bound of this loop, from being overwritten by the
        // fetches.
        VRDB_QueryResult f{};
        VRDB_query(&f, "fetch from %c 'HCSL'.'XDNI' into %d4\n", &c, &v, VRDB_ENDMARK);
        got.push_back(v);
    }
    VRDB_freecursor(&c);
    EXPECT_EQ(got, (std::vector<std::int32_t>{1, 2, 6}));
}

TEST_F(Language, FastCursorsKeepTheirIntoListsAndPopInStackOrder) {
    std::vector<VRDB_FieldSpec> fields;
    std::string text = "declare %c fastcursor for select ";
    // Builds the field list and the select text side by side: 26 one-byte fields, FA__ to FZ__,
    // with one %u1 target per field.
    for (char k = 'A'; k <= 'Z'; ++k) {
        const char n[5] = {'F', k, '_', '_', 0};
        // name4 puts the first character in the top byte, so the second sits in bits 16 to 23; the
        // mask clears it and the letter goes in its place.
        fields.push_back(
            {3, 0, (name4("F___") & 0xFF00FFFFu) | (std::uint32_t(std::uint8_t(k)) << 16), 8});
        text += std::string(k == 'A' ? "" : " and ") + "'" + n + "' into %u1";
    }
    text += " from 'EDIW'";
    make(name4("EDIW"), fields, 4);
    std::uint8_t in[2][26], out[26] = {};
    for (int row = 0; row < 2; ++row) {
        std::string ins = "insert into 'EDIW' set 'FA__' = %u1";
        // The rows hold 0 to 25 and 100 to 125, which fit a byte and differ from column to column,
        // so a value stored in the wrong place shows.
        for (int i = 0; i < 26; ++i)
            in[row][i] = static_cast<std::uint8_t>(row * 100 + i);
        for (int i = 1; i < 26; ++i)
            ins.append(" and 'F").append(1, char('A' + i)).append("__' = %u1");
        auto& v = in[row];
        ASSERT_EQ(VRDB_query(nullptr, ins.c_str(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                             v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16], v[17],
                             v[18], v[19], v[20], v[21], v[22], v[23], v[24], v[25]),
                  VRDB_OK);
    }
    VRDB_Cursor fast, second;
    VRDB_QueryResult r{};
    auto& o = out;
    // The 26 targets are given once, here. The fast cursor keeps them for its later fetches, so
    // out must outlive that use.
    ASSERT_EQ(VRDB_query(&r, text.c_str(), &fast, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6],
                         &o[7], &o[8], &o[9], &o[10], &o[11], &o[12], &o[13], &o[14], &o[15],
                         &o[16], &o[17], &o[18], &o[19], &o[20], &o[21], &o[22], &o[23], &o[24],
                         &o[25], VRDB_ENDMARK),
              VRDB_OK);
    EXPECT_EQ(r.rows, 2);
    EXPECT_NE(fast.statement, nullptr);
    const VRDB_WorkAreas& w = VRDB_workareas();
    EXPECT_EQ(w.used[VRDB_W_STATEMENT], 1u);
    // 27 equals the number of placeholders in the text: one %c and 26 times %u1.
    EXPECT_EQ(w.used[VRDB_W_VALUE], 27u);
    // This fetch names no fields and passes no variables; the values go to the targets of the
    // declaration.
    EXPECT_EQ(VRDB_query(&r, "fetch from %c\n", &fast), VRDB_OK);
    EXPECT_EQ(std::memcmp(out, in[0], 26), 0);
    EXPECT_EQ(VRDB_query(&r, "fetch from %c\n", &fast), VRDB_OK);
    EXPECT_EQ(std::memcmp(out, in[1], 26), 0);
    // A second fast cursor stacks above; freeing the first only marks it.
    std::uint8_t one = 0;
    ASSERT_EQ(VRDB_query(&r, "declare %c fastcursor for select 'FZ__' into %u1 from 'EDIW'",
                         &second, &one),
              VRDB_OK);
    EXPECT_EQ(w.used[VRDB_W_STATEMENT], 2u);
    EXPECT_EQ(VRDB_freecursor(&fast), VRDB_OK);
    // Both statements are still held, because areas are given back from the top and second lies
    // above fast. Freeing second then releases the two together, and the count drops from 2 to 0.
    EXPECT_EQ(w.used[VRDB_W_STATEMENT], 2u);
    EXPECT_EQ(VRDB_query(&r, "fetch from %c\n", &second), VRDB_OK);
    EXPECT_EQ(one, 25);
    EXPECT_EQ(VRDB_freecursor(&second), VRDB_OK);
    EXPECT_EQ(w.used[VRDB_W_STATEMENT], 0u);
    EXPECT_EQ(w.used[VRDB_W_VALUE], 0u);
    EXPECT_EQ(w.used[VRDB_W_DEST], 0u);
    EXPECT_EQ(w.used[VRDB_W_FROM], 0u);
}

TEST_F(Language, LeftJoinsGiveEmptyFieldsForTheMissingSide) {
    players();
    const char* declare = "declare %c cursor for select * from 'YALP' left outer join 'MAET' on "
                          "'MAET'.'XDNI' = 'YALP'.'MAET' order by 'YALP'.'XDNI'";
    VRDB_Cursor c;
    VRDB_QueryResult r{};
    VRDB_query(&r, declare, &c);
    EXPECT_EQ(r.rows, 6);
    std::vector<std::string> teams;
    std::uint32_t tix = 0;
    for (int i = 0; i < 6; ++i) {
        // The marker x, and the team number left in tix by Eve's row, would remain if nothing were
        // written for Fay; the expected :0 proves that empty text and 0 are stored for the missing
        // side.
        char name[13] = "x";
        EXPECT_EQ(VRDB_query(&r, "fetch from %c 'MAET'.'EMAN' into %s and 'MAET'.'XDNI' into %u4",
                             &c, name, &tix),
                  VRDB_OK);
        teams.push_back(std::string(name) + ":" + std::to_string(tix));
    }
    VRDB_freecursor(&c);
    EXPECT_EQ(teams, (std::vector<std::string>{"Wolves:1", "Wolves:1", "Bears:2", "Bears:2",
                                               "Hawks:3", ":0"}));
    // An inner join leaves the player without a team out.
    EXPECT_EQ(column("declare %c cursor for select * from 'YALP' inner join 'MAET' on "
                     "'MAET'.'XDNI' = 'YALP'.'MAET' where 'YALP'.'LAOG' > 0 order by "
                     "'MAET'.'EMAN' and 'YALP'.'LAOG' desc",
                     "fetch from %c 'YALP'.'XDNI' into %u4"),
              (std::vector<std::uint32_t>{3, 5, 1}));
}

TEST_F(Language, UpdateAndDeleteWithConditions) {
    players();
    VRDB_QueryResult r{};
    // Literals and arguments may be mixed among the assignments; team 2 is Cid and Dan.
    EXPECT_EQ(VRDB_query(&r, "update 'YALP' set 'LAOG' = 10 and 'EMAN' = %s where 'MAET' = %u1",
                         "Same", 2),
              VRDB_OK);
    EXPECT_EQ(r.rows, 2);
    EXPECT_EQ(count("where 'LAOG' = 10 and 'EMAN' = [Same]"), 2u);
    // An update that meets no record returns VRDB_ENOROWS, while the delete for team 42 further
    // down returns VRDB_OK with 0 rows. Code that wants to know whether a delete removed something
    // has to look at rows.
    EXPECT_EQ(VRDB_query(&r, "update 'YALP' set 'LAOG' = 1 where 'XDNI' = 99"), VRDB_ENOROWS);
    EXPECT_EQ(r.rows, 0);
    // Cid and Dan now have 10 goals and Ann is player 1, which makes three.
    EXPECT_EQ(VRDB_query(&r, "delete from 'YALP' where 'LAOG' = 10 or 'XDNI' = 1"), VRDB_OK);
    EXPECT_EQ(r.rows, 3);
    EXPECT_EQ(count(""), 3u);
    // A qualifier has to name a table of the statement itself: TEAM exists but takes no part in
    // this delete.
    EXPECT_EQ(VRDB_query(&r, "delete from 'YALP' where 'MAET'.'MAET' = %d4\n", 1), VRDB_ENOTABLE);
    EXPECT_EQ(VRDB_query(&r, "delete from 'YALP' where 'YALP'.'MAET' = %d4\n", 42), VRDB_OK);
    EXPECT_EQ(r.rows, 0);
    // Deleting every record starts the slots afresh.
    EXPECT_EQ(VRDB_query(&r, "delete from 'YALP'"), VRDB_OK);
    EXPECT_EQ(r.rows, 3);
    VRDB_Table* t = VRDB_findtable(db, kPlay);
    // With the table empty the slot count returns to 0, so the insert below takes the first slot
    // and raises the count to 1 instead of going on after the old slots.
    EXPECT_EQ(t->slotsinuse, 0);
    EXPECT_EQ(VRDB_query(nullptr, "insert into 'YALP' set 'XDNI' = 8"), VRDB_OK);
    EXPECT_EQ(t->slotsinuse, 1);
}

namespace {
// The trigger's parameters leave no room for a context pointer, so the count lives in a global,
// which the test resets before use.
int g_updates = 0;
void countupdates(std::uint32_t, std::uint32_t, std::uint32_t kind, VRDB_Value*, VRDB_Value*) {
    // Kind 2 is what the engine passes for an update; other kinds add 0.
    g_updates += kind == 2;
}
} // namespace

TEST_F(Language, UpdatesOfEqualValuesCountButChangeNothing) {
    players();
    VRDB_QueryResult r{};
    ASSERT_EQ(VRDB_addtrigger(1, kPlay, countupdates), VRDB_OK);
    g_updates = 0;
    // Ann already has 5 goals. Her record counts as met, so rows is 1, but with nothing changed
    // the trigger stays silent.
    EXPECT_EQ(VRDB_query(&r, "update 'YALP' set 'LAOG' = 5 where 'XDNI' = 1"), VRDB_OK);
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(g_updates, 0);
    EXPECT_EQ(VRDB_query(&r, "update 'YALP' set 'LAOG' = 6 where 'XDNI' = 1"), VRDB_OK);
    EXPECT_EQ(g_updates, 1);
    // A unique index on the name: the updated text is filed anew.
    EXPECT_EQ(VRDB_query(&r, "create %i unique index on 'YALP' order by 'EMAN'", name4("XEDI")),
              VRDB_OK);
    EXPECT_EQ(VRDB_query(&r, "update 'YALP' set 'EMAN' = [Zed] where 'XDNI' = 1"), VRDB_OK);
    // Zed sorts behind Fay, so Ann, player 1, goes from first place to last; an entry still filed
    // under her old name would leave her first.
    EXPECT_EQ(column("declare %c cursor for select * from 'YALP' order by 'EMAN'",
                     "fetch from %c 'XDNI' into %u4"),
              (std::vector<std::uint32_t>{2, 3, 4, 5, 6, 1}));
    // The name Bob belongs to player 2. The insert is refused as a whole, so the count below stays
    // 6.
    EXPECT_EQ(VRDB_query(&r, "insert into 'YALP' set 'XDNI' = 7 and 'EMAN' = [Bob]"),
              VRDB_EDUPLICATE);
    EXPECT_EQ(count(""), 6u);
}

TEST_F(Language, InsertsCopyRecordsAndFields) {
    players();
    // The name is 64 bits wide here against 128 in PLAY, so at most eight characters of it fit;
    // the last argument gives room for three records.
    make(name4("LLMS"), {{3, 0, name4("XDNI"), 16}, {0, 0, name4("EMAN"), 64}}, 3);
    VRDB_QueryResult r{};
    // A whole copy into a table with room for 3 records copies 3 and reports 19.
    EXPECT_EQ(VRDB_query(&r, "insert into 'LLMS' * select * from 'YALP'"), VRDB_EFULL);
    // The records copied before the table was full stay in it; VRDB_EFULL does not undo them.
    EXPECT_EQ(r.rows, 3);
    char name[9];
    EXPECT_EQ(VRDB_query(&r, "select 'EMAN' into %s from 'LLMS' where 'XDNI' = 3", name), VRDB_OK);
    EXPECT_STREQ(name, "Cid");
    // Listed fields through a query with a condition.
    make(name4("DLOG"), {{3, 0, name4("XDNI"), 16}, {2, 0, name4("LAOG"), 16}}, 10);
    EXPECT_EQ(VRDB_query(&r, "insert into 'DLOG' 'XDNI' and 'LAOG' select * from 'YALP' where "
                             "'LAOG' > 0"),
              VRDB_OK);
    // Ann, Cid, Eve and Fay have goals above 0.
    EXPECT_EQ(r.rows, 4);
    // Whole records through a join: every field of the first table.
    EXPECT_EQ(VRDB_query(&r, "insert into 'DLOG' * select * from 'YALP' inner join 'MAET' on "
                             "'MAET'.'XDNI' = 'YALP'.'MAET' where 'MAET'.'XDNI' = 3"),
              VRDB_OK);
    // Eve is the one player of team 3. DLOG has neither MAET nor EMAN, so of her record just XDNI
    // and LAOG can be kept.
    EXPECT_EQ(r.rows, 1);
    std::int32_t goals = 0;
    VRDB_query(&r, "select sum('LAOG') into %d4 from 'DLOG'", &goals);
    // The final 7 is Eve's second copy, the one that came through the join.
    EXPECT_EQ(goals, 5 + 9 + 7 + 1 + 7);
}

TEST_F(Language, SelectIntoATableAndUse) {
    players();
    ASSERT_EQ(VRDB_create(2, 0), VRDB_OK);
    VRDB_QueryResult r{};
    // %r4 takes a number where the text could have a quoted name; here it is 2, the database for
    // the new table. XDNI is listed twice, yet the new table gets it once, hence the two fields
    // checked below.
    EXPECT_EQ(VRDB_query(&r,
                         "select into %r4.'PTOT' 'YALP'.'XDNI' and 'EMAN' and 'YALP'.'XDNI' from "
                         "'YALP' where 'LAOG' > 0 order by 'LAOG' desc",
                         2),
              VRDB_OK);
    EXPECT_EQ(r.rows, 4);
    std::uint32_t n = 0;
    // use picks the database for this one statement: the statements after it find 'YALP' in
    // database 1 again without naming the database.
    EXPECT_EQ(VRDB_query(&r, "use %r4 select count(*) into %u4 from 'PTOT'", 2, &n), VRDB_OK);
    EXPECT_EQ(n, 4u);
    VRDB_Table* t = VRDB_findtable(VRDB_finddb(2), name4("PTOT"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->fieldcount, 2);
    // A select into a table creates that table and does not add to one that exists.
    EXPECT_EQ(VRDB_query(&r, "select into %r4.'PTOT' * from 'YALP'", 2), VRDB_ETABLEEXISTS);
    // A plain cursor over a select into a table reads the new table.
    EXPECT_EQ(column("declare %c cursor for select into 'POTS' * from 'YALP' where 'MAET' = 1 "
                     "order by 'XDNI' desc",
                     "fetch from %c 'XDNI' into %u4"),
              (std::vector<std::uint32_t>{2, 1}));
    EXPECT_NE(VRDB_findtable(db, name4("POTS")), nullptr);
    EXPECT_EQ(VRDB_query(&r, "use 'XXXX' delete from 'YALP'"), VRDB_ENODB);
}

TEST_F(Language, ReadyNodesNameCodesAndSortDirectionsFromArguments) {
    players();
    // %E: a tree of the caller's own, here goals between 1 and 7.
    VRDB_Node between{};
    between.left = VRDB_Operand{VRDB_K_FIELD, 0, name4("LAOG"), 0, nullptr};
    // The upper bound comes first, then the lower one. Both ends belong to the range, as Fay's
    // single goal shows.
    between.right = VRDB_Operand{VRDB_K_RANGE, 0, 7, 1, nullptr};
    between.op = VRDB_OP_BETWEEN;
    VRDB_QueryResult r{};
    EXPECT_EQ(VRDB_query(&r, "delete from 'YALP' where %E"), VRDB_EARG); // no argument
    std::uint32_t n = 0;
    EXPECT_EQ(VRDB_query(&r, "select count(*) into %u4 from 'YALP' where %E and 'MAET' != 3", &n,
                         &between),
              VRDB_OK);
    EXPECT_EQ(n, 2u); // Ann (5) and Fay (1); Eve's team is 3
    // %r4 names fields and tables; %S takes the direction.
    std::vector<std::uint32_t> got;
    VRDB_Cursor c;
    // Table, condition field and sort field come from arguments, followed by 1 for descending.
    // Goals above 0 from high to low give Cid, Eve, Ann and Fay.
    VRDB_query(&r, "declare %c cursor for select * from %r4 where %r4 > 0 order by %r4 %S", &c,
               kPlay, name4("LAOG"), name4("LAOG"), 1);
    EXPECT_EQ(r.rows, 4);
    for (int i = 0; i < r.rows; ++i) {
        std::uint32_t v = 0;
        VRDB_QueryResult f{};
        VRDB_query(&f, "fetch from %c %r4 into %u4", &c, name4("XDNI"), &v);
        got.push_back(v);
    }
    VRDB_freecursor(&c);
    EXPECT_EQ(got, (std::vector<std::uint32_t>{3, 5, 1, 6}));
}

TEST_F(Language, IndexesFromStatementsKeepTheirCondition) {
    players();
    VRDB_QueryResult r{};
    // The condition files just the players of team 2, so uniqueness of goals is asked of them
    // alone: Cid with 9 and Dan with 0.
    EXPECT_EQ(VRDB_query(&r,
                         "create %i unique index on 'YALP' where 'YALP'.'MAET' = 2 order by "
                         "'YALP'.'LAOG' desc",
                         name4("XDNI")),
              VRDB_OK);
    std::uint32_t keys[4];
    // Goes in as the room in keys and comes back as the number of indexes found.
    std::uint32_t nkeys = 4;
    VRDB_listindexes(1, kPlay, keys, &nkeys);
    EXPECT_EQ(nkeys, 1u);
    // Equal goals outside the condition are not refused.
    EXPECT_EQ(VRDB_query(&r, "insert into 'YALP' set 'XDNI' = 7 and 'MAET' = 1 and 'LAOG' = 9"),
              VRDB_OK);
    EXPECT_EQ(VRDB_query(&r, "insert into 'YALP' set 'XDNI' = 8 and 'MAET' = 2 and 'LAOG' = 9"),
              VRDB_EDUPLICATE);
    // Without an order by there is nothing to sort the index by, so the statement is refused.
    EXPECT_EQ(VRDB_query(&r, "create %i index on 'YALP'", name4("XDN2")), VRDB_EARG);
    // The key decides whether an index exists already, even though this one has another order and
    // no condition.
    EXPECT_EQ(VRDB_query(&r, "declare %i index on 'YALP' order by 'LAOG'", name4("XDNI")),
              VRDB_EINDEXEXISTS);
}

TEST_F(Language, FetchReadsRowsByPositionAfterChanges) {
    players();
    // The same steps run on a cursor over one table and on one over a join; both must find a row
    // by its position at the time of the fetch and not by remembering records.
    for (const char* declare :
         {"declare %c cursor for select * from 'YALP' order by 'XDNI'",
          "declare %c cursor for select * from 'YALP' inner join 'MAET' on 'MAET'.'XDNI' = "
          "'YALP'.'MAET' order by 'YALP'.'XDNI'"}) {
        VRDB_Cursor c;
        VRDB_QueryResult r{};
        VRDB_query(&r, declare, &c);
        std::uint32_t v = 0;
        VRDB_query(&r, "fetch from %c 'XDNI' into %u4", &c, &v);
        VRDB_query(&r, "fetch from %c 'XDNI' into %u4", &c, &v);
        EXPECT_EQ(v, 2u);
        // The rows before the cursor's change: the third row is now another one.
        VRDB_query(&r, "delete from 'YALP' where 'XDNI' = %u4", v - 1);
        VRDB_query(&r, "fetch from %c 'XDNI' into %u4", &c, &v);
        // Deleting player 1 leaves 2, 3, 4 and so on, so the third row is player 4, and player 3
        // is passed over.
        EXPECT_EQ(v, 4u) << declare;
        VRDB_freecursor(&c);
        // Puts a player 1 back, with a team that exists, so that the second pass starts from the
        // same order and its inner join finds the record.
        VRDB_query(&r, "insert into 'YALP' set 'XDNI' = 1 and 'MAET' = 1");
    }
}

TEST_F(Language, AnUpdateOfTheScannedKeyMeetsEveryRecordOnce) {
    players();
    VRDB_QueryResult r{};
    ASSERT_EQ(VRDB_query(&r, "create %i index on 'YALP' order by 'LAOG'", name4("LAOG")), VRDB_OK);
    // The index positions the scan at goals above 4; the changed records move
    // behind the scan position in it.
    EXPECT_EQ(VRDB_query(&r, "update 'YALP' set 'LAOG' = 50 where 'LAOG' > 4"), VRDB_OK);
    // 50 still satisfies the condition, so a scan that followed the moved entries would meet Ann,
    // Cid and Eve again and report more than 3.
    EXPECT_EQ(r.rows, 3);
    EXPECT_EQ(count("where 'LAOG' = 50"), 3u);
    // Now the goals -2, 0 and 1 become -5, which also still matches but sorts ahead of the whole
    // range instead of after it.
    EXPECT_EQ(VRDB_query(&r, "update 'YALP' set 'LAOG' = -5 where 'LAOG' < 2"), VRDB_OK);
    EXPECT_EQ(r.rows, 3);
    EXPECT_EQ(count("where 'LAOG' = -5"), 3u);
}

TEST_F(Language, TableCursorsReadRowsByPositionAfterChanges) {
    players();
    VRDB_Cursor c;
    VRDB_QueryResult r{};
    VRDB_query(&r, "declare %c fastcursor for select 'XDNI' into %u4 from 'YALP'", &c, nullptr);
    ASSERT_EQ(r.rows, 6);
    std::uint32_t v = 0;
    // A fast cursor reads no more text, nor the arguments of it.
    EXPECT_EQ(VRDB_query(&r, "fetch from %c 'XDNI' into %u4", &c, &v), VRDB_OK);
    VRDB_freecursor(&c);
    VRDB_query(&r, "declare %c cursor for select * from 'YALP'", &c);
    VRDB_query(&r, "fetch from %c 'XDNI' into %u4", &c, &v);
    VRDB_query(&r, "fetch from %c 'XDNI' into %u4", &c, &v);
    EXPECT_EQ(v, 2u);
    VRDB_query(&r, "delete from 'YALP' where 'XDNI' = 1");
    VRDB_query(&r, "fetch from %c 'XDNI' into %u4", &c, &v);
    EXPECT_EQ(v, 4u);                                    // the third live record now
    VRDB_query(&r, "insert into 'YALP' set 'XDNI' = 7"); // into the freed first slot
    VRDB_query(&r, "fetch from %c 'XDNI' into %u4", &c, &v);
    EXPECT_EQ(v, 4u); // the fourth live record: 7, 2, 3, 4
    EXPECT_EQ(VRDB_query(&r, "fetch from %c 'XDNI' into %u4", &c, &v), VRDB_OK);
    EXPECT_EQ(v, 5u);
    VRDB_freecursor(&c);
}

TEST_F(Language, ATextRunAgainIsReadAsItIsNow) {
    players();
    // One buffer, run repeatedly while its contents change.
    char text[96];
    // The second and third texts differ in one digit and have the same length. A parse remembered
    // by the buffer's address or by its length would answer 2 for the third instead of 1.
    const struct {
        const char* statement;
        std::uint32_t count;
    } cases[] = {
        {"select count(*) into %u4 from 'YALP' where 'MAET' = 1", 2},
        {"select count(*) into %u4 from 'YALP' where 'MAET' = 1", 2},
        {"select count(*) into %u4 from 'YALP' where 'MAET' = 3", 1},
        {"select count(*) into %u4 from 'YALP' where 'EMAN' = [Bob]", 1},
        {"select count(*) into %u4 from 'YALP' where 'EMAN' = [Bob]", 1},
        {"select count(*) into %u4 from 'YALP' where 'LAOG' > 0", 4},
    };
    for (const auto& c : cases) {
        std::snprintf(text, sizeof text, "%s", c.statement);
        std::uint32_t n = 0;
        VRDB_QueryResult r{};
        EXPECT_EQ(VRDB_query(&r, text, &n), VRDB_OK) << c.statement;
        EXPECT_EQ(n, c.count) << c.statement;
    }
}

TEST_F(Language, AFetchTextParsedOnceStillChecksItsArgumentsAndItsText) {
    players();
    VRDB_Cursor c;
    VRDB_QueryResult r{};
    VRDB_query(&r, "declare %c cursor for select * from 'YALP' where 'MAET' < 3", &c);
    ASSERT_EQ(r.rows, 4);
    char text[64];
    std::snprintf(text, sizeof text, "%s", "fetch from %c 'XDNI' into %u4 and 'EMAN' into %s");
    std::uint32_t index = 0;
    char name[8] = {};
    // Run twice first, so that the text is known before the faults below.
    EXPECT_EQ(VRDB_query(&r, text, &c, &index, name), VRDB_OK);
    EXPECT_EQ(VRDB_query(&r, text, &c, &index, name), VRDB_OK);
    EXPECT_EQ(index, 2u);
    EXPECT_STREQ(name, "Bob");
    std::uint16_t narrow = 0;
    // The cursor has read two rows at this point. The faulty calls must fail before the row
    // advances: the two fetches with the new text below then read rows 3 and 4 and end on Dan.
    const struct {
        const char* what;
        std::uint32_t status;
    } faults[] = {
        {"a variable of another width", VRDB_query(&r, text, &c, &narrow, name)},
        {"an argument missing", VRDB_query(&r, text, &c, &index)},
        {"an argument too many", VRDB_query(&r, text, &c, &index, name, 5)},
        {"a number for a text", VRDB_query(&r, text, &c, &index, 7)},
    };
    for (const auto& f : faults)
        EXPECT_EQ(f.status, VRDB_EARG) << f.what;
    EXPECT_EQ(narrow, 0u);
    // The same buffer with other columns reads those.
    std::snprintf(text, sizeof text, "%s", "fetch from %c 'EMAN' into %s and 'LAOG' into %d4");
    std::int32_t goals = 0;
    EXPECT_EQ(VRDB_query(&r, text, &c, name, &goals), VRDB_OK);
    EXPECT_EQ(VRDB_query(&r, text, &c, name, &goals), VRDB_OK);
    EXPECT_STREQ(name, "Dan");
    EXPECT_EQ(goals, 0);
    EXPECT_EQ(VRDB_freecursor(&c), VRDB_OK);
}

// Every text below runs several times from one buffer, so that its later runs
// take the parse kept from the first with new arguments.
TEST_F(Language, TextsRunAgainTakeNewArgumentsIntoTheirKeptParse) {
    players();
    VRDB_QueryResult r{};
    char text[128];
    // Writes a statement into the one shared buffer and returns it; the runs that follow pass the
    // buffer itself, so different texts are seen at the same address.
    const auto use = [&text](const char* statement) {
        std::snprintf(text, sizeof text, "%s", statement);
        return text;
    };
    // Selects of one record, each key and every target written anew.
    use("select 'EMAN' into %s and 'LAOG' into %d2 from 'YALP' where 'XDNI' = %u2 and "
        "'MAET' < %d4");
    // The third lookup asks for Cid with a team below 2. He is in team 2, so nothing is found, and
    // the name and goals set before the call must be left alone. Keys and limits change from one
    // lookup to the next, so an argument kept from the run before would give another player or
    // status.
    const struct {
        int index, below;
        std::uint32_t status;
        const char* name;
        int goals;
    } lookups[] = {{1, 9, VRDB_OK, "Ann", 5},
                   {3, 9, VRDB_OK, "Cid", 9},
                   {3, 2, VRDB_ENOROWS, "", -1},
                   {6, 10, VRDB_OK, "Fay", 1},
                   {2, 2, VRDB_OK, "Bob", -2}};
    for (const auto& l : lookups) {
        char name[8] = {};
        std::int16_t goals = -1;
        EXPECT_EQ(VRDB_query(&r, text, name, &goals, l.index, l.below), l.status) << l.index;
        EXPECT_STREQ(name, l.name) << l.index;
        EXPECT_EQ(goals, l.goals) << l.index;
    }
    // Arguments are still checked against their placeholders: nothing runs.
    char name[8] = {};
    std::int32_t wide = 0;
    // Three faults in turn: a four-byte variable for %d2, a target left out, and a string constant
    // where text is to be written. Reusing the parse must not skip these checks.
    EXPECT_EQ(VRDB_query(&r, text, name, &wide, 1, 9), VRDB_EARG);
    EXPECT_EQ(VRDB_query(&r, text, name, 1, 9), VRDB_EARG);
    EXPECT_EQ(VRDB_query(&r, text, "Ann", 1, 9), VRDB_EARG);
    EXPECT_STREQ(name, "");
    // Updates and inserts write the values of this run; a text value stays a value.
    use("update 'YALP' set 'LAOG' = %d2 and 'EMAN' = %s where 'XDNI' = %u2");
    // The quote characters in these names are data: arguments are bound to the parsed statement
    // and not pasted into its text, so x' or 1 is stored as it stands and found again below.
    EXPECT_EQ(VRDB_query(&r, text, 40, "Quote'd", 1), VRDB_OK);
    EXPECT_EQ(VRDB_query(&r, text, 41, "x' or 1", 2), VRDB_OK);
    EXPECT_EQ(VRDB_query(&r, text, 42, "Dan", 77), VRDB_ENOROWS);
    EXPECT_EQ(count("where 'LAOG' > 39"), 2u);
    EXPECT_EQ(count("where 'EMAN' = [x' or 1]"), 1u);
    use("insert into 'YALP' set 'XDNI' = %u2 and 'EMAN' = %s and 'LAOG' = %d2");
    EXPECT_EQ(VRDB_query(&r, text, 7, "Gus", 3), VRDB_OK);
    EXPECT_EQ(VRDB_query(&r, text, 8, "Hal", 4), VRDB_OK);
    EXPECT_EQ(count("where 'XDNI' > 6 and 'LAOG' > 2"), 2u);
    // Aggregates and deletes.
    use("select sum('LAOG') into %d4 and count(*) into %u4 from 'YALP' where 'MAET' = %u1");
    // Team 1 has 40 + 41 = 81 goals after the updates above, team 2 has 9 + 0, and team 7 has no
    // players, for which a sum and count of 0 must still be stored over the starting -1 and 99.
    for (const auto& [team, sum, rows] : {std::tuple{1, 81, 2u}, {2, 9, 2u}, {7, 0, 0u}}) {
        std::int32_t s = -1;
        std::uint32_t n = 99;
        VRDB_query(&r, text, &s, &n, team);
        EXPECT_EQ(s, sum) << team;
        EXPECT_EQ(n, rows) << team;
    }
    use("delete from 'YALP' where 'XDNI' = %u2");
    EXPECT_EQ(VRDB_query(&r, text, 7), VRDB_OK);
    EXPECT_EQ(VRDB_query(&r, text, 8), VRDB_OK);
    EXPECT_EQ(r.rows, 1);
    // Player 8 is already gone, and a delete that meets nothing gives VRDB_OK with 0 rows.
    EXPECT_EQ(VRDB_query(&r, text, 8), VRDB_OK);
    EXPECT_EQ(r.rows, 0);
    EXPECT_EQ(count(""), 6u);
}

TEST_F(Language, AKeptParseMeetsTheTablesAsTheyAreNow) {
    players();
    VRDB_QueryResult r{};
    // The text runs before its table exists. Neither failure may be remembered, since the same
    // text must succeed once 'LLMS' has been made.
    const char* text = "select 'XDNI' into %u4 from 'LLMS' where 'XDNI' = %u4";
    std::uint32_t index = 0;
    EXPECT_EQ(VRDB_query(&r, text, &index, 1), VRDB_ENOTABLE);
    EXPECT_EQ(VRDB_query(&r, text, &index, 1), VRDB_ENOTABLE);
    VRDB_Table* t = make(name4("LLMS"), {{3, 0, name4("XDNI"), 16}}, 4);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(VRDB_query(nullptr, "insert into 'LLMS' set 'XDNI' = %u2", 5), VRDB_OK);
    EXPECT_EQ(VRDB_query(&r, text, &index, 5), VRDB_OK);
    EXPECT_EQ(index, 5u);
    // An index made in between is used at once and gives the same rows.
    EXPECT_EQ(VRDB_query(&r, "create %i unique index on 'LLMS' order by 'XDNI'", name4("XLDI")),
              VRDB_OK);
    // Cleared so that the 5 checked below must come from this run and not from the one before the
    // index.
    index = 0;
    EXPECT_EQ(VRDB_query(&r, text, &index, 5), VRDB_OK);
    EXPECT_EQ(index, 5u);
    // t must not be used after this, and the next run of the text has to notice that its table is
    // gone.
    EXPECT_EQ(VRDB_freetable(t), VRDB_OK);
    EXPECT_EQ(VRDB_query(&r, text, &index, 5), VRDB_ENOTABLE);
}

TEST_F(Language, AnUpdateOfOtherFieldsOffersARefusedRecordToItsUniqueIndexAgain) {
    players();
    VRDB_QueryResult r{};
    ASSERT_EQ(VRDB_query(&r, "create %i unique index on 'YALP' order by 'XDNI'", name4("XQDI")),
              VRDB_OK);
    // An order by that matches the index is read through it, which makes a record the index
    // refused show up as a missing row.
    const char* declare = "declare %c cursor for select * from 'YALP' order by 'XDNI'";
    const char* fetch = "fetch from %c 'LAOG' into %u4";
    // Every record is filed: an update of another field leaves the index whole.
    EXPECT_EQ(VRDB_query(&r, "update 'YALP' set 'LAOG' = 20 where 'XDNI' = 3"), VRDB_OK);
    EXPECT_EQ(column(declare, fetch).size(), 6u);
    // Bob takes Cid's key: the index refuses him and reads without him.
    EXPECT_EQ(VRDB_query(&r, "update 'YALP' set 'XDNI' = 3 where 'EMAN' = [Bob]"), VRDB_OK);
    // The update succeeds and the record keeps its new key; it is just the index that lacks it. An
    // insert with a taken key is refused outright instead. Five of the six records are read.
    EXPECT_EQ(column(declare, fetch).size(), 5u);
    EXPECT_EQ(VRDB_query(&r, "delete from 'YALP' where 'EMAN' = [Cid]"), VRDB_OK);
    // Five records are left in the table, but Cid's departure does not by itself file Bob again,
    // so four are read.
    EXPECT_EQ(column(declare, fetch).size(), 4u);
    // Any later update of his record offers it again, and now it is taken.
    EXPECT_EQ(VRDB_query(&r, "update 'YALP' set 'LAOG' = 30 where 'EMAN' = [Bob]"), VRDB_OK);
    // In key order: Ann 5, Bob 30 under key 3, Dan 0, Eve 7, Fay 1.
    EXPECT_EQ(column(declare, fetch), (std::vector<std::uint32_t>{5, 30, 0, 7, 1}));
}

// A fetch text run before reads through the columns its cursor found for it:
// each cursor reads its own tables, also one declared after the table was
// made anew with another layout, and a missing column writes nothing.
TEST_F(Language, AKeptFetchReadsTheCursorItIsGivenAsItsTablesAreNow) {
    players();
    VRDB_QueryResult r{};
    const char* fetch = "fetch from %c 'XDNI' into %u4 and 'EMAN' into %s\n";
    VRDB_Cursor a, b;
    VRDB_query(&r, "declare %c cursor for select * from 'YALP' where 'MAET' = 2", &a);
    ASSERT_EQ(r.rows, 2);
    VRDB_query(&r, "declare %c cursor for select * from 'MAET'", &b);
    ASSERT_EQ(r.rows, 3);
    std::vector<std::string> seen;
    // The two cursors take turns on the same text. XDNI is 16 bits wide in PLAY and 8 in TEAM, and
    // the names differ in width too, so columns kept for one cursor would misread the records of
    // the other.
    for (VRDB_Cursor* c : {&a, &b, &a, &b, &b}) {
        std::uint32_t index = 0;
        char name[17] = "?";
        EXPECT_EQ(VRDB_query(&r, fetch, c, &index, name), VRDB_OK);
        EXPECT_EQ(r.rows, 1);
        seen.push_back(std::to_string(index) + name);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"3Cid", "1Wolves", "4Dan", "2Bears", "3Hawks"}));
    // Past the last row: an error, nothing written, the row still advanced.
    std::uint32_t index = 77;
    char name[17] = "kept";
    {
        // Each run writes the variables it is given, not those of the run before.
        VRDB_Cursor c;
        // This cursor starts at the first team although b has read all three: the position belongs
        // to the cursor, not to the table.
        VRDB_query(&r, "declare %c cursor for select * from 'MAET'", &c);
        std::uint32_t first = 0, second = 0;
        char other[17] = "";
        EXPECT_EQ(VRDB_query(&r, fetch, &c, &first, name), VRDB_OK);
        EXPECT_EQ(VRDB_query(&r, fetch, &c, &second, other), VRDB_OK);
        EXPECT_EQ(first, 1u);
        EXPECT_STREQ(name, "Wolves");
        EXPECT_EQ(second, 2u);
        EXPECT_STREQ(other, "Bears");
        EXPECT_EQ(VRDB_freecursor(&c), VRDB_OK);
        std::snprintf(name, sizeof name, "%s", "kept");
    }
    EXPECT_EQ(VRDB_query(&r, fetch, &a, &index, name), VRDB_EPASTEND);
    EXPECT_EQ(r.rows, 0);
    // Two rows matched, and the failed third fetch still raised the row to 3.
    EXPECT_EQ(a.row, 3);
    EXPECT_EQ(index, 77u);
    EXPECT_STREQ(name, "kept");
    // A table read by an open cursor stays as it is.
    EXPECT_EQ(VRDB_freetable(VRDB_findtable(db, kTeam)), VRDB_ETABLEINUSE);
    EXPECT_EQ(VRDB_freecursor(&a), VRDB_OK);
    // This is the cursor that held TEAM; with it closed, the table can be freed below.
    EXPECT_EQ(VRDB_freecursor(&b), VRDB_OK);

    // TEAM made anew: its fields in another order and of other widths.
    ASSERT_EQ(VRDB_freetable(VRDB_findtable(db, kTeam)), VRDB_OK);
    make(kTeam, {{0, 0, name4("EMAN"), 64}, {2, 0, name4("LAOG"), 8}, {3, 0, name4("XDNI"), 32}},
         4);
    // 70000 does not fit 16 bits, so it comes back whole only if the fetch reads the new 32-bit
    // column.
    EXPECT_EQ(VRDB_query(&r, "insert into 'MAET' set 'XDNI' = %u4 and 'EMAN' = %s", 70000, "Lynx"),
              VRDB_OK);
    VRDB_query(&r, "declare %c cursor for select * from 'MAET'", &b);
    ASSERT_EQ(r.rows, 1);
    EXPECT_EQ(VRDB_query(&r, fetch, &b, &index, name), VRDB_OK);
    EXPECT_EQ(index, 70000u);
    EXPECT_STREQ(name, "Lynx");
    EXPECT_EQ(VRDB_freecursor(&b), VRDB_OK);

    // A column the table lacks fails every run of the text before any
    // variable is written; each run still takes its row.
    VRDB_query(&r, "declare %c cursor for select * from 'YALP'", &a);
    // EMAN exists and stands first, so an unchanged name shows that the columns are looked up
    // before the first one is written.
    const char* missing = "fetch from %c 'EMAN' into %s and 'TSSA' into %u4\n";
    for (int run = 0; run < 2; ++run) {
        std::snprintf(name, sizeof name, "%s", "kept");
        index = 77;
        EXPECT_EQ(VRDB_query(&r, missing, &a, name, &index), VRDB_ENOFIELD) << run;
        EXPECT_STREQ(name, "kept") << run;
        EXPECT_EQ(index, 77u) << run;
    }
    // The two failed fetches used up rows 1 and 2, so the next text goes on with player 3.
    EXPECT_EQ(a.row, 2);
    // The cursor goes on with a text that names what is there.
    EXPECT_EQ(VRDB_query(&r, fetch, &a, &index, name), VRDB_OK);
    EXPECT_EQ(index, 3u);
    EXPECT_STREQ(name, "Cid");
    EXPECT_EQ(VRDB_freecursor(&a), VRDB_OK);
}

// A text run again takes the plan of its last run only while its table's
// records and indexes are as they were: after an index is dropped, another
// made under the same key, records added and the table made anew, every run
// gives the rows as they are then.
TEST_F(Language, AKeptPlanFollowsItsTableAndItsIndexes) {
    players();
    VRDB_QueryResult r{};
    // Gives the name and the status as one text, for example Cid:0; the dash stays when nothing
    // was written.
    const auto name = [&r](int index) {
        char n[17] = "-";
        VRDB_query(&r, "select 'EMAN' into %s from 'YALP' where 'XDNI' = %u2", n, index);
        return std::string(n) + ":" + std::to_string(r.status);
    };
    // -99 marks a target that was not written, as no player here has that figure.
    const auto goals = [&r](int index) {
        std::int32_t g = -99;
        VRDB_query(&r, "select 'LAOG' into %d4 from 'YALP' where 'XDNI' = %u2", &g, index);
        return g;
    };
    const char* update = "update 'YALP' set 'LAOG' = %d2 where 'XDNI' = %u2";
    EXPECT_EQ(name(3), "Cid:0");
    EXPECT_EQ(name(3), "Cid:0");
    const char* unique = "create %i unique index on 'YALP' order by 'XDNI'";
    ASSERT_EQ(VRDB_query(&r, unique, name4("XIDI")), VRDB_OK);
    // The first pass meets a new index, and the second can take the plan of the first. The figure
    // changes with run, so the effect of both updates has to be seen.
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(name(5), "Eve:0");
        EXPECT_EQ(VRDB_query(&r, update, 40 + run, 4), VRDB_OK);
        EXPECT_EQ(goals(4), 40 + run);
    }
    // The same key on goals, which cannot position a search by index.
    ASSERT_EQ(VRDB_dropindex(0, kPlay, name4("XIDI")), VRDB_OK);
    // The new index has the key of the dropped one but sorts by goals. A plan that told indexes
    // apart by key alone would search it for a player number.
    ASSERT_EQ(VRDB_query(&r, "create %i index on 'YALP' order by 'LAOG'", name4("XIDI")), VRDB_OK);
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(name(3), "Cid:0");
        EXPECT_EQ(VRDB_query(&r, update, 50 + run, 1), VRDB_OK);
        EXPECT_EQ(r.rows, 1);
        EXPECT_EQ(goals(1), 50 + run);
    }
    EXPECT_EQ(VRDB_query(&r, "insert into 'YALP' set 'XDNI' = %u2 and 'EMAN' = %s", 7, "Gus"),
              VRDB_OK);
    // A record added after the plan was made must be found, and an older one still be found after
    // it.
    EXPECT_EQ(name(7), "Gus:0");
    EXPECT_EQ(name(2), "Bob:0");

    // PLAY made anew with its fields elsewhere and a unique index on its key.
    ASSERT_EQ(VRDB_freetable(VRDB_findtable(db, kPlay)), VRDB_OK);
    EXPECT_EQ(name(2), "-:" + std::to_string(VRDB_ENOTABLE));
    // XDNI goes from first place to last and shrinks from 16 to 8 bits, while LAOG grows from 16
    // to 32. Offsets or widths kept from the old table would read the wrong bits.
    make(kPlay, {{2, 0, name4("LAOG"), 32}, {0, 0, name4("EMAN"), 64}, {3, 0, name4("XDNI"), 8}},
         4);
    // The table exists again but is empty, which gives another status than the missing table did.
    EXPECT_EQ(name(2), "-:" + std::to_string(VRDB_ENOROWS));
    ASSERT_EQ(VRDB_query(&r, unique, name4("XIDI")), VRDB_OK);
    for (const auto& [index, text, g] : {std::tuple{2, "Kim", 8}, {9, "Lou", -4}})
        EXPECT_EQ(VRDB_query(&r,
                             "insert into 'YALP' set 'XDNI' = %u1 and 'EMAN' = %s and 'LAOG' = %d4",
                             index, text, g),
                  VRDB_OK);
    EXPECT_EQ(name(2), "Kim:0");
    EXPECT_EQ(name(9), "Lou:0");
    EXPECT_EQ(goals(9), -4);
    EXPECT_EQ(VRDB_query(&r, update, 12, 9), VRDB_OK);
    EXPECT_EQ(goals(9), 12);
    // Kim's 8 shows that the update changed Lou's record alone.
    EXPECT_EQ(goals(2), 8);
}
