/*
 * Exercises a hash table from names to 32-bit addresses, through growth, removal and its memory
 * hooks, then the type registry, the record size check and the message level. The pool makes its
 * table at the first Add, so a default capacity or an allocation hook must be set before that to
 * count. The pool belongs to the fixture, but the hooks, the registry and the default capacity are
 * global.
 */
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/symbol_pool.h"
#include "support/zqgl_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace ZQGL;

namespace {

struct Allocation {
    std::size_t size;
    std::string tag;
};
class SymbolPoolTest : public ZqglFixture {
protected:
    SymbolPool pool;
    void TearDown() override {
        // Some tests have already called Destroy by now, so it must accept a pool without a table.
        pool.Destroy();
        ZqglFixture::TearDown();
    }
    // Two distinct names with the same home slot in a table of `capacity`.
    static std::pair<std::string, std::string> Colliding(std::uint32_t capacity) {
        // The partner is searched upwards from "name1" with the real hash. The capacity passed
        // must be the one the table will have, or the pair may not collide there.
        std::string first = "name0";
        for (int i = 1;; ++i) {
            std::string other = "name" + std::to_string(i);
            if (HashSymbolName(other.c_str()) % capacity ==
                HashSymbolName(first.c_str()) % capacity)
                return {first, other};
        }
    }
};

TEST_F(SymbolPoolTest, HashIsTheShiftXorOverSignedBytes) {
    EXPECT_EQ(HashSymbolName(""), 0u);
    EXPECT_EQ(HashSymbolName("a"), 0x61u);
    // These values fit h ^ (h << 5) ^ c for each byte c: 0x61 << 5 is 0xC20, and xor with 0x61 and
    // 0x62 gives 0xC23.
    EXPECT_EQ(HashSymbolName("ab"), 0xC23u);
    EXPECT_EQ(HashSymbolName("gViewMatrix"), 0xD3E94011u);
    // A byte above 0x7f counts as negative.
    EXPECT_EQ(HashSymbolName("\xff"), 0xFFFFFFFFu);
    EXPECT_EQ(HashSymbolName("a\x80"), 0xFFFFF3C1u);
}

TEST_F(SymbolPoolTest, FindsWhatWasAddedAndForgetsWhatWasRemoved) {
    // Starts true so that the false below must have been written by Find.
    bool found = true;
    EXPECT_EQ(pool.Find("x", found), 0u);
    EXPECT_FALSE(found); // no table yet
    const char* stored = pool.Add("gViewMatrix", 0x1234);
    ASSERT_NE(stored, nullptr);
    EXPECT_STREQ(stored, "gViewMatrix");
    EXPECT_EQ(pool.Capacity(), 256u);
    EXPECT_EQ(pool.Find("gViewMatrix", found), 0x1234u);
    EXPECT_TRUE(found);
    EXPECT_EQ(pool.Find("gViewMatri", found), 0u);
    EXPECT_FALSE(found);
    pool.Remove("absent");
    pool.Remove("gViewMatrix");
    EXPECT_EQ(pool.Count(), 0u);
    pool.Find("gViewMatrix", found);
    EXPECT_FALSE(found);
}

TEST_F(SymbolPoolTest, TheThousandAndTwentyFourthNameDoublesTheTable) {
    SymbolPool::SetDefaultCapacity(1024);
    for (std::uint32_t i = 0; i < 1023; ++i)
        pool.Add(("sym" + std::to_string(i)).c_str(), 100 + i);
    EXPECT_EQ(pool.Capacity(), 1024u);
    // 1023 names leave one of the 1024 slots free. The add that would take the last one doubles
    // the table, and the lookups below check that every name kept its address.
    pool.Add("sym1023", 100 + 1023);
    EXPECT_EQ(pool.Capacity(), 2048u);
    EXPECT_EQ(pool.Count(), 1024u);
    for (std::uint32_t i = 0; i < 1024; ++i) {
        bool found = false;
        EXPECT_EQ(pool.Find(("sym" + std::to_string(i)).c_str(), found), 100 + i);
        EXPECT_TRUE(found);
    }
}

TEST_F(SymbolPoolTest, ASearchDoesNotStopAtTheHoleOfARemovedName) {
    SymbolPool::SetDefaultCapacity(8);
    auto [first, second] = Colliding(8);
    pool.Add(first.c_str(), 1);
    pool.Add(second.c_str(), 2);
    // This empties the home slot of both names, while the second lies further along the probe
    // path.
    pool.Remove(first.c_str());
    bool found = false;
    EXPECT_EQ(pool.Find(second.c_str(), found), 2u);
    EXPECT_TRUE(found);
}

TEST_F(SymbolPoolTest, DuplicatesAreHeldAndFoundInProbeOrder) {
    pool.Add("dup", 1);
    pool.Add("dup", 2);
    EXPECT_EQ(pool.Count(), 2u);
    bool found = false;
    EXPECT_EQ(pool.Find("dup", found), 1u);
    // One Remove takes out one entry, the first in probe order, which uncovers the second.
    pool.Remove("dup");
    EXPECT_EQ(pool.Find("dup", found), 2u);
    EXPECT_TRUE(found);
}

TEST_F(SymbolPoolTest, ClearKeepsTheTableDestroyFreesIt) {
    pool.Add("a", 1);
    pool.Add("b", 2);
    pool.Clear();
    EXPECT_EQ(pool.Count(), 0u);
    EXPECT_EQ(pool.Capacity(), 256u);
    bool found = true;
    pool.Find("a", found);
    EXPECT_FALSE(found);
    pool.Destroy();
    EXPECT_EQ(pool.Capacity(), 0u);
    SymbolPool::SetDefaultCapacity(16);
    pool.Add("a", 1); // a new table takes the default of the moment
    EXPECT_EQ(pool.Capacity(), 16u);
}

// Entries are one block each: the 4-byte address and the name with its zero.
std::vector<Allocation> gSeen;
void* SeeingAlloc(std::size_t size, const char* tag) noexcept {
    // A null tag is stored as an empty text, since a std::string cannot be built from null.
    gSeen.push_back({size, tag ? tag : ""});
    return std::malloc(size);
}
void SeeingFree(void* memory, std::size_t) {
    std::free(memory);
}

TEST_F(SymbolPoolTest, EntriesAndTableGoThroughTheHostHooksWithTheirTags) {
    gSeen.clear();
    SetAllocFunction(SeeingAlloc);
    SetFreeFunction(SeeingFree);
    pool.Add("abc", 7);
    // Destroy must run while SeeingFree is still set, so that the blocks from malloc go back
    // through free.
    pool.Destroy();
    SetAllocFunction(nullptr);
    SetFreeFunction(nullptr);
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].tag, "ZQGL::SymbolPool::mpSymbolTable");
    EXPECT_EQ(gSeen[1].tag, "ZQGL::SymbolEntry");
    EXPECT_EQ(gSeen[1].size, 4u + 3 + 1);
}

bool CtorA(Addr32, std::uint32_t, DynamicLoader*, const char*) {
    return true;
}
bool CtorB(Addr32, std::uint32_t, DynamicLoader*, const char*) {
    return true;
}
void Dtor(Addr32) {}

TEST_F(SymbolPoolTest, ARegistryKeepsBothRegistrationsOfAType) {
    ObjectTypeRegistry& registry = GetObjectTypeRegistry();
    EXPECT_EQ(registry.FindConstructor("Model"), nullptr);
    registry.Register("Model", CtorA, Dtor);
    registry.Register("Model", CtorB, nullptr);
    // The oldest registration answers first, and Unregister drops it with its constructor and
    // destructor together.
    EXPECT_EQ(registry.FindConstructor("Model"), CtorA);
    EXPECT_EQ(registry.FindDestructor("Model"), Dtor);
    registry.Unregister("Model");
    EXPECT_EQ(registry.FindConstructor("Model"), CtorB);
    EXPECT_EQ(registry.FindDestructor("Model"), nullptr);
    registry.Unregister("Model");
    EXPECT_EQ(registry.FindConstructor("Model"), nullptr);
}

TEST_F(SymbolPoolTest, ARecordCoversItsTypeOnlyWithEnoughBytes) {
    EXPECT_TRUE(CoversRecord("Ctor", "m", 12, 12));
    EXPECT_TRUE(CoversRecord("Ctor", "m", 13, 12));
    EXPECT_EQ(Printed(), "");
    EXPECT_FALSE(CoversRecord("Ctor", "m", 11, 12));
    EXPECT_FALSE(CoversRecord("Ctor", "z", 0, 1));
    EXPECT_EQ(Printed(), "Ctor - m: a record of 11 bytes, 12 needed\n"
                         "Ctor - z: a record of 0 bytes, 1 needed\n");
}

} // namespace

namespace {

TEST_F(ZqglFixture, MessagesAboveTheLevelAreSuppressed) {
    // The result is the number of characters printed, 4 for "a 1" and its newline, and 0 when
    // suppressed.
    EXPECT_EQ(Printf(0, "a %d\n", 1), 4);
    EXPECT_EQ(Printf(1, "b\n"), 0);
    SetMessageLevel(1);
    EXPECT_EQ(Printf(1, "c\n"), 2);
    EXPECT_EQ(Printed(), "a 1\nc\n");
}

} // namespace
