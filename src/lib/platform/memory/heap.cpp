#include "lib/platform/memory/heap.h"

#include "lib/platform/core/exitfunc.h"
#include "lib/platform/memory/arena.h"
#include "lib/platform/memory/freeindex.h"
#include "lib/platform/memory/heap_passthrough.h"
#include "lib/platform/memory/heaplock.h"

#include <algorithm>
#include <cstring>

#ifdef HOCKEY_ASAN
#include <sanitizer/asan_interface.h>
// The heap itself reads and writes headers and free links that stay poisoned
// for everybody else.
#define HEAP_INTERNAL __attribute__((no_sanitize_address))
#define HEAP_POISON(p, n) __asan_poison_memory_region((p), (n))
#define HEAP_UNPOISON(p, n) __asan_unpoison_memory_region((p), (n))
#else
#define HEAP_INTERNAL
#define HEAP_POISON(p, n) ((void)(p), (void)(n))
#define HEAP_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

enum : std::uint16_t {
    kMarkUsed = 0x424D,     // "MB"
    kMarkFree = 0x4246,     // "FB"
    kMarkOff = 0x424F,      // "OB": taken off the free list or merged away
    kMarkSentinel = 0x4253, // "SB"
};

constexpr int kSlots = 64;
// Room above the record before the first block: keeps the documented layout.
constexpr std::int64_t kFirstBlock = 172;
constexpr std::int64_t kHighFromEnd = 48;
constexpr std::int64_t kSplitSlack = 48;
constexpr std::int64_t kMinData = 8;

struct BlockHeader {
    std::uint16_t mark;
    std::uint16_t flags; // allocation flags; HEAP_FREEBLOCK while on the free list
    std::int32_t size;   // in use: size asked; free: distance to the next header
    Addr32 next;         // next block in address order, 0 in the HIGH sentinel
    Addr32 prev;         // previous block in address order, 0 in the LOW sentinel
};
static_assert(sizeof(BlockHeader) == HEAP_HEADERSIZE);

// In the data of the LOW sentinel.
struct HeapRecord {
    const char* name;
    Addr32 low;
    Addr32 high;
    // Kept for the record's layout: a header with mark "SB" and size
    // 0x7FFFFFFF, the old free-list head. The free blocks are in g_free.
    BlockHeader freehead;
    std::uint32_t reserved[2];
    std::int32_t alignment;      // default, a power of two
    std::int32_t largealignment; // for HEAP_LARGEALIGN, a power of two
    std::int32_t extra;          // bytes reserved per block
    std::uint32_t flags;         // heap id and option bits
    std::uint8_t haslock;
    std::uint32_t lock;  // index of the heap's lock in g_locks
    Addr32 runtimeblock; // arena block that holds heap 0, 0 for the others
    std::int32_t size;   // bytes from the LOW sentinel to the end of the heap
};
static_assert(sizeof(HeapRecord) <= HEAP_RECORDSIZE);

HeapRecord* g_slots[kSlots];
// Locks and free indexes live outside the arena, by the id that created the
// heap (aliased slots share them with the heap).
HeapLock g_locks[kSlots];
FreeIndex g_free[kSlots];
// The distinct live heaps, smallest range first, rebuilt whenever a slot
// changes: the first that holds an address is the innermost.
HeapRecord* g_byrange[kSlots];
int g_heapcount = 0;
bool g_crosscheck = false;
std::int32_t g_crossfailures = 0;

#ifdef HOCKEY_MEM_PASSTHROUGH
bool g_passthrough = true;
#else
bool g_passthrough = false;
#endif
bool g_anyheap = false; // a heap was created in the current mode

inline BlockHeader* hdr(Addr32 a) {
    return reinterpret_cast<BlockHeader*>(ARENA_base() + a);
}
HEAP_INTERNAL inline FreeIndex& freeof(const HeapRecord* r) {
    return g_free[r->lock];
}
inline std::int64_t real(Addr32 a) {
    return reinterpret_cast<std::int64_t>(ARENA_base() + a);
}
inline Addr32 fromreal(std::int64_t p) {
    return static_cast<Addr32>(p - reinterpret_cast<std::int64_t>(ARENA_base()));
}
inline std::int64_t alignup(std::int64_t v, std::int64_t a) {
    return (v + a - 1) & ~(a - 1);
}
inline std::int64_t aligndown(std::int64_t v, std::int64_t a) {
    return v & ~(a - 1);
}
inline bool pow2(std::int64_t v) {
    return v > 0 && (v & (v - 1)) == 0;
}

// Holds a heap's lock for a scope. Heap operations start no thread, so a
// process that has one thread when the scope begins keeps it to the end.
struct Locked {
    HeapLock* lock = nullptr;
    HEAP_INTERNAL explicit Locked(const HeapRecord* r) {
        if (r->haslock && !HEAP_onethread()) {
            lock = &g_locks[r->lock];
            lock->lock();
        }
    }
    HEAP_INTERNAL ~Locked() {
        if (lock)
            lock->unlock();
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// Header of the heap's first block, right after the record.
HEAP_INTERNAL Addr32 firstblock(const HeapRecord* r) {
    return fromreal(alignup(real(r->low) + kFirstBlock + r->extra, r->largealignment) -
                    HEAP_HEADERSIZE);
}

// Puts b on the free list, sized to reach its successor in the chain. A merge
// or a split names the free block that b replaces (no other free block lies
// between the two), whose entry keeps its place in the index.
HEAP_INTERNAL void insertfree(HeapRecord* r, Addr32 b, Addr32 replaces = 0) {
    BlockHeader* h = hdr(b);
    h->size = static_cast<std::int32_t>(h->next - b);
    h->flags |= HEAP_FREEBLOCK;
    h->mark = kMarkFree;
    if (replaces)
        freeof(r).update(replaces, b, h->size);
    else
        freeof(r).insert(b, h->size);
}

// The placement the heap has always made, found by walking the block chain:
// the debug cross-check of the free index.
HEAP_INTERNAL Addr32 walkfit(const HeapRecord* r, std::int64_t total, std::uint32_t flags) {
    const bool top = flags & HEAP_TOP;
    Addr32 f = 0;
    std::int64_t best = std::max<std::int64_t>(total - 1, 0);
    for (Addr32 n = hdr(r->low)->next; n != r->high; n = hdr(n)->next) {
        const BlockHeader* h = hdr(n);
        if (!(h->flags & HEAP_FREEBLOCK) || h->mark != kMarkFree)
            continue;
        if (flags & HEAP_LARGEST) {
            // Ties go to the first block met in the search's direction.
            const std::int64_t room = h->size - HEAP_HEADERSIZE;
            if (top ? room >= best && room > std::max<std::int64_t>(total - 1, 0) : room > best) {
                best = room;
                f = n;
            }
        } else if (h->size >= total) {
            f = n;
            if (!top)
                break;
        }
    }
    return f;
}

HEAP_INTERNAL void crosscheck(const HeapRecord* r, Addr32 found, std::int64_t total,
                              std::uint32_t flags) {
    std::int32_t count = 0;
    std::int64_t bytes = 0;
    for (Addr32 n = hdr(r->low)->next; n != r->high; n = hdr(n)->next) {
        if (hdr(n)->flags & HEAP_FREEBLOCK) {
            ++count;
            bytes += hdr(n)->size;
        }
    }
    const FreeIndex& index = freeof(r);
    if (walkfit(r, total, flags) != found || count != index.count() || bytes != index.bytes() ||
        !index.valid())
        ++g_crossfailures;
}

// The innermost heap whose range holds the header in front of p, or null. A
// pool heap carved out of a block of heap 0 lies inside that block, which
// heap 0 leaves alone while it is in use: only the pool's lock guards the
// headers there.
HEAP_INTERNAL HeapRecord* innerheap(const void* p) {
    if (!p || !ARENA_contains(p))
        return nullptr;
    const Addr32 data = ARENA_toaddr(p);
    if (data < HEAP_HEADERSIZE || (data & 3) != 0)
        return nullptr;
    const Addr32 b = data - HEAP_HEADERSIZE;
    for (int i = 0; i < g_heapcount; ++i) {
        HeapRecord* r = g_byrange[i];
        if (b > r->low && b < r->high)
            return r;
    }
    return nullptr;
}

HEAP_INTERNAL void slotschanged() {
    g_heapcount = 0;
    for (HeapRecord* r : g_slots) {
        if (r && std::find(g_byrange, g_byrange + g_heapcount, r) == g_byrange + g_heapcount)
            g_byrange[g_heapcount++] = r;
    }
    std::sort(g_byrange, g_byrange + g_heapcount,
              [](const HeapRecord* a, const HeapRecord* b)
                  HEAP_INTERNAL { return a->high - a->low < b->high - b->low; });
}

// The heap of the block in use whose data is p, or null when p is not one.
// Called under the lock of innerheap(p).
HEAP_INTERNAL HeapRecord* blockheap(const void* p) {
    const Addr32 b = ARENA_toaddr(p) - HEAP_HEADERSIZE;
    const BlockHeader* h = hdr(b);
    HeapRecord* r = g_slots[h->flags & HEAP_IDMASK];
    if (!r || h->mark != kMarkUsed || b <= r->low || b >= r->high)
        return nullptr;
    // A stray "MB" in user data is not a header unless the chain agrees.
    if (h->next <= b || h->next > r->high || h->prev < r->low || h->prev >= b ||
        hdr(h->next)->prev != b || hdr(h->prev)->next != b)
        return nullptr;
    return r;
}

// Runs fn(record, header) on the block in use whose data is p, under the
// locks that guard it; fallback when p is not such a block.
template <class Fn, class T> HEAP_INTERNAL T withblock(const void* p, T fallback, Fn fn) {
    HeapRecord* inner = innerheap(p);
    if (!inner)
        return fallback;
    Locked lock(inner);
    HeapRecord* r = blockheap(p);
    if (r != inner)
        return fallback;
    return fn(r);
}

HEAP_INTERNAL std::int32_t create(std::uint32_t id, const char* name, void* base, std::int32_t size,
                                  std::int32_t alignment, std::int32_t largealignment,
                                  std::int32_t extra, bool option1, bool option2, bool withlock) {
    id &= HEAP_IDMASK;
    if (g_slots[id] || !base || size <= 0 || extra < 0 || !pow2(alignment) ||
        !pow2(largealignment) || reinterpret_cast<std::uintptr_t>(base) % 8 != 0 ||
        !ARENA_committed(base, static_cast<std::size_t>(size)))
        return 0;
    // Headers hold 32-bit words.
    alignment = std::max(alignment, 4);
    largealignment = std::max(largealignment, 4);
    const std::int64_t start = reinterpret_cast<std::int64_t>(base);
    const std::int64_t f = alignup(start + kFirstBlock + extra, largealignment) - HEAP_HEADERSIZE;
    const std::int64_t high = start + size - extra - kHighFromEnd;
    if (high - f < HEAP_HEADERSIZE + kMinData)
        return 0;

    const Addr32 low = ARENA_toaddr(base);
    const Addr32 fa = fromreal(f);
    const Addr32 ha = fromreal(high);
    if (!g_free[id].reset(low, static_cast<std::uint32_t>(size)))
        return 0;
    *hdr(low) = {kMarkSentinel, static_cast<std::uint16_t>(id | HEAP_LOWSENTINEL), HEAP_RECORDSIZE,
                 fa, 0};
    auto* r = reinterpret_cast<HeapRecord*>(ARENA_base() + low + HEAP_HEADERSIZE);
    std::memset(static_cast<void*>(r), 0, sizeof(HeapRecord));
    r->name = name;
    r->low = low;
    r->high = ha;
    r->freehead = {kMarkSentinel, 0, 0x7FFFFFFF, 0, 0};
    r->alignment = alignment;
    r->largealignment = largealignment;
    r->extra = extra;
    r->flags = id | (option1 ? 0x2000u : 0u) | (option2 ? 0x1000u : 0u);
    r->haslock = withlock;
    r->lock = id;
    r->size = size;
    *hdr(fa) = {kMarkOff, static_cast<std::uint16_t>(id), 0, ha, low};
    *hdr(ha) = {kMarkSentinel, static_cast<std::uint16_t>(id | HEAP_HIGHSENTINEL), 0, 0, fa};
    insertfree(r, fa);
    HEAP_POISON(base, static_cast<std::size_t>(size));
    g_slots[id] = r;
    slotschanged();
    g_anyheap = true;
    return hdr(fa)->size;
}

HEAP_INTERNAL void* allocate(HeapRecord* r, std::int32_t size, std::int32_t alignment,
                             std::int32_t offset, std::uint32_t flags) noexcept {
    Locked lock(r);
    std::int64_t a =
        alignment ? alignment : ((flags & HEAP_LARGEALIGN) ? r->largealignment : r->alignment);
    a = std::max<std::int64_t>(a, 4);
    const std::int64_t m = a - 1;
    const std::int64_t need = std::max<std::int64_t>(std::int64_t{size} + r->extra, kMinData);
    const std::int64_t total = need + m + HEAP_HEADERSIZE;
    const bool top = flags & HEAP_TOP;
    FreeIndex& index = freeof(r);

    Addr32 f = 0;
    if (flags & HEAP_LARGEST) {
        // The first of the largest blocks in the search's direction, when it
        // has more room than the request.
        const std::int32_t largest = index.largest();
        if (largest - HEAP_HEADERSIZE > std::max<std::int64_t>(total - 1, 0))
            f = index.fit(largest, top);
    } else {
        f = index.fit(total, top);
    }
    if (g_crosscheck)
        crosscheck(r, f, total, flags);
    if (!f)
        return nullptr;

    // F's size and successor come from the index, and a block placed where F
    // begins keeps F's predecessor: F's header is not read (on a heap with
    // many free blocks it is mostly not in the cache).
    const std::int64_t fsize = index.sizeat(f);
    const Addr32 fnext = f + static_cast<Addr32>(fsize);
    const std::int64_t freal = real(f);

    std::int64_t d;
    if (top)
        d = aligndown(freal + fsize - need + offset, a) - offset;
    else
        d = alignup(freal + HEAP_HEADERSIZE + offset, a) - offset;
    const Addr32 b = fromreal(d - HEAP_HEADERSIZE);

    Addr32 bnext = fnext;
    Addr32 rest = 0;
    if (fsize - total > r->alignment - 1 + kSplitSlack) {
        if (top) {
            rest = f;
        } else {
            rest = fromreal(alignup(d + need, r->alignment));
            bnext = rest;
        }
    }
    BlockHeader* bh = hdr(b);
    if (b != f) {
        BlockHeader* fh = hdr(f);
        fh->flags &= ~HEAP_FREEBLOCK;
        fh->mark = kMarkOff;
        // At the top F stays below B as the rest.
        const Addr32 bprev = rest == f ? f : fh->prev;
        bh->prev = bprev;
        hdr(bprev)->next = b;
    }
    bh->mark = kMarkUsed;
    bh->flags =
        static_cast<std::uint16_t>(flags & ~std::uint32_t{HEAP_FREEBLOCK | HEAP_LOWSENTINEL});
    bh->size = size;
    bh->next = bnext;
    if (rest && !top) {
        *hdr(rest) = {kMarkOff, static_cast<std::uint16_t>(r->flags & HEAP_IDMASK), 0, fnext, b};
        hdr(fnext)->prev = rest;
    } else if (b != f) {
        hdr(fnext)->prev = b;
    }
    if (rest)
        insertfree(r, rest, f);
    else
        freeof(r).erase(f);
    HEAP_UNPOISON(reinterpret_cast<void*>(d), static_cast<std::size_t>(size));
    return reinterpret_cast<void*>(d);
}

HEAP_INTERNAL bool release(HeapRecord* r, void* p) {
    const Addr32 b = ARENA_toaddr(p) - HEAP_HEADERSIZE;
    BlockHeader* bh = hdr(b);
    const std::uint16_t bflags = bh->flags;
    Addr32 start = b;
    Addr32 prev = bh->prev;
    Addr32 next = bh->next;
    const Addr32 end = next; // the freed block's own bytes end here
    bh->mark = kMarkOff;

    Addr32 reuse = 0; // the merged neighbour whose index entry the block takes
    Addr32 drop = 0;  // the second one, when both merge
    if (hdr(prev)->flags & HEAP_FREEBLOCK) {
        reuse = prev;
        hdr(prev)->mark = kMarkOff;
        start = prev;
        prev = hdr(prev)->prev;
    }
    if (hdr(next)->flags & HEAP_FREEBLOCK) {
        (reuse ? drop : reuse) = next;
        hdr(next)->mark = kMarkOff;
        next = hdr(next)->next;
    }
    BlockHeader* ph = hdr(prev);
    if (!(ph->flags & HEAP_FREEBLOCK)) {
        // Reclaim the alignment gap behind the block in front. Behind the LOW
        // sentinel the gap goes back to where the first block began; left to
        // the sentinel, aligned blocks at the bottom would creep upwards.
        Addr32 lowest;
        if (ph->flags & HEAP_LOWSENTINEL) {
            lowest = firstblock(r);
        } else {
            const std::int64_t need =
                std::max<std::int64_t>(std::int64_t{ph->size} + r->extra, kMinData);
            lowest = fromreal(alignup(real(prev) + HEAP_HEADERSIZE + need, r->alignment));
        }
        if (lowest < start)
            start = lowest;
    }
    BlockHeader* sh = hdr(start);
    sh->flags = static_cast<std::uint16_t>(bflags & ~HEAP_FREEBLOCK);
    sh->next = next;
    sh->prev = prev;
    hdr(prev)->next = start;
    hdr(next)->prev = start;
    if (drop)
        freeof(r).erase(drop);
    insertfree(r, start, reuse);
    // Only the user bytes were ever unpoisoned: the merged neighbours and the
    // gaps stay poisoned, so poisoning the whole merged run (megabytes in a
    // mostly free heap) on every free would only cost time.
    HEAP_POISON(ARENA_base() + b, end - b);
    if (g_crosscheck)
        crosscheck(r, freeof(r).fit(1, false), 1, 0);
    return true;
}

HEAP_INTERNAL void destroy(std::uint32_t id) {
    HeapRecord* r = g_slots[id];
    for (HeapRecord*& slot : g_slots) {
        if (slot == r)
            slot = nullptr;
    }
    slotschanged();
    g_free[r->lock].clear();
    HEAP_UNPOISON(ARENA_base() + r->low, static_cast<std::size_t>(r->size));
    std::memset(static_cast<void*>(r), 0, sizeof(HeapRecord));
}

} // namespace

HEAP_INTERNAL std::int32_t HEAP_init(std::int32_t size) {
    EXITFUNC_add(HEAP_shutdown);
    if (g_passthrough) {
        const std::int32_t free = passheap::init(size);
        g_anyheap = g_anyheap || free;
        return free;
    }
    if (g_slots[0] || size <= 0)
        return 0;
    void* block = ARENA_take(static_cast<std::size_t>(size));
    if (!block)
        return 0;
    const std::int32_t free = create(0, "RAM", block, size, 16, 128, 0, false, false, true);
    if (!free) {
        ARENA_give(block, static_cast<std::size_t>(size));
        return 0;
    }
    g_slots[0]->runtimeblock = ARENA_toaddr(block);
    return free;
}

std::int32_t HEAP_create(std::uint32_t id, const char* name, void* base, std::int32_t size,
                         std::int32_t alignment, std::int32_t largealignment, std::int32_t extra,
                         bool option1, bool option2, bool withlock) {
    if (g_passthrough)
        return passheap::create(id, name, size);
    return create(id, name, base, size, alignment, largealignment, extra, option1, option2,
                  withlock);
}

bool HEAP_destroy(std::uint32_t id) {
    if (g_passthrough)
        return passheap::destroy(id);
    id &= HEAP_IDMASK;
    if (!g_slots[id])
        return false;
    destroy(id);
    return true;
}

void* HEAP_allocate(const char*, std::int32_t size, std::int32_t alignment, std::int32_t offset,
                    std::uint32_t flags) noexcept {
    if (g_passthrough)
        return passheap::allocate(size, alignment, offset, flags);
    HeapRecord* r = g_slots[flags & HEAP_IDMASK];
    // Headers are 32-bit words, so the data must stay on a multiple of 4.
    if (!r || size < 0 || alignment < 0 || (alignment && !pow2(alignment)) || offset % 4 != 0)
        return nullptr;
    return allocate(r, size, alignment, offset, flags);
}

void* HEAP_alloc(const char* tag, std::int32_t size, std::uint32_t flags) noexcept {
    return HEAP_allocate(tag, size, 0, 0, flags);
}

void* HEAP_allocsize(std::int32_t size) noexcept {
    return HEAP_allocate(nullptr, size, 0, 0, 0);
}

HEAP_INTERNAL bool HEAP_free(void* p) {
    if (!p)
        return true;
    if (g_passthrough)
        return passheap::release(p);
    return withblock(p, false, [p](HeapRecord* r) HEAP_INTERNAL { return release(r, p); });
}

HEAP_INTERNAL std::int32_t HEAP_blocksize(const void* p) {
    if (g_passthrough)
        return passheap::blocksize(p);
    return withblock(p, std::int32_t{0}, [p](HeapRecord*) HEAP_INTERNAL {
        return hdr(ARENA_toaddr(p) - HEAP_HEADERSIZE)->size;
    });
}

HEAP_INTERNAL std::uint32_t HEAP_blockflags(const void* p) {
    if (g_passthrough)
        return passheap::blockflags(p);
    return withblock(p, std::uint32_t{0}, [p](HeapRecord*) HEAP_INTERNAL {
        return std::uint32_t{hdr(ARENA_toaddr(p) - HEAP_HEADERSIZE)->flags};
    });
}

HEAP_INTERNAL std::int32_t HEAP_largestfree(std::uint32_t flags) {
    if (g_passthrough)
        return passheap::largestfree(flags);
    HeapRecord* r = g_slots[flags & HEAP_IDMASK];
    if (!r)
        return 0;
    Locked lock(r);
    return freeof(r).largest();
}

HEAP_INTERNAL std::int32_t HEAP_totalfree(std::uint32_t flags) {
    if (g_passthrough)
        return passheap::totalfree(flags);
    HeapRecord* r = g_slots[flags & HEAP_IDMASK];
    if (!r)
        return 0;
    Locked lock(r);
    const FreeIndex& index = freeof(r);
    return static_cast<std::int32_t>(index.bytes() - std::int64_t{HEAP_HEADERSIZE} * index.count());
}

HEAP_INTERNAL std::int32_t HEAP_freecount(std::uint32_t flags) {
    if (g_passthrough)
        return passheap::freecount(flags);
    HeapRecord* r = g_slots[flags & HEAP_IDMASK];
    if (!r)
        return 0;
    Locked lock(r);
    return freeof(r).count();
}

HEAP_INTERNAL void HEAP_freeid(std::uint32_t flags, std::uint32_t id) {
    if (g_passthrough)
        return passheap::freeid(flags, id);
    HeapRecord* r = g_slots[flags & HEAP_IDMASK];
    if (!r)
        return;
    Locked lock(r);
    Addr32 n = hdr(r->low)->next;
    while (n != r->high) {
        BlockHeader* h = hdr(n);
        Addr32 after = h->next;
        if (h->flags < HEAP_FREEBLOCK && (h->flags & HEAP_IDMASK) == id) {
            // The free neighbour above merges away; the block after it does not.
            if (hdr(after)->flags & HEAP_FREEBLOCK)
                after = hdr(after)->next;
            release(r, ARENA_base() + n + HEAP_HEADERSIZE);
        }
        n = after;
    }
}

HEAP_INTERNAL void HEAP_shutdown() {
    if (g_passthrough) {
        passheap::shutdown();
        g_anyheap = false;
        return;
    }
    for (int id = 1; id < kSlots; ++id) {
        for (int lower = 0; lower < id; ++lower) {
            if (g_slots[id] && g_slots[id] == g_slots[lower])
                g_slots[id] = nullptr;
        }
    }
    for (int id = kSlots - 1; id >= 0; --id) {
        HeapRecord* r = g_slots[id];
        if (!r)
            continue;
        const Addr32 block = r->runtimeblock;
        const std::int32_t size = r->size;
        destroy(static_cast<std::uint32_t>(id));
        if (block)
            ARENA_give(ARENA_toptr(block), static_cast<std::size_t>(size));
    }
    g_anyheap = false;
}

void HEAP_alias(std::uint32_t id, std::uint32_t fromid) {
    if (g_passthrough)
        return passheap::alias(id, fromid);
    g_slots[id & HEAP_IDMASK] = g_slots[fromid & HEAP_IDMASK];
    slotschanged();
}

void HEAP_emptyslot(std::uint32_t id) {
    if (g_passthrough)
        return passheap::emptyslot(id);
    g_slots[id & HEAP_IDMASK] = nullptr;
    slotschanged();
}

bool HEAP_exists(std::uint32_t flags) {
    if (g_passthrough)
        return passheap::exists(flags);
    return g_slots[flags & HEAP_IDMASK] != nullptr;
}

void HEAP_setpassthrough(bool on) {
    if (!g_anyheap)
        g_passthrough = on;
}

bool HEAP_passthrough() {
    return g_passthrough;
}

void HEAP_setcrosscheck(bool on) {
    g_crosscheck = on;
    g_crossfailures = 0;
}

std::int32_t HEAP_crosscheckfailures() {
    return g_crossfailures;
}
