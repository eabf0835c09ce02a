// Keeps the league tables, packed with the pack codec, while the master
// database is closed for a match; the next master load imports them again.
#pragma once

#include <cstdint>

// Directory entry of a packed or saved set (16 bytes in files, little-endian).
struct DbDirEntry {
    std::uint32_t name;   // table name, engine code
    std::uint32_t key;    // database key
    std::uint32_t offset; // from the start of the image area
    std::uint32_t size;   // bytes of the table image
};
static_assert(sizeof(DbDirEntry) == 16);

constexpr std::uint32_t DB_PACKTABLES = 52;
extern const std::uint32_t DB_packtables[DB_PACKTABLES];

class dbPacker {
public:
    // False (nothing packed, any earlier set kept) when a table cannot be
    // exported or memory runs out.
    static bool PackTables();
    // True when the packed set was imported; the packed set is gone after
    // the call either way.
    static bool UnpackTables();
    static bool HasPacked();
    static std::uint32_t PackedSize();
    // Forgets (and frees) any packed set.
    static void Clear();
};
