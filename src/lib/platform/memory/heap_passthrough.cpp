/*
 * Serves heap calls from malloc while still keeping per-heap accounts. A slot, picked by the low
 * six bits of the id or flags, points to a heap record, and several slots may share one. allocate
 * puts a Side header in front of the data and enters the pointer in g_live, which release and the
 * queries consult before they read any header. init has to come first, because it makes g_live and
 * allocate inserts into it unchecked.
 */
#include "lib/platform/memory/heap_passthrough.h"

#include "lib/platform/memory/heap.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace passheap {
namespace {

// One slot for each value of HEAP_IDMASK (0..63), so a masked id is always in range.
constexpr int kSlots = 64;
constexpr std::uint16_t kMarkUsed = 0x424D;

struct Heap {
    const char* name;
    std::int64_t capacity; // bytes the heap was given
    // Headers and alignment padding are not counted.
    std::int64_t used;     // bytes asked by the blocks in use
};

// Right in front of the caller's data.
struct Side {
    void* raw; // what malloc returned
    Heap* heap;
    std::int32_t size;
    // The low six bits keep the id asked for, which differs from the heap's own when the slot is
    // an alias.
    std::uint16_t flags;
    std::uint16_t mark;
    std::uint64_t reserved;
};
static_assert(sizeof(Side) == 32);

Heap g_heaps[kSlots];
Heap* g_slots[kSlots];
// Recursive because init calls create with the lock held.
std::recursive_mutex g_mutex;
std::unordered_set<const void*>* g_live;

Side* side(const void* p) {
    return static_cast<Side*>(const_cast<void*>(p)) - 1;
}

// Looks the pointer up by value, so a foreign pointer is turned down without reading the memory in
// front of it.
bool live(const void* p) {
    return p && g_live && g_live->count(p);
}

// Needs a live block and the lock held. The header lies inside the malloc block, so free comes
// last.
void freeblock(const void* p) {
    Side* s = side(p);
    s->heap->used -= s->size;
    s->mark = 0;
    g_live->erase(p);
    std::free(s->raw);
}

// Frees the blocks that match, lowest address first.
template <class Pred> void freewhere(Pred pred) {
    if (!g_live)
        return;
    // Collected first, because freeblock erases from the set being walked, and sorted because the
    // set has no order.
    std::vector<const void*> doomed;
    for (const void* p : *g_live) {
        if (pred(side(p)))
            doomed.push_back(p);
    }
    std::sort(doomed.begin(), doomed.end());
    for (const void* p : doomed)
        freeblock(p);
}

} // namespace

std::int32_t init(std::int32_t size) {
    std::lock_guard lock(g_mutex);
    if (g_slots[0] || size <= 0)
        return 0;
    if (!g_live)
        g_live = new std::unordered_set<const void*>;
    return create(0, "RAM", size);
}

std::int32_t create(std::uint32_t id, const char* name, std::int32_t size) {
    std::lock_guard lock(g_mutex);
    id &= HEAP_IDMASK;
    if (g_slots[id] || size <= 0)
        return 0;
    g_heaps[id] = {name, size, 0};
    g_slots[id] = &g_heaps[id];
    return size;
}

// Also clears the slots that alias this record. Given an aliased id it destroys the shared heap;
// emptyslot drops just the alias.
bool destroy(std::uint32_t id) {
    std::lock_guard lock(g_mutex);
    Heap* h = g_slots[id & HEAP_IDMASK];
    if (!h)
        return false;
    freewhere([h](const Side* s) { return s->heap == h; });
    for (Heap*& slot : g_slots) {
        if (slot == h)
            slot = nullptr;
    }
    return true;
}

void* allocate(std::int32_t size, std::int32_t alignment, std::int32_t offset,
               std::uint32_t flags) noexcept {
    std::lock_guard lock(g_mutex);
    Heap* h = g_slots[flags & HEAP_IDMASK];
    if (!h || size < 0 || alignment < 0 || (alignment & (alignment - 1)) || offset % 4 != 0)
        return nullptr;
    const std::int64_t a = std::max<std::int64_t>(alignment                   ? alignment
                                                  : (flags & HEAP_LARGEALIGN) ? 128
                                                                              : 16,
                                                  16);
    const std::int64_t need = std::max<std::int64_t>(size, 8);
    if (h->used + size > h->capacity)
        return nullptr;
    void* raw = std::malloc(static_cast<std::size_t>(sizeof(Side) + a + need));
    if (!raw)
        return nullptr;
    const std::int64_t start = reinterpret_cast<std::int64_t>(raw) + sizeof(Side);
    // Aligns p + offset, not p. With start 4144, a 16 and offset 4, the sum rounds up to 4160 and
    // p is 4156. The shift stays below a, which the malloc size allows for.
    const std::int64_t d = ((start + offset + a - 1) & ~(a - 1)) - offset;
    void* p = reinterpret_cast<void*>(d);
    *side(p) = {
        raw,       h,
        size,      static_cast<std::uint16_t>(flags & ~std::uint32_t{HEAP_FREEBLOCK | 0x8000}),
        kMarkUsed, 0};
    h->used += size;
    g_live->insert(p);
    return p;
}

bool release(void* p) {
    std::lock_guard lock(g_mutex);
    // A block whose id slot has been emptied is refused, even though it is still live.
    if (!live(p) || !g_slots[side(p)->flags & HEAP_IDMASK])
        return false;
    freeblock(p);
    return true;
}

std::int32_t blocksize(const void* p) {
    std::lock_guard lock(g_mutex);
    return live(p) ? side(p)->size : 0;
}

std::uint32_t blockflags(const void* p) {
    std::lock_guard lock(g_mutex);
    return live(p) ? side(p)->flags : 0;
}

// There is no fragmentation here, so all that remains counts as one free block; totalfree and
// freecount build on that.
std::int32_t largestfree(std::uint32_t flags) {
    std::lock_guard lock(g_mutex);
    const Heap* h = g_slots[flags & HEAP_IDMASK];
    return h ? static_cast<std::int32_t>(h->capacity - h->used) : 0;
}

std::int32_t totalfree(std::uint32_t flags) {
    return largestfree(flags);
}

std::int32_t freecount(std::uint32_t flags) {
    return largestfree(flags) > 0 ? 1 : 0;
}

void freeid(std::uint32_t flags, std::uint32_t id) {
    std::lock_guard lock(g_mutex);
    const Heap* h = g_slots[flags & HEAP_IDMASK];
    if (h)
        freewhere(
            [h, id](const Side* s) { return s->heap == h && (s->flags & HEAP_IDMASK) == id; });
}

void shutdown() {
    std::lock_guard lock(g_mutex);
    // Has to run before g_live is deleted, since the set is the one list of blocks.
    freewhere([](const Side*) { return true; });
    delete g_live;
    g_live = nullptr;
    for (int i = 0; i < kSlots; ++i) {
        g_slots[i] = nullptr;
        g_heaps[i] = {};
    }
}

void alias(std::uint32_t id, std::uint32_t fromid) {
    std::lock_guard lock(g_mutex);
    g_slots[id & HEAP_IDMASK] = g_slots[fromid & HEAP_IDMASK];
}

void emptyslot(std::uint32_t id) {
    std::lock_guard lock(g_mutex);
    g_slots[id & HEAP_IDMASK] = nullptr;
}

bool exists(std::uint32_t flags) {
    std::lock_guard lock(g_mutex);
    return g_slots[flags & HEAP_IDMASK] != nullptr;
}

} // namespace passheap
