/*
 * Frees a heap block through the address of its pointer, then checks that the pointer became null,
 * that the heap's free total returned to its earlier value and that repeating the call is
 * harmless.
 */
#include "lib/platform/memory/freeandnull.h"

#include <gtest/gtest.h>

namespace {

TEST(FreeAndNull, FreesOnceAndClears) {
    HEAP_shutdown();
    HEAP_setpassthrough(false);
    ASSERT_GT(HEAP_init(1 << 20), 0);
    const std::int32_t before = HEAP_totalfree(0);
    int* block = static_cast<int*>(HEAP_alloc("test", 400, 0));
    ASSERT_NE(block, nullptr);
    EXPECT_LT(HEAP_totalfree(0), before);
    MEM_freeandnull(&block);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(HEAP_totalfree(0), before);
    MEM_freeandnull(&block); // a null pointer is left alone
    EXPECT_EQ(block, nullptr);
    HEAP_shutdown();
}

} // namespace
