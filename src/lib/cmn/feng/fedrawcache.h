// The draw caches of the front-end drawing: the quads of an object's last
// draw, already transformed, kept in fixed pools so that an unchanged object
// is replayed without layout work and drawing allocates nothing.
#pragma once

#include <cstdint>

class CTexture;
class FEObject;

class CFEDrawCache {
public:
    // One quad: corners top-left, top-right, bottom-right, bottom-left after
    // transformation; the texture rectangle; a colour per corner (text and
    // image quads carry one colour at all four).
    struct Node {
        Node* next = nullptr;
        Node* prev = nullptr;
        float corners[4][3] = {};
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        std::uint32_t colours[4] = {};
    };
    struct Record {
        Record* next = nullptr;
        Record* prev = nullptr;
        const FEObject* object = nullptr;
        CTexture* texture = nullptr; // null for an untextured image
        std::uint32_t nodeCount = 0;
        Node* head = nullptr; // nodes are pushed at the head
        Node* tail = nullptr;
    };

    // The text and image cache: 1024 nodes, 256 records; the CBV cache 64 and 64.
    static constexpr std::uint16_t kTextNodes = 1024, kTextRecords = 256;
    static constexpr std::uint16_t kCBVNodes = 64, kCBVRecords = 64;

    CFEDrawCache() = default;
    ~CFEDrawCache();
    CFEDrawCache(const CFEDrawCache&) = delete;
    CFEDrawCache& operator=(const CFEDrawCache&) = delete;

    // (Re)creates both pools at these sizes, all free; false without memory.
    bool Setup(std::uint16_t nodeCapacity, std::uint16_t recordCapacity);
    void Free();

    // The object's record with its nodes returned, or a new one at the head
    // of the list; null when the pools cannot hold `nodes` more nodes (a
    // record that cannot be reused is freed then).
    Record* AllocRecord(const FEObject* object, std::uint32_t nodes);
    // A free node pushed at the head of the record's list; null when none is left.
    Node* TakeNode(Record* record);
    Record* FindRecord(const FEObject* object) const;
    void ReleaseNodes(Record* record);
    // Frees the object's record with its nodes; nothing when it has none.
    void ReleaseObject(const FEObject* object);

    std::uint16_t NodeCapacity() const { return nodeCapacity_; }
    std::uint16_t RecordCapacity() const { return recordCapacity_; }
    std::uint16_t NodesInUse() const { return nodesUsed_; }
    std::uint16_t RecordsInUse() const { return recordsUsed_; }
    const Record* Head() const { return head_; }

private:
    void FreeRecord(Record* record);

    std::uint16_t nodeCapacity_ = 0, recordCapacity_ = 0;
    std::uint16_t nodesUsed_ = 0;
    std::uint16_t* freeNodes_ = nullptr; // stack: entry nodesUsed_ is the next taken
    Node* nodes_ = nullptr;
    std::uint16_t recordsUsed_ = 0;
    std::uint16_t* freeRecords_ = nullptr;
    Record* records_ = nullptr;
    std::uint32_t count_ = 0; // records in the list
    Record* head_ = nullptr;
    Record* tail_ = nullptr;
};
