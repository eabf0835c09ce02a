// The match-event broadcaster: numbered match events delivered synchronously
// to the callbacks subscribed to their id, in priority order.
#pragma once

#include "cmn/ai/events/eventids.h"
#include "cmn/ai/pooledlist.h"

#include <cstdint>
#include <vector>

constexpr std::int32_t ZRVBC_EVENTCOUNT = 111;
constexpr std::int32_t ZRVBC_CAPACITY = 235;

struct MatchEvent {
    std::int32_t id;
    std::int32_t reserved; // always 0
    std::int32_t time;     // game-timer time at raising
    const void* args;      // null, four int32 (broadcast form) or a payload record
};

using MatchEventCallback = void (*)(const MatchEvent* event);

class EventBroadcaster {
public:
    void Init(std::int32_t idcount, std::int32_t capacity);
    void Subscribe(std::int32_t id, MatchEventCallback callback, std::int32_t priority);
    void Unsubscribe(std::int32_t id, MatchEventCallback callback);
    std::int32_t Dispatch(const MatchEvent* record);
    void Release();
    std::int32_t GetDispatchCount() const { return m_dispatchcount; }
    std::int32_t GetIdCount() const { return m_idcount; }

private:
    CPooledList* ListOf(std::int32_t id) { return &m_lists[static_cast<std::size_t>(id)]; }
    bool Holds(std::int32_t node, std::int32_t id, MatchEventCallback callback) const;

    std::int32_t m_idcount = 0;
    std::int32_t m_dispatchcount = 0;
    bool m_initialised = false;
    PooledPool m_pool;
    std::vector<CPooledList> m_lists;
};

// The one broadcaster of a match, null outside gameplay.
EventBroadcaster* ZRVBC_Get();
// Creates the match's broadcaster, empty (false: it exists already). The
// match flow makes the match's subscriptions (ZRVBC_RegisterSubscribers,
// cmn/ai/match/subscriptions.h); every other owner subscribes from its own
// start step through ZRVBC_Subscribe, so the broadcaster knows none of them.
bool ZRVBC_Create();
// The payload caches of the last goal, penalty, puck contact and hit.
void ZRVBC_SubscribeCaches();
void ZRVBC_Destroy();
// Unused arguments are -1; all four -1 delivers no arguments.
void ZRVBC_BroadcastEvent(std::int32_t id, std::int32_t a = -1, std::int32_t b = -1,
                          std::int32_t c = -1, std::int32_t d = -1);
// Raises an event carrying a payload record.
void ZRVBC_DispatchPayload(std::int32_t id, const void* payload);
// Subscribes with priority -1 unless the id is outside 0..110 (refused: false).
bool ZRVBC_Subscribe(std::int32_t id, MatchEventCallback callback, std::int32_t priority = -1);
void ZRVBC_Unsubscribe(std::int32_t id, MatchEventCallback callback);

// Copies of the latest payload of events 22, 49, 57 and 90.
const void* EVENT_GetLast90();
const void* EVENT_GetLast49();
const void* EVENT_GetLast57();
const void* EVENT_GetLast22();

// The file's state carried from tick to tick (the cached payloads), 4 blocks for the
// whole-state walk.
struct StateBlock;
StateBlock ZRVBC_PayloadState(int index);
