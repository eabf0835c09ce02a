// The overlays in a real headless match: the match's start-up loads the
// overlay packages from the content tree through the front end's own game
// interface; the box comes up at the first face-off (the director, at the
// face-off's snapshot restore, clears the overlays for it) and again at the
// face-off after a goal with the new score, and whenever it is up, driven by
// the program's tick and frame, it shows the match's clock and score.
#include "cmn/ai/airecords.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/matchstate.h"
#include "cmn/feng_support/fegameinterface.h"
#include "cmn/feng_support/fescreen.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/overlays/overlaymgr.h"
#include "cmn/overlays/overlayscreen.h"
#include "cmn/overlays/overlaysetup.h"
#include "cmn/shell/loop/headless.h"
#include "lib/cmn/feng/fengine.h"
#include "lib/cmn/feng/feobject.h"
#include "support/headless_match.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

std::string Text(const char* package, const char* object) {
    const FEObject* o = FE_FindObject(package, object);
    std::string out;
    if (!o || o->type != FE_String)
        return out;
    if (const char16_t* t = static_cast<const FEString*>(o)->text.text)
        for (; *t; ++t)
            out += char(*t);
    return out;
}

std::string Text(const char* object) {
    return Text("Clock.fng", object);
}

// The box's team texts when it is first up.
class BoxNames final : public HeadlessObserver {
public:
    void TickDone(std::uint32_t) override {
        const bool shown = CClockScreen::State().shown != 0;
        if (shown && wasShown_) {
            home = Text("HOME TEAM");
            away = Text("AWAY TEAM");
            testsupport::EndHeadlessRun();
        }
        wasShown_ = shown;
    }
    std::string home, away;

private:
    bool wasShown_ = false;
};

class OverlayRunNames : public HeadlessTreeTest {};

// The box names the teams by the set-up's short names (team text 1).
TEST_F(OverlayRunNames, TheScoreBoxNamesTheTeamsByTheirShortNames) {
    const auto setup = testsupport::GeneratedSetup(5);
    ASSERT_TRUE(setup);
    BoxNames names;
    PlayInTree(testsupport::UnpacedRun(setup, 20, 600), &names);
    EXPECT_EQ(names.home, std::string(setup->team[0].text1));
    EXPECT_EQ(names.away, std::string(setup->team[1].text1));
    EXPECT_NE(names.home, names.away);
    EXPECT_NE(names.home, "");
}

class ClockWatch final : public HeadlessObserver {
public:
    void MatchStarted() override {
        interfaceInstalled = CFEGameInterface::Existing() != nullptr &&
                             &FEngine::Get().Game() == CFEGameInterface::Existing();
        for (const char* name : {"Clock.fng", "Master_Overlay.fng", "Fight_InitiationNEW.fng",
                                 "Quick_Plays.fng", "LINE_CHANGE_HOME_temp.fng",
                                 "LINE_CHANGE_AWAY_temp.fng", "Pause_Menu_Background.fng"})
            permanent += OVERLAY_FindPackage(name) != nullptr;
        clockScreen = CClockScreen::Get() != nullptr;
    }
    void TickDone(std::uint32_t tick) override {
        const bool shown = CClockScreen::State().shown != 0;
        const std::string time = Text("TIME");
        int minutes = 0, seconds = 0;
        // The box's texts come from the last frame; the tick just ran. A box
        // that appeared in this tick has the texts of a frame it was hidden in.
        if (shown && wasShown && std::sscanf(time.c_str(), "%d:%d", &minutes, &seconds) == 2) {
            const int shownLeft = minutes * 60 + seconds;
            const int left = MATCH().secondsleft;
            if (shownLeft < left || shownLeft > left + 1)
                timeFault = time + " with " + std::to_string(left) + " s left";
        }
        const bool faceoff = g_GameFlow.state == GAME_STATE_FACEOFF;
        // The manager's slot 0 holds the clock (item kind 0) while it is up.
        const bool clockSlot = COverlayManager::Get().slots[0].itemKind == 0;
        if (faceoff && faceoffs == 0 && shown && clockSlot)
            firstFaceoffBox = tick;
        const int goals = COACH_Get(0)->goals + COACH_Get(1)->goals;
        if (goals > 0 && goalTick == 0) {
            goalTick = tick;
            shownAtGoal = wasShown;
            goalScore =
                std::to_string(COACH_Get(0)->goals) + "-" + std::to_string(COACH_Get(1)->goals);
            // The goal's caption names the scorer of the game log's entry.
            for (int i = g_GameData.logCount - 1; i >= 0; --i) {
                const std::uint8_t* b = g_GameData.log[i].bytes;
                if (!(b[3] & 0x20) || b[4] > 1 || b[5] >= 20)
                    continue;
                const GamePlayerRecord& p = g_GameData.team[b[4]].players[b[5]];
                scorer = std::string(p.text0, strnlen(p.text0, sizeof p.text0)) + " " +
                         std::string(p.text1, strnlen(p.text1, sizeof p.text1));
                break;
            }
            captionUp = OVERLAY_ScreenUp(OverlayScreenId::Master);
            caption = Text("Master_Overlay.fng", "LINE 1");
        }
        if (shown && !wasShown) {
            // The appear fills the texts at once.
            for (int team = 0; team < 2; ++team) {
                const std::string score = Text(team == 0 ? "HOME SCORE" : "AWAY SCORE");
                if (score != std::to_string(COACH_Get(team)->goals))
                    scoreFault = "team " + std::to_string(team) + " shows \"" + score + "\"";
            }
            if (goalTick != 0 && afterGoal == 0) {
                afterGoal = tick;
                afterGoalSlot = clockSlot;
                afterGoalScore = Text("HOME SCORE") + "-" + Text("AWAY SCORE");
                testsupport::EndHeadlessRun(); // all that is watched for has happened
            }
        }
        if (wasFaceoff && !faceoff)
            ++faceoffs;
        wasShown = shown;
        wasFaceoff = faceoff;
    }
    bool interfaceInstalled = false;
    int permanent = 0;
    bool clockScreen = false;
    bool wasShown = false, wasFaceoff = false;
    std::string timeFault, scoreFault;
    int faceoffs = 0;
    std::uint32_t firstFaceoffBox = 0; // a tick of the first face-off with the box up
    std::uint32_t goalTick = 0;        // the first goal's tick
    bool shownAtGoal = false;          // the box was up when it was scored
    std::uint32_t afterGoal = 0;       // the box's first appear after it
    bool afterGoalSlot = false;
    std::string goalScore, afterGoalScore;
    std::string scorer, caption; // the goal's scorer and the caption's name line
    bool captionUp = false;
};

class OverlayRun : public HeadlessTreeTest {};

TEST_F(OverlayRun, TheMatchLoadsTheOverlayPackagesAndTheBoxShowsTheMatchWhenUp) {
    const auto setup = testsupport::GeneratedSetup(5);
    ASSERT_TRUE(setup);
    ClockWatch watch;
    // Goals come at no fixed tick: the run goes on to the box's appear
    // after the first one, within about a match's worth of ticks. The box
    // follows the frames, and a free-running match may play several ticks
    // between two frames, past what the box would show: here each tick has
    // its two frames on a fixed clock.
    HeadlessRun run = testsupport::UnpacedRun(setup, 20, 26000);
    run.framesPerTick = 2;
    run.fixedFrameClock = true;
    PlayInTree(run, &watch);

    EXPECT_TRUE(watch.interfaceInstalled);
    EXPECT_EQ(watch.permanent, 7);
    EXPECT_TRUE(watch.clockScreen);
    EXPECT_EQ(watch.timeFault, "");
    EXPECT_EQ(watch.scoreFault, "");
    EXPECT_NE(watch.firstFaceoffBox, 0u) << "the box is up at the first face-off";
    ASSERT_NE(watch.goalTick, 0u) << "the run has a goal";
    // A goal shows at once: a hidden box comes up in the frames after it. A
    // box up at the goal keeps the texts of its appear until it next comes
    // up, after the goal's stoppage.
    EXPECT_GT(watch.afterGoal, watch.goalTick) << "the box comes back after the goal";
    if (!watch.shownAtGoal) {
        EXPECT_LE(watch.afterGoal, watch.goalTick + 2) << "the goal shows at once";
    }
    EXPECT_TRUE(watch.afterGoalSlot) << "in slot 0";
    EXPECT_EQ(watch.afterGoalScore, watch.goalScore);
    // The goal's caption is up in the tick of the goal, naming the scorer.
    EXPECT_TRUE(watch.captionUp);
    EXPECT_NE(watch.scorer, "");
    EXPECT_EQ(watch.caption.rfind(watch.scorer, 0), 0u) << watch.caption;
    // The match's end released the step and what it made.
    EXPECT_EQ(OVERLAY_GetStep(), nullptr);
    EXPECT_EQ(CFEGameInterface::Existing(), nullptr);
    EXPECT_EQ(CClockScreen::Get(), nullptr);
}

} // namespace
