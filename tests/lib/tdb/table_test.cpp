/*
 * Drives the table layer by direct calls, without statements: field layout, inserting and deleting
 * records, the chain of free slots, storage on demand, unique indexes and triggers. Each test
 * builds its table through the fixture, changes it, and then reads the table's own counters and
 * flags as well as the returned status. Several tests set a flag by hand to reach a state
 * directly. The trigger callback reports through a global list, which its test has to clear
 * itself.
 */
#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/index.h"
#include "lib/tdb/table.h"
#include "lib/tdb/tableops.h"
#include "tdbfixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using tdbw::name4;

namespace {
constexpr std::uint32_t T = name4("TEAM");

// Unlike a fixture that opens a transaction for every test, this one only finds the database; the
// trigger test calls VRDB_begin and VRDB_end itself. The engine must stay declared before the
// pointer, whose initializer looks the database up.
struct Tables : ::testing::Test {
    tdbtest::Engine engine;
    VRDB_Database* db = VRDB_finddb(1);

    // Appends the VRDB_END entry that closes the list, so an empty list is a valid argument. Every
    // table gets the name T, so a test can call this once.
    VRDB_Table* make(std::vector<VRDB_FieldSpec> fields, std::uint16_t capacity) {
        fields.push_back(VRDB_FieldSpec{0, 0, VRDB_END, 0});
        VRDB_Table* t = nullptr;
        EXPECT_EQ(VRDB_createtable(db, T, fields.data(), capacity, &t), VRDB_OK);
        return t;
    }
    // Inserts one record with field 0 set to v.
    std::uint32_t insert(VRDB_Table* t, std::uint32_t v, std::uint16_t* slot = nullptr) {
        // Field 0 is the first in name order, which need not be the first one passed to make. The
        // second entry only ends the list.
        VRDB_Value values[2] = {{v, 0, t->fields[0].name, 0, nullptr},
                                {0, 0, VRDB_END, 0, nullptr}};
        return VRDB_insertrecord(t, values, slot);
    }
    // For number fields only: the result comes back in value, and no buffer is supplied for text.
    std::uint32_t get(VRDB_Table* t, std::uint16_t slot, std::uint8_t field = 0) {
        VRDB_Value v{};
        VRDB_getfield(t, &t->fields[field], slot, &v);
        return v.value;
    }
};
} // namespace

TEST_F(Tables, LaysFieldsOutByWidthGroupsInNameOrder) {
    const std::uint32_t f1 = name4("AAAA"), f2 = name4("BBBB"), f3 = name4("CCCC"),
                        f4 = name4("DDDD"), f5 = name4("EEEE");
    VRDB_Table* t =
        make({{3, 0, f5, 1}, {3, 0, f2, 3}, {3, 0, f1, 32}, {3, 0, f4, 8}, {3, 0, f3, 16}}, 4);
    ASSERT_NE(t, nullptr);
    // The array is sorted by name, but offsets go by width: 32 bits at 0, 16 at 32, 8 at 48, and
    // then the narrow fields from 56, three bits followed by one at 59. That uses 60 bits, the
    // record takes 8 bytes, and its last bit, 63, marks deletion.
    const std::uint32_t expect[5][2] = {{f1, 0}, {f2, 56}, {f3, 32}, {f4, 48}, {f5, 59}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(t->fields[i].name, expect[i][0]);
        EXPECT_EQ(t->fields[i].offset, expect[i][1]) << i;
    }
    EXPECT_EQ(t->recordsize, 8u);
    EXPECT_EQ(t->deletedbit, 63u);
    EXPECT_EQ(VRDB_findfield(t, f4), 3);
    // A small number is taken as a position and not as a name. With five fields 4 is the last one,
    // and 5 is already outside.
    EXPECT_EQ(VRDB_findfield(t, 4), 4);
    EXPECT_EQ(VRDB_findfield(t, 5), VRDB_NOFIELD);
    EXPECT_EQ(VRDB_findfield(t, name4("ZZZZ")), VRDB_NOFIELD);
}

TEST_F(Tables, CreateChecksItsFieldList) {
    // Even without fields a record takes four bytes, with the deletion mark in bit 31.
    VRDB_Table* t = make({}, 0);
    EXPECT_EQ(t->recordsize, 4u);
    EXPECT_EQ(t->deletedbit, 31u);
    VRDB_FieldSpec low[] = {{3, 0, 100, 8}, {0, 0, VRDB_END, 0}};
    EXPECT_EQ(VRDB_createtable(db, 5, low, 1), VRDB_EARG);
    std::vector<VRDB_FieldSpec> many;
    for (std::uint32_t i = 0; i < 128; ++i)
        many.push_back({3, 0, 1000 + i, 1});
    many.push_back({0, 0, VRDB_END, 0});
    EXPECT_EQ(VRDB_createtable(db, 6, many.data(), 1), VRDB_ETOOMANYFIELDS);
    // 128 fields were refused; removing one leaves 127 and the terminator, which must pass.
    many.erase(many.begin());
    EXPECT_EQ(VRDB_createtable(db, 6, many.data(), 1), VRDB_OK);
}

TEST_F(Tables, TextFieldsAreTerminatedAndPaddedWithZeros) {
    VRDB_Table* t = make({{0, 0, name4("NAME"), 64}}, 2);
    char in[8] = {'A', 'B'};
    VRDB_Value values[2] = {{0, 0, name4("NAME"), 0, in}, {0, 0, VRDB_END, 0, nullptr}};
    ASSERT_EQ(VRDB_insertrecord(t, values), VRDB_OK);
    char out[9];
    // The filler makes a missing terminator visible. The buffer has nine bytes: eight for the 64
    // bits of the field and one for the zero that follows a full field.
    std::memset(out, 'x', sizeof out);
    VRDB_Value v{0, 0, 0, 0, out};
    VRDB_getfield(t, &t->fields[0], 0, &v);
    EXPECT_STREQ(out, "AB");
    char full[] = "ABCDEFGHIJ"; // longer than the field: cut at its width
    values[0].buffer = full;
    ASSERT_EQ(VRDB_insertrecord(t, values), VRDB_OK);
    VRDB_getfield(t, &t->fields[0], 1, &v);
    EXPECT_STREQ(out, "ABCDEFGH");
}

TEST_F(Tables, DeletedSlotsAreReusedMostRecentFirst) {
    VRDB_Table* t = make({{3, 0, name4("VALU"), 16}}, 8);
    for (std::uint32_t i = 0; i < 6; ++i)
        ASSERT_EQ(insert(t, i), VRDB_OK);
    VRDB_deleterecord(t, 3);
    VRDB_deleterecord(t, 5);
    EXPECT_EQ(t->firstfree, 5);
    // A deleted record's first two bytes hold the next free slot, low byte first. Slot 3 was freed
    // before slot 5, so the chain runs from firstfree 5 to 3, and the inserts below take them in
    // that order.
    EXPECT_EQ(t->record(5)[0] | (t->record(5)[1] << 8), 3);
    EXPECT_EQ(t->live(), 4u);
    std::uint16_t slot = 0;
    ASSERT_EQ(insert(t, 50, &slot), VRDB_OK);
    EXPECT_EQ(slot, 5);
    ASSERT_EQ(insert(t, 30, &slot), VRDB_OK);
    EXPECT_EQ(slot, 3);
    EXPECT_EQ(get(t, 3), 30u);
    EXPECT_FALSE(VRDB_isdeleted(t, 3));
}

TEST_F(Tables, LiveStepsPassDeletedSlots) {
    VRDB_Table* t = make({{3, 0, name4("VALU"), 16}}, 8);
    for (std::uint32_t i = 0; i < 5; ++i)
        insert(t, i);
    VRDB_deleterecord(t, 0);
    VRDB_deleterecord(t, 2);
    VRDB_deleterecord(t, 4);
    // VRDB_NOSLOT means before the first slot here, and the walk leaves the same value behind when
    // it runs out, so the variable is ready for another walk.
    std::uint16_t s = VRDB_NOSLOT;
    std::vector<int> seen;
    while (VRDB_nextlive(t, &s) == VRDB_OK)
        seen.push_back(s);
    EXPECT_EQ(seen, (std::vector<int>{1, 3}));
    EXPECT_EQ(s, VRDB_NOSLOT);
    s = 200; // above the slots in use: starts from the top
    ASSERT_EQ(VRDB_prevlive(t, &s), VRDB_OK);
    EXPECT_EQ(s, 3);
    // Only slot 0 lies below slot 1, and it is deleted, so the step back finds nothing.
    s = 1;
    EXPECT_EQ(VRDB_prevlive(t, &s), VRDB_EBEFORESTART);
}

TEST_F(Tables, FullTableRefusesAndChangesNothing) {
    VRDB_Table* t = make({{3, 0, name4("VALU"), 16}}, 2);
    insert(t, 1);
    insert(t, 2);
    EXPECT_EQ(insert(t, 3), VRDB_EFULL);
    EXPECT_EQ(t->slotsinuse, 2);
    EXPECT_EQ(t->freecount, 0);
    // The refusal must also drop the busy mark; if it stayed set, later inserts would fail with
    // VRDB_EBUSY.
    EXPECT_EQ(t->flags & VRDB_TF_BUSY, 0u);
}

TEST_F(Tables, StorageOnDemandIsReleasedAndMadeAgain) {
    VRDB_Table* t = make({{3, 0, name4("VALU"), 16}}, 4);
    t->flags |= VRDB_TF_ONDEMAND;
    insert(t, 1);
    insert(t, 2);
    VRDB_deleterecord(t, 0);
    EXPECT_NE(t->records, nullptr);
    // Deleting the last live record releases the storage. The capacity falls to 0, while
    // declaredcapacity keeps the 4 that the next insert needs to allocate again.
    VRDB_deleterecord(t, 1);
    EXPECT_EQ(t->records, nullptr);
    EXPECT_EQ(t->capacity, 0);
    EXPECT_EQ(t->declaredcapacity, 4);
    // Starts at a value the insert can't return, so the 0 below is known to be written. Slot 0
    // also shows that no old free chain survived the release.
    std::uint16_t slot = 9;
    ASSERT_EQ(insert(t, 7, &slot), VRDB_OK);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(t->capacity, 4);
    EXPECT_EQ(get(t, 0), 7u);
}

TEST_F(Tables, UniqueIndexRefusalLeavesTableAndIndexesAsBefore) {
    VRDB_Table* t = make({{3, 0, name4("VALU"), 16}, {3, 0, name4("XTRA"), 8}}, 4);
    VRDB_OrderItem bykey[] = {{0, name4("VALU"), 0, 0}, {0, VRDB_END, 0, 0}};
    VRDB_OrderItem byxtra[] = {{0, name4("XTRA"), 0, 0}, {0, VRDB_END, 0, 0}};
    ASSERT_EQ(VRDB_indexbuild(t, 1, byxtra, nullptr, false), VRDB_OK); // filed first
    ASSERT_EQ(VRDB_indexbuild(t, 2, bykey, nullptr, true), VRDB_OK);
    insert(t, 7);
    insert(t, 8);
    // Takes slot 1 out of both indexes before its record is deleted, which leaves one entry in
    // each, for slot 0.
    for (VRDB_Index* ix = t->indexes; ix; ix = ix->next)
        VRDB_indexremove(ix, 1);
    VRDB_deleterecord(t, 1); // a free slot that the refused insert takes and gives back
    // The 7 in slot 0 already holds the key in the unique index. Whatever the insert did before
    // the refusal has to be undone: slot 1 returns to the free chain, and both indexes still count
    // one entry.
    EXPECT_EQ(insert(t, 7), VRDB_EDUPLICATE);
    EXPECT_EQ(t->slotsinuse, 2);
    EXPECT_EQ(t->freecount, 1);
    EXPECT_EQ(t->firstfree, 1);
    EXPECT_TRUE(VRDB_isdeleted(t, 1));
    EXPECT_EQ(t->indexes->count(), 1u);
    EXPECT_EQ(t->indexes->next->count(), 1u);
    EXPECT_EQ(t->flags & VRDB_TF_BUSY, 0u);
}

namespace {
std::vector<std::string> g_fired;
// Turns each call into one line, such as "1:1:0 new 9abcd": database, whether the table is T,
// kind, then the values. An insert passes no old values and a delete no new ones. It reads entry 0
// as a number and entry 1 as text, so it fits only tables with that field order.
void trigger(std::uint32_t db, std::uint32_t table, std::uint32_t kind, VRDB_Value* oldv,
             VRDB_Value* newv) {
    std::string s =
        std::to_string(db) + ":" + std::to_string(table == T) + ":" + std::to_string(kind);
    if (oldv)
        s += " old " + std::to_string(oldv[0].value) + static_cast<const char*>(oldv[1].buffer);
    if (newv)
        s += " new " + std::to_string(newv[0].value) + static_cast<const char*>(newv[1].buffer);
    g_fired.push_back(s);
}
// Separate functions are needed because adding the same one twice is refused with
// VRDB_ETRIGGEREXISTS.
void trigger2(std::uint32_t, std::uint32_t, std::uint32_t, VRDB_Value*, VRDB_Value*) {}
void trigger3(std::uint32_t, std::uint32_t, std::uint32_t, VRDB_Value*, VRDB_Value*) {}
void trigger4(std::uint32_t, std::uint32_t, std::uint32_t, VRDB_Value*, VRDB_Value*) {}
} // namespace

TEST_F(Tables, TriggersSeeTheRecordOnInsertAndDelete) {
    VRDB_Table* t = make({{3, 0, name4("AVAL"), 16}, {0, 0, name4("BNAM"), 32}}, 4);
    VRDB_begin(1, nullptr, nullptr);
    ASSERT_EQ(VRDB_addtrigger(0, T, trigger), VRDB_OK);
    EXPECT_EQ(VRDB_addtrigger(0, T, trigger), VRDB_ETRIGGEREXISTS);
    EXPECT_EQ(VRDB_addtrigger(0, T, trigger2), VRDB_OK);
    EXPECT_EQ(VRDB_addtrigger(0, T, trigger3), VRDB_OK);
    // Three triggers are in place, and a fourth on the same table is refused.
    EXPECT_EQ(VRDB_addtrigger(0, T, trigger4), VRDB_ENOMEM);
    // The list is global and outlives the fixture, so it has to be emptied before the calls that
    // are compared.
    g_fired.clear();
    char name[] = "abcd";
    VRDB_Value values[3] = {{9, 0, name4("AVAL"), 0, nullptr},
                            {0, 0, name4("BNAM"), 1, name},
                            {0, 0, VRDB_END, 0, nullptr}};
    ASSERT_EQ(VRDB_insertrecord(t, values), VRDB_OK);
    VRDB_deleterecord(t, 0);
    EXPECT_EQ(g_fired, (std::vector<std::string>{"1:1:0 new 9abcd", "1:1:1 old 9abcd"}));
    VRDB_cleartriggers(0, T);
    g_fired.clear();
    ASSERT_EQ(VRDB_insertrecord(t, values), VRDB_OK);
    EXPECT_TRUE(g_fired.empty());
    VRDB_end();
}

TEST_F(Tables, TablesWithVariableBlocksAreReadOnly) {
    VRDB_Table* t = make({{3, 0, name4("VALU"), 16}}, 4);
    t->flags |= VRDB_TF_VARBLOCK;
    EXPECT_EQ(insert(t, 1), VRDB_EVARBLOCK);
    EXPECT_EQ(VRDB_allocrecords(t, 8), VRDB_EVARBLOCK);
    EXPECT_EQ(VRDB_releaserecords(t), VRDB_EVARBLOCK);
}

TEST_F(Tables, BusyTableRefusesASecondModification) {
    VRDB_Table* t = make({{3, 0, name4("VALU"), 16}}, 4);
    // Set by hand, as if a modification were still under way. The insert must be refused before it
    // takes a slot.
    t->flags |= VRDB_TF_BUSY;
    EXPECT_EQ(insert(t, 1), VRDB_EBUSY);
    EXPECT_EQ(t->slotsinuse, 0);
}
