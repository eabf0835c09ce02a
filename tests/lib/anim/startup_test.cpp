/*
 * Runs the animation library's start-up steps and teardown and compares the heap's free total and
 * free block count before and after. In between, a skeleton, a set of parts and two channels are
 * built and released, so a step that keeps memory shows as a difference. A second case sets the
 * size of the pool by hand and then goes back to the default.
 */
#include "anim_fixture.h"
#include "lib/anim/anim.h"
#include "lib/anim/anim_part.h"
#include "lib/anim/anim_part_array.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/zqgl/anim/bank.h"
#include "lib/zqgl/anim/memory_manager.h"
#include "lib/zqgl/dynamic_loader.h"
#include "lib/zqgl/symbol_pool.h"

#include <gtest/gtest.h>

using Startup = AnimRuntime;

// The start-up steps and their shut-down in the order the game runs them: the
// heap comes back whole.
TEST_F(Startup, StepsAndShutdownLeaveTheHeapAsItWas) {
    MEM_ensureinit();
    // Tables that are made on first use and kept for the program.
    ZQGL::GetObjectTypeRegistry().Register("Other", nullptr, nullptr);
    // Both tables get an entry before the baseline is read, so memory they take on first use does
    // not count as a loss at the end.
    ZQGL::GetSymbolPool().Add("Other", 4);
    const auto skeletonBytes = animwrite::WriteSkeleton(TestSkeleton(30));
    std::uint8_t* skeletonImage = Image(skeletonBytes);
    animwrite::BankSpec bank;
    bank.records = {animwrite::KeyTableRecord(1), animwrite::EmptyVectorKeyRecord(),
                    animwrite::FloatRecord({0}, {{1}})};
    bank.animations = {{"a", 0}, {"b", 2}};
    const auto bankBytes = animwrite::WriteBank(bank);
    std::uint8_t* bankImage = Image(bankBytes);
    // Read only after both images have been made, so that making them is not counted as a loss.
    const std::int32_t before = HEAP_totalfree(0);
    const std::int32_t beforeBlocks = HEAP_freecount(0);

    CSkeleton::InitMaxBones(50); // step "CSkeleton::InitMaxBones"
    ANIM_Init();                 // step "InitZRVAnim"
    ASSERT_NE(ZQGLAnim::GetMemoryManager(), nullptr);
    EXPECT_EQ(ZQGLAnim::GetMemoryManager()->FreeBytes(), ANIM_GetPoolSize());
    EXPECT_EQ(ANIM_GetPoolSize(), ZQGLAnim::DefaultPoolSize());
    {
        // The inner scope makes the destructors run before ANIM_Shutdown. Locals go in reverse
        // order: the loader first, then the parts, then the skeleton they were initialised from.
        CSkeleton skeleton;
        ASSERT_TRUE(skeleton.Load(skeletonImage, -1));
        ANIM_SetPlayerSkeleton(&skeleton);
        CAnimPartArray parts;
        ASSERT_TRUE(parts.Init(&skeleton, 3));
        EXPECT_NE(parts.GetItem(2)->GetMatrices(0, 0), nullptr);

        DynamicLoader loader(bankImage, std::uint32_t(bankBytes.size()), nullptr);
        const auto* b = static_cast<const ZQGLAnim::AnimationBank*>(ARENA_toptr([&] {
            int i = 0;
            Addr32 a = 0;
            loader.FindAddressFrom("AnimationBank", i, a);
            return a;
        }()));
        ZQGLAnim::MemoryManager* m = ZQGLAnim::GetMemoryManager();
        ZQGLAnim::Channel* keys = m->CreateChannel(b->records.get()[0].get());
        ZQGLAnim::Channel* plain = m->CreateChannel(b->records.get()[1].get());
        ASSERT_NE(keys, nullptr);
        ASSERT_NE(plain, nullptr);
        m->DestroyChannel(plain);
        m->DestroyChannel(keys);
        ANIM_SetPlayerSkeleton(nullptr);
    }                            // parts released, skeleton unloaded, bank unloaded
    ANIM_Shutdown();             // teardown of "InitZRVAnim"
    CSkeleton::ReleaseBuffers(); // ENGINE_Shutdown
    EXPECT_EQ(ZQGLAnim::GetMemoryManager(), nullptr);
    EXPECT_EQ(CSkeleton::GetSkinBuffer(), nullptr);
    EXPECT_EQ(ZQGLAnim::BoundEntryCount(), 0u);
    EXPECT_EQ(HEAP_totalfree(0), before);
    // The total alone could match with the free space split into more blocks; the count rules that
    // out.
    EXPECT_EQ(HEAP_freecount(0), beforeBlocks);
}

TEST_F(Startup, PoolSizeIsConfigurable) {
    ANIM_SetPoolSize(4096);
    ANIM_Init();
    EXPECT_EQ(ZQGLAnim::GetMemoryManager()->FreeBytes(), 4096u);
    ANIM_Shutdown();
    // Zero selects the default size again, which also keeps the 4096 bytes from reaching later
    // tests.
    ANIM_SetPoolSize(0);
    EXPECT_EQ(ANIM_GetPoolSize(), ZQGLAnim::DefaultPoolSize());
    EXPECT_FALSE(ANIM_GetPlayerScale());
}
