// Two tick calls draw for what they only present: the save's style (from the
// presentation generator, which audio and the flash handler also draw between
// ticks) and the tutorial's pick of a hint at a stoppage (from the platform
// generator). The style rides the save event to presentation, and a lesson's
// steps only make the commentary speak (lesson state is in no snapshot and
// nothing simulated reads it). A tutorial match played through the program's
// own loop with extra draws of both between ticks gets other styles and other
// picks, and the same hash stream.
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/events/shotevent.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/tutorial/lessonmgr.h"
#include "cmn/ai/tutorial/lessons.h"
#include "lib/platform/math/random.h"

#include "headless_tree.h"
#include "support/headless_match.h"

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
// ready (the hint pick then draws); with `draws`, draws that many values of
// each generator after every frame, as audio does.
// With `endOnceSeen`, the run ends once it has had three saves and a hint pick.
class TutorialWatch final : public HeadlessObserver {
public:
    explicit TutorialWatch(int draws, bool endOnceSeen = false)
        : draws_(draws), endOnceSeen_(endOnceSeen) {}
    void MatchStarted() override {
        gStyles.clear();
        ZRVBC_Subscribe(EV_SAVE, OnSave, -1);
    }
    void TickDone(std::uint32_t tick) override {
        ticks = tick;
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
        if (endOnceSeen_ && hintPicks > 0 && gStyles.size() > 2)
            testsupport::EndHeadlessRun();
    }
    void FrameDone(std::uint32_t) override {
        for (int i = 0; i < draws_; ++i) {
            MATH_random();
            RAND_NextPresentation();
        }
    }
    void MatchEnded() override { styles = gStyles; }
    bool tutorial = false;
    bool wasStopped = false;
    int hintPicks = 0;
    std::uint32_t ticks = 0;
    std::vector<int> styles;

private:
    int draws_;
    bool endOnceSeen_;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TutorialDraws : public HeadlessTreeTest {};

TEST_F(TutorialDraws, PresentationDrawsChangeStylesAndHintPicksButNotTheStream) {
    const auto setup = testsupport::GeneratedSetup(11, true, 0); // level 0: the tutorial runs
    ASSERT_TRUE(setup);
    setup->activeControllers |= 1; // a person at slot 0 of the home side: hints have a slot
    auto play = [&](const char* name, TutorialWatch& watch, std::uint32_t seed,
                    std::uint32_t maxTicks) {
        HeadlessRun run = testsupport::UnpacedRun(setup, seed, maxTicks);
        run.hashPath = user / name;
        PlayInTree(run, &watch);
        return ReadAll(run.hashPath);
    };
    // Saves and stoppages come at no fixed tick: the plain run goes on until
    // it has had both, within a period, trying the next of a few seeds when
    // the period passes without; the drawing run plays as long.
    std::uint32_t seed = 0;
    std::string a;
    std::unique_ptr<TutorialWatch> plain;
    for (const std::uint32_t s : {2u, 1u, 3u}) {
        plain = std::make_unique<TutorialWatch>(0, true);
        a = play("plain.bin", *plain, s, 9000);
        seed = s;
        if (plain->hintPicks > 0 && plain->styles.size() > 2)
            break;
    }
    TutorialWatch drawing(5);
    const std::string b = play("drawing.bin", drawing, seed, plain->ticks);
    ASSERT_GT(plain->ticks, 0u);
    ASSERT_EQ(a.size(), plain->ticks * HEADLESS_RECORDSIZE);
    EXPECT_TRUE(a == b); // kilobytes: not printed
    EXPECT_TRUE(plain->tutorial);
    EXPECT_GT(plain->hintPicks, 0);
    EXPECT_EQ(drawing.hintPicks, plain->hintPicks);
    ASSERT_GT(plain->styles.size(), 1u);
    ASSERT_EQ(drawing.styles.size(), plain->styles.size());
    EXPECT_NE(drawing.styles, plain->styles);
}

} // namespace
