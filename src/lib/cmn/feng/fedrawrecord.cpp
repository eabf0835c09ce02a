/*
 * Gives out draw records from a global list of blocks, which grows by a block when none has room
 * and shrinks when a block becomes entirely free. Each block tracks its records with a bit mask
 * and a free count that must change together. A record is identified purely by its address, so
 * release first looks for the block that contains it and ignores addresses that match no record in
 * use. The list is shared by all callers and has no lock.
 */
#include "lib/cmn/feng/fedrawrecord.h"

#include "lib/cmn/feng/fengine.h"
#include "lib/cmn/feng/feobject.h"
#include "lib/cmn/feng/fepackage.h"
#include "lib/cmn/feng/fequadbatch.h"
#include "lib/cmn/feng/fetypes.h"
#include "lib/cmn/render_zqgl/texture.h"

#include <cstddef>

namespace {

FEList g_blocks;

// Compares addresses without reading through the record, so any handle value can be tested. The
// index is written only on success.
FEDrawRecordBlock* block_of(const FEDrawRecord* record, int* index) {
    for (FENode* n = g_blocks.head; n; n = n->next) {
        auto* block = static_cast<FEDrawRecordBlock*>(n);
        const int i = block->IndexOf(record);
        if (i >= 0 && block->InUse(std::uint32_t(i))) {
            *index = i;
            return block;
        }
    }
    return nullptr;
}

} // namespace

// The area points at the block's own array, so a block must stay at the address where it was
// built.
FEDrawRecordBlock::FEDrawRecordBlock() : area(records_), areaSize(sizeof records_) {
    static_assert(sizeof(FEDrawRecord) * kRecords <= 0xFFFF, "offsets are 16-bit");
    for (std::uint32_t i = 0; i < kRecords; ++i)
        offsets[i] = std::uint16_t(i * sizeof(FEDrawRecord));
}

int FEDrawRecordBlock::IndexOf(const FEDrawRecord* record) const {
    const auto* at = reinterpret_cast<const unsigned char*>(record);
    const auto* start = reinterpret_cast<const unsigned char*>(area);
    if (at < start || at >= start + areaSize)
        return -1;
    const std::size_t offset = std::size_t(at - start);
    // The offset must match a record's start exactly; an address in the middle of a record gives
    // -1.
    for (std::uint32_t i = 0; i < kRecords; ++i)
        if (offsets[i] == offset)
            return int(i);
    return -1;
}

FEDrawRecord* FEDRAW_AllocRecord() {
    FEDrawRecordBlock* block = nullptr;
    // The first block with room wins, so older blocks fill up before a new one is added.
    for (FENode* n = g_blocks.head; n && !block; n = n->next)
        if (static_cast<FEDrawRecordBlock*>(n)->freeCount > 0)
            block = static_cast<FEDrawRecordBlock*>(n);
    if (!block) {
        block = new FEDrawRecordBlock;
        if (!block)
            return nullptr;
        g_blocks.AddTail(block);
    }
    for (std::uint32_t i = 0; i < FEDrawRecordBlock::kRecords; ++i)
        if (!block->InUse(i)) {
            // The mask has one bit per record in 32-bit words: record 70 is bit 6 of word 2. The
            // lowest clear bit is taken.
            block->inUse[i / 32] |= 1u << (i % 32);
            --block->freeCount;
            auto* record = reinterpret_cast<FEDrawRecord*>(
                reinterpret_cast<unsigned char*>(block->area) + block->offsets[i]);
            *record = FEDrawRecord{};
            return record;
        }
    return nullptr;
}

void FEDRAW_ReleaseRecord(FEDrawRecord* record, const CFEQuadBatch* batch) {
    int index = -1;
    FEDrawRecordBlock* block = block_of(record, &index);
    if (!block)
        return;
    if (batch && batch->texture) {
        ZQGL::TAR* current = batch->texture->GetTAR();
        if (record->tar != current) {
            record->texture = batch->texture;
            record->tar = current;
        }
    }
    block->inUse[index / 32] &= ~(1u << (index % 32));
    // The last record to come back takes its block with it, so the record pointer must not be used
    // after this call. The block leaves the list before it is deleted, or the list would keep a
    // dangling link.
    if (++block->freeCount == FEDrawRecordBlock::kRecords) {
        g_blocks.Remove(block);
        delete block;
    }
}

// Handles held by objects are not cleared here, so they must not be used as records afterwards.
void FEDRAW_ReleaseAllRecords() {
    g_blocks.DeleteAll();
}

void FEDRAW_ReleaseObjectRecords(const FEngine& engine, const CFEQuadBatch* batch) {
    if (g_blocks.count == 0)
        return;
    struct Visitor : FEObjectVisitor {
        const CFEQuadBatch* batch;
        bool Visit(FEObject* object) override {
            if ((object->type == FE_Image || object->type == FE_CBVImage ||
                 object->type == FE_SimpleImage) &&
                object->resourceHandle2 != 0) {
                auto* record = reinterpret_cast<FEDrawRecord*>(object->resourceHandle2);
                int index = -1;
                // The handle is checked before release because only a record in use may be given
                // back; any other value stays in the object untouched.
                if (block_of(record, &index)) {
                    FEDRAW_ReleaseRecord(record, batch);
                    // Clearing the handle keeps a later pass from releasing a record that may by
                    // then belong to another object.
                    object->resourceHandle2 = 0;
                }
            }
            return true;
        }
    } visitor;
    visitor.batch = batch;
    engine.ForEachObject(visitor);
}

std::uint32_t FEDRAW_BlockCount() {
    return g_blocks.count;
}
