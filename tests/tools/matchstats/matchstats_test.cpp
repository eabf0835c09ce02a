#include "setupgen/setupgen.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <sys/wait.h>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class MatchStats : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        setenv("HOME", dir.path().c_str(), 1);
        const std::string command =
            std::string(HOCKEY_CONTENT) + " " + (dir / "tree") + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        SetupGenOptions options;
        options.seed = 11;
        options.onePeriod = true;
        options.lineChanges = 1;
        ASSERT_TRUE(SETUPGEN_Write((dir / "setup.gd").c_str(), options));
    }
    // Runs a program inside the content tree; its exit status, its output.
    int Run(const std::string& program, const std::string& args, std::string* out) {
        const std::string log = dir / "log.txt";
        const std::string command = "cd " + (dir / "tree") + " && timeout 900 " + program + " " +
                                    args + " >" + log + " 2>&1";
        const int status = std::system(command.c_str());
        *out = readFile(log);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    testsupport::TempDir dir;
};

// Watching a match never changes it: each seed's final state hash is the
// game's own for the same ticks; the matches that the tick cap stops are
// reported as broken invariants, with seed and tick.
TEST_F(MatchStats, WatchedMatchesHashAsTheGameAndCappedOnesAreReported) {
    std::string out;
    EXPECT_EQ(Run(MATCHSTATS_BINARY,
                  "--setup " + (dir / "setup.gd") + " --count 2 --first 5 --jobs 2 --max-ticks 500",
                  &out),
              1)
        << out;
    for (const char* seed : {"5", "6"}) {
        std::smatch m;
        const std::regex row(std::string("\\n +") + seed + " +0 .* ticks 500 hash ([0-9a-f]{16})");
        ASSERT_TRUE(std::regex_search(out, m, row)) << out;
        std::string game;
        EXPECT_EQ(Run(HOCKEY_BINARY,
                      std::string("--headless --unpaced --setup ") + (dir / "setup.gd") +
                          " --seed " + seed + " --max-ticks 500",
                      &game),
                  3)
            << game;
        EXPECT_NE(game.find(" final " + m[1].str()), std::string::npos) << game << out;
        EXPECT_NE(out.find(std::string("seed ") + seed + " tick 500: match without game over"),
                  std::string::npos)
            << out;
    }
    EXPECT_NE(out.find("2 matches played"), std::string::npos) << out;
    EXPECT_NE(out.find("match without game over 2"), std::string::npos) << out;
}

// A handful of seeded periods played whole break no invariant: every
// position finite, no skater outside the boards, no loose puck left dead,
// every match (and shoot-out) over within its cap, the clock, the periods and
// the score in order.
TEST_F(MatchStats, SeededPeriodsKeepEveryInvariant) {
    std::string out;
    EXPECT_EQ(
        Run(MATCHSTATS_BINARY,
            "--setup " + (dir / "setup.gd") + " --count 4 --first 1 --jobs 2 --max-ticks 30000",
            &out),
        0)
        << out;
    EXPECT_NE(out.find("4 matches played"), std::string::npos) << out;
    EXPECT_NE(out.find("invariants broken (episodes): non-finite position or velocity 0, skater "
                       "outside the boards 0, loose puck still 0, match without game over 0, "
                       "shoot-out without end 0, clock out of order 0, period out of order "
                       "0, score out of order 0"),
              std::string::npos)
        << out;
    // Every icing and offside raised is waved off or cleared in play, or
    // whistled, or still pending at another stoppage: never counted twice.
    std::smatch m;
    const std::regex split("icings raised ([0-9.]+), waved off ([0-9.]+), whistled ([0-9.]+); "
                           "offsides raised ([0-9.]+), cleared in play ([0-9.]+), whistled "
                           "([0-9.]+)");
    ASSERT_TRUE(std::regex_search(out, m, split)) << out;
    double v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = std::stod(m[i + 1].str());
    EXPECT_GT(v[0], 0) << out;
    EXPECT_GT(v[2], 0) << out;
    EXPECT_LE(v[1] + v[2], v[0] + 0.011) << out; // printed to two places
    EXPECT_GT(v[3], 0) << out;
    EXPECT_LE(v[4] + v[5], v[3] + 0.011) << out;
    // The coaches change lines, the defenders throw body checks, and every
    // line takes its turn.
    const std::regex shifts("team 0: line changes on the fly ([0-9.]+), .* body checks thrown "
                            "([0-9.]+), .* forward lines ([0-9]+)% ([0-9]+)% ([0-9]+)% ([0-9]+)%");
    ASSERT_TRUE(std::regex_search(out, m, shifts)) << out;
    for (int i = 1; i <= 6; ++i)
        EXPECT_GT(std::stod(m[i].str()), 0) << i << ": " << out;
}

// The league mode plays a saved league's games as the game sets them up:
// each game's final state hash is the game's own for it, and the league is
// left as it was (each match records into a copy of the user folder).
TEST_F(MatchStats, LeagueGamesPlayAsTheGameSetsThemUpAndLeaveTheLeague) {
    const std::string user = dir / "data";
    const std::string tables =
        std::string(HOCKEY_SEASONRUN) + " " + (dir / "tree") + " " + user + " tables 3 Ice";
    std::string before, after, out;
    ASSERT_EQ(Run(HOCKEY_SEASONRUN, (dir / "tree") + " " + user + " create 3 Ice", &out), 0) << out;
    ASSERT_EQ(Run(tables, "", &before), 0) << before;
    EXPECT_EQ(Run(MATCHSTATS_BINARY,
                  "--league 3:Ice --one-period --first 0 --count 2 --jobs 2 --max-ticks 400", &out),
              1)
        << out;
    for (const char* game : {"0", "1"}) {
        std::smatch m;
        const std::regex row(std::string("\\n +") + game + " +0 .* ticks 400 hash ([0-9a-f]{16})");
        ASSERT_TRUE(std::regex_search(out, m, row)) << out;
        std::string played;
        EXPECT_EQ(Run(HOCKEY_BINARY,
                      std::string("--headless --unpaced --league 3:Ice --one-period --game ") +
                          game + " --seed " + game + " --max-ticks 400",
                      &played),
                  3)
            << played;
        EXPECT_NE(played.find(" final " + m[1].str()), std::string::npos) << played << out;
    }
    EXPECT_NE(out.find("2 matches played"), std::string::npos) << out;
    ASSERT_EQ(Run(tables, "", &after), 0) << after;
    EXPECT_EQ(after, before);
    for (const std::string& args :
         {std::string("--league 3:Ice --setup ") + (dir / "setup.gd"), std::string("--league 3"),
          std::string("--league 0:Ice"), "--setup " + (dir / "setup.gd") + " --one-period"}) {
        EXPECT_EQ(Run(MATCHSTATS_BINARY, args, &out), 2) << args << ": " << out;
        EXPECT_EQ(out.find("matches played"), std::string::npos) << args << ": " << out;
    }
}

TEST_F(MatchStats, BadArgumentsAreRefusedBeforeAnyMatch) {
    const std::string setup = dir / "setup.gd";
    for (const std::string& args :
         {std::string(""), "--setup " + setup + " --count 0", "--setup " + setup + " --jobs x",
          "--setup " + setup + " --what 1", "--setup " + (dir / "missing.gd"),
          "--setup " + setup + " --count"}) {
        std::string out;
        EXPECT_EQ(Run(MATCHSTATS_BINARY, args, &out), 2) << args << ": " << out;
        EXPECT_NE(out.find("matchstats - "), std::string::npos) << args << ": " << out;
        EXPECT_EQ(out.find("matches played"), std::string::npos) << args << ": " << out;
    }
}

} // namespace
