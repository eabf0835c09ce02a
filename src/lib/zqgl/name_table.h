// The open-addressed name table under the symbol pool and the type registries:
// each entry is one allocation holding the bound value and then the
// zero-terminated name; the table owns its entries.
#pragma once

#include "lib/zqgl/hooks.h"

#include <cstdint>
#include <cstring>

namespace ZQGL {

// Capacity a table takes at its first insertion (256 until the render layer
// raises it).
std::uint32_t GetDefaultSymbolCapacity();
void SetDefaultSymbolCapacity(std::uint32_t capacity);

// The pool's string hash: h ^= (h << 5) ^ c over the characters as signed bytes.
inline std::uint32_t HashSymbolName(const char* name) {
    std::uint32_t h = 0;
    for (const char* c = name; *c; ++c)
        h ^= (h << 5) ^
             static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*c)));
    return h;
}

template <class Value> class NameTable {
public:
    // Inserts even when the name is present (finds then return the first in
    // probe order). Returns the stored name, or null when memory ran out.
    const char* Add(const char* name, Value value, const char* entryTag, const char* tableTag) {
        if (!table_ && !Allocate(GetDefaultSymbolCapacity(), tableTag))
            return nullptr;
        if (count_ == capacity_ && !Grow(tableTag))
            return nullptr; // full, and an earlier doubling found no memory
        std::size_t length = std::strlen(name);
        auto* entry = static_cast<Entry*>(Alloc(EntrySize(length), entryTag));
        if (!entry)
            return nullptr;
        entry->value = value;
        std::memcpy(NameOf(entry), name, length + 1);
        Insert(entry);
        if (count_ == capacity_)
            Grow(tableTag);
        return NameOf(entry);
    }

    void Remove(const char* name) {
        std::uint32_t slot = 0;
        if (Lookup(name, slot)) {
            Entry* entry = table_[slot];
            table_[slot] = nullptr;
            --count_;
            Free(entry, EntrySize(std::strlen(NameOf(entry))));
        }
    }

    Value Find(const char* name, bool& found) const {
        std::uint32_t slot = 0;
        found = Lookup(name, slot);
        return found ? table_[slot]->value : Value{};
    }

    void Clear() {
        for (std::uint32_t i = 0; i < capacity_ && table_; ++i) {
            if (Entry* entry = table_[i]) {
                table_[i] = nullptr;
                Free(entry, EntrySize(std::strlen(NameOf(entry))));
            }
        }
        count_ = 0;
    }

    void Destroy() {
        Clear();
        Free(table_, capacity_ * sizeof(Entry*));
        table_ = nullptr;
        capacity_ = 0;
    }

    std::uint32_t Count() const { return count_; }
    std::uint32_t Capacity() const { return capacity_; }

private:
    struct Entry {
        Value value;
    };
    static std::size_t EntrySize(std::size_t length) { return sizeof(Value) + length + 1; }
    static char* NameOf(Entry* entry) { return reinterpret_cast<char*>(entry) + sizeof(Value); }

    bool Allocate(std::uint32_t capacity, const char* tag) {
        if (capacity == 0)
            capacity = 1;
        auto** table = static_cast<Entry**>(Alloc(capacity * sizeof(Entry*), tag));
        if (!table)
            return false;
        std::memset(table, 0, capacity * sizeof(Entry*));
        table_ = table;
        capacity_ = capacity;
        count_ = 0;
        return true;
    }

    void Insert(Entry* entry) {
        std::uint32_t slot = HashSymbolName(NameOf(entry)) % capacity_;
        while (table_[slot])
            slot = (slot + 1) % capacity_;
        table_[slot] = entry;
        ++count_;
    }

    // Doubling keeps every entry: the old slots are re-inserted in order.
    // On failure the full table stays as it is.
    bool Grow(const char* tag) {
        Entry** old = table_;
        std::uint32_t oldCapacity = capacity_;
        if (oldCapacity > UINT32_MAX / 2 || !Allocate(oldCapacity * 2, tag))
            return false;
        for (std::uint32_t i = 0; i < oldCapacity; ++i) {
            if (old[i])
                Insert(old[i]);
        }
        Free(old, oldCapacity * sizeof(Entry*));
        return true;
    }

    // A removal leaves a hole, so the probe skips empty slots and walks the
    // whole table (capacity + 1 probes) before giving up.
    bool Lookup(const char* name, std::uint32_t& slot) const {
        if (!table_)
            return false;
        std::uint32_t s = HashSymbolName(name) % capacity_;
        for (std::uint32_t probe = 0; probe <= capacity_; ++probe) {
            Entry* entry = table_[s];
            if (entry && std::strcmp(NameOf(entry), name) == 0) {
                slot = s;
                return true;
            }
            s = (s + 1) % capacity_;
        }
        return false;
    }

    std::uint32_t count_ = 0;
    std::uint32_t capacity_ = 0;
    Entry** table_ = nullptr;
};

} // namespace ZQGL
