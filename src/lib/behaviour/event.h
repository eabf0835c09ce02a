// Event channels for the send- and receive-event natives. Whoever hands a
// channel to a graph supplies Dispatch (delivering the record to each
// listening receiver) and enough free listener nodes; the engine manages the
// two lists. Behaviour values name a channel by its 32-bit handle.
#pragma once

#include <cstdint>

class EventReceiver {
public:
    virtual ~EventReceiver() = default;
    // The record: u32 event type id, then the fields back to back.
    virtual void Deliver(const std::uint8_t* record) = 0;
};

struct EventListenerNode {
    EventReceiver* receiver = nullptr;
    EventListenerNode* prev = nullptr;
    EventListenerNode* next = nullptr;
};

class EventChannel {
public:
    EventChannel();
    virtual ~EventChannel();
    virtual void Dispatch(const std::uint8_t* record) = 0;

    // Gives the channel a free node (it stays the caller's memory).
    void AddFreeNode(EventListenerNode* node);
    // Moves the first free node to the head of the listeners; false (logged)
    // when no free node is left.
    bool AddListener(EventReceiver* receiver);
    void RemoveListener(EventReceiver* receiver);

    std::uint32_t Handle() const { return m_handle; }
    static EventChannel* FromHandle(std::uint32_t handle);

    EventListenerNode* listeners = nullptr;
    EventListenerNode* freeNodes = nullptr;

private:
    std::uint32_t m_handle;
};
