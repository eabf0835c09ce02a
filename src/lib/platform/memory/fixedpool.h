// Fixed-size block pools: blocks of one size from chunks of the tagged
// allocator, a free list, growth by a quarter when empty, and a registry that
// frees its pools at once.
#pragma once

#include <cstdint>

enum : std::uint32_t {
    FIXEDPOOL_GROW = 1,  // grow by a quarter of the first chunk when empty
    FIXEDPOOL_CLEAR = 2, // zero a block when it is handed out
};

// A chunk: this header, then its blocks. The pool is its first chunk.
struct alignas(16) FixedPool {
    FixedPool* next;          // next pool in the registry
    FixedPool* prev;          // previous pool in the registry
    FixedPool* chunk;         // next chunk of the same pool, null at the end
    const char* tag;          // the pool's name, given to the allocator
    void* freelist;           // first free block; each free block's first word links on
    std::uint32_t flags;      // FIXEDPOOL_GROW | FIXEDPOOL_CLEAR
    std::int32_t inuse;       // blocks handed out
    std::int32_t maxinuse;    // most blocks ever handed out at once
    std::uint32_t allocflags; // allocation flags word of every chunk
    std::int32_t count;       // blocks in the first chunk
    std::int32_t size;        // bytes per block, a multiple of 4, at least a pointer
    std::int32_t total;       // blocks over all chunks
};

struct FixedPools {
    std::uint32_t active; // pools created while active join the list
    FixedPool sentinel;   // head of the circular list of pools
};

FixedPool* FIXEDPOOL_create(std::int32_t size, std::int32_t count, const char* tag,
                            std::uint32_t flags);
void* FIXEDPOOL_alloc(FixedPool* pool) noexcept;
void FIXEDPOOL_free(FixedPool* pool, void* block);
bool FIXEDPOOL_grow(FixedPool* pool, std::int32_t count);

void FIXEDPOOLS_init(FixedPools* registry);
FixedPool* FIXEDPOOLS_create(FixedPools* registry, std::int32_t size, std::int32_t count,
                             const char* tag, std::uint32_t flags);
void FIXEDPOOLS_destroy(FixedPools* registry);
