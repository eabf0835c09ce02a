// The storyteller in the program's own headless match: seed 2's one period
// scores at tick 796. The goal is told and replayed from the director's
// "REPLAY" step, whose goal-replay line (164) only a story cue speaks, and
// the match is the same tick for tick when the stories file is refused and
// no story runs.
#include "headless_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

class StoryRun : public HeadlessTreeTest {
protected:
    // The program on the match: its exit status (3: the tick cap).
    int Play(const std::string& hashes, const std::string& audio) {
        // The set-up as the command writes it away from any database: the
        // generated teams.
        const std::string setup = user / "match-setup.gd";
        std::ostringstream c;
        c << "cd " << user.path() << " && " << HOCKEY_SETUPGEN << " " << setup << " --seed "
          << kSeed << " --one-period && cd " << Tree()
          << " && env XDG_CONFIG_HOME=" << (user / "config") << " XDG_DATA_HOME=" << (user / "data")
          << " XDG_RUNTIME_DIR=" << user.path()
          << " SDL_VIDEODRIVER=dummy HOCKEY_GFX=null HOCKEY_AUDIO=null " << HOCKEY_BINARY
          << " --headless --unpaced --setup " << setup << " --seed " << kSeed << " --max-ticks "
          << kTicks << " --hashes " << hashes;
        if (!audio.empty())
            c << " --audio-capture " << audio;
        c << " >" << (user / "program.log") << " 2>&1";
        const int status = std::system(c.str().c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static constexpr std::uint32_t kSeed = 2;
    static constexpr std::uint32_t kTicks = 820; // the goal (tick 796) and its replay come before
};

TEST_F(StoryRun, AGoalIsToldAndReplayedAndTheMatchIsTheSameWithoutStories) {
    const std::string with = user / "with.bin", without = user / "without.bin";
    const std::string audio = user / "with.wav";
    ASSERT_EQ(Play(with, audio), 3) << Read(user / "program.log");
    const std::string log = Read(user / "program.log");
    EXPECT_NE(log.find("score 1-0"), std::string::npos)
        << log.substr(log.rfind("\n", log.size() - 2));
    const std::string events = Read(audio + ".events");
    EXPECT_NE(events.find(" Speech_0_A4\n"), std::string::npos) << events;

    // A damaged stories file is refused: nothing is told, nothing changes.
    {
        std::ofstream junk(Tree() / "GAMEDATA" / "stories.st2", std::ios::binary | std::ios::trunc);
        junk << "junk";
    }
    const std::string silent = user / "without.wav";
    ASSERT_EQ(Play(without, silent), 3) << Read(user / "program.log");
    EXPECT_EQ(Read(silent + ".events").find(" Speech_0_A4\n"), std::string::npos);
    const std::string hashesWith = Read(with), hashesWithout = Read(without);
    EXPECT_EQ(hashesWith.size(), 16u * kTicks);
    EXPECT_EQ(hashesWith, hashesWithout);
}

} // namespace
