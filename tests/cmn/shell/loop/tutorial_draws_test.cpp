// The platform generator is one stream that presentation (audio, the flash
// handler) draws from between ticks and two tick calls read: the save's style
// and the tutorial's pick of a hint at a stoppage. Both only present: the
// style rides the save event to presentation, and a lesson's steps only make
// the commentary speak (lesson state is in no snapshot and nothing simulated
// reads it). A tutorial match played through the program's own loop with
// extra draws between ticks gets other styles and other picks, and the same
// hash stream.
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/events/shotevent.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/tutorial/lessonmgr.h"
#include "cmn/ai/tutorial/lessons.h"
#include "lib/platform/math/random.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<int> gStyles;

void OnSave(const MatchEvent* e) {
    if (e && e->args)
        gStyles.push_back(static_cast<const SaveEvent*>(e->args)->style);
}

// Records the saves' styles and the stoppages at which a lesson's hint was
// ready (the hint pick then draws); with `draws`, draws that many platform
// values after every frame, as audio does.
class TutorialWatch final : public HeadlessObserver {
public:
    explicit TutorialWatch(int draws) : draws_(draws) {}
    void MatchStarted() override {
        gStyles.clear();
        ZRVBC_Subscribe(EV_SAVE, OnSave, -1);
    }
    void TickDone(std::uint32_t) override {
        const LessonManager* m = g_LessonManager;
        tutorial = tutorial || (m && m->enabled == 1);
        const bool stopped = GAME_IsPlayStopped();
        if (stopped && !wasStopped && m)
            for (const CLesson* lesson : m->lessons)
                if (LESSON_HintReady(lesson)) {
                    ++hintPicks;
                    break;
                }
        wasStopped = stopped;
    }
    void FrameDone(std::uint32_t) override {
        for (int i = 0; i < draws_; ++i)
            MATH_random();
    }
    void MatchEnded() override { styles = gStyles; }
    bool tutorial = false;
    bool wasStopped = false;
    int hintPicks = 0;
    std::vector<int> styles;

private:
    int draws_;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TutorialDraws : public HeadlessTreeTest {};

TEST_F(TutorialDraws, PresentationDrawsChangeStylesAndHintPicksButNotTheStream) {
    SetupGenOptions options;
    options.seed = 11;
    options.onePeriod = true;
    options.level = 0; // the tutorial runs
    auto setup = std::make_shared<GameData>();
    ASSERT_TRUE(SETUPGEN_Fill(setup.get(), options));
    setup->activeControllers |= 1; // a person at slot 0 of the home side: hints have a slot
    auto play = [&](const char* name, TutorialWatch& watch) {
        HeadlessRun run;
        run.unpaced = true;
        run.seed = 2;
        run.maxTicks = 3000;
        run.setup = setup;
        run.hashPath = user / name;
        PlayInTree(run, &watch);
        return ReadAll(run.hashPath);
    };
    TutorialWatch plain(0), drawing(5);
    const std::string a = play("plain.bin", plain);
    const std::string b = play("drawing.bin", drawing);
    ASSERT_EQ(a.size(), 3000 * HEADLESS_RECORDSIZE);
    EXPECT_TRUE(a == b); // 24 kB: not printed
    EXPECT_TRUE(plain.tutorial);
    EXPECT_GT(plain.hintPicks, 0);
    EXPECT_EQ(drawing.hintPicks, plain.hintPicks);
    ASSERT_GT(plain.styles.size(), 1u);
    ASSERT_EQ(drawing.styles.size(), plain.styles.size());
    EXPECT_NE(drawing.styles, plain.styles);
}

} // namespace
