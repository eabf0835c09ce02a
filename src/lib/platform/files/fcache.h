// Disk cache of disc files: copies files from the source root into the cache
// folder, either when loaded or by a background worker, and records finished
// copies in "cache.dat" so that later opens of the same relative path are
// redirected to the copy. It works only once the file-system configuration
// names a cache folder and a size limit and FCACHE_init has run; the program
// does neither at start-up.
#pragma once

#include <cstdint>

struct FILESYS_CONFIG;

#pragma pack(push, 1)
// "cache.dat" and its image in memory (little-endian).
struct FCacheHeader {
    std::uint32_t headersize;   // 296
    std::uint32_t version;      // 1
    std::uint32_t crc;          // CRC-32 of the entries (count x 261 bytes)
    std::uint32_t count;        // entries
    std::uint64_t total;        // bytes of cached files
    std::uint32_t partialbytes; // interrupted copy: bytes already copied
    char partialpath[260];      // its relative path, empty when none
    std::uint16_t partialcrc;   // CRC-16 of the bytes already copied
    std::uint8_t unused[6];
};
struct FCacheEntry {
    char path[260];     // relative path; entries sorted ignoring letter case
    std::uint8_t valid; // 1 when the cached copy is complete
};
#pragma pack(pop)
static_assert(sizeof(FCacheHeader) == 296);
static_assert(sizeof(FCacheEntry) == 261);

struct FCacheQueueRecord {
    const char* path;    // relative to the source root
    std::uint32_t order; // smaller numbers are copied first
    int priority;        // file-system priority of the copy
};

bool FCACHE_init();
void FCACHE_shutdown();
void FCACHE_queuefiles(const FCacheQueueRecord* records, int count);
// Lines of "ignored,order,path"; lines of order 1 or less are skipped.
// Returns the number queued.
int FCACHE_queuelist(const char* listfile);
bool FCACHE_registerfile(const char* path);
// 2 while the worker is busy, else 1.
int FCACHE_state();
void FCACHE_pause();
void FCACHE_resume();
// The entry's valid byte; 0 when the redirect is off, the path is absolute or
// climbs out of its folder, or it is not in the database.
int FCACHE_isredirected(const char* path);
bool CacheDataFile(const char* path, const void* data, std::uint32_t size, int priority);
bool FCACHE_cachefilestream(const char* path, int priority);

void FILESYS_getconfig(FILESYS_CONFIG* record);
void FILESYS_setconfig(const FILESYS_CONFIG* record);
