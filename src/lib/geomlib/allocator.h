// The memory interface the collision library is given at start: every shape,
// shape array and the contact pool come from it.
#pragma once

#include <cstddef>

namespace GEOMLIB {

class IAllocator {
public:
    virtual ~IAllocator() = default;
    // A block of size bytes, or null.
    virtual void* Alloc(std::size_t size, const char* tag) noexcept = 0;
    virtual void Free(void* block) = 0;
};

// The allocator every shape operation uses (set by CGeomLib::Init). Until
// then, and after Shutdown, it is the game's pool allocator below.
IAllocator& Allocator();
void SetAllocator(IAllocator* allocator);

// The game's allocator: tagged blocks of memory pool 6 (MP_GEOMLIB).
IAllocator& GamePoolAllocator();

} // namespace GEOMLIB
