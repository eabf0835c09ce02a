/*
 * Tests the heap's layout, placement, merging, refusal of bad requests and its pass-through mode.
 * Most tests use a private 64 KiB heap laid over arena memory, whose starting figure, initial, is
 * the yardstick: once everything is freed there must again be one free block of that size. Others
 * use the shared heap 0, which is set up and shut down within each test. Random workloads come
 * from fixed seeds, so a failure repeats. Pass-through and cross-checking are global switches and
 * have to be reset for the tests that follow.
 */
#include "lib/platform/memory/arena.h"
#include "lib/platform/memory/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#ifdef HOCKEY_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

using Bytes = std::uint8_t*;

// A heap of known placement in a slot of its own: default alignment 16, large
// alignment 128, no lock.
class HeapTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kId = 40;
    static constexpr std::int32_t kSize = 64 * 1024;

    void SetUp() override {
        // Heap 0 is shut down before the mode is changed, so a test starts without blocks left
        // from an earlier one.
        HEAP_shutdown();
        HEAP_setpassthrough(false);
        base = static_cast<Bytes>(ARENA_take(kSize));
        ASSERT_NE(base, nullptr);
        initial = HEAP_create(kId, "test", base, kSize, 16, 128, 0, false, false, false);
    }
    void TearDown() override {
        // The heap goes before its memory is returned to the arena, since its record and block
        // headers lie inside that memory. Blocks that a test leaves allocated vanish with it.
        HEAP_destroy(kId);
        ARENA_give(base, kSize);
    }
    static Bytes alloc(std::int32_t size, std::uint32_t flags = 0) {
        return static_cast<Bytes>(HEAP_alloc("test", size, kId | flags));
    }
    // Where the first block's data lies and where the HIGH sentinel sits.
    Bytes firstdata() const { return base + 256; }
    // The HIGH sentinel takes the last 48 bytes, so blocks placed at the top have to end at or
    // below this address.
    Bytes high() const { return base + kSize - 48; }

    Bytes base = nullptr;
    std::int32_t initial = 0;
};

// The first header sits at offset 240 and its data at 256, so the free block measures 65536 - 48 -
// 240 = 65248 bytes. The total leaves out the block's 16-byte header and is 65232.
TEST_F(HeapTest, CreateLaysOutOneFreeBlockBetweenTheSentinels) {
    // First block header at the first multiple of 128 past base + 172, less 16.
    EXPECT_EQ(initial, kSize - 48 - 240);
    EXPECT_EQ(HEAP_largestfree(kId), initial);
    EXPECT_EQ(HEAP_totalfree(kId), initial - 16);
    EXPECT_EQ(HEAP_freecount(kId), 1);
    EXPECT_EQ(alloc(100), firstdata());
}

TEST_F(HeapTest, CreateRefusesBadArguments) {
    // This memory is valid, so each call using it fails for one reason alone: a slot already
    // taken, an alignment of 12, or 200 bytes being too few. The last call passes memory that did
    // not come from the arena.
    Bytes other = static_cast<Bytes>(ARENA_take(4096));
    ASSERT_NE(other, nullptr);
    static char outside[4096];
    EXPECT_EQ(HEAP_create(kId, "taken", other, 4096, 16, 128, 0, false, false, false), 0);
    EXPECT_EQ(HEAP_create(41, "notpow2", other, 4096, 12, 128, 0, false, false, false), 0);
    EXPECT_EQ(HEAP_create(41, "tiny", other, 200, 16, 128, 0, false, false, false), 0);
    EXPECT_EQ(HEAP_create(41, "outside", outside, 4096, 16, 128, 0, false, false, false), 0);
    EXPECT_FALSE(HEAP_exists(41));
    ARENA_give(other, 4096);
}

TEST_F(HeapTest, SizeZeroGetsEightBytesOfRoom) {
    Bytes p = alloc(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(HEAP_blocksize(p), 0);
    Bytes q = alloc(1);
    // The size is reported as 0, but the next block starts at least 24 bytes on: 8 of room and the
    // 16-byte header of the next block.
    EXPECT_GE(q - p, 8 + 16);
}

TEST_F(HeapTest, BlocksizeReportsTheSizeAsked) {
    Bytes p = alloc(37);
    EXPECT_EQ(HEAP_blocksize(p), 37);
    EXPECT_EQ(HEAP_blockflags(p), kId);
    Bytes q = alloc(5, HEAP_TOP | HEAP_LARGEALIGN);
    // The stored flags keep the placement bits together with the id, so callers that want the id
    // alone have to mask with HEAP_IDMASK.
    EXPECT_EQ(HEAP_blockflags(q), kId | HEAP_TOP | HEAP_LARGEALIGN);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(q) % 128, 0u);
}

TEST_F(HeapTest, TopPlacementTwiceStacksDownFromTheTop) {
    Bytes first = alloc(100, HEAP_TOP);
    Bytes second = alloc(100, HEAP_TOP);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_LE(first + 100, high());
    // The data is aligned to 16, so less than 16 bytes may be lost below the sentinel. With 100
    // bytes the block starts at offset 65376 and ends 12 bytes short of the sentinel at 65488.
    EXPECT_GT(first + 100 + 16, high());
    EXPECT_LT(second, first);
    // The first block's header begins 16 bytes before its data, and the second block has to end
    // below that. The gap may reach at most 31 bytes.
    EXPECT_LE(second + 100, first - 16);
    EXPECT_GT(second + 100 + 32, first - 16);
    // The bottom stays free for ordinary allocations.
    EXPECT_EQ(alloc(100), firstdata());
}

TEST_F(HeapTest, MergesThreeNeighboursInAnyOrder) {
    const int orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& order : orders) {
        SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
        Bytes blocks[3] = {alloc(100), alloc(200), alloc(60)};
        Bytes guard = alloc(40); // keeps the three apart from the free tail
        ASSERT_NE(guard, nullptr);
        for (int i : order)
            EXPECT_TRUE(HEAP_free(blocks[i]));
        // Two free blocks are left: the merged run and the tail behind the guard. A missed merge
        // on either side would give three or more.
        EXPECT_EQ(HEAP_freecount(kId), 2);
        // The merged block is exactly the room the three took: first fit of
        // the largest size that fits lands back on the first.
        const std::int32_t room = static_cast<std::int32_t>(guard - blocks[0]) - 16 - 15;
        Bytes again = alloc(room);
        EXPECT_EQ(again, blocks[0]);
        // Back to one free block: the run has been used up, and the slack of up to 15 bytes is not
        // split off as a free block of its own.
        EXPECT_EQ(HEAP_freecount(kId), 1);
        EXPECT_TRUE(HEAP_free(again));
        EXPECT_TRUE(HEAP_free(guard));
        // Each order has to leave the heap as it was at the start, since the next pass expects its
        // blocks at the same places.
        EXPECT_EQ(HEAP_largestfree(kId), initial);
    }
}

TEST_F(HeapTest, AlignmentWithOffset) {
    for (std::uint32_t flags : {0u, std::uint32_t{HEAP_TOP}}) {
        for (int i = 0; i < 4; ++i) {
            auto* p = static_cast<Bytes>(HEAP_allocate("test", 50 + i, 128, 16, kId | flags));
            ASSERT_NE(p, nullptr);
            // The alignment applies to the address p + 16 and not to p itself, so p lies 112 bytes
            // past a multiple of 128. That suits a caller who puts a 16-byte prefix in front of
            // aligned data.
            EXPECT_EQ((reinterpret_cast<std::uintptr_t>(p) + 16) % 128, 0u);
            std::memset(p, 0xAB, 50 + i);
        }
    }
}

// Aligned blocks leave gaps in front of them; freeing must give the gaps
// back, also behind the LOW sentinel, or the bottom creeps upwards.
TEST_F(HeapTest, AlignmentGapsAreReclaimed) {
    // With offset 0 the first data address already fits; with offset 16 the block moves up by 112
    // bytes and leaves a gap right behind the LOW sentinel.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(HEAP_free(HEAP_allocate("test", 40, 128, 16 * (i % 2), kId)));
    EXPECT_EQ(alloc(100), firstdata());
    // This block stays allocated, so in the second loop the gaps follow a block in use instead of
    // the sentinel.
    Bytes next = alloc(8);
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(HEAP_free(HEAP_allocate("test", 40, 256, 16 * (i % 2), kId)));
    // Eight bytes take 16 after rounding, plus the 16-byte header, so the next block belongs
    // exactly 32 bytes further on.
    EXPECT_EQ(alloc(8), next + 32);
    EXPECT_EQ(HEAP_freecount(kId), 1);
}

TEST_F(HeapTest, RejectsUnusableRequests) {
    EXPECT_EQ(alloc(-1), nullptr);
    EXPECT_EQ(HEAP_allocate("test", 8, 24, 0, kId), nullptr); // not a power of two
    EXPECT_EQ(HEAP_allocate("test", 8, 16, 2, kId), nullptr); // would misalign the header
    EXPECT_EQ(alloc(kSize), nullptr);
    // Adding a header or rounding up this size would overflow a signed 32-bit integer, so the
    // request has to be refused before such arithmetic can wrap.
    EXPECT_EQ(alloc(0x7FFFFFFF), nullptr);
    EXPECT_EQ(HEAP_alloc("test", 8, 41), nullptr); // empty slot
    // A refused request must leave no trace: the single free block still has its full size.
    EXPECT_EQ(HEAP_largestfree(kId), initial);
}

TEST_F(HeapTest, LargestTakesTheBiggestFreeBlock) {
    Bytes a = alloc(300);
    Bytes keep1 = alloc(16);
    Bytes b = alloc(1000);
    Bytes keep2 = alloc(16);
    ASSERT_NE(keep1, nullptr);
    ASSERT_NE(keep2, nullptr);
    HEAP_free(a);
    HEAP_free(b);
    // The tail is the biggest of the three free blocks.
    Bytes p = alloc(10, HEAP_LARGEST);
    EXPECT_GT(p, keep2);
    HEAP_free(p);
    // Takes 63248 bytes of the tail and leaves under 600 there, so the run freed from b, with room
    // for 1000, is now the largest. The block from a is first in memory but smaller, which
    // separates this placement from first fit.
    Bytes tail = alloc(initial - 2000);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(alloc(10, HEAP_LARGEST), b);
}

// A fixed mixed workload: sizes, alignments, offsets and placements; frees in
// a shuffled order.
TEST_F(HeapTest, TotalsAfterFreeingEverything) {
    std::uint32_t seed = 12345;
    // A small generator with 15-bit results, used instead of rand so that the sequence does not
    // depend on the C library.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    std::vector<Bytes> live;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 120; ++i) {
            const std::uint32_t flags = (next() % 3 == 0 ? HEAP_TOP : 0u) |
                                        (next() % 5 == 0 ? HEAP_LARGEALIGN : 0u) |
                                        (next() % 11 == 0 ? HEAP_LARGEST : 0u);
            const std::int32_t alignment = next() % 4 == 0 ? 64 : 0;
            // Offsets are multiples of 4, as an offset of 2 would be refused. They are drawn only
            // with an explicit alignment.
            const std::int32_t offset = alignment ? 4 * (next() % 8) : 0;
            auto* p = static_cast<Bytes>(
                HEAP_allocate("test", next() % 300, alignment, offset, kId | flags));
            // A full heap is not an error here: a null result is simply not recorded, and the
            // frees make room again.
            if (p)
                live.push_back(p);
            if (!live.empty() && next() % 3 == 0) {
                const std::size_t k = next() % live.size();
                EXPECT_TRUE(HEAP_free(live[k]));
                live.erase(live.begin() + k);
            }
        }
    }
    while (!live.empty()) {
        const std::size_t k = next() % live.size();
        EXPECT_TRUE(HEAP_free(live[k]));
        live.erase(live.begin() + k);
    }
    EXPECT_EQ(HEAP_freecount(kId), 1);
    EXPECT_EQ(HEAP_largestfree(kId), initial);
    EXPECT_EQ(HEAP_totalfree(kId), HEAP_largestfree(kId) - 16);
}

TEST_F(HeapTest, DoubleAndForeignFreesAreRefused) {
    Bytes a = alloc(64);
    Bytes b = alloc(64);
    Bytes c = alloc(64);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(HEAP_free(b));
    const std::int32_t total = HEAP_totalfree(kId);
    // The header is still in place but marks a free block, so the second free has to be refused by
    // its state.
    EXPECT_FALSE(HEAP_free(b));
    EXPECT_TRUE(HEAP_free(a)); // merges b's block away
    // After the merge, b's old header lies in the middle of a larger free block, so the address no
    // longer names a block at all.
    EXPECT_FALSE(HEAP_free(b));
    EXPECT_FALSE(HEAP_free(a));

    int onstack = 0;
    void* outside = std::malloc(32);
    EXPECT_FALSE(HEAP_free(&onstack));
    EXPECT_FALSE(HEAP_free(outside));
    std::free(outside);
    EXPECT_FALSE(HEAP_free(c + 16));   // inside a block
    EXPECT_FALSE(HEAP_free(base + 8)); // the record
    // Data that looks like a header is not taken for one.
    const std::uint8_t fake[16] = {0x4D, 0x42, kId, 0, 8, 0, 0, 0};
    // The bytes go directly in front of c + 16, which is where the header of a block with data at
    // that address would lie. Looking at the bytes alone would therefore accept it.
    std::memcpy(c, fake, sizeof fake);
    EXPECT_FALSE(HEAP_free(c + 16));
    EXPECT_EQ(HEAP_blocksize(c + 16), 0);
    EXPECT_TRUE(HEAP_free(c));
    EXPECT_GT(HEAP_totalfree(kId), total);
    EXPECT_EQ(HEAP_freecount(kId), 1);
    EXPECT_EQ(HEAP_largestfree(kId), initial);
    // Freeing null counts as success, unlike the addresses above that belong to no block.
    EXPECT_TRUE(HEAP_free(nullptr));
}

TEST_F(HeapTest, DestroyEmptiesTheSlotAndItsAliases) {
    Bytes p = alloc(32);
    // The alias makes slot 41 lead to the same heap, so allocations through it come out of kId's
    // memory. Destroying the heap has to empty both slots, or 41 would lead to a heap that is
    // gone.
    HEAP_alias(41, kId);
    EXPECT_NE(HEAP_alloc("test", 8, 41), nullptr);
    EXPECT_TRUE(HEAP_destroy(kId));
    EXPECT_FALSE(HEAP_exists(kId));
    EXPECT_FALSE(HEAP_exists(41));
    EXPECT_FALSE(HEAP_free(p));
    EXPECT_FALSE(HEAP_destroy(kId));
    EXPECT_EQ(alloc(8), nullptr);
}

TEST_F(HeapTest, FreeidFreesOnlyThatIdsBlocks) {
    HEAP_alias(41, kId);
    std::vector<Bytes> pool41, own;
    for (int i = 0; i < 10; ++i) {
        own.push_back(alloc(24 + i, i % 2 ? HEAP_TOP : 0u));
        // Both ids are served from one heap, and the different cycles of HEAP_TOP, by 2 and by 3,
        // mix their blocks at both ends. The block header alone tells them apart.
        pool41.push_back(static_cast<Bytes>(HEAP_alloc("test", 40, 41 | (i % 3 ? HEAP_TOP : 0u))));
    }
    HEAP_freeid(kId, 41);
    // A freed block reports flags of 0, while a live one always shows its non-zero id here.
    for (Bytes p : pool41)
        EXPECT_EQ(HEAP_blockflags(p), 0u);
    for (Bytes p : own)
        EXPECT_EQ(HEAP_blockflags(p) & HEAP_IDMASK, kId);
    HEAP_freeid(kId, kId);
    EXPECT_EQ(HEAP_freecount(kId), 1);
    EXPECT_EQ(HEAP_largestfree(kId), initial);
    HEAP_emptyslot(41);
}

#ifdef HOCKEY_ASAN
TEST_F(HeapTest, PoisonsEverythingButTheCallersBytes) {
    Bytes p = alloc(40);
    Bytes q = alloc(24);
    EXPECT_TRUE(__asan_address_is_poisoned(p - 1));
    EXPECT_TRUE(__asan_address_is_poisoned(p - 16));
    // The call returns the first poisoned address in the region, so null means that all of it may
    // be accessed.
    EXPECT_EQ(__asan_region_is_poisoned(p, 40), nullptr);
    // The block is rounded up beyond the 40 bytes asked for, and this slack has to be closed too,
    // so that an overrun by a single byte is caught.
    EXPECT_TRUE(__asan_address_is_poisoned(p + 40));
    EXPECT_TRUE(__asan_address_is_poisoned(base + 16)); // the record
    HEAP_free(p);
    EXPECT_TRUE(__asan_address_is_poisoned(p));
    EXPECT_EQ(__asan_region_is_poisoned(q, 24), nullptr);
    // Freed between free neighbours, the merged run is poisoned whole, and a
    // block taken from it again has only its own bytes open.
    HEAP_free(q);
    for (Bytes b = p; b < q + 24; ++b)
        ASSERT_TRUE(__asan_address_is_poisoned(b)) << b - p;
    Bytes r = alloc(64);
    EXPECT_EQ(__asan_region_is_poisoned(r, 64), nullptr);
    EXPECT_TRUE(__asan_address_is_poisoned(r + 64));
    HEAP_destroy(kId);
    // A destroyed heap has to open its whole memory again, because the arena may hand the same
    // addresses to a user who knows nothing of the poisoning.
    EXPECT_EQ(__asan_region_is_poisoned(base, kSize), nullptr);
}
#endif

// Random bursts of every placement kind against the plain walk of the block
// chain: the free index must pick the same block and keep the same totals.
TEST_F(HeapTest, FreeIndexAgreesWithTheChainWalk) {
    // While this is on, the heap compares its index with a walk of the block chain and counts
    // disagreements, which the test reads at the end.
    HEAP_setcrosscheck(true);
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    std::vector<Bytes> live;
    for (int round = 0; round < 4000; ++round) {
        // An empty list has to take the allocation branch, otherwise the other one would compute a
        // remainder by zero. With blocks present, two rounds in three allocate, so the heap fills
        // up over time.
        if (live.empty() || next(3) != 0) {
            static const std::uint32_t kFlags[] = {
                0, 0, 0, HEAP_TOP, HEAP_LARGEST, HEAP_TOP | HEAP_LARGEST, HEAP_LARGEALIGN};
            const std::uint32_t flags = kFlags[next(7)];
            const std::int32_t size =
                static_cast<std::int32_t>(next(5) == 0 ? next(3000) : next(96));
            Bytes p =
                next(6) == 0
                    ? static_cast<Bytes>(HEAP_allocate("test", size, 64, 4 * next(4), kId | flags))
                    : alloc(size, flags);
            if (p)
                live.push_back(p);
        } else {
            const std::size_t i = next(static_cast<std::uint32_t>(live.size()));
            EXPECT_TRUE(HEAP_free(live[i]));
            // The last entry replaces the freed one, which avoids shifting the vector. The order
            // of the list does not matter, as victims are picked at random.
            live[i] = live.back();
            live.pop_back();
        }
    }
    for (Bytes p : live)
        EXPECT_TRUE(HEAP_free(p));
    EXPECT_EQ(HEAP_crosscheckfailures(), 0);
    HEAP_setcrosscheck(false);
    EXPECT_EQ(HEAP_freecount(kId), 1);
    EXPECT_EQ(HEAP_largestfree(kId), initial);
}

// The same on a heap with thousands of free blocks, so that the index's
// searches cross many of its runs in both directions.
TEST(HeapFreeIndex, AgreesWithTheChainWalkOnAFragmentedHeap) {
    constexpr std::uint32_t kBig = 41;
    constexpr std::int32_t kBytes = 1 << 21;
    HEAP_setpassthrough(false);
    void* base = ARENA_take(kBytes);
    ASSERT_NE(base, nullptr);
    ASSERT_GT(HEAP_create(kBig, "big", base, kBytes, 16, 128, 0, false, false, false), 0);
    std::vector<void*> blocks;
    // Sizes run from 24 to 143 bytes. Even at 160 bytes per block with its header, 12000 blocks
    // take 1.92 million bytes and fit into the 2 MiB heap.
    for (int i = 0; i < 12000; ++i)
        blocks.push_back(HEAP_alloc("test", 24 + (i * 37) % 120, kBig));
    // Only every second block is freed, so a block in use stays between any two holes and they
    // cannot merge. That gives about 6000 separate free blocks.
    for (std::size_t i = 0; i < blocks.size(); i += 2)
        ASSERT_TRUE(HEAP_free(blocks[i]));
    ASSERT_GT(HEAP_freecount(kBig), 5000);

    HEAP_setcrosscheck(true);
    std::uint32_t seed = 99;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    static const std::uint32_t kFlags[] = {0, HEAP_TOP, HEAP_LARGEST, HEAP_TOP | HEAP_LARGEST};
    std::vector<void*> live;
    for (int round = 0; round < 1500; ++round) {
        if (live.empty() || next(2) == 0) {
            // One draw in eight may ask for up to 4007 bytes, far more than the original holes
            // offer, so the search has to pass over thousands of blocks that are too small.
            const std::int32_t size =
                static_cast<std::int32_t>(8 + next(next(8) == 0 ? 4000 : 200));
            if (void* p = HEAP_alloc("test", size, kBig | kFlags[next(4)]))
                live.push_back(p);
        } else {
            const std::size_t i = next(static_cast<std::uint32_t>(live.size()));
            EXPECT_TRUE(HEAP_free(live[i]));
            live[i] = live.back();
            live.pop_back();
        }
    }
    EXPECT_EQ(HEAP_crosscheckfailures(), 0);
    HEAP_setcrosscheck(false);
    HEAP_destroy(kBig);
    ARENA_give(base, kBytes);
}

TEST(Heap0, InitShutdownAndInitAgain) {
    HEAP_shutdown();
    HEAP_setpassthrough(false);
    const std::int32_t size = 1 << 20;
    // The 288 bytes are the 240 in front of the first block header and the 48 of the HIGH
    // sentinel, as in the private heap above.
    ASSERT_EQ(HEAP_init(size), size - 288);
    EXPECT_EQ(HEAP_init(size), 0); // already there
    void* p = HEAP_allocsize(100);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(ARENA_toaddr(p), 0u);
    EXPECT_EQ(ARENA_toptr(ARENA_toaddr(p)), p);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(HEAP_alloc("t", 1, HEAP_LARGEALIGN)) % 128, 0u);
    HEAP_shutdown();
    EXPECT_FALSE(HEAP_exists(0));
    EXPECT_EQ(HEAP_allocsize(100), nullptr);
    EXPECT_FALSE(HEAP_free(p));
    // The second start has to give the full size again although blocks were never freed before the
    // shutdown.
    ASSERT_EQ(HEAP_init(size), size - 288);
    EXPECT_EQ(HEAP_largestfree(0), size - 288);
    HEAP_shutdown();
}

TEST(Heap0, DefaultSizeIsAvailable) {
    HEAP_shutdown();
    HEAP_setpassthrough(false);
    EXPECT_EQ(HEAP_init(HEAP_DEFAULTSIZE), HEAP_DEFAULTSIZE - 288);
    EXPECT_NE(HEAP_allocsize(HEAP_DEFAULTSIZE - 1000), nullptr);
    HEAP_shutdown();
}

TEST(Heap0, ThreadsShareItUnderItsLock) {
    HEAP_shutdown();
    HEAP_setpassthrough(false);
    const std::int32_t free = HEAP_init(16 << 20);
    auto work = [](int seed) {
        std::vector<void*> mine;
        for (int i = 0; i < 3000; ++i) {
            // Two allocations and then one free, so mine is never empty when back() is called.
            // Each thread ends its loop with 1000 blocks and frees only its own.
            if (i % 3 != 2)
                mine.push_back(HEAP_allocsize((seed * 31 + i * 7) % 500));
            else {
                EXPECT_TRUE(HEAP_free(mine.back()));
                mine.pop_back();
            }
        }
        for (void* p : mine)
            EXPECT_TRUE(HEAP_free(p));
    };
    std::thread a(work, 1), b(work, 2);
    work(3);
    a.join();
    b.join();
    // Read only after both joins. A lost update in the block chain would leave unmerged or missing
    // space, so the largest free block would fall short of the starting value.
    EXPECT_EQ(HEAP_largestfree(0), free);
    HEAP_shutdown();
}

TEST(HeapPassthrough, BlocksComeFromMalloc) {
    HEAP_shutdown();
    HEAP_setpassthrough(true);
    ASSERT_TRUE(HEAP_passthrough());
    ASSERT_GT(HEAP_init(1 << 20), 0);
    auto* p = static_cast<Bytes>(HEAP_alloc("t", 30, 0));
    auto* q = static_cast<Bytes>(HEAP_allocate("t", 30, 128, 16, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(ARENA_contains(p));
    EXPECT_EQ((reinterpret_cast<std::uintptr_t>(q) + 16) % 128, 0u);
    EXPECT_EQ(HEAP_blocksize(p), 30);
    HEAP_alias(9, 0);
    // The alias gives this block id 9 although heap 0 serves it, so freeing by id can pick it out
    // while p and q stay.
    void* tagged = HEAP_alloc("t", 8, 9);
    EXPECT_EQ(HEAP_blockflags(tagged), 9u);
    HEAP_freeid(0, 9);
    EXPECT_EQ(HEAP_blockflags(tagged), 0u);
    EXPECT_TRUE(HEAP_free(p));
    // The second free is refused, so blocks from malloc are tracked as well and are not passed to
    // free unchecked.
    EXPECT_FALSE(HEAP_free(p));
    int onstack = 0;
    EXPECT_FALSE(HEAP_free(&onstack));
    EXPECT_EQ(HEAP_alloc("t", 2 << 20, 0), nullptr); // beyond the heap's size
    HEAP_shutdown();                                 // frees q
    HEAP_setpassthrough(false);
    EXPECT_FALSE(HEAP_passthrough());
}

} // namespace
