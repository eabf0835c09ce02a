/*
 * Runs CParser over short texts and checks how it splits them into commands, words ending in a
 * colon, and their arguments. The parse helper walks a whole text and gathers the result for
 * comparison with a table, while the other tests call FindCommand and the typed getters by hand.
 * Messages about bad arguments go through a report hook, which ReportCapture points at g_reports
 * for the length of a test.
 */
#include "lib/platform/text/parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Parsed {
    std::string name;
    std::vector<std::string> args;
    bool operator==(const Parsed&) const = default;
};

// Goes from command to command until FindCommand returns null, and copies each name and argument
// into strings of its own.
std::vector<Parsed> parse(const std::string& text) {
    CParser p("test.txt", text.data(), text.size());
    std::vector<Parsed> out;
    while (const char* name = p.FindCommand()) {
        Parsed c{name, {}};
        const int n = p.GetArgCount();
        for (int i = 0; i < n; ++i)
            c.args.push_back(p.GetString());
        // After exactly n reads nothing may be left, which checks that GetArgCount neither misses
        // nor invents an argument.
        EXPECT_EQ(nullptr, p.GetOptionalString());
        out.push_back(c);
    }
    return out;
}

// Global because the hook is a plain function and has no object to carry the list.
std::vector<std::string> g_reports;
void record(const char* message) {
    g_reports.emplace_back(message);
}

// Saves the old hook and puts it back in the destructor, so that a failed ASSERT, which leaves the
// test early, restores it too.
struct ReportCapture {
    ParserReportFn old;
    ReportCapture() : old(CParser::SetReportHook(record)) { g_reports.clear(); }
    ~ReportCapture() { CParser::SetReportHook(old); }
};

TEST(Parser, SplitsCommandsAndArguments) {
    struct Case {
        const char* text;
        std::vector<Parsed> expected;
    };
    // Names come back in upper case and '=' separates like a space. Text stuck to the colon is
    // dropped: "Value:7 8" yields only 8. Arguments may continue on the next line, and a doubled
    // quote inside quotes stands for one quote.
    const Case cases[] = {
        {"Speed: 10, 20 // comment", {{"SPEED:", {"10", "20"}}}},
        {"Name: \"two words\"", {{"NAME:", {"two words"}}}},
        {"Say: \"a \"\"b\"\"\"", {{"SAY:", {"a \"b\""}}}},
        {"Empty: \"\" 5", {{"EMPTY:", {"", "5"}}}},
        {"Value:7 8", {{"VALUE:", {"8"}}}},
        {"a:1\r\nb: x=y\r\n", {{"A:", {}}, {"B:", {"x", "y"}}}},
        {"// only a comment\nCmd: 1//2\n3", {{"CMD:", {"1", "3"}}}},
        {"Url: \"http://host\"", {{"URL:", {"http://host"}}}},
        {"", {}},
        // An argument before any command stops the parse.
        {"stray A: 1", {}},
        {"A: 1\nstray\nB: 2", {{"A:", {"1", "stray"}}, {"B:", {"2"}}}},
        // A line end inside quotes stops the parse; earlier commands stay.
        {"A: 1\nB: \"open\nC: 3", {{"A:", {"1"}}, {"B:", {}}}},
        // A quote left open at the end of the text stops it as well.
        {"A: 1 \"x", {{"A:", {"1"}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, parse(c.text)) << c.text;
}

TEST(Parser, LongTokensAreCut) {
    const std::string longarg(2000, 'z');
    const auto cmds = parse("A: " + longarg);
    ASSERT_EQ(1u, cmds.size());
    // The part beyond 255 characters is dropped, not handed out as a second argument.
    ASSERT_EQ(1u, cmds[0].args.size());
    EXPECT_EQ(std::string(255, 'z'), cmds[0].args[0]);
}

TEST(Parser, FindCommandMovesForwardOnly) {
    const char text[] = "First: 1\nSecond: 2\nThird: 3\nSecond: 4\n";
    CParser p("t", text, sizeof text - 1);
    // The name matches in any case, and commands before it are skipped for good.
    ASSERT_STREQ("SECOND:", p.FindCommand("second:"));
    EXPECT_EQ(2, p.GetShort());
    ASSERT_STREQ("SECOND:", p.FindCommand("SECOND:"));
    EXPECT_EQ(4, p.GetInt());
    // The search does not wrap round to the start, so a command already passed is not found again.
    EXPECT_EQ(nullptr, p.FindCommand("First:"));
    EXPECT_EQ(nullptr, p.FindCommand());
    EXPECT_EQ(0, p.GetArgCount());
}

TEST(Parser, StopsAtTheGivenLength) {
    const char text[] = "A: 1 2 3";
    CParser p("t", text, 6); // "A: 1 2" without a terminating zero in range
    ASSERT_STREQ("A:", p.FindCommand());
    EXPECT_EQ(2, p.GetArgCount());
}

TEST(Parser, TypedArguments) {
    ReportCapture capture;
    const char text[] = "Ints: 0x1F 0X1F -12 42abc abc 0xffffffff\n"
                        "Shorts: 70000 -5 65535 -32769\n"
                        "Floats: 1.5 -0.25 pi\n";
    // sizeof counts the terminating zero of the literal, which is not part of the text.
    CParser p("tune.txt", text, sizeof text - 1);
    ASSERT_STREQ("INTS:", p.FindCommand());
    EXPECT_EQ(31, p.GetInt());
    // Only a small x marks a hex number; "0X1F" reads as its leading 0. Likewise "42abc" gives 42,
    // and neither is reported.
    EXPECT_EQ(0, p.GetInt());
    EXPECT_EQ(-12, p.GetInt());
    EXPECT_EQ(42, p.GetInt());
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(0, p.GetInt());
    ASSERT_EQ(1u, g_reports.size());
    EXPECT_EQ("Expected a number but found abc at line 1 in tune.txt\n\n", g_reports[0]);
    // All 32 bits are taken, so 0xffffffff becomes -1 without a report.
    EXPECT_EQ(-1, p.GetInt());

    g_reports.clear();
    ASSERT_STREQ("SHORTS:", p.FindCommand());
    // The value is reported but still returned, cut to its low 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(4464, p.GetShort());
    ASSERT_EQ(1u, g_reports.size());
    EXPECT_EQ("Parameter 70000 wouldn't fit into short at line 2 in tune.txt\n\n", g_reports[0]);
    EXPECT_EQ(0xFFFB, std::uint16_t(p.GetShort()));
    // 65535 passes without a report although it exceeds a signed short; -32769 is reported and its
    // low bits are 0x7FFF.
    EXPECT_EQ(0xFFFF, std::uint16_t(p.GetShort()));
    EXPECT_EQ(1u, g_reports.size());
    EXPECT_EQ(0x7FFF, std::uint16_t(p.GetShort()));
    EXPECT_EQ(2u, g_reports.size());

    ASSERT_STREQ("FLOATS:", p.FindCommand());
    EXPECT_EQ(1.5f, p.GetFloat());
    EXPECT_EQ(-0.25f, p.GetFloat());
    EXPECT_EQ(0.0f, p.GetFloat());

    g_reports.clear();
    EXPECT_STREQ("", p.GetString());
    EXPECT_EQ(0, p.GetInt());
    // One report for each missing argument: GetInt does not complain about a bad number as well.
    ASSERT_EQ(2u, g_reports.size());
    EXPECT_EQ("Not enough arguments at line 3 in tune.txt\n", g_reports[0]);

    // Past the end no command is current.
    g_reports.clear();
    EXPECT_EQ(nullptr, p.FindCommand());
    EXPECT_EQ(0, p.GetInt());
    ASSERT_EQ(1u, g_reports.size());
    EXPECT_EQ("Not enough arguments in tune.txt\n", g_reports[0]);
}

} // namespace
