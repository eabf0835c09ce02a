/*
 * Exercises linked lists whose nodes are slots of a shared pool, named by number. Lists a and b
 * draw on the same four slots, so what one holds limits the other, and the tests compare the order
 * of values, the counts and the pool's use. POOLEDLIST_NONE serves both as the position that
 * appends and as the answer when there is no node.
 */
#include "cmn/ai/pooledlist.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The second word is ten times the first, so a check of either word shows whose data a node holds.
PooledData D(std::uint64_t v) {
    return PooledData{v, v * 10};
}

std::vector<std::uint64_t> Values(const CPooledList& list) {
    std::vector<std::uint64_t> out;
    for (std::int32_t n = list.Head(); n != POOLEDLIST_NONE; n = list.Next(n))
        out.push_back(list.Data(n).word1);
    return out;
}

struct PooledListTest : ::testing::Test {
    PooledPool pool;
    CPooledList a, b;
    void SetUp() override {
        pool.Build(4);
        a.Init(4, &pool);
        b.Init(4, &pool);
    }
};

TEST_F(PooledListTest, RemovingTheTailMakesTheMiddleNodeTheTailAndReturnsIt) {
    a.InsertAfter(D(1), POOLEDLIST_NONE);
    const std::int32_t mid = a.InsertAfter(D(2), POOLEDLIST_NONE);
    const std::int32_t last = a.InsertAfter(D(3), POOLEDLIST_NONE);
    EXPECT_EQ(mid, a.Remove(last));
    EXPECT_EQ(mid, a.Tail());
    EXPECT_EQ(2, a.Count());
    EXPECT_EQ(2, pool.InUse());
    EXPECT_EQ(POOLEDLIST_NONE, a.Remove(last)); // no longer in the list
    EXPECT_EQ((std::vector<std::uint64_t>{1, 2}), Values(a));
}

TEST_F(PooledListTest, AFullSharedPoolRefusesAndLeavesTheListUnchanged) {
    a.InsertAfter(D(1), POOLEDLIST_NONE);
    a.InsertAfter(D(2), POOLEDLIST_NONE);
    b.InsertAfter(D(3), POOLEDLIST_NONE);
    b.InsertAfter(D(4), POOLEDLIST_NONE);
    // Two nodes in each list use up all four slots, so a is refused although it holds only two
    // itself.
    EXPECT_EQ(POOLEDLIST_NONE, a.InsertBefore(D(5), a.Head()));
    EXPECT_EQ(POOLEDLIST_NONE, a.InsertAfter(D(5), POOLEDLIST_NONE));
    EXPECT_EQ((std::vector<std::uint64_t>{1, 2}), Values(a));
    EXPECT_EQ(2, a.Count());
    // A freed slot of one list serves the other.
    b.Remove(b.Head());
    EXPECT_NE(POOLEDLIST_NONE, a.InsertAfter(D(5), POOLEDLIST_NONE));
    EXPECT_EQ((std::vector<std::uint64_t>{1, 2, 5}), Values(a));
}

TEST_F(PooledListTest, TheFreeSlotSearchStartsAtTheLastTakenSlotAndWrapsToSlotOne) {
    const std::int32_t s0 = a.InsertAfter(D(1), POOLEDLIST_NONE);
    const std::int32_t s1 = a.InsertAfter(D(2), POOLEDLIST_NONE);
    const std::int32_t s2 = a.InsertAfter(D(3), POOLEDLIST_NONE);
    EXPECT_EQ((std::vector<std::int32_t>{0, 1, 2}), (std::vector<std::int32_t>{s0, s1, s2}));
    a.Remove(s0);
    a.Remove(s1);
    // Slots 0 and 1 are free again, but the search goes on from slot 2, the last one taken, and so
    // finds 3 first.
    EXPECT_EQ(3, a.InsertAfter(D(4), POOLEDLIST_NONE));
    EXPECT_EQ(1, a.InsertAfter(D(5), POOLEDLIST_NONE)); // wraps past slot 0
    // Slot 0 is still found once it is the only free one.
    EXPECT_EQ(0, a.InsertAfter(D(6), POOLEDLIST_NONE));
    EXPECT_EQ(4, pool.InUse());
    // Slot 1 was freed and taken again, and still carries its own number.
    EXPECT_EQ(1, pool.Slot(1).index);
}

TEST_F(PooledListTest, InsertsAtPositionsAndThroughIterators) {
    const std::int32_t two = a.InsertAfter(D(2), POOLEDLIST_NONE);
    a.InsertBefore(D(1), two);
    a.InsertBefore(D(3), POOLEDLIST_NONE); // before no node appends
    EXPECT_EQ((std::vector<std::uint64_t>{1, 2, 3}), Values(a));
    EXPECT_EQ(20u, a.Data(two).word2);

    // An iterator over an empty list stands at no node; inserting after it appends and moves it
    // onto the new node.
    CListIterator none(&b);
    EXPECT_EQ(POOLEDLIST_NONE, none.Get());
    const std::int32_t n = b.InsertAfterIt(D(7), none);
    EXPECT_EQ(n, none.Get());
    EXPECT_TRUE(none.IsLast());
}

TEST_F(PooledListTest, IteratorWalksBothWaysAndRemovesInPlace) {
    for (std::uint64_t v = 1; v <= 3; ++v)
        a.InsertAfter(D(v), POOLEDLIST_NONE);
    CListIterator it(&a);
    it.Next();
    EXPECT_EQ(2u, a.Data(it.Get()).word1);
    it.Prev();
    EXPECT_EQ(a.Head(), it.Get());
    // Stepping back from the head leaves the iterator at no node, and SeekLast brings it back into
    // the list.
    it.Prev();
    EXPECT_EQ(POOLEDLIST_NONE, it.Get());
    it.SeekLast();
    EXPECT_TRUE(it.IsLast());
    it.Reset();
    it.Next();
    // Removing node 2 through the iterator moves it on to node 3, so a walk can go on without
    // another step.
    a.RemoveAt(it);
    EXPECT_EQ(3u, a.Data(it.Get()).word1);
    EXPECT_EQ((std::vector<std::uint64_t>{1, 3}), Values(a));
    a.Clear();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(0, pool.InUse());
    it.Clear();
    it.Next(); // no list: nothing
    EXPECT_EQ(POOLEDLIST_NONE, it.Get());
}

} // namespace
