/*
 * Keeps one record per drawn object, each with its own list of quad nodes, in two arrays allocated
 * by Setup. An array of free indices serves each pool as a stack, with the used count marking the
 * next entry to take, so taking and returning need no search. AllocRecord checks that there is
 * room for the nodes but reserves none; TakeNode then takes them one at a time. Pointers to
 * records and nodes last until they are released or the arrays are replaced.
 */
#include "lib/cmn/feng/fedrawcache.h"

#include "lib/cmn/feng/femem.h"

#include <new>

namespace {

// Builds each element in raw memory. Zero elements give null, which Setup treats as a failure, so
// both capacities must be at least 1.
template <class T> T* alloc_array(std::uint16_t n) {
    if (n == 0)
        return nullptr;
    auto* p = static_cast<T*>(FENG_ALLOC(sizeof(T) * n));
    if (p)
        for (std::uint16_t i = 0; i < n; ++i)
            new (&p[i]) T();
    return p;
}

} // namespace

CFEDrawCache::~CFEDrawCache() {
    Free();
}

void CFEDrawCache::Free() {
    FENG_Free(freeNodes_);
    FENG_Free(nodes_);
    FENG_Free(freeRecords_);
    FENG_Free(records_);
    freeNodes_ = freeRecords_ = nullptr;
    nodes_ = nullptr;
    records_ = nullptr;
    nodeCapacity_ = recordCapacity_ = nodesUsed_ = recordsUsed_ = 0;
    count_ = 0;
    head_ = tail_ = nullptr;
}

bool CFEDrawCache::Setup(std::uint16_t nodeCapacity, std::uint16_t recordCapacity) {
    Free();
    freeNodes_ = alloc_array<std::uint16_t>(nodeCapacity);
    nodes_ = alloc_array<Node>(nodeCapacity);
    freeRecords_ = alloc_array<std::uint16_t>(recordCapacity);
    records_ = alloc_array<Record>(recordCapacity);
    if (!freeNodes_ || !nodes_ || !freeRecords_ || !records_) {
        Free();
        return false;
    }
    nodeCapacity_ = nodeCapacity;
    recordCapacity_ = recordCapacity;
    // Node 0 is taken first.
    for (std::uint16_t i = 0; i < nodeCapacity; ++i)
        freeNodes_[i] = i;
    for (std::uint16_t i = 0; i < recordCapacity; ++i)
        freeRecords_[i] = i;
    return true;
}

CFEDrawCache::Record* CFEDrawCache::FindRecord(const FEObject* object) const {
    for (Record* r = head_; r && object; r = r->next)
        if (r->object == object)
            return r;
    return nullptr;
}

void CFEDrawCache::ReleaseNodes(Record* record) {
    if (!record)
        return;
    // The next link is read before the node is reset. Returned indices are stacked: with 3 nodes
    // in use, releasing node 1 writes 1 into entry 2, and the next TakeNode gets node 1 again.
    while (Node* n = record->head) {
        record->head = n->next;
        freeNodes_[--nodesUsed_] = std::uint16_t(n - nodes_);
        *n = Node{};
    }
    record->tail = nullptr;
    record->nodeCount = 0;
}

// The record must be in the list. Its neighbours are joined before it is reset, since the reset
// wipes the links.
void CFEDrawCache::FreeRecord(Record* record) {
    ReleaseNodes(record);
    (record->prev ? record->prev->next : head_) = record->next;
    (record->next ? record->next->prev : tail_) = record->prev;
    --count_;
    *record = Record{};
    freeRecords_[--recordsUsed_] = std::uint16_t(record - records_);
}

CFEDrawCache::Record* CFEDrawCache::AllocRecord(const FEObject* object, std::uint32_t nodes) {
    if (!records_)
        return nullptr;
    if (Record* r = FindRecord(object)) {
        // The object's old nodes go back first, so they count as room for its new ones.
        ReleaseNodes(r);
        if (nodesUsed_ + nodes < nodeCapacity_)
            return r;
        FreeRecord(r);
        return nullptr;
    }
    // Both limits are strict: with 64 nodes and 60 in use, a request for 3 passes and one for 4 is
    // refused.
    if (recordsUsed_ + 1u >= recordCapacity_ || nodesUsed_ + nodes >= nodeCapacity_)
        return nullptr;
    Record* r = &records_[freeRecords_[recordsUsed_++]];
    *r = Record{};
    r->object = object;
    r->next = head_;
    (head_ ? head_->prev : tail_) = r;
    head_ = r;
    ++count_;
    return r;
}

CFEDrawCache::Node* CFEDrawCache::TakeNode(Record* record) {
    if (!record || nodesUsed_ >= nodeCapacity_)
        return nullptr;
    Node* n = &nodes_[freeNodes_[nodesUsed_++]];
    *n = Node{};
    // Pushing at the head puts the newest node first; following prev from the tail gives the order
    // in which they were taken.
    n->next = record->head;
    (record->head ? record->head->prev : record->tail) = n;
    record->head = n;
    ++record->nodeCount;
    return n;
}

void CFEDrawCache::ReleaseObject(const FEObject* object) {
    if (Record* r = FindRecord(object))
        FreeRecord(r);
}
