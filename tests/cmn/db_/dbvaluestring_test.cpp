/*
 * Checks the texts that hold small numbers, one character for each, in both directions. A value is
 * stored as itself plus 1, because a 0 would end the string, and this limits the values to 0 ..
 * 254. Rules and tweaks have fixed lengths of 13 and 31, while a list starts with its own count,
 * stored in the same way.
 */
#include "cmn/db_/dbvaluestring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(ValueString, RulesAndTweaksRoundTripAtTheirEdges) {
    std::int32_t rules[13];
    // The first and last rules take the lowest and the highest value that fit.
    for (int i = 0; i < 13; ++i)
        rules[i] = i == 0 ? 0 : i == 12 ? 254 : i;
    char text[14];
    ASSERT_TRUE(DB_PackValueString(DBVALUES_RULES, rules, 0, text, sizeof text));
    EXPECT_EQ(std::strlen(text), 13u);
    EXPECT_EQ(text[0], '\x01') << "a value of 0 is the character 1";
    // Read as unsigned, since a plain char may be signed and 255 would then compare as -1.
    EXPECT_EQ(std::uint8_t(text[12]), 255);
    std::int32_t back[13] = {};
    ASSERT_TRUE(DB_UnpackValueString(DBVALUES_RULES, text, back, 13));
    EXPECT_EQ(0, std::memcmp(back, rules, sizeof rules));

    std::int32_t tweaks[31] = {};
    tweaks[30] = 9;
    char tweaktext[32];
    ASSERT_TRUE(DB_PackValueString(DBVALUES_TWEAKS, tweaks, 0, tweaktext, sizeof tweaktext));
    std::int32_t tweakback[31] = {};
    ASSERT_TRUE(DB_UnpackValueString(DBVALUES_TWEAKS, tweaktext, tweakback, 31));
    EXPECT_EQ(tweakback[30], 9);
}

TEST(ValueString, RefusesWhatItCannotHold) {
    std::int32_t rules[13] = {};
    char text[14] = "unchanged";
    // 255 + 1 = 256 does not fit in a character, and the -1 tried next would become 0 and end the
    // text.
    rules[4] = 255;
    EXPECT_FALSE(DB_PackValueString(DBVALUES_RULES, rules, 0, text, sizeof text));
    // A refused pack leaves an empty text and not the old contents.
    EXPECT_STREQ(text, "");
    rules[4] = -1;
    EXPECT_FALSE(DB_PackValueString(DBVALUES_RULES, rules, 0, text, sizeof text));
    rules[4] = 0;
    EXPECT_FALSE(DB_PackValueString(DBVALUES_RULES, rules, 0, text, 13)) << "no room for the end";
    EXPECT_FALSE(DB_PackValueString(7, rules, 0, text, sizeof text)) << "unknown kind";

    std::int32_t back[31];
    std::fill(std::begin(back), std::end(back), -5);
    EXPECT_FALSE(DB_UnpackValueString(DBVALUES_RULES, "\x02\x02\x02", back, 13)) << "short";
    EXPECT_FALSE(DB_UnpackValueString(DBVALUES_TWEAKS, std::string(31, '\x02').c_str(), back, 30))
        << "no room";
    EXPECT_FALSE(DB_UnpackValueString(DBVALUES_RULES, nullptr, back, 13));
    EXPECT_EQ(back[0], -5) << "values untouched on failure";
}

TEST(ValueString, ListsCarryTheirCount) {
    const std::int32_t values[3] = {4, 0, 200};
    char text[8];
    ASSERT_TRUE(DB_PackValueString(DBVALUES_LIST, values, 3, text, sizeof text));
    // Three values, so the count character is 3 + 1 = 4.
    EXPECT_EQ(text[0], '\x04');
    std::int32_t back[5] = {};
    int count = 0;
    ASSERT_TRUE(DB_UnpackValueString(DBVALUES_LIST, text, back, 5, &count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(back[2], 200);
    EXPECT_FALSE(DB_UnpackValueString(DBVALUES_LIST, text, back, 2)) << "more than room";
    // The first character announces 9 - 1 = 8 values, but only one follows.
    EXPECT_FALSE(DB_UnpackValueString(DBVALUES_LIST, "\x09\x01", back, 5)) << "count past the end";
    EXPECT_FALSE(DB_UnpackValueString(DBVALUES_LIST, "", back, 5));
    // With a count of 0 the pointer to the values may be null.
    ASSERT_TRUE(DB_PackValueString(DBVALUES_LIST, nullptr, 0, text, sizeof text));
    ASSERT_TRUE(DB_UnpackValueString(DBVALUES_LIST, text, back, 5, &count));
    EXPECT_EQ(count, 0);
}
