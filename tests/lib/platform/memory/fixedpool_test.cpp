/*
 * Exercises pools of equal-sized blocks that are carved from the heap, grow by extra chunks and
 * are linked in a registry. Each test starts from a freshly initialised memory system with a 4 MiB
 * heap and an empty registry, then reads the pool's counters, its links and the heap's own block
 * records to see what an operation did. The memory system is global, so the fixture resets it on
 * both sides of a test.
 */
#include "lib/platform/memory/fixedpool.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {

using Bytes = std::uint8_t*;

class FixedPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        MEM_reset();
        HEAP_setpassthrough(false);
        // The size has to be set before MEM_init, which creates the heap. TearDown puts the
        // default back for tests that run later in the same program.
        MEM_setheapsize(4 << 20);
        ASSERT_TRUE(MEM_init());
        MEM_setuppools(0);
        FIXEDPOOLS_init(&registry);
    }
    void TearDown() override {
        MEM_reset();
        MEM_setheapsize(HEAP_DEFAULTSIZE);
    }
    FixedPools registry;
};

TEST_F(FixedPoolTest, RenderPoolGrowsByAQuarterAfter900) {
    FixedPool* pool = FIXEDPOOLS_create(&registry, 16, 900, "RenderObjFastModelPool", 0);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->flags, FIXEDPOOL_GROW | FIXEDPOOL_CLEAR);
    // The first 900 blocks lie in the same heap block as the pool's header, which is why
    // pool->chunk is still null until the pool grows.
    EXPECT_EQ(HEAP_blocksize(pool), static_cast<std::int32_t>(sizeof(FixedPool) + 16 * 900));
    auto* first = static_cast<Bytes>(FIXEDPOOL_alloc(pool));
    for (int i = 1; i < 900; ++i)
        ASSERT_EQ(FIXEDPOOL_alloc(pool), first + 16 * i) << i; // address order, one chunk
    EXPECT_EQ(pool->total, 900);
    EXPECT_EQ(pool->chunk, nullptr);
    void* grown = FIXEDPOOL_alloc(pool);
    ASSERT_NE(grown, nullptr);
    // 900 / 4 + 1 = 226 blocks are added, giving 1126.
    EXPECT_EQ(pool->total, 1126);
    ASSERT_NE(pool->chunk, nullptr);
    EXPECT_EQ(grown, pool->chunk + 1);
    EXPECT_EQ(pool->inuse, 901);
    // One of the 226 new blocks is already taken, so 225 more use up the chunk. The next request
    // adds 226 again, to 1352: the step comes from the initial count, not from the current total.
    for (int i = 0; i < 225; ++i)
        ASSERT_NE(FIXEDPOOL_alloc(pool), nullptr);
    EXPECT_EQ(pool->total, 1126);
    EXPECT_NE(FIXEDPOOL_alloc(pool), nullptr);
    EXPECT_EQ(pool->total, 1352);
}

TEST_F(FixedPoolTest, FreedBlockComesBackFirstAndZeroed) {
    FixedPool* pool = FIXEDPOOLS_create(&registry, 16, 4, "p", 0);
    auto* a = static_cast<Bytes>(FIXEDPOOL_alloc(pool));
    auto* b = static_cast<Bytes>(FIXEDPOOL_alloc(pool));
    std::memset(a, 0xEE, 16);
    std::memset(b, 0xEE, 16);
    FIXEDPOOL_free(pool, a);
    // The last block freed is handed out first. All 16 bytes must read zero, including those at
    // the front that are used for the free link while a block is unused.
    auto* again = static_cast<Bytes>(FIXEDPOOL_alloc(pool));
    EXPECT_EQ(again, a);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(again[i], 0) << i;
}

TEST_F(FixedPoolTest, HighWaterMarkStays) {
    FixedPool* pool = FIXEDPOOLS_create(&registry, 8, 10, "p", 0);
    std::vector<void*> held;
    for (int i = 0; i < 7; ++i)
        held.push_back(FIXEDPOOL_alloc(pool));
    for (void* p : held)
        FIXEDPOOL_free(pool, p);
    FIXEDPOOL_alloc(pool);
    EXPECT_EQ(pool->inuse, 1);
    EXPECT_EQ(pool->maxinuse, 7);
}

TEST_F(FixedPoolTest, WithoutGrowthAnEmptyPoolSaysNo) {
    FixedPool* pool = FIXEDPOOLS_create(&registry, 10, 3, "p", 0);
    EXPECT_EQ(pool->size, 12); // rounded to a multiple of 4
    // The flag is cleared after creation, so growth has to be decided when a request finds the
    // pool empty.
    pool->flags &= ~FIXEDPOOL_GROW;
    std::set<void*> seen;
    for (int i = 0; i < 3; ++i)
        seen.insert(FIXEDPOOL_alloc(pool));
    // A set drops duplicates, so three entries prove three different blocks, none of them null
    // followed by another null.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(FIXEDPOOL_alloc(pool), nullptr);
    EXPECT_EQ(pool->total, 3);
}

TEST_F(FixedPoolTest, ChunksCarryTheAllocationFlags) {
    FixedPool* pool = FIXEDPOOLS_create(&registry, 16, 2, "p", MP_MODELS);
    EXPECT_EQ(HEAP_blockflags(pool) & HEAP_IDMASK, unsigned{MP_MODELS});
    // Two blocks fit the initial allocation; the third forces the growth chunk whose flags are
    // checked next.
    for (int i = 0; i < 3; ++i)
        FIXEDPOOL_alloc(pool);
    EXPECT_EQ(HEAP_blockflags(pool->chunk) & HEAP_IDMASK, unsigned{MP_MODELS});
    MEM_releasepools(0); // the pool's memory goes with its memory pool
    EXPECT_EQ(HEAP_blockflags(pool), 0u);
}

TEST_F(FixedPoolTest, RegistryDestroyFreesEveryChunk) {
    const std::int32_t total = HEAP_totalfree(0);
    FixedPool* a = FIXEDPOOLS_create(&registry, 16, 8, "a", 0);
    FixedPool* b = FIXEDPOOLS_create(&registry, 32, 8, "b", 0);
    // The registry is a ring through its sentinel, with new pools appended at the end. An empty
    // registry has a sentinel that points to itself.
    EXPECT_EQ(registry.sentinel.next, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, &registry.sentinel);
    EXPECT_EQ(registry.sentinel.prev, b);
    for (int i = 0; i < 20; ++i) { // two growth chunks each
        FIXEDPOOL_alloc(a);
        FIXEDPOOL_alloc(b);
    }
    FIXEDPOOLS_destroy(&registry);
    EXPECT_EQ(registry.active, 0u);
    EXPECT_EQ(registry.sentinel.next, &registry.sentinel);
    EXPECT_EQ(HEAP_totalfree(0), total);

    // Destroying the registry leaves it inactive, yet pools can still be created through it. No
    // registry owns such a pool, so it has to be freed by hand.
    FixedPool* late = FIXEDPOOLS_create(&registry, 16, 2, "late", 0);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(registry.sentinel.next, &registry.sentinel); // inactive: not listed
    MEM_delete(late);
}

TEST_F(FixedPoolTest, RejectsUnusableSizes) {
    EXPECT_EQ(FIXEDPOOLS_create(&registry, 0, 10, "p", 0), nullptr);
    EXPECT_EQ(FIXEDPOOLS_create(&registry, 16, -1, "p", 0), nullptr);
    // 2^20 bytes times 2^12 blocks is 2^32, which wraps to 0 in 32 bits and would look like a tiny
    // request.
    EXPECT_EQ(FIXEDPOOLS_create(&registry, 1 << 20, 1 << 12, "p", 0), nullptr);
    EXPECT_EQ(registry.sentinel.next, &registry.sentinel);
    EXPECT_EQ(FIXEDPOOLS_create(&registry, 1, 1, "p", 0)->size,
              static_cast<std::int32_t>(sizeof(void*))); // room for the free link
}

} // namespace
