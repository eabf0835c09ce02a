/*
 * Checks message channels on which handlers are registered under a key. EVSend calls a channel's
 * handlers directly, while EVPost stores the message in a ring until EVFlush delivers it. Handlers
 * record their number and arguments in a shared list, which shows who was called and in what
 * order. The fixture initialises and enables the system before each test and shuts it down
 * afterwards.
 */
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/msgchannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Call {
    int handler;
    std::int32_t id, first, second;
    // The defaulted comparison covers all four fields, which lets a test compare whole call lists
    // at once.
    bool operator==(const Call&) const = default;
};
std::vector<Call> g_calls;

template <int N> void handler(std::int32_t id, void*, std::int32_t first, std::int32_t second) {
    g_calls.push_back({N, id, first, second});
}

void selfremoving(std::int32_t id, void*, std::int32_t first, std::int32_t second) {
    g_calls.push_back({9, id, first, second});
    // A null function removes the entry. Key and channel must match those used when the test
    // registered this handler.
    EVAddHandler(0x29A, 3, nullptr);
}

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        MEM_reset(); // a fresh heap, whatever earlier tests left
        EVInit();
        EVEnable();
    }
    void TearDown() override { EVShutdown(); }
};

} // namespace

TEST_F(ChannelTest, FourHandlersPerChannelKeyedReplaceAndRemove) {
    EXPECT_TRUE(EVAddHandler(0xBDF, 1, handler<1>));
    EXPECT_TRUE(EVAddHandler(0xC1C, 1, handler<2>));
    EXPECT_TRUE(EVAddHandler(0xC1D, 1, handler<3>));
    EXPECT_TRUE(EVAddChannelHandler(1, handler<4>));
    EXPECT_FALSE(EVAddHandler(0xC1E, 1, handler<5>)); // a fifth key
    EXPECT_TRUE(EVAddHandler(0xC1C, 1, handler<6>));  // replaced in place
    // The replacement keeps the place of the handler it replaced, so 6 is called second, between 1
    // and 3.
    EVSend(7, nullptr, 1, 10, 20);
    EXPECT_EQ(g_calls,
              (std::vector<Call>{{1, 7, 10, 20}, {6, 7, 10, 20}, {3, 7, 10, 20}, {4, 7, 10, 20}}));
    g_calls.clear();
    EXPECT_TRUE(EVAddHandler(0xBDF, 1, nullptr));
    // The key is already gone, so a second removal reports false.
    EXPECT_FALSE(EVAddHandler(0xBDF, 1, nullptr));
    EXPECT_TRUE(EVAddChannelHandler(1, nullptr));
    EVSend(8, nullptr, 1, 0, 0);
    EXPECT_EQ(g_calls, (std::vector<Call>{{6, 8, 0, 0}, {3, 8, 0, 0}}));
    // Channels run from 0 to 19, so 20 and -1 are the nearest values refused.
    EXPECT_FALSE(EVAddHandler(1, 20, handler<1>));
    EXPECT_FALSE(EVAddHandler(1, -1, handler<1>));
}

TEST_F(ChannelTest, SendOutOfRangeOrDisabledDoesNothing) {
    EVAddChannelHandler(0, handler<1>);
    EVAddChannelHandler(19, handler<2>);
    EVSend(1, nullptr, 20, 0, 0);
    EVSend(1, nullptr, -1, 0, 0);
    EXPECT_TRUE(g_calls.empty());
    EVDisable();
    EVSend(1, nullptr, 0, 0, 0);
    // Disabling stops EVSend but not EVPost: the message is stored and waits for the flush.
    EXPECT_TRUE(EVPost(2, nullptr, 19, 5, 6));
    EXPECT_TRUE(g_calls.empty());
    EVFlush(); // delivered even while sending is disabled
    EXPECT_EQ(g_calls, (std::vector<Call>{{2, 2, 5, 6}}));
    EVEnable();
    int context = 0;
    // EVSendCurrent has no id parameter. It uses the target set here, which is why the handler
    // sees 44.
    EVSetTarget(44, &context);
    EVSendCurrent(0, 1, 2);
    EXPECT_EQ(g_calls.back(), (Call{1, 44, 1, 2}));
}

TEST_F(ChannelTest, RingHoldsNineteenMessages) {
    EVAddChannelHandler(3, handler<1>);
    // The ring accepts one message fewer than EV_RING before it refuses.
    for (int i = 0; i < EV_RING - 1; ++i)
        EXPECT_TRUE(EVPost(i, nullptr, 3, i, 0));
    EXPECT_FALSE(EVPost(99, nullptr, 3, 0, 0));
    EVPost(1, nullptr, 25, 0, 0); // (refused as well: the ring is full)
    EVFlush();
    ASSERT_EQ(g_calls.size(), 19u);
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(g_calls[std::size_t(i)].first, i);
    EXPECT_TRUE(EVPost(5, nullptr, 3, 0, 0));
    EXPECT_TRUE(EVPost(5, nullptr, 77, 0, 0)); // no such channel: skipped at flush
    EVFlush();
    // Of the two messages posted after the first flush only the one for channel 3 reaches a
    // handler, taking the total from 19 to 20.
    EXPECT_EQ(g_calls.size(), 20u);
}

TEST_F(ChannelTest, HandlerMayRemoveItselfDuringFlush) {
    EVAddHandler(0x29A, 3, selfremoving);
    EVAddChannelHandler(3, handler<1>);
    EVPost(1, nullptr, 3, 0, 0);
    EVPost(2, nullptr, 3, 0, 0);
    EVFlush();
    // Message 1 reaches only the handler that removes itself. The one registered behind it is not
    // called for that message and first sees message 2.
    EXPECT_EQ(g_calls, (std::vector<Call>{{9, 1, 0, 0}, {1, 2, 0, 0}}));
}

TEST_F(ChannelTest, PostsFromOtherThreadsAreFlushedOnTheMainThread) {
    std::atomic<int> delivered{0};
    // Static, so that the lambda can use it without a capture and still convert to a plain
    // function pointer.
    static std::atomic<int>* counter;
    counter = &delivered;
    EVAddChannelHandler(
        5, [](std::int32_t, void*, std::int32_t, std::int32_t) { counter->fetch_add(1); });
    constexpr int kThreads = 4, kEach = 500;
    std::atomic<int> stored{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&] {
            // The index advances only after a successful post, so a message refused by a full ring
            // is tried again and none is skipped.
            for (int i = 0; i < kEach;)
                if (EVPost(i, nullptr, 5, i, 0)) {
                    stored.fetch_add(1);
                    ++i;
                } else {
                    std::this_thread::yield();
                }
        });
    // The main thread cannot wait for the posters itself: it has to keep flushing, or they would
    // spin on a full ring forever.
    std::thread joiner([&] {
        for (std::thread& p : posters)
            p.join();
        done = true;
    });
    while (!done.load())
        EVFlush();
    joiner.join();
    // Collects messages stored after the loop's last flush but before done was seen.
    EVFlush();
    EXPECT_EQ(stored.load(), kThreads * kEach);
    EXPECT_EQ(delivered.load(), kThreads * kEach);
}
