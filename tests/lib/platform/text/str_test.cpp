#include "lib/platform/text/str.h"

#include <gtest/gtest.h>

#include <string>

TEST(Str, TowideMapsWindows1252) {
    char16_t out[16];
    EXPECT_EQ(6u, STR_towide(out, 16, "a\x80\xE9\x9F\x81\xFF"));
    EXPECT_EQ(std::u16string(u"a\u20AC\u00E9\u0178\u0081\u00FF"), std::u16string(out));
}

TEST(Str, TowideTruncatesAndTerminates) {
    char16_t out[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(3u, STR_towide(out, 4, "abcdef"));
    EXPECT_EQ(std::u16string(u"abc"), std::u16string(out));
    EXPECT_EQ(0u, STR_towide(out, 1, "abc"));
    EXPECT_EQ(u'\0', out[0]);
    EXPECT_EQ(0u, STR_towide(out, 4, nullptr));
    EXPECT_EQ(u'\0', out[0]);
}
