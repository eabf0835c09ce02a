/*
 * Backs the table-database engine with malloc memory callbacks and an in-memory stream, both
 * steered by globals that outlive a single test. installmemory sets the size limit, turns the
 * failure switch off and registers the callbacks; from then on allocations and reallocations first
 * ask refuse. setimage supplies the bytes that sread serves and rewinds the skip count, while each
 * open puts the caller's own position back to zero. Engine ties the start-up order to its
 * constructor and the shutdown to its destructor.
 */
#include "tdbfixture.h"

#include "lib/tdb/database.h"
#include "lib/tdb/memory.h"
#include "lib/tdb/reader.h"

#include <cstdlib>
#include <cstring>

namespace tdbtest {
namespace {
std::size_t g_limit = 0;
long g_failafter = -1;
long g_live = 0;

std::uint32_t mcreate(std::uint32_t, std::uint32_t, void** context) {
    *context = nullptr;
    return 0;
}
std::uint32_t mrelease(void*) {
    return 0;
}
// A size above the limit is refused without using up the countdown. With g_failafter at 2, two
// requests pass (2, 1, 0) and later ones fail until it is set again; a negative value never counts
// down.
bool refuse(std::size_t size) {
    if (size > g_limit)
        return true;
    if (g_failafter == 0)
        return true;
    if (g_failafter > 0)
        --g_failafter;
    return false;
}
std::uint32_t malloc_(void*, std::size_t size, void** block) {
    if (refuse(size))
        return 2;
    *block = std::malloc(size);
    if (!*block)
        return 2;
    ++g_live;
    return 0;
}
// A refused or failed request returns before the old block is touched, so the caller still owns
// it. On success one block replaces another, which is why g_live stays the same.
std::uint32_t realloc_(void*, void* block, std::size_t oldsize, std::size_t newsize, void** out) {
    if (refuse(newsize))
        return 2;
    void* fresh = std::malloc(newsize);
    if (!fresh)
        return 2;
    std::memcpy(fresh, block, oldsize < newsize ? oldsize : newsize);
    std::free(block);
    *out = fresh;
    return 0;
}
std::uint32_t free_(void*, void* block) {
    std::free(block);
    --g_live;
    return 0;
}
const VRDB_MemFuncs kFuncs{mcreate, mrelease, malloc_, realloc_, free_};

std::vector<std::uint8_t> g_image;
int g_skips = 0;

struct State {
    std::size_t pos;
};

std::uint32_t sopen(void* state, std::uint32_t, const char*, std::uint32_t) {
    static_cast<State*>(state)->pos = 0;
    return 0;
}
std::uint32_t sclose(void*) {
    return 0;
}
std::uint32_t sread(void* state, void* dst, std::uint32_t n, std::uint32_t* got) {
    auto* s = static_cast<State*>(state);
    // sskip may move the position past the end; without the comparison the unsigned subtraction
    // would wrap. Such a read gives 0 bytes and still returns success.
    const std::size_t left = s->pos < g_image.size() ? g_image.size() - s->pos : 0;
    const std::size_t take = n < left ? n : left;
    if (take)
        std::memcpy(dst, g_image.data() + s->pos, take);
    s->pos += take;
    *got = static_cast<std::uint32_t>(take);
    return 0;
}
std::uint32_t swrite(void*, const void*, std::uint32_t, std::uint32_t*) {
    return 3;
}
std::uint32_t sskip(void* state, std::uint32_t n) {
    ++g_skips;
    static_cast<State*>(state)->pos += n;
    return 0;
}
const VRDB_StreamFuncs kStream{sopen, sclose, sread, swrite, sskip};
} // namespace

void installmemory(std::size_t limit) {
    // g_live is not reset, so the count runs on across installs.
    g_limit = limit;
    g_failafter = -1;
    VRDB_setmemfuncs(&kFuncs);
}
void failallocsafter(long n) {
    g_failafter = n;
}
long liveblocks() {
    return g_live;
}

void setimage(const std::vector<std::uint8_t>& bytes) {
    g_image = bytes;
    g_skips = 0;
}
const VRDB_StreamFuncs* memstream() {
    return &kStream;
}
int skips() {
    return g_skips;
}

Engine::Engine(std::uint32_t key) {
    // Callbacks go in before the first engine call.
    installmemory();
    VRDB_Config config;
    VRDB_startup(&config);
    VRDB_init(&config);
    VRDB_create(key, 0);
}

Engine::~Engine() {
    VRDB_shutdown();
    // Cleared after the shutdown, so a test's failure setting still holds while the engine goes
    // down.
    g_failafter = -1;
}

} // namespace tdbtest
