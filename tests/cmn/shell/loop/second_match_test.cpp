// Two headless matches in one process: nothing of the first keeps the second
// from starting (the graphics, the memory pools) and both play their ticks.
#include "cmn/shell/loop/headless.h"
#include "setupgen/setupgen.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SecondMatch : public HeadlessTreeTest {
protected:
    static std::string Play() {
        auto setup = std::make_shared<GameData>();
        SetupGenOptions options;
        options.seed = 3;
        options.onePeriod = true;
        if (!SETUPGEN_Fill(setup.get(), options))
            return "no set-up";
        HeadlessRun run;
        run.unpaced = true;
        run.seed = 7;
        run.maxTicks = 400;
        run.setup = setup;
        const HeadlessResult& r = SHELL_PlayHeadless(run);
        std::ostringstream out;
        out << r.ticks << ' ' << std::hex << r.finalHash << std::dec << ' ' << r.capped << ' '
            << r.goals[0] << ' ' << r.goals[1] << ' ' << r.shots[0] << ' ' << r.shots[1];
        return out.str();
    }
};

// The program's main routine runs twice in a child process; what each match
// ended with comes back through a file written only after both, so a child
// that leaves early (through any exit status) shows as a missing file.
TEST_F(SecondMatch, StartsAndPlaysInTheSameProcess) {
    const std::string results = user / "results.txt";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::filesystem::current_path(Tree());
        const std::string first = Play();
        const std::string second = Play();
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
    EXPECT_EQ(first.substr(0, 4), "400 ") << first;
    EXPECT_EQ(second.substr(0, 4), "400 ") << second;
}

} // namespace
