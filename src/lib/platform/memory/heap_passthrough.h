// The heap's pass-through mode: malloc with a side header, one record per heap
// id for its name, capacity and use. Only heap.cpp calls these.
#pragma once

#include <cstdint>

namespace passheap {
std::int32_t init(std::int32_t size);
std::int32_t create(std::uint32_t id, const char* name, std::int32_t size);
bool destroy(std::uint32_t id);
void* allocate(std::int32_t size, std::int32_t alignment, std::int32_t offset,
               std::uint32_t flags) noexcept;
bool release(void* p);
std::int32_t blocksize(const void* p);
std::uint32_t blockflags(const void* p);
std::int32_t largestfree(std::uint32_t flags);
std::int32_t totalfree(std::uint32_t flags);
std::int32_t freecount(std::uint32_t flags);
void freeid(std::uint32_t flags, std::uint32_t id);
void shutdown();
void alias(std::uint32_t id, std::uint32_t fromid);
void emptyslot(std::uint32_t id);
bool exists(std::uint32_t flags);
} // namespace passheap
