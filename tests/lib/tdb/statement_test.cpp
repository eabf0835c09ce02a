// Statements whose answer must not depend on the plan: joins between fields of
// different types, text and float index ranges, cursors over temporary
// indexes that see later changes, and values given to bytes fields.
#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/query_language.h"
#include "lib/tdb/table.h"
#include "lib/tdb/tableops.h"
#include "tdbfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {
using tdbw::name4;

// GoogleTest builds a new fixture object for each test, so tables, indexes and pools made in one
// test don't reach the next. The tests build tables with make and send statements with run. They
// call VRDB_query themselves where they need the row count of the result or the cursor stays open.
struct Statements : ::testing::Test {
    tdbtest::Engine engine;
    // Members are initialized in the order they are declared, so the engine is already constructed
    // when database 1 is looked up. Keep this member below the engine.
    VRDB_Database* db = VRDB_finddb(1);

    Statements() {
        // These checks are EXPECT and not ASSERT because a fatal assertion returns from its
        // function, which a constructor doesn't allow.
        EXPECT_EQ(VRDB_initpools(3, 127, 80, 6, 30), VRDB_OK);
        EXPECT_EQ(VRDB_begin(1, nullptr, nullptr), VRDB_OK);
    }
    // The destructor body runs before the members are destroyed, so the pools are released while
    // the engine still exists.
    ~Statements() override { VRDB_freepools(); }

    // The list is taken by value so that the VRDB_END entry can be appended here; callers pass the
    // real fields only. In each entry the first number is the type (0 text, 1 bytes, 2 signed, 3
    // unsigned, 4 float) and the last is the width in bits, so a text field of 64 holds eight
    // characters.
    VRDB_Table* make(std::uint32_t name, std::vector<VRDB_FieldSpec> fields,
                     std::uint16_t capacity = 16) {
        fields.push_back(VRDB_FieldSpec{0, 0, VRDB_END, 0});
        VRDB_Table* t = nullptr;
        EXPECT_EQ(VRDB_createtable(db, name, fields.data(), capacity, &t), VRDB_OK);
        return t;
    }
    // Appends VRDB_ENDMARK after the caller's arguments, so a test lists only the values its
    // placeholders use. The result record is dropped and only the returned status is left.
    template <class... A> std::uint32_t run(const char* text, A&&... args) {
        VRDB_QueryResult r{};
        return VRDB_query(&r, text, std::forward<A>(args)..., VRDB_ENDMARK);
    }
    // Rows and status of a cursor declaration; the cursor is freed again.
    std::pair<std::uint32_t, std::uint32_t> declare(const char* text) {
        VRDB_Cursor c;
        VRDB_QueryResult r{};
        VRDB_query(&r, text, &c, VRDB_ENDMARK);
        VRDB_freecursor(&c);
        // The status comes first in the pair, so an expected value reads {VRDB_OK, rows}.
        return {r.status, r.rows};
    }
};
} // namespace

// The left field decides how the right one is read: a signed left field takes an unsigned
// neighbour as signed, and an unsigned one takes a signed neighbour as unsigned. Both directions
// run first without and then with an index on the right-hand table.
TEST_F(Statements, JoinsBetweenSignedAndUnsignedFieldsReadTheRightOperandAsTheLeftType) {
    make(name4("TA__"), {{2, 0, name4("F1__"), 24}, {3, 0, name4("K___"), 16}});
    make(name4("TB__"), {{3, 0, name4("F1__"), 4}});
    make(name4("TC__"), {{2, 0, name4("F3__"), 16}});
    ASSERT_EQ(run("insert into 'TA__' set 'F1__' = %d4 and 'K___' = 145", -5045245), VRDB_OK);
    ASSERT_EQ(run("insert into 'TB__' set 'F1__' = 4"), VRDB_OK);
    ASSERT_EQ(run("insert into 'TC__' set 'F3__' = -1"), VRDB_OK);
    const char* join = "declare %c cursor for select * from 'TA__' inner join 'TB__' on "
                       "'TA__'.'F1__' <= 'TB__'.'F1__'";
    for (bool indexed : {false, true}) {
        if (indexed) {
            ASSERT_EQ(run("create %i index on 'TB__' order by 'F1__'", name4("IX1_")), VRDB_OK);
            ASSERT_EQ(run("create %i index on 'TC__' order by 'F3__'", name4("IX2_")), VRDB_OK);
        }
        // -5045245 <= 4 as signed numbers.
        EXPECT_EQ(declare(join), (std::pair<std::uint32_t, std::uint32_t>{VRDB_OK, 1})) << indexed;
        // 145 <= -1 read as unsigned: the one row goes, and only once.
        VRDB_QueryResult r{};
        // With the left field unsigned, the -1 becomes a large number, at least 65535 from its 16
        // bits, so 145 is below it and the row matches. As signed numbers 145 <= -1 would be false
        // and nothing would be deleted.
        EXPECT_EQ(VRDB_query(&r, "delete from 'TA__' inner join 'TC__' on "
                                 "'TA__'.'K___' <= 'TC__'.'F3__'"),
                  VRDB_OK)
            << indexed;
        EXPECT_EQ(r.rows, 1) << indexed;
        // Puts back the row that the delete took, so the indexed pass starts from the same data.
        ASSERT_EQ(run("insert into 'TA__' set 'F1__' = %d4 and 'K___' = 145", -5045245), VRDB_OK);
    }
}

// 'T___' is one character wide in 'TA__' and eight in 'TB__'. Compared over one character, [a]
// equals [aaa] but not [b], so exactly one pair is expected. A comparison over the full width of
// the indexed field would find none.
TEST_F(Statements, JoinsThroughAWiderTextIndexCompareByTheShorterLength) {
    make(name4("TA__"),
         {{3, 0, name4("K___"), 16}, {0, 0, name4("T___"), 8}, {3, 0, name4("F1__"), 16}});
    make(name4("TB__"), {{3, 0, name4("K___"), 16}, {0, 0, name4("T___"), 64}});
    ASSERT_EQ(run("insert into 'TA__' set 'K___' = 28 and 'T___' = [a] and 'F1__' = 65535"),
              VRDB_OK);
    ASSERT_EQ(run("insert into 'TB__' set 'K___' = 97 and 'T___' = [aaa]"), VRDB_OK);
    ASSERT_EQ(run("insert into 'TB__' set 'K___' = 98 and 'T___' = [b]"), VRDB_OK);
    for (bool indexed : {false, true}) {
        if (indexed) {
            ASSERT_EQ(run("create %i index on 'TB__' order by 'T___'", name4("IX1_")), VRDB_OK);
        }
        EXPECT_EQ(declare("declare %c cursor for select * from 'TA__' inner join 'TB__' on "
                          "'TB__'.'T___' = 'TA__'.'T___'"),
                  (std::pair<std::uint32_t, std::uint32_t>{VRDB_OK, 1}))
            << indexed;
        // Declared inside the loop so that a count left over from the first pass can't satisfy the
        // second. The count has to agree with the rows the cursor found.
        std::uint32_t n = 0;
        run("select count(*) into %u4 from 'TA__' inner join 'TB__' on "
            "'TB__'.'T___' = 'TA__'.'T___'",
            &n);
        EXPECT_EQ(n, 1u) << indexed;
    }
}

TEST_F(Statements, JoinsOfTextWithNumbersGiveTheSameRowsWithAnIndex) {
    make(name4("TA__"), {{3, 0, name4("K___"), 16}, {0, 0, name4("T___"), 32}});
    make(name4("TB__"), {{3, 0, name4("N___"), 16}});
    ASSERT_EQ(run("insert into 'TA__' set 'K___' = 1"), VRDB_OK); // empty text
    ASSERT_EQ(run("insert into 'TA__' set 'K___' = 2 and 'T___' = [ab]"), VRDB_OK);
    ASSERT_EQ(run("insert into 'TB__' set 'N___' = 7"), VRDB_OK);
    // The bool of the loop picks the element: 0 is the count without an index, 1 the count with
    // it. Only their agreement is checked, so the test sets no rule for how text and number
    // compare.
    std::uint32_t counts[2] = {};
    for (bool indexed : {false, true}) {
        if (indexed) {
            ASSERT_EQ(run("create %i index on 'TA__' order by 'T___'", name4("IX1_")), VRDB_OK);
        }
        run("select count(*) into %u4 from 'TB__' inner join 'TA__' on 'TA__'.'T___' > "
            "'TB__'.'N___'",
            &counts[indexed]);
    }
    EXPECT_EQ(counts[0], counts[1]);
}

// C++ treats -0.0f and 0.0f as equal, but this test expects equality in a statement to tell them
// apart. The array holds 0.0f at positions 1, 2 and 5 and -0.0f at 0 and 6, hence the counts 3 and
// 2 whatever the insertion order.
TEST_F(Statements, FloatIndexEqualityFindsEveryZeroOfItsSign) {
    const float zeros[] = {-0.0f, 0.0f, 0.0f, 1.0f, -1.0f, 0.0f, -0.0f};
    std::vector<int> order = {0, 1, 2, 3, 4, 5, 6};
    for (int round = 0; round < 12; ++round) {
        // Several insertion orders: the index holds the zeros in no defined order.
        std::rotate(order.begin(), order.begin() + 1, order.end());
        // Seven rotations bring the seven positions back to 0 to 6, and round 6 makes the seventh.
        // Reversing there gives 6, 5, 4, 3, 2, 1, 0, and the later rounds rotate that order
        // instead of repeating the earlier ones.
        if (round == 6)
            std::reverse(order.begin(), order.end());
        const std::uint32_t name = name4("FLTT");
        make(name, {{3, 0, name4("K___"), 16}, {4, 0, name4("F___"), 32}});
        for (int i : order)
            ASSERT_EQ(run("insert into 'FLTT' set 'K___' = %u2 and 'F___' = %f4", i, zeros[i]),
                      VRDB_OK);
        for (bool indexed : {false, true}) {
            if (indexed) {
                ASSERT_EQ(run("create %i index on 'FLTT' order by 'F___'", name4("IXF_")), VRDB_OK);
            }
            std::uint32_t pos = 0, neg = 0;
            run("select count(*) into %u4 from 'FLTT' where 'F___' = %f4", &pos, 0.0f);
            run("select count(*) into %u4 from 'FLTT' where 'F___' = %f4", &neg, -0.0f);
            EXPECT_EQ(pos, 3u) << round << " " << indexed;
            EXPECT_EQ(neg, 2u) << round << " " << indexed;
            // A cursor fills its temporary index through the same range.
            EXPECT_EQ(declare("declare %c cursor for select * from 'FLTT' where 'F___' = 0.0 "
                              "order by 'K___'"),
                      (std::pair<std::uint32_t, std::uint32_t>{VRDB_OK, 3}))
                << round << " " << indexed;
        }
        // The same table name is created again in the next round, so the table has to go first.
        ASSERT_EQ(VRDB_droptable(1, name), VRDB_OK);
    }
}

TEST_F(Statements, TextGivenToABytesFieldStopsAtItsTerminator) {
    make(name4("TXBY"), {{3, 0, name4("K___"), 16}, {1, 0, name4("B___"), 256}});
    // Three bytes against a field of 32: a copy of the full field width would read past the end of
    // this array.
    char small[3] = "ab";
    ASSERT_EQ(run("insert into 'TXBY' set 'K___' = 1 and 'B___' = %s", small), VRDB_OK);
    ASSERT_EQ(run("insert into 'TXBY' set 'K___' = 2 and 'B___' = [xy]"), VRDB_OK);
    ASSERT_EQ(run("insert into 'TXBY' set 'K___' = 3"), VRDB_OK);
    // Row 3 was inserted without a value for 'B___', so this covers the update path as well as the
    // two inserts, from an argument and from a literal.
    ASSERT_EQ(run("update 'TXBY' set 'B___' = %s where 'K___' = 3", small), VRDB_OK);
    const struct {
        std::uint32_t k;
        const char* text;
    } cases[] = {{1, "ab"}, {2, "xy"}, {3, "ab"}};
    for (const auto& c : cases) {
        unsigned char got[32];
        // The filler shows which bytes the select wrote. All 32 are compared, so the 30 after the
        // two letters must come back as zeros and not as 0xEE.
        std::memset(got, 0xEE, sizeof got);
        ASSERT_EQ(run("select 'B___' into %b from 'TXBY' where 'K___' = %u2", got, c.k), VRDB_OK);
        unsigned char want[32] = {};
        std::memcpy(want, c.text, 2);
        EXPECT_EQ(std::memcmp(got, want, sizeof want), 0) << c.k;
    }
}

// A text field is written byte for byte from bytes (a calendar of day codes
// holds zeros anywhere); text still ends at its terminator.
TEST_F(Statements, BytesGivenToATextFieldAreWrittenWholeTextToItsTerminator) {
    make(name4("TXTX"), {{3, 0, name4("K___"), 16}, {0, 0, name4("T___"), 64}});
    unsigned char days[8] = {0, 1, 2, 0, 3, 0, 0, 255};
    // Shorter than the field of eight bytes: its last zero is data, and the five bytes behind it
    // are expected to be zero too.
    unsigned char few[3] = {0, 7, 0};
    // The array holds a, b, a zero, then cdefg and the closing zero, nine bytes in all. Given
    // through %s it ends at the first zero, so cdefg must not show up in the field.
    char text[9] = "ab\0cdefg";
    ASSERT_EQ(run("insert into 'TXTX' set 'K___' = 1 and 'T___' = %b", days), VRDB_OK);
    ASSERT_EQ(run("insert into 'TXTX' set 'K___' = 2"), VRDB_OK);
    ASSERT_EQ(run("update 'TXTX' set 'T___' = %b where 'K___' = 2", days), VRDB_OK);
    ASSERT_EQ(run("insert into 'TXTX' set 'K___' = 3 and 'T___' = %b", few), VRDB_OK);
    ASSERT_EQ(run("insert into 'TXTX' set 'K___' = 4 and 'T___' = %s", text), VRDB_OK);
    const struct {
        std::uint32_t k;
        unsigned char want[8];
    } cases[] = {{1, {0, 1, 2, 0, 3, 0, 0, 255}},
                 {2, {0, 1, 2, 0, 3, 0, 0, 255}},
                 {3, {0, 7, 0, 0, 0, 0, 0, 0}},
                 {4, {'a', 'b', 0, 0, 0, 0, 0, 0}}};
    for (const auto& c : cases) {
        // Eight bytes of field plus one for the terminator, which is checked on its own below. The
        // contents are compared with memcmp because a string comparison would stop at the first
        // zero inside the data.
        char got[9];
        std::memset(got, 0x5A, sizeof got);
        ASSERT_EQ(run("select 'T___' into %s from 'TXTX' where 'K___' = %u2",
                      VRDB_Text{got, sizeof got}, c.k),
                  VRDB_OK);
        EXPECT_EQ(std::memcmp(got, c.want, 8), 0) << c.k;
        EXPECT_EQ(got[8], 0) << c.k;
    }
}

TEST_F(Statements, CursorsOverTemporaryIndexesSeeLaterInsertsAndUpdates) {
    make(name4("TC__"), {{3, 0, name4("K___"), 16}, {2, 0, name4("F3__"), 16}});
    VRDB_Cursor c;
    VRDB_QueryResult r{};
    // A declaration that finds nothing reports VRDB_ENOROWS but still leaves a usable cursor: the
    // row inserted next is fetched through it.
    ASSERT_EQ(
        VRDB_query(&r, "declare %c cursor for select * from 'TC__' order by 'TC__'.'K___'", &c),
        VRDB_ENOROWS);
    ASSERT_EQ(run("insert into 'TC__' set 'K___' = 5 and 'F3__' = 1"), VRDB_OK);
    std::uint32_t k = 0;
    EXPECT_EQ(run("fetch from %c 'K___' into %u4", &c, &k), VRDB_OK);
    EXPECT_EQ(k, 5u);
    VRDB_freecursor(&c);
    // Empties the table so that the second part works with its seven rows alone.
    ASSERT_EQ(run("delete from 'TC__'"), VRDB_OK);

    // Pairs of 'K___' and 'F3__'. Ordered by 'F3__' descending they already stand in the expected
    // order, with 63 last.
    const int rows[][2] = {{21, 90}, {70, 60}, {71, 50}, {72, 40}, {73, 30}, {74, 20}, {63, 10}};
    for (const auto& row : rows)
        ASSERT_EQ(run("insert into 'TC__' set 'K___' = %u2 and 'F3__' = %d2", row[0], row[1]),
                  VRDB_OK);
    // The answer is the same whether the order comes from a temporary index or a permanent one.
    for (bool permanent : {false, true}) {
        if (permanent) {
            ASSERT_EQ(run("create %i index on 'TC__' order by 'F3__' desc and 'K___' desc",
                          name4("IXC_")),
                      VRDB_OK);
        }
        ASSERT_EQ(VRDB_query(&r,
                             "declare %c cursor for select * from 'TC__' order by 'F3__' desc "
                             "and 'K___' desc",
                             &c),
                  VRDB_OK);
        ASSERT_EQ(r.rows, 7);
        std::vector<std::uint32_t> seen;
        for (int i = 0; i < 6; ++i) {
            ASSERT_EQ(run("fetch from %c 'K___' into %u4", &c, &k), VRDB_OK);
            seen.push_back(k);
        }
        EXPECT_EQ(seen, (std::vector<std::uint32_t>{21, 70, 71, 72, 73, 74})) << permanent;
        // Row 21 now ties with row 63 at 10 and sorts behind it by 'K___' descending, which makes
        // the order 70, 71, 72, 73, 74, 63, 21. The seventh fetch is expected to give the seventh
        // entry, row 21 again with its new value, although 63 has moved to sixth place and was not
        // fetched.
        ASSERT_EQ(run("update 'TC__' set 'F3__' = 10 where 'K___' = 21"), VRDB_OK);
        std::int32_t f3 = 0;
        EXPECT_EQ(run("fetch from %c 'K___' into %u4 and 'F3__' into %d4", &c, &k, &f3), VRDB_OK);
        EXPECT_EQ(k, 21u) << permanent;
        EXPECT_EQ(f3, 10) << permanent;
        VRDB_freecursor(&c);
        // Restores the first value, so the pass with the permanent index begins with the same rows
        // and order.
        ASSERT_EQ(run("update 'TC__' set 'F3__' = 90 where 'K___' = 21"), VRDB_OK);
    }
}
