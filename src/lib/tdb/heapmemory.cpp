// Callbacks over the general heap. Kept in their own file so that programs that
// install their own callbacks do not pull the heap in.
#include "lib/platform/memory/heap.h"
#include "lib/tdb/memory.h"

#include <cstring>

namespace {
const char kTag[] = "VRDB Database";

std::uint32_t heapcreate(std::uint32_t, std::uint32_t, void** context) {
    *context = nullptr;
    return 0;
}
std::uint32_t heaprelease(void*) {
    return 0;
}
// The heap counts sizes in 31 bits.
constexpr std::size_t kLargest = 0x7FFFFFFF;

std::uint32_t heapalloc(void*, std::size_t size, void** block) {
    *block = size <= kLargest ? HEAP_alloc(kTag, static_cast<std::int32_t>(size), 0) : nullptr;
    return *block ? 0 : 2;
}
std::uint32_t heaprealloc(void*, void* block, std::size_t oldsize, std::size_t newsize,
                          void** out) {
    void* fresh =
        newsize <= kLargest ? HEAP_alloc(kTag, static_cast<std::int32_t>(newsize), 0) : nullptr;
    if (!fresh)
        return 2;
    std::memcpy(fresh, block, oldsize < newsize ? oldsize : newsize);
    HEAP_free(block);
    *out = fresh;
    return 0;
}
std::uint32_t heapfree(void*, void* block) {
    HEAP_free(block);
    return 0;
}
const VRDB_MemFuncs kHeapFuncs{heapcreate, heaprelease, heapalloc, heaprealloc, heapfree};
} // namespace

const VRDB_MemFuncs* VRDB_heapmemfuncs() {
    return &kHeapFuncs;
}
