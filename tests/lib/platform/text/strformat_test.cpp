#include "lib/platform/text/strformat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Format(const char* format, std::initializer_list<StrArg> args, std::size_t size = 64) {
    char out[64];
    STR_format(out, size, format, args);
    return out;
}

TEST(StrFormat, FillsOnlyTheConversionsItIsGivenValuesFor) {
    struct Case {
        const char* format;
        std::initializer_list<StrArg> args;
        const char* expected;
    };
    const Case cases[] = {
        {"%s %s (%d)", {"Ann", "Lee", 3}, "Ann Lee (3)"},
        {"%d:%02d", {4, 7}, "4:07"},
        {"%+d", {2}, "+2"},
        {"%c. %s", {'J', "Smith"}, "J. Smith"},
        {"%d%c", {40, '%'}, "40%"},
        {"%1.3f", {0.5}, "0.500"},
        {"100%%", {}, "100%"},
        // A table text asking for more than the caller gives prints as text.
        {"%s VS %s", {"Ann"}, "Ann VS %s"},
        {"%s %n %x", {"a"}, "a %n %x"},
        // A value of another kind is not taken by the conversion.
        {"%s", {5}, "%s"},
        {"%d", {"five"}, "%d"},
        // A trailing "%" and an over-long width stay text.
        {"50%", {}, "50%"},
        {"%123d", {7}, "%123d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(c.format, c.args), c.expected) << c.format;
}

TEST(StrFormat, CutsToTheBuffer) {
    EXPECT_EQ(Format("%s-%s", {"abcdef", "ghij"}, 6), "abcde");
    EXPECT_EQ(Format("%d", {123456}, 4), "123");
    char none[1] = {'x'};
    EXPECT_EQ(STR_format(none, 0, "%d", {1}), 0u);
    EXPECT_EQ(none[0], 'x');
}

} // namespace
