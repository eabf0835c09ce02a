#include "lib/animscript/script_alloc.h"

#include <cstdlib>

namespace {
ANIMSCRIPT_AllocFn g_alloc = nullptr;
ANIMSCRIPT_FreeFn g_free = nullptr;
std::uint32_t g_random = 1; // the C library's state before any seed
} // namespace

void ANIMSCRIPT_SetAllocator(ANIMSCRIPT_AllocFn alloc, ANIMSCRIPT_FreeFn free) {
    // Installed as a pair: half of one and half of the C library's would free
    // memory with the wrong function.
    if (alloc == nullptr || free == nullptr) {
        g_alloc = nullptr;
        g_free = nullptr;
        return;
    }
    g_alloc = alloc;
    g_free = free;
}

void* ANIMSCRIPT_Alloc(const char* tag, std::size_t size, std::size_t alignment) noexcept {
    if (g_alloc != nullptr)
        return g_alloc(tag, size, alignment);
    return std::malloc(size == 0 ? 1 : size);
}

void ANIMSCRIPT_Free(void* memory) {
    if (memory == nullptr)
        return;
    if (g_free != nullptr)
        g_free(memory);
    else
        std::free(memory);
}

void ANIMSCRIPT_SeedRandom(std::uint32_t seed) {
    g_random = seed;
}

int ANIMSCRIPT_Random() {
    g_random = g_random * 214013u + 2531011u;
    return static_cast<int>((g_random >> 16) & 0x7FFF);
}

int ANIMSCRIPT_RandomBelow(std::uint32_t count) {
    if (count == 0)
        return 0;
    return static_cast<int>(static_cast<std::uint32_t>(ANIMSCRIPT_Random()) % count);
}
