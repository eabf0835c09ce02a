/*
 * Serves property blocks from slots of one exact size. Each size in use has a SizePool in pools_,
 * holding SlotChunks of 32 slots and a four-byte bitmap where a set bit marks a taken slot. Alloc
 * finds or makes the pool and the chunk, then claims the lowest clear bit. Free gets no size, so
 * it looks for the chunk whose address range holds the block, and deletes chunks and pools that
 * fall empty.
 */
#include "lib/cmn/feng/fepool.h"

namespace {

struct SlotChunk : FENode {
    explicit SlotChunk(std::uint32_t size)
        : slotSize(static_cast<std::uint16_t>(size)),
          data(static_cast<std::uint8_t*>(FENG_ALLOC(32 * std::size_t(size)))) {}
    ~SlotChunk() override { FENG_Free(data); }
    std::uint16_t slotSize;
    std::uint16_t used = 0;
    std::uint8_t bits[4] = {};
    std::uint8_t* data;
};

struct SizePool : FENode {
    FEList chunks;
    std::uint32_t slotSize = 0;
};

} // namespace

// Null for 0 and for sizes that do not fit the chunk's 16-bit slotSize.
void* FESlotPool::Alloc(std::uint32_t size) noexcept {
    if (size == 0 || size > 0xFFFF)
        return nullptr;
    SizePool* pool = nullptr;
    for (FENode* n = pools_.head; n && !pool; n = n->next)
        if (static_cast<SizePool*>(n)->slotSize == size)
            pool = static_cast<SizePool*>(n);
    if (!pool) {
        pool = new SizePool;
        pool->slotSize = size;
        pools_.AddAfter(nullptr, pool);
    }
    SlotChunk* chunk = nullptr;
    for (FENode* n = pool->chunks.head; n && !chunk; n = n->next)
        if (static_cast<SlotChunk*>(n)->used != 32)
            chunk = static_cast<SlotChunk*>(n);
    if (!chunk) {
        chunk = new SlotChunk(size);
        pool->chunks.AddAfter(nullptr, chunk);
    }
    // used != 32 promises a clear bit, so neither scan needs a bound. Byte 1, bit 2 is slot 10, at
    // data + 10 * size.
    int byte = 0;
    while (chunk->bits[byte] == 0xFF)
        ++byte;
    int bit = 0;
    while (chunk->bits[byte] & (1u << bit))
        ++bit;
    chunk->bits[byte] = static_cast<std::uint8_t>(chunk->bits[byte] | (1u << bit));
    ++chunk->used;
    return chunk->data + std::size_t(byte * 8 + bit) * size;
}

void FESlotPool::Free(void* block) {
    if (!block)
        return;
    auto* p = static_cast<std::uint8_t*>(block);
    for (FENode* n = pools_.head; n; n = n->next) {
        auto* pool = static_cast<SizePool*>(n);
        for (FENode* c = pool->chunks.head; c; c = c->next) {
            auto* chunk = static_cast<SlotChunk*>(c);
            if (p < chunk->data || p >= chunk->data + 32 * std::size_t(chunk->slotSize))
                continue;
            const std::size_t index = std::size_t(p - chunk->data) / chunk->slotSize;
            chunk->bits[index / 8] =
                static_cast<std::uint8_t>(chunk->bits[index / 8] & ~(1u << (index % 8)));
            if (--chunk->used == 0) {
                pool->chunks.Remove(chunk);
                delete chunk;
            }
            if (pool->chunks.count == 0) {
                pools_.Remove(pool);
                delete pool;
            }
            // pool and chunk may be gone by now, so the walk must not go on.
            return;
        }
    }
}

std::uint32_t FESlotPool::ChunkCount(std::uint32_t size) const {
    for (FENode* n = pools_.head; n; n = n->next)
        if (static_cast<SizePool*>(n)->slotSize == size)
            return static_cast<SizePool*>(n)->chunks.count;
    return 0;
}

FESlotPool& FENG_SlotPool() {
    static FESlotPool pool;
    return pool;
}
