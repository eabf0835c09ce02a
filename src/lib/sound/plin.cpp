#include "lib/sound/plin.h"

#include <cstdlib>
#include <mutex>

namespace {

class HeapAllocator final : public PlinAllocator {
public:
    void* allocate(std::uint32_t size) override { return std::malloc(size ? size : 1); }
    void release(void* block) override { std::free(block); }
};

HeapAllocator gDefault;
PlinAllocator* gAllocator = &gDefault;

std::recursive_mutex& mutex() {
    static std::recursive_mutex m;
    return m;
}

} // namespace

int PLIN_setallocator(PlinAllocator* allocator) {
    gAllocator = allocator ? allocator : &gDefault;
    return 0;
}

PlinAllocator& PLIN_allocator() {
    return *gAllocator;
}

int PLIN_init() {
    mutex();
    return 0;
}

int PLIN_lock() {
    mutex().lock();
    return 0;
}

int PLIN_unlock() {
    mutex().unlock();
    return 0;
}
