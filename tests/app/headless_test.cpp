#include "cmn/gameinterface/gamedata.h"
#include "setupgen/setupgen.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// Each record: 64-bit state hash, the generator's call count, the tick.
constexpr std::size_t kRecord = 16;
// The stream comparisons stop at a tick limit inside the first period.
constexpr const char* kTicks = "1500";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Headless : public ::testing::Test {
protected:
    // The content tree the program plays from: the figures, their
    // animations and the AI data, so the runs pose and collide for real.
    static void SetUpTestSuite() {
        content = new testsupport::TempDir;
        const std::string command =
            std::string(HOCKEY_CONTENT) + " " + (*content / "tree") + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() {
        delete content;
        content = nullptr;
    }
    static std::string tree() { return *content / "tree"; }

    void SetUp() override {
        // The program's settings, instance lock and user data stay in here.
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        setenv("HOME", dir.path().c_str(), 1);
        SetupGenOptions options;
        options.seed = 11;
        options.onePeriod = true;
        ASSERT_TRUE(SETUPGEN_Write(setup().c_str(), options));
    }
    std::string setup() const { return dir / "setup.gd"; }

    // Runs the program with the arguments; its exit status, its output in out.
    // With a folder, the program runs inside it.
    int Run(const std::string& args, std::string* out = nullptr, const std::string& cwd = "") {
        const std::string log = dir / "log.txt";
        const std::string command = (cwd.empty() ? "" : "cd " + cwd + " && ") +
                                    std::string(HOCKEY_BINARY) + " " + args + " >" + log + " 2>&1";
        const int status = std::system(command.c_str());
        if (out)
            *out = readFile(log);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Stream(const std::string& name, const std::string& seed,
                       const std::string& extra = "") {
        const std::string path = dir / name;
        std::string out;
        const int status = Run("--headless --unpaced --setup " + setup() + " --seed " + seed +
                                   " --hashes " + path + " --max-ticks " + kTicks + " " + extra,
                               &out, tree());
        // 0: game over; 3: the tick limit came first.
        EXPECT_TRUE(status == 0 || status == 3) << out;
        EXPECT_NE(out.find("score "), std::string::npos) << out;
        return readFile(path);
    }

    static testsupport::TempDir* content;
    testsupport::TempDir dir;
};
testsupport::TempDir* Headless::content = nullptr;

TEST_F(Headless, SameSetupAndSeedGiveTheSameStreamOtherSeedsAnother) {
    const std::string a = Stream("a.bin", "5");
    ASSERT_GE(a.size(), std::size_t(std::atoi(kTicks)) * kRecord);
    EXPECT_EQ(a.size() % kRecord, 0u);
    // Records are numbered from tick 1.
    EXPECT_EQ(static_cast<unsigned char>(a[12]), 1);
    EXPECT_EQ(Stream("b.bin", "5"), a);
    // Posing the figures on the display clock and reading every bone of
    // every figure between ticks changes nothing simulated.
    EXPECT_EQ(Stream("c.bin", "5", "--display-poses"), a);
    const std::string other = Stream("d.bin", "6");
    ASSERT_EQ(other.size(), a.size());
    EXPECT_NE(other.substr(0, 8), a.substr(0, 8));
}

// A full-length match: three 20-minute periods, each intermission's menu
// continued through the command queue, to game over. Shots are taken, the
// goalies save some of them and goals are scored.
TEST_F(Headless, AFullMatchPlaysToGameOverWithShotsSavesAndGoals) {
    SetupGenOptions options;
    options.seed = 11;
    const std::string full = dir / "full.gd";
    ASSERT_TRUE(SETUPGEN_Write(full.c_str(), options));
    std::string out;
    ASSERT_EQ(
        Run("--headless --unpaced --setup " + full + " --seed 3 --max-ticks 60000", &out, tree()),
        0)
        << out;
    int goals[2] = {}, shots[2] = {}, period = -1;
    const std::size_t at = out.find("score ");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "score %d-%d shots %d-%d", &goals[0], &goals[1],
                          &shots[0], &shots[1]),
              4)
        << out;
    const std::size_t p = out.find(" period ", at);
    ASSERT_NE(p, std::string::npos) << out;
    period = std::atoi(out.c_str() + p + 8);
    EXPECT_GE(period, 2) << out; // the third period or overtime
    EXPECT_GE(goals[0] + goals[1], 1) << out;
    EXPECT_GT(shots[0] + shots[1], goals[0] + goals[1]) << out; // saves
    EXPECT_GE(shots[0], goals[0]) << out;
    EXPECT_GE(shots[1], goals[1]) << out;
}

// A content tree that lacks a file the match needs ends the run at once
// through the disc prompt, naming the file, before any match is played.
TEST_F(Headless, AMissingContentFileEndsTheRunNamingIt) {
    const std::string partial = dir / "partial";
    ASSERT_EQ(std::system(("cp -r " + tree() + " " + partial).c_str()), 0);
    ASSERT_EQ(std::remove((partial + "/gamedata/anims.o").c_str()), 0);
    std::string out;
    EXPECT_EQ(Run("--headless --unpaced --setup " + setup() + " --seed 1", &out, partial), 2);
    EXPECT_NE(out.find("\"gamedata/anims.o\" cannot be loaded"), std::string::npos) << out;
    EXPECT_EQ(out.find("score "), std::string::npos) << out;
}

// Bad input ends the program before any match: a message, a non-zero exit
// and no hash stream.
TEST_F(Headless, BadInputIsRefusedBeforeAnyMatch) {
    const std::string shortFile = dir / "short.gd";
    std::ofstream(shortFile, std::ios::binary) << std::string(100, '\0');
    // A line-up naming player 99.
    std::string bytes = readFile(setup());
    bytes[offsetof(GameData, team) + offsetof(GameTeamRecord, forwardLines)] = char(99);
    const std::string damaged = dir / "damaged.gd";
    std::ofstream(damaged, std::ios::binary) << bytes;
    bytes = readFile(setup());
    bytes[offsetof(GameData, savedGameMode)] = 1;
    const std::string resumed = dir / "resumed.gd";
    std::ofstream(resumed, std::ios::binary) << bytes;

    const std::string hashes = dir / "h.bin";
    const struct {
        std::string args;
        const char* message;
    } cases[] = {
        {"--setup " + (dir / "none.gd") + " --seed 1", "no such file"},
        {"--setup " + shortFile + " --seed 1", "wrong size"},
        {"--setup " + damaged + " --seed 1", "a line-up names no player"},
        {"--setup " + resumed + " --seed 1", "not a new local match"},
        {"--setup " + setup() + " --seed 12x", "--seed: not a number"},
        {"--setup " + setup() + " --seed 4294967296", "--seed: not a number"},
        {"--setup " + setup() + " --seed", "missing value"},
        {"--setup " + setup(), "needs --seed"},
        {"--seed 1", "needs --setup"},
        {"--setup " + setup() + " --seed 1 --frobnicate", "unknown argument"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(Run("--headless --unpaced --hashes " + hashes + " " + c.args, &out), 2) << c.args;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args << ": " << out;
        EXPECT_EQ(out.find("_InitLoop"), std::string::npos) << c.args;
        EXPECT_TRUE(readFile(hashes).empty()) << c.args;
    }
}

} // namespace
