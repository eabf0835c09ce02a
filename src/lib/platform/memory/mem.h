// Memory pools and tagged allocation: the allocation front end of the program.
#pragma once

#include <cstddef>
#include <cstdint>

enum MemPoolId : std::uint32_t {
    MP_SYSTEM = 0,
    MP_ANIMATION = 1,
    MP_RENDERING = 2,
    MP_ZQGL = 3,
    MP_MODELS = 4,
    MP_TEXTURES = 5,
    MP_GEOMLIB = 6,
    MP_REPLAY = 7,
    MP_MENUS = 8,
    MP_AI = 9,
    MP_PHYSICS = 10,
    MP_OVERLAYS = 11,
    MP_COVERAGE = 12,
    MP_SCRIPTS = 13,
    MP_AUDIO = 14,
    MP_FEAUDIO = 15,
    MP_GAME_EXECUTOR = 16,
    MP_NETWORK = 17,
    MP_COUNT = 19,
};

// One entry of the pool table, indexed by pool id.
struct MemPoolEntry {
    std::uint32_t id;
    void* block;        // carved from heap 0 for the pool's own heap, null when it shares heap 0
    const char* name;   // constant text
    std::uint32_t word; // bit 0 set up; the other bits the own heap's free size at creation
};

struct MemPoolTable {
    MemPoolEntry entries[MP_COUNT];
};

enum : std::uint32_t { MEM_SETUP = 1 };

void MEM_ensureinit();
bool MEM_init();
void MEM_initpooltable();
void MEM_shutdown();
// Size of heap 0 for the first allocation (64,000,000 unless changed before it).
void MEM_setheapsize(std::int32_t size);
// The pool table, or null before MEM_init.
const MemPoolTable* MEM_pooltable();
// Forgets every pool, the pool stack and the heaps, so that the next call
// sets memory up again (tests only). Its listeners are told first.
void MEM_reset();

// Owners of objects that live in the heaps end them when the heaps are about
// to be forgotten.
class IMemResetListener {
public:
    virtual ~IMemResetListener() = default;
    virtual void OnMemReset() = 0;
};
void MEM_addresetlistener(IMemResetListener* listener); // once each
void MEM_removeresetlistener(IMemResetListener* listener);

void MEM_pushpool(std::uint32_t flags);
void MEM_poppool();
std::uint32_t MEM_currentpool();

void* MEM_new(std::size_t size) noexcept;
void* MEM_newarray(std::size_t size) noexcept;
bool MEM_delete(void* p);
bool MEM_deletearray(void* p);
bool MEM_freebuffer(void* p);
void* MEM_placementnew(std::size_t size, void* address);
void* MEM_alloc(const char* tag, std::size_t size, std::uint32_t flags) noexcept;
void* MEM_allocfileline(std::size_t size, const char* path, int line, std::uint32_t flags) noexcept;
const char* MEM_filelinetag(const char* path, int line);

void MEM_setuppools(int phase);
void MEM_releasepools(int phase);
void MEM_createpool(std::uint32_t id, std::int32_t size, const char* name, std::uint32_t flags,
                    std::int32_t largealignment);
void MEM_releasepool(std::uint32_t id);
void MEM_freepoolblocks(std::uint32_t id);

// Game objects that belong to the current pool derive from this.
struct MemObject {
    static void* operator new(std::size_t size) noexcept { return MEM_new(size); }
    static void* operator new[](std::size_t size) noexcept { return MEM_newarray(size); }
    static void operator delete(void* p) { MEM_delete(p); }
    static void operator delete[](void* p) { MEM_deletearray(p); }
};
