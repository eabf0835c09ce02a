/*
 * Hands out equal-sized blocks from chunks that each hold a FixedPool header followed by the
 * blocks. Free blocks of all chunks form one list threaded through their own first bytes, with its
 * head in the pool's first chunk: alloc pops there, free pushes there, and alloc adds a chunk when
 * the list is empty. A registry has to be initialised before use; it rings its pools around a
 * sentinel and destroys them together.
 */
#include "lib/platform/memory/fixedpool.h"

#include "lib/platform/memory/mem.h"

#include <cstring>

namespace {

std::uint8_t* blocks(FixedPool* chunk) {
    return reinterpret_cast<std::uint8_t*>(chunk + 1);
}

// Blocks may sit at addresses aligned to 4 only, as with the second block of size 20, so the
// pointer is copied rather than loaded directly.
void* link(const void* block) {
    void* next;
    std::memcpy(&next, block, sizeof next);
    return next;
}

void setlink(void* block, void* next) {
    std::memcpy(block, &next, sizeof next);
}

// A chunk of count blocks threaded in address order onto next.
FixedPool* makechunk(std::int32_t size, std::int32_t count, const char* tag, std::uint32_t flags,
                     void* next) {
    if (size <= 0 || count <= 0)
        return nullptr;
    // Computed in 64 bits, since size times count can pass the 32-bit range before the limit is
    // tested.
    const std::int64_t bytes = sizeof(FixedPool) + std::int64_t{size} * count;
    if (bytes > INT32_MAX)
        return nullptr;
    auto* chunk = static_cast<FixedPool*>(MEM_alloc(tag, static_cast<std::size_t>(bytes), flags));
    if (!chunk)
        return nullptr;
    std::memset(static_cast<void*>(chunk), 0, sizeof(FixedPool));
    std::uint8_t* first = blocks(chunk);
    for (std::int32_t i = 0; i < count; ++i)
        setlink(first + std::int64_t{i} * size,
                i + 1 < count ? first + std::int64_t{i + 1} * size : next);
    chunk->freelist = first;
    return chunk;
}

std::int32_t blocksize(std::int32_t size) {
    // A free block must have room for its link: 21 becomes 24, while 1 becomes 4 and then 8 where
    // pointers take 8 bytes.
    size = (size + 3) & ~3;
    return size < static_cast<std::int32_t>(sizeof(void*)) ? sizeof(void*) : size;
}

} // namespace

FixedPool* FIXEDPOOL_create(std::int32_t size, std::int32_t count, const char* tag,
                            std::uint32_t flags) {
    if (size <= 0 || size > INT32_MAX - 8)
        return nullptr;
    size = blocksize(size);
    FixedPool* pool = makechunk(size, count, tag, flags, nullptr);
    if (!pool)
        return nullptr;
    pool->tag = tag;
    pool->flags = FIXEDPOOL_GROW | FIXEDPOOL_CLEAR;
    pool->allocflags = flags;
    pool->count = count;
    pool->size = size;
    pool->total = count;
    return pool;
}

bool FIXEDPOOL_grow(FixedPool* pool, std::int32_t count) {
    if (count > INT32_MAX - pool->total)
        return false;
    // The old free list becomes the tail of the new blocks, so growing early loses none.
    FixedPool* chunk = makechunk(pool->size, count, pool->tag, pool->allocflags, pool->freelist);
    if (!chunk)
        return false;
    chunk->tag = pool->tag;
    chunk->size = pool->size;
    chunk->count = count;
    chunk->chunk = pool->chunk;
    pool->chunk = chunk;
    pool->freelist = chunk->freelist;
    chunk->freelist = nullptr;
    pool->total += count;
    return true;
}

void* FIXEDPOOL_alloc(FixedPool* pool) noexcept {
    // A first chunk of 100 grows by 26; the added 1 keeps growth above zero for counts under 4. If
    // growth fails, the caller gets null.
    if (!pool->freelist && (pool->flags & FIXEDPOOL_GROW))
        FIXEDPOOL_grow(pool, pool->count / 4 + 1);
    void* block = pool->freelist;
    if (!block)
        return nullptr;
    // Read the link before the clear wipes it.
    pool->freelist = link(block);
    if (pool->flags & FIXEDPOOL_CLEAR)
        std::memset(block, 0, static_cast<std::size_t>(pool->size & ~3));
    if (++pool->inuse > pool->maxinuse)
        pool->maxinuse = pool->inuse;
    return block;
}

void FIXEDPOOL_free(FixedPool* pool, void* block) {
    if (!block)
        return;
    setlink(block, pool->freelist);
    pool->freelist = block;
    --pool->inuse;
}

void FIXEDPOOLS_init(FixedPools* registry) {
    registry->sentinel = {};
    registry->sentinel.next = &registry->sentinel;
    registry->sentinel.prev = &registry->sentinel;
    registry->active = 1;
}

FixedPool* FIXEDPOOLS_create(FixedPools* registry, std::int32_t size, std::int32_t count,
                             const char* tag, std::uint32_t flags) {
    FixedPool* pool = FIXEDPOOL_create(size, count, tag, flags);
    // With an inactive registry the pool is still returned but stays unlisted, so
    // FIXEDPOOLS_destroy does not free it.
    if (pool && registry->active) {
        FixedPool* last = registry->sentinel.prev;
        pool->prev = last;
        pool->next = &registry->sentinel;
        last->next = pool;
        registry->sentinel.prev = pool;
    }
    return pool;
}

void FIXEDPOOLS_destroy(FixedPools* registry) {
    registry->active = 0;
    FixedPool* pool = registry->sentinel.next;
    while (pool && pool != &registry->sentinel) {
        // Read before the delete, as the link lies in the pool's own memory.
        FixedPool* next = pool->next;
        // Growth chunks go too: nothing else holds them.
        for (FixedPool* chunk = pool->chunk; chunk;) {
            FixedPool* after = chunk->chunk;
            MEM_delete(chunk);
            chunk = after;
        }
        MEM_delete(pool);
        pool = next;
    }
    registry->sentinel.next = &registry->sentinel;
    registry->sentinel.prev = &registry->sentinel;
}
