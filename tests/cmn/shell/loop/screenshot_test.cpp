// The program's own screenshot of a windowed match on Mesa (SDL's offscreen
// video, 640 x 480, where the front end's package units are pixels: pixel =
// x + 320, y + 240) at a tick an in-process headless pass found on the same
// fixed frame clock: the first face-off, the score box up. The PNG file is
// kept beside the test program.
#include "cmn/ai/airecords.h"
#include "cmn/ai/flowstate.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/shell/loop/headless.h"
#include "ovartwrite/ovartwrite.h"
#include "setupgen/setupgen.h"
#include "texgen/texgen.h"

#include "headless_tree.h"
#include "support/clock_box.h"
#include "support/png_read.h"

#include <gtest/gtest.h>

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
        bool faceoff = false, steady = false; // steady: up, not fading
        int goals[2] = {};
    };
    void TickDone(std::uint32_t tick) override {
        const ClockScreenState& box = CClockScreen::State();
        ticks.resize(tick + 1);
        Tick& t = ticks[tick];
        t.faceoff = g_GameFlow.state == GAME_STATE_FACEOFF;
        t.steady = box.shown && !box.faded && !box.fadeWish;
        for (int team = 0; team < 2; ++team)
            t.goals[team] = COACH_Get(team)->goals;
    }
    // The first tick of the first face-off with the box up and steady for
    // 40 ticks before (its appear, 30 frames, has played) and 2 after; 0
    // when there is none.
    std::uint32_t FirstFaceOffShot() const {
        int run = 0;
        for (std::uint32_t t = 1; t + 2 < ticks.size(); ++t) {
            run = ticks[t].faceoff && ticks[t].steady ? run + 1 : 0;
            if (run > 40 && ticks[t + 1].steady && ticks[t + 2].steady && ticks[t + 2].faceoff)
                return t;
        }
        return 0;
    }
    std::vector<Tick> ticks;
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

class Screenshots : public HeadlessTreeTest {};

TEST_F(Screenshots, TheFirstFaceOffShowsTheBoxWithNoScoreOverTheIce) {
    SetupGenOptions options;
    options.seed = 5;
    const std::string setupPath = user / "setup.gd";
    ASSERT_TRUE(SETUPGEN_Write(setupPath.c_str(), options));
    auto setup = std::make_shared<GameData>();
    ASSERT_TRUE(SETUPGEN_Fill(setup.get(), options));

    // The headless pass on the frame clock the windowed run will use.
    BoxWatch watch;
    HeadlessRun run;
    run.unpaced = true;
    run.fixedFrameClock = true;
    run.seed = 8;
    run.maxTicks = 150;
    run.setup = setup;
    PlayInTree(run, &watch);
    const std::uint32_t tick = watch.FirstFaceOffShot();
    ASSERT_NE(tick, 0u) << "the box is up at the first face-off";

    // The windowed run, stopped just after its screenshot. The GL driver's
    // own allocations live to the process's end.
    const std::string shot = ProgramFolder() + "/screenshot-faceoff.png";
    std::filesystem::remove(shot);
    const std::string log = user / "window.txt";
    const std::string command =
        "cd " + Tree().string() + " && SDL_VIDEODRIVER=offscreen LSAN_OPTIONS=detect_leaks=0 " +
        "HOME=" + user.path() + " timeout 900 " + HOCKEY_BINARY +
        " --window --size 640x480 --unpaced --frame-clock fixed --setup " + setupPath +
        " --seed 8 --max-ticks " + std::to_string(tick + 1) + " --screenshot " +
        std::to_string(tick) + ":" + shot + " >" + log + " 2>&1";
    const int status = std::system(command.c_str());
    const std::string out = ReadText(log);
    if (out.find("--window: no OpenGL window can be made") != std::string::npos)
        GTEST_SKIP() << "no OpenGL window here";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << out;

    testsupport::RgbImage image;
    std::string why;
    ASSERT_TRUE(testsupport::ReadRgbPng(shot, &image, &why)) << why;
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    const auto at = [&](float x, float y) { return image.At(int(x + 320), int(y + 240)); };

    // The underlay's colour inside its rectangle, clear of the texts (they
    // start 13 units below its top), and not beyond its right end.
    const std::uint32_t underlay = testsupport::ClockUnderlayColour();
    const float* r = ovartwrite::kUnderlayRect;
    const struct {
        const char* what;
        float x, y;
        bool isUnderlay;
    } points[] = {
        {"the underlay's top left", r[0] + 10, r[1] + 5, true},
        {"the underlay's top middle", r[0] + 100, r[1] + 5, true},
        {"the underlay's top right", r[0] + r[2] - 5, r[1] + 5, true},
        {"the underlay's bottom right", r[0] + r[2] - 5, r[1] + r[3] - 5, true},
        {"right of the underlay", r[0] + r[2] + 20, r[1] + 5, false},
    };
    for (const auto& p : points)
        EXPECT_EQ(NearColour(at(p.x, p.y), underlay, 8), p.isUnderlay) << p.what;

    // Each team's score in its cell's seven-segment digit.
    const BoxWatch::Tick& then = watch.ticks[tick];
    EXPECT_EQ(testsupport::ClockDigit("HOME SCORE", at), std::to_string(then.goals[0]));
    EXPECT_EQ(testsupport::ClockDigit("AWAY SCORE", at), std::to_string(then.goals[1]));

    // The gameplay camera looks down on the ice: most of the lower half of
    // the picture is the ice's colour (the players, lines and circles the
    // rest).
    const std::uint32_t ice = texgen::palette::kIce & 0xFFFFFF;
    int iced = 0;
    for (int y = 240; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            iced += NearColour(image.At(x, y), ice, 8);
    EXPECT_GT(iced, 240 * 640 / 2);
}

} // namespace
