/*
 * Checks how the render layer's allocator chooses a heap, counts its live blocks and keeps a small
 * stack of pools. A flags argument of 0 defers to the top of that stack, so PushPool and PopPool
 * change where later allocations go. Most tests use an allocator of their own; the install test
 * uses the shared one and uninstalls it at the end.
 */
#include "cmn/render_zqgl/rensys_allocator.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "support/fresh_heap.h"

#include <gtest/gtest.h>

namespace {

class RenSysAllocatorTest : public testsupport::FreshHeap {
protected:
    void SetUp() override {
        FreshHeap::SetUp();
        MEM_init();
        MEM_setuppools(0);
    }
};

// The heap a block went to, from its flags.
std::uint32_t heapOf(const void* block) {
    // Masks off the other flag bits, such as 0x400 and the alignment, and leaves the heap number.
    return HEAP_blockflags(block) & HEAP_IDMASK;
}

TEST_F(RenSysAllocatorTest, PoolFlagsComeFromTheArgumentOrTheTopOfTheStack) {
    CRenSysAllocator allocator;
    EXPECT_EQ(allocator.GetPoolFlags(), 2u);
    EXPECT_EQ(allocator.GetCurrentPool(), 1024u);
    struct Case {
        std::int32_t flags;
        std::uint32_t heap;
    };
    // -1: no flags; 0: the top (1024 at start); others as given; 2 is added.
    for (const Case c : {Case{-1, 2}, Case{0, 2}, Case{4, 6}, Case{5, 7}, Case{3 | 0x400, 3}}) {
        void* block = allocator.Alloc("test", 32, c.flags);
        ASSERT_NE(block, nullptr) << c.flags;
        EXPECT_EQ(heapOf(block), c.heap) << c.flags;
        EXPECT_NE(HEAP_blockflags(block) & HEAP_LARGEALIGN, 0u) << c.flags;
        allocator.Free(block);
    }
    // A push returns the new depth, 1. With 5 on top, flags 0 now lead to heap 5 | 2 = 7.
    EXPECT_EQ(allocator.PushPool(5), 1);
    void* pooled = allocator.Alloc("test", 32, 0);
    EXPECT_EQ(heapOf(pooled), 7u);
    allocator.PopPool();
    EXPECT_EQ(allocator.GetCurrentPool(), 1024u);
    // Freed after its pool was popped: a block does not need its pool to be current.
    allocator.Free(pooled);
}

TEST_F(RenSysAllocatorTest, CountsLiveBlocksAndBytes) {
    CRenSysAllocator allocator;
    void* a = allocator.Alloc("a", 100, -1);
    void* b = allocator.Alloc("b", 50, -1);
    EXPECT_EQ(allocator.GetBlockCount(), 2);
    // A lower bound, since the heap may round a block up.
    EXPECT_GE(allocator.GetTotalBytes(), 150);
    allocator.Free(a);
    allocator.Free(nullptr);
    EXPECT_EQ(allocator.GetBlockCount(), 1);
    allocator.Free(b);
    EXPECT_EQ(allocator.GetBlockCount(), 0);
    // The total can fall below zero, so the block count is the one to use for finding leaks.
    EXPECT_LE(allocator.GetTotalBytes(), 0) << "frees count the heap's block sizes";
    EXPECT_EQ(allocator.Alloc("nothing", 16, 40), nullptr) << "no such heap";
    EXPECT_EQ(allocator.GetBlockCount(), 0) << "a failed allocation is not counted";
}

TEST_F(RenSysAllocatorTest, InstalledItIsTheRenderLayersAllocator) {
    RENDER_InstallSysAllocator();
    EXPECT_EQ(CRender::GetAllocator(), &RENDER_SysAllocator());
    void* block = CRender::GetAllocator()->Alloc("tagged", 8, -1);
    // The shared allocator may already hold other blocks, so the test compares with the count just
    // before the free.
    const std::int32_t live = RENDER_SysAllocator().GetBlockCount();
    RENDER_FreeTagged(block);
    EXPECT_EQ(RENDER_SysAllocator().GetBlockCount(), live - 1);
    // Passing null takes the shared allocator out again, so later tests do not inherit it.
    RENDER_InstallAllocator(nullptr);
    EXPECT_NE(CRender::GetAllocator(), &RENDER_SysAllocator());
}

using RenSysAllocatorDeathTest = RenSysAllocatorTest;

TEST_F(RenSysAllocatorDeathTest, AFifthPushOverflowsAndABottomPopUnderflows) {
    CRenSysAllocator allocator;
    // Four pushes fit above the starting entry, which itself cannot be popped. Each failing call
    // runs in a child process, because it ends the process with code 1.
    for (std::uint32_t i = 1; i <= 4; ++i)
        EXPECT_EQ(allocator.PushPool(i), std::int32_t(i));
    EXPECT_EXIT(allocator.PushPool(9), ::testing::ExitedWithCode(1), "RenSys Overflow");
    CRenSysAllocator fresh;
    EXPECT_EXIT(fresh.PopPool(), ::testing::ExitedWithCode(1), "RenSys Underflow");
}

} // namespace
