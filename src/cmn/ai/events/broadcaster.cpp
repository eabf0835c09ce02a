#include "cmn/ai/events/broadcaster.h"

#include "cmn/ai/events/evreact.h"

#include "cmn/shell/gametimer.h"

#include <cstring>
#include <memory>

void EventBroadcaster::Init(std::int32_t idcount, std::int32_t capacity) {
    if (m_initialised)
        return;
    m_initialised = true;
    m_idcount = idcount > 0 ? idcount : 0;
    m_dispatchcount = 0;
    m_lists.assign(static_cast<std::size_t>(m_idcount), List());
    m_nodes.assign(static_cast<std::size_t>(capacity > 0 ? capacity : 0), Node{-1, -1, 0, nullptr});
    m_free = -1;
    for (std::int32_t i = static_cast<std::int32_t>(m_nodes.size()) - 1; i >= 0; --i) {
        m_nodes[static_cast<std::size_t>(i)].next = m_free;
        m_free = i;
    }
}

std::int32_t EventBroadcaster::TakeNode() {
    const std::int32_t n = m_free;
    if (n >= 0)
        m_free = m_nodes[static_cast<std::size_t>(n)].next;
    return n;
}

void EventBroadcaster::Unlink(List& list, std::int32_t node) {
    std::int32_t prev = -1;
    for (std::int32_t i = list.head; i >= 0;
         prev = i, i = m_nodes[static_cast<std::size_t>(i)].next) {
        if (i != node)
            continue;
        const std::int32_t next = m_nodes[static_cast<std::size_t>(i)].next;
        if (prev < 0)
            list.head = next;
        else
            m_nodes[static_cast<std::size_t>(prev)].next = next;
        if (list.tail == node)
            list.tail = prev;
        --list.count;
        return;
    }
}

void EventBroadcaster::Subscribe(std::int32_t id, MatchEventCallback callback,
                                 std::int32_t priority) {
    // Lists exist only for ids below the count; anything else has nowhere to go.
    if (!callback || priority > 255 || priority < -1 || id < 0 || id >= m_idcount)
        return;
    List& list = m_lists[static_cast<std::size_t>(id)];
    auto prio = [this](std::int32_t n) {
        return static_cast<std::int32_t>(m_nodes[static_cast<std::size_t>(n)].flags >> 1);
    };
    std::int32_t node = -1;
    if (priority >= 0) {
        for (std::int32_t i = list.head; i >= 0; i = m_nodes[static_cast<std::size_t>(i)].next) {
            if (m_nodes[static_cast<std::size_t>(i)].callback == callback) {
                if (prio(i) == priority)
                    return;
                Unlink(list, i); // moved to its new priority
                node = i;
                break;
            }
        }
    }
    if (node < 0)
        node = TakeNode();
    if (node < 0)
        return; // pool exhausted
    Node& n = m_nodes[static_cast<std::size_t>(node)];
    n.list = id;
    n.callback = callback;
    n.next = -1;
    if (priority < 0) {
        const std::int32_t p = list.tail >= 0 ? prio(list.tail) + 1 : 0;
        n.flags = (static_cast<std::uint32_t>(p) << 1) | 1u;
        if (list.tail >= 0)
            m_nodes[static_cast<std::size_t>(list.tail)].next = node;
        else
            list.head = node;
        list.tail = node;
        ++list.count;
        return;
    }
    n.flags = (static_cast<std::uint32_t>(priority) << 1) | 1u;
    std::int32_t after = -1;
    for (std::int32_t i = list.head; i >= 0 && prio(i) <= priority;
         i = m_nodes[static_cast<std::size_t>(i)].next)
        after = i;
    if (after < 0) {
        n.next = list.head;
        list.head = node;
    } else {
        n.next = m_nodes[static_cast<std::size_t>(after)].next;
        m_nodes[static_cast<std::size_t>(after)].next = node;
    }
    if (n.next < 0)
        list.tail = node;
    ++list.count;
    // Keep the order strict: followers that now tie with their predecessor move up one.
    for (std::int32_t prev = node, i = n.next; i >= 0;
         prev = i, i = m_nodes[static_cast<std::size_t>(i)].next) {
        if (prio(i) != prio(prev))
            break;
        m_nodes[static_cast<std::size_t>(i)].flags += 2;
    }
}

void EventBroadcaster::Unsubscribe(std::int32_t id, MatchEventCallback callback) {
    if (id < 0 || id >= m_idcount)
        return;
    List& list = m_lists[static_cast<std::size_t>(id)];
    for (std::int32_t i = list.head; i >= 0; i = m_nodes[static_cast<std::size_t>(i)].next) {
        if (m_nodes[static_cast<std::size_t>(i)].callback != callback)
            continue;
        Unlink(list, i);
        Node& n = m_nodes[static_cast<std::size_t>(i)];
        n = Node{-1, m_free, 0, nullptr};
        m_free = i;
        return;
    }
}

std::int32_t EventBroadcaster::Dispatch(const MatchEvent* record) {
    if (!record || record->id < 0 || record->id >= m_idcount)
        return m_dispatchcount;
    const List& list = m_lists[static_cast<std::size_t>(record->id)];
    for (std::int32_t i = list.head; i >= 0;) {
        const Node n = m_nodes[static_cast<std::size_t>(i)];
        if (n.flags & 1u)
            n.callback(record);
        // A callback may unsubscribe itself (or others): go on from the node's
        // current link while it is still subscribed, else from the link read
        // before the call, and stop at a node that has left the list.
        const Node& now = m_nodes[static_cast<std::size_t>(i)];
        i = now.list == record->id && now.callback == n.callback ? now.next : n.next;
        if (i >= 0 && m_nodes[static_cast<std::size_t>(i)].list != record->id)
            break;
    }
    return ++m_dispatchcount;
}

void EventBroadcaster::Release() {
    m_lists.clear();
    m_nodes.clear();
    m_free = -1;
    m_idcount = 0;
    m_initialised = false;
}

namespace {
std::unique_ptr<EventBroadcaster> s_broadcaster;

std::uint8_t s_last22[100];
std::uint8_t s_last49[72];
std::uint8_t s_last57[52];
std::uint8_t s_last90[40];

template <std::uint8_t* Copy, std::size_t Size> void CachePayload(const MatchEvent* e) {
    if (e->args)
        std::memcpy(Copy, e->args, Size);
}

// The subscriptions of a match, made in this order with priority -1, after
// the match's own reactions (which come before the caches wherever an id has
// both). The other subscribers add their entries as they are built.
struct Subscription {
    std::int32_t id;
    MatchEventCallback callback;
};
const Subscription kSubscriptions[] = {
    {EV_GOAL, CachePayload<s_last22, sizeof s_last22>},
    {EV_PENALTY, CachePayload<s_last49, sizeof s_last49>},
    {EV_PUCK_CONTACT, CachePayload<s_last57, sizeof s_last57>},
    {EV_HIT, CachePayload<s_last90, sizeof s_last90>},
};
} // namespace

EventBroadcaster* ZRVBC_Get() {
    return s_broadcaster.get();
}

bool ZRVBC_RegisterSubscribers() {
    if (s_broadcaster)
        return false;
    s_broadcaster = std::make_unique<EventBroadcaster>();
    s_broadcaster->Init(ZRVBC_EVENTCOUNT, ZRVBC_CAPACITY);
    EVREACT_Reset();
    std::int32_t count = 0;
    const ReactionSubscription* reactions = EVREACT_Subscriptions(&count);
    for (std::int32_t i = 0; i < count; ++i)
        s_broadcaster->Subscribe(reactions[i].id, reactions[i].callback, -1);
    for (const Subscription& s : kSubscriptions)
        s_broadcaster->Subscribe(s.id, s.callback, -1);
    return true;
}

void ZRVBC_Destroy() {
    if (!s_broadcaster)
        return;
    s_broadcaster->Release();
    s_broadcaster.reset();
}

void ZRVBC_BroadcastEvent(std::int32_t id, std::int32_t a, std::int32_t b, std::int32_t c,
                          std::int32_t d) {
    if (!s_broadcaster)
        return;
    const std::int32_t args[4] = {a, b, c, d};
    const bool none = a == -1 && b == -1 && c == -1 && d == -1;
    const MatchEvent e{id, 0, g_ZRVTimer.m_sim.GetRaw(), none ? nullptr : args};
    s_broadcaster->Dispatch(&e);
}

void ZRVBC_DispatchPayload(std::int32_t id, const void* payload) {
    if (!s_broadcaster)
        return;
    const MatchEvent e{id, 0, g_ZRVTimer.m_sim.GetRaw(), payload};
    s_broadcaster->Dispatch(&e);
}

bool ZRVBC_Subscribe(std::int32_t id, MatchEventCallback callback, std::int32_t priority) {
    if (!s_broadcaster || id < 0 || id >= ZRVBC_EVENTCOUNT || !callback)
        return false;
    s_broadcaster->Subscribe(id, callback, priority);
    return true;
}

void ZRVBC_Unsubscribe(std::int32_t id, MatchEventCallback callback) {
    if (s_broadcaster)
        s_broadcaster->Unsubscribe(id, callback);
}

const void* EVENT_GetLast90() {
    return s_last90;
}
const void* EVENT_GetLast49() {
    return s_last49;
}
const void* EVENT_GetLast57() {
    return s_last57;
}
const void* EVENT_GetLast22() {
    return s_last22;
}
