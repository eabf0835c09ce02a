/*
 * Drives the table database through its C-style calls and checks the status, the output values and
 * sometimes the engine's own structures after each one. The tests share one fixture, which holds
 * an engine and two helpers that make a small two-field table and add a record to it. Most tests
 * work in database 7, which exists from the start. Lists passed to the calls end with a VRDB_END
 * entry, and results come back through pointers beside the returned status. Later steps of a test
 * build on the state that earlier ones left, so their order matters.
 */
#include "lib/tdb/cursor.h"
#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/expr.h"
#include "lib/tdb/image.h"
#include "lib/tdb/index.h"
#include "lib/tdb/query.h"
#include "lib/tdb/reader.h"
#include "lib/tdb/table.h"
#include "lib/tdb/tableops.h"
#include "tdbfixture.h"

#include <gtest/gtest.h>

#include <vector>

using tdbw::name4;

namespace {
constexpr std::uint32_t PLAY = name4("PLAY"), TEAM = name4("TEAM"), NUMB = name4("NUMB"),
                        NAME = name4("NAME");

struct Interface : ::testing::Test {
    tdbtest::Engine engine{7};

    // NAME is 32 bits wide, so it holds exactly the four characters that insert() writes. The
    // ASSERT in here leaves only this helper when it fails; the calling test goes on.
    void table(std::uint32_t db, std::uint32_t name, std::uint16_t capacity = 4) {
        VRDB_FieldSpec f[] = {{3, 0, NUMB, 16}, {0, 0, NAME, 32}, {0, 0, VRDB_END, 0}};
        ASSERT_EQ(VRDB_createtable(VRDB_finddb(db), name, f, capacity), VRDB_OK);
    }
    // The field numbers are looked up in the resolved table instead of being assumed from the
    // order in table(), because the engine may store the fields in another order.
    void insert(std::uint32_t db, std::uint32_t name, std::uint32_t numb) {
        VRDB_Database* d = nullptr;
        VRDB_Table* t = nullptr;
        ASSERT_EQ(VRDB_resolve(db, name, &d, &t), VRDB_OK);
        char text[5] = "abcd";
        VRDB_Value v[] = {{numb, 0, NUMB, VRDB_findfield(t, NUMB), nullptr},
                          {0, 0, NAME, VRDB_findfield(t, NAME), text},
                          {0, 0, VRDB_END, 0, nullptr}};
        ASSERT_EQ(VRDB_insertrecord(t, v), VRDB_OK);
    }
};
} // namespace

TEST_F(Interface, DatabasesByKey) {
    EXPECT_EQ(VRDB_create(7, 0), VRDB_EDBEXISTS);
    EXPECT_EQ(VRDB_create(9, 0), VRDB_OK);
    EXPECT_EQ(VRDB_close(8), VRDB_ENODB);
    // Database 9 gets a table first, so the close that follows is one of a database that still
    // holds something.
    table(9, PLAY);
    EXPECT_EQ(VRDB_close(9), VRDB_OK);
    EXPECT_EQ(VRDB_finddb(9), nullptr);
    tdbtest::setimage({});
    EXPECT_EQ(VRDB_open(3, "x", VRDB_LOAD_NEW, tdbtest::memstream()), VRDB_ENODB);
}

TEST_F(Interface, ScopeStackDecidesWhereNamesAreFound) {
    ASSERT_EQ(VRDB_create(9, 0), VRDB_OK);
    table(7, PLAY);
    table(7, TEAM);
    table(9, TEAM);
    // The two lists run in step: PLAY is bound to database 7 while the scope itself is database 9.
    // TEAM exists in both databases, so the key of the database found tells which scope answered.
    const std::uint32_t names[] = {PLAY, VRDB_END};
    const std::uint32_t keys[] = {7, VRDB_END};
    ASSERT_EQ(VRDB_begin(7, nullptr, nullptr), VRDB_OK);
    ASSERT_EQ(VRDB_begin(9, names, keys), VRDB_OK);
    VRDB_Database* db = nullptr;
    VRDB_Table* t = nullptr;
    EXPECT_EQ(VRDB_resolve(0, PLAY, &db, &t), VRDB_OK);
    EXPECT_EQ(db->key, 7u);
    EXPECT_EQ(VRDB_resolve(0, TEAM, &db, &t), VRDB_OK);
    EXPECT_EQ(db->key, 9u);
    EXPECT_EQ(VRDB_currentdb(), 9u);
    // Ending the inner scope takes its binding away too, and TEAM is then found in 7 instead of 9.
    ASSERT_EQ(VRDB_end(), VRDB_OK);
    EXPECT_EQ(VRDB_resolve(0, PLAY, &db, &t), VRDB_OK);
    EXPECT_EQ(db->key, 7u);
    EXPECT_EQ(VRDB_resolve(0, TEAM, &db, &t), VRDB_OK);
    EXPECT_EQ(db->key, 7u);
    // With a scope open an unknown name gives VRDB_ENOTABLE; with none open, as further down, even
    // a known name gives VRDB_ENODB.
    EXPECT_EQ(VRDB_resolve(0, name4("NONE"), &db, &t), VRDB_ENOTABLE);
    ASSERT_EQ(VRDB_end(), VRDB_OK);
    EXPECT_EQ(VRDB_end(), VRDB_ENODB);
    EXPECT_EQ(VRDB_currentdb(), 0u);
    EXPECT_EQ(VRDB_resolve(0, PLAY, &db, &t), VRDB_ENODB);
    EXPECT_EQ(VRDB_begin(4, nullptr, nullptr), VRDB_ENODB);
}

TEST_F(Interface, ScopeStackHoldsFiftyEntries) {
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(VRDB_begin(7, nullptr, nullptr), VRDB_OK) << i;
    // The 51st entry is refused, and the fifty ends that follow still match the fifty successful
    // begins.
    EXPECT_EQ(VRDB_begin(7, nullptr, nullptr), VRDB_ENOMEM);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(VRDB_end(), VRDB_OK);
    // A binding may not become the 50th entry; the plain entry stays.
    for (int i = 0; i < 48; ++i)
        VRDB_begin(7, nullptr, nullptr);
    const std::uint32_t names[] = {PLAY, VRDB_END};
    const std::uint32_t keys[] = {7, VRDB_END};
    EXPECT_EQ(VRDB_begin(7, names, keys), VRDB_ENOMEM);
    // 48 entries and the plain entry of the refused call make 49. A begin with bindings can
    // therefore return an error and still leave an entry on the stack.
    EXPECT_EQ(VRDB_engine().scopecount, 49u);
}

TEST_F(Interface, ListingsReportTheTotalAndFillWhatFits) {
    const std::uint32_t names[] = {1000, 1001, 1002, 1003, 1004};
    for (std::uint32_t n : names)
        table(7, n);
    std::uint32_t got[2] = {};
    // The count goes in as the room in the array and comes out as the total: room for 2 and five
    // tables give two names and a count of 5.
    std::uint32_t count = 2;
    ASSERT_EQ(VRDB_listtables(7, got, &count), VRDB_OK);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(got[0], 1000u);
    EXPECT_EQ(got[1], 1001u);
    EXPECT_EQ(VRDB_listtables(7, got, nullptr), VRDB_EARG);
    count = 9;
    // Without an array only the total is returned, whatever count held before.
    ASSERT_EQ(VRDB_listtables(7, nullptr, &count), VRDB_OK);
    EXPECT_EQ(count, 5u);
    VRDB_FieldInfo info[2];
    count = 2;
    ASSERT_EQ(VRDB_listfields(7, 1000, info, &count), VRDB_OK);
    EXPECT_EQ(count, 2u);
    // NUMB was declared first, yet NAME is listed first: the engine's field order is not the order
    // of declaration.
    EXPECT_EQ(info[0].name, NAME);
    EXPECT_EQ(info[0].unused, VRDB_END);
    std::uint32_t handle = 0;
    ASSERT_EQ(VRDB_findhandle(7, &handle), VRDB_OK);
    // The tables present are 1000 to 1004, so 256 is free. Once 256 and 257 are taken the answer
    // moves on to 258.
    EXPECT_EQ(handle, 256u);
    table(7, 256);
    table(7, 257);
    ASSERT_EQ(VRDB_findhandle(7, &handle), VRDB_OK);
    EXPECT_EQ(handle, 258u);
}

TEST_F(Interface, CapacityOnlyGrows) {
    table(7, PLAY, 4);
    insert(7, PLAY, 5);
    std::uint16_t cap = 0;
    ASSERT_EQ(VRDB_getcapacity(7, PLAY, &cap), VRDB_OK);
    EXPECT_EQ(cap, 4);
    // Asking for the present capacity is refused as well; the new one must be larger.
    EXPECT_EQ(VRDB_setcapacity(7, PLAY, 4), VRDB_EARG);
    ASSERT_EQ(VRDB_setcapacity(7, PLAY, 9), VRDB_OK);
    ASSERT_EQ(VRDB_getcapacity(7, PLAY, &cap), VRDB_OK);
    EXPECT_EQ(cap, 9);
    VRDB_Table* t = VRDB_findtable(VRDB_finddb(7), PLAY);
    VRDB_Value v{};
    VRDB_getfield(t, &t->fields[VRDB_findfield(t, NUMB)], 0, &v);
    EXPECT_EQ(v.value, 5u); // kept across the move
    ASSERT_EQ(VRDB_releasetable(7, PLAY), VRDB_OK);
    // Reading through t is still valid here: releasing gives up the record storage, while the
    // table itself stays in the database.
    EXPECT_EQ(t->capacity, 0);
    EXPECT_EQ(t->slotsinuse, 0);
}

TEST_F(Interface, RowCountsWithAndWithoutCondition) {
    table(7, PLAY, 8);
    for (std::uint32_t i = 0; i < 6; ++i)
        insert(7, PLAY, i);
    std::uint16_t rows = 0;
    ASSERT_EQ(VRDB_gettableinfo(7, PLAY, nullptr, &rows), VRDB_OK);
    EXPECT_EQ(rows, 6);
    // The records hold 0 to 5, so NUMB > 3 matches 4 and 5. A condition that matches nothing still
    // returns VRDB_OK, with a count of 0.
    VRDB_Node above{{VRDB_K_FIELD, 0, NUMB, 0}, {VRDB_K_SIGNED, 0, 3, 0}, VRDB_OP_GT};
    ASSERT_EQ(VRDB_gettableinfo(7, PLAY, &above, &rows), VRDB_OK);
    EXPECT_EQ(rows, 2);
    VRDB_Node none{{VRDB_K_FIELD, 0, NUMB, 0}, {VRDB_K_SIGNED, 0, 30, 0}, VRDB_OP_GT};
    ASSERT_EQ(VRDB_gettableinfo(7, PLAY, &none, &rows), VRDB_OK);
    EXPECT_EQ(rows, 0);
    VRDB_Node bad{{VRDB_K_FIELD, 0, name4("XXXX"), 0}, {VRDB_K_SIGNED, 0, 30, 0}, VRDB_OP_GT};
    EXPECT_EQ(VRDB_gettableinfo(7, PLAY, &bad, &rows), VRDB_ENOFIELD);
}

TEST_F(Interface, IndexesAreCreatedListedAndDropped) {
    table(7, PLAY);
    VRDB_OrderItem keys[] = {{0, NUMB, 0, 0}, {0, VRDB_END, 0, 0}};
    VRDB_OrderItem badkeys[] = {{0, name4("XXXX"), 0, 0}, {0, VRDB_END, 0, 0}};
    // Index number 0 and a missing order list are argument errors, found apart from an unknown
    // field, which has its own status.
    EXPECT_EQ(VRDB_createindex(7, PLAY, 0, keys, nullptr, false), VRDB_EARG);
    EXPECT_EQ(VRDB_createindex(7, PLAY, 5, nullptr, nullptr, false), VRDB_EARG);
    EXPECT_EQ(VRDB_createindex(7, PLAY, 5, badkeys, nullptr, false), VRDB_ENOFIELD);
    ASSERT_EQ(VRDB_createindex(7, PLAY, 5, keys, nullptr, false), VRDB_OK);
    EXPECT_EQ(VRDB_createindex(7, PLAY, 5, keys, nullptr, false), VRDB_EINDEXEXISTS);
    ASSERT_EQ(VRDB_createindex(7, PLAY, 6, keys, nullptr, true), VRDB_OK);
    std::uint32_t got[4];
    std::uint32_t count = 4;
    ASSERT_EQ(VRDB_listindexes(7, PLAY, got, &count), VRDB_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(got[0], 5u);
    EXPECT_EQ(got[1], 6u);
    // The same split holds for dropping: 0 is a bad argument, while 8 is a valid number that no
    // index has.
    EXPECT_EQ(VRDB_dropindex(7, PLAY, 0), VRDB_EARG);
    EXPECT_EQ(VRDB_dropindex(7, PLAY, 8), VRDB_ENOINDEX);
    ASSERT_EQ(VRDB_dropindex(7, PLAY, 5), VRDB_OK);
    count = 4;
    VRDB_listindexes(7, PLAY, got, &count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(got[0], 6u);
}

TEST_F(Interface, CursorNumbersTakeTheSmallestFree) {
    table(7, PLAY);
    insert(7, PLAY, 1);
    const VRDB_From from[] = {{PLAY, 0, nullptr}, {VRDB_END, 0, nullptr}};
    std::uint32_t n[4] = {};
    std::uint32_t rows = 0;
    for (auto& number : n)
        ASSERT_EQ(VRDB_opencursor(7, from, nullptr, nullptr, &number, &rows), VRDB_OK);
    // Numbers start at 1, so four cursors get 1 to 4. Closing 3 leaves a gap, and the next cursor
    // takes it instead of 5.
    EXPECT_EQ(n[3], 4u);
    EXPECT_EQ(rows, 1u);
    ASSERT_EQ(VRDB_closecursor(3), VRDB_OK);
    EXPECT_EQ(VRDB_closecursor(3), VRDB_ENOCURSOR);
    // Closing number 0 succeeds, although a number that was already closed gives VRDB_ENOCURSOR.
    EXPECT_EQ(VRDB_closecursor(0), VRDB_OK);
    std::uint32_t again = 0;
    ASSERT_EQ(VRDB_opencursor(7, from, nullptr, nullptr, &again, &rows), VRDB_OK);
    EXPECT_EQ(again, 3u);
    EXPECT_EQ(VRDB_fetchcursor(99, VRDB_FETCH_ABSOLUTE, 0, nullptr), VRDB_ENOCURSOR);
    // A table a cursor reads cannot be dropped; closing the database closes its cursors.
    EXPECT_EQ(VRDB_droptable(7, PLAY), VRDB_ETABLEINUSE);
    EXPECT_EQ(VRDB_close(7), VRDB_OK);
    EXPECT_EQ(VRDB_engine().cursorlist, nullptr);
}

TEST_F(Interface, AllCursorNumbersInUse) {
    VRDB_Config config;
    VRDB_startup(&config);
    table(7, PLAY);
    const VRDB_From from[] = {{PLAY, 0, nullptr}, {VRDB_END, 0, nullptr}};
    std::uint32_t number = 0;
    std::uint32_t rows = 0;
    // The table is empty, so each open reports VRDB_ENOROWS, but the cursor exists and keeps its
    // number. The 256th open fails and sets the number to 0.
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(VRDB_opencursor(7, from, nullptr, nullptr, &number, &rows), VRDB_ENOROWS);
    EXPECT_EQ(number, 255u);
    EXPECT_EQ(VRDB_opencursor(7, from, nullptr, nullptr, &number, &rows), VRDB_ENOCURSOR);
    EXPECT_EQ(number, 0u);
}

TEST_F(Interface, ImagesCarryRecordsAndIndexes) {
    table(7, PLAY, 6);
    for (std::uint32_t i = 0; i < 4; ++i)
        insert(7, PLAY, 10 + i);
    VRDB_OrderItem keys[] = {{0, NUMB, 1, 0}, {0, VRDB_END, 0, 0}};
    char big[] = "abca";
    VRDB_Node cond{{VRDB_K_FIELD, 0, NAME, 0}, {VRDB_K_TEXT, 0, 0, 0, big}, VRDB_OP_LT};
    ASSERT_EQ(VRDB_createindex(7, PLAY, 3, keys, &cond, true), VRDB_OK);
    std::size_t size = 0;
    // A call without a buffer only returns the size; the second call fills a buffer of that size.
    ASSERT_EQ(VRDB_exporttable(7, PLAY, nullptr, &size), VRDB_OK);
    std::vector<std::uint8_t> img(size);
    ASSERT_EQ(VRDB_exporttable(7, PLAY, img.data(), &size), VRDB_OK);
    // The sum is 173 bytes. Record space follows the capacity of 6, not the four records present,
    // at 8 bytes each. The terms after 6 * 8 are there because the table has an index; an image
    // without one ends at the record space.
    EXPECT_EQ(size, (2u + 2u) * 16 + 6 * 8 + 8 + 8 + 40 + 5);

    ASSERT_EQ(VRDB_importtable(7, TEAM, img.data(), img.size(), false), VRDB_OK);
    VRDB_Table* t = VRDB_findtable(VRDB_finddb(7), TEAM);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->live(), 4u);
    ASSERT_NE(t->indexes, nullptr);
    EXPECT_EQ(t->indexes->key, 3u);
    EXPECT_EQ(t->indexes->count(), 0u); // "abcd" is not below "abca"
    // An existing table is kept without the replace flag.
    insert(7, TEAM, 99);
    ASSERT_EQ(VRDB_importtable(7, TEAM, img.data(), img.size(), false), VRDB_OK);
    // Five live records show that the import returned VRDB_OK without touching the table: the four
    // imported ones and the added 99.
    EXPECT_EQ(VRDB_findtable(VRDB_finddb(7), TEAM)->live(), 5u);
    ASSERT_EQ(VRDB_importtable(7, TEAM, img.data(), img.size(), true), VRDB_OK);
    EXPECT_EQ(VRDB_findtable(VRDB_finddb(7), TEAM)->live(), 4u);
    // A cut image is refused and the old table stays.
    for (std::size_t n = 0; n < img.size(); ++n)
        ASSERT_NE(VRDB_importtable(7, TEAM, img.data(), n, true), VRDB_OK) << n;
    EXPECT_EQ(VRDB_findtable(VRDB_finddb(7), TEAM)->live(), 4u);
    EXPECT_EQ(VRDB_importtable(8, TEAM, img.data(), img.size(), true), VRDB_ENODB);
}

TEST_F(Interface, ImagesOfReleasedStorageOnDemandKeepTheCapacity) {
    table(7, PLAY, 3);
    VRDB_Table* t = VRDB_findtable(VRDB_finddb(7), PLAY);
    t->flags |= VRDB_TF_ONDEMAND;
    insert(7, PLAY, 1);
    // Slot 0 holds the table's only record, so this delete empties it.
    VRDB_deleterecord(t, 0);
    ASSERT_EQ(t->records, nullptr); // released with its last record
    std::size_t size = 0;
    ASSERT_EQ(VRDB_exporttable(7, PLAY, nullptr, &size), VRDB_OK);
    std::vector<std::uint8_t> img(size);
    ASSERT_EQ(VRDB_exporttable(7, PLAY, img.data(), &size), VRDB_OK);
    // 64 + 24 = 88 bytes: room for three records is written although none is stored, which is how
    // the copy learns its capacity.
    EXPECT_EQ(size, (2u + 2u) * 16 + 3 * 8);
    ASSERT_EQ(VRDB_importtable(7, TEAM, img.data(), img.size(), false), VRDB_OK);
    VRDB_Table* copy = VRDB_findtable(VRDB_finddb(7), TEAM);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->live(), 0u);
    // Both take as many records as the original was declared with.
    for (std::uint32_t i = 0; i < 3; ++i) {
        // The insert also has to bring back the storage that the delete released.
        insert(7, PLAY, i);
        insert(7, TEAM, i);
    }
    EXPECT_EQ(copy->live(), 3u);
    EXPECT_EQ(t->live(), 3u);
}
