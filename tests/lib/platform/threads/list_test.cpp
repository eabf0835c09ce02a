/*
 * Exercises a linked list whose nodes are embedded in the caller's own structures, so the tests
 * provide the storage and the list only links it. Single-threaded tests check order, head, tail,
 * count and the changed flag after each kind of operation. Others cover a lock shared between two
 * lists, ordering without a key function, and producers and consumers working on one list
 * together. Most recover the item from its node by a cast and identify it by its tag.
 */
#include "lib/platform/threads/list.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Item {
    // Must stay the first member, because the casts from LISTNODE* to Item* rely on the node and
    // the item having the same address.
    LISTNODE link;
    std::uint32_t key;
    int tag;
};

std::uint32_t itemkey(LISTNODE* node, std::uint32_t) {
    return reinterpret_cast<Item*>(node)->key;
}

std::vector<int> tags(LIST* list) {
    std::vector<int> out;
    // Walks the links without taking the list's lock, so no other thread may be changing the list
    // meanwhile.
    for (LISTNODE* n = list->head; n; n = n->next)
        out.push_back(reinterpret_cast<Item*>(n)->tag);
    return out;
}

class ListTest : public ::testing::Test {
protected:
    void SetUp() override { LIST_init(&list, itemkey, 0); }
    void TearDown() override { LIST_delete(&list); }
    LIST list;
};

} // namespace

TEST_F(ListTest, InsertByKeyKeepsAscendingOrderNewestFirstAmongEquals) {
    Item a{{}, 5, 1}, b{{}, 3, 2}, c{{}, 5, 3}, d{{}, 1, 4};
    for (Item* i : {&a, &b, &c, &d})
        LIST_insertbykey(&list, &i->link);
    // Key 5 (tag 1) goes in first, key 3 goes before it, the second 5 (tag 3) goes before its
    // equal, and key 1 goes to the front. Tag 1 therefore remains the tail.
    EXPECT_EQ(tags(&list), (std::vector<int>{4, 2, 3, 1}));
    EXPECT_EQ(list.count, 4);
    EXPECT_EQ(list.tail, &a.link);
}

TEST_F(ListTest, PushPopBothEnds) {
    Item a{{}, 0, 1}, b{{}, 0, 2}, c{{}, 0, 3};
    LIST_pushback(&list, &a.link);
    LIST_pushback(&list, &b.link);
    LIST_pushfront(&list, &c.link);
    // A null node is ignored: the order checked next still has three entries.
    LIST_pushback(&list, nullptr);
    EXPECT_EQ(tags(&list), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(LIST_popback(&list), &b.link);
    EXPECT_EQ(list.tail, &a.link);
    EXPECT_EQ(b.link.next, nullptr);
    EXPECT_EQ(LIST_popfront(&list), &c.link);
    EXPECT_EQ(LIST_popfront(&list), &a.link);
    // Taking the last node has to clear both ends. A stale tail would make a later push link
    // behind a node that has already left the list.
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(LIST_popback(&list), nullptr);
}

TEST_F(ListTest, PopFromEmptySetsChanged) {
    // Cleared first, so that a set flag afterwards can only come from the pop. The pop sets it
    // even though it found nothing to remove.
    list.flags &= ~LIST_CHANGED;
    EXPECT_EQ(LIST_popfront(&list), nullptr);
    EXPECT_TRUE(list.flags & LIST_CHANGED);
    EXPECT_TRUE(list.flags & LIST_OWNSLOCK);
}

TEST_F(ListTest, RemoveOfAStrangerChangesNothing) {
    Item a{{}, 0, 1}, b{{}, 0, 2}, stranger{{}, 0, 9};
    LIST_pushback(&list, &a.link);
    LIST_pushback(&list, &b.link);
    list.flags &= ~LIST_CHANGED;
    // A node that is not in the list and a null node both give 0 and leave the count and the
    // changed flag alone. Removing the real tail gives 1 and moves the tail back to a.
    EXPECT_EQ(LIST_removelocked(&list, &stranger.link), 0);
    EXPECT_EQ(LIST_removelocked(&list, nullptr), 0);
    EXPECT_EQ(list.count, 2);
    EXPECT_FALSE(list.flags & LIST_CHANGED);
    EXPECT_EQ(LIST_removelocked(&list, &b.link), 1);
    EXPECT_EQ(list.tail, &a.link);
    EXPECT_EQ(list.count, 1);
    EXPECT_TRUE(list.flags & LIST_CHANGED);
}

TEST_F(ListTest, FindAndFindRemove) {
    Item a{{}, 4, 1}, b{{}, 8, 2};
    LIST_pushback(&list, &a.link);
    LIST_pushback(&list, &b.link);
    // The lambda captures nothing, so it converts to a plain function pointer. The key to look for
    // arrives through the void pointer instead.
    auto keyis = [](LISTNODE* n, void* d) -> std::int32_t {
        return reinterpret_cast<Item*>(n)->key == *static_cast<std::uint32_t*>(d);
    };
    std::uint32_t eight = 8, none = 7;
    // Without a predicate the first node matches.
    EXPECT_EQ(LIST_find(&list, nullptr, nullptr), &a.link);
    EXPECT_EQ(LIST_find(&list, keyis, &eight), &b.link);
    EXPECT_EQ(LIST_findremove(&list, keyis, &none), nullptr);
    EXPECT_EQ(LIST_findremove(&list, keyis, &eight), &b.link);
    EXPECT_EQ(tags(&list), (std::vector<int>{1}));
}

TEST_F(ListTest, ForeachCountsWhereTheWalkStopped) {
    Item items[3] = {{{}, 0, 1}, {{}, 0, 2}, {{}, 0, 3}};
    for (Item& i : items)
        LIST_pushback(&list, &i.link);
    auto always = [](LISTNODE*, void*) -> std::int32_t { return 1; };
    auto stopat2 = [](LISTNODE* n, void*) -> std::int32_t {
        return reinterpret_cast<Item*>(n)->tag != 2;
    };
    list.flags &= ~LIST_CHANGED;
    // A walk that reaches the end gives -1. One that is stopped gives the position of the stopping
    // node counted from 1, so stopping at the second item gives 2.
    EXPECT_EQ(LIST_foreach(&list, always, nullptr), -1);
    EXPECT_FALSE(list.flags & LIST_CHANGED);
    EXPECT_EQ(LIST_foreach(&list, stopat2, nullptr), 2);
    EXPECT_EQ(LIST_foreachlocked(&list, stopat2, nullptr), 2);
    // A function that changes the list stops the walk after that node.
    auto popper = [](LISTNODE*, void* l) -> std::int32_t {
        // Removes the third node while the walk is at the first. The function returns 1, which
        // would normally continue, but the changed list ends the walk at position 1 with two nodes
        // left.
        LIST_popback(static_cast<LIST*>(l));
        return 1;
    };
    EXPECT_EQ(LIST_foreachlocked(&list, popper, &list), 1);
    EXPECT_EQ(list.count, 2);
}

TEST(List, SharedLockOutlivesTheSharingList) {
    LIST owner, sharer;
    LIST_init(&owner, nullptr, 0);
    LIST_initshared(&sharer, nullptr, 0, &owner);
    // No flags means that the sharer does not own its lock. Deleting it therefore leaves the
    // owner's lock working, and only deleting the owner marks that lock as deleted.
    EXPECT_EQ(sharer.flags, 0u);
    EXPECT_EQ(sharer.lock, owner.lock);
    LISTNODE a{}, b{};
    LIST_pushback(&sharer, &a);
    LIST_delete(&sharer);
    EXPECT_EQ(owner.lock->tag, 0u); // still usable
    LIST_pushback(&sharer, &b);
    // The count is 2 because LIST_delete left node a linked in the sharer.
    EXPECT_EQ(sharer.count, 2);
    LIST_pushback(&owner, nullptr);
    LIST_delete(&owner);
    EXPECT_EQ(owner.ownlock.tag, CRITSEC_DELETED);
}

TEST(List, DefaultKeyOrdersByAddress) {
    LIST list;
    LIST_init(&list, nullptr, 0);
    // Elements of one array have ascending addresses, so the expected order is known whatever the
    // order of insertion.
    LISTNODE nodes[3];
    LIST_insertbykey(&list, &nodes[2]);
    LIST_insertbykey(&list, &nodes[0]);
    LIST_insertbykey(&list, &nodes[1]);
    EXPECT_EQ(list.head, &nodes[0]);
    EXPECT_EQ(nodes[0].next, &nodes[1]);
    EXPECT_EQ(nodes[1].next, &nodes[2]);
    LIST_delete(&list);
}

// Producers insert by key while consumers pop: every node comes out exactly once.
TEST(List, ProducersAndConsumersOnSeveralThreads) {
    constexpr int kProducers = 4, kPerProducer = 2000;
    LIST queue;
    LIST_init(&queue, itemkey, 0);
    // Sized once before the threads start. Growing it later would move the items and break the
    // links between their nodes.
    std::vector<Item> items(kProducers * kPerProducer);
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i] = Item{{}, std::uint32_t(i % 97), int(i)};
    // Plain integers are enough while each node is popped once, since each element then has a
    // single writer. They are read only after the threads are joined.
    std::vector<int> seen(items.size(), 0);
    std::atomic<int> popped{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                // Each producer uses its own slice: producer 1 takes items 2000 to 3999. Odd items
                // go in by key and even ones at the back, so the queue is not sorted and only
                // completeness is checked.
                Item& it = items[std::size_t(p * kPerProducer + i)];
                if (i % 2)
                    LIST_insertbykey(&queue, &it.link);
                else
                    LIST_pushback(&queue, &it.link);
            }
        });
    for (int c = 0; c < 2; ++c)
        threads.emplace_back([&] {
            while (popped.load() < int(items.size())) {
                LISTNODE* n = (popped.load() % 3) ? LIST_popfront(&queue) : LIST_popback(&queue);
                // An empty queue does not mean the end, because producers may still be adding.
                // Only the count of popped nodes ends the loop.
                if (!n) {
                    std::this_thread::yield();
                    continue;
                }
                ++seen[std::size_t(reinterpret_cast<Item*>(n)->tag)];
                popped.fetch_add(1);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(queue.count, 0);
    EXPECT_EQ(queue.head, nullptr);
    for (int s : seen)
        ASSERT_EQ(s, 1);
    LIST_delete(&queue);
}
