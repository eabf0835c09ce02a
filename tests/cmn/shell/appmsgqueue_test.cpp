/*
 * Checks the application message queue: queued posts reach the handlers in order at the next
 * Update, immediate ones during Post itself. The handlers append what they receive to the shared
 * list g_got, which the fixture empties before each test and the tests compare with the expected
 * ids. The fixture prepares the memory pools before it creates the queue, because the queue is
 * allocated from them.
 */
#include "cmn/shell/appmsgqueue.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/joblist.h"
#include "lib/platform/threads/taskscheduler.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::uint32_t> g_got;

void record(EventNode* node) {
    g_got.push_back(APP_MessageId(node));
}
void recordtimesten(EventNode* node) {
    g_got.push_back(APP_MessageId(node) * 10);
}
// Posts from inside a handler, so that the new message arrives while Update is still running; 5
// itself triggers no further post.
void repost(EventNode* node) {
    g_got.push_back(APP_MessageId(node));
    if (APP_MessageId(node) == 4)
        APP_GetMessageQueue()->Post(5, false);
}

class AppQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_got.clear();
        MEM_reset();
        ASSERT_TRUE(MEM_init());
        MEM_setuppools(0); // the queue lives in the menus pool
        ASSERT_EQ(APP_GetMessageQueue(), nullptr);
        queue = APP_CreateMessageQueue();
        ASSERT_NE(queue, nullptr);
    }
    void TearDown() override {
        APP_DestroyMessageQueue();
        EXPECT_EQ(APP_GetMessageQueue(), nullptr);
    }
    CAppMessageQueue* queue = nullptr;
};

} // namespace

TEST_F(AppQueueTest, QueuedMessagesInOrderAndImmediateOnesAtOnce) {
    EXPECT_EQ(APP_GetMessageQueue(), queue);
    queue->AddHandler(record, 5);
    queue->AddHandler(recordtimesten, 15);
    queue->Post(4, false);
    queue->Post(70000, false); // ids are 32-bit
    queue->Post(109, true);
    // The handler added with 15 runs before the one added with 5, although it was added later: 109
    // times ten, then 109.
    EXPECT_EQ(g_got, (std::vector<std::uint32_t>{1090, 109}));
    g_got.clear();
    queue->Update();
    EXPECT_EQ(g_got, (std::vector<std::uint32_t>{40, 4, 700000, 70000}));
    g_got.clear();
    queue->Update(); // the immediate one never comes again
    EXPECT_TRUE(g_got.empty());
}

TEST_F(AppQueueTest, PostsDuringUpdateWaitForTheNextUpdate) {
    queue->AddHandler(repost, 0);
    queue->Post(4, false);
    queue->Update();
    EXPECT_EQ(g_got, (std::vector<std::uint32_t>{4}));
    queue->Update();
    EXPECT_EQ(g_got, (std::vector<std::uint32_t>{4, 5}));
}

TEST_F(AppQueueTest, PoolOfThirtyTwo) {
    queue->AddHandler(record, 0);
    for (std::uint32_t i = 0; i < CAppMessageQueue::kNodes; ++i)
        ASSERT_TRUE(queue->Post(i, false));
    EXPECT_FALSE(queue->Post(99, false));
    EXPECT_TRUE(queue->Post(98, true)); // immediate posts need no node
    queue->Update();
    // The immediate 98 came first, then the 32 queued ids 0 to 31; the refused 99 left no trace.
    EXPECT_EQ(g_got.size(), 33u);
    EXPECT_EQ(g_got.back(), 31u);
}

TEST_F(AppQueueTest, JobQueueAnnouncesItsEndHere) {
    VirtualClock clock;
    queue->AddHandler(record, 0);
    CTaskScheduler scheduler(1);
    JOBQUEUE_init();
    JOBQUEUE_add(new CJobList(0)); // nothing to do: done on the first step
    scheduler.Run();
    queue->Update();
    // 39 is the id of the announcement, and as the only entry it came exactly once.
    EXPECT_EQ(g_got, (std::vector<std::uint32_t>{39}));
    JOBQUEUE_shutdown();
}
