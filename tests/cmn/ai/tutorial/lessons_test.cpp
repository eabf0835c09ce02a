#include "cmn/ai/airecords.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/tutorial/lessonmgr.h"
#include "cmn/ai/tutorial/lessons.h"
#include "cmn/ai/tutorial/streamhold.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/ctrlqueue.h"
#include "support/ai_world.h"
#include "support/fight_fakes.h"
#include "support/program_tick.h"

#include "cmn/ai/team/offence/cpass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// One human controller counted on each side; the set-up's slots 0 and 1
// play for team 0, slot 6 for team 1, as every face-off loads them.
void Connect() {
    FAKE_SetControllers(1, 1);
    g_GameData.activeControllers = (1u << 0) | (1u << 1) | (1u << 6);
    CTRLASSIGN_LoadFromSetup();
}

TutorialTipRecord Tip(const RecordedEvent* e) {
    TutorialTipRecord r;
    std::memcpy(&r, e->payload.data(), sizeof r);
    return r;
}
TutorialCompletionRecord Completion(const RecordedEvent* e) {
    TutorialCompletionRecord r;
    std::memcpy(&r, e->payload.data(), sizeof r);
    return r;
}

class Lessons : public ::testing::Test {
protected:
    // Gameplay starts as the program starts it (the lesson manager and the
    // stream hold made, the set-up's controllers loaded) and the program's
    // tick runs the lessons' step.
    void SetUp() override {
        Connect();
        GAMEOPT_SetWord(0);
        program = std::make_unique<ProgramTick>(world);
        ASSERT_NE(g_LessonManager, nullptr);
        SKATER_Get(4)->controllerslot = 0;
        SKATER_Get(5)->controllerslot = 1;
        SKATER_Get(24)->controllerslot = 6;
    }
    void TearDown() override {
        program.reset();
        FAKE_SetControllers(0, 0);
        CTRL_SetMatch(nullptr);
        LESSON_SetEventReader(nullptr);
    }
    CLesson* L(int id) { return g_LessonManager->lessons[id]; }
    // The commentary finishes whatever step plays.
    void Finish() {
        program->Tick();
        STREAMHOLD_Get()->state = 6;
        program->Tick();
    }
    void Enable(std::initializer_list<int> ids) {
        for (int id : ids)
            L(id)->Enable();
    }

    FakeAIWorld world;
    std::unique_ptr<ProgramTick> program;
};

TEST_F(Lessons, FaceoffLessonUnlocksShowsAndCompletesInAGame) {
    GAMEFLOW_NewGame(); // period start 0: lessons 0 and 1
    EXPECT_TRUE(L(0)->enabled && L(1)->enabled);
    EXPECT_FALSE(L(2)->enabled);
    ASSERT_TRUE(program->RunUntilState(GAME_STATE_FACEOFF));
    world.recorder.Clear();

    ZRVBC_BroadcastEvent(15);        // the face-off calls for the lesson
    EXPECT_EQ(L(0)->pendingslot, 6); // both slots never served: the later one
    program->Tick();
    ASSERT_EQ(world.recorder.Of(11).size(), 1u);
    const TutorialTipRecord tip = Tip(world.recorder.Of(11)[0]);
    EXPECT_EQ(tip.slot, 6);
    EXPECT_EQ(tip.bit, 0x4000u);
    EXPECT_EQ(tip.value, 0);
    EXPECT_EQ(tip.line, 0);
    EXPECT_STREQ(g_LessonManager->current->name, "Faceoff Lesson");

    // Slot 6's player wins the draw while the tip still plays.
    const std::int32_t draw[4] = {24, 0, 0, 0};
    ZRVBC_DispatchPayload(2, draw);
    EXPECT_NE(g_LessonManager->waiting, nullptr);
    EXPECT_EQ(L(0)->pendingslot, -1);
    STREAMHOLD_Get()->state = 6;
    const std::int32_t g = LESSONMGR_GetGameSeconds();
    program->Tick();
    EXPECT_EQ(g_LessonManager->slottimes[6], g);
    EXPECT_EQ(g_LessonManager->cooldownend, g + 60);
    Finish();
    ASSERT_EQ(world.recorder.Of(12).size(), 1u);
    const TutorialCompletionRecord done = Completion(world.recorder.Of(12)[0]);
    EXPECT_EQ(done.slot, 6);
    EXPECT_EQ(done.bit, 4u);
    EXPECT_EQ(done.unused[0], 0);
    EXPECT_EQ(done.unused[1], 0);
    EXPECT_EQ(g_LessonManager->current, nullptr);

    // The controller-icon tip waits out the cool-down, goes to the slot
    // served longest ago, and its showing unlocks the movement lesson.
    ZRVBC_BroadcastEvent(3);
    EXPECT_EQ(g_LessonManager->current, nullptr);
    ASSERT_TRUE(program->RunUntilState(GAME_STATE_LIVE));
    while (LESSONMGR_GetGameSeconds() < g + 60)
        program->Tick();
    ZRVBC_BroadcastEvent(3);
    EXPECT_EQ(L(1)->pendingslot, 1);
    program->Tick();
    EXPECT_EQ(Tip(world.recorder.Of(11).back()).value, 1);
    EXPECT_TRUE(L(2)->enabled);
    EXPECT_FALSE(L(3)->enabled);
}

TEST_F(Lessons, CompletionOnlyForThePendingSlotWithin300Ticks) {
    Enable({4});
    const std::int32_t named[4] = {4, 0, 0, 0};
    ZRVBC_DispatchPayload(5, named); // passing, slot 0
    ASSERT_EQ(L(4)->pendingslot, 0);
    Finish();
    PassReceivedEvent other{};
    other.passer = 24;
    ZRVBC_DispatchPayload(29, &other);
    EXPECT_EQ(g_LessonManager->current, nullptr);
    PassReceivedEvent received{};
    received.passer = 4;
    program->RunTicks(300);
    ZRVBC_DispatchPayload(29, &received);
    EXPECT_EQ(g_LessonManager->current, nullptr);
    EXPECT_EQ(L(4)->pendingslot, 0);

    // Second tip, completed in time.
    g_LessonManager->cooldownend = 0;
    ZRVBC_DispatchPayload(5, named);
    EXPECT_STREQ(g_LessonManager->current->name, "Passing 2");
    Finish();
    program->RunTicks(299 - 3);
    ZRVBC_DispatchPayload(29, &received);
    ASSERT_NE(g_LessonManager->current, nullptr);
    EXPECT_STREQ(g_LessonManager->current->name, "Passing Completion 1");
}

TEST_F(Lessons, AllTipsDoneShowNothingMore) {
    Enable({3});
    const std::int32_t named[4] = {4, 0, 0, 0};
    for (const char* name : {"Switch Players 1", "Switch Players 2"}) {
        g_LessonManager->cooldownend = 0;
        ZRVBC_DispatchPayload(4, named);
        ASSERT_NE(g_LessonManager->current, nullptr);
        EXPECT_STREQ(g_LessonManager->current->name, name);
        Finish();
    }
    g_LessonManager->cooldownend = 0;
    EXPECT_FALSE(LESSON_Start(L(3)));
    EXPECT_EQ(g_LessonManager->current, nullptr);
}

TEST_F(Lessons, SlotChoice) {
    CLesson* lesson = L(2);
    MATCH().periodsplayed = 0;
    MATCH().secondsleft = 1000; // G = 200
    lesson->ClearSlotMarks();
    EXPECT_EQ(LESSON_ChooseSlot(lesson), -1);
    LESSON_MarkTeamSlots(lesson, 0);
    EXPECT_EQ(lesson->marks[0] + lesson->marks[1] + lesson->marks[6], 2);
    EXPECT_EQ(LESSON_ChooseSlot(lesson), 1); // ties: the later slot
    g_LessonManager->slottimes[1] = 50;
    EXPECT_EQ(LESSON_ChooseSlot(lesson), 0);
    g_LessonManager->slottimes[0] = 50;
    EXPECT_EQ(LESSON_ChooseSlot(lesson), 1);
    g_LessonManager->slottimes[0] = 300; // ahead of the clock: never
    g_LessonManager->slottimes[1] = 201;
    EXPECT_EQ(LESSON_ChooseSlot(lesson), -1);
}

TEST_F(Lessons, SlotTeamsFromTheControllerAssignment) {
    const CtrlAssignState saved = g_CtrlAssign;
    for (CtrlSlot& slot : g_CtrlAssign.slot)
        slot.team = -1;
    g_CtrlAssign.slot[3].team = 0;
    g_CtrlAssign.slot[9].team = 1;
    CLesson* lesson = L(2);
    lesson->ClearSlotMarks();
    LESSON_MarkTeamSlots(lesson, 1);
    for (int slot = 0; slot < 12; ++slot)
        EXPECT_EQ(lesson->marks[slot], slot == 9 ? 1 : 0) << slot;
    lesson->ClearSlotMarks();
    LESSON_MarkTeamSlots(lesson, 0);
    EXPECT_EQ(LESSON_ChooseSlot(lesson), 3);
    g_CtrlAssign = saved;
}

TEST_F(Lessons, HintAtAStoppage) {
    GAMEFLOW_NewGame();
    Enable({2, 7});
    ASSERT_TRUE(program->RunUntilState(GAME_STATE_LIVE));
    world.recorder.Clear();
    STREAMHOLD_Get()->state = 2; // the commentary holds the streams
    GAMEFLOW_OnStoppage(12);
    EXPECT_EQ(g_LessonManager->current, nullptr);
    GAMEFLOW_ToLivePlay();
    STREAMHOLD_Get()->state = 0;
    GAMEFLOW_OnStoppage(9); // no hints after a goal
    EXPECT_EQ(g_LessonManager->current, nullptr);
    GAMEFLOW_ToLivePlay();
    GAMEFLOW_OnStoppage(12);
    ASSERT_NE(g_LessonManager->current, nullptr);
    const char* name = g_LessonManager->current->name;
    EXPECT_TRUE(!std::strcmp(name, "Pause Resume") || !std::strcmp(name, "Speed")) << name;
    program->Tick();
    ASSERT_EQ(world.recorder.Of(13).size(), 1u);
    EXPECT_EQ(Tip(world.recorder.Of(13)[0]).slot, 6);
}

TEST_F(Lessons, StoppingAndSpinsCompleteWithoutATip) {
    Enable({8, 13, 14});
    ZRVBC_BroadcastEvent(3, 0, 4); // argument 1 is not 1: nothing
    EXPECT_EQ(L(8)->pendingslot, -1);
    EXPECT_EQ(L(13)->pendingslot, -1);
    ZRVBC_BroadcastEvent(3, 1, 4);
    EXPECT_EQ(L(8)->pendingslot, 6); // every slot: the later of the never-served
    EXPECT_EQ(L(13)->pendingslot, 0);
    // A new match enables the controller-icon lesson at gameplay start: the
    // same event shows its tip, and none of the three has a tip of its own.
    ASSERT_NE(g_LessonManager->current, nullptr);
    EXPECT_STREQ(g_LessonManager->current->name, "Controller Icon");
    Finish();
    EXPECT_EQ(g_LessonManager->current, nullptr);

    ZRVBC_BroadcastEvent(10, 0, 4); // a right spin is not the left spin's
    ASSERT_NE(g_LessonManager->current, nullptr);
    EXPECT_STREQ(g_LessonManager->current->name, "Right Spin Completion");
    EXPECT_EQ(L(13)->pendingslot, 0);
    Finish();

    ZRVBC_BroadcastEvent(9, 24);
    program->Tick();
    program->Tick();
    ZRVBC_BroadcastEvent(9, 24); // not consecutive
    EXPECT_EQ(g_LessonManager->current, nullptr);
    program->Tick();
    ZRVBC_BroadcastEvent(9, 24);
    ASSERT_NE(g_LessonManager->current, nullptr);
    EXPECT_STREQ(g_LessonManager->current->name, "Stopping Completion 1");
}

TEST_F(Lessons, FlaggedCompletions) {
    Enable({5, 10});
    const std::int32_t named[4] = {4, 0, 0, 0};
    ZRVBC_DispatchPayload(6, named); // hitting
    Finish();
    std::uint8_t hit[40] = {};
    hit[0] = 4;
    ZRVBC_DispatchPayload(90, hit);
    EXPECT_EQ(g_LessonManager->current, nullptr);
    hit[32] = 1;
    ZRVBC_DispatchPayload(90, hit);
    ASSERT_NE(g_LessonManager->current, nullptr);
    EXPECT_STREQ(g_LessonManager->current->name, "Hitting Completion 1");
    Finish();

    g_LessonManager->cooldownend = 0;
    ZRVBC_DispatchPayload(5, named); // the saucer lesson is started too
    Finish();
    PassReceivedEvent flat{};
    flat.passer = 4;
    PassReceivedEvent saucer = flat;
    saucer.lifted = 1;
    ZRVBC_DispatchPayload(29, &flat);
    EXPECT_EQ(g_LessonManager->current, nullptr);
    ZRVBC_DispatchPayload(29, &saucer);
    ASSERT_NE(g_LessonManager->current, nullptr);
    EXPECT_STREQ(g_LessonManager->current->name, "Saucer Pass Completion");
}

TEST_F(Lessons, DisabledLessonHearsNothing) {
    L(4)->Enable();
    L(4)->Disable();
    const std::int32_t named[4] = {4, 0, 0, 0};
    ZRVBC_DispatchPayload(5, named);
    EXPECT_EQ(g_LessonManager->current, nullptr);
    EXPECT_EQ(L(4)->pendingslot, -1);
}

} // namespace

namespace {

std::vector<std::int32_t> Words(const RecordedEvent* e) {
    std::vector<std::int32_t> words(e->payload.size() / 4);
    std::memcpy(words.data(), e->payload.data(), words.size() * 4);
    return words;
}

// The three speech steps as a lesson script drives them: started by state 1,
// each dispatches its own event with its words in order, then follows the
// stream hold.
class LessonSteps : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(STREAMHOLD_Create()); }
    void TearDown() override { STREAMHOLD_Destroy(); }
    FakeAIWorld world;
};

TEST_F(LessonSteps, EachKindSpeaksItsEventWithItsWords) {
    CPcldLineStep line(40, 41, 42, 43, 44, "Line");
    line.slot = 3;
    CPcldEventStep event(50, 51, 52, "Event");
    CPcldPairStep pair(60, 61, 62, 63, "Pair");
    pair.SetValue(7);
    const struct {
        CPcldStep* step;
        std::int32_t id;
        std::vector<std::int32_t> words;
        std::int32_t slotafter; // the target once the line was dispatched
    } cases[] = {
        {&line, 11, {3, 40, 41, 43, 44}, 3}, // w4 stays home
        {&event, 12, {-1, 50, 0, 0}, -1},    // no target of its own
        {&pair, 13, {7, 60, 61, 62, 63}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step->name);
        world.recorder.Clear();
        c.step->state = 1;
        EXPECT_EQ(c.step->Poll(), 0);
        EXPECT_EQ(c.step->state, 2);
        ASSERT_EQ(world.recorder.events.size(), 1u);
        EXPECT_EQ(world.recorder.events[0].id, c.id);
        EXPECT_EQ(Words(&world.recorder.events[0]), c.words);
        EXPECT_EQ(c.step->slot, c.slotafter);
        // Waiting: the line is dispatched once only.
        EXPECT_EQ(c.step->Poll(), 0);
        EXPECT_EQ(world.recorder.events.size(), 1u);
    }
}

TEST_F(LessonSteps, AWaitingStepFollowsTheStreamHold) {
    const struct {
        std::int32_t hold;
        std::int32_t result, state, holdafter;
    } cases[] = {
        {0, 0, 2, 0}, {1, 0, 2, 1}, {2, 0, 2, 2}, {3, 0, 2, 3}, // still to be heard
        {6, 1, 3, 0},                                           // finished
        {4, 2, 0, 0},                                           // given up
        {5, 3, 0, 0},                                           // released
    };
    for (const auto& c : cases) {
        CPcldEventStep step(1, 0, 0, "Step");
        step.state = 1;
        step.Poll();
        STREAMHOLD_Get()->state = c.hold;
        EXPECT_EQ(step.Poll(), c.result) << c.hold;
        EXPECT_EQ(step.state, c.state) << c.hold;
        EXPECT_EQ(STREAMHOLD_Get()->state, c.holdafter) << c.hold;
    }
    // A released step may be started again; the event goes out anew.
    CPcldPairStep pair(1, 0, 0, 0, "Again");
    for (int round = 0; round < 2; ++round) {
        pair.SetValue(4);
        pair.state = 1;
        pair.Poll();
        STREAMHOLD_Get()->state = 5;
        EXPECT_EQ(pair.Poll(), 3);
        EXPECT_FALSE(pair.Done());
    }
    EXPECT_EQ(world.recorder.Of(13).size(), 2u);
}

TEST_F(LessonSteps, IdleOrDoneStepsAndNoHoldDoNothing) {
    CPcldLineStep step(1, 2, 3, 4, 5, "Line");
    STREAMHOLD_Get()->state = 6;
    for (std::int32_t state : {0, 3}) {
        step.state = state;
        EXPECT_EQ(step.Poll(), 0);
        EXPECT_EQ(step.state, state);
    }
    EXPECT_EQ(STREAMHOLD_Get()->state, 6);
    EXPECT_TRUE(world.recorder.events.empty());
    EXPECT_EQ(CPcldStep::Update(nullptr), 0);
    // Without a stream hold a waiting step keeps waiting.
    step.state = 2;
    STREAMHOLD_Destroy();
    EXPECT_EQ(CPcldStep::Update(&step), 0);
    EXPECT_EQ(step.state, 2);
    STREAMHOLD_Create();
}

} // namespace
