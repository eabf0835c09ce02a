// The replay recorder's data providers: each a named source of one record
// per recorded tick, read from the simulation's records after the tick (the
// simulation writes nothing into the recorder). Until the replay buffers are
// built, the recorder keeps each provider's last record.
#pragma once

#include <cstdint>
#include <vector>

class DataProvider {
public:
    virtual ~DataProvider() = default;
    // Writes this tick's record into out (at most capacity bytes); its size.
    virtual std::int32_t Record(std::uint8_t* out, std::int32_t capacity) = 0;
    // Plays a recorded record back.
    virtual void Playback(const std::uint8_t* data, std::int32_t size) = 0;
};

class DataProviderManager {
public:
    static constexpr int kMaxProviders = 20;
    static constexpr int kNameLength = 7;
    static constexpr std::int32_t kRecordCapacity = 512;

    static DataProviderManager& Get();
    // Registers a provider under its name (cut to 7 characters); its index,
    // -1 when all 20 are in use.
    std::int32_t AddProvider(DataProvider* provider, const char* name);
    void Clear();
    std::int32_t Count() const { return count_; }
    const char* Name(std::int32_t index) const;
    // The provider's last record, empty before its first.
    const std::vector<std::uint8_t>& Last(std::int32_t index) const;
    // Asks every provider for this tick's record.
    void RecordTick();
    std::int32_t Ticks() const { return ticks_; }

private:
    struct Entry {
        DataProvider* provider = nullptr;
        char name[kNameLength + 1] = {};
        std::vector<std::uint8_t> last;
    };
    Entry entries_[kMaxProviders];
    std::int32_t count_ = 0;
    std::int32_t ticks_ = 0;
};

// The tick's record for the replay buffers (the loop's "ReplayRecordTick").
void REPLAY_RecordTick();
