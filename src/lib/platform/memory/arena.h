// The arena: one reserved address range of at most 4 GiB that holds heap 0 and
// every pool heap, so that any block can be named by a 32-bit offset.
#pragma once

#include <cstddef>
#include <cstdint>

// Offset of a byte inside the arena; 0 is null.
using Addr32 = std::uint32_t;

// Reserves the arena once (further calls return the same base). Returns null
// when the system refuses the reservation.
std::uint8_t* ARENA_reserve();
namespace arena_detail {
extern std::uint8_t* base;
}
// Base of the arena, or null before ARENA_reserve.
inline std::uint8_t* ARENA_base() {
    return arena_detail::base;
}
// Hands out size bytes of committed, zeroed arena memory (the runtime block
// that heap 0 is built over). Null when the arena is exhausted.
void* ARENA_take(std::size_t size) noexcept;
// Gives a block from ARENA_take back (its pages are decommitted).
void ARENA_give(void* block, std::size_t size);
// True when p points into the arena.
bool ARENA_contains(const void* p);
// True when [p, p + size) lies inside one block handed out by ARENA_take.
bool ARENA_committed(const void* p, std::size_t size);

inline Addr32 ARENA_toaddr(const void* p) {
    return p ? static_cast<Addr32>(static_cast<const std::uint8_t*>(p) - ARENA_base()) : 0;
}
inline void* ARENA_toptr(Addr32 a) {
    return a ? ARENA_base() + a : nullptr;
}

// A typed arena offset with the size of the 32-bit pointer it replaces.
template <class T> struct Ptr32 {
    Addr32 addr = 0;

    Ptr32() = default;
    explicit Ptr32(Addr32 a) : addr(a) {}
    explicit Ptr32(const T* p) : addr(ARENA_toaddr(p)) {}
    T* get() const { return static_cast<T*>(ARENA_toptr(addr)); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return addr != 0; }
    bool operator==(const Ptr32&) const = default;
};
static_assert(sizeof(Ptr32<int>) == 4);
