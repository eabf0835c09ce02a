// Two headless matches in one process: nothing of the first keeps the second
// from starting (the graphics, the memory pools), and nothing of it survives
// into the second: the same set-up and seed play the same hash stream.
#include "cmn/shell/loop/headless.h"
#include "setupgen/setupgen.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SecondMatch : public HeadlessTreeTest {
protected:
    static std::string Play(const std::string& hashes) {
        auto setup = std::make_shared<GameData>();
        SetupGenOptions options;
        options.seed = 3;
        options.onePeriod = true;
        if (!SETUPGEN_Fill(setup.get(), options))
            return "no set-up";
        HeadlessRun run;
        run.unpaced = true;
        run.seed = 7;
        run.maxTicks = kTicks;
        run.setup = setup;
        run.hashPath = hashes;
        const HeadlessResult& r = SHELL_PlayHeadless(run);
        std::ostringstream out;
        out << r.ticks << ' ' << std::hex << r.finalHash << std::dec << ' ' << r.capped << ' '
            << r.goals[0] << ' ' << r.goals[1] << ' ' << r.shots[0] << ' ' << r.shots[1];
        return out.str();
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Long enough for the first match's end state to reach every record the
    // second starts from (face-off spots, the puck's phase, the last touch,
    // the judged draws, the turn modes).
    static constexpr std::uint32_t kTicks = 900;
};

// The program's main routine runs twice in a child process; what each match
// ended with comes back through a file written only after both, so a child
// that leaves early (through any exit status) shows as a missing file.
TEST_F(SecondMatch, StartsAndPlaysInTheSameProcess) {
    const std::string results = user / "results.txt";
    const std::string firstHashes = user / "first.bin", secondHashes = user / "second.bin";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::filesystem::current_path(Tree());
        const std::string first = Play(firstHashes);
        const std::string second = Play(secondHashes);
        std::ofstream(results) << first << '\n' << second << '\n';
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    std::ifstream in(results);
    std::string first, second;
    ASSERT_TRUE(std::getline(in, first) && std::getline(in, second))
        << "the child left before its second match ended (status " << WEXITSTATUS(status) << ")";
    EXPECT_EQ(first.substr(0, 4), "900 ") << first;
    EXPECT_EQ(second, first);
    const std::string a = Read(firstHashes), b = Read(secondHashes);
    ASSERT_EQ(a.size(), std::size_t(kTicks) * HEADLESS_RECORDSIZE);
    std::size_t tick = 0;
    while (tick < kTicks && a.compare(tick * HEADLESS_RECORDSIZE, HEADLESS_RECORDSIZE, b,
                                      tick * HEADLESS_RECORDSIZE, HEADLESS_RECORDSIZE) == 0)
        ++tick;
    EXPECT_EQ(tick, std::size_t(kTicks))
        << "the second match parts from the first at tick " << tick + 1;
    EXPECT_EQ(b.size(), a.size());
}

} // namespace
