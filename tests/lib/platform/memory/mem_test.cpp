/*
 * Tests the pool layer (MEM_ calls) together with the heap below it (HEAP_ calls). The MemTest
 * fixture gives each test a fresh 4 MB heap 0, which comes into being only with the first
 * allocation. Most tests then build the pool table, run setup phases 0, 1 or 2, allocate under
 * pool ids and release the phases again. They judge the result by the flags kept with each block,
 * the entries of the pool table and the free totals of heap 0. Plain tests outside the fixture
 * cover file tags and the mode that runs over malloc.
 */
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::uint8_t*;

// Masks off flags such as HEAP_TOP, so that only the pool id is compared. A freed block reads as
// flags 0, which looks the same as a live block of pool 0.
std::uint32_t poolof(const void* p) {
    return HEAP_blockflags(p) & HEAP_IDMASK;
}

// Needs a successful MEM_init first, because MEM_pooltable returns null until then.
bool setup(std::uint32_t id) {
    return MEM_pooltable()->entries[id].word & MEM_SETUP;
}

// Fresh memory in the real heap mode, 4 MB of heap 0.
class MemTest : public ::testing::Test {
protected:
    // The size has to be set before anything allocates, since the first allocation creates heap 0
    // with it.
    void SetUp() override {
        MEM_reset();
        HEAP_setpassthrough(false);
        MEM_setheapsize(4 << 20);
    }
    void TearDown() override {
        MEM_reset();
        MEM_setheapsize(HEAP_DEFAULTSIZE);
    }
    // ASSERT_TRUE returns from this helper only, so a failed MEM_init is reported but the calling
    // test goes on.
    static void initall() {
        ASSERT_TRUE(MEM_init());
        MEM_setuppools(0);
    }
    // The range is half open: the address just past the block counts as outside.
    static bool inside(const void* p, const void* block, std::int32_t size) {
        auto* b = static_cast<const std::uint8_t*>(block);
        auto* q = static_cast<const std::uint8_t*>(p);
        return q >= b && q < b + size;
    }
};

TEST_F(MemTest, FirstAllocationSetsUpHeap0WithPool0) {
    EXPECT_FALSE(HEAP_exists(0));
    void* p = MEM_new(10);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(HEAP_exists(0));
    EXPECT_EQ(HEAP_blockflags(p), 0u);
    EXPECT_EQ(MEM_currentpool(), 0u);
    // Plain allocation works without MEM_init; the table is still absent here.
    EXPECT_EQ(MEM_pooltable(), nullptr);
    EXPECT_TRUE(MEM_delete(p));
    // A second delete of the same block is refused with false, while deleting null counts as
    // success.
    EXPECT_FALSE(MEM_delete(p));
    EXPECT_TRUE(MEM_delete(nullptr));
}

TEST_F(MemTest, InitTableHasOnlySystemSetUp) {
    ASSERT_TRUE(MEM_init());
    const MemPoolTable* t = MEM_pooltable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(HEAP_blockflags(t), 0u);
    EXPECT_STREQ(t->entries[MP_SYSTEM].name, "MP_SYSTEM");
    for (std::uint32_t id = 0; id < MP_COUNT; ++id)
        EXPECT_EQ(setup(id), id == MP_SYSTEM) << id;
}

TEST_F(MemTest, PoolFlagsAreOredIntoEveryAllocation) {
    initall();
    // Phase 1 is needed because the combined id below, 11, is not among the pools that phase 0
    // sets up.
    MEM_setuppools(1);
    MEM_pushpool(MP_RENDERING);
    // The pushed pool and the requested id are joined bit by bit, neither replaces the other: 2 |
    // 9 is 11, the id of MP_OVERLAYS.
    EXPECT_EQ(poolof(MEM_alloc("t", 8, MP_AI)), unsigned{MP_OVERLAYS}); // 2 | 9
    EXPECT_EQ(poolof(MEM_new(8)), unsigned{MP_RENDERING});
    EXPECT_EQ(poolof(MEM_newarray(8)), unsigned{MP_RENDERING});
    EXPECT_EQ(poolof(MEM_allocfileline(8, "src/x.cpp", 3, 0)), unsigned{MP_RENDERING});
    MEM_poppool();
    EXPECT_EQ(poolof(MEM_new(8)), 0u);

    void* bottom = MEM_new(64);
    // The pool stack takes placement flags as well as ids. With heap 0 at 4 MB, a block from the
    // top must lie more than 3 MB above one from the bottom.
    MEM_pushpool(HEAP_TOP);
    auto* top = static_cast<Bytes>(MEM_new(64));
    MEM_poppool();
    EXPECT_GT(top, static_cast<Bytes>(bottom) + (3 << 20));
    EXPECT_EQ(HEAP_blockflags(top), std::uint32_t{HEAP_TOP});
}

TEST_F(MemTest, PushesBeyondEightAreRejectedAndStayBalanced) {
    for (std::uint32_t i = 1; i <= 8; ++i)
        MEM_pushpool(i);
    EXPECT_EQ(MEM_currentpool(), 7u); // 0 from start-up, then 1..7 fill the eight entries
    // A rejected push still counts towards the depth, so its matching pop only undoes the count
    // and leaves 7 on top. Without that, nested push and pop pairs would drift apart after an
    // overflow.
    MEM_poppool();                    // the rejected push of 8
    EXPECT_EQ(MEM_currentpool(), 7u);
    MEM_poppool();
    EXPECT_EQ(MEM_currentpool(), 6u);
}

TEST_F(MemTest, MemObjectsGoToTheCurrentPool) {
    struct Thing : MemObject {
        int value[5];
    };
    initall();
    MEM_pushpool(MP_MENUS);
    Thing* one = new Thing;
    Thing* many = new Thing[3];
    // Popped before the deletes on purpose: freeing must not depend on the pool that is current at
    // that time.
    MEM_poppool();
    EXPECT_EQ(poolof(one), unsigned{MP_MENUS});
    EXPECT_EQ(poolof(many), unsigned{MP_MENUS});
    delete one;
    delete[] many;
    EXPECT_EQ(HEAP_blockflags(one), 0u);
}

TEST_F(MemTest, PhaseZeroSetsUpSharedPoolsAndTwoOwnHeaps) {
    initall();
    const MemPoolTable* t = MEM_pooltable();
    for (std::uint32_t id = 1; id <= 8; ++id) {
        EXPECT_TRUE(setup(id)) << id;
        // A null block marks a pool that shares heap 0; pools with a heap of their own point to
        // the memory carved out for it.
        EXPECT_EQ(t->entries[id].block, nullptr);
        EXPECT_EQ(poolof(MEM_alloc("t", 4, id)), id);
    }
    const struct {
        std::uint32_t id;
        std::int32_t size;
        const char* name;
    } own[] = {{16, 8192, "MP_GAME_EXECUTOR"}, {17, 409600, "MP_NETWORK"}};
    for (auto [id, size, name] : own) {
        SCOPED_TRACE(id);
        const MemPoolEntry& e = t->entries[id];
        ASSERT_TRUE(setup(id));
        ASSERT_NE(e.block, nullptr);
        EXPECT_STREQ(e.name, name);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(e.block) % 128, 0u);
        // Besides the MEM_SETUP bit, the word holds the free size the new heap started with. This
        // compares equal only before the first allocation from that heap.
        EXPECT_EQ(static_cast<std::int32_t>(e.word & ~MEM_SETUP), HEAP_largestfree(id));
        void* p = MEM_alloc("t", 100, id);
        EXPECT_TRUE(inside(p, e.block, size));
        EXPECT_EQ(poolof(p), id);
        // Heap 0 has room for this request, so null shows that a pool with its own heap does not
        // fall back to heap 0.
        EXPECT_EQ(MEM_alloc("t", size, id), nullptr); // bounded by its own heap
    }
    for (std::uint32_t id : {9u, 10u, 11u, 12u, 13u, 14u, 15u, 18u})
        EXPECT_FALSE(setup(id)) << id;

    MEM_releasepools(0);
    for (std::uint32_t id = 1; id <= 8; ++id) {
        EXPECT_FALSE(setup(id));
        EXPECT_FALSE(HEAP_exists(id));
    }
    // Releasing phase 0 takes down the shared pools 1 to 8 only; the two carved heaps stay.
    EXPECT_TRUE(setup(16));
    EXPECT_TRUE(setup(17));
}

TEST_F(MemTest, PhaseTwoLeavesOverlaysAloneAndReleasesEverythingItTagged) {
    initall();
    MEM_setuppools(1);
    void* overlay = MEM_alloc("t", 32, MP_OVERLAYS);
    MEM_releasepools(1);
    EXPECT_EQ(HEAP_blockflags(overlay), 0u); // freed with phase 1

    // The baseline is taken with only phase 0 in place, so everything phases 1 and 2 add later has
    // to be gone for the figures to match again.
    const std::int32_t total = HEAP_totalfree(0);
    const std::int32_t largest = HEAP_largestfree(0);
    MEM_setuppools(1);
    overlay = MEM_alloc("t", 32, MP_OVERLAYS);
    MEM_setuppools(2);
    EXPECT_EQ(HEAP_blockflags(overlay), std::uint32_t{MP_OVERLAYS});
    for (std::uint32_t id : {9u, 10u, 11u, 12u, 13u, 14u})
        EXPECT_TRUE(setup(id)) << id;
    EXPECT_NE(MEM_pooltable()->entries[10].block, nullptr);
    EXPECT_NE(MEM_pooltable()->entries[12].block, nullptr);
    // The alignment flag travels in the same argument as the pool id and must not disturb the
    // choice of pool.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(
                  MEM_alloc("t", 4, HEAP_LARGEALIGN | std::uint32_t{MP_PHYSICS})) %
                  16,
              0u);

    // Blocks of the phase-2 pools are mixed with MP_MENUS blocks, and odd rounds allocate from the
    // top, so the release has to pick its blocks out of both ends of heap 0.
    std::vector<void*> kept;
    for (int round = 0; round < 5; ++round) {
        for (std::uint32_t id : {9u, 10u, 11u, 12u, 13u, 14u})
            MEM_alloc("t", 40 + round * 8, id | (round % 2 ? HEAP_TOP : 0u));
        kept.push_back(MEM_alloc("t", 24, MP_MENUS));
    }
    // MP_MENUS belongs to phase 0, so releasing phase 2 would leave these blocks and spoil the
    // comparison with the baseline.
    for (void* p : kept)
        MEM_delete(p);
    MEM_releasepools(2);
    for (std::uint32_t id : {9u, 10u, 11u, 12u, 13u, 14u}) {
        EXPECT_FALSE(setup(id)) << id;
        EXPECT_FALSE(HEAP_exists(id)) << id;
    }
    EXPECT_EQ(MEM_pooltable()->entries[10].block, nullptr);
    // The overlay block went with phase 2, the carved heaps went back to heap 0.
    EXPECT_EQ(HEAP_blockflags(overlay), 0u);
    EXPECT_EQ(HEAP_totalfree(0), total);
    // An equal total shows that no byte is lost; an equal largest block shows that the freed
    // pieces were also joined again.
    EXPECT_EQ(HEAP_largestfree(0), largest);
    // A released pool refuses requests instead of serving them from heap 0.
    EXPECT_EQ(MEM_alloc("t", 4, MP_AI), nullptr);
}

TEST_F(MemTest, OuterLoopReturnsEveryByte) {
    initall();
    const std::int32_t total = HEAP_totalfree(0);
    // No block is deleted by hand here, so the totals return only if releasing a phase frees all
    // that its pools hold.
    for (int match = 0; match < 3; ++match) {
        MEM_setuppools(1);
        for (int i = 0; i < 10; ++i)
            MEM_alloc("fe", 100 + i, i % 2 ? MP_OVERLAYS : MP_FEAUDIO);
        MEM_releasepools(1);
        MEM_setuppools(2);
        // 9 + i % 6 runs through ids 9 to 14, which gives each phase-2 pool five blocks.
        for (int i = 0; i < 30; ++i)
            MEM_alloc("game", 50 + i, 9 + i % 6);
        MEM_releasepools(2);
        EXPECT_EQ(HEAP_totalfree(0), total) << match;
    }
    MEM_setuppools(1);
    MEM_releasepools(1);
    MEM_releasepools(0);
    // The baseline was taken with phase 0 set up, so the shared pools themselves take nothing from
    // heap 0.
    EXPECT_EQ(HEAP_totalfree(0), total);
    MEM_shutdown();
    EXPECT_EQ(MEM_pooltable(), nullptr);
    // Only the two phase-0 heaps that live until the end remain.
    EXPECT_EQ(HEAP_freecount(0), 2);
}

TEST_F(MemTest, FreepoolblocksKeepsOtherPools) {
    initall();
    std::vector<void*> menus, models;
    // Allocating in turns puts blocks of both pools side by side, and every second model goes to
    // the top.
    for (int i = 0; i < 8; ++i) {
        menus.push_back(MEM_alloc("t", 16 + i, MP_MENUS));
        models.push_back(MEM_alloc("t", 16 + i, MP_MODELS | (i % 2 ? HEAP_TOP : 0u)));
    }
    MEM_freepoolblocks(MP_MENUS);
    for (void* p : menus)
        EXPECT_EQ(HEAP_blockflags(p), 0u);
    // Half of these blocks carry HEAP_TOP too, so the comparison goes through the id mask.
    for (void* p : models)
        EXPECT_EQ(poolof(p), unsigned{MP_MODELS});
    EXPECT_TRUE(setup(MP_MENUS)); // the pool itself stays
}

TEST_F(MemTest, UnguardedReleasesDoNothing) {
    initall();
    void* p = MEM_new(8);
    // The system pool is heap 0 itself. Had this release gone through, the heap and the block at p
    // would be gone.
    MEM_releasepool(MP_SYSTEM);
    MEM_releasepool(MP_AI); // not set up
    MEM_releasepool(40);
    EXPECT_TRUE(HEAP_exists(0));
    EXPECT_EQ(HEAP_blocksize(p), 8);
}

TEST_F(MemTest, CarvingFailsWhenHeap0IsFull) {
    // Replaces the 4 MB from SetUp, which works because heap 0 does not exist yet. Of the 65,536
    // bytes, 8,192 for pool 16 fit.
    MEM_setheapsize(64 << 10);
    initall();
    EXPECT_TRUE(setup(16));
    EXPECT_FALSE(setup(17)); // 409,600 bytes do not fit
    // MEM_setuppools reports nothing when carving fails; the pool just stays without its setup
    // mark and allocations from it return null.
    EXPECT_EQ(MEM_alloc("t", 4, MP_NETWORK), nullptr);
}

TEST(MemFilelinetag, KeepsTheLastPathComponent) {
    const struct {
        const char* path;
        int line;
        const char* tag;
    } cases[] = {
        {"src/lib/b.ext", 12, "b.ext(12)"},
        {"C:\\code\\lib\\b.ext", 12, "b.ext(12)"},
        {"a\\b/c.cpp", 7, "c.cpp(7)"},
        {"plain.cpp", 99, "plain.cpp(99)"},
        {"dir/", 3, "(3)"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(MEM_filelinetag(c.path, c.line), c.tag) << c.path;
    // Uncut, 400 letters and "(1)" would make 403 characters; the tag stops at 271.
    EXPECT_EQ(std::string(MEM_filelinetag(std::string(400, 'x').c_str(), 1)).size(), 271u);
}

TEST(MemPassthrough, PhasesRunOverMalloc) {
    MEM_reset();
    // The mode is chosen while nothing is allocated, between the reset and MEM_init.
    HEAP_setpassthrough(true);
    ASSERT_TRUE(MEM_init());
    MEM_setuppools(0);
    MEM_setuppools(2);
    void* own = MEM_alloc("t", 64, MP_PHYSICS);
    void* shared = MEM_alloc("t", 64, MP_AI);
    EXPECT_EQ(poolof(own), unsigned{MP_PHYSICS});
    EXPECT_EQ(poolof(shared), unsigned{MP_AI});
    MEM_releasepools(2);
    // Without a heap of their own, blocks still keep their pool id, and releasing the phase frees
    // them by it.
    EXPECT_EQ(HEAP_blockflags(shared), 0u);
    MEM_releasepools(0);
    MEM_shutdown();
    MEM_reset(); // leaves nothing for the leak checker
    HEAP_setpassthrough(false);
}

} // namespace

TEST_F(MemTest, PoolStackIsNotReadAfterHeap0IsGone) {
    MEM_pushpool(5);
    EXPECT_EQ(MEM_currentpool(), 5u);
    HEAP_shutdown(); // as the exit functions do, before anything else has run
    // The pushed 5 is forgotten rather than read from freed memory, and the push and pop that
    // follow have no effect.
    EXPECT_EQ(MEM_currentpool(), 0u);
    MEM_pushpool(3);
    MEM_poppool();
    EXPECT_EQ(MEM_currentpool(), 0u);
}
