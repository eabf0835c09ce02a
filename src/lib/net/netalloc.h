// Counted allocations of the network layer: every network object and buffer
// is counted in one process-wide record, for statistics only.
#pragma once

#include <cstddef>
#include <cstdint>

struct NetAllocCounters {
    std::int32_t count;     // live blocks
    std::int32_t bytes;     // live bytes
    std::int32_t peakbytes; // highest live bytes seen

    // Returns a counted block (null is ignored).
    static void Free(NetAllocCounters* counters, void* block);
};

// The process's counters (a copy, taken under their lock).
NetAllocCounters NET_Counters();
// A zeroed counted block, or null. The tag names the class or purpose.
void* NET_AllocCounted(const char* tag, std::size_t size) noexcept;
void NET_FreeCounted(void* block);

// Network objects: counted, zeroed memory through class-level new and delete.
// A failed allocation makes the new expression null (no constructor runs).
struct NetObject {
    static void* operator new(std::size_t size) noexcept {
        return NET_AllocCounted("NetObject", size);
    }
    static void operator delete(void* p) { NET_FreeCounted(p); }
};
