#include "lib/platform/memory/heap.h"

#include "lib/platform/core/exitfunc.h"
#include "lib/platform/memory/arena.h"
#include "lib/platform/memory/heap_passthrough.h"
#include "lib/platform/threads/critsec.h"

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

// Lives in the first 8 data bytes of a free block.
struct FreeLinks {
    Addr32 nextfree;
    Addr32 prevfree;
};

// In the data of the LOW sentinel.
struct HeapRecord {
    const char* name;
    Addr32 low;
    Addr32 high;
    // The free-list head: a header with mark "SB" and size 0x7FFFFFFF so that
    // every size search stops at it, then the first and last free block (the
    // head itself when the list is empty).
    BlockHeader freehead;
    FreeLinks freeends;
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
// Locks live outside the arena: one per heap id that asked for one.
CritSec g_locks[kSlots];

#ifdef HOCKEY_MEM_PASSTHROUGH
bool g_passthrough = true;
#else
bool g_passthrough = false;
#endif
bool g_anyheap = false; // a heap was created in the current mode

inline BlockHeader* hdr(Addr32 a) {
    return reinterpret_cast<BlockHeader*>(ARENA_base() + a);
}
inline FreeLinks* links(Addr32 a) {
    return reinterpret_cast<FreeLinks*>(ARENA_base() + a + HEAP_HEADERSIZE);
}
inline Addr32 headof(HeapRecord* r) {
    return ARENA_toaddr(&r->freehead);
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

struct Locked {
    HeapRecord* r;
    HEAP_INTERNAL explicit Locked(HeapRecord* rec) : r(rec) {
        if (r->haslock)
            CRITSEC_enter(&g_locks[r->lock]);
    }
    HEAP_INTERNAL ~Locked() {
        if (r->haslock)
            CRITSEC_leave(&g_locks[r->lock]);
    }
};

// Header of the heap's first block, right after the record.
HEAP_INTERNAL Addr32 firstblock(const HeapRecord* r) {
    return fromreal(alignup(real(r->low) + kFirstBlock + r->extra, r->largealignment) -
                    HEAP_HEADERSIZE);
}

HEAP_INTERNAL void unlink(Addr32 b) {
    FreeLinks* l = links(b);
    links(l->prevfree)->nextfree = l->nextfree;
    links(l->nextfree)->prevfree = l->prevfree;
}

// Puts b on the free list, sized to reach its successor in the chain.
HEAP_INTERNAL void insertfree(HeapRecord* r, Addr32 b) {
    BlockHeader* h = hdr(b);
    h->size = static_cast<std::int32_t>(h->next - b);
    h->flags |= HEAP_FREEBLOCK;
    h->mark = kMarkFree;
    const Addr32 head = headof(r);
    const Addr32 first = r->freeends.nextfree;
    const Addr32 last = r->freeends.prevfree;
    Addr32 before; // b goes in front of this node
    if (first == head) {
        before = head;
    } else if (b > first + (last - first) / 2) {
        Addr32 n = last;
        while (n != head && n > b)
            n = links(n)->prevfree;
        before = links(n)->nextfree;
    } else {
        Addr32 n = first;
        while (n != head && n < b)
            n = links(n)->nextfree;
        before = n;
    }
    const Addr32 after = links(before)->prevfree;
    links(b)->nextfree = before;
    links(b)->prevfree = after;
    links(after)->nextfree = b;
    links(before)->prevfree = b;
}

// The heap whose block chain holds header b, or null when b is not a header of
// a block in use of a live heap.
// The heap whose range holds the header in front of p (the lowest slot wins,
// so a pool heap carved out of heap 0 is found through heap 0), or null.
HEAP_INTERNAL HeapRecord* outerheap(const void* p) {
    if (!p || !ARENA_contains(p))
        return nullptr;
    const Addr32 data = ARENA_toaddr(p);
    if (data < HEAP_HEADERSIZE || (data & 3) != 0)
        return nullptr;
    const Addr32 b = data - HEAP_HEADERSIZE;
    for (HeapRecord* r : g_slots) {
        if (r && b > r->low && b < r->high)
            return r;
    }
    return nullptr;
}

// The heap of the block in use whose data is p, or null when p is not one.
// Called under the lock of outerheap(p): a carved heap's blocks lie inside a
// block of heap 0, which heap 0 does not touch while it is in use.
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
    HeapRecord* outer = outerheap(p);
    if (!outer)
        return fallback;
    Locked lock(outer);
    HeapRecord* r = blockheap(p);
    if (!r)
        return fallback;
    if (r == outer)
        return fn(r);
    Locked inner(r);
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
    *hdr(low) = {kMarkSentinel, static_cast<std::uint16_t>(id | HEAP_LOWSENTINEL), HEAP_RECORDSIZE,
                 fa, 0};
    auto* r = reinterpret_cast<HeapRecord*>(ARENA_base() + low + HEAP_HEADERSIZE);
    std::memset(static_cast<void*>(r), 0, sizeof(HeapRecord));
    r->name = name;
    r->low = low;
    r->high = ha;
    r->freehead = {kMarkSentinel, 0, 0x7FFFFFFF, 0, 0};
    r->freeends = {headof(r), headof(r)};
    r->alignment = alignment;
    r->largealignment = largealignment;
    r->extra = extra;
    r->flags = id | (option1 ? 0x2000u : 0u) | (option2 ? 0x1000u : 0u);
    r->haslock = withlock;
    r->lock = id;
    r->size = size;
    if (withlock)
        CRITSEC_init(&g_locks[id]);
    *hdr(fa) = {kMarkOff, static_cast<std::uint16_t>(id), 0, ha, low};
    *hdr(ha) = {kMarkSentinel, static_cast<std::uint16_t>(id | HEAP_HIGHSENTINEL), 0, 0, fa};
    insertfree(r, fa);
    HEAP_POISON(base, static_cast<std::size_t>(size));
    g_slots[id] = r;
    g_anyheap = true;
    return hdr(fa)->size;
}

HEAP_INTERNAL void* allocate(HeapRecord* r, std::int32_t size, std::int32_t alignment,
                             std::int32_t offset, std::uint32_t flags) {
    Locked lock(r);
    std::int64_t a =
        alignment ? alignment : ((flags & HEAP_LARGEALIGN) ? r->largealignment : r->alignment);
    a = std::max<std::int64_t>(a, 4);
    const std::int64_t m = a - 1;
    const std::int64_t need = std::max<std::int64_t>(std::int64_t{size} + r->extra, kMinData);
    const std::int64_t total = need + m + HEAP_HEADERSIZE;
    const bool top = flags & HEAP_TOP;
    const Addr32 head = headof(r);

    Addr32 f = 0;
    Addr32 n = top ? r->freeends.prevfree : r->freeends.nextfree;
    if (flags & HEAP_LARGEST) {
        std::int64_t best = std::max<std::int64_t>(total - 1, 0);
        for (; n != head; n = top ? links(n)->prevfree : links(n)->nextfree) {
            if (hdr(n)->size - HEAP_HEADERSIZE > best) {
                best = hdr(n)->size - HEAP_HEADERSIZE;
                f = n;
            }
        }
    } else {
        while (n != head && hdr(n)->size < total)
            n = top ? links(n)->prevfree : links(n)->nextfree;
        if (n != head)
            f = n;
    }
    if (!f)
        return nullptr;

    unlink(f);
    BlockHeader* fh = hdr(f);
    fh->flags &= ~HEAP_FREEBLOCK;
    fh->mark = kMarkOff;
    const std::int64_t fsize = fh->size;
    const Addr32 fnext = fh->next;
    const Addr32 fprev = fh->prev;
    const std::int64_t freal = real(f);

    std::int64_t d;
    if (top)
        d = aligndown(freal + fsize - need + offset, a) - offset;
    else
        d = alignup(freal + HEAP_HEADERSIZE + offset, a) - offset;
    const Addr32 b = fromreal(d - HEAP_HEADERSIZE);

    Addr32 bprev = fprev;
    Addr32 bnext = fnext;
    Addr32 rest = 0;
    if (fsize - total > r->alignment - 1 + kSplitSlack) {
        if (top) {
            bprev = f;
            rest = f;
        } else {
            rest = fromreal(alignup(d + need, r->alignment));
            bnext = rest;
        }
    }
    BlockHeader* bh = hdr(b);
    *bh = {kMarkUsed,
           static_cast<std::uint16_t>(flags & ~std::uint32_t{HEAP_FREEBLOCK | HEAP_LOWSENTINEL}),
           size, bnext, bprev};
    hdr(bprev)->next = b;
    hdr(fnext)->prev = b;
    if (rest && !top) {
        *hdr(rest) = {kMarkOff, static_cast<std::uint16_t>(r->flags & HEAP_IDMASK), 0, fnext, b};
        hdr(fnext)->prev = rest;
    }
    if (rest)
        insertfree(r, rest);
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
    bh->mark = kMarkOff;

    if (hdr(prev)->flags & HEAP_FREEBLOCK) {
        unlink(prev);
        hdr(prev)->mark = kMarkOff;
        start = prev;
        prev = hdr(prev)->prev;
    }
    if (hdr(next)->flags & HEAP_FREEBLOCK) {
        unlink(next);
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
    insertfree(r, start);
    HEAP_POISON(ARENA_base() + start, next - start);
    return true;
}

HEAP_INTERNAL void destroy(std::uint32_t id) {
    HeapRecord* r = g_slots[id];
    for (HeapRecord*& slot : g_slots) {
        if (slot == r)
            slot = nullptr;
    }
    if (r->haslock)
        CRITSEC_delete(&g_locks[r->lock]);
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
                    std::uint32_t flags) {
    if (g_passthrough)
        return passheap::allocate(size, alignment, offset, flags);
    HeapRecord* r = g_slots[flags & HEAP_IDMASK];
    // Headers are 32-bit words, so the data must stay on a multiple of 4.
    if (!r || size < 0 || alignment < 0 || (alignment && !pow2(alignment)) || offset % 4 != 0)
        return nullptr;
    return allocate(r, size, alignment, offset, flags);
}

void* HEAP_alloc(const char* tag, std::int32_t size, std::uint32_t flags) {
    return HEAP_allocate(tag, size, 0, 0, flags);
}

void* HEAP_allocsize(std::int32_t size) {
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
    std::int32_t best = 0;
    for (Addr32 n = r->freeends.nextfree; n != headof(r); n = links(n)->nextfree) {
        const std::int32_t size = hdr(n)->size; // no reference into poisoned bytes
        if (size > best)
            best = size;
    }
    return best;
}

HEAP_INTERNAL std::int32_t HEAP_totalfree(std::uint32_t flags) {
    if (g_passthrough)
        return passheap::totalfree(flags);
    HeapRecord* r = g_slots[flags & HEAP_IDMASK];
    if (!r)
        return 0;
    Locked lock(r);
    std::int32_t total = 0;
    for (Addr32 n = r->freeends.nextfree; n != headof(r); n = links(n)->nextfree)
        total += hdr(n)->size - HEAP_HEADERSIZE;
    return total;
}

HEAP_INTERNAL std::int32_t HEAP_freecount(std::uint32_t flags) {
    if (g_passthrough)
        return passheap::freecount(flags);
    HeapRecord* r = g_slots[flags & HEAP_IDMASK];
    if (!r)
        return 0;
    Locked lock(r);
    std::int32_t count = 0;
    for (Addr32 n = r->freeends.nextfree; n != headof(r); n = links(n)->nextfree)
        ++count;
    return count;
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
}

void HEAP_emptyslot(std::uint32_t id) {
    if (g_passthrough)
        return passheap::emptyslot(id);
    g_slots[id & HEAP_IDMASK] = nullptr;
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
