// The file interface: synchronous calls over the asynchronous file system,
// whole-file loads and saves run as atomic sections, and packed-file loads.
// Paths may be disk paths or big-file member paths ("archive|member").
#pragma once

#include <cstdint>

// Allocation flag of FILE_load: copy the file into the disk cache.
constexpr std::uint32_t FILE_CACHEFLAG = 0x10000;
// Largest piece of one chunked transfer.
constexpr std::uint32_t FILE_CHUNK = 0x2000;

bool FILE_open(const char* path, std::uint32_t flags, int priority, std::int32_t* file);
bool FILE_close(std::int32_t file, int priority);
std::uint32_t FILE_read(std::int32_t file, std::uint32_t position, void* buffer,
                        std::uint32_t length, int priority);
std::uint32_t FILE_write(std::int32_t file, std::uint32_t position, const void* buffer,
                         std::uint32_t length, int priority);
std::uint32_t FILE_handlesize(std::int32_t file, int priority);
bool FILE_truncate(std::int32_t file, std::uint32_t size, int priority);
bool FILE_exists(const char* path, int priority);
bool FILE_existsdefault(const char* path);
bool FILE_delete(const char* path, int priority);

std::uint32_t FILE_size(const char* path);
std::uint32_t FILE_sizequiet(const char* path);
void* FILE_load(const char* path, std::uint32_t allocflags);
void* FILE_loadquiet(const char* path, std::uint32_t allocflags);
void* FILE_loadsize(const char* path, std::uint32_t* size, std::uint32_t allocflags);
void* FILE_loadsizequiet(const char* path, std::uint32_t* size, std::uint32_t allocflags);
// Bytes read into buffer; largest 0 or less reads the whole file.
std::int32_t FILE_loadat(const char* path, void* buffer, std::int32_t largest);
// True when every file was loaded; on failure nothing stays allocated and
// every buffer is null.
bool FILE_loadlist(int count, const char* const* paths, void** buffers, std::uint32_t allocflags);
// Whole-file saves: the old file is replaced only by a complete new one (see
// FILE_replace), so a failed save returns false and leaves it as it was.
// Member paths are refused. Neither form reports a failure. Both run as an
// atomic section on the path's device.
bool FILE_save(const char* path, const void* data, std::uint32_t length);
bool FILE_savequiet(const char* path, const void* data, std::uint32_t length);
// The routine under them, for every writer of a user file that is written
// whole (settings, profiles, saved games, highlights, logs, table sets): the
// bytes go to a new file in the same folder (created exclusively, mode 0600
// until complete), which is synced and renamed over the target, and the
// folder is synced. The old file's permissions are kept (0644 for a new
// file). Runs on the calling thread, outside the device queues.
bool FILE_replace(const char* path, const void* data, std::uint32_t length);
// The same for a file only its owner may read (0600 whatever it was before).
bool FILE_replaceprivate(const char* path, const void* data, std::uint32_t length);

// Packed files.
std::uint32_t FILE_unpacksize(const char* path);
std::uint32_t FILE_unpacksizequiet(const char* path);
void* FILE_loadpack(const char* path, std::uint32_t allocflags);
void* FILE_loadpackquiet(const char* path, std::uint32_t allocflags);
std::int32_t FILE_loadpackat(const char* path, void* buffer, std::int32_t largest);
std::int32_t FILE_loadpackatquiet(const char* path, void* buffer, std::int32_t largest);
