/*
 * Checks the ordered indexes of the table engine through their trees, below the statement
 * language. A fixture makes one table, and its helpers insert, erase and read records and list an
 * index as slot numbers in key order. A fresh table hands out slots from 0 in insertion order, so
 * the expected lists name records by when they were inserted. The tests cover uniqueness, key
 * order by type, partial indexes, tree balance, range starts and the cost that planning gives an
 * index.
 */
#include "lib/tdb/bits.h"
#include "lib/tdb/cursor.h"
#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/expr.h"
#include "lib/tdb/index.h"
#include "lib/tdb/query.h"
#include "lib/tdb/table.h"
#include "lib/tdb/tableops.h"
#include "tdbfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

using tdbw::name4;

namespace {
constexpr std::uint32_t PLAY = name4("PLAY"), VALU = name4("VALU"), FLOT = name4("FLOT"),
                        NAME = name4("NAME"), SIGN = name4("SIGN");

struct Indexes : ::testing::Test {
    tdbtest::Engine engine;
    VRDB_Table* t = nullptr;

    void SetUp() override {
        // The first number is the type: 3 unsigned, 4 float, 0 text, 2 signed; the last is the
        // width in bits. NAME therefore holds four characters and SIGN, at 12 bits, the range
        // -2048 to 2047. The VRDB_END row ends the list.
        VRDB_FieldSpec f[] = {{3, 0, VALU, 16},
                              {4, 0, FLOT, 32},
                              {0, 0, NAME, 32},
                              {2, 0, SIGN, 12},
                              {0, 0, VRDB_END, 0}};
        ASSERT_EQ(VRDB_createtable(VRDB_finddb(1), PLAY, f, 64, &t), VRDB_OK);
        VRDB_begin(1, nullptr, nullptr);
    }
    void TearDown() override { VRDB_end(); }

    std::uint32_t insert(std::uint32_t v, float f = 0, const char* name = "", std::int32_t s = 0) {
        // Five zeroed bytes keep a four-character name terminated, since strncpy adds no
        // terminator when it fills its count.
        char buf[5] = {};
        std::strncpy(buf, name, 4);
        VRDB_Value values[] = {
            {v, 0, VALU, VRDB_findfield(t, VALU), nullptr},
            {std::bit_cast<std::uint32_t>(f), 0, FLOT, VRDB_findfield(t, FLOT), nullptr},
            {0, 0, NAME, VRDB_findfield(t, NAME), buf},
            {std::uint32_t(s), 0, SIGN, VRDB_findfield(t, SIGN), nullptr},
            {0, 0, VRDB_END, 0, nullptr}};
        return VRDB_insertrecord(t, values);
    }
    // The delete statement's upkeep around one record.
    void erase(std::uint16_t slot) {
        // Cursors and indexes are told while the record is still in the table; deleting it comes
        // last.
        VRDB_cursorsdeleting(t, slot);
        for (VRDB_Index* ix = t->indexes; ix; ix = ix->next)
            VRDB_indexremove(ix, slot);
        VRDB_deleterecord(t, slot);
    }
    std::uint32_t value(std::uint16_t slot, std::uint32_t field = VALU) {
        VRDB_Value v{};
        VRDB_getfield(t, &t->fields[VRDB_findfield(t, field)], slot, &v);
        return v.value;
    }
    std::vector<std::uint16_t> order(const VRDB_Index* ix) {
        std::vector<std::uint16_t> slots;
        for (VRDB_TreeEntry* e = VRDB_treefirst(&ix->tree); e; e = VRDB_treenext(&ix->tree, e))
            slots.push_back(e->slot);
        return slots;
    }
    // Returns the tail of the table's index list, which is where a new index is linked. A failed
    // build is reported by EXPECT, as ASSERT cannot be used in a function that returns a value;
    // the caller then gets whatever index was last, or null.
    VRDB_Index* build(std::uint32_t field, bool desc, bool unique, const VRDB_Node* cond = nullptr,
                      std::uint32_t key = 1) {
        VRDB_OrderItem keys[] = {{0, field, desc ? 1u : 0u, 0}, {0, VRDB_END, 0, 0}};
        EXPECT_EQ(VRDB_indexbuild(t, key, keys, cond, unique), VRDB_OK);
        VRDB_Index* ix = t->indexes;
        while (ix && ix->next)
            ix = ix->next;
        return ix;
    }
};

// Red-black invariants: black root, no red parent of red, equal black heights.
int blackheight(const VRDB_TreeEntry* e) {
    // A missing child counts 1, so a lone black node has height 1 + 1 = 2; a red node adds nothing
    // to the height of its subtrees.
    if (!e)
        return 1;
    if (e->colour == 1) {
        EXPECT_FALSE(e->left && e->left->colour == 1);
        EXPECT_FALSE(e->right && e->right->colour == 1);
    }
    if (e->left) {
        EXPECT_EQ(e->left->parent, e);
    }
    if (e->right) {
        EXPECT_EQ(e->right->parent, e);
    }
    const int l = blackheight(e->left);
    const int r = blackheight(e->right);
    EXPECT_EQ(l, r);
    return l + (e->colour == 0 ? 1 : 0);
}
} // namespace

TEST_F(Indexes, UniqueIndexKeepsOnlyTheFirstOfEqualKeys) {
    VRDB_Index* ix = build(VALU, false, true);
    ASSERT_EQ(insert(7), VRDB_OK);
    EXPECT_EQ(insert(7), VRDB_EDUPLICATE);
    EXPECT_EQ(t->live(), 1u);
    EXPECT_EQ(ix->count(), 1u);
    insert(9);
    insert(3);
    // The refused 7 used up no slot: 7 is in slot 0, 9 in slot 1 and 3 in slot 2, which sorted by
    // value reads 2, 0, 1.
    EXPECT_EQ(order(ix), (std::vector<std::uint16_t>{2, 0, 1}));
    // Building over records that clash fails and leaves no index behind.
    t->indexes = nullptr;
    VRDB_indexdestroy(ix);
    insert(0, 0, "", 5);
    insert(0, 0, "", 5);
    VRDB_OrderItem keys[] = {{0, SIGN, 0, 0}, {0, VRDB_END, 0, 0}};
    EXPECT_EQ(VRDB_indexbuild(t, 4, keys, nullptr, true), VRDB_EDUPLICATE);
    EXPECT_EQ(t->indexes, nullptr);
}

TEST_F(Indexes, DescendingFloatKeysWithUnorderedValues) {
    VRDB_Index* ix = build(FLOT, true, false);
    insert(0, 2.0f);
    insert(1, 3.5f);
    insert(2, -1.0f);
    std::vector<float> seen;
    for (std::uint16_t s : order(ix))
        seen.push_back(std::bit_cast<float>(value(s, FLOT)));
    EXPECT_EQ(seen, (std::vector<float>{3.5f, 2.0f, -1.0f}));
    ASSERT_EQ(insert(3, std::nanf("")), VRDB_OK); // compares equal to anything: filed somewhere
    EXPECT_EQ(ix->count(), 4u);
    // A NaN gives a search by key no direction, yet the entry of slot 3 must still be found, or
    // the tree would keep a slot whose record is gone.
    erase(3);
    EXPECT_EQ(ix->count(), 3u);
}

TEST_F(Indexes, TextKeysStayValidWhenStorageMoves) {
    VRDB_Index* ix = build(NAME, false, false);
    insert(0, 0, "dd");
    insert(1, 0, "bb");
    insert(2, 0, "cc");
    ASSERT_EQ(VRDB_allocrecords(t, 200), VRDB_OK); // the records move
    // Slots stay the same when the records move, and aa must still be compared with the moved
    // texts to land first.
    insert(3, 0, "aa");
    EXPECT_EQ(order(ix), (std::vector<std::uint16_t>{3, 1, 2, 0}));
    erase(2);
    EXPECT_EQ(order(ix), (std::vector<std::uint16_t>{3, 1, 0}));
}

TEST_F(Indexes, ConditionLimitsTheEntries) {
    VRDB_Node cond{{VRDB_K_FIELD, 0, SIGN, 0}, {VRDB_K_SIGNED, 0, 0, 0}, VRDB_OP_LT};
    VRDB_Index* ix = build(VALU, false, false, &cond);
    insert(1, 0, "", -3);
    insert(2, 0, "", 4);
    insert(3, 0, "", -1);
    EXPECT_EQ(order(ix), (std::vector<std::uint16_t>{0, 2}));
    // Re-filing after an update moves a record in or out.
    VRDB_TreeEntry* e = VRDB_indexfind(ix, 1);
    EXPECT_EQ(e, nullptr);
    // Writes the field without telling the index; the low 12 bits of -9 are 0xFF7. The entry was
    // looked up before the change, and null tells VRDB_indexupdate that the record was not filed.
    VRDB_bitset(t->record(1), t->fields[VRDB_findfield(t, SIGN)].offset, 12, std::uint32_t(-9));
    VRDB_indexupdate(ix, e, 1);
    EXPECT_EQ(order(ix), (std::vector<std::uint16_t>{0, 1, 2}));
    e = VRDB_indexfind(ix, 0);
    ASSERT_NE(e, nullptr);
    VRDB_bitset(t->record(0), t->fields[VRDB_findfield(t, SIGN)].offset, 12, 5);
    VRDB_indexupdate(ix, e, 0);
    EXPECT_EQ(order(ix), (std::vector<std::uint16_t>{1, 2}));
    e = VRDB_indexfind(ix, 2);
    // Here the condition still holds and the key itself changes from 3 to 0, so slot 2 moves ahead
    // of slot 1, whose key is 2.
    VRDB_bitset(t->record(2), t->fields[VRDB_findfield(t, VALU)].offset, 16, 0);
    VRDB_indexupdate(ix, e, 2);
    EXPECT_EQ(order(ix), (std::vector<std::uint16_t>{2, 1}));
}

TEST_F(Indexes, RandomInsertsAndDeletesKeepTheTreeSortedAndBalanced) {
    VRDB_Index* ix = build(SIGN, false, false);
    std::mt19937 gen(3);
    std::vector<std::uint16_t> live;
    for (int step = 0; step < 2000; ++step) {
        // Below 60 live records about two steps in three insert; at 60 a delete is forced, which
        // stays within the table's 64 records. An empty list forces an insert, so the modulo in
        // the other branch is never by zero.
        if (live.size() < 60 && (live.empty() || gen() % 3)) {
            // Forty key values, -20 to 19, among up to 60 records make duplicates common.
            ASSERT_EQ(insert(0, 0, "", std::int32_t(gen() % 40) - 20), VRDB_OK);
            live.clear();
            for (std::uint16_t s = 0; s < t->slotsinuse; ++s)
                if (!VRDB_isdeleted(t, s))
                    live.push_back(s);
        } else {
            const std::size_t i = gen() % live.size();
            erase(live[i]);
            live.erase(live.begin() + std::ptrdiff_t(i));
        }
        ASSERT_EQ(ix->count(), live.size());
        ASSERT_EQ(ix->tree.root == nullptr || ix->tree.root->colour == 0, true);
        blackheight(ix->tree.root);
        std::int32_t prev = INT32_MIN;
        for (std::uint16_t s : order(ix)) {
            const auto v = static_cast<std::int32_t>(value(s, SIGN));
            ASSERT_LE(prev, v);
            prev = v;
        }
    }
}

// The range start of every operator, in both directions, agrees with a plain
// filter, on signed and on unsigned keys (= on these takes a shorter descent).
TEST_F(Indexes, SeekStartsEveryRangeWhereAFilterWould) {
    // The keys repeat (-3 twice, 5 three times) and have gaps, so probes fall on, between and
    // outside them. VALU stores v + 3, which keeps the unsigned keys at 0 to 12.
    for (std::int32_t v : {-3, 5, 5, 0, 9, -3, 2, 5, 7})
        insert(static_cast<std::uint32_t>(v + 3), 0, "", v);
    const std::uint32_t ops[] = {VRDB_OP_LT, VRDB_OP_LE, VRDB_OP_EQ, VRDB_OP_GT, VRDB_OP_GE};
    for (const auto& [field, kind, low] :
         {std::tuple{SIGN, VRDB_K_SIGNED, -5}, std::tuple{VALU, VRDB_K_UNSIGNED, 0}})
        for (bool desc : {false, true}) {
            t->indexes = nullptr;
            VRDB_Index* ix = build(field, desc, false, nullptr, desc ? 2 : 1);
            for (std::uint32_t op : ops) {
                for (std::int32_t probe = low; probe <= 13; ++probe) {
                    VRDB_Node cmp{
                        {VRDB_K_FIELD, 0, field, 0}, {kind, 0, std::uint32_t(probe), 0}, op};
                    VRDB_Node* bound = nullptr;
                    ASSERT_EQ(VRDB_bind(&cmp, &bound, &t, 1, VRDB_BIND_STATEMENT), VRDB_OK);
                    std::vector<std::uint16_t> ranged;
                    VRDB_TreeEntry* e =
                        VRDB_treeseek(&ix->tree, VRDB_Probe{std::uint32_t(probe)}, op);
                    // Matches lie side by side in key order, so the walk may stop at the first
                    // entry that fails. For = 5 on SIGN it yields slots 1, 2 and 7.
                    for (; e; e = VRDB_treenext(&ix->tree, e)) {
                        if (!VRDB_holds(bound, &t, &e->slot))
                            break;
                        ranged.push_back(e->slot);
                    }
                    std::vector<std::uint16_t> filtered;
                    for (std::uint16_t s : order(ix))
                        if (VRDB_holds(bound, &t, &s))
                            filtered.push_back(s);
                    EXPECT_EQ(ranged, filtered) << "field " << field << " op " << (op & 0xFF)
                                                << " probe " << probe << (desc ? " desc" : " asc");
                    VRDB_exprfree(bound);
                }
            }
            VRDB_indexdestroy(ix);
            t->indexes = nullptr;
        }
}

TEST_F(Indexes, PlanPrefersAPositionedUniqueIndex) {
    for (std::uint32_t i = 0; i < 20; ++i)
        insert(i, 0, "", std::int32_t(i % 4));
    VRDB_Index* bysign = build(SIGN, false, false, nullptr, 1);
    VRDB_Index* byvalue = build(VALU, false, true, nullptr, 2);
    VRDB_Node eq{{VRDB_K_FIELD, 0, VALU, 0}, {VRDB_K_SIGNED, 0, 7, 0}, VRDB_OP_EQ};
    VRDB_Node* bound = nullptr;
    ASSERT_EQ(VRDB_bind(&eq, &bound, &t, 1, VRDB_BIND_STATEMENT), VRDB_OK);
    const VRDB_Node* pos = nullptr;
    // Equality on the whole key of a unique index gives the low cost 2, and pos is set to the
    // comparison that positions the search.
    EXPECT_EQ(VRDB_plancost(bound, nullptr, byvalue, 0, &pos), 2u);
    EXPECT_EQ(pos, bound);
    EXPECT_EQ(VRDB_plancost(bound, nullptr, bysign, 0, &pos), VRDB_UNUSABLE);
    VRDB_OrderItem bysignorder[] = {{0, SIGN, 0, VRDB_findfield(t, SIGN)}, {0, VRDB_END, 0, 0}};
    EXPECT_EQ(VRDB_plancost(nullptr, bysignorder, bysign, 0, &pos), 0u);
    EXPECT_EQ(VRDB_plancost(nullptr, bysignorder, byvalue, 0, &pos), VRDB_UNUSABLE);
    VRDB_exprfree(bound);
    // A partial index is worth scanning only when it holds at most half of the records.
    VRDB_Node few{{VRDB_K_FIELD, 0, SIGN, 0}, {VRDB_K_SIGNED, 0, 0, 0}, VRDB_OP_EQ};
    VRDB_Node many{{VRDB_K_FIELD, 0, SIGN, 0}, {VRDB_K_SIGNED, 0, 0, 0}, VRDB_OP_NE};
    VRDB_Index* partfew = build(VALU, false, false, &few, 3);
    VRDB_Index* partmany = build(VALU, false, false, &many, 4);
    // Both partial conditions are part of this query, so size decides: SIGN = 0 holds 5 of the 20
    // records, SIGN != 0 holds 15, over the limit of 10.
    VRDB_Node q{{VRDB_K_SUB, 0, 0, 0, &few}, {VRDB_K_SUB, 0, 0, 0, &many}, VRDB_OP_AND};
    ASSERT_EQ(VRDB_bind(&q, &bound, &t, 1, VRDB_BIND_STATEMENT), VRDB_OK);
    EXPECT_EQ(VRDB_plancost(bound, nullptr, partfew, 0, &pos), 5u + 65535u);
    EXPECT_EQ(VRDB_plancost(bound, nullptr, partmany, 0, &pos), VRDB_UNUSABLE);
    VRDB_exprfree(bound);
}
