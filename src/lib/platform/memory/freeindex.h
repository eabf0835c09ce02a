// The index of a heap's free blocks: their addresses and sizes in address
// order, cut into runs of at most 64 that each know their largest size. "The
// lowest (or highest) free block of at least n bytes" scans the runs' maxima,
// then one run; inserts and removals move at most one run's entries. The
// arrays live outside the arena, so free blocks keep nothing of it.
#pragma once

#include <cstdint>
#include <vector>

class FreeIndex {
public:
    FreeIndex() = default;
    FreeIndex(const FreeIndex&) = delete;
    FreeIndex& operator=(const FreeIndex&) = delete;
    ~FreeIndex();
    void clear();
    void insert(std::uint32_t addr, std::int32_t size);
    void erase(std::uint32_t addr);
    // Moves the block at addr to newaddr with size; no other block may lie
    // between the two addresses (a merge or a split keeps the order).
    void update(std::uint32_t addr, std::uint32_t newaddr, std::int32_t size);

    // The lowest-addressed (highest-addressed when fromtop) block of at least
    // size bytes, 0 when none.
    std::uint32_t fit(std::int64_t size, bool fromtop) const;
    // The largest block size, 0 when empty.
    std::int32_t largest() const;
    std::int32_t count() const { return count_; }
    // Sum of the free blocks' sizes.
    std::int64_t bytes() const { return bytes_; }
    // True when the order, the runs' first addresses and maxima, the count
    // and the total hold.
    bool valid() const;

private:
    static constexpr int kRun = 64;
    // Addresses and sizes apart, so that a search reads sizes only.
    struct Run {
        int count = 0;
        std::uint32_t addr[kRun];
        std::int32_t size[kRun];
    };
    // Runs by address; splitting or dropping one moves pointers only. Runs
    // no longer in use wait in spare_ for the next split.
    std::vector<Run*> runs_;
    std::vector<Run*> spare_;
    // Per run, kept apart so that searches read only them.
    std::vector<std::uint32_t> first_; // lowest address
    std::vector<std::int32_t> max_;    // largest size
    std::int32_t count_ = 0;
    std::int64_t bytes_ = 0;

    // The entry fit last found: the allocation that follows takes it off or
    // resizes it, and finds it here without searching. Any change clears it.
    mutable std::uint32_t hintaddr_ = 0;
    mutable std::size_t hintrun_ = 0;
    mutable int hintat_ = 0;

    // The run that holds (or would hold) addr, and the entry's place in it.
    std::size_t runof(std::uint32_t addr) const;
    // Run and place of the entry at addr, which must be present.
    void locate(std::uint32_t addr, std::size_t* run, int* at) const;
    static int place(const Run& r, std::uint32_t addr);
    void remax(std::size_t run);
    Run* newrun();
    void droprun(std::size_t run);
};
