/*
 * Checks where the loading bar lands on the screen, how often its task draws and how its strip
 * scrolls. The fixture opens the render layer without a main window, and tests that need frames
 * set one themselves. Time is virtual: run advances the timer one tick and services the tasks
 * after it, so the frame count follows from the tick count. The wrap test leaves the timer out and
 * calls the draw task directly.
 */
#include "cmn/fe/loadbar.h"
#include "lib/platform/input/window.h"
#include "lib/platform/threads/synctask.h"
#include "render_fixture.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <cmath>

namespace {

// Maps a point of the bar's own plane, with the origin at its centre, to screen pixels.
CFVector3 place(const CFMatrix4& m, float x, float y) {
    return m.TransformVector3(CFVector3{x, y, 0.0f});
}

class LoadBarTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        OpenRender(800, 600, false);
        CLoadBarCircle::Init();
        timer.emplace();
        ASSERT_NE(CLoadBarCircle::Get(), nullptr);
    }
    void TearDown() override {
        CLoadBarCircle::Shutdown();
        RenderFixture::TearDown();
    }
    void run(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            timer->ticks(1);
            SYNCTASK_service(0);
        }
    }
    // Made after the bar has loaded its image file: file loads wait on the
    // real clock.
    std::optional<VirtualTimer> timer;
};

} // namespace

TEST_F(LoadBarTest, PlacementsScaleToTheScreen) {
    CLoadBarCircle::Start(&kLoadBarStartPlacement);
    // A reference, so the later place calls see the matrix that SetPlacement rebuilds.
    const CFMatrix4& m = CLoadBarCircle::Get()->Transform();
    const CFVector3 centre = place(m, 0, 0);
    EXPECT_NEAR(centre.x, 398.0f, 1e-3);
    EXPECT_NEAR(centre.y, 353.5f, 1e-3);
    // Turned upright: the bar's length runs along the screen's y.
    const CFVector3 end = place(m, 104, 0);
    EXPECT_NEAR(end.x, centre.x, 1e-3);
    // Sizes are given for a 640 x 480 screen: half of 173.6 is 86.8, times 600 / 480 gives 108.5
    // pixels.
    EXPECT_NEAR(std::abs(end.y - centre.y), 173.6f / 2 * 600 / 480, 1e-2);

    CLoadBarCircle::SetPlacement(&kLoadBarSecondPlacement);
    const CFVector3 c2 = place(m, 0, 0);
    const CFVector3 e2 = place(m, 104, 14);
    // 319.2 * 1.25 = 399 across, and 424.8 * 1.25 = 531 down.
    EXPECT_NEAR(c2.x, 319.2f * 800 / 640, 1e-3);
    EXPECT_NEAR(c2.y, 424.8f * 600 / 480, 1e-3) << "lying near the bottom";
    EXPECT_NEAR(e2.x - c2.x, 171.2f / 2 * 800 / 640, 1e-2);
    EXPECT_NEAR(e2.y - c2.y, 25.6f / 2 * 600 / 480, 1e-2);

    // A null placement is ignored and the last one stays.
    CLoadBarCircle::SetPlacement(nullptr);
    EXPECT_NEAR(place(m, 0, 0).x, c2.x, 1e-6);
}

TEST_F(LoadBarTest, DrawsEveryTwoTicksOnlyWithAMainWindow) {
    CLoadBarCircle::Start(&kLoadBarStartPlacement);
    run(20);
    EXPECT_EQ(CLoadBarCircle::Get()->Frames(), 0u)
        << "no main window: the task runs, draws nothing";
    setmainwindow(1, 1, 0);
    run(120);
    EXPECT_EQ(CLoadBarCircle::Get()->Frames(), 60u) << "60 frames a second at 120 ticks";
    // 60 frames at 0.1 a frame.
    EXPECT_NEAR(CLoadBarCircle::Get()->ScrollOffset(), 6.0f, 1e-3);
    CLoadBarCircle::StopDrawing();
    run(20);
    EXPECT_EQ(CLoadBarCircle::Get()->Frames(), 60u);
    CLoadBarCircle::Start(&kLoadBarStartPlacement);
    EXPECT_EQ(CLoadBarCircle::Get()->ScrollOffset(), 0.0f) << "a start resets the strip";
}

TEST_F(LoadBarTest, ScrollOffsetWrapsBelow256) {
    setmainwindow(1, 1, 0);
    float highest = 0.0f;
    bool wrapped = false;
    // At 0.1 a frame the offset reaches 256 after about 2560 frames, so 2600 hold exactly one
    // wrap. The bound of 2550 leaves room for accumulated float rounding.
    for (int i = 0; i < 2600; ++i) {
        const float before = CLoadBarCircle::Get()->ScrollOffset();
        CLoadBarCircle::DrawTask(0, 0);
        const float after = CLoadBarCircle::Get()->ScrollOffset();
        highest = std::max(highest, after);
        if (after < before) {
            EXPECT_FALSE(wrapped) << "wraps once";
            EXPECT_LT(after, 0.2f);
            EXPECT_GE(i, 2550);
            wrapped = true;
        }
    }
    EXPECT_TRUE(wrapped);
    EXPECT_LT(highest, 256.0f);
}
