// Event names and event channels. Event keys name "event." symbols that no
// object defines; the game's address callback maps each name to a small
// index, which relocation writes into the key.
#pragma once

#include "lib/zqgl/anim/channel.h"

#include <cstdint>

namespace ZQGLAnim {

class EventNameMap {
public:
    explicit EventNameMap(std::int32_t growthStep) : growth_(growthStep > 0 ? growthStep : 1) {}
    virtual ~EventNameMap() { Release(this); }
    EventNameMap(const EventNameMap&) = delete;
    EventNameMap& operator=(const EventNameMap&) = delete;

    // Index of `name` (without the prefix), or -1; `position` receives where
    // it is or belongs in the sorted mapping.
    static int Find(const EventNameMap* map, const char* name, int* position);
    static void Release(EventNameMap* map);

    int Count() const { return count_; }
    std::int32_t Capacity() const { return capacity_; }
    // The name of an index (null outside 0 .. Count() - 1).
    const char* Name(int index) const;
    // The name at a position of the sorted mapping.
    const char* SortedName(int position) const;

private:
    friend bool MapEventName(EventNameMap* map, const char* symbol, std::int32_t* index);
    struct Entry {
        char* name;
        std::int32_t index;
    };
    int Insert(const char* name, int position);

    std::uint16_t count_ = 0;
    Entry* mapping_ = nullptr;
    char** names_ = nullptr;
    std::int32_t capacity_ = 0;
    std::int32_t growth_;
};

// False (index untouched) for a null name or one not beginning with "event.".
bool MapEventName(EventNameMap* map, const char* symbol, std::int32_t* index);

// Kind 1: i32 key count at offset 4, then 16-byte keys sorted by time.
class EventChannel : public DataChannel {
public:
    EventChannel() : DataChannel(1) {}
    void SetData(const void* record) override;
    bool Sample(float t0, float t1, void* handlers) override;
    bool FireEvents(float t0, float t1, const EventHandlerTable* handlers, void* context) override;

private:
    std::int32_t cursor_ = 0;
    float lastTime_ = 0.0f;
};

} // namespace ZQGLAnim
