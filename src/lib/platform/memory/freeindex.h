// The index of a heap's free blocks: a treap ordered by address whose nodes
// also keep the largest block size of their subtree, so that "the lowest (or
// highest) free block of at least n bytes" is one descent and inserts and
// removals cost O(log n) instead of a walk of the address-ordered list.
// Nodes live in one array outside the arena; a free block keeps its node's
// index in its first data word.
#pragma once

#include <cstdint>
#include <vector>

class FreeIndex {
public:
    using Node = std::uint32_t; // 0: none

    void clear();
    Node insert(std::uint32_t addr, std::int32_t size);
    void erase(Node n);
    // Moves n to addr and gives it size; no other block may lie between its
    // old and new address (a merge or a split keeps the order).
    void update(Node n, std::uint32_t addr, std::int32_t size);

    // The lowest-addressed (highest-addressed when fromtop) block of at least
    // size bytes, 0 when none.
    std::uint32_t fit(std::int64_t size, bool fromtop) const;
    // The largest block size, 0 when empty.
    std::int32_t largest() const { return root_ ? nodes_[root_].max : 0; }
    std::int32_t count() const { return count_; }
    // Sum of the free blocks' sizes.
    std::int64_t bytes() const { return bytes_; }
    // Addresses in ascending order (cross-checks and walks).
    template <class Fn> void each(Fn fn) const { walk(root_, fn); }
    // True when the order, priorities and subtree maxima hold everywhere.
    bool valid() const;

private:
    struct Entry {
        std::uint32_t addr;
        std::int32_t size;
        std::int32_t max; // largest size in the subtree
        std::uint32_t prio;
        Node left, right, parent;
    };
    std::vector<Entry> nodes_{1}; // [0] is the null node
    std::vector<Node> spare_;
    Node root_ = 0;
    std::int32_t count_ = 0;
    std::int64_t bytes_ = 0;

    void pull(Node n);
    void setleft(Node p, Node c);
    void setright(Node p, Node c);
    // Puts c where n hangs (under n's parent, or as the root).
    void replace(Node n, Node c);
    // Refreshes the maxima from n up, stopping where one no longer changes.
    void pullup(Node n);
    void split(Node t, std::uint32_t addr, Node& lo, Node& hi); // lo: < addr
    Node merge(Node a, Node b);
    bool validnode(Node n, Node parent, std::uint32_t lo, std::uint32_t hi,
                   std::uint32_t prio) const;
    template <class Fn> void walk(Node n, Fn& fn) const {
        while (n) {
            walk(nodes_[n].left, fn);
            fn(nodes_[n].addr, nodes_[n].size);
            n = nodes_[n].right;
        }
    }
};
