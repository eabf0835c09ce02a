// The gameplay camera in the real program, headless and in this process: it
// follows the match from the user's view each frame, hands its view to the
// scene, and whatever view it shows, the match plays the same ticks.
#include "cmn/render_zqgl/viewcam.h"
#include "cmn/replay/gamecam/camera.h"
#include "cmn/shell/loop/headless.h"
#include "setupgen/setupgen.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

class CameraWatch final : public HeadlessObserver {
public:
    explicit CameraWatch(int view) : m_view(view) {}
    void MatchStarted() override {
        if (m_view >= 0)
            CM_RequestView(m_view); // the pause menu's view choice
    }
    void TickDone(std::uint32_t) override {
        hashes.push_back(HEADLESS_StateHash());
        const RenderViewCamera& scene = RENDER_GetViewCamera();
        if (scene.updates > 0) {
            lowest = std::min(lowest, scene.eye[1]);
            kinds.push_back(CM_Row(0).kind);
            views.push_back(CM_Rig(0).View());
            updates = scene.updates;
        }
    }
    std::vector<std::uint64_t> hashes;
    std::vector<std::int32_t> kinds, views;
    float lowest = 1e9f;
    std::int32_t updates = 0;

private:
    int m_view;
};

class CameraRun : public HeadlessTreeTest {
protected:
    void SetUp() override {
        HeadlessTreeTest::SetUp();
        setenv("XDG_CONFIG_HOME", (user / "config").c_str(), 1);
    }
    SetupGenOptions Options() const {
        SetupGenOptions options;
        options.seed = 5;
        options.onePeriod = true;
        return options;
    }
    // The match in this process, its hash stream written to `hashes`.
    void Play(CameraWatch* watch, const std::string& hashes) {
        auto setup = std::make_shared<GameData>();
        ASSERT_TRUE(SETUPGEN_Fill(setup.get(), Options()));
        SHELL_SetHeadlessObserver(watch);
        std::filesystem::current_path(Tree());
        HeadlessRun run = testsupport::UnpacedRun(setup, 3, kTicks);
        run.hashPath = hashes;
        SHELL_PlayHeadless(run);
        std::filesystem::current_path(home);
        SHELL_SetHeadlessObserver(nullptr);
    }
    // The same match from the program itself, with the default view.
    int PlayProgram(const std::string& hashes) {
        const std::string setup = user / "match-setup.gd";
        if (!SETUPGEN_Write(setup.c_str(), Options()))
            return -1;
        std::ostringstream c;
        c << "cd " << Tree() << " && env XDG_CONFIG_HOME=" << (user / "config")
          << " XDG_DATA_HOME=" << (user / "data") << " XDG_RUNTIME_DIR=" << user.path()
          << " SDL_VIDEODRIVER=dummy HOCKEY_GFX=null HOCKEY_AUDIO=null " << HOCKEY_BINARY
          << " --headless --unpaced --setup " << setup << " --seed 3 --max-ticks " << kTicks
          << " --hashes " << hashes << " >" << (user / "program.log") << " 2>&1";
        const int status = std::system(c.str().c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static constexpr std::uint32_t kTicks = 900;
};

// The program's run shows the default broadcast view; this one asks for
// view 13, whose camera draws a random step every frame. The match must not
// notice.
TEST_F(CameraRun, TheGameplayCameraFollowsAndNeverChangesTheMatch) {
    const std::string program = user / "program.bin", here = user / "here.bin";
    const int code = PlayProgram(program);
    ASSERT_TRUE(code == 0 || code == 3) << Read(user / "program.log"); // 3: the tick cap
    CameraWatch endCamera(13);
    Play(&endCamera, here);
    ASSERT_EQ(endCamera.hashes.size(), kTicks);
    const std::string a = Read(program), b = Read(here);
    EXPECT_EQ(a.size(), std::size_t(kTicks) * HEADLESS_RECORDSIZE);
    EXPECT_TRUE(a == b) << "the hash streams part";
    ASSERT_FALSE(endCamera.kinds.empty());
    EXPECT_GT(endCamera.updates, int(kTicks) - 100);
    EXPECT_GE(endCamera.lowest, 50.0f);
    EXPECT_EQ(endCamera.kinds.back(), kCamGameplay);
    EXPECT_EQ(endCamera.views.back(), 13);
}

} // namespace
