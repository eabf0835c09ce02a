// Singly linked lists whose nodes are slots of one pool shared by a family of
// lists. Slots link by index, so a pool can move or be copied whole.
#pragma once

#include <cstdint>
#include <vector>

constexpr std::int32_t POOLEDLIST_NONE = -1;

struct PooledData {
    std::uint64_t word1;
    std::uint64_t word2;
};

// One slot: the tag word (index x 2, bit 0 in use), then the node.
struct PooledSlot {
    std::uint32_t tag;
    std::int32_t index;
    std::int32_t next; // slot index, POOLEDLIST_NONE at the end
    PooledData data;
};

// The slot array of a family of lists with the family's counters.
class PooledPool {
public:
    // Builds capacity free slots and resets the counters.
    void Build(std::int32_t capacity);
    std::int32_t Capacity() const { return static_cast<std::int32_t>(m_slots.size()); }
    std::int32_t InUse() const { return m_inUse; }
    std::int32_t Constructed() const { return m_constructed; }
    PooledSlot& Slot(std::int32_t i) { return m_slots[static_cast<std::size_t>(i)]; }
    const PooledSlot& Slot(std::int32_t i) const { return m_slots[static_cast<std::size_t>(i)]; }
    bool IsTaken(std::int32_t i) const {
        return i >= 0 && i < Capacity() && (Slot(i).tag & 1u) != 0;
    }
    // A free slot marked in use, or POOLEDLIST_NONE when every slot is taken.
    std::int32_t Take();
    void Free(std::int32_t i);

private:
    std::vector<PooledSlot> m_slots;
    std::int32_t m_constructed = 0;
    std::int32_t m_inUse = 0;
    std::int32_t m_nextFree = 0;
};

class CListIterator;

class CPooledList {
public:
    void Init(std::int32_t capacity, PooledPool* pool);
    bool IsEmpty() const { return m_head == POOLEDLIST_NONE; }
    void Clear();
    // The new node, or POOLEDLIST_NONE when the pool is full.
    std::int32_t InsertAfter(const PooledData& data, std::int32_t node);
    std::int32_t InsertBefore(const PooledData& data, std::int32_t node);
    std::int32_t InsertAfterIt(const PooledData& data, CListIterator& it);
    std::int32_t InsertBeforeIt(const PooledData& data, CListIterator& it);
    // The removed node's successor, else the tail; POOLEDLIST_NONE when the
    // node is not in the list.
    std::int32_t Remove(std::int32_t node);
    void RemoveAt(CListIterator& it);

    std::int32_t Capacity() const { return m_capacity; }
    std::int32_t Count() const { return m_count; }
    std::int32_t Head() const { return m_head; }
    std::int32_t Tail() const { return m_tail; }
    std::int32_t Next(std::int32_t node) const;
    PooledData& Data(std::int32_t node) { return m_pool->Slot(node).data; }
    const PooledData& Data(std::int32_t node) const { return m_pool->Slot(node).data; }
    PooledPool* Pool() const { return m_pool; }

private:
    std::int32_t Link(const PooledData& data, std::int32_t prev);

    std::int32_t m_capacity = 0;
    std::int32_t m_count = 0;
    PooledPool* m_pool = nullptr;
    std::int32_t m_head = POOLEDLIST_NONE;
    std::int32_t m_tail = POOLEDLIST_NONE;
};

class CListIterator {
public:
    CListIterator() = default;
    explicit CListIterator(CPooledList* list);
    std::int32_t Get() const { return m_current; }
    void Set(std::int32_t node) { m_current = node; }
    CPooledList* List() const { return m_list; }
    void Next();
    void Clear();
    void Reset();
    void SeekLast();
    bool IsLast() const;
    void Prev();

private:
    CPooledList* m_list = nullptr;
    std::int32_t m_current = POOLEDLIST_NONE;
};
