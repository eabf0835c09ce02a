/*
 * Turns field descriptions into the sorted and merged lists that a snapshot walk copies, and
 * converts between object pointers and handles. Registration filters, sorts and then merges, and
 * merging relies on the sort. Conversions go through one installed resolver, by default the one
 * that answers from the kind table filled by FIELDTABLE_SetHandleKind.
 */
#include "lib/platform/core/fieldtable.h"

namespace {

HandleKind s_kinds[FIELD_KINDS] = {};
CFieldKindResolver s_default;
IFieldHandleResolver* s_resolver = &s_default;

// Only the low byte selects the kind, so the width and pointer bits may stay in: 0x1080D finds
// kind 13. A type that is no handle gives null.
const HandleKind* Kind(std::uint32_t type) {
    const std::uint32_t kind = type & 0xFF;
    return FIELD_IsHandle(kind) ? &s_kinds[kind] : nullptr;
}

} // namespace

// The table must not point into reg->full, which is cleared before the table is read.
void FIELDTABLE_Register(FieldTableReg* reg, const FieldDesc* table, int count) {
    if (!reg)
        return;
    if (!table)
        count = 0;
    // Empty blocks (a record with nothing before or after a handle) add nothing.
    reg->full.clear();
    for (int i = 0; i < count; ++i)
        if (table[i].size != 0 || FIELD_IsHandle(table[i].type))
            reg->full.push_back(table[i]);
    // Bidirectional bubble sort by offset: equal offsets keep their order.
    std::vector<FieldDesc>& f = reg->full;
    std::size_t lo = 0, hi = f.size();
    bool swapped = hi > 1;
    while (swapped && lo + 1 < hi) {
        swapped = false;
        // The forward pass carries the largest offset to the end and the backward pass the
        // smallest to the front, so the open range shrinks at both sides until a round swaps
        // nothing.
        for (std::size_t i = lo; i + 1 < hi; ++i)
            if (f[i].offset > f[i + 1].offset) {
                std::swap(f[i], f[i + 1]);
                swapped = true;
            }
        --hi;
        for (std::size_t i = hi; i-- > lo + 1;)
            if (f[i - 1].offset > f[i].offset) {
                std::swap(f[i - 1], f[i]);
                swapped = true;
            }
        ++lo;
    }
    // Neighbours that touch, share a mask and are plain bytes move as one
    // block. Flags stay apart: a load must bring each back to 0 or 1.
    reg->compact.clear();
    auto plain = [](std::uint32_t type) {
        return !FIELD_IsHandle(type) && (type & 0xFF) != FIELD_BOOL;
    };
    for (const FieldDesc& d : f) {
        if (!reg->compact.empty()) {
            FieldDesc& last = reg->compact.back();
            // With equal masks, 4 bytes at offset 0 and 8 bytes at 4 become one block of 12; a
            // field at 12 would join it, one at 16 starts anew because the gap must not be copied.
            if (last.mask == d.mask && plain(last.type) && plain(d.type) &&
                last.offset + last.size == d.offset) {
                last.type = FIELD_BLOCK;
                last.size += d.size;
                continue;
            }
        }
        reg->compact.push_back(d);
    }
    // Places in earlier snapshots no longer fit the new list.
    reg->offsets[0] = reg->offsets[1] = reg->offsets[2] = -1;
}

void FIELDTABLE_Unregister(FieldTableReg* reg) {
    if (!reg)
        return;
    // The entries are kept: the walk list goes back to the unmerged fields, and only the snapshot
    // places are dropped.
    reg->compact = reg->full;
    reg->offsets[0] = reg->offsets[1] = reg->offsets[2] = -1;
}

void FIELDTABLE_RegisterBlock(FieldTableReg* reg, std::uint32_t mask, std::uint32_t size) {
    if (!reg)
        return;
    if (!reg->full.empty())
        FIELDTABLE_Unregister(reg);
    // A size of 0 is filtered out by the registration and leaves both lists empty.
    const FieldDesc whole{FIELD_BLOCK, mask, 0, size};
    FIELDTABLE_Register(reg, &whole, 1);
}

void FIELDTABLE_SetHandleKind(std::uint32_t kind, const HandleKind& info) {
    if (FIELD_IsHandle(kind & 0xFF))
        s_kinds[kind & 0xFF] = info;
}

// Needs only the count, so it also works for a kind without an object getter. A kind never set has
// count 0 and accepts -1 alone.
bool CFieldKindResolver::IsValidHandle(std::uint32_t kind, std::int32_t handle) {
    const HandleKind* k = Kind(kind);
    return k && (handle == -1 || (handle >= 0 && handle < k->count));
}

std::int32_t CFieldKindResolver::ToHandle(std::uint32_t kind, const void* object) {
    const HandleKind* k = Kind(kind);
    if (!k || !object || !k->object)
        return -1;
    // A linear search; an object listed twice gets its lowest handle.
    for (int h = 0; h < k->count; ++h)
        if (k->object(h) == object)
            return h;
    return -1;
}

void* CFieldKindResolver::ToPointer(std::uint32_t kind, std::int32_t handle) {
    const HandleKind* k = Kind(kind);
    if (!k || !k->object || handle < 0 || handle >= k->count)
        return nullptr;
    return k->object(handle);
}

void FIELDTABLE_SetHandleResolver(IFieldHandleResolver* resolver) {
    // The pointer is kept without ownership, so the resolver must outlive its use. It is never
    // null, which lets the functions below call through it unchecked.
    s_resolver = resolver ? resolver : &s_default;
}

IFieldHandleResolver* FIELDTABLE_GetHandleResolver() {
    return s_resolver;
}

bool FIELDTABLE_IsValidHandle(std::uint32_t kind, std::int32_t handle) {
    return s_resolver->IsValidHandle(kind, handle);
}

std::int32_t FIELDTABLE_ToHandle(std::uint32_t kind, const void* object) {
    return s_resolver->ToHandle(kind, object);
}

void* FIELDTABLE_ToPointer(std::uint32_t kind, std::int32_t handle) {
    return s_resolver->ToPointer(kind, handle);
}
