// Heaps: address-ordered block chains with 16-byte in-band headers, free-list
// allocation and merging on release. Heap 0 ("RAM") lives in the arena.
#pragma once

#include <cstdint>

// Allocation flags word: bits 0..5 the heap or pool id.
enum : std::uint32_t {
    HEAP_IDMASK = 0x3f,
    HEAP_TOP = 0x100,     // search from the top, place at the top end
    HEAP_LARGEST = 0x200, // take the largest free block
    HEAP_LARGEALIGN = 0x400,
};

// Block header flags beyond the allocation flags.
enum : std::uint16_t {
    HEAP_FREEBLOCK = 0x4000,
    HEAP_LOWSENTINEL = 0x8000,
    HEAP_HIGHSENTINEL = 0x8100,
};

constexpr std::int32_t HEAP_HEADERSIZE = 16;
constexpr std::int32_t HEAP_RECORDSIZE = 108;
constexpr std::int32_t HEAP_DEFAULTSIZE = 64000000;

std::int32_t HEAP_init(std::int32_t size);
std::int32_t HEAP_create(std::uint32_t id, const char* name, void* base, std::int32_t size,
                         std::int32_t alignment, std::int32_t largealignment, std::int32_t extra,
                         bool option1, bool option2, bool withlock);
bool HEAP_destroy(std::uint32_t id);
void* HEAP_allocate(const char* tag, std::int32_t size, std::int32_t alignment, std::int32_t offset,
                    std::uint32_t flags) noexcept;
void* HEAP_alloc(const char* tag, std::int32_t size, std::uint32_t flags) noexcept;
void* HEAP_allocsize(std::int32_t size) noexcept;
bool HEAP_free(void* p);
std::int32_t HEAP_blocksize(const void* p);
std::int32_t HEAP_largestfree(std::uint32_t flags);
std::int32_t HEAP_totalfree(std::uint32_t flags);
void HEAP_shutdown();

// Slot management for pools that share another heap's record.
void HEAP_alias(std::uint32_t id, std::uint32_t fromid);
void HEAP_emptyslot(std::uint32_t id);
bool HEAP_exists(std::uint32_t flags);
// Flags word stored in the header of a block in use (its pool id in bits
// 0..5), or 0 for null or a pointer that is not a block in use.
std::uint32_t HEAP_blockflags(const void* p);
// Frees every block in use of heap flags & 0x3f whose header carries heap id
// id, lowest address first.
void HEAP_freeid(std::uint32_t flags, std::uint32_t id);
// Number of blocks on the free list of heap flags & 0x3f.
std::int32_t HEAP_freecount(std::uint32_t flags);

// Debug cross-check of the free index: while on, every allocation and free
// also walks the block chain and counts each disagreement in placement,
// totals or index shape. Switching it resets the count.
void HEAP_setcrosscheck(bool on);
std::int32_t HEAP_crosscheckfailures();

// Pass-through mode sends every allocation to malloc with a side header, so
// that valgrind and the sanitizers see single blocks; no block has an Addr32.
// Chosen while no heap exists; the default comes from the build option
// HOCKEY_MEM_PASSTHROUGH.
void HEAP_setpassthrough(bool on);
bool HEAP_passthrough();
