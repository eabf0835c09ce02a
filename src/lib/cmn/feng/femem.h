// Allocation of the front-end engine: every block carries its source file and
// line as the memory tag.
#pragma once

#include "lib/platform/memory/mem.h"

#include <cstddef>
#include <cstdint>
#include <new>

#define FENG_ALLOC(size) MEM_allocfileline((size), __FILE__, __LINE__, 0)

// Frees a block from FENG_ALLOC (null does nothing).
inline void FENG_Free(void* p) {
    if (p)
        MEM_freebuffer(p);
}

// An owned copy of 8-bit text (null for null).
char* FENG_StrDup(const char* text);

// Engine records allocate through the tagged heap.
struct FEMemObject {
    static void* operator new(std::size_t size) noexcept { return FENG_ALLOC(size); }
    static void operator delete(void* p) { FENG_Free(p); }
};
