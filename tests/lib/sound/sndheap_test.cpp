/*
 * Exercises a heap that serves 16-byte units out of one block owned by the caller, with
 * descriptors growing down from the block's far end. The fixture opens the heap on a new 4096-byte
 * block for each of its tests and closes it before the block goes away. The tests allocate and
 * free, then compare the returned addresses and the header's counters with figures worked out by
 * hand or, in the last test, by a model.
 */
#include "lib/sound/sndheap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

struct SndHeapTest : ::testing::Test {
    // The bytes start as 0xEE instead of zero, so code that counted on cleared memory would not
    // pass by luck.
    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(4096, 0xEE);
    void SetUp() override { ASSERT_TRUE(SNDHEAP_init(block.data(), 4096)); }
    void TearDown() override { SNDHEAP_close(); }
    std::uint32_t offset(const void* p) const {
        return std::uint32_t(static_cast<const std::uint8_t*>(p) - block.data());
    }
};

TEST_F(SndHeapTest, RoundsTo16AndCountsADescriptorPerBlock) {
    const std::uint32_t free0 = SNDHEAP_header()->free_bytes;
    void* a = SNDHEAP_alloc(1);
    void* b = SNDHEAP_alloc(17);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(offset(a) % 16, 0u);
    EXPECT_EQ(offset(b) - offset(a), 16u);
    // One byte rounds up to 16 and 17 bytes to 32, and each block also costs one descriptor.
    EXPECT_EQ(SNDHEAP_header()->free_bytes, free0 - 16 - 32 - 2 * sizeof(SndHeapDescriptor));
    EXPECT_EQ(SNDHEAP_header()->descriptors, 2u);
    // The table sits at the block end.
    EXPECT_EQ(SNDHEAP_header()->table, 4096u);
}

TEST_F(SndHeapTest, ReusesTheFirstGapThatFitsBeforeTheEnd) {
    void* a = SNDHEAP_alloc(64);
    void* b = SNDHEAP_alloc(32);
    void* c = SNDHEAP_alloc(64);
    ASSERT_TRUE(a && b && c);
    SNDHEAP_free(a);
    SNDHEAP_free(b);
    // 96 bytes free at the start: a 48-byte request takes it, a 64 fits after.
    void* d = SNDHEAP_alloc(48);
    EXPECT_EQ(d, a);
    void* e = SNDHEAP_alloc(48);
    EXPECT_EQ(offset(e), offset(a) + 48);
    // The two 48-byte blocks use up the 64 + 32 bytes that a and b gave back, so even 16 bytes
    // must go behind c.
    void* f = SNDHEAP_alloc(16);
    EXPECT_EQ(offset(f), offset(c) + 64) << "no gap left before c";
    // Descriptors stay in address order, so freeing the middle keeps the rest.
    SNDHEAP_free(e);
    EXPECT_EQ(SNDHEAP_header()->descriptors, 3u);
    EXPECT_EQ(SNDHEAP_alloc(48), e);
}

TEST_F(SndHeapTest, NullWhenNothingFitsAndStrayFreesAreIgnored) {
    const std::uint32_t before = SNDHEAP_header()->free_bytes;
    EXPECT_EQ(SNDHEAP_alloc(before + 1), nullptr);
    // This size is already a multiple of 16, and adding 16 or more to it wraps around in 32 bits,
    // so a fit test on the plain sum would accept it.
    EXPECT_EQ(SNDHEAP_alloc(0xFFFFFFF0u), nullptr);
    // Taking 15 off before the heap rounds up leaves fewer than 16 bytes free once the block and
    // its descriptor are counted.
    void* big = SNDHEAP_alloc(before - sizeof(SndHeapDescriptor) - 15);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(SNDHEAP_alloc(1), nullptr) << "the table would run into the block";
    // Only the exact start of a live block frees it: an address inside the block, one in the
    // header and null all leave the descriptor in place.
    SNDHEAP_free(static_cast<std::uint8_t*>(big) + 16);
    SNDHEAP_free(block.data() + 8);
    SNDHEAP_free(nullptr);
    EXPECT_EQ(SNDHEAP_header()->descriptors, 1u);
    EXPECT_LT(SNDHEAP_header()->low_water, 32u);
    SNDHEAP_free(big);
    EXPECT_EQ(SNDHEAP_header()->free_bytes, before);
    EXPECT_LT(SNDHEAP_header()->low_water, 32u) << "the low-water mark stays";
}

TEST_F(SndHeapTest, ReferencesAreBlockOffsets) {
    void* a = SNDHEAP_alloc(40);
    const SndRef r = SNDHEAP_ref(a);
    EXPECT_EQ(r, offset(a));
    EXPECT_EQ(SNDHEAP_ptr(r), a);
    EXPECT_EQ(SNDHEAP_ptr(SNDREF_NULL), nullptr);
    EXPECT_EQ(SNDHEAP_ptr(4096), nullptr);
    // The shift binds tighter than the or, so this is offset 64 in segment 1; the same offset in
    // segment 0 would lie inside the block.
    EXPECT_EQ(SNDHEAP_ptr(1u << SNDREF_SEGMENT_SHIFT | 64), nullptr) << "other segments";
    int outside = 0;
    EXPECT_EQ(SNDHEAP_ref(&outside), SNDREF_NULL);
}

TEST(SndHeapInit, RefusesBlocksTooSmallForTheHeader) {
    std::uint8_t tiny[8];
    EXPECT_FALSE(SNDHEAP_init(tiny, sizeof tiny));
    EXPECT_FALSE(SNDHEAP_init(nullptr, 4096));
    EXPECT_EQ(SNDHEAP_alloc(16), nullptr);
}

} // namespace

namespace {

// Random allocations and frees against a model: blocks never overlap, stay
// inside the area, keep their bytes, and the free count adds up.
TEST_F(SndHeapTest, RandomTrafficKeepsBlocksApartAndTheCountsRight) {
    // The fixed seed makes a failure repeatable. The low 8 bits are dropped because they repeat
    // quickly in a generator of this kind.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    struct Live {
        std::uint8_t* p;
        std::uint32_t size;
        std::uint8_t fill;
    };
    std::vector<Live> live;
    const std::uint32_t area = SNDHEAP_header()->free_bytes;
    for (int step = 0; step < 4000; ++step) {
        // Frees are tried about one step in three, so the heap fills up and failed allocations get
        // exercised too.
        if (!live.empty() && next() % 3 == 0) {
            const std::size_t i = next() % live.size();
            // An overlapping later allocation would have overwritten some of these bytes with its
            // own fill.
            for (std::uint32_t k = 0; k < live[i].size; ++k)
                ASSERT_EQ(live[i].p[k], live[i].fill) << "step " << step;
            SNDHEAP_free(live[i].p);
            live.erase(live.begin() + std::ptrdiff_t(i));
            continue;
        }
        const std::uint32_t size = 1 + next() % 300;
        auto* p = static_cast<std::uint8_t*>(SNDHEAP_alloc(size));
        // A full heap is a valid outcome here, and the model stays as it was.
        if (!p)
            continue;
        const std::uint8_t fill = std::uint8_t(next());
        std::fill(p, p + size, fill);
        live.push_back({p, size, fill});
        std::uint32_t used = 0;
        for (const Live& l : live)
            used += (l.size + 15) / 16 * 16 + sizeof(SndHeapDescriptor);
        ASSERT_EQ(SNDHEAP_header()->free_bytes, area - used);
        ASSERT_EQ(SNDHEAP_header()->descriptors, live.size());
        ASSERT_GE(p, block.data() + SNDHEAP_header()->base);
        ASSERT_LE(p + size,
                  block.data() + SNDHEAP_header()->table - live.size() * sizeof(SndHeapDescriptor));
    }
}

} // namespace
