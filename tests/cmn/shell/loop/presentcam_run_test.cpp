// The presentation camera in the real program, headless with the figures
// posed for display (so the camera runs every frame): the archive's presets
// film the match through its stoppages, and which view the user chose never
// changes the match.
#include "cmn/replay/gamecam/camera.h"
#include "cmn/replay/presentcam.h"
#include "cmn/shell/loop/headless.h"
#include "cmn/shell/settings.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

namespace {

class CameraWatch final : public HeadlessObserver {
public:
    CameraWatch(std::uint32_t view, std::uint32_t later) : view(view), later(later) {}
    void MatchStarted() override {
        // The user's view choice: a local setting, read by the camera rows.
        SHELL_Settings()->camera = view;
    }
    void FrameDone(std::uint32_t) override {
        // The user picks another view half-way (the pause menu's way).
        if (++frames == 800 && later)
            CM_RequestView(std::int32_t(later));
        const PresentationCamera& cam = TASMOR_State();
        running = running && cam.running;
        if (!TASMOR_IsActive())
            return;
        ++activeFrames;
        presets.insert(cam.current);
        phases.insert(cam.phase);
        if (cam.phase == 4)
            ++activeInStoppage;
        CameraView v;
        CM_GetCameraView(0, &v);
        const float* o = cam.lastOutput;
        if (std::fabs(o[0]) + std::fabs(o[1]) + std::fabs(o[2]) > 100 && v.position[1] > 50 &&
            v.fov > 0.1f && v.fov < 1.5f)
            ++filmedAway;
    }
    std::uint32_t view, later;
    std::uint32_t frames = 0, activeFrames = 0, activeInStoppage = 0, filmedAway = 0;
    bool running = true;
    std::set<std::int32_t> presets, phases;
};

class PresentCamRun : public HeadlessTreeTest {
protected:
    HeadlessResult Play(CameraWatch* watch, const std::string& hashes) {
        HeadlessRun run = testsupport::UnpacedRun(OnePeriodSetup(kSetupSeed), kSeed, kTicks);
        run.displayPoses = true;
        run.hashPath = hashes;
        return PlayInTree(run, watch);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static constexpr std::uint32_t kSetupSeed = 3, kSeed = 4, kTicks = 1500;
};

TEST_F(PresentCamRun, PresetsFilmTheMatchAndTheViewChoiceLeavesItAlone) {
    const std::string a = user / "view5.bin", b = user / "view11.bin";
    CameraWatch broadcast(5, 11), end(11, 0);
    const HeadlessResult ra = Play(&broadcast, a);
    const HeadlessResult rb = Play(&end, b);
    EXPECT_EQ(ra.ticks, kTicks);
    EXPECT_EQ(rb.ticks, kTicks);

    for (const CameraWatch* w : {&broadcast, &end}) {
        EXPECT_TRUE(w->running) << w->view;
        // After the opening face-off lines up, a preset films every frame,
        // through the stoppages too, from away from the origin.
        EXPECT_GT(w->activeFrames, w->frames / 2) << w->view;
        EXPECT_GT(w->activeInStoppage, 0u) << w->view;
        EXPECT_GT(w->filmedAway, w->activeFrames / 2) << w->view;
        EXPECT_TRUE(w->phases.count(2) && w->phases.count(4)) << w->view;
    }
    EXPECT_EQ(broadcast.presets, (std::set<std::int32_t>{1, 5}));
    EXPECT_EQ(end.presets, (std::set<std::int32_t>{5}));

    const std::string sa = Read(a), sb = Read(b);
    EXPECT_EQ(sa.size(), std::size_t(kTicks) * HEADLESS_RECORDSIZE);
    EXPECT_TRUE(sa == sb) << "the camera choice changed the match";
}

} // namespace
