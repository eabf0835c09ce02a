/*
 * Checks the game timer, which keeps simulation time in units of 9900 per second and derives a
 * smoother display time from it at the end of each frame. tick() advances the simulation by 330
 * units and stamps the controller input; FrameEnd() then adds the time passed since that stamp,
 * within a cap. A clock set by hand and replay playback are shown without that addition. The last
 * tests cover the time sources underneath, two of them driven by virtual clocks.
 */
#include "cmn/shell/gametimer.h"
#include "lib/platform/threads/timer.h"
#include "support/virtual_clock.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

namespace {

// The timer asks through onlinepacing(), so a test can switch pacing between cases by changing
// this flag.
bool g_online = false;
bool onlinepacing() {
    return g_online;
}

class GameTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_online = false;
        timer.Init();
        timer.SetOnlinePacingTest(onlinepacing);
    }
    // A live tick whose controller packet was stamped at input.
    void tick(std::int32_t input) {
        timer.Advance();
        timer.m_inputtime = input;
    }
    CGameTimer timer;
};

} // namespace

TEST_F(GameTimerTest, InitialState) {
    EXPECT_EQ(timer.m_mspertick, 33);
    EXPECT_EQ(timer.m_sim.m_unitspersecond, 9900);
    // 330 is one tick at 30 per second: 9900 / 30. The 33 ms above is the same tick in whole
    // milliseconds.
    EXPECT_EQ(timer.m_sim.m_unitsperdisplay, 330);
    EXPECT_EQ(timer.m_ms.m_unitspersecond, 1000);
    EXPECT_EQ(timer.m_ticks.m_unitspersecond, 120);
    EXPECT_EQ(timer.m_sim.GetRaw(), 0);
    EXPECT_FLOAT_EQ(timer.m_speed, 1.0f);
}

TEST_F(GameTimerTest, FrameEndExtrapolatesByTheTimeSinceTheLastPacket) {
    struct Case {
        // Each millisecond is worth 10 units (330 / 33), and the tick's own 330 is taken off. 66
        // ms gives 660 - 330 = 330, and 20 ms gives 200 - 330 = -130. 200 ms gives 1670, which
        // offline is cut to 4 * 330 = 1320.
        bool online;
        std::int32_t since; // ms from the packet's stamp to the frame end
        std::int32_t ahead; // display - simulation
    } cases[] = {
        {false, 200, 1320},                   // capped at 4 ticks
        {true, 200, 1670},                    // online the cap is 10 ticks
        {true, 1000, 3300}, {false, 66, 330}, // one tick after the tick's own
        {false, 20, -130},                    // less than a tick: negative, added as is
        {false, -5, 0},                       // now before the stamp
    };
    for (const Case& c : cases) {
        // Init clears the times between cases but keeps the pacing hook, or the online cases would
        // stop at the offline cap.
        timer.Init();
        g_online = c.online;
        tick(5000);
        timer.FrameStart();
        timer.FrameEnd(5000 + c.since);
        EXPECT_EQ(timer.m_display.GetRaw() - timer.m_sim.GetRaw(), c.ahead)
            << c.online << " " << c.since;
    }
}

TEST_F(GameTimerTest, ASetClockIsShownExactlyUntilTheNextTick) {
    tick(1000);
    timer.SetSimTime(9900 * 60);
    timer.FrameStart();
    timer.FrameEnd(1200);
    EXPECT_EQ(timer.m_display.GetRaw(), 9900 * 60);
    tick(1200);
    timer.FrameEnd(1300);
    // The tick adds 330 to the set minute and ends the exact display. The 100 ms since its stamp
    // then add 1000 - 330 = 670.
    EXPECT_EQ(timer.m_display.GetRaw(), 9900 * 60 + 330 + 670);
}

TEST_F(GameTimerTest, ReplayPlaybackIsNotExtrapolated) {
    tick(0);
    timer.SaveSimTime();
    timer.m_replay = 2;
    timer.SetSimTime(330 * 7);
    tick(0);
    timer.FrameEnd(500);
    EXPECT_EQ(timer.m_display.GetRaw(), 330 * 8);
    timer.m_replay = 0;
    timer.RestoreSimTime();
    EXPECT_EQ(timer.m_sim.GetRaw(), 330);
    // Restoring brings back the 330 saved before playback and moves the display with it, so no
    // replay time stays on screen.
    EXPECT_EQ(timer.m_display.GetRaw(), 330);
    EXPECT_EQ(timer.m_savedtime, 0);
}

TEST_F(GameTimerTest, RealTimeAccumulatesInGameUnits) {
    timer.FrameEnd(1000);
    timer.FrameEnd(1250);
    EXPECT_EQ(timer.m_real.GetRaw(), 9900 + 2475);
    // Hours into the process the first frame must not overflow.
    CGameTimer late;
    late.Init();
    // 14,400,000 ms times 9900 does not fit in 32 bits, though the result in game units,
    // 142,560,000, does.
    late.FrameEnd(4 * 3600 * 1000);
    EXPECT_EQ(late.m_real.GetRaw(), 4 * 3600 * 9900);
}

TEST_F(GameTimerTest, ResetSimTimersKeepsRates) {
    tick(10);
    timer.m_replay = 2;
    timer.ResetSimTimers();
    EXPECT_EQ(timer.m_sim.GetRaw(), 0);
    EXPECT_EQ(timer.m_replay, 0);
    EXPECT_EQ(timer.m_inputtime, 0);
    EXPECT_EQ(timer.m_sim.m_unitspersecond, 9900);
}

TEST(TimeSource, ScaleAndDisplayUnits) {
    CStoredTimeSource sim;
    sim.SetRate(9900, 330);
    sim.SetTime(660);
    EXPECT_EQ(sim.m_wasset, 1);
    EXPECT_FLOAT_EQ(sim.DisplayUnits(), 2.0f);
    EXPECT_EQ(sim.Scale(30), 2);
    // 660 * 1000 / 9900 is 66.67, and the fraction is dropped.
    EXPECT_EQ(sim.Scale(1000), 66);
    sim.AddTime(330);
    EXPECT_EQ(sim.m_wasset, 0);
    sim.SetRate(100, 1); // a new rate starts from 0
    EXPECT_EQ(sim.GetRaw(), 0);
}

TEST(TimeSource, ExternalSourcesReadTheVirtualClocks) {
    VirtualTimer vt;
    CGameTimer timer;
    timer.Init();
    vt.clock().advance_ms(250);
    EXPECT_EQ(timer.m_ms.GetRaw(), 250);
    EXPECT_EQ(timer.m_ms.m_raw, 250);
    vt.ticks(12);
    EXPECT_EQ(timer.m_ticks.GetRaw(), TIMER_getcount());
    timer.m_inputtime = 0;
    std::int32_t now = timer.m_ms.Now();
    // A frame end of -1 makes the timer read its own millisecond clock, which has not moved since
    // now was taken.
    timer.FrameEnd(-1);
    EXPECT_EQ(timer.m_lastframeend, now);
}
