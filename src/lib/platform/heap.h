// Heaps: address-ordered block chains with 16-byte in-band headers, free-list
// allocation and merging on release. Heap 0 ("RAM") lives in the arena.
#pragma once

#include <cstdint>

// Allocation flags word: bits 0..5 the heap or pool id.
enum : std::uint32_t {
    HEAP_IDMASK = 0x3f,
    HEAP_TOP = 0x100,     // search from the top, place at the top end
    HEAP_LARGEST = 0x200, // take the largest free block
    HEAP_LARGEALIGN = 0x400,
};

std::int32_t HEAP_init(std::int32_t size);
std::int32_t HEAP_create(std::uint32_t id, const char* name, void* base, std::int32_t size,
                         std::int32_t alignment, std::int32_t largealignment, std::int32_t extra,
                         bool option1, bool option2, bool withlock);
bool HEAP_destroy(std::uint32_t id);
void* HEAP_allocate(const char* tag, std::int32_t size, std::int32_t alignment,
                    std::int32_t offset, std::uint32_t flags);
void* HEAP_alloc(const char* tag, std::int32_t size, std::uint32_t flags);
void* HEAP_allocsize(std::int32_t size);
bool HEAP_free(void* p);
std::int32_t HEAP_blocksize(const void* p);
std::int32_t HEAP_largestfree(std::uint32_t flags);
std::int32_t HEAP_totalfree(std::uint32_t flags);
void HEAP_shutdown();
