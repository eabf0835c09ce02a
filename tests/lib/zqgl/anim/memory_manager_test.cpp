/*
 * Tests the animation memory manager, which cuts blocks from one fixed pool and builds channels in
 * them. Freed blocks wait in a list for their size class and are handed out again from there, so
 * the used count grows with new blocks but does not fall on a free. The pool tests run between
 * Init and Shutdown in a fixture; the module test calls both itself to compare the heap before and
 * after.
 */
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/zqgl/anim/memory_manager.h"
#include "lib/zqgl/symbol_pool.h"
#include "support/zqgl_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using namespace ZQGLAnim;

namespace {

// The pool starts after the base fixture and stops before it. The cached manager pointer is valid
// just between Init and Shutdown.
class AnimPool : public ZqglFixture {
protected:
    void SetUp() override {
        ZqglFixture::SetUp();
        Init(kSize, 0);
        m = GetMemoryManager();
    }
    void TearDown() override {
        Shutdown();
        ZqglFixture::TearDown();
    }
    // Small enough to run out quickly: a 4000-byte request takes 4020 bytes plus padding, so the
    // seventeenth no longer fits.
    static constexpr std::uint32_t kSize = 64 * 1024;
    MemoryManager* m = nullptr;
};

// The four bytes before a block hold its size class. They are copied out with memcpy, which needs
// no aligned or typed access.
std::uint32_t Header(void* block) {
    std::uint32_t c;
    std::memcpy(&c, static_cast<std::uint8_t*>(block) - 4, 4);
    return c;
}

} // namespace

// The class is size / 16 rounded down, so 40 gives class 2. That block has 48 usable bytes and a
// 4-byte header, 52 in total, and up to 15 bytes of padding may be added.
TEST_F(AnimPool, SizeClassesHeadersAndAlignment) {
    struct Case {
        std::uint32_t size, sizeClass;
    };
    const Case cases[] = {{0, 0}, {15, 0}, {16, 1}, {31, 1}, {40, 2}, {4095, 255}};
    for (const Case& c : cases) {
        const std::uint32_t before = m->UsedBytes();
        void* block = m->Alloc(c.size);
        EXPECT_EQ(Header(block), c.sizeClass) << c.size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u) << c.size;
        // A block is 16c + 20 bytes; padding to the next aligned block counts as used.
        const std::uint32_t grew = m->UsedBytes() - before;
        EXPECT_GE(grew, 16 * c.sizeClass + 20) << c.size;
        EXPECT_LT(grew, 16 * c.sizeClass + 36) << c.size;
        std::memset(block, 0xAB, 16 * c.sizeClass + 16); // every usable byte is ours
    }
    EXPECT_EQ(m->FreeBytes(), kSize - m->UsedBytes());
}

TEST_F(AnimPool, FreedBlocksAreReusedLastInFirstOutAndUsedNeverFalls) {
    // Requests of 40, 33, 47 and 32 bytes all fall in class 2, while 48 / 16 = 3 starts the next
    // class.
    void* a = m->Alloc(40);
    void* b = m->Alloc(33);
    const std::uint32_t used = m->UsedBytes();
    m->Free(a);
    m->Free(b);
    EXPECT_EQ(m->UsedBytes(), used);
    EXPECT_EQ(m->Alloc(47), b); // same class, the last freed first
    EXPECT_EQ(m->Alloc(32), a);
    void* other = m->Alloc(48); // another class takes a new block
    EXPECT_NE(other, a);
    EXPECT_GT(m->UsedBytes(), used);
}

TEST_F(AnimPool, ChannelBlocksByKind) {
    for (int kind = 0; kind < kChannelKinds; ++kind)
        EXPECT_EQ(ChannelBlockSize(kind) % 16, 0u);
    Channel* c = m->NewChannel(2);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Kind(), 2);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(c) % 16, 0u);
    const std::uint32_t used = m->UsedBytes();
    m->DestroyChannel(c);
    Channel* again = m->NewChannel(2);
    EXPECT_EQ(again, c);
    EXPECT_EQ(m->UsedBytes(), used);
    Channel* other = m->NewChannel(16);
    EXPECT_NE(other, c);
    // A kind out of range gives null, unlike an exhausted pool, which ends the program.
    EXPECT_EQ(m->NewChannel(24), nullptr);
    EXPECT_EQ(m->NewChannel(-1), nullptr);
}

TEST_F(AnimPool, DataRecordsGetANewChannelEachTime) {
    // Byte 0 is the kind and bytes 2 and 3 the header value, low byte first. The channel keeps a
    // pointer to the record itself, so the record must outlive it.
    alignas(4) const std::uint8_t record[8] = {2, 0, 0x34, 0x12, 0, 0, 0, 0};
    Channel* a = m->CreateChannel(record);
    Channel* b = m->CreateChannel(record);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->GetData(), record);
    EXPECT_EQ(a->GetHeaderValue(), 0x1234);
    m->DestroyChannel(a);
    m->DestroyChannel(b);
    // Records that bind no object or have no channel kind give none.
    for (std::uint8_t kind : {5, 22, 23, 24, 200}) {
        const std::uint8_t bad[4] = {kind, 0, 0, 0};
        EXPECT_EQ(m->CreateChannel(bad), nullptr) << int(kind);
    }
    EXPECT_EQ(m->CreateChannel(nullptr), nullptr);
}

TEST_F(AnimPool, LargeRequestsAndExhaustionAreFatalAndNamed) {
    // Class 255 is the last, so 4095 is the largest request. Each death test runs its statement in
    // a child process, which leaves this pool unfilled for the next one.
    EXPECT_DEATH(m->Alloc(4096), "Alloc - no block for a request of 4096 bytes");
    EXPECT_DEATH(
        {
            for (;;)
                m->Alloc(4000);
        },
        "Alloc - no block for a request of 4000 bytes");
    EXPECT_DEATH(
        {
            for (;;)
                m->NewChannel(6);
        },
        "AllocChannelBlock - no block");
}

using AnimModule = ZqglFixture;

TEST_F(AnimModule, StartAndStopGiveTheHeapBackAndRegisterTheBankType) {
    MEM_ensureinit();
    // The registry's table is made on first use and kept: make it first.
    ZQGL::GetObjectTypeRegistry().Register("Other", nullptr, nullptr);
    // The baseline is read after the one-time allocations above, so the equality at the end
    // measures Init and Shutdown alone.
    const std::int32_t before = HEAP_totalfree(0);
    Init(DefaultPoolSize(), 0);
    ASSERT_NE(GetMemoryManager(), nullptr);
    EXPECT_NE(ZQGL::GetObjectTypeRegistry().FindConstructor("AnimationBank"), nullptr);
    EXPECT_LE(HEAP_totalfree(0), before - std::int32_t(DefaultPoolSize()));
    EXPECT_EQ(GetMemoryManager()->FreeBytes(), DefaultPoolSize());
    EXPECT_GE(DefaultPoolSize(), 2 * kFittedPoolSize);
    Shutdown();
    EXPECT_EQ(GetMemoryManager(), nullptr);
    EXPECT_EQ(ZQGL::GetObjectTypeRegistry().FindConstructor("AnimationBank"), nullptr);
    EXPECT_EQ(HEAP_totalfree(0), before);
}
