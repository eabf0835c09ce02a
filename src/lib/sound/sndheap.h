// The library's one-block allocator: a header at the block start, a table of
// descriptors {offset from the allocation base, size} at the block end growing
// downwards and kept in address order; sizes round up to 16 bytes.
#pragma once

#include "lib/sound/snd.h"

#include <cstdint>

struct SndHeapHeader {
    std::uint32_t base;        // offset of the allocation area from the block start (16-aligned)
    std::uint32_t table;       // offset of the descriptor table's end (the block end, 8-aligned)
    std::uint32_t size;        // block size in bytes
    std::uint32_t free_bytes;  // still free, descriptors counted as used
    std::uint32_t low_water;   // the lowest value free_bytes has had
    std::uint32_t descriptors; // number of descriptors
};

struct SndHeapDescriptor {
    std::uint32_t offset; // from the allocation base
    std::uint32_t size;   // multiple of 16
};

// Clears the block and puts the allocator on it; false when it is too small for the header.
bool SNDHEAP_init(void* block, std::uint32_t size);
void SNDHEAP_close();
// Null when nothing fits or the heap is closed; the memory is zeroed.
void* SNDHEAP_alloc(std::uint32_t size) noexcept;
// Ignores null and addresses that no descriptor names.
void SNDHEAP_free(void* p);
const SndHeapHeader* SNDHEAP_header();

// Block references (segment 0).
SndRef SNDHEAP_ref(const void* p);
void* SNDHEAP_ptr(SndRef ref);
template <class T> T* SNDHEAP_get(SndRef ref) {
    return static_cast<T*>(SNDHEAP_ptr(ref));
}

// Further segments: byte ranges outside the block (registered banks) that
// references may point into. Segment 0 is the block.
constexpr int SNDSEG_COUNT = 64;
// The segment now naming base (1..15), or 0 when every segment is taken.
int SNDSEG_add(const void* base, std::uint32_t size);
void SNDSEG_move(int segment, const void* base);
void SNDSEG_remove(int segment);
void SNDSEG_clear();
SndRef SNDSEG_ref(int segment, std::uint32_t offset);
// The address of bytes bytes at ref, or null when they do not lie inside its segment.
const std::uint8_t* SNDREF_bytes(SndRef ref, std::uint32_t bytes);
// The same bytes for writing (segments name memory their owners lent writable).
std::uint8_t* SNDREF_write(SndRef ref, std::uint32_t bytes);
// The reference of an address inside the block or a segment, or null.
SndRef SNDREF_of(const void* p);
// Bytes from ref to its segment's end (0 for null or an empty segment).
std::uint32_t SNDREF_left(SndRef ref);
