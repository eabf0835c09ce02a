/*
 * Drives the clock box through the overlay fixture and checks what it asks of the front end,
 * without looking at pixels. A test sets the match clock and other match state, requests an appear
 * or lets the box decide for itself, runs a frame, then reads the shown flag, the scripts last run
 * on named objects and their texts. The clock counts down, and the box's waits are measured on it,
 * so SetClock comes before the appear. Match data and the block flag are globals, and tests put
 * some of them back by hand.
 */
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "lib/cmn/feng/feobject.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "overlay_fixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using Clock = OverlayFixture;

TEST_F(Clock, TheTimeReadsATenthUpWhileTheSecondTicks) {
    // The third period's last minute runs at 29 ticks a clock second.
    MATCH().period = 2;
    struct Case {
        int seconds, ticks;
        const char* text;
    };
    // With 29 ticks a second, 3 ticks are just over one tenth and read as two, so 5 s gives 5.2.
    // With no ticks pending nothing is added. From one minute up the tenths are dropped.
    const Case cases[] = {
        {9, 28, "10.0"}, // 9 s and 9 tenths with ticks pending
        {9, 0, "9.0"},    {5, 3, "5.2"},
        {59, 28, "1:00"}, // the tenth carries into the seconds and the minutes
        {60, 0, "1:00"},  {75, 0, "1:15"},
    };
    for (const Case& c : cases) {
        SetClock(c.seconds, c.ticks);
        char text[16];
        CLOCK_FormatTime(text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.seconds << " s " << c.ticks << " ticks";
    }
}

// Nothing requests the box here: the frame itself brings it up once the clock is down to 60.
TEST_F(Clock, TheBoxAppearsInTheLastMinuteAndStaysUp) {
    SetClock(100);
    Frame();
    EXPECT_FALSE(CClockScreen::State().shown);
    SetClock(60);
    Frame();
    EXPECT_TRUE(CClockScreen::State().shown);
    EXPECT_EQ(Script("ZQ_STICK"), "APPEAR");
    // The last value tried is 3, which is 57 s after the box appeared, so the usual leave after 45
    // s does not apply in the last minute.
    for (int s = 59; s > 0; s -= 7) {
        SetClock(s);
        Frame();
        EXPECT_TRUE(CClockScreen::State().shown) << s;
    }
}

TEST_F(Clock, TheBoxLeavesAfterFortyFiveSecondsUnlessAMessageHoldsIt) {
    SetClock(500);
    CClockScreen::SetState(CClockScreen::kAppear);
    ASSERT_TRUE(CClockScreen::State().shown);
    SetClock(455);
    Frame();
    EXPECT_TRUE(CClockScreen::State().shown); // 45 s: not yet
    // The message must be up before the next frame, which finds 100 s gone since the appear and
    // would otherwise send the box away.
    CClockScreen::ShowMessage(3);
    SetClock(400);
    Frame();
    EXPECT_TRUE(CClockScreen::State().shown);
    CClockScreen::HideMessage();
    Frame();
    EXPECT_FALSE(CClockScreen::State().shown);
    EXPECT_EQ(Script("ZQ_STICK"), "LEAVE");
    // Hidden for more than two minutes it comes back.
    SetClock(279);
    // The box left at 400, so 279 is 121 s later, just past the two minutes.
    Frame();
    EXPECT_TRUE(CClockScreen::State().shown);
}

TEST_F(Clock, ThePauseMenuKeepsTheBoxHidden) {
    // The block has to defeat all three ways in: a direct appear, the last-minute rule at 30 s and
    // a message.
    gClockBlocked = 1;
    CClockScreen::SetState(CClockScreen::kAppear);
    SetClock(30);
    Frame();
    CClockScreen::ShowMessage(1);
    EXPECT_FALSE(CClockScreen::State().shown);
    EXPECT_NE(Script("ZQ_STICK"), "APPEAR");
    gClockBlocked = 0;
    // No new request is made; the frame brings the box up by itself once the block is gone.
    Frame();
    EXPECT_TRUE(CClockScreen::State().shown);
}

TEST_F(Clock, APowerPlayShowsItsLabelAndCountdown) {
    struct Case {
        int home, away;
        int label; // -1 even strength
        const char* pp;
        const char* positioner;
    };
    // The label depends only on the two strengths, larger first, while the PP position tells the
    // side: POS 2 for home, POS 1 for away. Even strength comes last, so the label has to be taken
    // down again.
    const Case cases[] = {
        {5, 3, 1106, "POS 2", "POS 2"}, // 5 on 3, home stronger
        {4, 5, 142, "POS 1", "POS 2"},
        {4, 3, 1107, "POS 2", "POS 2"},
        {5, 5, -1, "HIDE", "POS 1"},
    };
    SetClock(500);
    CClockScreen::SetState(CClockScreen::kAppear);
    for (const Case& c : cases) {
        COACH_Get(0)->skatersAllowed = std::uint8_t(c.home);
        COACH_Get(1)->skatersAllowed = std::uint8_t(c.away);
        Frame();
        const int larger = c.home > c.away ? c.home : c.away;
        const int smaller = c.home > c.away ? c.away : c.home;
        if (c.label >= 0) {
            EXPECT_EQ(CLOCK_PowerPlayLabel(larger, smaller), c.label);
            char expected[64];
            const int s = AI_GetPowerPlayTimeLeft();
            std::snprintf(expected, sizeof expected, " %d:%02d", s / 60, s % 60);
            const std::string text = Text("POWER PLAY");
            // Only the tail is compared, since the label comes before the countdown; 65 s would
            // read " 1:05".
            EXPECT_EQ(text.substr(text.size() - std::strlen(expected)), expected);
            EXPECT_EQ(Script("PP TEXT"), "SHOW");
        } else {
            EXPECT_EQ(Script("PP TEXT"), "HIDE");
        }
        EXPECT_EQ(Script("PP"), c.pp) << c.home << " on " << c.away;
        EXPECT_EQ(Script("FACEOFF POSITIONER"), c.positioner) << c.home << " on " << c.away;
        // The stronger side's name turns yellow.
        const std::uint32_t home = Object("HOME TEAM")->Color().Pack();
        EXPECT_EQ(home, c.home > c.away ? 0xFFFFFF00u : 0xFFFFFFFFu);
    }
}

TEST_F(Clock, TheBoxFadesWhileThePuckIsUnderIt) {
    SetClock(500);
    CClockScreen::SetState(CClockScreen::kAppear);
    struct Case {
        float x, y;
        const char* script;
    };
    // The limits are 360 across and 156 down, and both are already outside. The expected scripts
    // alternate, so one left over from the previous case cannot pass.
    const Case cases[] = {
        {359, 155, "FADE OUT"}, // inside 45 % x 26 % of 800 x 600
        {360, 100, "FADE IN"},  // at 45 %: outside
        {100, 155, "FADE OUT"},
        {100, 156, "FADE IN"},
    };
    for (const Case& c : cases) {
        CClockScreen::FadeCheckAt(c.x, c.y, 800, 600);
        Frame();
        EXPECT_EQ(Script("MASTER FADE"), c.script) << c.x << ", " << c.y;
    }
}

// The scene's fade check projects the drawn puck with the view port's
// projection of this frame, whether or not anything else drawn asked the
// view port for it first.
TEST_F(Clock, TheFadeCheckProjectsThePuckWithThisFramesView) {
    SetClock(500);
    CClockScreen::SetState(CClockScreen::kAppear);
    // Creates the puck object whose trajectory supplies the drawn position; the objects are
    // destroyed at the end of the test.
    ASSERT_TRUE(AI_InitObjects());
    const CAITrajectory* t = AIOBJ_Get(AI_HANDLE_PUCK)->trajectory;
    ASSERT_TRUE(t && t->trajectory);
    CFMatrix4& puck = t->trajectory->output;
    CRenderViewPort viewPort(0, 0, 800, 600, 25, 24000);
    struct Case {
        float x, y; // the puck in the view, -1..1 across and up
        const char* script;
    };
    // Across, (x + 1) / 2 * 800 turns -0.5 into 200; down, (1 - y) / 2 * 600 turns 0.9 into 30.
    // The fade area ends at 360 and 156.
    const Case cases[] = {
        {-0.5f, 0.9f, "FADE OUT"}, // at (200, 30): under the box
        {0.5f, -0.5f, "FADE IN"},  // at (600, 450): far from it
        {-0.5f, 0.9f, "FADE OUT"},
    };
    for (const Case& c : cases) {
        puck.m[3][0] = c.x;
        puck.m[3][1] = c.y;
        puck.m[3][2] = 0;
        viewPort.Begin();
        // Runs between Begin and End, so the projection it uses is the one set for this frame.
        CClockScreen::FadeCheck(&viewPort);
        viewPort.End();
        Frame();
        EXPECT_EQ(Script("MASTER FADE"), c.script) << c.x << ", " << c.y;
    }
    AI_DestroyObjects();
}

TEST_F(Clock, AnAppearAfterAGoalShowsTheNewScore) {
    std::strcpy(g_GameData.team[0].text1, "Harbour");
    SetClock(500);
    CClockScreen::SetState(CClockScreen::kAppear);
    EXPECT_EQ(Text("HOME SCORE"), "0");
    EXPECT_EQ(Text("HOME TEAM"), "Harbour");
    // The score is read when the box appears, so it is hidden and shown again to pick up the goal.
    CClockScreen::SetState(CClockScreen::kHide);
    COACH_Get(0)->goals = 1;
    CClockScreen::SetState(CClockScreen::kAppear);
    EXPECT_EQ(Text("HOME SCORE"), "1");
    EXPECT_EQ(Text("AWAY SCORE"), "0");
    // The team data outlives the test, so the name is cleared for the next one.
    std::memset(g_GameData.team[0].text1, 0, sizeof g_GameData.team[0].text1);
}

TEST_F(Clock, ThePeriodTextNamesOvertimesAndTheShootoutAsOvertime) {
    const struct {
        int period, string;
        const char* number;
    } cases[] = {{0, 134, ""}, {2, 136, ""}, {3, 137, ""}, {4, 137, "2"}, {255, 137, ""}};
    // Periods count from 0, so 3 is the first overtime, without a number, and 4 the second, with a
    // 2. The shootout, 255, takes the overtime text without a number.
    SetClock(500);
    for (const auto& c : cases) {
        MATCH().period = c.period;
        CClockScreen::SetState(CClockScreen::kAppear);
        EXPECT_EQ(Text("PERIOD"), std::string(OVERLAY_String(c.string)) + c.number) << c.period;
        CClockScreen::SetState(CClockScreen::kHide);
    }
    MATCH().period = 0;
}

TEST_F(Clock, OutsidePlayOrInAShootoutTheBoxHides) {
    SetClock(500);
    CClockScreen::SetState(CClockScreen::kAppear);
    // The clock stays at 500, so it is the change of state that hides the box and not the 45 s
    // running out.
    SetGameState(6);
    Frame();
    EXPECT_FALSE(CClockScreen::State().shown);
    EXPECT_EQ(Script("UNDERLAY"), "HIDE");
}

} // namespace
