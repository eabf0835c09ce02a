// Animation banks: the object-file record of named animation records, and the
// property-name and property-value tables that banks and records carry. All
// are file data linked in the arena; their pointer words are arena offsets.
#pragma once

#include "lib/platform/memory/arena.h"

#include <cstdint>

class DynamicLoader;

namespace ZQGLAnim {

struct PropertyNameEntry {
    Ptr32<const char> name;
    std::uint8_t opaque[6]; // the content tools' own
    std::uint16_t key;
};
static_assert(sizeof(PropertyNameEntry) == 12);

// i32 count, then the entries sorted by name.
struct PropertyNames {
    std::int32_t count;

    const PropertyNameEntry* Entries() const {
        return reinterpret_cast<const PropertyNameEntry*>(this + 1);
    }
    // The built-in "FPS" (key 1) first, then the table (may be null).
    static bool FindKey(const PropertyNames* table, const char* name, std::uint16_t* key);
};
static_assert(sizeof(PropertyNames) == 4);

struct PropertyValueEntry {
    std::uint16_t key;
    std::uint16_t pad;
    std::int32_t value;
};
static_assert(sizeof(PropertyValueEntry) == 8);

// i32 count, then the entries sorted by key.
struct PropertyValues {
    std::int32_t count;

    const PropertyValueEntry* Entries() const {
        return reinterpret_cast<const PropertyValueEntry*>(this + 1);
    }
    static bool Get(const PropertyValues* table, std::uint16_t key, std::int32_t* value);
};
static_assert(sizeof(PropertyValues) == 4);

// The value of an "AnimationBank" symbol.
struct AnimationBank {
    std::uint32_t opaque;
    std::int32_t count;
    Ptr32<const PropertyNames> properties;
    Ptr32<const Ptr32<const std::uint8_t>> records; // animation records
    Ptr32<const Ptr32<const char>> names;           // sorted by unsigned bytes

    // Index of the record of that name, or -1 (also for a bank that did not
    // bind: one refused, or never linked by the loader).
    static int FindIndex(const AnimationBank* bank, const char* name);
};
static_assert(sizeof(AnimationBank) == 20);

// The "AnimationBank" constructor: checks the bank against the object's image
// and binds its records last first. A bad bank is refused with a report.
bool BindAnimationBank(Addr32 bank, std::uint32_t size, DynamicLoader* loader, const char* name);
// The "AnimationBank" destructor: drops the bank's side entries, because the
// address will be reused.
void DropAnimationBank(Addr32 bank);
// Forgets every bank (module shut-down).
void DropAllBanks();

} // namespace ZQGLAnim
