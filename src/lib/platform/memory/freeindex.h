// The index of a heap's free blocks: a tree over the heap's address range.
// The range is cut into 32-byte grains; a leaf holds the size of the free
// block that starts in its grain (0 for none), each node above a bound on the
// sizes in the 32 nodes below (the top level, at most 64 nodes, is scanned
// whole): never less than their largest, raised at once
// when a leaf grows, left high when one shrinks. "The lowest (or highest) free
// block of at least n bytes" descends from the root along the first (last)
// child whose bound reaches n; a node whose children all fall short turns out
// to have been left high, takes their largest bound and the search goes on
// with its next sibling. So a change costs one leaf and the raises above it,
// and each bound left high is mended once, by the search that meets it.
// One exception: a first fit mostly shrinks or takes the block it found,
// which held its node's bound more often than not, and the next search of a
// like size then met that bound and climbed back (0.85 times a search on a
// heap with 3,000 holes). So a leaf that shrinks in the group where the last
// descent ended, still in the cache, lowers its node's bound at once.
//
// One block per grain is enough: a free block spans at least 24 bytes (a
// header and the least data), and two free blocks always have a block in use
// of at least 24 bytes between them, so their starts lie 48 or more apart.
#pragma once

#include <cstddef>
#include <cstdint>

class FreeIndex {
public:
    FreeIndex() = default;
    FreeIndex(const FreeIndex&) = delete;
    FreeIndex& operator=(const FreeIndex&) = delete;
    ~FreeIndex();
    // Empty index over the addresses [base, base + span), which must be a
    // multiple of 4 apart from base. False when its arrays cannot be had.
    bool reset(std::uint32_t base, std::uint32_t span);
    // Drops the entries and the arrays.
    void clear();
    void insert(std::uint32_t addr, std::int32_t size);
    void erase(std::uint32_t addr);
    // Moves the block at addr to newaddr with size (a merge or a split).
    void update(std::uint32_t addr, std::uint32_t newaddr, std::int32_t size);

    // The lowest-addressed (highest-addressed when fromtop) block of at least
    // size bytes, 0 when none. Mends the bounds it finds too high.
    std::uint32_t fit(std::int64_t size, bool fromtop);
    // The size of the block at addr, an entry of the index.
    std::int32_t sizeat(std::uint32_t addr) const {
        return level_[0][(addr - base_) >> kGrainShift];
    }
    // The largest block size, 0 when empty (mends the bounds on its way).
    std::int32_t largest();
    std::int32_t count() const { return count_; }
    // Sum of the free blocks' sizes.
    std::int64_t bytes() const { return bytes_; }
    // True when every node reached from the root bounds its children, every
    // leaf's block lies in its grain and the count and total agree with the
    // leaves.
    bool valid() const;
    // Lets the searches compare in 64-byte registers where the processor has
    // them (the default), or only in 16-byte ones (tests reach both paths).
    // Returns the setting before.
    static bool usewide(bool on);

private:
    static constexpr int kGrainShift = 5;
    static constexpr int kMaxLevels = 6; // 2^31 bytes in 32-byte grains, 32 to a node

    // Sets leaf g to size (0 clears it) and raises the bounds above it.
    void set(std::size_t g, std::int32_t size);
    // Sets leaf g to size, at most its size before; when the leaf held its
    // node's bound and its group is where the last descent ended (so in the
    // cache), lowers the bound to the group's largest.
    void lowerleaf(std::size_t g, std::int32_t size);
    // The largest size under node of level (a leaf at level 0), with the
    // bounds it passes made exact.
    std::int32_t exact(int level, std::size_t node);
    // The descent of fit(), and the same with wider comparisons where the
    // processor has them.
    std::uint32_t search(std::int32_t want, bool fromtop);
    std::uint32_t searchwide(std::int32_t want, bool fromtop);
    std::uint32_t addrof(std::size_t g) const {
        return base_ + static_cast<std::uint32_t>(g << kGrainShift) + offset_[g];
    }
    // exact() over the n nodes of level from first on; returns their largest.
    std::int32_t exactof(int level, std::size_t first, std::size_t n);
    bool validnode(int level, std::size_t node, std::int32_t* n, std::int64_t* b) const;
    bool validleaf(std::size_t g, std::int32_t* n, std::int64_t* b) const;

    std::uint32_t base_ = 0;
    std::size_t grains_ = 0;
    // level_[0] the leaves, level_[levels_ - 1] the top of at most 64 nodes;
    // every level padded with zeros to whole nodes (the top to 64).
    std::int32_t* level_[kMaxLevels] = {};
    int levels_ = 0;
    std::uint8_t* offset_ = nullptr; // per leaf: the block's byte offset in its grain
    void* storage_ = nullptr;        // one zeroed allocation for all of the above
    // The lowest block's leaf, kNone when empty: on a heap with few free
    // blocks the first fit is mostly the lowest, found without descending.
    static constexpr std::size_t kNone = ~std::size_t{0};
    std::size_t lowest_ = kNone;
    // The leaf group where the last descent ended, kNone before any.
    std::size_t searched_ = kNone;
    std::int32_t count_ = 0;
    std::int64_t bytes_ = 0;
};
