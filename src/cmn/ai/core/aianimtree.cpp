/*
 * Loads animation trees from a word stream and answers look-ups by walking their rows in order. A
 * load reads nodes, links and records, in that order, into separately allocated blocks. Node
 * look-ups first try a cache of recent node indices shared by the whole process, then scan the
 * tree, and both paths write the answer into the caller's query. Loading a tree empties the cache,
 * because the entries hold bare indices and say nothing of which tree they came from.
 */
#include "cmn/ai/core/aianimtree.h"

#include "lib/platform/core/lebytes.h"
#include "lib/platform/memory/mem.h"

#include <cstring>

std::int32_t g_AnimTreeSlack = 4;

namespace {
AnimTreeCache s_cache;

// Node 0 is a real index, so an unused entry is marked with -1 instead.
void EmptyCache() {
    for (AnimTreeCacheEntry& e : s_cache.entries)
        e = AnimTreeCacheEntry{-1, -1};
    s_cache.stamp = 0;
    s_cache.hits = 0;
    s_cache.misses = 0;
}

struct Reader {
    const std::uint8_t* pos;
    const std::uint8_t* end;
    // Counts whole words only; one to three trailing bytes count as none.
    std::size_t WordsLeft() const { return static_cast<std::size_t>(end - pos) / 4; }
    bool Word(std::int32_t* out) {
        if (WordsLeft() < 1)
            return false;
        *out = static_cast<std::int32_t>(LE_load32(pos));
        pos += 4;
        return true;
    }
    // Reads a count and its rows of width words into a block with the tag;
    // refused when the rows would pass the end.
    template <typename Row> bool Rows(const char* tag, std::int32_t* count, Row** rows) {
        constexpr std::size_t width = sizeof(Row) / 4;
        std::int32_t n = 0;
        // Dividing the words left, rather than multiplying the count, cannot overflow. For nodes
        // of 9 words with 20 words left, at most 2 rows are accepted.
        if (!Word(&n) || n < 0 || static_cast<std::size_t>(n) > WordsLeft() / width)
            return false;
        *count = n;
        // A count of zero is valid and leaves the row pointer null.
        if (n == 0)
            return true;
        *rows = static_cast<Row*>(MEM_alloc(tag, sizeof(Row) * static_cast<std::size_t>(n), 0));
        if (!*rows)
            return false;
        for (std::int32_t i = 0; i < n; ++i) {
            std::int32_t words[width] = {};
            // The count check above already proved these words are present, so the result needs no
            // test.
            for (std::size_t w = 0; w < width; ++w)
                Word(&words[w]);
            std::memcpy(&(*rows)[i], words, sizeof(Row));
        }
        return true;
    }
};

// Tests one node and also hands back the slack used, which Take needs for the threshold.
bool Matches(const AnimTreeNode& n, const AnimTreeQuery& q, std::int32_t* slack) {
    if (n.key != q.key || q.value2 < n.minimum)
        return false;
    if (n.condition != 0 && n.condition != q.condition)
        return false;
    // Conditions 30 to 80 and 90 to 97 are matched without slack.
    const bool exact =
        (n.condition >= 30 && n.condition <= 80) || (n.condition >= 90 && n.condition <= 97);
    *slack = exact ? 0 : g_AnimTreeSlack;
    // The range is skipped only when both the query and the node switch it off. Otherwise both
    // ends move down by the slack and stay inclusive: a range of 10 to 20 with slack 4 accepts 6
    // to 16. The 64-bit sums keep extreme bounds from overflowing.
    if (!(q.rangeOff != 0 && n.rangeOff != 0)) {
        const std::int64_t lo = static_cast<std::int64_t>(n.rangeLow) - *slack;
        const std::int64_t hi = static_cast<std::int64_t>(n.rangeHigh) - *slack;
        if (q.value < lo || q.value > hi)
            return false;
    }
    return true;
}

// Refreshes the node's own entry if it has one, else fills the first unused entry, else replaces
// the one with the lowest stamp, the least recently used.
void Touch(std::int32_t node) {
    AnimTreeCacheEntry* slot = nullptr;
    for (AnimTreeCacheEntry& e : s_cache.entries)
        if (e.node == node) {
            slot = &e;
            break;
        }
    if (!slot)
        for (AnimTreeCacheEntry& e : s_cache.entries)
            if (e.node == -1) {
                slot = &e;
                break;
            }
    if (!slot) {
        slot = &s_cache.entries[0];
        for (AnimTreeCacheEntry& e : s_cache.entries)
            if (e.stamp < slot->stamp)
                slot = &e;
    }
    *slot = AnimTreeCacheEntry{node, s_cache.stamp++};
}

void Take(const AnimTreeNode& n, std::int32_t slack, AnimTreeQuery* q) {
    q->resultA = n.resultA;
    q->resultB = n.resultB;
    q->threshold = static_cast<std::int32_t>(static_cast<std::int64_t>(n.threshold) - slack);
    // A matched node can still leave found at 0: threshold 15 with slack 4 becomes 11, which a
    // value of 10 does not reach. A negative result passes at once.
    q->found = q->threshold < 0 || q->value >= q->threshold ? 1 : 0;
}
} // namespace

// The old contents of the tree are overwritten, not freed, so a tree that still owns blocks must
// go through AIANIMTREE_Free first. On failure the caller's position is not moved.
std::int32_t AIANIMTREE_Load(AnimTree* tree, const std::uint8_t** pos, const std::uint8_t* end) {
    if (!tree)
        return 0;
    *tree = AnimTree();
    EmptyCache();
    if (!pos || !*pos || !end || end < *pos)
        return 0;
    Reader r{*pos, end};
    const bool ok = r.Rows("animtree", &tree->nodeCount, &tree->nodes) &&
                    r.Rows("animlink", &tree->linkCount, &tree->links) &&
                    r.Rows("animtree", &tree->recordCount, &tree->records);
    // Frees whatever rows were read before the failing block.
    if (!ok) {
        AIANIMTREE_Free(tree);
        return 0;
    }
    *pos = r.pos;
    return 1;
}

std::int32_t AIANIMTREE_FindNode(const AnimTree* tree, AnimTreeQuery* query) {
    query->found = 0;
    std::int32_t slack = 0;
    // A cached match wins over an earlier node in the tree that would also match, so the order of
    // recent look-ups can decide between overlapping nodes.
    for (const AnimTreeCacheEntry& e : s_cache.entries) {
        // Skips unused entries and indices outside the tree passed in.
        if (e.node < 0 || e.node >= tree->nodeCount)
            continue;
        if (Matches(tree->nodes[e.node], *query, &slack)) {
            const std::int32_t node = e.node;
            ++s_cache.hits;
            Touch(node);
            Take(tree->nodes[node], slack, query);
            return node;
        }
    }
    for (std::int32_t i = 0; i < tree->nodeCount; ++i) {
        if (Matches(tree->nodes[i], *query, &slack)) {
            ++s_cache.misses;
            Touch(i);
            Take(tree->nodes[i], slack, query);
            return i;
        }
    }
    return -1;
}

std::int32_t AIANIMTREE_FindRecord(const AnimTree* tree, AnimTreeQuery* query) {
    query->found = 0;
    for (std::int32_t i = 0; i < tree->recordCount; ++i) {
        const AnimTreeRecord& r = tree->records[i];
        if (r.key != query->key)
            continue;
        // Copied for each record with the key, before the variant is tested, so after a failed
        // search the query holds the values of the last such record.
        query->recordA = r.valueA;
        query->recordE = r.valueE;
        query->recordB = r.valueB;
        query->recordC = r.valueC;
        query->recordD = r.valueD;
        query->found = 1;
        // A negative value takes the first record with the key; otherwise the value must be the
        // record's variant plus 2, so variant 3 answers to 5.
        if (query->value < 0 ||
            static_cast<std::int64_t>(query->value) == static_cast<std::int64_t>(r.variant) + 2) {
            query->variant = 1;
            query->recordTag = static_cast<std::uint8_t>(r.tag & 0xff);
            return i;
        }
    }
    query->found = 0;
    return tree->recordCount;
}

// Returns the link's value, not its index. With no match the return is linkCount and linkValue is
// -1; the found flag is not touched.
std::int32_t AIANIMTREE_FindLink(const AnimTree* tree, AnimTreeQuery* query) {
    for (std::int32_t i = 0; i < tree->linkCount; ++i) {
        if (tree->links[i].key == query->key) {
            query->linkValue = tree->links[i].value;
            return query->linkValue;
        }
    }
    query->linkValue = -1;
    return tree->linkCount;
}

// Resets the tree to empty afterwards, so a second call does nothing.
void AIANIMTREE_Free(AnimTree* tree) {
    if (!tree)
        return;
    if (tree->nodes)
        MEM_delete(tree->nodes);
    if (tree->links)
        MEM_delete(tree->links);
    if (tree->records)
        MEM_delete(tree->records);
    *tree = AnimTree();
}

const AnimTreeCache& AIANIMTREE_Cache() {
    return s_cache;
}
