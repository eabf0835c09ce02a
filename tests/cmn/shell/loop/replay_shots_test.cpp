// A goal's replay in the program's own windowed frames on Mesa (SDL's
// offscreen video, 640 x 480): the wipe that covers the cut into the replay
// and a preset's shot of live play, taken by the run's screenshots at ticks
// an in-process headless pass found on the same fixed frame clock. The
// presets change for the replay and read the goal's net, and none of it
// moves the match: the hash stream is the headless run's and the one of a
// run that records no replays.
#include "cmn/ai/airecords.h"
#include "cmn/ai/flowstate.h"
#include "cmn/render_zqgl/modelman.h"
#include "cmn/replay/gamecam/camera.h"
#include "cmn/replay/presentcam.h"
#include "cmn/replay/replay.h"
#include "cmn/replay/transition.h"
#include "cmn/shell/loop/headless.h"
#include "in_child.h"
#include "texgen/texgen.h"

#include "headless_tree.h"
#include "support/clock_box.h"
#include "support/headless_match.h"
#include "support/png_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// What each frame drew, as the observer finds it after the frame.
struct FrameLook {
    std::uint32_t tick = 0; // the last tick played
    bool first = false;     // the first frame after its tick: a screenshot's
    std::int32_t state = -1, goals = 0, replayMode = 0;
    std::int32_t transition = 0, wipe = 0, captures = 0;
    float wipeFrame = -1; // the wipe model's animation frame
    std::int32_t preset = 0;
    bool active = false; // a preset drove the camera
    float camera[3] = {}, output[3] = {}, goalPoint[3] = {};
};

class FrameWatch final : public HeadlessObserver {
public:
    void FrameDone(std::uint32_t tick) override {
        FrameLook f;
        f.tick = tick;
        f.first = frames.empty() || frames.back().tick != tick;
        f.state = g_GameFlow.state;
        f.goals = COACH_Get(0)->goals + COACH_Get(1)->goals;
        f.replayMode = CReplay::GetMode();
        const TransitionState& t = TRANS_State();
        f.transition = t.current;
        f.wipe = t.wipe;
        f.captures = t.captures;
        f.wipeFrame = t.wipe ? MODELMAN_PartFrame(0, 0) : -1;
        const PresentationCamera& cam = TASMOR_State();
        f.preset = cam.current;
        f.active = TASMOR_IsActive();
        CameraView v;
        CM_GetCameraView(0, &v);
        for (int i = 0; i < 3; ++i) {
            f.camera[i] = v.position[i];
            f.output[i] = cam.lastOutput[i];
            f.goalPoint[i] = cam.event22Point[i];
        }
        frames.push_back(f);
    }
    std::vector<FrameLook> frames;
};

using testsupport::InChild;

bool WriteFrames(const std::string& path, const std::vector<FrameLook>& frames) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(frames.data()),
              std::streamsize(sizeof(FrameLook) * frames.size()));
    return bool(out);
}

std::vector<FrameLook> ReadFrames(const std::string& path) {
    std::error_code error;
    std::vector<FrameLook> frames(std::filesystem::file_size(path, error) / sizeof(FrameLook));
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(frames.data()),
            std::streamsize(sizeof(FrameLook) * frames.size()));
    return in ? frames : std::vector<FrameLook>();
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

float Distance(const float a[3], const float b[3]) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The picture's mean colour over blocks of 32 x 32 pixels.
struct Blocks {
    static constexpr int kSize = 32;
    int columns = 0;
    std::vector<float> mean[3];
    explicit Blocks(const testsupport::RgbImage& image) : columns(image.width / kSize) {
        for (auto& m : mean)
            m.assign(std::size_t(columns * (image.height / kSize)), 0.0f);
        for (int y = 0; y < image.height / kSize * kSize; ++y)
            for (int x = 0; x < columns * kSize; ++x) {
                const std::size_t b = std::size_t(y / kSize * columns + x / kSize);
                for (int c = 0; c < 3; ++c)
                    mean[c][b] += float((image.At(x, y) >> (8 * c)) & 0xFF) / (kSize * kSize);
            }
    }
    // The share of the blocks in rows [from, to) whose mean colours agree
    // within `tolerance`.
    double Alike(const Blocks& other, float tolerance, int from, int to) const {
        std::size_t alike = 0;
        for (std::size_t b = std::size_t(from * columns); b < std::size_t(to * columns); ++b)
            alike += std::fabs(mean[0][b] - other.mean[0][b]) <= tolerance &&
                     std::fabs(mean[1][b] - other.mean[1][b]) <= tolerance &&
                     std::fabs(mean[2][b] - other.mean[2][b]) <= tolerance;
        return double(alike) / double((to - from) * columns);
    }
};

// The screenshots are kept beside the test program.
std::string Shot(const char* name) {
    std::error_code error;
    const auto folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    return (folder / ("screenshot-replay-" + std::string(name) + ".png")).string();
}

class ReplayShots : public HeadlessTreeTest {
protected:
    static constexpr std::uint32_t kSetupSeed = 3, kSeed = 20, kTicks = 1100;
};

TEST_F(ReplayShots, AWipeCoversTheCutIntoTheGoalsReplayAndAPresetFilmsThePlay) {
    const auto setup = OnePeriodSetup(kSetupSeed);
    ASSERT_TRUE(setup);
    HeadlessRun run = testsupport::UnpacedRun(setup, kSeed, kTicks);
    run.fixedFrameClock = true;

    // The headless pass and the run without replays, each in a child of its
    // own: SDL's video, started on its dummy driver, would not start again
    // for the window in this process's children.
    const std::string headless = user / "headless.bin", unrecorded = user / "unrecorded.bin";
    const std::string looked = user / "frames.bin";
    ASSERT_EQ(InChild([&] {
                  FrameWatch watch;
                  HeadlessRun r = run;
                  r.hashPath = headless;
                  PlayInTree(r, &watch);
                  return WriteFrames(looked, watch.frames) ? 0 : 1;
              }),
              0);
    ASSERT_EQ(InChild([&] {
                  HeadlessRun r = run;
                  r.replay = false;
                  r.hashPath = unrecorded;
                  return PlayInTree(r, nullptr).ticks == kTicks ? 0 : 1;
              }),
              0);
    const std::vector<FrameLook> frames = ReadFrames(looked);
    ASSERT_FALSE(frames.empty());

    // The goal's replay: the frame that took the snapshot, then the first
    // frame of the wipe, which covers the replay's first picture.
    std::size_t goal = 0;
    while (goal < frames.size() && frames[goal].goals == 0)
        ++goal;
    ASSERT_LT(goal, frames.size()) << "a goal within " << kTicks << " ticks";
    std::size_t wipe = goal;
    while (wipe < frames.size() && !(frames[wipe].wipe && frames[wipe].replayMode != 1))
        ++wipe;
    ASSERT_LT(wipe, frames.size()) << "the goal's replay starts under a wipe";
    ASSERT_GT(wipe, goal);
    const FrameLook& snapshot = frames[wipe - 1];
    ASSERT_TRUE(frames[wipe].first && snapshot.first) << "one frame a tick before the replay";
    ASSERT_GT(wipe, 1u);
    ASSERT_GT(snapshot.captures, frames[wipe - 2].captures) << "the frame before took the snapshot";
    ASSERT_EQ(frames[wipe].captures, snapshot.captures);
    // A preset films live play: the first frame after two seconds of it.
    std::size_t shot = 0;
    for (std::size_t n = 0, live = 0; n < goal && shot == 0; ++n) {
        live = frames[n].state == GAME_STATE_LIVE ? live + 1 : 0;
        if (live > 60 && frames[n].first && frames[n].active)
            shot = n;
    }
    ASSERT_NE(shot, 0u) << "a preset filming live play before the goal";

    // Through the goal's replay the presets change from live play's and
    // the cut between the replay's shots reads points away from the origin:
    // the camera's last output and the goal's net.
    std::set<std::int32_t> livePresets, replayPresets;
    std::uint32_t replayFrames = 0, netRead = 0, filmed = 0, filmedAway = 0;
    float furthestWipe = -1;
    for (std::size_t n = wipe; n < frames.size(); ++n) {
        const FrameLook& f = frames[n];
        if (f.replayMode == 1) {
            if (f.state == GAME_STATE_LIVE)
                break;
            continue;
        }
        ++replayFrames;
        if (f.active)
            replayPresets.insert(f.preset);
        furthestWipe = std::max(furthestWipe, f.wipeFrame);
        netRead += std::fabs(f.goalPoint[2]) > 3000;
        filmed += f.active;
        filmedAway += f.active && std::hypot(f.output[0], f.output[2]) > 100;
    }
    for (std::size_t n = 0; n < goal; ++n)
        if (frames[n].active && frames[n].replayMode == 1)
            livePresets.insert(frames[n].preset);
    EXPECT_GT(replayFrames, 60u);
    EXPECT_EQ(netRead, replayFrames) << "the goal's net, deep in its end";
    EXPECT_GE(filmed + 1, replayFrames) << "presets film the replay (one frame may switch)";
    EXPECT_EQ(filmedAway, filmed) << "the camera's last output";
    EXPECT_GT(furthestWipe, 9.0f) << "the wipe's model plays its frames";
    ASSERT_FALSE(replayPresets.empty());
    for (const std::int32_t p : replayPresets)
        EXPECT_EQ(livePresets.count(p), 0u) << "preset " << p << " films the replay";

    // The windowed run, stopped after the wipe's tick; only the frames of
    // the 3 ticks up to each screenshot are drawn.
    const struct {
        const char* name;
        std::uint32_t tick;
    } shots[] = {
        {"preset", frames[shot].tick}, {"snapshot", snapshot.tick}, {"wipe", frames[wipe].tick}};
    HeadlessRun windowed = run;
    windowed.window = true;
    windowed.width = 640;
    windowed.height = 480;
    windowed.maxTicks = frames[wipe].tick + 1;
    windowed.screenshotLead = 3;
    const std::string shown = user / "windowed.bin";
    windowed.hashPath = shown;
    for (const auto& s : shots)
        windowed.screenshots.push_back({s.tick, Shot(s.name)});
    const std::string log = user / "window.txt", seen = user / "seen.bin";
    const int status = InChild([&] {
        if (!std::freopen(log.c_str(), "w", stderr))
            return 1;
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("HOME", user.path().c_str(), 1);
        FrameWatch watch;
        const HeadlessResult& result = PlayInTree(windowed, &watch);
        return WriteFrames(seen, watch.frames) && result.capped && !result.screenshotFault ? 0 : 1;
    });
    const std::string out = ReadText(log);
    if (out.find("--window: no OpenGL window can be made") != std::string::npos)
        GTEST_SKIP() << "no OpenGL window here";
    ASSERT_EQ(status, 0) << out;

    // The window's frames at the screenshots are the headless pass's.
    const std::vector<FrameLook> drawn = ReadFrames(seen);
    auto at = [&](std::uint32_t tick) {
        for (const FrameLook& f : drawn)
            if (f.tick == tick && f.first)
                return f;
        return FrameLook();
    };
    const FrameLook presetShot = at(shots[0].tick), before = at(shots[1].tick),
                    wiped = at(shots[2].tick);
    ASSERT_TRUE(presetShot.active) << "a preset films the live frame";
    ASSERT_TRUE(wiped.wipe && wiped.transition == 12) << "the wipe's first frame";
    ASSERT_EQ(wiped.captures, before.captures);

    testsupport::RgbImage image[3];
    for (int n = 0; n < 3; ++n) {
        std::string why;
        ASSERT_TRUE(testsupport::ReadRgbPng(Shot(shots[n].name), &image[n], &why)) << why;
        ASSERT_EQ(image[n].width, 640);
        ASSERT_EQ(image[n].height, 480);
    }
    // The preset's shot: the camera stands where the preset's behaviour put
    // it, above the ice, and the ice fills much of the picture.
    EXPECT_LT(Distance(presetShot.camera, presetShot.output), 1.0f);
    EXPECT_GT(presetShot.camera[1], 50.0f);
    const std::uint32_t ice = texgen::palette::kIce & 0xFFFFFF;
    int iced = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            iced += testsupport::NearColour(image[0].At(x, y), ice, 8);
    EXPECT_GT(iced, 640 * 480 / 3) << "the ice under the preset's shot";
    // The wipe: the replay's camera has left the live one, yet the picture
    // is still the snapshot of the frame before, scaled up from its texture.
    EXPECT_GT(Distance(wiped.camera, before.camera), 300.0f) << "the replay's camera moved";
    // The snapshot holds the scene without the 2D layer: the rows between
    // the clock box at the top and the goal's box at the bottom.
    EXPECT_GT(Blocks(image[2]).Alike(Blocks(image[1]), 24, 2, 11), 0.95)
        << "the snapshot covers the cut";

    // None of it moved the match.
    const std::string a = ReadText(headless), b = ReadText(unrecorded), c = ReadText(shown);
    EXPECT_EQ(a.size(), std::size_t(kTicks) * HEADLESS_RECORDSIZE);
    EXPECT_TRUE(a == b) << "the replays changed the match";
    EXPECT_EQ(c.size(), std::size_t(windowed.maxTicks) * HEADLESS_RECORDSIZE);
    EXPECT_TRUE(a.compare(0, c.size(), c) == 0) << "the window changed the match";
}

} // namespace
