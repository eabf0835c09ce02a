// The replay control panel over a recorded replay, driven by UI events
// through the toolkit's poll: the speed held down and up to its limits, the
// view and target cycles, play, and leaving, which always puts the replay
// back into live mode before the pause menu returns.
#include "cmn/ingame_ui/replaypanel.h"

#include "gameinput_fixture.h"

#include "cmn/ingame_ui/pauseflow.h"
#include "cmn/ingame_ui/pauseprefs.h"
#include "cmn/replay/gamecam/camrig.h"
#include "cmn/replay/replay.h"
#include "cmn/replay/replayplayer.h"
#include "cmn/shell/gametimer.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Players whose handle is in `absent` are not in the match.
class Rink final : public IRigWorld {
public:
    std::set<int> absent;
    bool TargetPoint(const CamRig&, int, float out[3]) override {
        out[0] = out[1] = out[2] = 0;
        return true;
    }
    float RinkHalfWidth() override { return 2040; }
    bool WideRink() override { return false; }
    bool ActorOnIce(int handle) override { return absent.count(handle) == 0; }
};

DataProvider* gProvider = nullptr;
std::int32_t gValue = 0;
void Record() {
    gProvider->Submit(&gValue, 4, 7);
}
void Play(const ReplayPlaybackInfo*) {}

class ReplayPanelTest : public GameInputTest {
protected:
    void SetUp() override {
        GameInputTest::SetUp();
        timer.reset();
        PAUSEPREFS_Load(); // the file device's thread on the real clock
        timer.emplace();
        Start();
        GMInitMENU();
        GMENU_ResetPauseFlow();
        RIG_SetWorld(&rink);
        CReplay::Shutdown();
        g_ZRVTimer.ResetSimTimers();
        CReplay::Init(160000, 0, 0.75f);
        gProvider = CReplay::Providers().AddProvider(Record, Play, nullptr, "Value");
        CReplay::Ready();
    }
    void TearDown() override {
        GMENU_ClosePauseMenu();
        GMENU_FreeSlot(0);
        GMENU_Shutdown();
        GMENU_ResetPauseFlow();
        CReplay::Shutdown();
        g_ZRVTimer.ResetSimTimers();
        RIG_SetWorld(nullptr);
        GameInputTest::TearDown();
    }
    void Ticks(std::int32_t count) {
        for (std::int32_t i = 0; i < count; ++i) {
            gValue = i;
            CReplay::EndTick();
            g_ZRVTimer.Advance();
        }
    }
    // Holds a direction on a camera-mode button for some frames.
    void Hold(std::int32_t down, std::int32_t up, int frames) {
        Press(12);
        Press(down);
        for (int i = 0; i < frames; ++i)
            GMENU_PollInput();
        Press(up);
        Press(13);
    }
    Rink rink;
};

TEST_F(ReplayPanelTest, TargetsAndViewsGoRoundTheirRings) {
    EXPECT_EQ(GMRP_TargetType(0), 0);
    EXPECT_EQ(GMRP_TargetType(3), 9);
    EXPECT_EQ(GMRP_TargetType(48), 54);
    EXPECT_EQ(GMRP_TargetType(49), -1);
    EXPECT_EQ(GMRP_StepTarget(48, 1), 0);
    EXPECT_EQ(GMRP_StepTarget(0, -1), 48);
    rink.absent = {0, 1, 39}; // types 9, 10 and 48
    EXPECT_EQ(GMRP_StepTarget(2, 1), 5) << "past the two absent players";
    EXPECT_EQ(GMRP_StepTarget(5, -1), 2);
    EXPECT_EQ(GMRP_StepTarget(41, 1), 43) << "past the third";
    EXPECT_EQ(GMRP_StepTarget(45, 1), 46) << "the coaches and nets stay listed";
    const struct {
        int view, direction, next;
    } views[] = {{16, 1, 17}, {21, 1, 16}, {16, -1, 21}, {19, -1, 18}, {3, 1, 16}, {30, -1, 16}};
    for (const auto& v : views)
        EXPECT_EQ(GMRP_StepView(v.view, v.direction), v.next) << v.view;
    const struct {
        int x, length, frame;
    } clicks[] = {{223 + 7, 200, 0},     {0, 200, 0},      {223 + 7 + 30, 200, 40},
                  {223 + 169, 200, 199}, {9999, 200, 199}, {300, 0, 0}};
    for (const auto& k : clicks)
        EXPECT_EQ(GMRP_TimelineFrame(k.x, 223, 169, k.length), k.frame) << k.x;
    EXPECT_EQ(GMRP_PlayedBars(0, 200), 0);
    EXPECT_EQ(GMRP_PlayedBars(199, 200), 49);
    EXPECT_EQ(GMRP_PlayedBars(5, 0), 0);
    EXPECT_EQ(GMRP_ClampSpeed(0), 1);
    EXPECT_EQ(GMRP_ClampSpeed(250), 200);
}

TEST_F(ReplayPanelTest, ThePanelPlaysTheReplayAndLeavesItLive) {
    Ticks(200);
    std::int32_t request[4] = {};
    GMENU_OpenReplayPanel(request);
    EXPECT_TRUE(GMRP_View().active);
    EXPECT_EQ(CReplay::GetMode(), 2) << "paused";
    EXPECT_EQ(REPLAY_CountPlayed(), 79) << "120 frames before the newest";
    EXPECT_STREQ(GMRP_View().speedText, "100%");
    EXPECT_EQ(FocusId(), 0);

    for (int i = 0; i < 11; ++i)
        Press(GMEV_LEFT); // the buttons are a ring, right to left
    ASSERT_EQ(FocusId(), 11);
    Hold(6, 10, 40); // down held: slower, to the floor
    EXPECT_EQ(GMRP_View().speed, 1);
    EXPECT_STREQ(GMRP_View().speedText, "1%");
    Hold(4, 8, 60);
    EXPECT_EQ(GMRP_View().speed, 200);
    EXPECT_EQ(REPLAY_GetSpeed(), 200);

    for (int i = 0; i < 4; ++i)
        Press(GMEV_RIGHT);
    ASSERT_EQ(FocusId(), 7);
    Enter(); // a view press without motion: the next view
    EXPECT_EQ(GMRP_View().view, 21);
    Enter();
    EXPECT_EQ(GMRP_View().view, 16);
    Press(GMEV_RIGHT);
    Enter(); // a target press without motion steps back, round the list
    EXPECT_EQ(GMRP_View().targetIndex, 48);

    for (int i = 0; i < 4; ++i)
        Press(GMEV_LEFT);
    ASSERT_EQ(FocusId(), 10);
    Enter();
    EXPECT_EQ(CReplay::GetMode(), 4) << "playing";
    Press(GMEV_LEFT);
    Press(GMEV_LEFT); // step back one frame
    ASSERT_EQ(FocusId(), 12);
    Press(GMEV_LEFT);
    Enter();
    EXPECT_EQ(CReplay::GetMode(), 2);
    Press(GMEV_BACK); // back on any button leaves
    EXPECT_EQ(CReplay::GetMode(), 1) << "live again before the pause menu";
    for (int i = 0; i < 3 && !GMENU_IsPauseMenuOpen(); ++i)
        GMENU_PollInput();
    EXPECT_FALSE(GMRP_View().active);
    EXPECT_TRUE(GMENU_IsPauseMenuOpen()) << "the pause menu returns";
}

} // namespace
