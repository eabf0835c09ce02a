/*
 * Hands out memory obtained up front from the engine host in two ways: equal blocks that are taken
 * and returned one by one, and a ring whose older pieces are overwritten once it wraps. A block
 * pool keeps each record on one of two doubly linked lists, free or used, and Alloc and Free move
 * it between them. Both pool objects are built in host memory with placement new, so they must be
 * ended with Destroy, not delete. Nothing here takes a lock.
 */
#include "lib/behaviour/pools.h"

#include "lib/behaviour/host.h"
#include "lib/behaviour/limits.h"

#include <cstring>
#include <new>

namespace {

// The block's header keeps the payload 8-byte aligned for the objects that
// are constructed in it.
constexpr std::uint32_t kBlockHeader = 8;

} // namespace

CMemoryPool* CMemoryPool::Create(std::uint32_t blockSize, std::uint32_t count) {
    EngineHost& host = OXAENGINE_Host();
    void* self = host.Alloc(sizeof(CMemoryPool), "CMemoryPool");
    if (!self)
        return nullptr;
    auto* pool = new (self) CMemoryPool();
    pool->m_blockSize = blockSize;
    if (count) {
        pool->m_records = static_cast<Record*>(
            host.Alloc(sizeof(Record) * std::size_t(count), "CMemoryPoolObject"));
        if (!pool->m_records) {
            Destroy(pool);
            return nullptr;
        }
    }
    const std::size_t bytes = std::size_t(kBlockHeader) + blockSize + kValueSlack;
    for (std::uint32_t i = 0; i < count; ++i) {
        auto* block = static_cast<std::uint8_t*>(host.Alloc(bytes, "CMemoryPool object"));
        if (!block) {
            Destroy(pool);
            return nullptr;
        }
        std::memset(block, 0, bytes);
        // The header holds the record index, which IndexOf reads back to find the record without a
        // search.
        std::memcpy(block, &i, 4);
        pool->m_records[i] = Record{block, 0, 0, false};
        // The count grows only once the record is filled in, so when a later allocation fails,
        // Destroy frees exactly the blocks that exist and never reads an unset record.
        pool->m_count = i + 1;
        // Pushing in rising order leaves the last block at the head: with a count of 3 the free
        // list reads 2, 1, 0 and the first Alloc returns block 2.
        pool->PushFront(pool->m_free, i);
    }
    return pool;
}

void CMemoryPool::Destroy(CMemoryPool* pool) {
    if (!pool)
        return;
    pool->Clear();
    pool->~CMemoryPool();
    OXAENGINE_Host().Free(pool);
}

// The record must be on the list whose head is passed. A prev of 0 marks the first record, and
// then the head itself has to move on.
void CMemoryPool::Unlink(std::uint32_t& head, std::uint32_t index) {
    Record& r = m_records[index];
    if (r.prev)
        m_records[r.prev - 1].next = r.next;
    else
        head = r.next;
    if (r.next)
        m_records[r.next - 1].prev = r.prev;
    r.next = r.prev = 0;
}

// The record must already be off its old list, because both of its links are overwritten.
void CMemoryPool::PushFront(std::uint32_t& head, std::uint32_t index) {
    Record& r = m_records[index];
    r.prev = 0;
    r.next = head;
    if (head)
        m_records[head - 1].prev = index + 1;
    head = index + 1;
}

void* CMemoryPool::Alloc() noexcept {
    if (!m_free) {
        OXAENGINE_Logf("OXAENGINE: CMemoryPool::Alloc - all %u blocks of %u bytes are taken\n",
                       m_count, m_blockSize);
        return nullptr;
    }
    const std::uint32_t index = m_free - 1;
    Unlink(m_free, index);
    PushFront(m_used, index);
    m_records[index].used = true;
    std::uint8_t* payload = m_records[index].block + kBlockHeader;
    // Blocks come back with their old contents, so the payload is cleared on each Alloc. The
    // header is left alone, as the index in it stays valid for the life of the pool.
    std::memset(payload, 0, m_blockSize);
    return payload;
}

// Reads the header in front of p, so those bytes must be readable; Free searches the records
// instead. The index found there is only a hint, and it counts only if that record's payload
// address is p and the record is in use.
std::int32_t CMemoryPool::IndexOf(const void* p) const {
    if (!p || !m_records)
        return -1;
    std::uint32_t index;
    std::memcpy(&index, static_cast<const std::uint8_t*>(p) - kBlockHeader, 4);
    if (index >= m_count || m_records[index].block + kBlockHeader != p || !m_records[index].used)
        return -1;
    return std::int32_t(index);
}

void CMemoryPool::Free(void* p) {
    if (!p)
        return;
    // Find the record without reading before p when p is foreign.
    std::int32_t found = -1;
    for (std::uint32_t i = 0; i < m_count; ++i)
        if (m_records[i].block + kBlockHeader == p) {
            found = std::int32_t(i);
            break;
        }
    // The used flag also catches a second Free of the same block, which would otherwise be
    // unlinked from the wrong list.
    if (found < 0 || !m_records[found].used) {
        OXAENGINE_Logf("OXAENGINE: CMemoryPool::Free - not a used block of this pool\n");
        return;
    }
    Unlink(m_used, std::uint32_t(found));
    // The freed block goes to the head, so the next Alloc returns it first.
    PushFront(m_free, std::uint32_t(found));
    m_records[found].used = false;
}

void* CMemoryPool::BlockAt(std::uint32_t index) const {
    return index < m_count ? m_records[index].block + kBlockHeader : nullptr;
}

bool CMemoryPool::IsUsed(std::uint32_t index) const {
    return index < m_count && m_records[index].used;
}

std::uint32_t CMemoryPool::FreeCount() const {
    std::uint32_t n = 0;
    for (std::uint32_t i = m_free; i; i = m_records[i - 1].next)
        ++n;
    return n;
}

// Blocks still in use are freed too, so pointers handed out earlier become invalid. With both
// heads at 0 a later Alloc logs and returns null.
void CMemoryPool::Clear() {
    EngineHost& host = OXAENGINE_Host();
    for (std::uint32_t i = 0; i < m_count; ++i)
        host.Free(m_records[i].block);
    if (m_records)
        host.Free(m_records);
    m_records = nullptr;
    m_count = m_free = m_used = 0;
}

CCircularMemoryPool* CCircularMemoryPool::Create(std::uint32_t size) {
    EngineHost& host = OXAENGINE_Host();
    void* self = host.Alloc(sizeof(CCircularMemoryPool), "CCircularMemoryPool");
    if (!self)
        return nullptr;
    auto* pool = new (self) CCircularMemoryPool();
    const std::size_t bytes = std::size_t(size) + kValueSlack;
    pool->m_data = static_cast<std::uint8_t*>(host.Alloc(bytes, "CCircularMemoryPool data"));
    if (!pool->m_data) {
        host.Free(self);
        return nullptr;
    }
    std::memset(pool->m_data, 0, bytes);
    pool->m_size = size;
    return pool;
}

void CCircularMemoryPool::Destroy(CCircularMemoryPool* pool) {
    if (!pool)
        return;
    EngineHost& host = OXAENGINE_Host();
    host.Free(pool->m_data);
    pool->~CCircularMemoryPool();
    host.Free(pool);
}

void* CCircularMemoryPool::Alloc(std::uint32_t n) noexcept {
    if (n > m_size) {
        OXAENGINE_Logf("OXAENGINE: CCircularMemoryPool::Alloc - %u bytes exceed the ring of %u\n",
                       n, m_size);
        return nullptr;
    }
    // The sum is taken in 64 bits so that it cannot wrap. A piece is never split: in a ring of 16
    // with the offset at 12, a request for 5 starts again at 0 and the last 4 bytes stay unused.
    if (std::uint64_t(m_offset) + n > m_size)
        m_offset = 0;
    void* piece = m_data + m_offset;
    m_offset += (n + 3) & ~3u;
    // Rounding can pass the end when the size is no multiple of 4: in a ring of 10, a piece of 9
    // advances to 12 and is cut back to 10, so the next non-empty request wraps.
    if (m_offset > m_size)
        m_offset = m_size;
    return piece;
}
