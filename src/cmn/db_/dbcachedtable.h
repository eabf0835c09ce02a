// Compact copies of the stock player, ratings and arena tables, read once
// after the master database loads (the stock tables are then dropped), with
// the default-player tables appended and lookups by player index.
#pragma once

#include "lib/platform/memory/mem.h"

#include <cstdint>

constexpr std::uint16_t DB_NOENTRY = 0xFFFF;  // index-map entry of an unknown player
constexpr std::uint32_t DB_MAXPLAYERS = 4096; // player indexes lie below this

enum DbCacheKind : int {
    DBCACHE_PLAYERS = 0,
    DBCACHE_SKATERS = 1,
    DBCACHE_GOALIES = 2,
    DBCACHE_CLUBS = 3,
    DBCACHE_ARENAS = 4,
    DBCACHE_DEFPLAYERS = 5,
    DBCACHE_DEFSKATERS = 6,
    DBCACHE_DEFGOALIES = 7,
};

constexpr std::uint32_t DB_PLAYERRECORD = 72;
constexpr std::uint32_t DB_RATINGSRECORD = 28;
constexpr std::uint32_t DB_CLUBRECORD = 92;
constexpr std::uint32_t DB_ARENARECORD = 106;

class dbCachedTable : public MemObject {
public:
    dbCachedTable() = default;
    ~dbCachedTable();
    dbCachedTable(const dbCachedTable&) = delete;
    dbCachedTable& operator=(const dbCachedTable&) = delete;

    // Kinds 0-4 read a stock table and drop it; 5-7 append the default tables.
    // False when the rows could not be read or stored (the cache keeps what it had).
    bool Fill(int kind);
    void Empty(int kind);
    std::uint32_t Count(int kind) const;

    // Copies a record; false (nothing copied) when there is none.
    bool PlayerAt(std::uint32_t position, std::uint8_t* out) const;
    bool PlayerByIndex(std::uint32_t index, std::uint8_t* out) const;
    bool SkaterByIndex(std::uint32_t index, std::uint8_t* out) const;
    bool GoalieByIndex(std::uint32_t index, std::uint8_t* out) const;
    bool ArenaByIndex(std::uint8_t index, std::uint8_t* out) const;
    // The map entry of a player (DB_NOENTRY when none).
    std::uint16_t MapEntry(int kind, std::uint32_t index) const;

private:
    struct Cache {
        std::uint8_t* records = nullptr;
        std::uint32_t room = 0; // records the array holds
        std::uint32_t stock = 0;
        std::uint32_t defaults = 0;
        std::uint16_t* map = nullptr; // DB_MAXPLAYERS entries (caches 0-2)
        std::uint8_t staging[DB_ARENARECORD] = {};
    };
    bool Read(int cache, bool defaults);
    bool ByIndex(int cache, std::uint32_t index, std::uint8_t* out) const;
    bool Reserve(Cache& c, std::uint32_t records, std::uint32_t size);

    Cache m_cache[5];
};
