#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/match/storydraw.h"
#include "cmn/shell/gametimer.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string s_log;

template <char C> void Mark(const MatchEvent* e) {
    s_log += C;
    if (e->args)
        s_log += std::to_string(static_cast<const std::int32_t*>(e->args)[0]);
}

class Broadcaster : public ::testing::Test {
protected:
    void SetUp() override {
        s_log.clear();
        b.Init(111, 8);
    }
    void Send(std::int32_t id) {
        const MatchEvent e{id, 0, 0, nullptr};
        b.Dispatch(&e);
    }
    EventBroadcaster b;
};

TEST_F(Broadcaster, PriorityOrder) {
    b.Subscribe(3, Mark<'a'>, -1); // 0
    b.Subscribe(3, Mark<'b'>, -1); // 1
    b.Subscribe(3, Mark<'c'>, 0);  // after the last node of priority 0 or less
    Send(3);
    EXPECT_EQ(s_log, "acb");
    s_log.clear();
    b.Subscribe(3, Mark<'d'>, 5); // at the end
    b.Subscribe(3, Mark<'a'>, 9); // moves a behind d
    Send(3);
    EXPECT_EQ(s_log, "cbda");
    s_log.clear();
    b.Subscribe(3, Mark<'e'>, -1); // tail priority + 1
    b.Unsubscribe(3, Mark<'b'>);
    Send(3);
    EXPECT_EQ(s_log, "cdae");
}

TEST_F(Broadcaster, EqualPrioritiesAreBumped) {
    b.Subscribe(4, Mark<'a'>, 1);
    b.Subscribe(4, Mark<'b'>, 2);
    b.Subscribe(4, Mark<'c'>, 3);
    b.Subscribe(4, Mark<'x'>, 1);  // after a, before b
    b.Subscribe(4, Mark<'y'>, 3);  // after c
    b.Subscribe(4, Mark<'z'>, 0);  // first
    b.Subscribe(4, Mark<'w'>, -1); // tail priority + 1
    Send(4);
    EXPECT_EQ(s_log, "zaxbcyw");
}

TEST_F(Broadcaster, DropsAndLimits) {
    b.Subscribe(5, Mark<'a'>, -1);
    b.Subscribe(5, Mark<'a'>, -1); // twice: two deliveries
    b.Subscribe(5, nullptr, -1);
    b.Subscribe(5, Mark<'z'>, 256);
    b.Subscribe(111, Mark<'z'>, -1); // no list for this id
    Send(5);
    EXPECT_EQ(s_log, "aa");
    EXPECT_EQ(b.GetDispatchCount(), 1);
    Send(111);
    EXPECT_EQ(b.GetDispatchCount(), 1);
    for (int i = 0; i < 10; ++i)
        b.Subscribe(6, Mark<'p'>, -1); // pool of 8, 2 used
    s_log.clear();
    Send(6);
    EXPECT_EQ(s_log, "pppppp");
    b.Init(111, 100); // already initialised: nothing
    b.Subscribe(6, Mark<'q'>, -1);
    s_log.clear();
    Send(6);
    EXPECT_EQ(s_log, "pppppp");
}

void Nested(const MatchEvent*) {
    s_log += 'n';
    ZRVBC_BroadcastEvent(8, 42);
    s_log += 'N';
}
void SelfRemoving(const MatchEvent*) {
    s_log += 's';
    ZRVBC_Unsubscribe(7, SelfRemoving);
}

TEST(BroadcasterEvents, ArgumentsTimeNestingAndRefusal) {
    FakeAIWorld world;
    s_log.clear();
    EXPECT_FALSE(ZRVBC_Create()); // exists already
    EXPECT_FALSE(ZRVBC_Subscribe(111, Mark<'z'>));
    EXPECT_FALSE(ZRVBC_Subscribe(-1, Mark<'z'>));
    ASSERT_TRUE(ZRVBC_Subscribe(7, Nested, 0));
    ASSERT_TRUE(ZRVBC_Subscribe(7, SelfRemoving, 1));
    ASSERT_TRUE(ZRVBC_Subscribe(8, Mark<'m'>, 0));
    g_ZRVTimer.m_sim.SetTime(990);
    ZRVBC_BroadcastEvent(7);
    EXPECT_EQ(s_log, "nm42Ns");
    ZRVBC_BroadcastEvent(7, 5);
    EXPECT_EQ(s_log, "nm42Nsnm42N");
    // The recorder holds priority 0 already, so it is called before the
    // others and sees 7, then 8 from inside 7's dispatch.
    ASSERT_EQ(world.recorder.Ids(), (std::vector<std::int32_t>{7, 8, 7, 8}));
    EXPECT_FALSE(world.recorder.events[0].hasargs);
    EXPECT_EQ(world.recorder.events[0].time, 990);
    EXPECT_EQ(world.recorder.events[1].args, (std::vector<std::int32_t>{42, -1, -1, -1}));
    EXPECT_EQ(world.recorder.events[2].args, (std::vector<std::int32_t>{5, -1, -1, -1}));
}

TEST(BroadcasterEvents, PayloadCaches) {
    FakeAIWorld world;
    std::uint8_t shot[40];
    for (int i = 0; i < 40; ++i)
        shot[i] = static_cast<std::uint8_t>(i * 3);
    ZRVBC_DispatchPayload(90, shot);
    EXPECT_EQ(std::memcmp(EVENT_GetLast90(), shot, 40), 0);
    ASSERT_EQ(world.recorder.Of(90).size(), 1u);
    EXPECT_EQ(world.recorder.Of(90)[0]->payload, std::vector<std::uint8_t>(shot, shot + 40));
    ZRVBC_Destroy();
    ZRVBC_BroadcastEvent(90); // no broadcaster: nothing
    EXPECT_EQ(world.recorder.events.size(), 1u);
}

// Every save event draws once from the gameplay generator, with no other
// listener, and keeps the value; other events draw nothing.
TEST(BroadcasterEvents, SaveEventDrawsOnceForTheStoryteller) {
    FakeAIWorld world;
    EXPECT_EQ(STORYDRAW_LastSaveDraw(), -1);
    AIUTIL_ClearRandomCalls();
    ZRVBC_BroadcastEvent(90);
    EXPECT_EQ(AIUTIL_GetRandomCalls(), 0u);
    for (std::uint32_t n = 1; n <= 3; ++n) {
        ZRVBC_DispatchPayload(88, nullptr);
        EXPECT_EQ(AIUTIL_GetRandomCalls(), n);
        EXPECT_GE(STORYDRAW_LastSaveDraw(), 0);
        EXPECT_LT(STORYDRAW_LastSaveDraw(), 100);
    }
}

} // namespace
