// The tutorial's lesson lines are the commentary's: a lesson step makes it
// speak one line and waits on the stream hold until the line has been heard.
// A tutorial match with a person's slot, captured, hears each tip's line
// once: the commentary installs its speech stream for the hold to push the
// line along, and the next tip waits for the hold and the tip's cool-down.
// (The hold runs on the match's ticks: the tutorial's draws test shows the
// lessons' flow is the same whatever presentation draws.)
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventids.h"

#include "headless_tree.h"
#include "support/headless_match.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

int gTips = 0;

void OnTip(const MatchEvent*) {
    ++gTips;
}

// Counts the lessons' tips.
class LessonWatch final : public HeadlessObserver {
public:
    void MatchStarted() override {
        gTips = 0;
        ZRVBC_Subscribe(EV_LESSON_TIP, OnTip, -1);
    }
    void MatchEnded() override { tips = gTips; }
    int tips = 0;
};

class TutorialNarration : public HeadlessTreeTest {};

TEST_F(TutorialNarration, ALessonsLineIsHeardBeforeTheNextTip) {
    const auto setup = testsupport::GeneratedSetup(11, true, 0); // level 0: the tutorial runs
    ASSERT_TRUE(setup);
    setup->activeControllers |= 1; // a person at slot 0 of the home side
    // The first tip comes some 330 ticks in.
    HeadlessRun run = testsupport::UnpacedRun(setup, 38, 450);
    run.audioCapture = user / "tips.wav";
    LessonWatch watch;
    PlayInTree(run, &watch);
    std::ifstream events(run.audioCapture + ".events");
    int lines = 0;
    for (std::string line; std::getline(events, line);)
        lines += line.find(" Speech_0_D7") != std::string::npos; // line 215
    EXPECT_GT(watch.tips, 0);
    EXPECT_EQ(lines, watch.tips) << "each tip's line is heard once";
}

} // namespace
