/*
 * Checks how a command line is cut into words: the first argument is the fixed word hockey, runs
 * of blanks yield no empty words, and tabs and quotes are ordinary characters.
 */
#include "cmn/shell/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Works on a writable, terminated copy because the splitter writes into the text, and copies the
// words out before that buffer goes away.
std::vector<std::string> split(std::string line) {
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    char* argv[SHELL_MAXARGS];
    int count = SHELL_SplitCommandLine(buffer.data(), argv);
    return std::vector<std::string>(argv, argv + count);
}

TEST(CommandLineTest, SplitsAtSingleBlanksOnly) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"", {"hockey"}},
        {"   ", {"hockey"}},
        {"one  two", {"hockey", "one", "two"}},
        {"  lead trail  ", {"hockey", "lead", "trail"}},
        {"tab\there \"quoted words\"", {"hockey", "tab\there", "\"quoted", "words\""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split(c.line), c.args) << '"' << c.line << '"';
}

TEST(CommandLineTest, FortyWordsKeepTheFirstTwentyNine) {
    std::string line;
    for (int i = 0; i < 40; ++i)
        line += "w" + std::to_string(i) + " ";
    std::vector<std::string> args = split(line);
    // The fixed first word takes one of the 30 places, so w0 to w28 fit and w29 to w39 are
    // dropped.
    ASSERT_EQ(args.size(), 30u);
    EXPECT_EQ(args[1], "w0");
    EXPECT_EQ(args[29], "w28");
}

TEST(CommandLineTest, CutsTheLineInPlace) {
    char line[] = "a b";
    char* argv[SHELL_MAXARGS];
    ASSERT_EQ(SHELL_SplitCommandLine(line, argv), 3);
    // The words point into the line itself, so it must outlive argv.
    EXPECT_EQ(argv[1], line);
    EXPECT_EQ(argv[2], line + 2);
    EXPECT_EQ(line[1], '\0');
}

} // namespace
