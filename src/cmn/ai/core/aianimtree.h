// Animation trees: nodes, links and records read from a little-endian word
// stream, with look-ups and a cache of recently matched nodes.
#pragma once

#include <cstddef>
#include <cstdint>

struct AnimTreeNode {
    std::int32_t key;
    std::int32_t rangeLow;
    std::int32_t rangeHigh;
    std::int32_t rangeOff;
    std::int32_t condition; // 0 = any
    std::int32_t minimum;
    std::int32_t resultA;
    std::int32_t resultB;
    std::int32_t threshold;
};
static_assert(sizeof(AnimTreeNode) == 36);

struct AnimTreeLink {
    std::int32_t key;
    std::int32_t value;
};
static_assert(sizeof(AnimTreeLink) == 8);

struct AnimTreeRecord {
    std::int32_t key;
    std::int32_t valueA;
    std::int32_t valueB;
    std::int32_t valueC;
    std::int32_t valueD;
    std::int32_t valueE;
    std::int32_t variant;
    std::int32_t tag; // low byte used
};
static_assert(sizeof(AnimTreeRecord) == 32);

struct AnimTree {
    std::int32_t nodeCount = 0;
    AnimTreeNode* nodes = nullptr;
    std::int32_t recordCount = 0;
    AnimTreeRecord* records = nullptr;
    std::int32_t linkCount = 0;
    AnimTreeLink* links = nullptr;
};

struct AnimTreeQuery {
    std::int32_t key;
    std::int32_t rangeOff;
    std::int32_t condition;
    std::int32_t value2;
    std::int32_t value;
    std::int32_t found;     // out
    std::int32_t resultA;   // out
    std::int32_t resultB;   // out
    std::int32_t threshold; // out
    std::int32_t linkValue; // out; -1 when none
    std::int32_t recordA;   // out
    std::int32_t recordE;   // out
    std::int32_t recordB;   // out
    std::int32_t recordC;   // out
    std::int32_t recordD;   // out
    std::uint8_t variant;   // out
    std::uint8_t recordTag; // out
};

constexpr std::int32_t AIANIMTREE_CACHESIZE = 128;

struct AnimTreeCacheEntry {
    std::int32_t node;
    std::int32_t stamp;
};

struct AnimTreeCache {
    AnimTreeCacheEntry entries[AIANIMTREE_CACHESIZE];
    std::int32_t stamp;
    std::int32_t hits;
    std::int32_t misses;
};

// The range slack shared with the deke code.
extern std::int32_t g_AnimTreeSlack;

// Reads the tree from *pos (advanced past what was read) without reading at
// or past end. 1 on success; a stream too short for its counts or with a
// negative count leaves the tree empty and returns 0.
std::int32_t AIANIMTREE_Load(AnimTree* tree, const std::uint8_t** pos, const std::uint8_t* end);
// The index of the matched node, -1 when none (the query's found flag is then 0).
std::int32_t AIANIMTREE_FindNode(const AnimTree* tree, AnimTreeQuery* query);
// The index of the record returned; recordCount when no record passes.
std::int32_t AIANIMTREE_FindRecord(const AnimTree* tree, AnimTreeQuery* query);
std::int32_t AIANIMTREE_FindLink(const AnimTree* tree, AnimTreeQuery* query);
void AIANIMTREE_Free(AnimTree* tree);
const AnimTreeCache& AIANIMTREE_Cache();
