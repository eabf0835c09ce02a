#include "cmn/ai/core/aianimtree.h"

#include "animtreewrite/animtreewrite.h"

#include <gtest/gtest.h>

namespace {

using animtreewrite::Tree;

// key, low, high, range-off, condition, minimum, result A, result B, threshold
const Tree kTree = {
    {
        {7, 10, 20, 0, 45, 0, 100, 101, 15}, // exact range
        {7, 10, 20, 0, 20, 0, 200, 201, 15}, // shifted by the slack
        {7, 0, 100, 1, 0, 5, 300, 301, -1},  // any condition, needs value 2 >= 5
        {9, 0, 0, 0, 0, 0, 400, 401, 0},
    },
    {{7, 70}, {9, 90}, {7, 71}},
    // key, A, B, C, D, E, variant, tag
    {
        {3, 1, 2, 3, 4, 5, 0, 0x1ff},
        {3, 11, 12, 13, 14, 15, 1, 0x22},
        {4, 21, 22, 23, 24, 25, 0, 0x33},
    },
};

struct AnimTreeTest : ::testing::Test {
    AnimTree tree;
    bytewrite::Bytes bytes = animtreewrite::Write(kTree);
    void SetUp() override {
        const std::uint8_t* pos = bytes.data();
        ASSERT_EQ(1, AIANIMTREE_Load(&tree, &pos, bytes.data() + bytes.size()));
        EXPECT_EQ(bytes.data() + bytes.size(), pos);
    }
    void TearDown() override { AIANIMTREE_Free(&tree); }
    AnimTreeQuery Query(std::int32_t key, std::int32_t condition, std::int32_t value,
                        std::int32_t value2 = 0, std::int32_t rangeOff = 0) {
        AnimTreeQuery q{};
        q.key = key;
        q.condition = condition;
        q.value = value;
        q.value2 = value2;
        q.rangeOff = rangeOff;
        return q;
    }
};

TEST_F(AnimTreeTest, NodesMatchWithTheSlackOfTheirCondition) {
    struct Case {
        std::int32_t condition, value, value2, rangeOff;
        std::int32_t node, resultA, threshold, found;
    };
    const Case cases[] = {
        {45, 20, 0, 0, 0, 100, 15, 1},  // condition 45: no slack, top of range
        {45, 21, 0, 0, -1, 0, 0, 0},    // past it: no node (the any-node needs value 2)
        {45, 12, 0, 0, 0, 100, 15, 0},  // in range but below the threshold
        {20, 16, 0, 0, 1, 200, 11, 1},  // condition 20: range 6..16, threshold 11
        {20, 17, 0, 0, -1, 0, 0, 0},    // past the shifted range
        {20, 6, 0, 0, 1, 200, 11, 0},   // bottom of the shifted range
        {33, 500, 5, 1, 2, 300, -5, 1}, // both range-off: any value; negative threshold
        {33, 500, 5, 0, -1, 0, 0, 0},   // only the node's range-off: range applies
        {33, 50, 4, 0, -1, 0, 0, 0},    // value 2 below the minimum
    };
    for (const Case& c : cases) {
        AnimTreeQuery q = Query(7, c.condition, c.value, c.value2, c.rangeOff);
        EXPECT_EQ(c.node, AIANIMTREE_FindNode(&tree, &q)) << c.condition << " " << c.value;
        EXPECT_EQ(c.found, q.found) << c.condition << " " << c.value;
        if (c.node >= 0) {
            EXPECT_EQ(c.resultA, q.resultA);
            EXPECT_EQ(c.resultA + 1, q.resultB);
            EXPECT_EQ(c.threshold, q.threshold);
        }
    }
}

TEST_F(AnimTreeTest, TheCacheCountsHitsAndSkipsNodesThatNoLongerMatch) {
    const AnimTreeCache& cache = AIANIMTREE_Cache();
    EXPECT_EQ(0, cache.hits);
    EXPECT_EQ(0, cache.misses);
    AnimTreeQuery q = Query(7, 20, 16);
    EXPECT_EQ(1, AIANIMTREE_FindNode(&tree, &q));
    EXPECT_EQ(1, cache.misses);
    EXPECT_EQ(1, AIANIMTREE_FindNode(&tree, &q));
    EXPECT_EQ(1, cache.hits);
    // The cached node 1 does not match condition 45: the linear search finds node 0.
    q = Query(7, 45, 15);
    EXPECT_EQ(0, AIANIMTREE_FindNode(&tree, &q));
    EXPECT_EQ(2, cache.misses);
    EXPECT_EQ(1, cache.entries[0].node);
    EXPECT_EQ(0, cache.entries[1].node);
    EXPECT_EQ(3, cache.stamp);
}

TEST_F(AnimTreeTest, RecordsPassTheirVariantTest) {
    AnimTreeQuery q = Query(3, 0, 3); // variant 1 + 2
    EXPECT_EQ(1, AIANIMTREE_FindRecord(&tree, &q));
    EXPECT_EQ(1, q.found);
    EXPECT_EQ(1, q.variant);
    EXPECT_EQ(0x22, q.recordTag);
    EXPECT_EQ(11, q.recordA);
    EXPECT_EQ(15, q.recordE);

    q = Query(3, 0, -1); // any variant: the first record, tag's low byte
    EXPECT_EQ(0, AIANIMTREE_FindRecord(&tree, &q));
    EXPECT_EQ(0xff, q.recordTag);
    EXPECT_EQ(4, q.recordD);

    q = Query(3, 0, 7); // no variant passes: the last record's values stay
    EXPECT_EQ(3, AIANIMTREE_FindRecord(&tree, &q));
    EXPECT_EQ(0, q.found);
    EXPECT_EQ(0, q.variant);
    EXPECT_EQ(13, q.recordC);
}

TEST_F(AnimTreeTest, LinksAnswerTheFirstValueOfTheirKey) {
    AnimTreeQuery q = Query(7, 0, 0);
    EXPECT_EQ(70, AIANIMTREE_FindLink(&tree, &q));
    EXPECT_EQ(70, q.linkValue);
    q = Query(8, 0, 0);
    EXPECT_EQ(3, AIANIMTREE_FindLink(&tree, &q));
    EXPECT_EQ(-1, q.linkValue);
}

TEST(AnimTreeLoad, ThreeZeroCountsAreAnEmptyTree) {
    const bytewrite::Bytes bytes = animtreewrite::Write(Tree{});
    AnimTree tree;
    const std::uint8_t* pos = bytes.data();
    EXPECT_EQ(1, AIANIMTREE_Load(&tree, &pos, bytes.data() + bytes.size()));
    EXPECT_EQ(0, tree.nodeCount + tree.linkCount + tree.recordCount);
    AnimTreeQuery q{};
    EXPECT_EQ(-1, AIANIMTREE_FindNode(&tree, &q));
    AIANIMTREE_Free(&tree);
}

TEST(AnimTreeLoad, DamagedStreamsAreRefusedWithinTheirBytes) {
    const bytewrite::Bytes whole = animtreewrite::Write(kTree);
    // Every cut short of the whole stream is refused, read from an exact-size
    // copy so that a read past the end is caught.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + cut);
        AnimTree tree;
        const std::uint8_t* pos = part.data();
        EXPECT_EQ(0, AIANIMTREE_Load(&tree, &pos, part.data() + part.size())) << cut;
        EXPECT_EQ(nullptr, tree.nodes);
        EXPECT_EQ(0, tree.nodeCount + tree.linkCount + tree.recordCount);
        EXPECT_EQ(part.data(), pos);
    }
    // Counts that are negative or larger than the words left.
    for (std::uint32_t count : {0xffffffffu, 0x80000000u, 0x10000000u, 2u}) {
        bytewrite::Bytes bad = whole;
        LE_store32(bad.data(), count);
        AnimTree tree;
        const std::uint8_t* pos = bad.data();
        EXPECT_EQ(0, AIANIMTREE_Load(&tree, &pos, bad.data() + 40)) << count;
        EXPECT_EQ(nullptr, tree.nodes);
    }
}

} // namespace
