/*
 * Builds small table files in memory and loads them through the engine, checking both what arrives
 * in the database and which error comes back. The helpers compose tables with the tdbw writer,
 * image() turns them into bytes, and the fixture's load() hands those bytes to VRDB_loadstream
 * through an in-memory stream. To make a bad file, a test either changes the finished bytes, which
 * upsets the CRCs, or changes the table before it is written, so that the CRCs match the bad
 * content. The expected counts and slots in many tests follow from the records that players() and
 * teams() create, so changing those helpers changes the tests.
 */
#include "lib/platform/memory/heap.h"
#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/index.h"
#include "lib/tdb/memory.h"
#include "lib/tdb/reader.h"
#include "lib/tdb/table.h"
#include "lib/tdb/tableops.h"
#include "tdbfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using tdbw::name4;

namespace {
constexpr std::uint32_t PLAY = name4("PLAY");
constexpr std::uint32_t TEAM = name4("TEAM");
constexpr std::uint32_t NAME = name4("NAME"), NUMB = name4("NUMB"), RATE = name4("RATE"),
                        HGHT = name4("HGHT"), CLUB = name4("CLUB");

// Players: five records, slot 2 deleted; a unique index on the number and an
// index on the club of the players rated above 0.
tdbw::Table players(std::uint16_t capacity = 8) {
    tdbw::Table t(PLAY,
                  {{tdbw::kText, NAME, 64},
                   {tdbw::kUnsigned, NUMB, 7},
                   {tdbw::kSigned, RATE, 8},
                   {tdbw::kFloat, HGHT, 32},
                   {tdbw::kUnsigned, CLUB, 16}},
                  capacity);
    const char* names[] = {"Ann", "Bo", "Cy", "Di", "Ed"};
    for (std::uint16_t i = 0; i < 5; ++i) {
        const std::uint16_t s = t.add();
        t.setbytes(s, NAME, names[i]);
        t.set(s, NUMB, 10 + i);
        // Ratings run from -2 to 2. The cast stores -2 as 0xFFFFFFFE and the field keeps 8 bits,
        // so reading it back as -2 needs sign extension.
        t.set(s, RATE, std::uint32_t(i - 2));
        // Heights 1.5, 2.5 up to 5.5 are exact in binary, which lets a test compare them with
        // plain equality.
        t.setfloat(s, HGHT, 1.5f + i);
        t.set(s, CLUB, i % 2);
    }
    // Removed after all the adds, so the hole stays at slot 2: five slots in use, one of them
    // free, four live.
    t.remove(2);
    // Index keys give a field by its position in the field list (NUMB is 1), while the condition
    // below gives it by name.
    tdbw::Index unique{1, false, {{std::uint32_t(t.field(NUMB)), true}}, std::nullopt};
    tdbw::Index rated{2, true, {{std::uint32_t(t.field(CLUB)), true}}, std::nullopt};
    // Of the ratings -2, -1, 0, 1 and 2 only the last two pass, so this index holds slots 3 and 4.
    rated.condition =
        tdbw::Condition{tdbw::Operand::field(RATE), tdbw::Operand::s(0), 0x10004}; // RATE > 0
    // The order matters: tests reach the unique index as the first in the list and the conditional
    // one as the next.
    t.indexes = {unique, rated};
    return t;
}

// Two live records, club 0 "Red" and club 1 "Blue", with no index and no deleted slot. Tests use
// it as the plain neighbour of the players.
tdbw::Table teams() {
    tdbw::Table t(TEAM, {{tdbw::kUnsigned, CLUB, 16}, {tdbw::kText, NAME, 32}}, 4);
    for (std::uint16_t i = 0; i < 2; ++i) {
        const std::uint16_t s = t.add();
        t.set(s, CLUB, i);
        t.setbytes(s, NAME, i ? "Blue" : "Red");
    }
    return t;
}

// Serialises the tables in the order given, with the writer's default signature and version. An
// empty list gives a valid file without tables.
std::vector<std::uint8_t> image(std::vector<tdbw::Table> tables) {
    tdbw::File f;
    f.tables = std::move(tables);
    return tdbw::write(f);
}

// Members are initialised in declaration order, so the engine has to stand before db, which looks
// up database 1 in it.
struct Reader : ::testing::Test {
    tdbtest::Engine engine;
    VRDB_Database* db = VRDB_finddb(1);

    // The image has to be set before memstream() is read from. A null filter selects all tables;
    // otherwise it is a list of table names ended by VRDB_END.
    std::uint32_t load(const std::vector<std::uint8_t>& bytes, std::uint32_t mode,
                       const std::uint32_t* filter = nullptr) {
        tdbtest::setimage(bytes);
        return VRDB_loadstream(db, filter, "test.tdb", mode, tdbtest::memstream());
    }
    // Returns the raw 32 bits: callers cast them for a signed field and bit_cast them for a float.
    // The result of VRDB_findfield is used directly as an index, so the field must exist in the
    // table.
    std::uint32_t num(VRDB_Table* t, std::uint16_t slot, std::uint32_t field) {
        VRDB_Value v{};
        VRDB_getfield(t, &t->fields[VRDB_findfield(t, field)], slot, &v);
        return v.value;
    }
    // The last member of the value points at the buffer that VRDB_getfield fills. The buffer
    // starts zeroed, so a field without a string reads as "".
    std::string text(VRDB_Table* t, std::uint16_t slot, std::uint32_t field) {
        char buf[VRDB_PACKEDTEXTMAX] = {};
        VRDB_Value v{0, 0, 0, 0, buf};
        VRDB_getfield(t, &t->fields[VRDB_findfield(t, field)], slot, &v);
        return buf;
    }
    int tablecount() {
        int n = 0;
        for (VRDB_Table* t = db->tables; t; t = t->next)
            ++n;
        return n;
    }
};
} // namespace

TEST_F(Reader, LoadsTablesRecordsAndRebuildsIndexes) {
    ASSERT_EQ(load(image({players(), teams()}), VRDB_LOAD_NEW), VRDB_OK);
    ASSERT_EQ(tablecount(), 2);
    VRDB_Table* t = VRDB_findtable(db, PLAY);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->fieldcount, 5);
    // Slots in use include the deleted one: 5 slots less 1 free leaves the 4 live records that the
    // unique index counts below.
    EXPECT_EQ(t->slotsinuse, 5);
    EXPECT_EQ(t->freecount, 1);
    EXPECT_EQ(t->firstfree, 2);
    EXPECT_EQ(text(t, 3, NAME), "Di");
    EXPECT_EQ(num(t, 4, NUMB), 14u);
    EXPECT_EQ(static_cast<std::int32_t>(num(t, 0, RATE)), -2);
    EXPECT_EQ(std::bit_cast<float>(num(t, 1, HGHT)), 2.5f);
    ASSERT_NE(t->indexes, nullptr);
    EXPECT_EQ(t->indexes->count(), 4u);       // every live record
    EXPECT_EQ(t->indexes->next->count(), 2u); // rated above 0: Di and Ed
    EXPECT_EQ(t->indexes->next->key, 2u);
    EXPECT_EQ(text(VRDB_findtable(db, TEAM), 1, NAME), "Blue");
}

TEST_F(Reader, EmptyFileLoadsNothing) {
    EXPECT_EQ(load(image({}), VRDB_LOAD_NEW), VRDB_OK);
    EXPECT_EQ(tablecount(), 0);
    auto bytes = image({});
    bytes[21] ^= 1; // header CRC still compared
    EXPECT_EQ(load(bytes, VRDB_LOAD_NEW), VRDB_ECRC);
}

// Only the third case can show the order: with both signature and version wrong, the signature
// error must win.
TEST_F(Reader, SignatureIsTestedBeforeVersion) {
    struct Case {
        std::uint8_t sig1, v1;
        std::uint32_t rc;
    } cases[] = {{'B', 8, VRDB_OK},
                 {'B', 9, VRDB_EVERSION},
                 {'X', 9, VRDB_ESIGNATURE},
                 {'X', 8, VRDB_ESIGNATURE}};
    for (const Case& c : cases) {
        tdbw::File f;
        f.signature[1] = c.sig1;
        f.version[1] = c.v1;
        EXPECT_EQ(load(tdbw::write(f), VRDB_LOAD_REPLACE), c.rc) << c.sig1 << int(c.v1);
    }
}

// Cuts the image at each length from 0 to one byte short. Replace mode would drop the TEAM table
// loaded first, so its survival shows that a short file is noticed before anything is dropped.
TEST_F(Reader, EveryTruncationFailsAndLeavesTheDatabaseUnchanged) {
    ASSERT_EQ(load(image({teams()}), VRDB_LOAD_NEW), VRDB_OK);
    const auto bytes = image({players(), teams()});
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + n);
        ASSERT_EQ(load(cut, VRDB_LOAD_REPLACE), VRDB_ESHORTREAD) << n;
        ASSERT_EQ(tablecount(), 1);
        ASSERT_EQ(db->tables->name, TEAM);
    }
}

// Any error code will do, since the check that trips first depends on which byte was changed. The
// database starts empty and must stay so.
TEST_F(Reader, EveryFlippedByteIsCaught) {
    const auto bytes = image({players(), teams()});
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto bad = bytes;
        bad[i] ^= 0x10;
        const std::uint32_t rc = load(bad, VRDB_LOAD_REPLACE);
        ASSERT_NE(rc, VRDB_OK) << "byte " << i;
        ASSERT_EQ(tablecount(), 0) << "byte " << i;
    }
}

// The writer's resealing (how the fuzz target gets past the CRCs) leaves a
// sound image as written, padding filled or not, and makes the CRCs of a
// changed image right again.
TEST_F(Reader, ResealedImagesPassTheCrcChecks) {
    tdbw::Table strings(name4("STRS"), {{tdbw::kPacked1, NAME, 32}}, 2);
    strings.plainstrings();
    strings.setstring(strings.add(), NAME, "Lindqvist");
    strings.padfill = 0xAA;
    const auto bytes = image({players(), teams(), strings});
    auto resealed = bytes;
    tdbw::reseal(resealed);
    EXPECT_EQ(resealed, bytes);

    const std::string blue = "Blue";
    // Changing "Blue" to "Glue" keeps the length, so no offset or size moves and only the CRCs go
    // wrong.
    auto at = std::search(resealed.begin(), resealed.end(), blue.begin(), blue.end());
    ASSERT_NE(at, resealed.end());
    *at = 'G';
    EXPECT_EQ(load(resealed, VRDB_LOAD_REPLACE), VRDB_ECRC);
    tdbw::reseal(resealed);
    ASSERT_EQ(load(resealed, VRDB_LOAD_REPLACE), VRDB_OK);
    EXPECT_EQ(text(VRDB_findtable(db, TEAM), 1, NAME), "Glue");
    EXPECT_EQ(text(VRDB_findtable(db, name4("STRS")), 0, NAME), "Lindqvist");

    auto cut = std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 30);
    tdbw::reseal(cut); // stops where the image runs out
    EXPECT_EQ(cut.size(), 30u);
}

TEST_F(Reader, PaddingAfterTheVariableBlockCountsAsZeros) {
    tdbw::Table t(PLAY, {{tdbw::kPacked1, NAME, 32}}, 2);
    t.plainstrings();
    const std::uint16_t s = t.add();
    t.setstring(s, NAME, "Lindqvist");
    // 0xFFFFFFFF is the offset of a record without a string; it reads back as "" below.
    t.set(t.add(), NAME, 0xFFFFFFFF);
    t.varblock.push_back('!');
    t.varblock.push_back('!');
    t.varblock.push_back('!');
    // One length byte and the nine letters of "Lindqvist" make 10, and the three extra bytes make
    // 13. The odd length leaves padding for the writer to fill with 0xAA, which the load has to
    // accept.
    ASSERT_EQ(t.varblock.size(), 13u);
    t.padfill = 0xAA;
    ASSERT_EQ(load(image({t}), VRDB_LOAD_NEW), VRDB_OK);
    VRDB_Table* loaded = VRDB_findtable(db, PLAY);
    EXPECT_EQ(loaded->varsize, 13u);
    EXPECT_EQ(text(loaded, 0, NAME), "Lindqvist");
    EXPECT_EQ(text(loaded, 1, NAME), "");
}

TEST_F(Reader, CodedStringsDecodeThroughTheTree) {
    // The alphabets have 53, 1 and 2 symbols, so the trees range from deep to the smallest
    // possible. Each table stores its alphabet forwards, backwards and its first letter alone; for
    // "ab" that is "ab", "ba" and "a".
    struct Case {
        std::uint32_t type;
        std::string alphabet;
    } cases[] = {{tdbw::kPacked1, "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
                 {tdbw::kPacked2, "x"},
                 {tdbw::kPacked4, "ab"}};
    for (const Case& c : cases) {
        tdbw::Table t(PLAY, {{c.type, NAME, 32}, {tdbw::kUnsigned, NUMB, 8}}, 3);
        t.codedstrings(c.alphabet);
        std::string texts[] = {c.alphabet, std::string(c.alphabet.rbegin(), c.alphabet.rend()),
                               c.alphabet.substr(0, 1)};
        for (const std::string& s : texts)
            t.setstring(t.add(), NAME, s);
        // Replace mode, because each round loads a table of the same name into the same database.
        ASSERT_EQ(load(image({t}), VRDB_LOAD_REPLACE), VRDB_OK) << c.alphabet;
        VRDB_Table* loaded = VRDB_findtable(db, PLAY);
        for (std::uint16_t i = 0; i < 3; ++i)
            EXPECT_EQ(text(loaded, i, NAME), texts[i]);
    }
}

TEST_F(Reader, RecordsNotStoredLoadWithoutStorage) {
    tdbw::Table t = players();
    t.flags = tdbw::kOnDemand | tdbw::kNoRecords;
    // players() has left 5 slots in use, 1 free and a free list starting at slot 2. With no
    // records stored, the header has to describe an empty table, and 0xFFFF ends the free list at
    // once.
    t.slotsinuse = t.freecount = 0;
    t.firstfree = 0xFFFF;
    t.indexes.clear();
    ASSERT_EQ(load(image({t, teams()}), VRDB_LOAD_NEW), VRDB_OK);
    VRDB_Table* loaded = VRDB_findtable(db, PLAY);
    EXPECT_EQ(loaded->capacity, 0);
    EXPECT_EQ(loaded->declaredcapacity, 8);
    EXPECT_EQ(loaded->records, nullptr);
    EXPECT_NE(VRDB_findtable(db, TEAM), nullptr); // the stream stayed in step
    // The value list ends at the entry named VRDB_END. This first insert is what allocates the
    // records, taking the capacity from 0 to the declared 8.
    VRDB_Value v[2] = {{3, 0, NUMB, 1, nullptr}, {0, 0, VRDB_END, 0, nullptr}};
    ASSERT_EQ(VRDB_insertrecord(loaded, v), VRDB_OK);
    EXPECT_EQ(loaded->capacity, 8);
}

TEST_F(Reader, FilterSelectsTablesAndRefusesUnknownNames) {
    const auto bytes = image({players(), teams()});
    const std::uint32_t onlyteams[] = {TEAM, VRDB_END};
    ASSERT_EQ(load(bytes, VRDB_LOAD_NEW, onlyteams), VRDB_OK);
    EXPECT_EQ(tablecount(), 1);
    EXPECT_GE(tdbtest::skips(), 1); // the players were skipped over
    // PLAY is in the file but GONE is not, and one unknown name fails the whole load: the count
    // stays at 1, so the players were not kept either.
    const std::uint32_t missing[] = {PLAY, name4("GONE"), VRDB_END};
    EXPECT_EQ(load(bytes, VRDB_LOAD_NEW, missing), VRDB_ENOTABLE);
    EXPECT_EQ(tablecount(), 1);
}

TEST_F(Reader, ModesTreatExistingTablesAsTheyShould) {
    ASSERT_EQ(load(image({teams()}), VRDB_LOAD_NEW), VRDB_OK);
    EXPECT_EQ(load(image({players(), teams()}), VRDB_LOAD_NEW), VRDB_ETABLEEXISTS);
    EXPECT_EQ(tablecount(), 1); // nothing of the file was kept
    // The mode is examined only when a table is reached, so the same bad mode passes with the
    // empty file on the next line.
    EXPECT_EQ(load(image({teams()}), 4), VRDB_EARG);
    EXPECT_EQ(load(image({}), 4), VRDB_OK); // no table reached

    // Replace with no filter drops every table first.
    ASSERT_EQ(load(image({players()}), VRDB_LOAD_REPLACE), VRDB_OK);
    EXPECT_EQ(tablecount(), 1);
    EXPECT_EQ(db->tables->name, PLAY);

    // Merge adds the live records; refill empties the table first.
    VRDB_Table* t = VRDB_findtable(db, PLAY);
    tdbw::Table big = players(16);
    for (std::uint16_t i = 0; i < 3; ++i)
        big.set(big.add(), NUMB, 30 + i);
    // The numbers 10, 11, 13 and 14 would clash as well, but the lack of room is reported first
    // and the table keeps its 4 records.
    ASSERT_EQ(load(image({big}), VRDB_LOAD_MERGE), VRDB_EFULL); // 7 live, room for 4
    EXPECT_EQ(t->live(), 4u);
    ASSERT_EQ(VRDB_setcapacity(1, PLAY, 16), VRDB_OK);
    EXPECT_EQ(load(image({players()}), VRDB_LOAD_MERGE), VRDB_EDUPLICATE);
    ASSERT_EQ(load(image({players()}), VRDB_LOAD_REFILL), VRDB_OK);
    // The unique index refuses equal numbers: merge players numbered 20.. instead.
    tdbw::Table more = players();
    // Slot 2 gets a number too but stays deleted, so the merge adds 20, 21, 23 and 24 to the four
    // already there, making 8.
    for (std::uint16_t s = 0; s < 5; ++s)
        more.set(s, NUMB, 20 + s);
    ASSERT_EQ(load(image({more}), VRDB_LOAD_MERGE), VRDB_OK);
    EXPECT_EQ(t->live(), 8u);
    EXPECT_EQ(t->indexes->count(), 8u);
    // The same numbers are already in the table, yet no duplicate is reported, because refill
    // empties the records and indexes before it adds.
    ASSERT_EQ(load(image({more}), VRDB_LOAD_REFILL), VRDB_OK);
    EXPECT_EQ(t->live(), 4u);
    EXPECT_EQ(t->indexes->count(), 4u);
    EXPECT_EQ(num(t, 0, NUMB), 20u);
}

TEST_F(Reader, MergeIntoEmptyTableTakesTheFreeList) {
    ASSERT_EQ(load(image({players()}), VRDB_LOAD_NEW), VRDB_OK);
    VRDB_Table* t = VRDB_findtable(db, PLAY);
    // Empties the table by hand while keeping its layout. The indexes have to be cleared along
    // with the counts, or they would still hold entries for the old records.
    for (VRDB_Index* ix = t->indexes; ix; ix = ix->next)
        VRDB_indexclear(ix);
    t->slotsinuse = t->freecount = 0;
    t->firstfree = VRDB_NOSLOT;
    ASSERT_EQ(load(image({players()}), VRDB_LOAD_MERGE), VRDB_OK);
    // The slots arrive as they stood in the file, hole included. Adding the live records one by
    // one would have given 4 slots in use and none free.
    EXPECT_EQ(t->slotsinuse, 5);
    EXPECT_EQ(t->freecount, 1);
    EXPECT_EQ(t->firstfree, 2);
    EXPECT_EQ(t->indexes->count(), 4u);
}

TEST_F(Reader, MergeChecksLayoutAndVariableBlocks) {
    ASSERT_EQ(load(image({teams()}), VRDB_LOAD_NEW), VRDB_OK);
    // Differs from teams() only in the width of CLUB, 8 bits against 16, which is enough to refuse
    // the merge.
    tdbw::Table other(TEAM, {{tdbw::kUnsigned, CLUB, 8}, {tdbw::kText, NAME, 32}}, 4);
    EXPECT_EQ(load(image({other}), VRDB_LOAD_MERGE), VRDB_ELAYOUT);
    tdbw::Table strings(TEAM, {{tdbw::kUnsigned, CLUB, 16}, {tdbw::kText, NAME, 32}}, 4);
    strings.plainstrings();
    // The layout matches this time; the string is there only to make the variable block non-empty,
    // which a merge does not accept.
    strings.addstring(tdbw::kPacked1, "x");
    EXPECT_EQ(load(image({strings}), VRDB_LOAD_MERGE), VRDB_EVARBLOCK);
    EXPECT_EQ(VRDB_findtable(db, TEAM)->live(), 2u);
}

TEST_F(Reader, EqualDirectoryOffsetsReadOnFromThePosition) {
    tdbw::File f;
    f.tables = {teams(), players()};
    // Going back to offset 0 for the second table would read the teams again, so finding the
    // players shows that reading went on from where the first table ended.
    f.offsets = {0, 0};
    ASSERT_EQ(load(tdbw::write(f), VRDB_LOAD_NEW), VRDB_OK);
    EXPECT_EQ(tablecount(), 2);
    EXPECT_EQ(VRDB_findtable(db, PLAY)->live(), 4u);
}

TEST_F(Reader, InconsistentContentUnderValidCrcsIsRefused) {
    // Each damage breaks one rule. Some sit right on the limit: slots in use become 9 with a
    // capacity of 8, index field 5 follows the last valid position 4, and the deleted bit at
    // recordsize * 8 is the first one outside the record. The clash gives Di in slot 3 Ann's
    // number 10.
    struct Case {
        const char* what;
        void (*damage)(tdbw::Table&);
        std::uint32_t rc;
    } cases[] = {
        {"field past record", [](tdbw::Table& t) { t.fields[0].offset = t.recordsize * 8 - 4; },
         VRDB_ESIGNATURE},
        {"wide number", [](tdbw::Table& t) { t.fields[t.field(NUMB)].width = 33; },
         VRDB_ESIGNATURE},
        {"unknown type", [](tdbw::Table& t) { t.fields[0].type = 9; }, VRDB_ESIGNATURE},
        {"unaligned text", [](tdbw::Table& t) { t.fields[t.field(NAME)].offset += 1; },
         VRDB_ESIGNATURE},
        {"record size", [](tdbw::Table& t) { t.recordsize += 2; }, VRDB_ESIGNATURE},
        {"deleted bit in link", [](tdbw::Table& t) { t.deletedbit = 3; }, VRDB_ESIGNATURE},
        {"deleted bit outside", [](tdbw::Table& t) { t.deletedbit = t.recordsize * 8; },
         VRDB_ESIGNATURE},
        {"slots above capacity", [](tdbw::Table& t) { t.slotsinuse = t.capacity + 1; },
         VRDB_ESIGNATURE},
        {"free list too long", [](tdbw::Table& t) { t.freecount = 2; }, VRDB_ESIGNATURE},
        {"free slot live", [](tdbw::Table& t) { t.firstfree = 1; }, VRDB_ESIGNATURE},
        {"index field", [](tdbw::Table& t) { t.indexes[0].keys[0].field = 5; }, VRDB_ESIGNATURE},
        {"index without keys", [](tdbw::Table& t) { t.indexes[0].keys.clear(); }, VRDB_ESIGNATURE},
        {"condition field", [](tdbw::Table& t) { t.indexes[1].condition->left.value = 1234; },
         VRDB_ENOFIELD},
        {"condition kind", [](tdbw::Table& t) { t.indexes[1].condition->right.kind = 5; },
         VRDB_ESIGNATURE},
        {"sub-expression", [](tdbw::Table& t) { t.indexes[1].condition->right.kind = 11; },
         VRDB_ESIGNATURE},
        {"unique clash", [](tdbw::Table& t) { t.set(3, NUMB, 10); }, VRDB_EDUPLICATE},
    };
    for (const Case& c : cases) {
        tdbw::Table t = players();
        c.damage(t);
        // The sound teams() table comes first, so a count of 0 shows that tables read before the
        // bad one are given up as well.
        EXPECT_EQ(load(image({teams(), t}), VRDB_LOAD_REPLACE), c.rc) << c.what;
        EXPECT_EQ(tablecount(), 0) << c.what;
    }
}

TEST_F(Reader, DamagedVariableBlocksAreRefused) {
    // The plain block for "abc" is 4 bytes, so offset 400 and length 200 both point outside it. In
    // the coded cases the first two bytes belong to the tree: 90 is beyond its nodes, and 0 leads
    // back to the start, where decoding would never end.
    struct Case {
        const char* what;
        bool coded;
        void (*damage)(tdbw::Table&);
    } cases[] = {
        {"offset past block", false, [](tdbw::Table& t) { t.set(0, NAME, 400); }},
        {"length past block", false, [](tdbw::Table& t) { t.varblock[0] = 200; }},
        {"tree node outside", true, [](tdbw::Table& t) { t.varblock[0] = 90, t.varblock[1] = 0; }},
        {"tree cycle", true, [](tdbw::Table& t) { t.varblock[0] = 0, t.varblock[1] = 0; }},
    };
    for (const Case& c : cases) {
        tdbw::Table t(PLAY, {{tdbw::kPacked1, NAME, 32}}, 2);
        if (c.coded)
            t.codedstrings("abcdef");
        else
            t.plainstrings();
        t.setstring(t.add(), NAME, "abc");
        c.damage(t);
        // The error comes from the load itself, so strings are checked then and not first when a
        // field is read.
        EXPECT_EQ(load(image({t}), VRDB_LOAD_REPLACE), VRDB_ESIGNATURE) << c.what;
        EXPECT_EQ(tablecount(), 0) << c.what;
    }
}

TEST_F(Reader, MemoryFailuresReportTwoAndLeakNothing) {
    const auto bytes = image({players(), teams()});
    const long before = tdbtest::liveblocks();
    long failures = 0;
    // Lets n allocations succeed before one fails, and raises n until the load gets through, so
    // each allocation in the load takes its turn to fail.
    for (long n = 0;; ++n) {
        tdbtest::failallocsafter(n);
        const std::uint32_t rc = load(bytes, VRDB_LOAD_REPLACE);
        // Switched off right after the load, so that the checks and the next round start with
        // working allocation.
        tdbtest::failallocsafter(-1);
        if (rc == VRDB_OK)
            break;
        ASSERT_EQ(rc, VRDB_ENOMEM) << n;
        ASSERT_EQ(tablecount(), 0);
        ASSERT_EQ(tdbtest::liveblocks(), before) << n;
        // Keeps the loop from running forever if the load never succeeds.
        ASSERT_LT(n, 1000);
        failures = n + 1;
    }
    EXPECT_GT(failures, 5);
    EXPECT_EQ(tablecount(), 2);
}

TEST(ReaderOnHeap, TablesLiveInTheGeneralHeap) {
    // This test does without the fixture, so it sets up heap and engine itself: a fresh 4 MiB
    // heap, then the memory functions, and only then the engine that allocates through them.
    HEAP_shutdown();
    ASSERT_GT(HEAP_init(4 << 20), 0);
    VRDB_setmemfuncs(VRDB_heapmemfuncs());
    VRDB_Config config;
    VRDB_startup(&config);
    ASSERT_EQ(VRDB_init(&config), VRDB_OK);
    // Measured after the engine's own start but before the database is created, so closing must
    // give back the database as well as its tables.
    const std::int32_t before = HEAP_totalfree(0);
    ASSERT_EQ(VRDB_create(3, 0), VRDB_OK);
    tdbtest::setimage(image({players(), teams()}));
    ASSERT_EQ(VRDB_open(3, "heap.tdb", VRDB_LOAD_NEW, tdbtest::memstream()), VRDB_OK);
    EXPECT_LT(HEAP_totalfree(0), before);
    VRDB_Table* t = VRDB_findtable(VRDB_finddb(3), PLAY);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->indexes->count(), 4u);
    EXPECT_EQ(VRDB_close(3), VRDB_OK);
    EXPECT_EQ(HEAP_totalfree(0), before);
    // The engine goes down before its memory functions are detached and the heap is closed, so
    // that whatever it still holds can be returned.
    VRDB_shutdown();
    VRDB_setmemfuncs(nullptr);
    HEAP_shutdown();
}

// With no PLAY table in the database, merge mode creates it from the first one in the file and
// adds the second to it: 4 live records numbered from 10 and 4 from 20 make 8.
TEST_F(Reader, SecondTableOfOneNameMergesIntoTheFirst) {
    tdbw::Table more = players();
    for (std::uint16_t s = 0; s < 5; ++s)
        more.set(s, NUMB, 20 + s);
    ASSERT_EQ(load(image({players(16), more}), VRDB_LOAD_MERGE), VRDB_OK);
    EXPECT_EQ(tablecount(), 1);
    VRDB_Table* t = VRDB_findtable(db, PLAY);
    EXPECT_EQ(t->live(), 8u);
    EXPECT_EQ(t->indexes->count(), 8u);
    EXPECT_EQ(load(image({players(), players()}), VRDB_LOAD_NEW), VRDB_ETABLEEXISTS);
}
