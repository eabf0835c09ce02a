/*
 * Keeps one replaceable allocator pointer for the geometry code, which starts at a stateless
 * wrapper over the tagged game pool.
 */
#include "lib/geomlib/allocator.h"

#include "lib/platform/memory/mem.h"

namespace GEOMLIB {

namespace {

class PoolAllocator final : public IAllocator {
public:
    void* Alloc(std::size_t size, const char* tag) noexcept override {
        return MEM_alloc(tag, size, MP_GEOMLIB);
    }
    void Free(void* block) override { MEM_delete(block); }
};

PoolAllocator g_pool;
IAllocator* g_allocator = &g_pool;

} // namespace

IAllocator& Allocator() {
    return *g_allocator;
}

// Null selects the game pool again, so Allocator always has an object to return.
void SetAllocator(IAllocator* allocator) {
    g_allocator = allocator ? allocator : &g_pool;
}

IAllocator& GamePoolAllocator() {
    return g_pool;
}

} // namespace GEOMLIB
