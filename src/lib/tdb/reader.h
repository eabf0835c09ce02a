// Reader of table-database files (.tdb): CRC-protected little-endian images of
// tables with their fields, records, variable blocks and index definitions.
#pragma once

#include <cstdint>

// Callbacks of the caller's stream; each gets the 128-byte state area first.
struct VRDB_StreamFuncs {
    std::uint32_t (*open)(void* state, std::uint32_t zero, const char* name, std::uint32_t one);
    std::uint32_t (*close)(void* state);
    std::uint32_t (*read)(void* state, void* destination, std::uint32_t count,
                          std::uint32_t* delivered);
    std::uint32_t (*write)(void* state, const void* source, std::uint32_t count,
                           std::uint32_t* taken);
    std::uint32_t (*skip)(void* state, std::uint32_t count);
};

constexpr std::uint32_t VRDB_STREAMSTATE = 128;

enum VRDB_LoadMode : std::uint32_t {
    VRDB_LOAD_REPLACE = 0,
    VRDB_LOAD_NEW = 1,
    VRDB_LOAD_MERGE = 2,
    VRDB_LOAD_REFILL = 3,
};

struct VRDB_Database;

// filter: table names ended by 0xFFFFFFFF, or null for all tables. The whole
// image is read and checked before the database changes, so a damaged file
// leaves it as it was.
std::uint32_t VRDB_loadstream(VRDB_Database* db, const std::uint32_t* filter, const char* name,
                              std::uint32_t mode, const VRDB_StreamFuncs* funcs);
std::uint32_t VRDB_open(std::uint32_t key, const char* name, std::uint32_t mode,
                        const VRDB_StreamFuncs* funcs);
