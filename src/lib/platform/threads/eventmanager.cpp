/*
 * Delivers small events to a list of callbacks, either at once or queued until Dispatch. Queued
 * events live in a fixed pool: m_free from m_cursor on lists the unused node indexes, and used
 * nodes are linked from m_oldest to m_newest. Dispatch copies the queue out and empties the pool
 * before it calls a handler. CallAll serves both routes and counts its nesting in m_delivering,
 * which makes RemoveHandler put off unlinking while a delivery runs.
 */
#include "lib/platform/threads/eventmanager.h"

#include <cstring>

void EventNode::SetPayload(const void* data, std::uint32_t n) {
    // Longer data is cut to what payload holds, and length records the cut size.
    if (n > sizeof payload)
        n = sizeof payload;
    if (data && n)
        std::memcpy(payload, data, n);
    length = std::uint16_t(n);
}

EventManager::EventManager(std::uint16_t poolsize, std::uint32_t flags)
    : m_poolsize(0), m_free(nullptr), m_pool(nullptr), m_cursor(0), m_flags(flags),
      m_handlercount(0), m_firsthandler(nullptr), m_lasthandler(nullptr), m_pendingcount(0),
      m_newest(nullptr), m_oldest(nullptr) {
    ResizePool(poolsize);
}

EventManager::~EventManager() {
    for (EventHandlerNode* h = m_firsthandler; h;) {
        EventHandlerNode* next = h->next;
        MEM_delete(h);
        h = next;
    }
    if (m_free)
        MEM_delete(m_free);
    if (m_pool)
        MEM_delete(m_pool);
}

// Pending events are dropped and nodes returned by PostEvent become invalid. If either array
// cannot be allocated the pool size is 0, so queued posts return null and Reset touches neither
// array.
void EventManager::ResizePool(std::uint16_t n) {
    if (m_free)
        MEM_delete(m_free);
    if (m_pool)
        MEM_delete(m_pool);
    m_free = static_cast<std::uint16_t*>(
        MEM_alloc("EventManager Constructor", std::size_t(n) * sizeof(std::uint16_t), m_flags));
    m_pool = static_cast<EventNode*>(
        MEM_alloc("EventManager Constructor", std::size_t(n) * sizeof(EventNode), m_flags | 0x400));
    m_poolsize = (m_free && m_pool) ? n : 0;
    m_pendingcount = 0;
    m_newest = m_oldest = nullptr;
    Reset();
}

void EventManager::Reset() {
    m_pendingcount = 0;
    m_newest = m_oldest = nullptr;
    for (std::uint16_t i = 0; i < m_poolsize; ++i)
        m_free[i] = i;
    m_cursor = 0;
}

bool EventManager::AddHandler(EventCallback callback, std::uint32_t priority) {
    auto* h = static_cast<EventHandlerNode*>(
        MEM_alloc("EventHandler", sizeof(EventHandlerNode), m_flags));
    if (!h)
        return false;
    h->callback = callback;
    h->priority = priority;
    // Before the first handler of equal or greater priority, so that equal
    // priorities run newest first; with none such it goes to the front.
    EventHandlerNode* before = m_firsthandler;
    while (before && before->priority < priority)
        before = before->next;
    if (!before)
        before = m_firsthandler;
    h->next = before;
    // before is null only for an empty list, where m_lasthandler is null too.
    h->prev = before ? before->prev : m_lasthandler;
    if (h->prev)
        h->prev->next = h;
    else
        m_firsthandler = h;
    if (before)
        before->prev = h;
    else
        m_lasthandler = h;
    ++m_handlercount;
    return true;
}

void EventManager::Unlink(EventHandlerNode* h) {
    if (h->prev)
        h->prev->next = h->next;
    else
        m_firsthandler = h->next;
    if (h->next)
        h->next->prev = h->prev;
    else
        m_lasthandler = h->prev;
    MEM_delete(h);
}

// Removes the first match only, so a callback added twice stays registered once. Null is refused
// because it marks removed nodes.
void EventManager::RemoveHandler(EventCallback callback) {
    if (!callback)
        return;
    for (EventHandlerNode* h = m_firsthandler; h; h = h->next) {
        if (h->callback != callback)
            continue;
        --m_handlercount;
        // Clearing the callback also keeps a second call from matching this node and lowering the
        // count again.
        if (m_delivering) {
            // A delivery may hold this node as its next one.
            h->callback = nullptr;
            m_removed = true;
        } else {
            Unlink(h);
        }
        return;
    }
}

void EventManager::CallAll(EventNode* argument) {
    ++m_delivering;
    for (EventHandlerNode* h = m_firsthandler; h;) {
        EventHandlerNode* next = h->next; // removed ones stay linked until the end
        if (EventCallback callback = h->callback)
            callback(argument);
        h = next;
    }
    // Only the outermost delivery unlinks: a handler that posts an immediate event runs a nested
    // CallAll, and the outer one may still hold a removed node as its next.
    if (--m_delivering == 0 && m_removed) {
        m_removed = false;
        for (EventHandlerNode* h = m_firsthandler; h;) {
            EventHandlerNode* next = h->next;
            if (!h->callback)
                Unlink(h);
            h = next;
        }
    }
}

EventNode* EventManager::PostEvent(std::uint16_t type, bool immediate) {
    if (immediate) {
        // The node lives on the stack with length 0, so handlers must not keep the pointer.
        EventNode node{};
        node.type = type;
        CallAll(&node);
        return nullptr;
    }
    // A full pool also gives null. Otherwise the caller can fill the returned node with SetPayload
    // until the next Dispatch, Reset or ResizePool.
    if (m_cursor >= m_poolsize)
        return nullptr;
    EventNode* node = &m_pool[m_free[m_cursor++]];
    node->prev = nullptr;
    node->type = type;
    // Nodes are reused without clearing payload, which may still hold old bytes; length says how
    // many count.
    node->length = 0;
    // The pending list runs from the oldest through next to the newest.
    node->next = nullptr;
    node->prev = m_newest;
    if (m_newest)
        m_newest->next = node;
    else
        m_oldest = node;
    m_newest = node;
    ++m_pendingcount;
    return node;
}

void EventManager::Dispatch() {
    EventNode* first = nullptr;
    EventNode* last = nullptr;
    for (EventNode* n = m_oldest; n; n = n->next) {
        auto* copy = static_cast<EventNode*>(MEM_new(sizeof(EventNode)));
        // When no copy can be allocated, that event is dropped and the others still go out.
        if (copy) {
            *copy = *n;
            copy->next = nullptr;
            copy->prev = last;
            if (last)
                last->next = copy;
            else
                first = copy;
            last = copy;
        }
        m_free[--m_cursor] = std::uint16_t(n - m_pool);
    }
    Reset();
    // Handlers may post into the emptied pool; those events wait for the next dispatch.
    while (first) {
        CallAll(first);
        EventNode* next = first->next;
        MEM_delete(first);
        first = next;
    }
}
