// The engine-wide allocation pair of the animation-script engine and its
// random generator. Every table the engine makes goes through
// ANIMSCRIPT_Alloc with a text tag; the game installs a pair that draws from
// its tagged pools. The generator stands in for the C library's rand(): a
// classic linear congruential sequence owned by this engine alone (never the
// gameplay generator), seeded by whoever owns the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

// (text tag, size in bytes, alignment) -> memory or null.
using ANIMSCRIPT_AllocFn = void* (*)(const char* tag, std::size_t size, std::size_t alignment);
using ANIMSCRIPT_FreeFn = void (*)(void* memory);

// Null functions restore the C library's pair.
void ANIMSCRIPT_SetAllocator(ANIMSCRIPT_AllocFn alloc, ANIMSCRIPT_FreeFn free);
void* ANIMSCRIPT_Alloc(const char* tag, std::size_t size, std::size_t alignment) noexcept;
void ANIMSCRIPT_Free(void* memory);

void ANIMSCRIPT_SeedRandom(std::uint32_t seed);
int ANIMSCRIPT_Random(); // 0..32767

// rand() modulo count, 0 for an empty set (the starting point of a rotating
// cursor, a random track).
int ANIMSCRIPT_RandomBelow(std::uint32_t count);

namespace animscript {

// A zero-filled array of plain records from the engine's allocator; empty
// (and null) when the allocation fails.
template <class T> class Table {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    Table() = default;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    Table(Table&& other) noexcept : data_(other.data_), count_(other.count_) {
        other.data_ = nullptr;
        other.count_ = 0;
    }
    Table& operator=(Table&& other) noexcept {
        if (this != &other) {
            Reset();
            data_ = other.data_;
            count_ = other.count_;
            other.data_ = nullptr;
            other.count_ = 0;
        }
        return *this;
    }
    ~Table() { Reset(); }

    // False when the memory could not be had (the table is then empty).
    bool Allocate(const char* tag, std::size_t count, std::size_t alignment = alignof(T));
    void Reset() {
        ANIMSCRIPT_Free(data_);
        data_ = nullptr;
        count_ = 0;
    }
    T* data() const { return data_; }
    std::size_t size() const { return count_; }
    T& operator[](std::size_t i) const { return data_[i]; }

private:
    T* data_ = nullptr;
    std::size_t count_ = 0;
};

template <class T>
bool Table<T>::Allocate(const char* tag, std::size_t count, std::size_t alignment) {
    Reset();
    if (count == 0)
        return true;
    if (count > SIZE_MAX / sizeof(T))
        return false;
    void* p = ANIMSCRIPT_Alloc(tag, count * sizeof(T), alignment);
    if (p == nullptr)
        return false;
    data_ = static_cast<T*>(p);
    for (std::size_t i = 0; i < count; ++i)
        new (data_ + i) T{};
    count_ = count;
    return true;
}

} // namespace animscript
