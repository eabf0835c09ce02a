/*
 * Hands out zeroed memory from one caller-supplied block and turns addresses into references and
 * back. A reference packs a segment number above SNDREF_SEGMENT_SHIFT and a byte offset below it:
 * segment 0 is the block, measured from its start, and the higher segments name ranges outside it.
 * SNDHEAP_init must succeed before allocation or block references work; the segment table is
 * independent of it and outlives SNDHEAP_close. Nothing here takes a lock, so callers that share
 * the heap between threads must serialise their calls.
 */
#include "lib/sound/sndheap.h"

#include <cstring>

namespace {

std::uint8_t* gBlock = nullptr;

SndHeapHeader* header() {
    return reinterpret_cast<SndHeapHeader*>(gBlock);
}

// Descriptor i (0 = lowest address) sits i + 1 places below the table end.
SndHeapDescriptor* descriptor(std::uint32_t i) {
    return reinterpret_cast<SndHeapDescriptor*>(gBlock + header()->table) - (i + 1);
}

} // namespace

// The size limit keeps the offset of each byte in the block expressible in a reference. An earlier
// heap is dropped even when the new block is refused.
bool SNDHEAP_init(void* block, std::uint32_t size) {
    gBlock = nullptr;
    if (!block || size > SNDREF_OFFSET_MASK)
        return false;
    auto* bytes = static_cast<std::uint8_t*>(block);
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(bytes);
    // The address is rounded, not the offset, so allocations are 16-aligned even when the block is
    // not. With the 24-byte header, a block at 0x1008 gives base 24 and one at 0x1000 gives base
    // 32.
    const std::uintptr_t base = (start + sizeof(SndHeapHeader) + 15) & ~std::uintptr_t(15);
    const std::uintptr_t end = (start + size) & ~std::uintptr_t(7);
    if (size < sizeof(SndHeapHeader) || base > end)
        return false;
    std::memset(block, 0, size);
    gBlock = bytes;
    SndHeapHeader* h = header();
    h->base = std::uint32_t(base - start);
    h->table = std::uint32_t(end - start);
    h->size = size;
    h->free_bytes = std::uint32_t(end - base);
    h->low_water = h->free_bytes;
    h->descriptors = 0;
    return true;
}

void SNDHEAP_close() {
    gBlock = nullptr;
}

void* SNDHEAP_alloc(std::uint32_t size) noexcept {
    if (!gBlock || size == 0 || size > SNDREF_OFFSET_MASK)
        return nullptr;
    SndHeapHeader* h = header();
    const std::uint32_t want = (size + 15) & ~15u;
    // The table grows by one descriptor; it must stay clear of the last block.
    const std::uint32_t area = h->table - h->base;
    // Descriptors are in address order, so the last one ends the used part of the area.
    const std::uint32_t used_end = h->descriptors ? descriptor(h->descriptors - 1)->offset +
                                                        descriptor(h->descriptors - 1)->size
                                                  : 0;
    const std::uint64_t table_bytes = std::uint64_t(h->descriptors + 1) * sizeof(SndHeapDescriptor);
    if (table_bytes + used_end > area)
        return nullptr;
    const std::uint32_t limit = area - std::uint32_t(table_bytes);
    std::uint32_t at = 0, slot = h->descriptors;
    std::uint32_t prev_end = 0;
    bool found = false;
    for (std::uint32_t i = 0; i < h->descriptors; ++i) {
        const SndHeapDescriptor* d = descriptor(i);
        // First fit: the gap between the previous block's end and this block's start is taken if
        // it is large enough. With blocks at 0 and 64 of 32 bytes each, a 32-byte request lands at
        // 32 and takes slot 1.
        if (d->offset - prev_end >= want) {
            at = prev_end;
            slot = i;
            found = true;
            break;
        }
        prev_end = d->offset + d->size;
    }
    if (!found) {
        if (limit < used_end || limit - used_end < want)
            return nullptr;
        at = used_end;
    }
    // Open a place for the new descriptor: the ones above slot move one down.
    for (std::uint32_t i = h->descriptors; i > slot; --i)
        *descriptor(i) = *descriptor(i - 1);
    *descriptor(slot) = SndHeapDescriptor{at, want};
    ++h->descriptors;
    // A 20-byte request costs 32 bytes plus its 8-byte descriptor. The count adds up scattered
    // gaps, so a request smaller than free_bytes can still fail.
    h->free_bytes -= want + sizeof(SndHeapDescriptor);
    if (h->free_bytes < h->low_water)
        h->low_water = h->free_bytes;
    void* p = gBlock + h->base + at;
    // Reused gaps still hold their former contents, so the clearing has to happen at each
    // allocation.
    std::memset(p, 0, want);
    return p;
}

void SNDHEAP_free(void* p) {
    if (!gBlock || !p)
        return;
    SndHeapHeader* h = header();
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(p);
    if (bytes < gBlock + h->base || bytes >= gBlock + h->table)
        return;
    // Descriptors count from the allocation base, while references count from the block start; the
    // two offsets must not be mixed.
    const std::uint32_t offset = std::uint32_t(bytes - (gBlock + h->base));
    for (std::uint32_t i = 0; i < h->descriptors; ++i) {
        if (descriptor(i)->offset != offset)
            continue;
        h->free_bytes += descriptor(i)->size + sizeof(SndHeapDescriptor);
        // Closing the hole in the table keeps the address order that allocation relies on.
        for (std::uint32_t j = i; j + 1 < h->descriptors; ++j)
            *descriptor(j) = *descriptor(j + 1);
        --h->descriptors;
        return;
    }
}

const SndHeapHeader* SNDHEAP_header() {
    return gBlock ? header() : nullptr;
}

SndRef SNDHEAP_ref(const void* p) {
    if (!gBlock || !p)
        return SNDREF_NULL;
    const auto* bytes = static_cast<const std::uint8_t*>(p);
    if (bytes < gBlock + header()->base || bytes >= gBlock + header()->size)
        return SNDREF_NULL;
    return SndRef(bytes - gBlock);
}

// Checks only that the reference starts inside the block; SNDREF_bytes also checks a length.
void* SNDHEAP_ptr(SndRef ref) {
    if (!gBlock || ref == SNDREF_NULL || (ref >> SNDREF_SEGMENT_SHIFT) != 0 ||
        ref >= header()->size)
        return nullptr;
    return gBlock + ref;
}

namespace {

// A null base marks a free entry, and entry 0 stays unused because segment 0 means the block.
struct Segment {
    const std::uint8_t* base;
    std::uint32_t size;
};
Segment gSegments[SNDSEG_COUNT];

} // namespace

int SNDSEG_add(const void* base, std::uint32_t size) {
    if (!base || size > SNDREF_OFFSET_MASK)
        return 0;
    for (int s = 1; s < SNDSEG_COUNT; ++s)
        if (!gSegments[s].base) {
            gSegments[s] = Segment{static_cast<const std::uint8_t*>(base), size};
            return s;
        }
    return 0;
}

// References already handed out follow the move, since they hold only number and offset. The size
// is kept, so the new place must hold as many bytes as the old.
void SNDSEG_move(int segment, const void* base) {
    if (segment > 0 && segment < SNDSEG_COUNT && gSegments[segment].base)
        gSegments[segment].base = static_cast<const std::uint8_t*>(base);
}

// The number is free for the next SNDSEG_add, after which old references would resolve into the
// new range.
void SNDSEG_remove(int segment) {
    if (segment > 0 && segment < SNDSEG_COUNT)
        gSegments[segment] = Segment{};
}

void SNDSEG_clear() {
    for (Segment& s : gSegments)
        s = Segment{};
}

// Neither the segment's existence nor its size is checked here; that happens when the reference is
// resolved.
SndRef SNDSEG_ref(int segment, std::uint32_t offset) {
    if (segment <= 0 || segment >= SNDSEG_COUNT || offset > SNDREF_OFFSET_MASK)
        return SNDREF_NULL;
    return (SndRef(segment) << SNDREF_SEGMENT_SHIFT) | offset;
}

const std::uint8_t* SNDREF_bytes(SndRef ref, std::uint32_t bytes) {
    const int segment = int(ref >> SNDREF_SEGMENT_SHIFT);
    const std::uint32_t offset = ref & SNDREF_OFFSET_MASK;
    if (ref == SNDREF_NULL)
        return nullptr;
    if (segment == 0) {
        if (!gBlock || offset >= header()->size || bytes > header()->size - offset)
            return nullptr;
        return gBlock + offset;
    }
    const Segment& s = gSegments[segment];
    // Testing the offset first keeps the subtraction from wrapping. In a segment of 100 bytes,
    // offset 90 allows 10 bytes but not 11.
    if (!s.base || offset > s.size || bytes > s.size - offset)
        return nullptr;
    return s.base + offset;
}

std::uint32_t SNDREF_left(SndRef ref) {
    const int segment = int(ref >> SNDREF_SEGMENT_SHIFT);
    const std::uint32_t offset = ref & SNDREF_OFFSET_MASK;
    const std::uint32_t size =
        segment == 0 ? (gBlock ? header()->size : 0) : gSegments[segment].size;
    if (ref == SNDREF_NULL || (segment != 0 && !gSegments[segment].base) || offset > size)
        return 0;
    return size - offset;
}

std::uint8_t* SNDREF_write(SndRef ref, std::uint32_t bytes) {
    return const_cast<std::uint8_t*>(SNDREF_bytes(ref, bytes));
}

// The block is tried first, then the segments in ascending order, so overlapping ranges resolve to
// the lowest number. The block's own start address is not matched as a block reference.
SndRef SNDREF_of(const void* p) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    if (!b)
        return SNDREF_NULL;
    if (gBlock && b > gBlock && b < gBlock + header()->size)
        return SndRef(b - gBlock);
    for (int s = 1; s < SNDSEG_COUNT; ++s) {
        const Segment& g = gSegments[s];
        if (g.base && b >= g.base && b < g.base + g.size)
            return SNDSEG_ref(s, std::uint32_t(b - g.base));
    }
    return SNDREF_NULL;
}
