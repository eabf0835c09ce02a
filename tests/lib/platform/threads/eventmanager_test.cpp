/*
 * Drives an event manager through queued posts, immediate posts and handlers that post or remove
 * handlers while a delivery is running. Handlers append text to one shared log, and the tests
 * compare that log with the exact sequence expected. A queued post waits for Dispatch, while an
 * immediate one runs the handlers before PostEvent returns. The fixture empties the log and builds
 * a manager with four event nodes, and the tests rely on that number.
 */
#include "lib/platform/threads/eventmanager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_seen;
// Handlers are plain functions that receive only the node, so those that post or remove reach the
// manager through this pointer. It must name the same object as the fixture's manager.
EventManager* g_manager = nullptr;

std::string describe(const EventNode* node) {
    // Gives "7:A" for type 7 with the one-byte payload A, and just "1" for type 1 without a
    // payload. The length bounds the copy, so the payload needs no terminating zero.
    std::string s = std::to_string(node->type);
    if (node->length)
        s += ":" + std::string(reinterpret_cast<const char*>(node->payload), node->length);
    return s;
}

// Each N yields a separate function with its own address, which lets a test add and remove the
// handlers independently.
template <int N> void handler(EventNode* node) {
    g_seen.push_back("h" + std::to_string(N) + "/" + describe(node));
}

void reposter(EventNode* node) {
    g_seen.push_back("r/" + describe(node));
    // Only type 1 posts again. Event 99 comes back through this same handler and must not post
    // another.
    if (node->type == 1)
        g_manager->PostEvent(99, false);
}

class EventManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen.clear();
        MEM_reset(); // a fresh heap, whatever earlier tests left
        manager = new EventManager(4, 0);
        g_manager = manager;
    }
    void TearDown() override { delete manager; }
    EventManager* manager;
};

} // namespace

TEST_F(EventManagerTest, DeliversInPostingOrderWithPayload) {
    manager->AddHandler(handler<1>, 0);
    // SetPayload is called on the node that PostEvent returns, so the post has to succeed. Three
    // posts fit the pool of four.
    for (const char* p : {"A", "B", "C"})
        manager->PostEvent(7, false)->SetPayload(p, 1);
    EXPECT_TRUE(g_seen.empty());
    manager->Dispatch();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"h1/7:A", "h1/7:B", "h1/7:C"}));
    EXPECT_EQ(manager->PendingCount(), 0);
}

TEST_F(EventManagerTest, HandlerOrder) {
    manager->AddHandler(handler<5>, 5);
    manager->AddHandler(handler<3>, 3);
    manager->AddHandler(handler<9>, 9); // greater than all: goes to the front
    manager->PostEvent(1, true);
    // Smaller priorities run first: 3 goes in ahead of 5. The exception is 9, which exceeds both
    // and lands at the front, giving 9, 3, 5.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"h9/1", "h3/1", "h5/1"}));

    g_seen.clear();
    EventManager equal(2, 0);
    equal.AddHandler(handler<1>, 5);
    equal.AddHandler(handler<2>, 3);
    equal.AddHandler(handler<3>, 3); // equal priorities: newest first
    equal.PostEvent(2, true);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"h3/2", "h2/2", "h1/2"}));

    g_seen.clear();
    manager->RemoveHandler(handler<3>);
    manager->PostEvent(1, true);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"h9/1", "h5/1"}));
}

TEST_F(EventManagerTest, ImmediateEventLeavesThePendingListAlone) {
    manager->AddHandler(handler<1>, 0);
    manager->PostEvent(5, false);
    // Null is the normal result of an immediate post. The event has already been delivered by
    // then, so there is no node left to fill.
    EXPECT_EQ(manager->PostEvent(6, true), nullptr);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"h1/6"}));
    EXPECT_EQ(manager->PendingCount(), 1);
    manager->Dispatch();
    EXPECT_EQ(g_seen.back(), "h1/5");
}

TEST_F(EventManagerTest, PostsDuringDispatchWaitForTheNextOne) {
    manager->AddHandler(reposter, 0);
    manager->PostEvent(1, false);
    manager->PostEvent(2, false);
    manager->Dispatch();
    // Event 99 is posted while event 1 is being handled, yet this pass delivers only 1 and 2. That
    // leaves one pending event for the second Dispatch.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"r/1", "r/2"}));
    EXPECT_EQ(manager->PendingCount(), 1);
    manager->Dispatch();
    EXPECT_EQ(g_seen.back(), "r/99");
}

TEST_F(EventManagerTest, ExhaustedPoolDropsThePost) {
    manager->AddHandler(handler<1>, 0);
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(manager->PostEvent(std::uint16_t(i), false), nullptr);
    // Four undelivered posts hold all the nodes, so the fifth gets null and is not queued.
    // Dispatch then delivers four events and gives their nodes back.
    EXPECT_EQ(manager->PostEvent(4, false), nullptr);
    manager->Dispatch();
    EXPECT_EQ(g_seen.size(), 4u);
    // The pool is whole again.
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(manager->PostEvent(std::uint16_t(i), false), nullptr);
    // Reset discards the four pending events, so the Dispatch after it calls no handler and the
    // log stays at four entries.
    manager->Reset();
    manager->Dispatch();
    EXPECT_EQ(g_seen.size(), 4u);
}

TEST(EventNode, PayloadIsCutAtSixtyBytes) {
    EventNode node{};
    char big[80];
    for (int i = 0; i < 80; ++i)
        big[i] = char(i);
    node.SetPayload(big, 80);
    EXPECT_EQ(node.length, 60);
    // Byte i holds the value i, so finding 59 at index 59 shows that the first 60 bytes were kept
    // and the last 20 dropped.
    EXPECT_EQ(static_cast<unsigned char*>(node.GetPayload())[59], 59);
}

namespace {

// On event 5 starts a nested delivery of event 6: immediate, or through a
// nested Dispatch of a queued 6.
bool g_nested_dispatch = false;
void nester(EventNode* node) {
    g_seen.push_back("n/" + describe(node));
    // The nested event 6 also passes through this handler, and the early return stops it from
    // nesting further.
    if (node->type != 5)
        return;
    if (g_nested_dispatch) {
        g_manager->PostEvent(6, false);
        g_manager->Dispatch();
    } else {
        g_manager->PostEvent(6, true);
    }
}
// Removes itself on event 6.
void quitter(EventNode* node) {
    g_seen.push_back("q/" + describe(node));
    if (node->type == 6)
        g_manager->RemoveHandler(quitter);
}
// Removes the handler after it, and itself, on event 8.
void remover(EventNode* node) {
    g_seen.push_back("r/" + describe(node));
    if (node->type == 8) {
        // The next handler goes first, then the running one, so the delivery has to carry on after
        // losing both its current and its following entry.
        g_manager->RemoveHandler(handler<3>);
        g_manager->RemoveHandler(remover);
    }
}

} // namespace

TEST_F(EventManagerTest, HandlersRemovedDuringADeliveryAreNotCalledAgain) {
    struct Case {
        const char* name;
        bool nested_dispatch;
        bool queued; // event 5 or 8 by Dispatch, else immediate
        std::uint16_t type;
        std::vector<std::string> expected;
    };
    // With priorities 0, 1 and 2 the order is nester, quitter, handler<3>. Event 5 enters nester,
    // whose nested event 6 reaches all three, and quitter leaves the list there. Back in the outer
    // delivery quitter is skipped and handler<3> still gets event 5, hence "h3/6" and then "h3/5".
    const Case cases[] = {
        {"nested immediate", false, false, 5, {"n/5", "n/6", "q/6", "h3/6", "h3/5"}},
        {"nested immediate in a dispatch", false, true, 5, {"n/5", "n/6", "q/6", "h3/6", "h3/5"}},
        {"nested dispatch", true, true, 5, {"n/5", "n/6", "q/6", "h3/6", "h3/5"}},
        {"removes the next handler", false, false, 8, {"r/8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete manager;
        // Both pointers change together: the handlers use g_manager, while TearDown deletes
        // manager.
        manager = g_manager = new EventManager(4, 0);
        g_seen.clear();
        g_nested_dispatch = c.nested_dispatch;
        if (c.type == 5) {
            manager->AddHandler(handler<3>, 2);
            manager->AddHandler(quitter, 1);
            manager->AddHandler(nester, 0);
        } else {
            manager->AddHandler(handler<3>, 1);
            manager->AddHandler(remover, 0);
        }
        if (c.queued) {
            manager->PostEvent(c.type, false);
            manager->Dispatch();
        } else {
            manager->PostEvent(c.type, true);
        }
        EXPECT_EQ(g_seen, c.expected);
        // Gone for good; a handler added afterwards runs (a priority above
        // all others goes first).
        g_seen.clear();
        manager->AddHandler(handler<4>, 3);
        // Type 7 triggers none of the special branches, so the log shows just which handlers are
        // still registered.
        manager->PostEvent(7, true);
        EXPECT_EQ(g_seen, c.type == 5 ? (std::vector<std::string>{"h4/7", "n/7", "h3/7"})
                                      : (std::vector<std::string>{"h4/7"}));
    }
}
