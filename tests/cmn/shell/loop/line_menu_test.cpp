// A person plays the home side with the keyboard in a window and changes
// lines with the line-change menu: F5 opens it over the running match, F5
// again steps to the next line, and once the keys rest the menu closes with
// that line, which goes on through the controller queue. Opening the menu only reads the match: the
// stream is the one of the same match played without a window or keys, in which the same line
// command was given for the same tick.
#include "cmn/ai/airecords.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ingame_ui/gameinput.h"
#include "cmn/ingame_ui/linemenu.h"

#include "window_script.h"

namespace {

std::int32_t LineOnIce() {
    const Coach* coach = COACH_Get(0);
    return coach ? coach->lineOnIce : -1;
}

class Person final : public WindowScript {
public:
    LineMenuInfo keyed;         // the menu F5 opened
    std::int32_t stepped = -1;  // the row the second F5 moved to
    std::uint32_t keyedEnd = 0; // the tick that applied its line command
    std::int32_t keyedLine = -1;

private:
    void Step(int step) override {
        switch (step) {
        case 0: // live play past the opening face-off, no menu up
            if (tick_ >= 90 && GAME_IsPlayLive() && !GMENU_IsLineMenuOpen(0))
                Press(SDL_SCANCODE_F5);
            break;
        case 1:
            if (!Until(GMENU_IsLineMenuOpen(0), 60))
                return;
            keyed = GMENU_LineMenuInfo(0);
            log += "F5 menu at tick " + std::to_string(tick_) + ": " + std::to_string(keyed.rows) +
                   " rows, row " + std::to_string(keyed.selected) + ", line on " +
                   std::to_string(LineOnIce()) + "\n";
            Next(12); // the key's guard
            break;
        case 2:
            Press(SDL_SCANCODE_F5);
            break;
        case 3:
            if (!Until(GMENU_LineMenuInfo(0).selected != keyed.selected, 60))
                return;
            stepped = GMENU_LineMenuInfo(0).selected;
            Next(0);
            break;
        case 4: // the keys rest: the menu closes with the row
            if (!Until(!GMENU_IsLineMenuOpen(0), 120))
                return;
            keyedEnd = tick_;
            keyedLine = LineOnIce();
            log += "closed at tick " + std::to_string(tick_) + ", line on " +
                   std::to_string(keyedLine) + "\n";
            Next(0);
            break;
        case 5: // the line plays a while
            if (tick_ < keyedEnd + 30)
                return;
            testsupport::EndHeadlessRun();
            Next(0);
            break;
        default:
            break;
        }
    }
};

// The plain match: no window, no keys; the person's line command given
// before the tick that applied it in the window.
class Command final : public HeadlessObserver {
public:
    Command(std::uint32_t before, std::int32_t line) : before_(before), line_(line) {}
    void TickDone(std::uint32_t tick) override { tick_ = tick; }
    void FrameDone(std::uint32_t) override {
        if (tick_ == before_ && !posted_) {
            posted_ = true;
            GMENU_PostCommand(0, 2 + line_, nullptr, 0);
        }
    }

private:
    std::uint32_t before_;
    std::int32_t line_;
    std::uint32_t tick_ = 0;
    bool posted_ = false;
};

class LineMenuRun : public WindowTreeTest {};

TEST_F(LineMenuRun, TheKeysPutOnTheChosenLineAndNothingElseChanges) {
    auto setup = KeyboardAtHome(5);
    ASSERT_TRUE(setup);
    HeadlessRun run = Windowed(setup, 21, 1200, false);
    run.hashPath = user / "keys.hashes";
    // The run saves the person's settings at its end: they stay out of the
    // plain run's user folders.
    setenv("XDG_CONFIG_HOME", (user / "config").c_str(), 1);
    Person person;
    InWindow(run, &person, [&](const HeadlessResult& result) {
        std::printf("%s", person.log.c_str());
        EXPECT_EQ(person.failedStep, -1) << "the script stopped waiting at this step";
        EXPECT_FALSE(result.capped);
        // Even strength: the four lines (five while the goalie may be
        // pulled); F5 opens on the line on the ice and steps down the ring.
        EXPECT_GE(person.keyed.rows, 4);
        EXPECT_EQ(person.keyed.title, 540);
        EXPECT_FALSE(person.keyed.pending);
        EXPECT_EQ(person.stepped, (person.keyed.selected + 1) % person.keyed.rows);
        EXPECT_EQ(person.keyedLine, person.stepped) << "the chosen line went on";
        // The window runs in a child: the command's tick and line go back
        // to the test in a file.
        std::ofstream(user / "command.txt") << person.keyedEnd << ' ' << person.stepped;
    });
    if (IsSkipped() || HasFailure())
        return;
    // The same match without a window or a key: the line command given for
    // the tick that applied the menu's.
    const std::string keyed = ReadAll(run.hashPath);
    ASSERT_GT(keyed.size(), 0u);
    std::uint32_t applied = 0;
    std::int32_t line = -1;
    std::ifstream(user / "command.txt") >> applied >> line;
    ASSERT_GT(applied, 1u);
    setenv("XDG_DATA_HOME", (user / "data2").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (user / "config2").c_str(), 1);
    HeadlessRun plain =
        testsupport::UnpacedRun(setup, 21, std::uint32_t(keyed.size() / HEADLESS_RECORDSIZE));
    plain.hashPath = user / "plain.hashes";
    Command command(applied - 1, line);
    PlayInTree(plain, &command);
    const std::string same = ReadAll(plain.hashPath);
    ASSERT_EQ(same.size(), keyed.size());
    std::size_t differ = 0;
    while (differ < same.size() && same[differ] == keyed[differ])
        ++differ;
    EXPECT_EQ(differ, keyed.size())
        << "the streams part at tick " << differ / HEADLESS_RECORDSIZE + 1 << "; the command's is "
        << applied;
}

} // namespace
