/*
 * Keeps linked lists in slots borrowed from a shared pool, with links held as slot indices.
 * PooledPool::Build and CPooledList::Init come before any insertion. Insertions go through Link,
 * which takes a slot and splices it in, while Remove and Clear unlink nodes and free their slots.
 * CListIterator holds only a list and a node index, so it does not notice when its node is removed
 * by other means.
 */
#include "cmn/ai/pooledlist.h"

void PooledPool::Build(std::int32_t capacity) {
    m_constructed = 0;
    m_inUse = 0;
    m_nextFree = 0;
    m_slots.assign(static_cast<std::size_t>(capacity > 0 ? capacity : 0), PooledSlot{});
    for (PooledSlot& s : m_slots) {
        // Slot 3 starts with tag 6, becomes 7 when taken, and shifting right by one gives 3 back.
        s.tag = static_cast<std::uint32_t>(m_constructed) * 2u;
        s.index = m_constructed++;
        s.next = POOLEDLIST_NONE;
        s.data = PooledData{0, 0};
    }
}

std::int32_t PooledPool::Take() {
    const std::int32_t cap = Capacity();
    if (cap == 0 || m_inUse >= cap)
        return POOLEDLIST_NONE;
    // From the last taken slot, wrapping to slot 1; slot 0 comes only when the
    // search starts there, or last so that a free slot 0 is never missed.
    std::int32_t i = m_nextFree >= 0 && m_nextFree < cap ? m_nextFree : 0;
    std::int32_t found = POOLEDLIST_NONE;
    // With four slots and a start at 2 the walk visits 2, 3, 1, 2, which is why slot 0 needs its
    // own check below.
    for (std::int32_t step = 0; step < cap; ++step) {
        if ((Slot(i).tag & 1u) == 0) {
            found = i;
            break;
        }
        i = i + 1 < cap ? i + 1 : (cap > 1 ? 1 : 0);
    }
    if (found == POOLEDLIST_NONE && (Slot(0).tag & 1u) == 0)
        found = 0;
    if (found == POOLEDLIST_NONE)
        return POOLEDLIST_NONE;
    PooledSlot& s = Slot(found);
    s.tag |= 1u;
    s.index = static_cast<std::int32_t>(s.tag >> 1);
    s.next = POOLEDLIST_NONE;
    ++m_inUse;
    // This slot is now taken, so the next search steps past it unless it has been freed by then.
    m_nextFree = found;
    return found;
}

void PooledPool::Free(std::int32_t i) {
    // Ignoring a slot that is not taken keeps a double free from lowering the in-use count twice.
    if (!IsTaken(i))
        return;
    Slot(i).tag &= ~1u;
    Slot(i).next = POOLEDLIST_NONE;
    --m_inUse;
}

// Old nodes are forgotten, not freed, so a filled list needs Clear first. The capacity is only
// stored; the pool's free slots are what limit insertion.
void CPooledList::Init(std::int32_t capacity, PooledPool* pool) {
    m_capacity = capacity;
    m_pool = pool;
    m_count = 0;
    m_head = m_tail = POOLEDLIST_NONE;
}

void CPooledList::Clear() {
    for (std::int32_t n = m_head; n != POOLEDLIST_NONE;) {
        // Free resets the link, so the successor must be read first.
        const std::int32_t next = m_pool->Slot(n).next;
        m_pool->Free(n);
        n = next;
    }
    m_head = m_tail = POOLEDLIST_NONE;
    m_count = 0;
}

std::int32_t CPooledList::Next(std::int32_t node) const {
    return node == POOLEDLIST_NONE ? POOLEDLIST_NONE : m_pool->Slot(node).next;
}

// Links a new node after prev (POOLEDLIST_NONE: as the new head).
std::int32_t CPooledList::Link(const PooledData& data, std::int32_t prev) {
    if (!m_pool)
        return POOLEDLIST_NONE;
    // The slot is taken before any link changes, so a full pool leaves the list as it was.
    const std::int32_t n = m_pool->Take();
    if (n == POOLEDLIST_NONE)
        return n;
    PooledSlot& s = m_pool->Slot(n);
    s.data = data;
    if (prev == POOLEDLIST_NONE) {
        s.next = m_head;
        m_head = n;
    } else {
        // prev is not checked, so it must be a node of this list.
        s.next = m_pool->Slot(prev).next;
        m_pool->Slot(prev).next = n;
    }
    // Covers both an append and the first node of an empty list.
    if (s.next == POOLEDLIST_NONE)
        m_tail = n;
    ++m_count;
    return n;
}

std::int32_t CPooledList::InsertAfter(const PooledData& data, std::int32_t node) {
    return Link(data, node == POOLEDLIST_NONE ? m_tail : node);
}

std::int32_t CPooledList::InsertBefore(const PooledData& data, std::int32_t node) {
    if (node == POOLEDLIST_NONE)
        return Link(data, m_tail);
    // There are no back links, so the predecessor is found by walking from the head. A node not in
    // the list runs the walk to its end, and the new node is appended.
    std::int32_t prev = POOLEDLIST_NONE;
    for (std::int32_t i = m_head; i != POOLEDLIST_NONE && i != node; i = Next(i))
        prev = i;
    return Link(data, prev);
}

std::int32_t CPooledList::InsertAfterIt(const PooledData& data, CListIterator& it) {
    const std::int32_t n = InsertAfter(data, it.Get());
    // An iterator at no node moves to the new one; otherwise it stays where it was.
    if (it.Get() == POOLEDLIST_NONE)
        it.Set(n);
    return n;
}

std::int32_t CPooledList::InsertBeforeIt(const PooledData& data, CListIterator& it) {
    const std::int32_t n = InsertBefore(data, it.Get());
    if (it.Get() == POOLEDLIST_NONE)
        it.Set(n);
    return n;
}

std::int32_t CPooledList::Remove(std::int32_t node) {
    if (node == POOLEDLIST_NONE || !m_pool)
        return POOLEDLIST_NONE;
    std::int32_t prev = POOLEDLIST_NONE;
    std::int32_t i = m_head;
    // The walk finds the predecessor and also proves that the node belongs to this list before its
    // slot is freed.
    while (i != POOLEDLIST_NONE && i != node) {
        prev = i;
        i = Next(i);
    }
    if (i == POOLEDLIST_NONE)
        return POOLEDLIST_NONE;
    const std::int32_t next = Next(node);
    if (prev == POOLEDLIST_NONE)
        m_head = next;
    else
        m_pool->Slot(prev).next = next;
    if (m_tail == node)
        m_tail = prev;
    m_pool->Free(node);
    --m_count;
    return next != POOLEDLIST_NONE ? next : m_tail;
}

void CPooledList::RemoveAt(CListIterator& it) {
    const std::int32_t next = Next(it.Get());
    const std::int32_t before = m_count;
    Remove(it.Get());
    // An unchanged count means nothing was removed, and the iterator stays. After the last node
    // goes it holds POOLEDLIST_NONE, whereas Remove would return the new tail.
    if (m_count != before)
        it.Set(next);
}

CListIterator::CListIterator(CPooledList* list) : m_list(list) {
    m_current = list ? list->Head() : POOLEDLIST_NONE;
}

void CListIterator::Next() {
    if (m_list)
        m_current = m_list->Next(m_current);
}

void CListIterator::Clear() {
    m_list = nullptr;
    m_current = POOLEDLIST_NONE;
}

void CListIterator::Reset() {
    m_current = m_list ? m_list->Head() : POOLEDLIST_NONE;
}

void CListIterator::SeekLast() {
    m_current = m_list && m_list->Capacity() != 0 ? m_list->Tail() : POOLEDLIST_NONE;
}

bool CListIterator::IsLast() const {
    // Also true on an empty list when the iterator is at no node, as both are POOLEDLIST_NONE.
    return m_list && m_current == m_list->Tail();
}

void CListIterator::Prev() {
    if (!m_list)
        return;
    // From the head this gives POOLEDLIST_NONE; from POOLEDLIST_NONE the walk runs out and gives
    // the tail.
    std::int32_t prev = POOLEDLIST_NONE;
    for (std::int32_t i = m_list->Head(); i != POOLEDLIST_NONE && i != m_current;
         i = m_list->Next(i))
        prev = i;
    m_current = prev;
}
