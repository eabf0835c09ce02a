/*
 * Routes tagged allocations to heaps by pool. The first use sets up heap 0 and a process-wide pool
 * stack; after that each allocation ORs the stack's top word into its flags, and the id in the low
 * bits picks the heap slot. MEM_init adds the pool table, without which MEM_createpool and
 * MEM_releasepool do nothing, and MEM_setuppools and MEM_releasepools then work through it in
 * phases. The stack and the table are themselves blocks from the heaps, so their pointers must be
 * dropped whenever the heaps go.
 */
#include "lib/platform/memory/mem.h"

#include "lib/platform/memory/heap.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

namespace {

constexpr int kStackDepth = 8;

// Just the top word applies to an allocation. Setup fills the first of the 8 entries, so seven
// pushes fit before g_overflow starts to count.
struct PoolStack {
    std::uint32_t entries[kStackDepth]; // allocation flag words ORed into every allocation
    std::int32_t count;
};

std::atomic<bool> g_initialised{false};
std::mutex g_initmutex;
std::int32_t g_heapsize = HEAP_DEFAULTSIZE;
PoolStack* g_stack = nullptr;
// Pushes beyond the stack's depth, so that their pops stay balanced.
std::int32_t g_overflow = 0;
MemPoolTable* g_table = nullptr;

struct PoolSpec {
    std::uint32_t id;
    std::int32_t size; // own heap bytes, 0 to share heap 0
    // -1 makes MEM_createpool use 16; a pool that shares heap 0 ignores it.
    std::int32_t largealignment;
};

const char* const kNames[MP_COUNT] = {
    "MP_SYSTEM",   "MP_ANIMATION",     "MP_RENDERING", "MP_ZQGL",    "MP_MODELS",
    "MP_TEXTURES", "MP_GEOMLIB",       "MP_REPLAY",    "MP_MENUS",   "MP_AI",
    "MP_PHYSICS",  "MP_OVERLAYS",      "MP_COVERAGE",  "MP_SCRIPTS", "MP_AUDIO",
    "MP_AUDIO",    "MP_GAME_EXECUTOR", "MP_NETWORK",   nullptr,
};

const PoolSpec kPhase0[] = {{1, 0, -1}, {2, 0, -1}, {3, 0, -1}, {4, 0, -1},    {5, 0, -1},
                            {6, 0, -1}, {7, 0, -1}, {8, 0, -1}, {16, 8192, 4}, {17, 409600, 4}};
const PoolSpec kPhase1[] = {{11, 0, -1}, {15, 0, -1}};
// Pool 11 is in phase 1 as well; whichever phase comes second finds it set up and leaves it alone.
const PoolSpec kPhase2[] = {{9, 0, -1},  {11, 0, -1},     {13, 0, -1},
                            {14, 0, -1}, {10, 16384, 16}, {12, 20480, 4}};

// The words are ORed, not replaced: id bits in flags mix with those of the current pool, so 1
// under pool 2 selects slot 3.
void* allocate(const char* tag, std::size_t size, std::uint32_t flags) noexcept {
    MEM_ensureinit();
    // Checked before the cast, which would otherwise turn a huge size into a small or negative
    // one.
    if (size > INT32_MAX)
        return nullptr;
    return HEAP_alloc(tag, static_cast<std::int32_t>(size), flags | MEM_currentpool());
}

// Releasing null succeeds; a real pointer fails once heap 0 is gone.
bool release(void* p) {
    MEM_ensureinit();
    if (!p)
        return true;
    if (!HEAP_exists(0))
        return false;
    return HEAP_free(p);
}

// The stack lives in heap 0 and goes with it (at exit, or when a test shuts
// the heap down underneath us).
PoolStack* live_stack() {
    return g_stack && HEAP_exists(0) ? g_stack : nullptr;
}

} // namespace

// The acquire load pairs with the release store at the end, so a thread that sees true also sees
// the finished stack. The second check under the mutex stops two first callers from both setting
// up.
void MEM_ensureinit() {
    if (g_initialised.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(g_initmutex);
    if (g_initialised.load(std::memory_order_relaxed))
        return;
    HEAP_init(g_heapsize);
    // Goes straight to HEAP_alloc, because MEM_new would come back here and lock the mutex a
    // second time.
    g_stack = static_cast<PoolStack*>(HEAP_alloc("new", sizeof(PoolStack), 0));
    if (g_stack) {
        g_stack->count = 0;
        g_stack->entries[g_stack->count++] = 0;
    }
    g_initialised.store(true, std::memory_order_release);
}

bool MEM_init() {
    MEM_ensureinit();
    if (g_table)
        return true;
    // Word 0 makes the table come from heap 0 whatever pool was current. The entry stays pushed
    // until the pop in MEM_shutdown.
    MEM_pushpool(0);
    g_table = static_cast<MemPoolTable*>(MEM_new(sizeof(MemPoolTable)));
    if (!g_table)
        return false;
    std::memset(g_table, 0, sizeof(MemPoolTable));
    MEM_initpooltable();
    return true;
}

void MEM_initpooltable() {
    if (!g_table)
        return;
    // Marks every pool as down, then enters pool 0 as set up, so MEM_createpool leaves it alone.
    for (MemPoolEntry& e : g_table->entries)
        e.word &= ~MEM_SETUP;
    g_table->entries[MP_SYSTEM] = {MP_SYSTEM, nullptr, kNames[MP_SYSTEM], MEM_SETUP};
}

void MEM_shutdown() {
    // Matches the push in MEM_init.
    MEM_poppool();
    if (HEAP_exists(0)) {
        HEAP_free(g_stack);
        HEAP_free(g_table);
    }
    g_stack = nullptr;
    g_table = nullptr;
    g_overflow = 0;
    // The next use sets up again (the heap goes with the exit functions that
    // follow): a second start in one process gets a pool stack of its own.
    g_initialised.store(false, std::memory_order_release);
}

void MEM_setheapsize(std::int32_t size) {
    g_heapsize = size;
}

const MemPoolTable* MEM_pooltable() {
    return g_table;
}

namespace {
// Built on first call, so listeners can register during static initialisation in other source
// files.
std::vector<IMemResetListener*>& resetlisteners() {
    static std::vector<IMemResetListener*> listeners;
    return listeners;
}
} // namespace

void MEM_addresetlistener(IMemResetListener* listener) {
    auto& l = resetlisteners();
    if (listener && std::find(l.begin(), l.end(), listener) == l.end())
        l.push_back(listener);
}

void MEM_removeresetlistener(IMemResetListener* listener) {
    auto& l = resetlisteners();
    l.erase(std::remove(l.begin(), l.end(), listener), l.end());
}

void MEM_reset() {
    // A copy: a listener may remove itself.
    const std::vector<IMemResetListener*> listeners = resetlisteners();
    for (IMemResetListener* listener : listeners)
        listener->OnMemReset();
    // Locked after the listeners have run, since one that uses the allocator may need this mutex
    // in MEM_ensureinit. The stack and table pointers are then just cleared, as their storage went
    // with the heaps.
    std::lock_guard lock(g_initmutex);
    HEAP_shutdown();
    g_stack = nullptr;
    g_table = nullptr;
    g_overflow = 0;
    g_initialised.store(false, std::memory_order_release);
}

void MEM_pushpool(std::uint32_t flags) {
    MEM_ensureinit();
    PoolStack* stack = live_stack();
    if (!stack)
        return;
    // A push too many is counted but its flags are not applied, so the top word stays in force.
    // After two such pushes, the first two pops lower the count and the third removes an entry.
    if (stack->count == kStackDepth || g_overflow) {
        ++g_overflow;
        return;
    }
    stack->entries[stack->count++] = flags;
}

void MEM_poppool() {
    MEM_ensureinit();
    if (g_overflow) {
        --g_overflow;
        return;
    }
    PoolStack* stack = live_stack();
    if (stack && stack->count > 0)
        --stack->count;
}

std::uint32_t MEM_currentpool() {
    PoolStack* stack = live_stack();
    if (!stack || stack->count == 0)
        return 0;
    return stack->entries[stack->count - 1];
}

void* MEM_new(std::size_t size) noexcept {
    return allocate("new", size, 0);
}

void* MEM_newarray(std::size_t size) noexcept {
    return allocate("new[]", size, 0);
}

bool MEM_delete(void* p) {
    return release(p);
}

bool MEM_deletearray(void* p) {
    return release(p);
}

bool MEM_freebuffer(void* p) {
    return release(p);
}

void* MEM_placementnew(std::size_t, void* address) {
    return address;
}

void* MEM_alloc(const char* tag, std::size_t size, std::uint32_t flags) noexcept {
    return allocate(tag, size, flags);
}

void* MEM_allocfileline(std::size_t size, const char* path, int line,
                        std::uint32_t flags) noexcept {
    return allocate(MEM_filelinetag(path, line), size, flags);
}

// Keeps what follows the last slash or backslash: "a/b.cpp" and 12 give "b.cpp(12)". The buffer is
// static, so the text lasts until the next call.
const char* MEM_filelinetag(const char* path, int line) {
    static char tag[272];
    const char* name = path ? path : "";
    for (const char* c = name; *c; ++c) {
        if (*c == '/' || *c == '\\')
            name = c + 1;
    }
    std::snprintf(tag, sizeof tag, "%s(%d)", name, line);
    return tag;
}

// Sets up a pool once; a second call for the same id changes nothing until MEM_releasepool. Size 0
// makes the id an alias of heap 0, and another size carves a block from the current pool's heap
// and builds a heap of its own inside it.
void MEM_createpool(std::uint32_t id, std::int32_t size, const char* name, std::uint32_t flags,
                    std::int32_t largealignment) {
    MEM_ensureinit();
    if (!g_table || id >= MP_COUNT || size < 0)
        return;
    MemPoolEntry& e = g_table->entries[id];
    if (e.word & MEM_SETUP)
        return;
    void* block = nullptr;
    std::uint32_t word = MEM_SETUP;
    if (size == 0) {
        HEAP_alias(id, 0);
    } else {
        block = HEAP_alloc(name, size, flags | HEAP_LARGEALIGN | MEM_currentpool());
        if (!block)
            return; // heap 0 is full: the pool stays down and its allocations fail
        const std::int32_t free =
            HEAP_create(id, name, block, size, 4, largealignment == -1 ? 16 : largealignment, 0,
                        false, false, false);
        if (!free) {
            HEAP_free(block);
            return;
        }
        // The lowest bit of the free size gives way to the set-up flag: 8001 is stored as 8000 |
        // 1.
        word |= static_cast<std::uint32_t>(free) & ~MEM_SETUP;
    }
    e = {id, block, name, word};
}

void MEM_releasepool(std::uint32_t id) {
    // Pool 0 is heap 0 itself; a pool that is not set up has nothing to give back.
    if (!g_table || id == MP_SYSTEM || id >= MP_COUNT)
        return;
    MemPoolEntry& e = g_table->entries[id];
    if (!(e.word & MEM_SETUP))
        return;
    e.word &= ~MEM_SETUP;
    // The blocks go first, while the slot still leads to their heap. After that an own heap is
    // destroyed before its block is given back, and a shared one just loses its slot, leaving heap
    // 0 intact.
    MEM_freepoolblocks(id);
    if (e.block) {
        HEAP_destroy(id);
        HEAP_free(e.block);
        e.block = nullptr;
    } else {
        HEAP_emptyslot(id);
    }
}

void MEM_freepoolblocks(std::uint32_t id) {
    // The first id picks the heap and the second the blocks, so a pool sharing heap 0 frees just
    // the blocks that carry its own id.
    if (id <= HEAP_IDMASK)
        HEAP_freeid(id, id);
}

void MEM_setuppools(int phase) {
    const PoolSpec* specs = nullptr;
    std::size_t count = 0;
    switch (phase) {
    case 0:
        specs = kPhase0;
        count = std::size(kPhase0);
        break;
    case 1:
        specs = kPhase1;
        count = std::size(kPhase1);
        break;
    case 2:
        specs = kPhase2;
        count = std::size(kPhase2);
        break;
    default:
        return;
    }
    // A pool that cannot be set up is passed over without a report, and the rest still follow.
    for (std::size_t i = 0; i < count; ++i)
        MEM_createpool(specs[i].id, specs[i].size, kNames[specs[i].id], 0, specs[i].largealignment);
}

void MEM_releasepools(int phase) {
    // Phase 0 also sets up 16 and 17, which are not listed here and so stay up.
    static const std::uint32_t phase0[] = {1, 2, 3, 4, 5, 6, 7, 8};
    static const std::uint32_t phase1[] = {15, 11};
    static const std::uint32_t phase2[] = {9, 10, 11, 12, 13, 14};
    switch (phase) {
    case 0:
        for (std::uint32_t id : phase0)
            MEM_releasepool(id);
        break;
    case 1:
        for (std::uint32_t id : phase1)
            MEM_releasepool(id);
        break;
    case 2:
        for (std::uint32_t id : phase2)
            MEM_releasepool(id);
        break;
    default:
        break;
    }
}
