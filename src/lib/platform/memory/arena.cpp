#include "lib/platform/memory/arena.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#ifdef HOCKEY_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace arena_detail {
std::uint8_t* base = nullptr;
}

namespace {
constexpr std::uint64_t kWanted = 1ull << 32;
constexpr std::uint64_t kLeast = 1ull << 28;
// Offsets below this are never handed out, so that 0 stays null.
constexpr std::uint64_t kFirst = 1u << 16;
constexpr int kMaxRanges = 32;

struct Range {
    std::uint64_t start; // offset from the base
    std::uint64_t size;  // whole pages
};

pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
std::uint64_t g_size = 0;
Range g_taken[kMaxRanges]; // sorted by start
int g_count = 0;

std::uint64_t pagesize() {
    return static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

struct Guard {
    Guard() { pthread_mutex_lock(&g_mutex); }
    ~Guard() { pthread_mutex_unlock(&g_mutex); }
};
} // namespace

std::uint8_t* ARENA_reserve() {
    Guard guard;
    if (arena_detail::base)
        return arena_detail::base;
    // Address space only: pages are committed by ARENA_take.
    for (std::uint64_t size = kWanted; size >= kLeast; size /= 2) {
        void* p =
            mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p != MAP_FAILED) {
            arena_detail::base = static_cast<std::uint8_t*>(p);
            // The last byte keeps its offset below 2^32.
            g_size = size == kWanted ? size - pagesize() : size;
#ifdef HOCKEY_ASAN
            // Objects in the arena hold the only pointers to some blocks
            // of the system heap: the leak check reads the arena's
            // committed pages for them.
            __lsan_register_root_region(p, g_size);
#endif
            break;
        }
    }
    return arena_detail::base;
}

void* ARENA_take(std::size_t size) noexcept {
    if (!ARENA_reserve() || size == 0)
        return nullptr;
    Guard guard;
    const std::uint64_t page = pagesize();
    const std::uint64_t want = (static_cast<std::uint64_t>(size) + page - 1) / page * page;
    if (g_count == kMaxRanges || want > g_size)
        return nullptr;
    std::uint64_t at = kFirst;
    int slot = 0;
    for (; slot < g_count; ++slot) {
        if (g_taken[slot].start - at >= want)
            break;
        at = g_taken[slot].start + g_taken[slot].size;
    }
    if (at + want > g_size)
        return nullptr;
    std::uint8_t* p = arena_detail::base + at;
    if (mprotect(p, want, PROT_READ | PROT_WRITE) != 0)
        return nullptr;
    // Large pages where the system offers them: a match touches tens of
    // megabytes of its heap at start-up, and each small page's first touch
    // is a fault (the largest start-up cost under a hypervisor). A hint only:
    // refused, the pages stay small.
    madvise(p, want, MADV_HUGEPAGE);
    for (int i = g_count; i > slot; --i)
        g_taken[i] = g_taken[i - 1];
    g_taken[slot] = {at, want};
    ++g_count;
    return p;
}

void ARENA_give(void* block, std::size_t) {
    if (!block || !ARENA_contains(block))
        return;
    Guard guard;
    const std::uint64_t at = static_cast<std::uint8_t*>(block) - arena_detail::base;
    for (int slot = 0; slot < g_count; ++slot) {
        if (g_taken[slot].start != at)
            continue;
        const std::uint64_t size = g_taken[slot].size;
#ifdef HOCKEY_ASAN
        __asan_unpoison_memory_region(block, size);
#endif
        // Dropping the pages makes them read as zero when taken again.
        madvise(block, size, MADV_DONTNEED);
        mprotect(block, size, PROT_NONE);
        for (int i = slot; i + 1 < g_count; ++i)
            g_taken[i] = g_taken[i + 1];
        --g_count;
        return;
    }
}

bool ARENA_contains(const void* p) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    return arena_detail::base && b >= arena_detail::base && b < arena_detail::base + g_size;
}

bool ARENA_committed(const void* p, std::size_t size) {
    if (!ARENA_contains(p))
        return false;
    Guard guard;
    const std::uint64_t at = static_cast<const std::uint8_t*>(p) - arena_detail::base;
    for (int slot = 0; slot < g_count; ++slot) {
        const Range& r = g_taken[slot];
        if (at >= r.start && at - r.start <= r.size && size <= r.size - (at - r.start))
            return true;
    }
    return false;
}
