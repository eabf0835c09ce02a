/*
 * Exercises the tutorial's lesson manager, which presents one step at a time: a tip, a hint or a
 * completion. A step is offered, becomes current in state 1, is presented by an update, and ends
 * when the stream hold reports a result. The tests write that result into the hold themselves, so
 * no speech has to play. They also send broadcaster events to unlock lessons and to drop waiting
 * steps, and change the controllers and the option word to switch the manager off. Much of the
 * state is global, so every set-up needs its matching teardown.
 */
#include "cmn/ai/airecords.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/presentation.h"
#include "cmn/ai/tutorial/lessonmgr.h"
#include "cmn/ai/tutorial/lessons.h"
#include "cmn/ai/tutorial/streamhold.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/loop/engine_start.h"
#include "support/ai_world.h"
#include "support/fight_fakes.h"

#include <gtest/gtest.h>

namespace {

struct World : MatchAudio {
    bool stream = false;
    bool StreamPlaying(int channel) override { return channel == 0 && stream; }
};
// Registered by address as the match's audio, so it has to outlive each test; Disconnect takes the
// pointer out again.
World s_w;

// The presentation's stream, one human controller on each side, and the
// set-up's controller slots: slot 0 plays for team 0, slot 6 for team 1.
void Connect(int humans0 = 1, int humans1 = 1) {
    s_w.stream = false;
    MATCH_SetAudio(&s_w);
    FAKE_SetControllers(humans0, humans1);
    // The two bits match the slots the set-up load reads next, so they must be set before it.
    g_GameData.activeControllers = (1u << 0) | (1u << 6);
    CTRLASSIGN_LoadFromSetup();
}

void Disconnect() {
    MATCH_SetAudio(nullptr);
    FAKE_SetControllers(0, 0);
    CTRL_SetMatch(nullptr);
}

class LessonManagerTest : public ::testing::Test {
protected:
    // The controllers and the option word come before the enabling call, whose answer depends on
    // both: one human a side and word 0 switch the manager on.
    void SetUp() override {
        Connect();
        GAMEOPT_SetWord(0);
        STREAMHOLD_Create();
        ASSERT_TRUE(LESSONMGR_Create());
        ASSERT_TRUE(LESSONMGR_UpdateEnabled());
        MATCH().periodsplayed = 0;
        // G is the time played, 200 with 1000 seconds left in a 1200 second period; the cool-down
        // and slot times below are measured on it.
        MATCH().secondsleft = 1000; // G = 200
    }
    void TearDown() override {
        LESSONMGR_Destroy();
        Disconnect();
    }
    // Runs the current step until the stream hold reports `hold`.
    void Finish(std::int32_t hold) {
        LESSONMGR_Update(); // presents
        // The result is written between the two updates, because the first one starts the
        // presentation and the second reads how it ended. A hold of 6 means played to the end, 4
        // and 5 mean cut short.
        STREAMHOLD_Get()->state = hold;
        LESSONMGR_Update();
    }

    FakeAIWorld world;
    LessonManager& m() { return *g_LessonManager; }
};

TEST_F(LessonManagerTest, CreateAndDestroyOnce) {
    // SetUp has already made the manager, so a second creation is refused.
    EXPECT_FALSE(LESSONMGR_Create());
    EXPECT_EQ(g_TutorialSwitch, 1);
    for (int i = 0; i < LESSON_COUNT; ++i)
        ASSERT_NE(m().lessons[i], nullptr);
    // A slot time of -1 means that no tip has used the slot yet.
    for (std::int32_t t : m().slottimes)
        EXPECT_EQ(t, -1);
    EXPECT_TRUE(LESSONMGR_Destroy());
    EXPECT_FALSE(LESSONMGR_Destroy());
    EXPECT_EQ(g_TutorialSwitch, 0);
    // Its subscriptions went with it: a period start reaches nobody.
    ZRVBC_BroadcastEvent(14, 0, 0);
}

TEST_F(LessonManagerTest, TipRefusals) {
    CPcldLineStep tip(1, -1, 80, 0, 0, "Tip");
    struct Case {
        std::int16_t secondsleft;
        bool fight, stream;
        std::int32_t cooldownend;
        bool accepted;
    } cases[] = {
        {59, false, false, 0, false}, // last 59 seconds of the period
        {60, false, false, 0, true},      {1000, true, false, 0, false},
        {1000, false, true, 0, true}, // the commentary speaking is not asked
        {1000, false, false, 201, false}, {1000, false, false, 200, true},
    };
    for (const Case& c : cases) {
        MATCH().secondsleft = c.secondsleft;
        FIGHT_Record().state = c.fight ? FIGHT_STATE_FIGHTING : FIGHT_STATE_NONE;
        s_w.stream = c.stream;
        // A cool-down ending at 201 still refuses at G = 200, while one ending at 200 is over, so
        // the end itself is allowed.
        m().cooldownend = c.cooldownend;
        // The current step and the tip's state are cleared each round, so a refusal can come only
        // from the condition in the case.
        m().current = nullptr;
        tip.state = 0;
        EXPECT_EQ(LESSONMGR_OfferTip(&tip), c.accepted) << c.secondsleft;
        if (c.accepted) {
            EXPECT_EQ(m().current, &tip);
            EXPECT_EQ(tip.state, 1);
            EXPECT_EQ(m().currentkind, STEP_TIP);
        }
    }
    // A step is current: refused.
    CPcldLineStep other(1, -1, 80, 0, 0, "Other");
    // The last case was accepted, so its tip still holds the current place.
    EXPECT_FALSE(LESSONMGR_OfferTip(&other));
}

TEST_F(LessonManagerTest, CompletionWaitsBehindTipWhateverItsResult) {
    for (std::int32_t hold : {6, 4, 5}) {
        CPcldLineStep tip(1, -1, 60, 0, 0, "Tip");
        CPcldEventStep done(1, 0, 0, "Done"), extra(1, 0, 0, "Extra");
        tip.slot = 6;
        tip.cooldown = 60;
        m().cooldownend = 0;
        m().slottimes[6] = -1;
        ASSERT_TRUE(LESSONMGR_OfferTip(&tip));
        // There is a single waiting place behind a tip: the first completion takes it and the
        // second is turned away.
        EXPECT_TRUE(LESSONMGR_OfferCompletion(&done));
        EXPECT_EQ(done.state, 0); // its state waits for the promotion
        EXPECT_FALSE(LESSONMGR_OfferCompletion(&extra));
        // The recorder is emptied so that the count below covers this tip's ending alone.
        world.recorder.Clear();
        Finish(hold);
        ASSERT_EQ(world.recorder.Of(11).size(), 1u);
        EXPECT_EQ(m().current, &done);
        EXPECT_EQ(done.state, 1);
        EXPECT_EQ(m().currentkind, STEP_COMPLETION);
        EXPECT_EQ(m().waiting, nullptr);
        if (hold == 6) {
            EXPECT_EQ(tip.state, 3);
            // The tip's cool-down of 60 is added to the current time of 200, and the slot keeps
            // the 200 itself.
            EXPECT_EQ(m().cooldownend, 260);
            EXPECT_EQ(m().slottimes[6], 200);
        } else {
            // Ended early: no cool-down, no slot time, the tip may run again.
            EXPECT_EQ(tip.state, 0);
            EXPECT_EQ(m().cooldownend, 0);
            EXPECT_EQ(m().slottimes[6], -1);
        }
        Finish(6);
        // A finished completion is announced as event 12, where the tip went out as event 11.
        EXPECT_EQ(world.recorder.Of(12).size(), 1u);
        EXPECT_EQ(m().current, nullptr);
        EXPECT_EQ(STREAMHOLD_Get()->state, 0);
    }
}

TEST_F(LessonManagerTest, CompletionOrHintRefusedBehindHintOrCompletion) {
    CPcldPairStep hint(1, -1, 0, 0, "Hint"), hint2(1, -1, 0, 0, "Hint 2");
    CPcldEventStep done(1, 0, 0, "Done");
    ASSERT_TRUE(LESSONMGR_OfferHint(&hint));
    EXPECT_EQ(m().currentkind, STEP_HINT);
    // Unlike a tip, a hint lets no completion wait behind it; the offer has to be made again once
    // the hint has ended.
    EXPECT_FALSE(LESSONMGR_OfferCompletion(&done));
    EXPECT_FALSE(LESSONMGR_OfferHint(&hint2));
    Finish(6);
    ASSERT_TRUE(LESSONMGR_OfferCompletion(&done));
    CPcldEventStep done2(1, 0, 0, "Done 2");
    EXPECT_FALSE(LESSONMGR_OfferCompletion(&done2));
    EXPECT_FALSE(LESSONMGR_OfferHint(&hint2));
}

TEST_F(LessonManagerTest, PeriodStartDropsTheWaitingCompletion) {
    CPcldLineStep tip(1, -1, 80, 0, 0, "Tip");
    CPcldEventStep done(1, 0, 0, "Done");
    ASSERT_TRUE(LESSONMGR_OfferTip(&tip));
    ASSERT_TRUE(LESSONMGR_OfferCompletion(&done));
    ZRVBC_BroadcastEvent(14, 1, 1);
    EXPECT_EQ(m().waiting, nullptr);
    // The tip survives the period start and ends normally, but with the waiting place empty
    // nothing is promoted.
    Finish(6);
    EXPECT_EQ(m().current, nullptr);
}

TEST_F(LessonManagerTest, StagedUnlocks) {
    auto enabled = [&] {
        std::vector<int> ids;
        for (int i = 0; i < LESSON_COUNT; ++i)
            if (m().lessons[i]->enabled)
                ids.push_back(i);
        return ids;
    };
    EXPECT_TRUE(enabled().empty());
    ZRVBC_BroadcastEvent(14, 0, 0);
    EXPECT_EQ(enabled(), (std::vector<int>{0, 1}));
    // Stands in for a shown tip by sending its record as event 11; only the value and the line
    // number differ between calls.
    auto tipshown = [](std::int32_t value, std::int32_t line) {
        const TutorialTipRecord r = {0, 1, -1, value, line};
        ZRVBC_DispatchPayload(11, &r);
    };
    tipshown(1, 1); // a second tip line unlocks nothing
    tipshown(5, 0);
    EXPECT_EQ(enabled(), (std::vector<int>{0, 1}));
    tipshown(1, 0);
    tipshown(2, 0);
    tipshown(3, 0);
    tipshown(4, 0);
    EXPECT_EQ(enabled(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    ZRVBC_BroadcastEvent(14, 1, 1);
    ZRVBC_BroadcastEvent(14, 3, 5); // nothing for other counts
    EXPECT_EQ(enabled(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ZRVBC_BroadcastEvent(14, 2, 2);
    // The third period start brings the last four: 11 lessons were open before it.
    EXPECT_EQ(enabled().size(), 15u);
}

TEST_F(LessonManagerTest, DisabledByLevelOrThreeHumans) {
    // Two humans on one side and one on the other make three, one more than the manager accepts.
    FAKE_SetControllers(2, 1);
    EXPECT_FALSE(LESSONMGR_UpdateEnabled());
    EXPECT_EQ(g_TutorialSwitch, 0);
    CPcldPairStep hint(1, -1, 0, 0, "Hint");
    ASSERT_TRUE(LESSONMGR_OfferHint(&hint)); // offers are not the manager's gate
    LESSONMGR_Update();
    EXPECT_EQ(hint.state, 1); // not presented
    ZRVBC_BroadcastEvent(14, 0, 0);
    // The hint offered above still holds the current place and has to go, or the pick could fail
    // for that reason instead of the switch.
    m().current = nullptr;
    EXPECT_FALSE(LESSONMGR_PickHint());
    // The lessons see the switch off.
    EXPECT_FALSE(LESSON_Start(m().lessons[0]));
    FAKE_SetControllers(1, 1);
    EXPECT_TRUE(LESSONMGR_UpdateEnabled());
    // With the controllers back to one a side, the option word alone now turns the manager off.
    GAMEOPT_SetWord(2);
    EXPECT_FALSE(LESSONMGR_UpdateEnabled());
    EXPECT_EQ(m().enabled, 0);
}

TEST_F(LessonManagerTest, FightHoldsTheCurrentStep) {
    CPcldPairStep hint(1, -1, 0, 0, "Hint");
    ASSERT_TRUE(LESSONMGR_OfferHint(&hint));
    // The start of a fight holds the step just as the fighting state refuses a tip; the hint stays
    // at 1 and is presented, state 2, once the fight is over.
    FIGHT_Record().state = FIGHT_STATE_START;
    LESSONMGR_Update();
    EXPECT_EQ(hint.state, 1);
    FIGHT_Record().state = FIGHT_STATE_NONE;
    LESSONMGR_Update();
    EXPECT_EQ(hint.state, 2);
}

} // namespace

namespace {

// Gameplay start creates the manager (enabled for one human at difficulty 0)
// and the stream hold; the teardown removes both.
TEST(LessonManagerLife, GameplayStartAndStop) {
    FakeAIWorld world;
    ZRVBC_Destroy(); // gameplay start registers the subscribers itself
    // Controllers and option word must be in place before gameplay starts, as the manager is
    // expected to be enabled straight after it.
    Connect();
    GAMEOPT_SetWord(0);
    ENGINE_StartGameplay();
    ASSERT_NE(g_LessonManager, nullptr);
    EXPECT_EQ(g_LessonManager->enabled, 1);
    EXPECT_NE(STREAMHOLD_Get(), nullptr);
    // The unlock shows that the start also subscribed the manager to the broadcaster, which was
    // destroyed above.
    ZRVBC_BroadcastEvent(14, 0, 0);
    EXPECT_TRUE(g_LessonManager->lessons[0]->enabled);
    ENGINE_StopGameplay();
    EXPECT_EQ(g_LessonManager, nullptr);
    EXPECT_EQ(STREAMHOLD_Get(), nullptr);
    EXPECT_EQ(g_TutorialSwitch, 0);
    Disconnect();
}

} // namespace
