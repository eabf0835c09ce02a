// Fixed-size object pools for the records made and dropped every frame
// (scripts, responses, keys) and the pool of property blocks keyed by size.
#pragma once

#include "lib/cmn/feng/felist.h"

#include <cstdint>

// T is an FENode with a Clear() that drops what it owns and re-initialises
// it. Objects live as long as their chunk; Free clears and parks them.
template <typename T, std::uint32_t N> class ObjectPool {
public:
    ObjectPool() = default;
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    T* Alloc() {
        Chunk* chunk = nullptr;
        for (FENode* n = chunks_.head; n; n = n->next) {
            if (static_cast<Chunk*>(n)->free.count) {
                chunk = static_cast<Chunk*>(n);
                break;
            }
        }
        if (!chunk) {
            chunk = new Chunk;
            chunks_.AddAfter(nullptr, chunk);
        }
        T* object = static_cast<T*>(chunk->free.PopHead());
        ++chunk->used;
        object->Clear();
        return object;
    }

    void Free(T* object) {
        if (!object)
            return;
        for (FENode* n = chunks_.head; n; n = n->next) {
            auto* chunk = static_cast<Chunk*>(n);
            if (object < chunk->objects || object >= chunk->objects + N)
                continue;
            object->Clear();
            chunk->free.AddTail(object);
            if (--chunk->used == 0) {
                chunks_.Remove(chunk);
                delete chunk;
            }
            return;
        }
    }

    std::uint32_t ChunkCount() const { return chunks_.count; }

private:
    struct Chunk : FENode {
        Chunk() {
            for (std::uint32_t i = 0; i < N; ++i)
                free.AddTail(&objects[i]);
        }
        ~Chunk() override {
            // The objects are members: unlink them instead of deleting them.
            while (free.PopHead()) {
            }
        }
        T objects[N];
        FEList free;
        std::uint32_t used = 0;
    };

    FEList chunks_;
};

// Property blocks by size: chunks of 32 slots with an occupancy bit set.
class FESlotPool {
public:
    FESlotPool() = default;
    FESlotPool(const FESlotPool&) = delete;
    FESlotPool& operator=(const FESlotPool&) = delete;

    void* Alloc(std::uint32_t size) noexcept;
    void Free(void* block);
    std::uint32_t SizePoolCount() const { return pools_.count; }
    // Chunks of the size pool for `size`, 0 when it has none.
    std::uint32_t ChunkCount(std::uint32_t size) const;

private:
    FEList pools_;
};

// The pool of the engine's property blocks.
FESlotPool& FENG_SlotPool();
