/*
 * Delivers raised events to the callbacks of their id before the raising call returns, and keeps
 * the newest payload of four ids in static buffers. Each id has a list whose nodes come from one
 * shared pool; a node packs id, priority, deliver bit and callback into two words. The free
 * functions wrap a single EventBroadcaster: ZRVBC_Create comes first, then subscriptions, and both
 * raising functions stamp the time and go through Dispatch. Without a broadcaster, raising and
 * subscribing do nothing.
 */
#include "cmn/ai/events/broadcaster.h"
#include "lib/platform/core/fieldtable.h"

#include "cmn/shell/gametimer.h"

#include <cstring>
#include <iterator>
#include <memory>

namespace {
// A subscription's data words: the flags (bit 0 deliver, bits 1.. the
// priority) with the event id above them, and the callback.
PooledData Pack(std::int32_t id, std::int32_t priority, MatchEventCallback callback) {
    // Id 22 with priority 3 gives flags 3 * 2 + 1 = 7, so word1 holds 22 in its high half and 7 in
    // its low half; PriorityOf shifts the deliver bit out and gets 3 back.
    const std::uint32_t flags = (static_cast<std::uint32_t>(priority) << 1) | 1u;
    return PooledData{(static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) << 32) | flags,
                      static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(callback))};
}
std::uint32_t FlagsOf(const PooledData& d) {
    return static_cast<std::uint32_t>(d.word1 & 0xffffffffu);
}
std::int32_t PriorityOf(const PooledData& d) {
    return static_cast<std::int32_t>(FlagsOf(d) >> 1);
}
std::int32_t IdOf(const PooledData& d) {
    return static_cast<std::int32_t>(d.word1 >> 32);
}
MatchEventCallback CallbackOf(const PooledData& d) {
    return reinterpret_cast<MatchEventCallback>(static_cast<std::uintptr_t>(d.word2));
}
} // namespace

void EventBroadcaster::Init(std::int32_t idcount, std::int32_t capacity) {
    if (m_initialised)
        return;
    m_initialised = true;
    m_idcount = idcount > 0 ? idcount : 0;
    m_dispatchcount = 0;
    m_pool.Build(capacity);
    m_lists.assign(static_cast<std::size_t>(m_idcount), CPooledList());
    // The lists are handed the address of m_pool, so the broadcaster has to stay at one place in
    // memory while they are in use.
    for (CPooledList& list : m_lists)
        list.Init(m_pool.Capacity(), &m_pool);
}

// The lists share one pool, so a freed node may be taken again for another id; hence the id is
// compared too. A null callback accepts any subscriber of that id.
bool EventBroadcaster::Holds(std::int32_t node, std::int32_t id,
                             MatchEventCallback callback) const {
    if (!m_pool.IsTaken(node))
        return false;
    const PooledData& d = m_pool.Slot(node).data;
    return IdOf(d) == id && (!callback || CallbackOf(d) == callback);
}

void EventBroadcaster::Subscribe(std::int32_t id, MatchEventCallback callback,
                                 std::int32_t priority) {
    // Lists exist only for ids below the count; anything else has nowhere to go.
    if (!callback || priority > 255 || priority < -1 || id < 0 || id >= m_idcount)
        return;
    CPooledList* list = ListOf(id);
    if (priority >= 0) {
        // An explicit priority moves an existing subscription; the append with -1 makes no such
        // search, so a callback appended twice is listed twice.
        for (std::int32_t i = list->Head(); i != POOLEDLIST_NONE; i = list->Next(i)) {
            if (CallbackOf(list->Data(i)) != callback)
                continue;
            if (PriorityOf(list->Data(i)) == priority)
                return;
            list->Remove(i); // moved to its new priority
            break;
        }
    }
    if (priority < 0) {
        const std::int32_t tail = list->Tail();
        // A tail of priority 4 gives 5, an empty list gives 0.
        const std::int32_t p = tail != POOLEDLIST_NONE ? PriorityOf(list->Data(tail)) + 1 : 0;
        list->InsertAfter(Pack(id, p, callback), POOLEDLIST_NONE);
        return;
    }
    // Finds the last entry whose priority is not above the new one: into 0, 3, 5 a new 3 goes
    // behind the old 3, while a priority below the head's goes in front.
    std::int32_t after = POOLEDLIST_NONE;
    for (std::int32_t i = list->Head();
         i != POOLEDLIST_NONE && PriorityOf(list->Data(i)) <= priority; i = list->Next(i))
        after = i;
    const std::int32_t node = after == POOLEDLIST_NONE
                                  ? list->InsertBefore(Pack(id, priority, callback), list->Head())
                                  : list->InsertAfter(Pack(id, priority, callback), after);
    if (node == POOLEDLIST_NONE)
        return; // pool exhausted
    // Keep the order strict: followers that now tie with their predecessor move up one.
    for (std::int32_t prev = node, i = list->Next(node); i != POOLEDLIST_NONE;
         prev = i, i = list->Next(i)) {
        if (PriorityOf(list->Data(i)) != PriorityOf(list->Data(prev)))
            break;
        list->Data(i).word1 += 2;
    }
}

void EventBroadcaster::Unsubscribe(std::int32_t id, MatchEventCallback callback) {
    if (id < 0 || id >= m_idcount)
        return;
    CPooledList* list = ListOf(id);
    for (std::int32_t i = list->Head(); i != POOLEDLIST_NONE; i = list->Next(i)) {
        if (CallbackOf(list->Data(i)) == callback) {
            list->Remove(i);
            return;
        }
    }
}

std::int32_t EventBroadcaster::Dispatch(const MatchEvent* record) {
    if (!record || record->id < 0 || record->id >= m_idcount)
        return m_dispatchcount;
    CPooledList* list = ListOf(record->id);
    for (std::int32_t i = list->Head(); i != POOLEDLIST_NONE;) {
        // A copy, because the callback may remove its own node and the function is still compared
        // afterwards.
        const PooledData d = list->Data(i);
        // With A, B, C listed: if A removes itself, this saved link leads to B; if A stays but
        // removes B, its fresh link leads to C.
        const std::int32_t next = list->Next(i);
        if (FlagsOf(d) & 1u)
            CallbackOf(d)(record);
        // A callback may unsubscribe itself (or others): go on from the node's
        // current link while it is still subscribed, else from the link read
        // before the call, and stop at a node that has left the list.
        i = Holds(i, record->id, CallbackOf(d)) ? list->Next(i) : next;
        if (i != POOLEDLIST_NONE && !Holds(i, record->id, nullptr))
            break;
    }
    return ++m_dispatchcount;
}

void EventBroadcaster::Release() {
    m_lists.clear();
    m_pool.Build(0);
    m_idcount = 0;
    m_initialised = false;
}

namespace {
std::unique_ptr<EventBroadcaster> s_broadcaster;

std::uint8_t s_last22[100];
std::uint8_t s_last49[72];
std::uint8_t s_last57[52];
std::uint8_t s_last90[40];

// One instantiation per buffer lets a plain function pointer know its target. Size bytes are read
// whatever the form of args, so these ids need a payload at least that long, not four int32
// values; null args keep the previous payload.
template <std::uint8_t* Copy, std::size_t Size> void CachePayload(const MatchEvent* e) {
    if (e->args)
        std::memcpy(Copy, e->args, Size);
}

// The payload caches, subscribed in this order with priority -1, after the
// match's own reactions (which come before the caches wherever an id has
// both).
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

bool ZRVBC_Create() {
    if (s_broadcaster)
        return false;
    s_broadcaster = std::make_unique<EventBroadcaster>();
    s_broadcaster->Init(ZRVBC_EVENTCOUNT, ZRVBC_CAPACITY);
    return true;
}

void ZRVBC_SubscribeCaches() {
    if (!s_broadcaster)
        return;
    // Appending ranks the caches behind earlier subscribers, which therefore still read the
    // previous payload through the EVENT_GetLast functions during delivery.
    for (const Subscription& s : kSubscriptions)
        s_broadcaster->Subscribe(s.id, s.callback, -1);
}

// Not to be called from a callback: Dispatch goes on using its list and counter after the callback
// returns.
void ZRVBC_Destroy() {
    // The last payloads are the match's: a next match starts with none.
    std::memset(s_last22, 0, sizeof s_last22);
    std::memset(s_last49, 0, sizeof s_last49);
    std::memset(s_last57, 0, sizeof s_last57);
    std::memset(s_last90, 0, sizeof s_last90);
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
    // One value other than -1 sends the whole array: a = 5 alone gives 5, -1, -1, -1. The array
    // lives on this stack frame, so callbacks must copy what they keep.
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

// Points at the live buffer, which the next event of that id with a payload overwrites; zeros
// until the first one.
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

// A new cache needs an entry here and a memset in ZRVBC_Destroy. An index outside the table yields
// an empty block.
StateBlock ZRVBC_PayloadState(int index) {
    const StateBlock blocks[] = {{&s_last22, sizeof s_last22},
                                 {&s_last49, sizeof s_last49},
                                 {&s_last57, sizeof s_last57},
                                 {&s_last90, sizeof s_last90}};
    return index >= 0 && index < int(std::size(blocks)) ? blocks[index] : StateBlock{};
}
