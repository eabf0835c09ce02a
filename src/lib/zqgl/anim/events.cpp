/*
 * Gives event names small indices and fires a channel's timed keys at the handlers that sit under
 * those indices. MapEventName strips the prefix, searches a sorted table and inserts the name when
 * it is new; the index it hands back is what a key carries and what FireEvents looks up in the
 * handler table. A channel remembers a key cursor and the end time of its last call, so steady
 * playback goes on from there instead of searching from the first key.
 */
#include "lib/zqgl/anim/events.h"

#include "lib/platform/core/lebytes.h"
#include "lib/zqgl/hooks.h"

#include <cstring>

namespace ZQGLAnim {

namespace {

constexpr char kPrefix[] = "event.";
constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;

int Compare(const char* a, const char* b) {
    return std::strcmp(a, b); // unsigned byte order
}

} // namespace

// Binary search. On a miss `lo` ends at the first entry that sorts after the name, which is where
// Insert has to put it to keep the order; an empty map gives position 0.
int EventNameMap::Find(const EventNameMap* map, const char* name, int* position) {
    int lo = 0, hi = map->count_ - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int order = Compare(name, map->mapping_[mid].name);
        if (order == 0) {
            *position = mid;
            return map->mapping_[mid].index;
        }
        if (order > 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    *position = lo;
    return -1;
}

void EventNameMap::Release(EventNameMap* map) {
    // The strings are shared by both arrays, so they are freed through names_ alone and before
    // that array goes. capacity_ gives the block sizes and is cleared only after the frees.
    for (int i = 0; i < map->count_; ++i)
        ZQGL::Free(map->names_[i], std::strlen(map->names_[i]) + 1);
    if (map->mapping_)
        ZQGL::Free(map->mapping_, std::size_t(map->capacity_) * sizeof(Entry));
    if (map->names_)
        ZQGL::Free(map->names_, std::size_t(map->capacity_) * sizeof(char*));
    map->mapping_ = nullptr;
    map->names_ = nullptr;
    map->capacity_ = 0;
    map->count_ = 0;
}

const char* EventNameMap::Name(int index) const {
    return index >= 0 && index < count_ ? names_[index] : nullptr;
}

const char* EventNameMap::SortedName(int position) const {
    return position >= 0 && position < count_ ? mapping_[position].name : nullptr;
}

// `p` must come from a Find with no insertion in between. The new index is the old count, so
// indices already handed out stay valid while the sorted entries shift.
int EventNameMap::Insert(const char* name, int p) {
    const int c = count_;
    if (c >= 0xFFFF)
        return -1; // the count is 16 bits
    const std::size_t length = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(ZQGL::Alloc(length, "eventName"));
    if (!copy)
        return -1;
    std::memcpy(copy, name, length);
    if (c + 1 < capacity_) {
        for (int i = c; i > p; --i)
            mapping_[i] = mapping_[i - 1];
    } else {
        // Growth comes one name before the arrays are full: with a step of 4, capacity goes from 0
        // to 4 at the first name and from 4 to 8 at the fourth.
        const std::int32_t grown = capacity_ + growth_;
        auto* mapping =
            static_cast<Entry*>(ZQGL::Alloc(std::size_t(grown) * sizeof(Entry), "eventMapping"));
        auto* names =
            static_cast<char**>(ZQGL::Alloc(std::size_t(grown) * sizeof(char*), "eventNames"));
        // Both arrays must exist before the old ones are touched, so a failure leaves the map as
        // it was.
        if (!mapping || !names) {
            if (mapping)
                ZQGL::Free(mapping, std::size_t(grown) * sizeof(Entry));
            if (names)
                ZQGL::Free(names, std::size_t(grown) * sizeof(char*));
            ZQGL::Free(copy, length);
            return -1;
        }
        for (int i = 0; i < c; ++i)
            mapping[i < p ? i : i + 1] = mapping_[i];
        for (int i = 0; i < c; ++i)
            names[i] = names_[i];
        if (mapping_)
            ZQGL::Free(mapping_, std::size_t(capacity_) * sizeof(Entry));
        if (names_)
            ZQGL::Free(names_, std::size_t(capacity_) * sizeof(char*));
        mapping_ = mapping;
        names_ = names;
        capacity_ = grown;
    }
    mapping_[p] = Entry{copy, c};
    names_[c] = copy;
    count_ = std::uint16_t(c + 1);
    return c;
}

bool MapEventName(EventNameMap* map, const char* symbol, std::int32_t* index) {
    if (!map || !symbol || std::strncmp(symbol, kPrefix, kPrefixLength) != 0)
        return false;
    const char* name = symbol + kPrefixLength;
    int position = 0;
    int found = EventNameMap::Find(map, name, &position);
    if (found < 0)
        found = map->Insert(name, position);
    if (found < 0) {
        ZQGL::Printf(0, "ZQGLAnim::MapEventName - no room for event \"%s\"\n", name);
        return false;
    }
    *index = found;
    return true;
}

void EventChannel::SetData(const void* record) {
    DataChannel::SetData(record);
    cursor_ = 0;
    lastTime_ = 0.0f;
}

bool EventChannel::Sample(float t0, float t1, void* handlers) {
    return FireEvents(t0, t1, static_cast<const EventHandlerTable*>(handlers), nullptr);
}

// Fires the keys later than t0 and not later than t1. With keys at 0, 5 and 10, a call from 0 to 5
// fires the key at 5, and a call from 8 to 2 counts as a loop and fires 10, then 0. Handlers
// receive t1, not the key's own time as the first argument.
bool EventChannel::FireEvents(float t0, float t1, const EventHandlerTable* table, void* context) {
    if (!record_)
        return false;
    const std::int32_t n = std::int32_t(LE_load32(record_ + 4));
    const auto* keys = reinterpret_cast<const EventKey*>(record_ + 8);
    auto fire = [&](const EventKey& key) {
        if (table && key.index >= 0 && key.index < table->count && table->handlers[key.index])
            table->handlers[key.index]->OnEvent(t1, key, context);
    };
    if (n <= 0) {
        lastTime_ = t1;
        return true;
    }
    int cursor = cursor_ < 0 ? 0 : (cursor_ > n ? n : cursor_);
    // The caller went back before the last end time, so the cursor returns to the first key after
    // t0.
    if (t0 < lastTime_) {
        int i = cursor < n ? cursor : n - 1;
        while (i >= 0 && keys[i].time > t0)
            --i;
        cursor = i + 1;
    }
    while (cursor < n && keys[cursor].time <= t0)
        ++cursor;
    // An empty interval fires the keys that lie exactly at t1, so the cursor backs up over them.
    if (t0 == t1) {
        int i = cursor > n - 1 ? n - 1 : cursor;
        while (i >= 0 && keys[i].time >= t1)
            --i;
        cursor = i + 1;
    } else if (t1 < t0) {
        for (; cursor < n; ++cursor)
            fire(keys[cursor]);
        cursor = 0;
    }
    for (; cursor < n && keys[cursor].time <= t1; ++cursor)
        fire(keys[cursor]);
    // The cursor rests on a real key; if that key has fired, the skip over times up to t0 passes
    // it next time.
    if (cursor >= n)
        cursor = n - 1;
    cursor_ = cursor;
    lastTime_ = t1;
    return true;
}

} // namespace ZQGLAnim
