#include "lib/platform/text/fehash.h"

#include <gtest/gtest.h>

TEST(FEHashUpper, FoldsLowerCaseAndStartsWithAllBitsSet) {
    EXPECT_EQ(FEHashUpper(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(FEHashUpper(""), 0xFFFFFFFFu);
    // Known values: times 33 plus the upper-case byte, from all bits set.
    EXPECT_EQ(FEHashUpper("A"), 0x20u);
    EXPECT_EQ(FEHashUpper("MoDe"), 0x1979C4u);
    EXPECT_EQ(FEHashUpper("mode"), 0x1979C4u);
    EXPECT_EQ(FEHashUpper("STATE"), 0x3B7F8A0u);
    EXPECT_EQ(FEHashUpper("_x?"), 0x11355u);
    // Only a-z fold: other bytes, high ones included, count as they are.
    EXPECT_NE(FEHashUpper("\xe9"), FEHashUpper("\xc9"));
    EXPECT_NE(FEHashUpper("_"), FEHashUpper("?"));
}
