/*
 * Declares queries over three small tables, fetches their rows and checks what an open cursor does
 * when records, indexes or tables change under it. A cursor walks the table itself, a permanent
 * index, a temporary index or, for joins, a result set; tests often assert the kind first, because
 * deletes and drops act differently on each. The fixture makes the tables and begins a transaction
 * before each test, and its helpers insert, erase, open and fetch. The randomised tests work out
 * the expected rows with plain loops over the records and compare.
 */
#include "lib/tdb/cursor.h"
#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/expr.h"
#include "lib/tdb/index.h"
#include "lib/tdb/query.h"
#include "lib/tdb/resultset.h"
#include "lib/tdb/table.h"
#include "lib/tdb/tableops.h"
#include "tdbfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using tdbw::name4;

namespace {
constexpr std::uint32_t PLAY = name4("PLAY"), GOAL = name4("GOAL"), CLUB = name4("CLUB");
constexpr std::uint32_t IDNO = name4("IDNO"), GRUP = name4("GRUP"), NAME = name4("NAME"),
                        PLID = name4("PLID"), SCOR = name4("SCOR"), CLID = name4("CLID");

// Compares a field with a constant. Table 0 leaves the table unnamed, which suits queries over a
// single one; negative constants travel as their 32-bit pattern.
VRDB_Node cmp(std::uint32_t table, std::uint32_t field, std::uint32_t op, std::uint32_t kind,
              std::uint32_t value) {
    return VRDB_Node{{VRDB_K_FIELD, 0, field, table}, {kind, 0, value, 0}, op};
}
// Compares two fields, as the join conditions need.
VRDB_Node fields(std::uint32_t t1, std::uint32_t f1, std::uint32_t op, std::uint32_t t2,
                 std::uint32_t f2) {
    return VRDB_Node{{VRDB_K_FIELD, 0, f1, t1}, {VRDB_K_FIELD, 0, f2, t2}, op};
}
// Keeps only pointers to its two parts, so both must outlive the returned node; callers hold them
// in named locals beside it.
VRDB_Node both(VRDB_Node* a, VRDB_Node* b) {
    return VRDB_Node{{VRDB_K_SUB, 0, 0, 0, a}, {VRDB_K_SUB, 0, 0, 0, b}, VRDB_OP_AND};
}

// The tables start empty for each test. Tests may leave cursors open, since TearDown frees them.
struct Cursors : ::testing::Test {
    tdbtest::Engine engine;
    VRDB_Table* play = nullptr; // IDNO u16, GRUP u8, NAME text 4
    VRDB_Table* goal = nullptr; // PLID u16, SCOR s16
    VRDB_Table* club = nullptr; // CLID u8, NAME text 4

    void SetUp() override {
        VRDB_Database* db = VRDB_finddb(1);
        // Each list ends with VRDB_END. The table orders its fields by name and not as listed
        // here, so values handed to add() start with GRUP although IDNO comes first in this list.
        VRDB_FieldSpec p[] = {
            {3, 0, IDNO, 16}, {3, 0, GRUP, 8}, {0, 0, NAME, 32}, {0, 0, VRDB_END, 0}};
        // SCOR has the signed type, so a stored -4 comes back with its sign extended over 32 bits.
        VRDB_FieldSpec g[] = {{3, 0, PLID, 16}, {2, 0, SCOR, 16}, {0, 0, VRDB_END, 0}};
        VRDB_FieldSpec c[] = {{3, 0, CLID, 8}, {0, 0, NAME, 32}, {0, 0, VRDB_END, 0}};
        ASSERT_EQ(VRDB_createtable(db, PLAY, p, 64, &play), VRDB_OK);
        ASSERT_EQ(VRDB_createtable(db, GOAL, g, 200, &goal), VRDB_OK);
        ASSERT_EQ(VRDB_createtable(db, CLUB, c, 16, &club), VRDB_OK);
        VRDB_begin(1, nullptr, nullptr);
    }
    void TearDown() override {
        // Takes the head of the list until none is left, which relies on VRDB_cursorfree unlinking
        // the cursor it frees. This comes before VRDB_end so that no cursor outlives the
        // transaction.
        while (VRDB_engine().cursorlist)
            VRDB_cursorfree(VRDB_engine().cursorlist);
        VRDB_end();
    }

    // Inserts one record and returns its slot. The numbers must match the numeric fields one for
    // one in table order; text fields take no entry in nums and all share the one buffer, which
    // suits tables with a single text field.
    std::uint16_t add(VRDB_Table* t, std::vector<std::uint32_t> nums, const char* text = nullptr) {
        std::vector<VRDB_Value> v;
        char buf[5] = {};
        std::uint8_t numeric = 0;
        // Walks the fields with i but takes numbers with a separate counter, so a text field uses
        // up no number.
        for (std::uint8_t i = 0; i < t->fieldcount; ++i) {
            const VRDB_FieldDesc& f = t->fields[i];
            if (f.type == VRDB_FT_TEXT)
                v.push_back({0, 0, f.name, i, buf});
            else
                v.push_back({nums[numeric++], 0, f.name, i, nullptr});
        }
        // Filling the buffer after its address was stored still works, because the value list
        // holds a pointer. Copying at most 4 characters keeps the fifth byte as terminator.
        if (text)
            std::strncpy(buf, text, 4);
        v.push_back({0, 0, VRDB_END, 0, nullptr});
        std::uint16_t slot = 0;
        EXPECT_EQ(VRDB_insertrecord(t, v.data(), &slot), VRDB_OK);
        return slot;
    }
    // The order matters: cursors are told while the record and its index entries still exist, so
    // they can move off them. Then each index on the table's list drops its entry, and only then
    // is the slot freed; an entry left behind would lead to a dead record.
    void erase(VRDB_Table* t, std::uint16_t slot) {
        VRDB_cursorsdeleting(t, slot);
        for (VRDB_Index* ix = t->indexes; ix; ix = ix->next)
            VRDB_indexremove(ix, slot);
        VRDB_deleterecord(t, slot);
    }
    // Players in field order GRUP, IDNO (numbers sorted by name: GRUP < IDNO).
    void players(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> rows) {
        // Callers write the pairs as IDNO, GRUP; they are swapped here into field order. NAME
        // stays empty.
        for (auto [id, grp] : rows)
            add(play, {grp, id});
    }
    // Adds the closing entry to the table list and declares the query on database 1. The cursor is
    // null after a real error, but exists when the answer is merely VRDB_ENOROWS, so tests that
    // expect either check the pointer.
    VRDB_CursorNode* open(std::vector<VRDB_From> from, const VRDB_Node* cond, VRDB_OrderItem* order,
                          std::uint32_t expect = VRDB_OK) {
        from.push_back({VRDB_END, 0, nullptr});
        VRDB_CursorNode* c = nullptr;
        std::uint32_t rows = 0;
        EXPECT_EQ(VRDB_declare(1, from.data(), cond, order, 1, &rows, &c), expect);
        return c;
    }
    // Fetches every row from the start: the IDNO (or, with two tables, "IDNO/SCOR").
    std::vector<std::string> all(VRDB_CursorNode* c, bool joined = false) {
        std::vector<std::string> out;
        // Stops at the first fetch that is not VRDB_OK, so an error shows up as a list that is too
        // short. The calls move the cursor, and tests go on with an absolute fetch afterwards.
        for (std::int32_t i = 0;; ++i) {
            VRDB_Value dest[3] = {{0, PLAY, IDNO, 0, nullptr},
                                  {0, GOAL, SCOR, 0, nullptr},
                                  {0, 0, VRDB_END, 0, nullptr}};
            // Without a join the second entry becomes the terminator, since GOAL is not part of
            // the query.
            if (!joined)
                dest[1].field = VRDB_END;
            if (VRDB_fetch(c, VRDB_FETCH_ABSOLUTE, i, dest) != VRDB_OK)
                break;
            std::string s = std::to_string(dest[0].value);
            if (joined)
                s += "/" + std::to_string(static_cast<std::int32_t>(dest[1].value));
            out.push_back(s);
        }
        return out;
    }
    // Fetches by field name alone, so it also works on joins, where only PLAY has an IDNO. A
    // failed fetch gives 0xFFFFFFFF, which a 16-bit IDNO can never hold.
    std::uint32_t fetchid(VRDB_CursorNode* c, std::uint32_t dir, std::int32_t count,
                          std::uint32_t* rc = nullptr) {
        VRDB_Value dest[2] = {{0, 0, IDNO, 0, nullptr}, {0, 0, VRDB_END, 0, nullptr}};
        const std::uint32_t r = VRDB_fetch(c, dir, count, dest);
        if (rc)
            *rc = r;
        return r == VRDB_OK ? dest[0].value : 0xFFFFFFFF;
    }
};
using S = std::vector<std::string>;
} // namespace

TEST_F(Cursors, TableCursorReadsLiveSlotsInOrder) {
    players({{10, 1}, {11, 1}, {12, 2}, {13, 2}});
    erase(play, 0);
    erase(play, 2);
    VRDB_CursorNode* c = open({{PLAY, 0, nullptr}}, nullptr, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, VRDB_CUR_TABLE);
    EXPECT_EQ(VRDB_cursorrows(c), 2u);
    EXPECT_EQ(all(c), (S{"11", "13"}));
    std::uint32_t rc = 0;
    EXPECT_EQ(fetchid(c, VRDB_FETCH_ABSOLUTE, 0), 11u); // slot 0 is deleted: the first live one
    // Counts from the last row: 0 is the last, -1 the one before it, and 1 already lies past the
    // end.
    EXPECT_EQ(fetchid(c, VRDB_FETCH_FROMEND, 0), 13u);
    fetchid(c, VRDB_FETCH_FROMEND, 1, &rc);
    EXPECT_EQ(rc, VRDB_EPASTEND);
    EXPECT_EQ(fetchid(c, VRDB_FETCH_FROMEND, -1), 11u);
    // The cursor stands on slot 1, the first live one; below it there is only the deleted slot 0.
    fetchid(c, VRDB_FETCH_RELATIVE, -1, &rc);
    EXPECT_EQ(rc, VRDB_EBEFORESTART);
}

TEST_F(Cursors, DeletedRecordUnderATableCursor) {
    players({{10, 1}, {11, 1}, {12, 2}, {13, 2}});
    VRDB_CursorNode* c = open({{PLAY, 0, nullptr}}, nullptr, nullptr);
    EXPECT_EQ(fetchid(c, VRDB_FETCH_ABSOLUTE, 1), 11u);
    erase(play, 1);
    EXPECT_EQ(c->slot, 1); // kept
    // The search goes on from the kept slot 1, so the next live record is slot 2 and no row is
    // skipped.
    EXPECT_EQ(fetchid(c, VRDB_FETCH_RELATIVE, 1), 12u);
}

TEST_F(Cursors, OrderedCursorsUseAPermanentOrATemporaryIndex) {
    players({{12, 1}, {10, 3}, {13, 2}, {11, 3}});
    // The third value asks for descending order when it is 1.
    VRDB_OrderItem desc[] = {{0, IDNO, 1, 0}, {0, VRDB_END, 0, 0}};
    VRDB_CursorNode* c = open({{PLAY, 0, nullptr}}, nullptr, desc);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, VRDB_CUR_TEMPINDEX);
    EXPECT_EQ(all(c), (S{"13", "12", "11", "10"}));
    // Listed among the table's indexes while it lives, with no key of its own.
    std::uint32_t listed[2] = {9, 9}, n = 2;
    ASSERT_EQ(VRDB_listindexes(1, PLAY, listed, &n), VRDB_OK);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(listed[0], 0u);
    VRDB_cursorfree(c);
    // The count goes in as the room in listed and comes out as the number of indexes, so it has to
    // be set again before each call.
    n = 2;
    ASSERT_EQ(VRDB_listindexes(1, PLAY, listed, &n), VRDB_OK);
    EXPECT_EQ(n, 0u);

    VRDB_OrderItem keys[] = {{0, IDNO, 1, 0}, {0, VRDB_END, 0, 0}};
    // The same key in the same direction, so the cursor can now walk this index instead of
    // building one.
    ASSERT_EQ(VRDB_createindex(1, PLAY, 9, keys, nullptr, true), VRDB_OK);
    VRDB_OrderItem desc2[] = {{0, IDNO, 1, 0}, {0, VRDB_END, 0, 0}};
    c = open({{PLAY, 0, nullptr}}, nullptr, desc2);
    EXPECT_EQ(c->kind, VRDB_CUR_INDEX);
    EXPECT_EQ(all(c), (S{"13", "12", "11", "10"}));
    VRDB_cursorfree(c);

    // A condition without ordering is folded into a temporary index in slot order.
    VRDB_Node grp3 = cmp(0, GRUP, VRDB_OP_EQ, VRDB_K_SIGNED, 3);
    // Slots 1 and 3 are in group 3, holding 10 and 11.
    c = open({{PLAY, 0, nullptr}}, &grp3, nullptr);
    EXPECT_EQ(c->kind, VRDB_CUR_TEMPINDEX);
    EXPECT_EQ(VRDB_cursorrows(c), 2u);
    EXPECT_EQ(all(c), (S{"10", "11"}));
    VRDB_cursorfree(c);
    VRDB_Node none = cmp(0, GRUP, VRDB_OP_EQ, VRDB_K_SIGNED, 7);
    c = open({{PLAY, 0, nullptr}}, &none, nullptr, VRDB_ENOROWS);
    ASSERT_NE(c, nullptr); // the cursor exists even without rows
    std::uint32_t rc = 0;
    fetchid(c, VRDB_FETCH_ABSOLUTE, 0, &rc);
    EXPECT_EQ(rc, VRDB_EPASTEND);
}

TEST_F(Cursors, TreeFetchDirections) {
    players({{10, 1}, {11, 1}, {12, 2}, {13, 2}, {14, 2}});
    VRDB_OrderItem asc[] = {{0, IDNO, 0, 0}, {0, VRDB_END, 0, 0}};
    VRDB_CursorNode* c = open({{PLAY, 0, nullptr}}, nullptr, asc);
    std::uint32_t rc = 0;
    EXPECT_EQ(fetchid(c, VRDB_FETCH_ABSOLUTE, 4), 14u); // walked back from the last
    EXPECT_EQ(fetchid(c, VRDB_FETCH_ABSOLUTE, 1), 11u);
    EXPECT_EQ(fetchid(c, VRDB_FETCH_RELATIVE, 2), 13u);
    EXPECT_EQ(fetchid(c, VRDB_FETCH_RELATIVE, -1), 12u);
    fetchid(c, VRDB_FETCH_ABSOLUTE, -1, &rc);
    EXPECT_EQ(rc, VRDB_EBEFORESTART);
    // Five rows have the positions 0 to 4, so 5 is the first one outside.
    fetchid(c, VRDB_FETCH_ABSOLUTE, 5, &rc);
    EXPECT_EQ(rc, VRDB_EPASTEND);
    EXPECT_EQ(fetchid(c, VRDB_FETCH_FROMEND, -1), 13u);
    fetchid(c, VRDB_FETCH_FROMEND, 1, &rc);
    EXPECT_EQ(rc, VRDB_EPASTEND);
    // Nine steps back over five rows run off the start, which reports an error but still places
    // the cursor on a row.
    fetchid(c, VRDB_FETCH_RELATIVE, -9, &rc);
    EXPECT_EQ(rc, VRDB_EBEFORESTART);
    EXPECT_EQ(fetchid(c, VRDB_FETCH_RELATIVE, 0), 10u); // left on the first entry
    // Running off the end is different: afterwards no entry is current.
    fetchid(c, VRDB_FETCH_RELATIVE, 9, &rc);
    EXPECT_EQ(rc, VRDB_EPASTEND);
    EXPECT_EQ(c->entry, nullptr);
}

TEST_F(Cursors, DeletedRecordUnderAnIndexCursor) {
    players({{10, 1}, {11, 1}, {12, 2}, {13, 2}});
    VRDB_OrderItem keys[] = {{0, IDNO, 0, 0}, {0, VRDB_END, 0, 0}};
    ASSERT_EQ(VRDB_createindex(1, PLAY, 9, keys, nullptr, false), VRDB_OK);
    VRDB_OrderItem asc[] = {{0, IDNO, 0, 0}, {0, VRDB_END, 0, 0}};
    VRDB_CursorNode* c = open({{PLAY, 0, nullptr}}, nullptr, asc);
    ASSERT_EQ(c->kind, VRDB_CUR_INDEX);
    EXPECT_EQ(fetchid(c, VRDB_FETCH_ABSOLUTE, 1), 11u);
    // Slot 1 is the row the cursor stands on. Its index entry goes away, so the cursor has to let
    // go of it and still give 12, the row that followed, on the next step.
    erase(play, 1);
    EXPECT_EQ(fetchid(c, VRDB_FETCH_RELATIVE, 1), 12u);
    // The same on a temporary index, whose entries the table does not keep.
    VRDB_OrderItem desc[] = {{0, IDNO, 1, 0}, {0, VRDB_END, 0, 0}};
    // The permanent index runs upwards, so descending order needs a temporary one.
    VRDB_CursorNode* t = open({{PLAY, 0, nullptr}}, nullptr, desc);
    ASSERT_EQ(t->kind, VRDB_CUR_TEMPINDEX);
    EXPECT_EQ(fetchid(t, VRDB_FETCH_ABSOLUTE, 1), 12u);
    // Slot 2 holds 12, the middle one of 13, 12, 10; one step on must give 10, not skip it.
    erase(play, 2);
    EXPECT_EQ(fetchid(t, VRDB_FETCH_RELATIVE, 1), 10u);
    EXPECT_EQ(all(t), (S{"13", "10"}));
}

TEST_F(Cursors, IndexDroppedWhileReadLivesUntilTheCursorCloses) {
    players({{10, 1}, {11, 1}});
    VRDB_OrderItem keys[] = {{0, IDNO, 0, 0}, {0, VRDB_END, 0, 0}};
    ASSERT_EQ(VRDB_createindex(1, PLAY, 9, keys, nullptr, false), VRDB_OK);
    VRDB_OrderItem asc[] = {{0, IDNO, 0, 0}, {0, VRDB_END, 0, 0}};
    VRDB_CursorNode* c = open({{PLAY, 0, nullptr}}, nullptr, asc);
    ASSERT_EQ(c->kind, VRDB_CUR_INDEX);
    // The drop hands the index to the cursor instead of freeing entries it still reads: the kind
    // becomes that of a temporary index, key 9 can no longer be found, and the index finally goes
    // when the cursor is freed.
    ASSERT_EQ(VRDB_dropindex(1, PLAY, 9), VRDB_OK);
    EXPECT_EQ(c->kind, VRDB_CUR_TEMPINDEX);
    EXPECT_EQ(VRDB_dropindex(1, PLAY, 9), VRDB_ENOINDEX);
    add(play, {1, 5}); // still kept up to date
    EXPECT_EQ(all(c), (S{"5", "10", "11"}));
    VRDB_cursorfree(c);
    EXPECT_EQ(play->indexes, nullptr);
}

TEST_F(Cursors, LeftJoinGivesANullRow) {
    players({{10, 1}, {11, 1}});
    add(goal, {10, std::uint32_t(-4)}); // PLID, SCOR
    VRDB_Node on = fields(GOAL, PLID, VRDB_OP_EQ, PLAY, IDNO);
    // The second value of a table entry is the join kind: 1 keeps left rows that have no match, 0
    // drops them.
    VRDB_CursorNode* c = open({{PLAY, 0, nullptr}, {GOAL, 1, &on}}, nullptr, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, VRDB_CUR_RESULT);
    // Player 11 has no goal, so the SCOR of its row reads as 0.
    EXPECT_EQ(all(c, true), (S{"10/-4", "11/0"}));
    char name[5] = "xxxx";
    VRDB_Value dest[] = {{0, GOAL, SCOR, 0, nullptr}, {0, 0, VRDB_END, 0, nullptr}};
    ASSERT_EQ(VRDB_fetch(c, VRDB_FETCH_ABSOLUTE, 1, dest), VRDB_OK);
    EXPECT_EQ(dest[0].value, 0u);
    VRDB_cursorfree(c);
    // An inner join drops the player without goals; a null row reads empty text.
    c = open({{PLAY, 0, nullptr}, {GOAL, 0, &on}}, nullptr, nullptr);
    EXPECT_EQ(all(c, true), (S{"10/-4"}));
    VRDB_cursorfree(c);
    VRDB_Node onclub = fields(CLUB, CLID, VRDB_OP_EQ, PLAY, GRUP);
    // CLUB has no records, so each player is paired with a null row. The name buffer starts as
    // xxxx to show that the fetch really writes to it.
    c = open({{PLAY, 0, nullptr}, {CLUB, 1, &onclub}}, nullptr, nullptr);
    VRDB_Value text[] = {{0, CLUB, NAME, 0, name}, {0, 0, VRDB_END, 0, nullptr}};
    ASSERT_EQ(VRDB_fetch(c, VRDB_FETCH_ABSOLUTE, 0, text), VRDB_OK);
    EXPECT_STREQ(name, "");
    // A table that is not in the query is an error even though the row itself exists.
    VRDB_Value stranger[] = {{0, name4("XXXX"), NAME, 0, name}, {0, 0, VRDB_END, 0, nullptr}};
    EXPECT_EQ(VRDB_fetch(c, VRDB_FETCH_ABSOLUTE, 0, stranger), VRDB_ENOTABLE);
}

TEST_F(Cursors, JoinsMatchANestedLoopOverRandomData) {
    std::minstd_rand gen(11);
    auto r = [&gen](std::uint32_t n) { return std::uint32_t(gen() % n); };
    // IDNO is 0 to 19 and may repeat, so one goal can join several players. GRUP is 0 to 3.
    for (std::uint32_t i = 0; i < 30; ++i)
        add(play, {r(4), r(20)}); // GRUP, IDNO
    // PLID is 0 to 21, so goals with 20 or 21 match no player under equality. SCOR runs from -10
    // to 10, the negative ones wrapped to unsigned.
    for (std::uint32_t i = 0; i < 80; ++i)
        add(goal, {r(22), r(21) - 10});
    // Clubs 0 to 4 give each group exactly one club. The left join to CLUB therefore neither adds
    // nor drops rows, and the expected result below can ignore it.
    for (std::uint32_t i = 0; i < 5; ++i)
        add(club, {i}, "c");
    VRDB_OrderItem bygoal[] = {{0, PLID, 0, 0}, {0, VRDB_END, 0, 0}};
    VRDB_OrderItem byid[] = {{0, IDNO, 0, 0}, {0, VRDB_END, 0, 0}};

    // Indexes pile up from pass to pass: none at first, then one on the goals' PLID, then one on
    // the players' IDNO as well. The last pass keeps both and changes the join from equal to less
    // than, which needs a range of the index instead of one key.
    for (int variant = 0; variant < 4; ++variant) {
        if (variant == 1) {
            ASSERT_EQ(VRDB_createindex(1, GOAL, 1, bygoal, nullptr, false), VRDB_OK);
        }
        if (variant == 2) {
            ASSERT_EQ(VRDB_createindex(1, PLAY, 2, byid, nullptr, false), VRDB_OK);
        }
        const std::uint32_t op = variant == 3 ? VRDB_OP_LT : VRDB_OP_EQ;
        VRDB_Node on = fields(GOAL, PLID, op, PLAY, IDNO);
        VRDB_Node onclub = fields(CLUB, CLID, VRDB_OP_EQ, PLAY, GRUP);
        VRDB_Node grp = cmp(PLAY, GRUP, VRDB_OP_NE, VRDB_K_SIGNED, 2);
        VRDB_Node score = cmp(GOAL, SCOR, VRDB_OP_GT, VRDB_K_SIGNED, std::uint32_t(-3));
        VRDB_Node where = both(&grp, &score);
        VRDB_OrderItem order[] = {
            {GOAL, SCOR, 1, 0}, {PLAY, IDNO, 0, 0}, {GOAL, PLID, 0, 0}, {0, VRDB_END, 0, 0}};
        VRDB_CursorNode* c =
            open({{PLAY, 0, nullptr}, {GOAL, 0, &on}, {CLUB, 1, &onclub}}, &where, order);
        ASSERT_NE(c, nullptr);
        const VRDB_Query* q = c->result->query;
        // The second table must be read through its index as soon as one exists; otherwise the
        // later passes would only repeat the plain scan.
        EXPECT_EQ(q->t[1].index != nullptr, variant >= 1) << variant;
        EXPECT_EQ(q->t[1].position != nullptr, variant >= 1) << variant;
        struct Row {
            std::int32_t score;
            std::uint32_t id, plid;
            // Sorts as the order list does: SCOR falling, then IDNO and PLID rising. Rows equal in
            // all three look the same to the checks, so their order among themselves does not
            // matter.
            bool operator<(const Row& o) const {
                if (score != o.score)
                    return score > o.score;
                if (id != o.id)
                    return id < o.id;
                return plid < o.plid;
            }
        };
        std::vector<Row> expect;
        auto num = [](VRDB_Table* t, std::uint16_t s, std::uint32_t f) {
            VRDB_Value v{};
            VRDB_getfield(t, &t->fields[VRDB_findfield(t, f)], s, &v);
            return v.value;
        };
        // A plain nested loop over the slots is the reference. It needs no test for dead slots
        // because this test deletes nothing.
        for (std::uint16_t p = 0; p < play->slotsinuse; ++p) {
            for (std::uint16_t g = 0; g < goal->slotsinuse; ++g) {
                const std::uint32_t id = num(play, p, IDNO), plid = num(goal, g, PLID);
                const auto sc = static_cast<std::int32_t>(num(goal, g, SCOR));
                // Mirrors the join condition: PLID on the left, IDNO on the right, both unsigned.
                const bool joined = op == VRDB_OP_EQ ? plid == id : plid < id;
                if (joined && num(play, p, GRUP) != 2 && sc > -3)
                    expect.push_back({sc, id, plid});
            }
        }
        std::stable_sort(expect.begin(), expect.end());
        std::vector<Row> got;
        for (std::int32_t i = 0;; ++i) {
            VRDB_Value dest[] = {{0, GOAL, SCOR, 0, nullptr},
                                 {0, PLAY, IDNO, 0, nullptr},
                                 {0, GOAL, PLID, 0, nullptr},
                                 {0, 0, VRDB_END, 0, nullptr}};
            if (VRDB_fetch(c, VRDB_FETCH_ABSOLUTE, i, dest) != VRDB_OK)
                break;
            got.push_back({static_cast<std::int32_t>(dest[0].value), dest[1].value, dest[2].value});
        }
        // Makes sure the random data gives enough rows for the comparison to mean something.
        ASSERT_GT(expect.size(), 5u);
        ASSERT_EQ(got.size(), expect.size()) << "variant " << variant;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].score, expect[i].score) << i;
            EXPECT_EQ(got[i].id, expect[i].id) << i;
            EXPECT_EQ(got[i].plid, expect[i].plid) << i;
        }
        VRDB_cursorfree(c);
    }
}

TEST_F(Cursors, ResultSetsFollowInsertsAndDeletes) {
    players({{10, 1}, {11, 1}});
    add(goal, {10, 1});
    add(goal, {11, 2});
    VRDB_Node on = fields(GOAL, PLID, VRDB_OP_EQ, PLAY, IDNO);
    VRDB_OrderItem order[] = {{GOAL, SCOR, 0, 0}, {0, VRDB_END, 0, 0}};
    VRDB_CursorNode* c = open({{PLAY, 0, nullptr}, {GOAL, 0, &on}}, nullptr, order);
    // By rising SCOR the rows are 10/1 and 11/2, so row 1 is player 11.
    EXPECT_EQ(fetchid(c, VRDB_FETCH_ABSOLUTE, 1), 11u);
    add(goal, {10, 0}); // a new first row; the cursor stays on its row
    EXPECT_EQ(VRDB_cursorrows(c), 3u);
    EXPECT_EQ(fetchid(c, VRDB_FETCH_RELATIVE, 0), 11u);
    EXPECT_EQ(all(c, true), (S{"10/0", "10/1", "11/2"}));
    // With the new goal in front, row 1 is 10/1, one of the two rows the next delete removes.
    EXPECT_EQ(fetchid(c, VRDB_FETCH_ABSOLUTE, 1), 10u);
    erase(play, 0); // both rows of player 10 go; the cursor moves back off them
    EXPECT_EQ(VRDB_cursorrows(c), 1u);
    EXPECT_EQ(fetchid(c, VRDB_FETCH_RELATIVE, 0), 11u); // no earlier row: taken from the first
    // The open join still reads GOAL, so the table cannot be dropped.
    EXPECT_EQ(VRDB_droptable(1, GOAL), VRDB_ETABLEINUSE);
}

TEST_F(Cursors, TooManyTablesAndUnknownNames) {
    std::vector<VRDB_From> from(11, VRDB_From{PLAY, 0, nullptr});
    open(from, nullptr, nullptr, VRDB_ETOOMANYTABLES);
    open({{name4("NONE"), 0, nullptr}}, nullptr, nullptr, VRDB_ENOTABLE);
    VRDB_OrderItem badfield[] = {{0, name4("NONE"), 0, 0}, {0, VRDB_END, 0, 0}};
    open({{PLAY, 0, nullptr}}, nullptr, badfield, VRDB_ENOFIELD);
    // CLUB exists in the database but not in this query, so neither an order nor a condition may
    // name it.
    VRDB_OrderItem badtable[] = {{CLUB, CLID, 0, 0}, {0, VRDB_END, 0, 0}};
    open({{PLAY, 0, nullptr}, {GOAL, 0, nullptr}}, nullptr, badtable, VRDB_ENOTABLE);
    VRDB_Node wrong = cmp(CLUB, CLID, VRDB_OP_EQ, VRDB_K_SIGNED, 1);
    open({{PLAY, 0, nullptr}, {GOAL, 0, nullptr}}, &wrong, nullptr, VRDB_ENOTABLE);
    // Each refused declaration must leave no cursor behind on the engine's list.
    EXPECT_EQ(VRDB_engine().cursorlist, nullptr);
}

TEST_F(Cursors, ReleasedStorageEmptiesTemporaryIndexesAndResultSets) {
    players({{10, 1}, {11, 1}});
    add(goal, {10, 1});
    VRDB_OrderItem desc[] = {{0, IDNO, 1, 0}, {0, VRDB_END, 0, 0}};
    VRDB_CursorNode* c = open({{PLAY, 0, nullptr}}, nullptr, desc);
    ASSERT_EQ(c->kind, VRDB_CUR_TEMPINDEX);
    VRDB_Node on = fields(GOAL, PLID, VRDB_OP_EQ, PLAY, IDNO);
    VRDB_CursorNode* j = nullptr;
    const VRDB_From from[] = {{PLAY, 0, nullptr}, {GOAL, 0, &on}, {VRDB_END, 0, nullptr}};
    std::uint32_t rows = 0;
    // Declared directly rather than through open(), which keeps the row count to itself.
    ASSERT_EQ(VRDB_declare(1, from, nullptr, nullptr, 2, &rows, &j), VRDB_OK);
    EXPECT_EQ(rows, 1u);
    // Releasing takes away the records of PLAY while both cursors are open. They stay usable and
    // simply find no rows, also in the join, whose other table still has its record.
    ASSERT_EQ(VRDB_releasetable(1, PLAY), VRDB_OK);
    std::uint32_t rc = 0;
    fetchid(c, VRDB_FETCH_ABSOLUTE, 0, &rc);
    EXPECT_EQ(rc, VRDB_EPASTEND);
    EXPECT_EQ(VRDB_cursorrows(j), 0u);
    fetchid(j, VRDB_FETCH_ABSOLUTE, 0, &rc);
    EXPECT_EQ(rc, VRDB_EPASTEND);
}

// Index walks that leave comparisons untested (bounds on whole-number keys,
// = on a unique key) must find what a test of every record finds: cursors in
// slot order through a temporary index, counts through the index itself, and
// a left join through a unique index.
TEST_F(Cursors, IndexRangesAgreeWithTestingEveryRecord) {
    std::minstd_rand gen(5);
    // Nothing is deleted, so each goal's PLID equals its slot number. That lets slot numbers
    // collected by a scan be compared directly with fetched PLIDs.
    for (std::uint32_t i = 0; i < 120; ++i)
        add(goal, {i, static_cast<std::uint32_t>(gen() % 21) -
                          10}); // PLID (the record's own number), SCOR -10..10
    // Only the even numbers 0 to 10 get a club.
    for (std::uint32_t i = 0; i < 12; i += 2)
        add(club, {i}, "c");
    VRDB_OrderItem up[] = {{0, SCOR, 0, 0}, {0, VRDB_END, 0, 0}};
    VRDB_OrderItem down[] = {{0, SCOR, 1, 0}, {0, VRDB_END, 0, 0}};
    VRDB_OrderItem clubs[] = {{0, CLID, 0, 0}, {0, VRDB_END, 0, 0}};
    const std::uint32_t ops[] = {VRDB_OP_LT, VRDB_OP_LE, VRDB_OP_EQ,
                                 VRDB_OP_GT, VRDB_OP_GE, VRDB_OP_NE};
    // In a falling index a bound such as less than limits the other end of the walk, so both
    // directions are tried.
    for (VRDB_OrderItem* keys : {up, down}) {
        ASSERT_EQ(VRDB_createindex(1, GOAL, 7, keys, nullptr, false), VRDB_OK);
        for (std::uint32_t op : ops) {
            // -11 and 11 lie just outside the stored range and -10 and 10 on its edges, so ranges
            // come out empty, whole or cut at the very end.
            for (std::int32_t v : {-11, -10, -3, 0, 4, 10, 11}) {
                // The same comparison in plain C++, applied to each record's SCOR as the
                // reference.
                const auto holds = [op, v](std::int32_t x) {
                    switch (op) {
                    case VRDB_OP_LT:
                        return x < v;
                    case VRDB_OP_LE:
                        return x <= v;
                    case VRDB_OP_EQ:
                        return x == v;
                    case VRDB_OP_GT:
                        return x > v;
                    case VRDB_OP_GE:
                        return x >= v;
                    default:
                        return x != v;
                    }
                };
                // Alone, then with a second comparison: the records numbered below 60.
                for (int alone = 0; alone < 2; ++alone) {
                    S expect;
                    for (std::uint16_t s = 0; s < goal->slotsinuse; ++s) {
                        VRDB_Value x{};
                        VRDB_getfield(goal, &goal->fields[VRDB_findfield(goal, SCOR)], s, &x);
                        if (holds(static_cast<std::int32_t>(x.value)) && (alone == 0 || s < 60))
                            expect.push_back(std::to_string(s));
                    }
                    const std::string what = std::to_string(keys == up) + " " +
                                             std::to_string(op & 0xFF) + " " + std::to_string(v) +
                                             (alone ? " and below 60" : "");
                    VRDB_Node bound =
                        cmp(GOAL, SCOR, op, VRDB_K_SIGNED, static_cast<std::uint32_t>(v));
                    VRDB_Node below = cmp(GOAL, PLID, VRDB_OP_LT, VRDB_K_SIGNED, 60);
                    // The pair points to bound and below, which live in the same block and so
                    // outlast the count and the cursor.
                    VRDB_Node cond = alone ? both(&bound, &below) : bound;
                    std::uint16_t count = 0;
                    EXPECT_EQ(VRDB_gettableinfo(1, GOAL, &cond, &count), VRDB_OK) << what;
                    EXPECT_EQ(count, expect.size()) << what;
                    // A range without matches is expected to report VRDB_ENOROWS and still give a
                    // cursor, so the fetch loop runs in both cases.
                    VRDB_CursorNode* c = open({{GOAL, 0, nullptr}}, &cond, nullptr,
                                              expect.empty() ? VRDB_ENOROWS : VRDB_OK);
                    ASSERT_NE(c, nullptr) << what;
                    S got;
                    for (std::int32_t i = 0;; ++i) {
                        VRDB_Value dest[2] = {{0, 0, PLID, 0, nullptr},
                                              {0, 0, VRDB_END, 0, nullptr}};
                        if (VRDB_fetch(c, VRDB_FETCH_ABSOLUTE, i, dest) != VRDB_OK)
                            break;
                        got.push_back(std::to_string(dest[0].value));
                    }
                    // Compared unsorted: without an order list the rows must come in slot order,
                    // not in that of the index.
                    EXPECT_EQ(got, expect) << what;
                    VRDB_cursorfree(c);
                }
            }
        }
        // Frees key 7 for the index in the other direction.
        ASSERT_EQ(VRDB_dropindex(1, GOAL, 7), VRDB_OK);
    }
    // Goals joined to the club of their PLID: half of them have none. Through
    // a unique index on the club number alone, then through one unique over
    // number and name, where club 4 has a second name.
    VRDB_OrderItem clubnames[] = {{0, CLID, 0, 0}, {0, NAME, 0, 0}, {0, VRDB_END, 0, 0}};
    VRDB_Node on = fields(CLUB, CLID, VRDB_OP_EQ, GOAL, PLID);
    // Keeps goals 0 to 13. Those numbered 0, 2, 4, 6, 8 and 10 find a club; 12 and the odd ones do
    // not.
    VRDB_Node few = cmp(GOAL, PLID, VRDB_OP_LT, VRDB_K_SIGNED, 14);
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0) {
            ASSERT_EQ(VRDB_createindex(1, CLUB, 8, clubs, nullptr, true), VRDB_OK);
        } else {
            // The old index has to go first: it is unique on the number alone, and the second club
            // 4 would be a duplicate key in it.
            ASSERT_EQ(VRDB_dropindex(1, CLUB, 8), VRDB_OK);
            add(club, {4}, "d");
            ASSERT_EQ(VRDB_createindex(1, CLUB, 9, clubnames, nullptr, true), VRDB_OK);
        }
        for (std::uint32_t join : {0u, 1u}) {
            VRDB_CursorNode* c = open({{GOAL, 0, nullptr}, {CLUB, join, &on}}, &few, nullptr);
            ASSERT_NE(c, nullptr);
            // When the join fixes the whole unique key, at most one record can match and the walk
            // may stop there. With number and name as key, the number alone can match several, so
            // the records are tested.
            EXPECT_EQ(c->result->query->t[1].range, pass == 0 ? VRDB_RANGE_ONE : VRDB_RANGE_TEST);
            S got;
            for (std::int32_t i = 0;; ++i) {
                VRDB_Value dest[3] = {{0, GOAL, PLID, 0, nullptr},
                                      {0, CLUB, CLID, 0, nullptr},
                                      {0, 0, VRDB_END, 0, nullptr}};
                if (VRDB_fetch(c, VRDB_FETCH_ABSOLUTE, i, dest) != VRDB_OK)
                    break;
                got.push_back(std::to_string(dest[0].value) + "/" + std::to_string(dest[1].value));
            }
            S expect;
            for (std::uint32_t id = 0; id < 14; ++id) {
                // A goal with a club gives both numbers, such as 6/6. Without one, a left join
                // gives 7/0 and an inner join no row.
                if (id % 2 == 0 && id < 12)
                    expect.push_back(std::to_string(id) + "/" + std::to_string(id));
                else if (join == 1)
                    expect.push_back(std::to_string(id) + "/0");
            }
            // The second club numbered 4 adds one more row under either kind of join.
            if (pass == 1)
                expect.push_back("4/4");
            // The query asks for no order, so both lists are sorted as text before they are
            // compared.
            std::sort(got.begin(), got.end());
            std::sort(expect.begin(), expect.end());
            EXPECT_EQ(got, expect) << "pass " << pass << ", join kind " << join;
            VRDB_cursorfree(c);
        }
    }
}
