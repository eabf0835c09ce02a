// The program's own screenshots of a windowed match on Mesa (SDL's offscreen
// video, 640 x 480, where the front end's package units are pixels: pixel =
// x + 320, y + 240) at ticks an in-process headless pass found on the same
// fixed frame clock: the first face-off (the box up, no score), a tick of
// live play after the box has left, and the box's first appear after the
// first goal (the new score). One windowed run writes all three; only the
// frames of the few ticks before each feed the device. The PNG files are
// kept beside the test program.
#include "charwrite/charwrite.h"
#include "cmn/ai/airecords.h"
#include "cmn/ai/flowstate.h"
#include "cmn/gameinterface/gameprefs.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/shell/loop/headless.h"
#include "setupgen/setupgen.h"
#include "texgen/texgen.h"

#include "headless_tree.h"
#include "support/clock_box.h"
#include "support/png_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::NearColour;

// What a frame after each tick will show, as the match and the box stood.
class BoxWatch final : public HeadlessObserver {
public:
    struct Tick {
        int state = -1;
        bool shown = false, steady = false; // steady: up, not fading
        bool asleep = false;                // the box's package: it has left
        int goals[2] = {};
    };
    void MatchStarted() override {
        for (int side = 0; side < 2; ++side)
            SETUP_GetUniformNumbers(side, &uniform[side], nullptr);
    }
    void TickDone(std::uint32_t tick) override {
        const ClockScreenState& box = CClockScreen::State();
        ticks.resize(tick + 1);
        Tick& t = ticks[tick];
        t.state = g_GameFlow.state;
        t.shown = box.shown != 0;
        t.steady = box.shown && !box.faded && !box.fadeWish;
        const CClockScreen* screen = CClockScreen::Get();
        t.asleep = !screen || !screen->Package() || OVERLAY_IsAsleep(screen->Package());
        for (int team = 0; team < 2; ++team)
            t.goals[team] = COACH_Get(team)->goals;
    }
    // A tick from `from` at the end of `run` ticks of `want` with 2 more
    // after it; 0 when there is none.
    template <class Want> std::uint32_t After(std::uint32_t from, int run, Want want) const {
        int seen = 0;
        for (std::uint32_t t = std::max(from, 1u); t + 2 < ticks.size(); ++t) {
            seen = want(ticks[t]) ? seen + 1 : 0;
            if (seen > run && want(ticks[t + 1]) && want(ticks[t + 2]))
                return t;
        }
        return 0;
    }
    // Up and steady for 40 ticks (its appear, 30 frames, has played).
    static bool Steady(const Tick& t) { return t.steady; }
    std::uint32_t FirstGoal() const {
        for (std::uint32_t t = 1; t < ticks.size(); ++t)
            if (ticks[t].goals[0] + ticks[t].goals[1] > 0)
                return t;
        return 0;
    }
    std::vector<Tick> ticks;
    std::int32_t uniform[2] = {};
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The folder of the test program, where the screenshots are kept.
std::string ProgramFolder() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
}

// Pixels of a jersey colour as drawn: lit by white light, each channel the
// jersey's scaled alike, neither black nor washed out.
bool JerseyPixel(std::uint32_t pixel, std::uint32_t jersey) {
    float ratio[3];
    for (int c = 0; c < 3; ++c) {
        const float want = float((jersey >> (8 * c)) & 0xFF);
        ratio[c] = float((pixel >> (8 * c)) & 0xFF) / want;
        if (ratio[c] < 0.4f || ratio[c] > 1.3f)
            return false;
    }
    return std::abs(ratio[1] - ratio[0]) < 0.12f && std::abs(ratio[2] - ratio[0]) < 0.12f;
}

class Screenshots : public HeadlessTreeTest {};

TEST_F(Screenshots, TheBoxFollowsTheMatchOverTheIceAndThePlayers) {
    // A set-up and seed whose first goal comes early (about tick 300).
    SetupGenOptions options;
    options.seed = 1;
    const std::uint32_t seed = 28;
    const std::string setupPath = user / "setup.gd";
    ASSERT_TRUE(SETUPGEN_Write(setupPath.c_str(), options));
    auto setup = std::make_shared<GameData>();
    ASSERT_TRUE(SETUPGEN_Fill(setup.get(), options));

    // The headless pass on the frame clock the windowed run will use.
    BoxWatch watch;
    HeadlessRun run;
    run.unpaced = true;
    run.fixedFrameClock = true;
    run.seed = seed;
    run.maxTicks = 1200;
    run.setup = setup;
    PlayInTree(run, &watch);
    const std::uint32_t faceoff = watch.After(
        1, 40, [](const BoxWatch::Tick& t) { return t.state == GAME_STATE_FACEOFF && t.steady; });
    ASSERT_NE(faceoff, 0u) << "the box is up at the first face-off";
    // Live play with the box gone: its package asleep for a second.
    const std::uint32_t live = watch.After(faceoff, 30, [](const BoxWatch::Tick& t) {
        return t.state == GAME_STATE_LIVE && !t.shown && t.asleep;
    });
    ASSERT_NE(live, 0u) << "the box leaves during live play";
    const std::uint32_t goal = watch.FirstGoal();
    ASSERT_NE(goal, 0u) << "a goal within " << run.maxTicks << " ticks";
    const std::uint32_t appear =
        watch.After(goal, 0, [](const BoxWatch::Tick& t) { return !t.shown; });
    const std::uint32_t afterGoal = watch.After(appear, 40, BoxWatch::Steady);
    ASSERT_NE(afterGoal, 0u) << "the box comes back after the goal";
    const std::uint32_t last = std::max({faceoff, live, afterGoal});

    // The windowed run, stopped just after its last screenshot; the frames of
    // the 3 ticks up to each are drawn. The GL driver's own allocations live
    // to the process's end.
    const struct {
        const char* name;
        std::uint32_t tick;
    } shots[] = {{"faceoff", faceoff}, {"live", live}, {"after-goal", afterGoal}};
    std::string shotOptions;
    for (const auto& s : shots) {
        const std::string file = ProgramFolder() + "/screenshot-" + s.name + ".png";
        std::filesystem::remove(file);
        shotOptions += " --screenshot " + std::to_string(s.tick) + ":" + file;
    }
    const std::string log = user / "window.txt";
    const std::string command =
        "cd " + Tree().string() + " && SDL_VIDEODRIVER=offscreen LSAN_OPTIONS=detect_leaks=0 " +
        "HOME=" + user.path() + " timeout 900 " + HOCKEY_BINARY +
        " --window --size 640x480 --unpaced --frame-clock fixed --setup " + setupPath + " --seed " +
        std::to_string(seed) + " --max-ticks " + std::to_string(last + 1) + " --screenshot-lead 3" +
        shotOptions + " >" + log + " 2>&1";
    const int status = std::system(command.c_str());
    const std::string out = ReadText(log);
    if (out.find("--window: no OpenGL window can be made") != std::string::npos)
        GTEST_SKIP() << "no OpenGL window here";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << out;

    const std::uint32_t underlay = testsupport::ClockUnderlayColour();
    const float* r = testsupport::ClockUnderlayRect();
    // Inside the underlay, clear of the texts (they start 13 units below its
    // top), and beyond its right end.
    const struct {
        const char* what;
        float x, y;
        bool inside;
    } points[] = {
        {"the underlay's top left", r[0] + 10, r[1] + 5, true},
        {"the underlay's top middle", r[0] + 100, r[1] + 5, true},
        {"the underlay's top right", r[0] + r[2] - 5, r[1] + 5, true},
        {"the underlay's bottom right", r[0] + r[2] - 5, r[1] + r[3] - 5, true},
        {"right of the underlay", r[0] + r[2] + 20, r[1] + 5, false},
    };
    const std::uint32_t ice = texgen::palette::kIce & 0xFFFFFF;
    const std::uint32_t jersey[2] = {charwrite::JerseyColour(watch.uniform[0]) & 0xFFFFFF,
                                     charwrite::JerseyColour(watch.uniform[1]) & 0xFFFFFF};
    // What each frame shows. Box: the underlay and the scores of the tick;
    // without it not one pixel of the underlay's colour. The lower half:
    // mostly ice, under the gameplay camera that looks down on it. Players:
    // enough pixels of each team's jersey for a few figures (a figure's
    // chest alone is some 60 pixels here) in live play.
    const struct {
        std::uint32_t tick;
        bool box, players;
    } expect[] = {{faceoff, true, false}, {live, false, true}, {afterGoal, true, false}};
    for (std::size_t n = 0; n < std::size(shots); ++n) {
        SCOPED_TRACE(shots[n].name);
        const std::string file = ProgramFolder() + "/screenshot-" + shots[n].name + ".png";
        testsupport::RgbImage image;
        std::string why;
        ASSERT_TRUE(testsupport::ReadRgbPng(file, &image, &why)) << why;
        ASSERT_EQ(image.width, 640);
        ASSERT_EQ(image.height, 480);
        const auto at = [&](float x, float y) { return image.At(int(x + 320), int(y + 240)); };
        const BoxWatch::Tick& then = watch.ticks[expect[n].tick];
        if (expect[n].box) {
            for (const auto& p : points)
                EXPECT_EQ(NearColour(at(p.x, p.y), underlay, 8), p.inside) << p.what;
            EXPECT_EQ(testsupport::ClockDigit("HOME SCORE", at), std::to_string(then.goals[0]));
            EXPECT_EQ(testsupport::ClockDigit("AWAY SCORE", at), std::to_string(then.goals[1]));
        } else {
            int boxed = 0;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x)
                    boxed += NearColour(image.At(x, y), underlay, 8);
            EXPECT_EQ(boxed, 0) << "the underlay's colour with the box gone";
        }
        int iced = 0, dressed[2] = {};
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const std::uint32_t pixel = image.At(x, y);
                iced += y >= 240 && NearColour(pixel, ice, 8);
                for (int team = 0; team < 2; ++team)
                    dressed[team] += JerseyPixel(pixel, jersey[team]);
            }
        EXPECT_GT(iced, 240 * 640 / 2);
        if (expect[n].players)
            for (int team = 0; team < 2; ++team)
                EXPECT_GT(dressed[team], 150)
                    << "team " << team << "'s jersey, " << std::hex << jersey[team];
    }
    EXPECT_EQ(watch.ticks[afterGoal].goals[0] + watch.ticks[afterGoal].goals[1], 1);
}

} // namespace
