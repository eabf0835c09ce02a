/*
 * Checks how animation banks are linked, bound, searched and refused. Each test describes a bank
 * as a BankSpec, has it written and linked as an object, and then looks records up by name and
 * asks the memory manager for channels. Key-table records get channels that belong to the bank and
 * live in a table beside the image, so tests watch both the entry count and the image's checksum.
 * The fixture holds one linked object at a time, and unloading it is what drops the bank's
 * entries.
 */
#include "animwrite/animwrite.h"
#include "lib/platform/files/crc.h"
#include "lib/zqgl/anim/bank.h"
#include "lib/zqgl/anim/memory_manager.h"
#include "lib/zqgl/dynamic_loader.h"
#include "lib/zqgl/symbol_pool.h"
#include "support/linked_object.h"
#include "support/zqgl_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace ZQGLAnim;
using animwrite::BankSpec;

namespace {

class Banks : public ZqglFixture {
protected:
    void SetUp() override {
        ZqglFixture::SetUp();
        Init(64 * 1024, 0);
    }
    void TearDown() override {
        // The object is unloaded while the animation system is still up, because dropping the bank
        // removes its bound entries.
        object.reset();
        Shutdown();
        ZqglFixture::TearDown();
    }
    const AnimationBank* Load(const BankSpec& spec) {
        // Assigning alone would build the new object before destroying the old one. The reset
        // makes sure the old bank's entries are gone before the new bank is bound.
        object.reset();
        object = std::make_unique<LinkedObject>(animwrite::WriteBank(spec));
        return static_cast<const AnimationBank*>(ARENA_toptr(object->First("AnimationBank")));
    }
    // Goes from name to sorted index to record address. An unknown name gives null instead of
    // indexing the array with -1.
    const std::uint8_t* Record(const AnimationBank* bank, const char* name) {
        const int i = AnimationBank::FindIndex(bank, name);
        return i < 0 ? nullptr : bank->records.get()[i].get();
    }
    std::unique_ptr<LinkedObject> object;
};

animwrite::RecordSpec FloatRecordWithHeader(std::uint16_t header) {
    animwrite::RecordSpec r = animwrite::FloatRecord({0}, {{1}});
    // Keeps the low 8 bits of header, in byte 2 of the record.
    r.bytes[2] = std::uint8_t(header);
    return r;
}

// Three plain records, a key-table record with and without its sub-record,
// and a group over a key table and a plain record.
BankSpec MixedBank() {
    BankSpec spec;
    // Records are numbered 0 to 6 here. Record 2 has no animation name and is reached just as the
    // sub-record of record 3; record 5 is the group over records 4 and 0.
    spec.records = {FloatRecordWithHeader(7),          animwrite::PlainRecord(16, 0),
                    animwrite::EmptyVectorKeyRecord(), animwrite::KeyTableRecord(2),
                    animwrite::KeyTableRecord(-1),     animwrite::GroupRecord({4, 0}),
                    animwrite::EmptyVectorKeyRecord()};
    // The names are deliberately not in sorted order; each keeps its record number while its index
    // comes from the sorted position, so "walk" names record 0 but has index 5.
    spec.animations = {{"walk", 0},  {"skate", 1}, {"idle", 3},
                       {"blend", 5}, {"solo", 4},  {"keys", 6}};
    spec.properties = {{"loop", 9}, {"Zeta", 3}, {"alpha", 4}};
    return spec;
}

} // namespace

TEST_F(Banks, NamesAndPropertiesAreFoundByBinarySearch) {
    const AnimationBank* bank = Load(MixedBank());
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->count, 6);
    // Sorted by unsigned bytes: blend idle keys skate solo walk.
    const struct {
        const char* name;
        int index;
    } names[] = {{"blend", 0}, {"idle", 1}, {"keys", 2}, {"skate", 3},  {"solo", 4},
                 {"walk", 5},  {"run", -1}, {"", -1},    {"walk2", -1}, {"\xff", -1}};
    for (auto n : names)
        EXPECT_EQ(AnimationBank::FindIndex(bank, n.name), n.index) << n.name;

    std::uint16_t key = 0;
    EXPECT_TRUE(PropertyNames::FindKey(bank->properties.get(), "loop", &key));
    EXPECT_EQ(key, 9);
    // Upper-case letters sort before lower-case ones as bytes, so "Zeta" stands ahead of "alpha".
    EXPECT_TRUE(PropertyNames::FindKey(bank->properties.get(), "Zeta", &key));
    EXPECT_EQ(key, 3);
    EXPECT_FALSE(PropertyNames::FindKey(bank->properties.get(), "beta", &key));
    // Without a property table "FPS" is still known, with key 1.
    EXPECT_TRUE(PropertyNames::FindKey(nullptr, "FPS", &key));
    EXPECT_EQ(key, 1);

    const AnimationBank* empty = Load(BankSpec{});
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(AnimationBank::FindIndex(empty, "walk"), -1);
    EXPECT_EQ(AnimationBank::FindIndex(nullptr, "walk"), -1);
}

TEST(PropertyValues, GetByUnsignedKey) {
    // The table is a 4-byte count followed by 8-byte entries, with a 2-byte key at offset 0 and a
    // 4-byte value at offset 4 of each. Three entries therefore need 28 bytes, and alignas keeps
    // the words aligned for the cast below.
    alignas(4) std::uint8_t table[4 + 3 * 8] = {};
    const std::uint32_t count = 3;
    std::memcpy(table, &count, 4);
    // Keys must ascend as unsigned numbers. Read as signed, 0xFFFE would be -2 and sort before 1,
    // and the search would miss it.
    const std::uint16_t keys[3] = {1, 0x7FFF, 0xFFFE};
    const std::int32_t values[3] = {30, -5, 77};
    for (int i = 0; i < 3; ++i) {
        std::memcpy(table + 4 + 8 * i, &keys[i], 2);
        std::memcpy(table + 8 + 8 * i, &values[i], 4);
    }
    const auto* t = reinterpret_cast<const PropertyValues*>(table);
    std::int32_t v = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(PropertyValues::Get(t, keys[i], &v));
        EXPECT_EQ(v, values[i]);
    }
    EXPECT_FALSE(PropertyValues::Get(t, 2, &v));
    EXPECT_FALSE(PropertyValues::Get(nullptr, 1, &v));
}

TEST_F(Banks, KeyTableRecordsGiveTheSameChannelEachTimeAndLeaveTheImageAlone) {
    // Link with the bank type away, checksum the linked image, then bind.
    ZQGL::GetObjectTypeRegistry().Unregister("AnimationBank");
    const AnimationBank* bank = Load(MixedBank());
    const std::uint32_t crc = CRC32_compute(object->image(), object->size());
    EXPECT_EQ(BoundEntryCount(), 0u);
    EXPECT_EQ(AnimationBank::FindIndex(bank, "idle"), -1); // never checked, never searched
    ZQGL::GetObjectTypeRegistry().Register("AnimationBank", BindAnimationBank, DropAnimationBank);
    // Runs the handler registered just above on the bank that is already linked. An equal checksum
    // afterwards shows that binding keeps its results outside the image.
    object->loader().ConstructObjects();
    EXPECT_EQ(CRC32_compute(object->image(), object->size()), crc);

    MemoryManager* m = GetMemoryManager();
    const std::uint8_t* idle = Record(bank, "idle"); // kind 22 with a sub-record
    Channel* c = m->CreateChannel(idle);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Kind(), 22);
    EXPECT_EQ(c->GetData(), idle);
    m->DestroyChannel(c); // it belongs to the bank
    // Getting the same pointer again proves that DestroyChannel left the bank's channel in place.
    EXPECT_EQ(m->CreateChannel(idle), c);
    EXPECT_EQ(c->GetData(), idle);

    // Bytes 16 to 19 of the kind-22 record hold the sub-record's address as a 32-bit arena value,
    // so it must go through ARENA_toptr before it can be compared with a pointer.
    std::uint32_t subWord;
    std::memcpy(&subWord, idle + 16, 4);
    Channel* sub = FindBoundChannel(ARENA_toptr(subWord));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->Kind(), 23);
    EXPECT_EQ(sub->GetData(), ARENA_toptr(subWord));

    // A group's children are bound too; the kind-23 record it names is.
    Channel* keys = m->CreateChannel(Record(bank, "keys"));
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->Kind(), 23);
    EXPECT_NE(FindBoundChannel(Record(bank, "solo")), nullptr);
    // Records: idle, its sub-record, solo, keys.
    EXPECT_EQ(BoundEntryCount(), 4u);
    // The group itself (kind 15) is not among the four bound entries; just its key-table child is.
    EXPECT_EQ(m->CreateChannel(Record(bank, "blend"))->Kind(), 15);

    // Unloading the object drops the bank's entries: the address is reused.
    object.reset();
    EXPECT_EQ(BoundEntryCount(), 0u);
}

TEST_F(Banks, BadBanksAndRecordsAreRefusedWithoutReadingOutsideTheImage) {
    struct Case {
        const char* what;
        // Changes a fresh copy of the mixed bank, so one case cannot affect the next.
        std::function<void(BankSpec&)> damage;
        const char* report;
    };
    const Case cases[] = {
        {"negative count", [](BankSpec& s) { s.countField = -1; }, "bad animation count"},
        {"count beyond the arrays", [](BankSpec& s) { s.countField = 100000; },
         "lies outside its object"},
        {"a composite kind", [](BankSpec& s) { s.records[1] = animwrite::PlainRecord(5, 0); },
         "1 animation(s) refused"},
        {"an unknown kind", [](BankSpec& s) { s.records[1] = animwrite::PlainRecord(24, 0); },
         "1 animation(s) refused"},
        {"a group that holds itself",
         [](BankSpec& s) {
             // Record 5 names itself as its first child, so a check that followed children without
             // a limit would never end.
             s.records[5] = animwrite::GroupRecord({5, 0});
         },
         "1 animation(s) refused"},
        {"a group chain 40 deep",
         [](BankSpec& s) {
             // The bank has 7 records, so the chain takes numbers 7 to 46, each group naming the
             // next and the last one naming record 0. There is no loop in it: depth alone must
             // cause the refusal.
             const int first = int(s.records.size());
             for (int i = 0; i < 40; ++i)
                 s.records.push_back(animwrite::GroupRecord({i == 39 ? 0 : first + i + 1}));
             s.records[5] = animwrite::GroupRecord({first});
         },
         "animation(s) refused"},
        {"a group whose child list runs out of the image",
         [](BankSpec& s) {
             // Kind 15 is a group; the two bytes set to 0xFF make its child list claim more than
             // the image holds.
             s.records[5] = animwrite::PlainRecord(15, 0, 8);
             s.records[5].bytes[8] = 0xFF;
             s.records[5].bytes[9] = 0xFF;
         },
         "1 animation(s) refused"},
    };
    for (const Case& c : cases) {
        // Printed text piles up, so a report from an earlier case could otherwise satisfy the
        // search below.
        ClearPrinted();
        BankSpec spec = MixedBank();
        c.damage(spec);
        const AnimationBank* bank = Load(spec);
        ASSERT_NE(bank, nullptr) << c.what;
        EXPECT_NE(Printed().find(c.report), std::string::npos) << c.what << ": " << Printed();
        // Set in the first two cases, where the bank as a whole is refused and even a good name is
        // not found.
        if (spec.countField) {
            EXPECT_EQ(AnimationBank::FindIndex(bank, "walk"), -1) << c.what;
        } else {
            // The bank stays searchable; the refused record plays nothing.
            const std::uint8_t* bad = Record(bank, c.what[2] == 'g' ? "blend" : "skate");
            ASSERT_NE(bad, nullptr) << c.what;
            EXPECT_EQ(GetMemoryManager()->CreateChannel(bad), nullptr) << c.what;
            // A sound record in the same bank must still play, so the refusal is per record.
            EXPECT_NE(GetMemoryManager()->CreateChannel(Record(bank, "idle")), nullptr) << c.what;
        }
    }
}
