// Memory callbacks: every allocation of the engine passes through them, so the
// user of the engine decides where table storage lives.
#pragma once

#include <cstddef>
#include <cstdint>

// Each returns 0 or an engine status (2 when memory runs out).
struct VRDB_MemFuncs {
    std::uint32_t (*memcreate)(std::uint32_t key, std::uint32_t sizehint, void** context);
    std::uint32_t (*memrelease)(void* context);
    std::uint32_t (*alloc)(void* context, std::size_t size, void** block);
    // A new block of newsize bytes holding the old block's first min(old, new) bytes;
    // the old block is freed on success and kept on failure.
    std::uint32_t (*realloc)(void* context, void* block, std::size_t oldsize, std::size_t newsize,
                             void** out);
    std::uint32_t (*free)(void* context, void* block);
};

// Installs the callbacks (copied); null uninstalls them. Must precede VRDB_init.
void VRDB_setmemfuncs(const VRDB_MemFuncs* funcs);
const VRDB_MemFuncs* VRDB_getmemfuncs();
// Callbacks over the platform's general heap (tag "VRDB Database"), for the game.
const VRDB_MemFuncs* VRDB_heapmemfuncs();

// Engine-side wrappers: null on failure.
void* VRDB_memalloc(void* context, std::size_t size) noexcept;
void* VRDB_memrealloc(void* context, void* block, std::size_t oldsize,
                      std::size_t newsize) noexcept;
void VRDB_memfree(void* context, void* block);
