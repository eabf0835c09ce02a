// The audio interface registry's lock and allocator, as far as the library's
// start-up needs them.
#pragma once

#include <cstdint>

// The registry's allocator: allocate (size) and free (block).
class PlinAllocator {
public:
    virtual ~PlinAllocator() = default;
    virtual void* allocate(std::uint32_t size) = 0;
    virtual void release(void* block) = 0;
};

// Installs the allocator (null = the default on the C heap); 0.
int PLIN_setallocator(PlinAllocator* allocator);
PlinAllocator& PLIN_allocator();
// Empties the module list; the recursive mutex lives for the whole program.
int PLIN_init();
int PLIN_lock();
int PLIN_unlock();
