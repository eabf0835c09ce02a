/*
 * Checks a list of text keys and values in which keys match without regard to case, the first
 * value set for a key stays, and integers are read from the stored text on request.
 */
#include "lib/tdb/kvlist.h"

#include <gtest/gtest.h>

TEST(KeyValueList, FirstValueForAKeyStaysWhateverTheCase) {
    CKeyValueList list;
    list.SetInt("MODE", 4);
    list.SetInt("mode", 5);
    list.SetString("Mode", "6");
    int v = 0;
    EXPECT_TRUE(list.GetInt("MODE", &v));
    EXPECT_EQ(v, 4);
    EXPECT_TRUE(list.GetInt("mOdE", &v));
    EXPECT_EQ(v, 4);
    EXPECT_EQ(list.Count(), 1u);
}

TEST(KeyValueList, MissingKeysAndValuesAreFalse) {
    CKeyValueList list;
    // 77 marks the target: a read that returns false must leave it as it was, down to the last
    // check.
    int v = 77;
    EXPECT_FALSE(list.GetInt("SCHEDULE LENGTH", &v));
    EXPECT_EQ(v, 77);
    list.SetString(nullptr, "1");
    EXPECT_EQ(list.Count(), 0u);
    list.SetString("EMPTY", "");
    list.SetString("NONE", nullptr);
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_FALSE(list.GetInt("EMPTY", &v));
    EXPECT_FALSE(list.GetInt("NONE", &v));
    list.SetString("EMPTY", "3"); // the empty value was the first one
    EXPECT_FALSE(list.GetInt("EMPTY", &v));
    EXPECT_FALSE(list.GetInt(nullptr, &v));
    list.SetInt("X", 1);
    EXPECT_FALSE(list.GetInt("X", nullptr));
    EXPECT_EQ(v, 77);
}

TEST(KeyValueList, ReadsDecimalTextLikeTheCLibrary) {
    CKeyValueList list;
    list.SetString("A", "  -42xyz");
    list.SetString("B", "+7");
    list.SetString("C", "abc");
    // The least int is spelled as a difference because 2147483648 does not fit an int.
    list.SetInt("D", -2147483647 - 1);
    int v = 0;
    EXPECT_TRUE(list.GetInt("A", &v));
    EXPECT_EQ(v, -42);
    EXPECT_TRUE(list.GetInt("B", &v));
    EXPECT_EQ(v, 7);
    // Text without digits still counts as a value and reads as 0, whereas an empty or null value
    // gives false.
    EXPECT_TRUE(list.GetInt("C", &v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(list.GetInt("D", &v));
    EXPECT_EQ(v, -2147483647 - 1);
}

TEST(KeyValueList, ClearEmptiesAndAllowsNewValues) {
    CKeyValueList list;
    list.SetInt("MODE", 4);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    int v = 0;
    EXPECT_FALSE(list.GetInt("MODE", &v));
    list.SetInt("MODE", 9);
    EXPECT_TRUE(list.GetInt("MODE", &v));
    EXPECT_EQ(v, 9);
}
