// The asynchronous file system: one worker thread and one priority queue of
// file operations per device. A caller queues an operation, gets its handle
// at once, and later waits for it, polls it or has a callback run on the
// device thread; exactly one FILESYS_completeop per handle gives the result
// and frees the record. Device 0 serves relative paths and big-file members,
// devices 1..31 the volumes of absolute paths.
#pragma once

#include <cstdint>

constexpr int FILESYS_DEVICES = 32;
constexpr int FILESYS_DEFAULTCOUNT = 64;
constexpr int FILE_DEFAULTPRIORITY = 100;

using FileAllocFn = void* (*)(const char* tag, std::uint32_t size, std::uint32_t flags);
using FileFreeFn = void (*)(void* block);
// Passed through to the callback; wide enough to carry a pointer.
using FileUserData = std::uintptr_t;
using FileOpCallback = void (*)(std::uint32_t handle, std::int32_t status, FileUserData userdata);
using FileAtomicFn = std::intptr_t (*)(int priority, void* argument);

// Global configuration; all zero until set.
struct FILESYS_CONFIG {
    std::uint32_t size; // of this record
    FileAllocFn alloc;  // every block the file system allocates
    FileFreeFn free;
    const char* cachefolder;
    std::uint64_t cachelimit;
    const char* sourceroot;
    std::uint32_t reserved;
    std::uint64_t minfree; // free space that caching must leave
};
extern FILESYS_CONFIG g_filesysconfig;

enum FileOpKind : std::uint32_t {
    FILEOP_OPEN = 0,
    FILEOP_CLOSE = 1,
    FILEOP_READ = 2,
    FILEOP_WRITE = 3,
    FILEOP_SIZE = 4,
    FILEOP_TRUNCATE = 5,
    FILEOP_EXISTS = 6,
    FILEOP_DELETE = 7,
    FILEOP_MARKER = 8,
    FILEOP_OPENBIG = 9,
    FILEOP_CLOSEBIG = 10,
};

// Operation status as callers see it.
enum : std::int32_t {
    FILEOP_PENDING = 0, // queued or running
    FILEOP_DONE = 1,
    FILEOP_CANCELLED = -1,
    FILEOP_FAILED = -2,
    FILEOP_UNKNOWN = -3,
};

bool FILESYS_init(std::int32_t slots, std::int32_t unused, std::int32_t opcount);
void FILESYS_setmemfuncs(FileAllocFn alloc, FileFreeFn free);
void FILESYS_shutdown();
// Allocation through the configured callbacks (malloc until they are set).
void* FILESYS_alloc(const char* tag, std::uint32_t size, std::uint32_t flags) noexcept;
void FILESYS_free(void* block);

// Each returns the operation handle, 0 when no record is free.
std::uint32_t FILESYS_queueopen(const char* path, std::uint32_t flags, int priority,
                                FileUserData userdata);
std::uint32_t FILESYS_queueexists(const char* path, int priority, FileUserData userdata);
std::uint32_t FILESYS_queuedelete(const char* path, int priority, FileUserData userdata);
std::uint32_t FILESYS_queueclose(std::int32_t file, int priority, FileUserData userdata);
std::uint32_t FILESYS_queueread(std::int32_t file, std::uint32_t position, void* buffer,
                                std::uint32_t length, int priority, FileUserData userdata);
std::uint32_t FILESYS_queuewrite(std::int32_t file, std::uint32_t position, const void* buffer,
                                 std::uint32_t length, int priority, FileUserData userdata);
std::uint32_t FILESYS_queuesize(std::int32_t file, int priority, FileUserData userdata);
std::uint32_t FILESYS_queuetruncate(std::int32_t file, std::uint32_t size, int priority,
                                    FileUserData userdata);
std::uint32_t FILESYS_queuemarker(int device, int priority, FileUserData userdata);
std::uint32_t FILESYS_queueopenbig(const char* path, std::uint32_t flags, int priority,
                                   FileUserData userdata);
std::uint32_t FILESYS_queueclosebig(std::int32_t bighandle, int priority, FileUserData userdata);

// 0 for a member path, else the device of the path's volume (0 when none).
int FILESYS_pathdevice(const char* path);
// Device that serves an open file.
int FILESYS_filedevice(std::int32_t file);
// Device that runs an operation (its handle names it).
int FILESYS_opdevice(std::uint32_t handle);

std::int32_t FILESYS_opstatus(std::uint32_t handle);
std::int32_t FILESYS_waitop(std::uint32_t handle);
// The result by kind (file handle, bytes, size, 1 ...); 0 for an unknown handle.
std::uint32_t FILESYS_completeop(std::uint32_t handle);
void FILESYS_callbackop(std::uint32_t handle, FileOpCallback callback);
void FILESYS_cancelop(std::uint32_t handle);
void FILESYS_setpriority(std::uint32_t handle, int priority);
FileUserData FILESYS_getuserdata(std::uint32_t handle);

// Runs fn(priority, argument) while the device runs only operations of that
// priority or a more urgent one; returns fn's result, 0 when refused.
std::intptr_t FILESYS_atomic(FileAtomicFn fn, int device, int priority, void* argument);

// Waits on the calling thread (servicing the cooperative tasks on the main
// thread) until done(argument) is true; rechecked after every operation the
// device finishes. For callers whose completion is set by callbacks.
void FILESYS_waituntil(int device, bool (*done)(void* argument), void* argument);
