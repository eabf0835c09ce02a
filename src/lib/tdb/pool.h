// Fixed-size object pools: blocks of equal objects handed out from a free list.
// Blocks are given back only when the pool is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>

struct VRDB_Pool {
    void* context = nullptr;      // memory context the blocks come from
    std::size_t objsize = 0;      // bytes per object, a multiple of 8
    std::uint32_t growth = 0;     // objects per further block; 0: no growth
    std::uint32_t firstcount = 0; // objects in the first block
    void* blocks = nullptr;       // chain of blocks, first word links them
    void* freelist = nullptr;     // given-back objects, first word links them
    // Objects of the newest block never handed out, taken in address order
    // after the free list: a large block costs nothing until it is used.
    std::uint8_t* unused = nullptr;
    std::uint8_t* unusedend = nullptr;
};

// Makes the first block (a count below 5 becomes 10). False when memory runs out.
bool VRDB_poolcreate(VRDB_Pool* pool, void* context, std::size_t objsize, std::uint32_t first,
                     std::uint32_t growth);
void VRDB_pooldestroy(VRDB_Pool* pool);
// Null when the pool is exhausted and cannot grow.
void* VRDB_pooltake(VRDB_Pool* pool);
void VRDB_poolgive(VRDB_Pool* pool, void* object);
