/*
 * Hands out objects of one size from blocks obtained through VRDB_memalloc. A take uses returned
 * objects first, then the unused tail of the newest block, then a new block. Returned objects are
 * chained through their own first bytes, and blocks go back only when the whole pool is destroyed.
 */
#include "lib/tdb/pool.h"

#include "lib/tdb/memory.h"

namespace {
// The header's start links to the previous block; objects begin after it.
constexpr std::size_t kBlockHeader = 16;

bool addblock(VRDB_Pool* pool, std::uint32_t count) {
    auto* block = static_cast<std::uint8_t*>(
        VRDB_memalloc(pool->context, kBlockHeader + pool->objsize * count));
    if (!block)
        return false;
    *reinterpret_cast<void**>(block) = pool->blocks;
    pool->blocks = block;
    // Handed out in address order as they are needed; a new block comes only
    // when the last one is used up, so nothing of it is left behind.
    pool->unused = block + kBlockHeader;
    pool->unusedend = pool->unused + pool->objsize * count;
    return true;
}
} // namespace

bool VRDB_poolcreate(VRDB_Pool* pool, void* context, std::size_t objsize, std::uint32_t first,
                     std::uint32_t growth) {
    *pool = VRDB_Pool{};
    pool->context = context;
    // Rounds up to a multiple of 8, with room for the free-list link: 20 becomes 24.
    pool->objsize = (objsize < sizeof(void*) ? sizeof(void*) : objsize + 7) & ~std::size_t{7};
    pool->growth = growth;
    pool->firstcount = first < 5 ? 10 : first;
    if (!addblock(pool, pool->firstcount)) {
        *pool = VRDB_Pool{};
        return false;
    }
    return true;
}

void VRDB_pooldestroy(VRDB_Pool* pool) {
    void* block = pool->blocks;
    while (block) {
        // Read the link before the block holding it is freed.
        void* next = *static_cast<void**>(block);
        VRDB_memfree(pool->context, block);
        block = next;
    }
    *pool = VRDB_Pool{};
}

void* VRDB_pooltake(VRDB_Pool* pool) {
    if (void* obj = pool->freelist) {
        pool->freelist = *static_cast<void**>(obj);
        return obj;
    }
    // A growth of 0 fixes the pool at its first block.
    if (pool->unused == pool->unusedend && (pool->growth == 0 || !addblock(pool, pool->growth)))
        return nullptr;
    void* obj = pool->unused;
    pool->unused += pool->objsize;
    return obj;
}

// Overwrites the object's first bytes with the link, so its contents are lost.
void VRDB_poolgive(VRDB_Pool* pool, void* object) {
    if (!object)
        return;
    *static_cast<void**>(object) = pool->freelist;
    pool->freelist = object;
}
