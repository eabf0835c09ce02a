// The engine's fixed pools. A CMemoryPool hands out equal blocks from a free
// list; each block starts with the index of its record (the back-pointer of a
// 32-bit design) and is followed by zeroed slack. The circular pool is the
// scratch ring that function arguments and results live in until it wraps.
#pragma once

#include <cstdint>

class CMemoryPool {
public:
    // Allocates the pool, its records and its blocks through the host; null
    // when the host refuses any of them (nothing is left allocated).
    static CMemoryPool* Create(std::uint32_t blockSize, std::uint32_t count);
    // Clears the pool and frees the object.
    static void Destroy(CMemoryPool* pool);

    // A zeroed block, or null (logged) when every block is taken.
    void* Alloc() noexcept;
    // Gives a block back; a pointer that is not a used block of this pool is
    // logged and ignored.
    void Free(void* p);
    // Frees every block and record through the host.
    void Clear();

    // Index of a used block of this pool, or -1.
    std::int32_t IndexOf(const void* p) const;
    void* BlockAt(std::uint32_t index) const;
    bool IsUsed(std::uint32_t index) const;
    std::uint32_t BlockSize() const { return m_blockSize; }
    std::uint32_t Count() const { return m_count; }
    std::uint32_t FreeCount() const;

private:
    // Links are record index + 1; 0 ends a list.
    struct Record {
        std::uint8_t* block;
        std::uint32_t next;
        std::uint32_t prev;
        bool used;
    };
    void Unlink(std::uint32_t& head, std::uint32_t index);
    void PushFront(std::uint32_t& head, std::uint32_t index);

    std::uint32_t m_count = 0;
    std::uint32_t m_blockSize = 0;
    std::uint32_t m_free = 0;
    std::uint32_t m_used = 0;
    Record* m_records = nullptr;
};

class CCircularMemoryPool {
public:
    static CCircularMemoryPool* Create(std::uint32_t size);
    static void Destroy(CCircularMemoryPool* pool);

    // n bytes at the current offset (back at 0 when they do not fit behind
    // it); null (logged) when n exceeds the whole ring. The offset advances by
    // n rounded up to a multiple of 4.
    void* Alloc(std::uint32_t n) noexcept;
    std::uint32_t Offset() const { return m_offset; }
    std::uint32_t Size() const { return m_size; }
    const std::uint8_t* Data() const { return m_data; }

private:
    std::uint8_t* m_data = nullptr;
    std::uint32_t m_size = 0;
    std::uint32_t m_offset = 0;
};
