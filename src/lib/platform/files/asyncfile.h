// Asynchronous requests: load a file, or read part of an open one, in the
// background by chaining file operations from their completion callbacks.
// A request id is the block index (low 8 bits) and a serial; a block answers
// only to the id it was last given.
#pragma once

#include <cstdint>

constexpr int ASYNCFILE_MAXREQUESTS = 256;

using AsyncFileCallback = void (*)(std::uint32_t request);

void ASYNCFILE_init(int count, std::uint32_t allocflags);
std::uint32_t ASYNCFILE_load(const char* path, std::uint32_t allocflags);
// largest 0 or less: no limit.
std::uint32_t ASYNCFILE_loadat(const char* path, void* buffer, std::int32_t largest);
std::uint32_t ASYNCFILE_read(std::int32_t file, std::uint32_t position, void* buffer,
                             std::uint32_t length);
void ASYNCFILE_setcallback(std::uint32_t request, AsyncFileCallback callback);
// 1 when no operation is in flight, 0 while one is, -1 for an unknown id.
int ASYNCFILE_isdone(std::uint32_t request);
// Waits for the request; 1 with the data (which now belongs to the caller)
// and its length, -1 for an unknown or cancelled request.
int ASYNCFILE_release(std::uint32_t request, void** buffer, std::uint32_t* bytes);
void ASYNCFILE_cancel(std::uint32_t request);
void ASYNCFILE_shutdown();
