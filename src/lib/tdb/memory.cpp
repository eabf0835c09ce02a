/*
 * Keeps one process-wide copy of the callbacks and routes the engine's allocations through it;
 * with none installed, allocation gives null and freeing does nothing.
 */
#include "lib/tdb/memory.h"

namespace {
VRDB_MemFuncs g_funcs{};
bool g_installed = false;
} // namespace

void VRDB_setmemfuncs(const VRDB_MemFuncs* funcs) {
    g_installed = funcs != nullptr;
    g_funcs = funcs ? *funcs : VRDB_MemFuncs{};
}

const VRDB_MemFuncs* VRDB_getmemfuncs() {
    return g_installed ? &g_funcs : nullptr;
}

void* VRDB_memalloc(void* context, std::size_t size) noexcept {
    void* block = nullptr;
    if (!g_installed || size == 0 || g_funcs.alloc(context, size, &block) != 0)
        return nullptr;
    return block;
}

void* VRDB_memrealloc(void* context, void* block, std::size_t oldsize,
                      std::size_t newsize) noexcept {
    // Without an old block this is a plain allocation and oldsize is ignored.
    if (!block)
        return VRDB_memalloc(context, newsize);
    void* out = nullptr;
    // A newsize of 0 fails without freeing block, which the caller still owns.
    if (!g_installed || newsize == 0 ||
        g_funcs.realloc(context, block, oldsize, newsize, &out) != 0)
        return nullptr;
    return out;
}

void VRDB_memfree(void* context, void* block) {
    if (block && g_installed)
        g_funcs.free(context, block);
}
