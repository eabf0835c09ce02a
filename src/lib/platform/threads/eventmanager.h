// Deferred event queues: events posted into a fixed pool of nodes and
// delivered in posting order to handlers by priority when the owner
// dispatches.
#pragma once

#include "lib/platform/memory/mem.h"

#include <cstdint>

struct EventNode {
    EventNode* next;
    EventNode* prev;
    std::uint8_t payload[60];
    std::uint16_t type;
    std::uint16_t length; // payload bytes in use

    // Copies length bytes (at most the 60 of the payload; more are cut).
    void SetPayload(const void* data, std::uint32_t length);
    void* GetPayload() { return payload; }
};

using EventCallback = void (*)(EventNode* node);

struct EventHandlerNode {
    EventHandlerNode* next;
    EventHandlerNode* prev;
    std::uint32_t priority;
    EventCallback callback; // null once removed during a delivery
};

class EventManager : public MemObject {
public:
    EventManager(std::uint16_t poolsize, std::uint32_t flags);

    virtual void Dispatch();
    virtual void Reset();
    virtual bool AddHandler(EventCallback callback, std::uint32_t priority);
    virtual void RemoveHandler(EventCallback callback);
    virtual void ResizePool(std::uint16_t n);
    virtual void CallAll(EventNode* argument);
    virtual ~EventManager();
    // The node to fill for a queued event; null for an immediate event, and
    // null when the pool is exhausted (the event is dropped).
    virtual EventNode* PostEvent(std::uint16_t type, bool immediate);

    std::int32_t PendingCount() const { return m_pendingcount; }

protected:
    std::uint16_t m_poolsize;
    std::uint16_t* m_free; // node indices; the first m_cursor are taken
    EventNode* m_pool;
    std::uint16_t m_cursor;
    std::uint32_t m_flags; // memory pool of the arrays
    std::int32_t m_handlercount;
    EventHandlerNode* m_firsthandler;
    EventHandlerNode* m_lasthandler;
    std::int32_t m_pendingcount;
    EventNode* m_newest;
    EventNode* m_oldest;

private:
    void Unlink(EventHandlerNode* h);
    // Deliveries running (they nest through immediate events and handlers
    // that dispatch): handlers removed meanwhile are only marked, and are
    // unlinked when the outermost delivery ends.
    std::int32_t m_delivering = 0;
    bool m_removed = false;
};
