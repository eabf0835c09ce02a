#include "lib/platform/text/fehash.h"

#include <gtest/gtest.h>

TEST(FEHashUpper, FoldsLowerCaseAndStartsWithAllBitsSet) {
    EXPECT_EQ(FEHashUpper(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(FEHashUpper(""), 0xFFFFFFFFu);
    EXPECT_EQ(FEHashUpper("A"), 0xFFFFFFFFu * 33u + 'A');
    EXPECT_EQ(FEHashUpper("mode"), FEHashUpper("MODE"));
    EXPECT_EQ(FEHashUpper("MoDe"),
              ((0xFFFFFFFFu * 33u + 'M') * 33u + 'O') * 33u * 33u + 'D' * 33u + 'E');
    // Only a-z fold: other bytes, high ones included, count as they are.
    EXPECT_NE(FEHashUpper("\xe9"), FEHashUpper("\xc9"));
    EXPECT_NE(FEHashUpper("_"), FEHashUpper("?"));
}
