// Headless matches one after another in one process: nothing of one keeps the
// next from starting (the graphics, the memory pools), and nothing of it
// survives into the next: the same set-up and seed play the same hash stream.
#include "cmn/shell/loop/headless.h"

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
    static std::string Play(std::uint32_t setupSeed, std::uint32_t seed,
                            const std::string& hashes) {
        const auto setup = testsupport::GeneratedSetup(setupSeed, true);
        if (!setup)
            return "no set-up";
        HeadlessRun run = testsupport::UnpacedRun(setup, seed, kTicks);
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

    // Long enough for a match's end state to reach every record the next
    // starts from (face-off spots, the puck's phase, the last touch, the
    // judged draws, the turn modes, the situation's incidents).
    static constexpr std::uint32_t kTicks = 900;
};

// The program's main routine runs three times in a child process: a match,
// another one from another set-up and seed, and the first again, which must
// play the first's stream. What each match ended with comes back through a
// file written only after all, so a child that leaves early (through any exit
// status) shows as a missing file.
TEST_F(SecondMatch, StartsAndReplaysTheFirstInTheSameProcess) {
    const std::string results = user / "results.txt";
    const std::string firstHashes = user / "first.bin", secondHashes = user / "second.bin";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::filesystem::current_path(Tree());
        const std::string first = Play(5, 3, firstHashes);
        const std::string other = Play(3, 7, "");
        const std::string again = Play(5, 3, secondHashes);
        std::ofstream(results) << first << '\n' << other << '\n' << again << '\n';
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    std::ifstream in(results);
    std::string first, other, again;
    ASSERT_TRUE(std::getline(in, first) && std::getline(in, other) && std::getline(in, again))
        << "the child left before its last match ended (status " << WEXITSTATUS(status) << ")";
    EXPECT_EQ(first.substr(0, 4), "900 ") << first;
    EXPECT_EQ(other.substr(0, 4), "900 ") << other;
    EXPECT_EQ(again, first);
    const std::string a = Read(firstHashes), b = Read(secondHashes);
    ASSERT_EQ(a.size(), std::size_t(kTicks) * HEADLESS_RECORDSIZE);
    std::size_t tick = 0;
    while (tick < kTicks && a.compare(tick * HEADLESS_RECORDSIZE, HEADLESS_RECORDSIZE, b,
                                      tick * HEADLESS_RECORDSIZE, HEADLESS_RECORDSIZE) == 0)
        ++tick;
    EXPECT_EQ(tick, std::size_t(kTicks))
        << "the match played again parts from the first at tick " << tick + 1;
    EXPECT_EQ(b.size(), a.size());
}

} // namespace
