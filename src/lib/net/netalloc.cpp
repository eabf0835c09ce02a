#include "lib/net/netalloc.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// The platform heap serves one thread; network blocks are freed on the SDK's
// idle thread too, so they come from the C heap with a size header.
struct alignas(16) Header {
    std::size_t size;
};

std::mutex g_lock;
NetAllocCounters g_counters;

} // namespace

NetAllocCounters NET_Counters() {
    std::lock_guard lock(g_lock);
    return g_counters;
}

void* NET_AllocCounted(const char*, std::size_t size) noexcept {
    auto* h = static_cast<Header*>(std::calloc(1, sizeof(Header) + size));
    if (!h)
        return nullptr;
    h->size = size;
    std::lock_guard lock(g_lock);
    g_counters.count += 1;
    g_counters.bytes += static_cast<std::int32_t>(size);
    if (g_counters.bytes > g_counters.peakbytes)
        g_counters.peakbytes = g_counters.bytes;
    return h + 1;
}

void NET_FreeCounted(void* block) {
    NetAllocCounters::Free(nullptr, block);
}

void NetAllocCounters::Free(NetAllocCounters*, void* block) {
    if (!block)
        return;
    Header* h = static_cast<Header*>(block) - 1;
    {
        std::lock_guard lock(g_lock);
        g_counters.count -= 1;
        g_counters.bytes -= static_cast<std::int32_t>(h->size);
    }
    std::free(h);
}
