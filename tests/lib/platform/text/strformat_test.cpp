// The bounded formatter over formats as the string tables hold them: the
// supplied arguments fill their conversions, anything else stays as text,
// and the buffer is never overrun.
#include "lib/platform/text/strformat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(StrFormat, OnlyTheSuppliedConversionsAreFilled) {
    const StrArg team[] = {STR_text("Lions")};
    const StrArg numbers[] = {STR_number(7), STR_number(-3)};
    const StrArg mixed[] = {STR_text("Ek"), STR_number(5)};
    const struct {
        const char* format;
        const StrArg* args;
        std::size_t count;
        const char* shown;
    } cases[] = {
        {"%s Statistics", team, 1, "Lions Statistics"},
        {"%s vs %s", team, 1, "Lions vs %s"}, // no second argument
        {"%d %s", team, 1, "%d Lions"},       // a text is not a number ...
        {"%s", numbers, 2, "%s"},             // ... nor a number a text
        {"%+d / %03d", numbers, 2, "+7 / -03"},
        {"%n%p%f%*d", numbers, 2, "%n%p%f%*d"},        // never taken
        {"100%% of %c.%s", mixed, 2, "100% of %c.Ek"}, // Ek is no %c, so %s takes it
        {"%s: %-4d|", mixed, 2, "Ek: 5   |"},
        {"%x %X %u", numbers, 2, "7 FFFFFFFFFFFFFFFD %u"},
        {"trailing %", numbers, 2, "trailing %"},
        {"%1234567d", numbers, 2, "%1234567d"}, // a width past two digits
        {nullptr, numbers, 2, ""},
    };
    for (const auto& k : cases) {
        char out[64];
        std::memset(out, 'x', sizeof out);
        const std::size_t n = STR_format(out, sizeof out, k.format, k.args, k.count);
        EXPECT_STREQ(out, k.shown) << (k.format ? k.format : "null");
        EXPECT_EQ(n, std::strlen(k.shown));
    }
    char none[8];
    EXPECT_EQ(STR_format(none, sizeof none, "%s", nullptr, 1), 2u) << "no argument array";
    EXPECT_STREQ(none, "%s");
}

TEST(StrFormat, TheResultIsCutAtTheBuffer) {
    const StrArg args[] = {STR_text("Ahonen-Lindqvist"), STR_number(123456)};
    for (std::size_t size : {1u, 2u, 5u, 12u, 40u}) {
        std::vector<char> out(size + 4, 'x');
        const std::size_t n = STR_format(out.data(), size, "(%s, %d)", args, 2);
        const std::string full = "(Ahonen-Lindqvist, 123456)";
        EXPECT_EQ(std::string(out.data()), full.substr(0, size - 1)) << size;
        EXPECT_EQ(n, std::min(full.size(), size - 1));
        EXPECT_EQ(out[size], 'x') << "nothing written past the buffer";
    }
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(STR_format(out, 0, "abc", nullptr, 0), 0u);
    EXPECT_EQ(out[0], 'x');
    const StrArg null[] = {STR_text(nullptr)};
    char line[8];
    STR_format(line, sizeof line, "[%s]", null, 1);
    EXPECT_STREQ(line, "[]");
}

} // namespace
