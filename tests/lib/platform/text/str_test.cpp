/*
 * Checks the text helpers that write into a buffer given by the caller: widening Windows-1252
 * bytes to UTF-16 and filling names into a format. Both return the number of characters written
 * and end the text within the given size.
 */
#include "lib/platform/text/str.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(Str, TowideMapsWindows1252) {
    char16_t out[16];
    // 0x80 and 0x9F move to other code points, while 0x81, which has no character in that code
    // page, keeps its value.
    EXPECT_EQ(6u, STR_towide(out, 16, "a\x80\xE9\x9F\x81\xFF"));
    EXPECT_EQ(std::u16string(u"a\u20AC\u00E9\u0178\u0081\u00FF"), std::u16string(out));
}

TEST(Str, TowideTruncatesAndTerminates) {
    char16_t out[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(3u, STR_towide(out, 4, "abcdef"));
    EXPECT_EQ(std::u16string(u"abc"), std::u16string(out));
    // The size includes the terminator, so a size of 1 leaves room for nothing else.
    EXPECT_EQ(0u, STR_towide(out, 1, "abc"));
    EXPECT_EQ(u'\0', out[0]);
    EXPECT_EQ(0u, STR_towide(out, 4, nullptr));
    EXPECT_EQ(u'\0', out[0]);
}

TEST(Str, FormatNamesTakesOnlyTheNamesGiven) {
    const char* names[2] = {"Wolves", "Pilots"};
    struct Case {
        const char* format;
        std::size_t count;
        std::size_t size;
        const char* out;
    };
    const Case cases[] = {
        {"%s OPTIONS", 1, 64, "Wolves OPTIONS"},
        {"%s v %s", 2, 64, "Wolves v Pilots"},
        // More "%s" than names: empty; other conversions stay as written.
        {"%s %s %s", 1, 64, "Wolves  "},
        {"%d%% %n %x %s", 1, 64, "%d% %n %x Wolves"},
        {"trailing %", 0, 64, "trailing %"},
        // Cut to the buffer, never past it.
        {"%s OPTIONS", 1, 8, "Wolves "},
        {nullptr, 0, 8, ""},
    };
    for (const Case& c : cases) {
        // Larger than the biggest size in the table, so out[c.size] is a valid byte to check.
        char out[80];
        std::memset(out, 'x', sizeof out);
        const std::size_t n = STR_formatnames(out, c.size, c.format, names, c.count);
        EXPECT_EQ(std::string(out), c.out) << (c.format ? c.format : "null");
        EXPECT_EQ(n, std::strlen(c.out));
        EXPECT_EQ(out[c.size], 'x') << "nothing written past the size";
    }
    EXPECT_EQ(STR_formatnames(nullptr, 8, "%s", names, 1), 0u);
}
