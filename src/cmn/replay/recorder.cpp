/*
 * Polls the registered providers once per tick, in the order they were added, and keeps a copy of
 * what each wrote. The index given at registration is the key to a provider's name and last record
 * until Clear empties the table.
 */
#include "cmn/replay/recorder.h"

#include <cstring>

namespace {
DataProviderManager gManager;
const std::vector<std::uint8_t> kNone;
} // namespace

DataProviderManager& DataProviderManager::Get() {
    return gManager;
}

std::int32_t DataProviderManager::AddProvider(DataProvider* provider, const char* name) {
    if (!provider || count_ >= kMaxProviders)
        return -1;
    Entry& e = entries_[count_];
    e = Entry();
    e.provider = provider;
    // strncpy ends no name of 7 or more characters; the eighth byte, zeroed by the reset above,
    // does.
    if (name)
        std::strncpy(e.name, name, kNameLength);
    return count_++;
}

void DataProviderManager::Clear() {
    for (Entry& e : entries_)
        e = Entry();
    count_ = ticks_ = 0;
}

const char* DataProviderManager::Name(std::int32_t index) const {
    return index >= 0 && index < count_ ? entries_[index].name : "";
}

const std::vector<std::uint8_t>& DataProviderManager::Last(std::int32_t index) const {
    return index >= 0 && index < count_ ? entries_[index].last : kNone;
}

void DataProviderManager::RecordTick() {
    std::uint8_t record[kRecordCapacity];
    for (std::int32_t i = 0; i < count_; ++i) {
        const std::int32_t size = entries_[i].provider->Record(record, kRecordCapacity);
        // A reported size of 600 keeps 512 bytes, a negative one an empty record.
        const std::int32_t kept = size < 0 ? 0 : size > kRecordCapacity ? kRecordCapacity : size;
        entries_[i].last.assign(record, record + kept);
    }
    ++ticks_;
}

void REPLAY_RecordTick() {
    gManager.RecordTick();
}
