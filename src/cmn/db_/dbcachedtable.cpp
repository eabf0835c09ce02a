/*
 * Keeps database tables in memory as arrays of packed fixed-size records, with a map from player
 * index to array position for the tables that have default rows. A fill builds a query from a
 * field table, fetches row by row into a staging record, packs the numbers there and copies the
 * result to the array. Stock rows come first and default rows follow them in the same buffer, so
 * the stock must be filled before the defaults. Filling or emptying the stock drops the defaults
 * as well. The lookups copy a record out and return false when there is none.
 */
#include "cmn/db_/dbcachedtable.h"

#include "cmn/db_/dbmanager.h"
#include "cmn/db_/dbname.h"
#include "cmn/db_/dbsession.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/query_language.h"
#include "lib/tdb/tableops.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// How a fetched value is laid into the record. The bit form works on a word in the machine's own
// byte order, the byte form writes low byte first on any machine.
enum Place : std::uint8_t {
    kText,  // the text itself at offset, size bytes
    kBits,  // masked into the 32-bit word at offset: bits shift .. shift + width - 1
    kBytes, // little-endian, as many bytes as the placeholder reads
};

// One column of a table and its home in the record. The name is four characters and the
// terminator.
struct FieldPlace {
    char name[5];
    // Also chooses the variable the value is fetched into. It is independent of the packed width:
    // "TATS" is fetched as 4 bytes and kept in 7 bits.
    std::uint8_t bytes; // placeholder width 1, 2, 4; 0 for text
    Place place;
    std::uint8_t offset;
    // For "TATS", shift 25 and width 7 mean bits 25 to 31 of the word at offset 56.
    std::uint8_t shift; // kBits: first bit; kText: size
    std::uint8_t width; // kBits
};

// In the order of the declaration's into-list.
const FieldPlace kPlayer[] = {
    {"EMNF", 0, kText, 0, 16, 0},   {"EMNL", 0, kText, 16, 16, 0},  {"YTIC", 0, kText, 32, 20, 0},
    {"TATS", 4, kBits, 56, 25, 7},  {"DAEY", 2, kBits, 52, 9, 11},  {"DSOP", 2, kBits, 52, 0, 9},
    {"RAEY", 2, kBits, 56, 10, 6},  {"TNOM", 1, kBits, 56, 16, 4},  {"_YAD", 1, kBits, 56, 20, 5},
    {"GIEH", 1, kBits, 60, 26, 6},  {"GIEW", 2, kBits, 64, 0, 8},   {"DNAH", 1, kBits, 60, 0, 1},
    {"_SOP", 1, kBits, 56, 0, 8},   {"_TRA", 4, kBits, 64, 17, 14}, {"IDUA", 4, kBits, 60, 12, 14},
    {"SREJ", 1, kBits, 60, 5, 7},   {"KCEN", 1, kBits, 60, 1, 1},   {"CITS", 1, kBits, 64, 11, 3},
    {"ARBH", 1, kBits, 64, 8, 3},   {"TAKS", 1, kBits, 64, 14, 3},  {"NIKS", 1, kBits, 56, 8, 2},
    {"MLEH", 1, kBits, 60, 2, 3},   {"KOOR", 1, kBits, 64, 31, 1},  {"TROP", 1, kBits, 68, 0, 1},
    {"XDNI", 4, kBits, 52, 20, 12},
};

// Whole bytes throughout. No field lands on bytes 4 and 11.
const FieldPlace kSkater[] = {
    {"XDNI", 4, kBytes, 0, 0, 0},  {"EEPS", 1, kBytes, 5, 0, 0},  {"ECCA", 1, kBytes, 6, 0, 0},
    {"LIGA", 1, kBytes, 7, 0, 0},  {"ALAB", 1, kBytes, 8, 0, 0},  {"WPHS", 1, kBytes, 9, 0, 0},
    {"UCCA", 1, kBytes, 10, 0, 0}, {"SSAP", 1, kBytes, 12, 0, 0}, {"GKED", 1, kBytes, 13, 0, 0},
    {"ECAF", 1, kBytes, 14, 0, 0}, {"ANEP", 1, kBytes, 15, 0, 0}, {"IBPS", 1, kBytes, 16, 0, 0},
    {"IBCP", 1, kBytes, 17, 0, 0}, {"RGGA", 1, kBytes, 18, 0, 0}, {"GKHC", 1, kBytes, 19, 0, 0},
    {"UDNE", 1, kBytes, 20, 0, 0}, {"GUOT", 1, kBytes, 21, 0, 0}, {"KCUP", 1, kBytes, 22, 0, 0},
    {"UJNI", 1, kBytes, 23, 0, 0}, {"ETOP", 1, kBytes, 24, 0, 0}, {"OREH", 1, kBytes, 25, 0, 0},
    {"IBDO", 1, kBytes, 26, 0, 0}, {"HGIF", 1, kBytes, 27, 0, 0},
};

// Shares the record size of the skaters but not their layout: "LIGA" is byte 6 here and byte 7
// there. Byte 4 belongs to no field.
const FieldPlace kGoalie[] = {
    {"XDNI", 4, kBytes, 0, 0, 0},  {"EEPS", 1, kBytes, 5, 0, 0},  {"LIGA", 1, kBytes, 6, 0, 0},
    {"ETOP", 1, kBytes, 7, 0, 0},  {"CERS", 1, kBytes, 8, 0, 0},  {"_HSG", 1, kBytes, 9, 0, 0},
    {"_LSG", 1, kBytes, 10, 0, 0}, {"LDAP", 1, kBytes, 11, 0, 0}, {"_HSS", 1, kBytes, 12, 0, 0},
    {"_LSS", 1, kBytes, 13, 0, 0}, {"LOH5", 1, kBytes, 14, 0, 0}, {"CBER", 1, kBytes, 15, 0, 0},
    {"SSAP", 1, kBytes, 16, 0, 0}, {"SNOC", 1, kBytes, 17, 0, 0}, {"EKOP", 1, kBytes, 18, 0, 0},
    {"UDNE", 1, kBytes, 19, 0, 0}, {"ETNI", 1, kBytes, 20, 0, 0}, {"ISOP", 1, kBytes, 21, 0, 0},
    {"POLF", 1, kBytes, 22, 0, 0}, {"LYTS", 1, kBytes, 23, 0, 0}, {"AKRB", 1, kBytes, 24, 0, 0},
};

// The index is a single byte here. Byte 80 has no field because Read fills it itself.
const FieldPlace kArena[] = {
    {"XDNI", 1, kBytes, 0, 0, 0},   {"EMAN", 0, kText, 1, 40, 0},   {"YTIC", 0, kText, 41, 31, 0},
    {"AXAM", 2, kBytes, 72, 0, 0},  {"AGVA", 1, kBytes, 74, 0, 0},  {"DICA", 1, kBytes, 75, 0, 0},
    {"DIAA", 1, kBytes, 76, 0, 0},  {"ROHP", 1, kBytes, 77, 0, 0},  {"ROHG", 1, kBytes, 78, 0, 0},
    {"DIAC", 1, kBytes, 79, 0, 0},  {"KCUP", 1, kBytes, 81, 0, 0},  {"MIRT", 1, kBytes, 82, 0, 0},
    {"DDAB", 1, kBytes, 83, 0, 0},  {"ENIL", 1, kBytes, 84, 0, 0},  {"OGOL", 1, kBytes, 85, 0, 0},
    {"ROOD", 1, kBytes, 86, 0, 0},  {"_1DA", 1, kBytes, 87, 0, 0},  {"_2DA", 1, kBytes, 88, 0, 0},
    {"_3DA", 1, kBytes, 89, 0, 0},  {"_WOL", 1, kBytes, 90, 0, 0},  {"_DEM", 1, kBytes, 91, 0, 0},
    {"HGIH", 1, kBytes, 92, 0, 0},  {"PETS", 1, kBytes, 93, 0, 0},  {"FOOR", 1, kBytes, 94, 0, 0},
    {"NORT", 1, kBytes, 95, 0, 0},  {"AERC", 1, kBytes, 96, 0, 0},  {"EPYT", 1, kBytes, 97, 0, 0},
    {"LLAW", 1, kBytes, 98, 0, 0},  {"LIAR", 1, kBytes, 99, 0, 0},  {"WORC", 1, kBytes, 100, 0, 0},
    {"_ECI", 1, kBytes, 101, 0, 0}, {"NOCI", 1, kBytes, 102, 0, 0}, {"NOAB", 1, kBytes, 103, 0, 0},
};

// What Read needs to know about one cache: its fields, its record size and the tables it comes
// from.
struct CacheSource {
    const FieldPlace* fields;
    std::size_t count;
    std::uint32_t recordsize;
    const char* stock;
    const char* defaults; // null: no default table
};

// Indexed by the cache number, so the order must match the DBCACHE_ constants. The entry without
// fields is the club cache, which Fill returns from before reading.
const CacheSource kSources[5] = {
    {kPlayer, std::size(kPlayer), DB_PLAYERRECORD, "TBPS", "TBPD"},
    {kSkater, std::size(kSkater), DB_RATINGSRECORD, "IAPS", "IAPD"},
    {kGoalie, std::size(kGoalie), DB_RATINGSRECORD, "IAGS", "IAGD"},
    {nullptr, 0, DB_CLUBRECORD, "AETS", nullptr},
    {kArena, std::size(kArena), DB_ARENARECORD, "ERAS", nullptr},
};

// Packs a four-character table name into a number, first character highest: "ABCD" gives
// 0x41424344. The casts to unsigned bytes keep a character above 127 from spilling into the
// others.
std::uint32_t code(const char* s) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// The default-player table has no 'KOOR' and 'TROP'.
bool skipped(bool defaults, const FieldPlace& f) {
    return defaults && (std::strcmp(f.name, "KOOR") == 0 || std::strcmp(f.name, "TROP") == 0);
}

// Stores the low n bytes of v, lowest first: 0x1234 with n = 2 gives 0x34, 0x12.
void putle(std::uint8_t* p, std::uint32_t v, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

// The player index a cached record carries.
std::uint32_t recordindex(int cache, const std::uint8_t* record) {
    // Must agree with the field tables: a player record holds the index in the top 12 bits of the
    // word at 52, a skater or goalie record in its first four bytes.
    std::uint32_t word;
    std::memcpy(&word, record + (cache == DBCACHE_PLAYERS ? 52 : 0), 4);
    return cache == DBCACHE_PLAYERS ? word >> 20 : word;
}

} // namespace

dbCachedTable::~dbCachedTable() {
    for (Cache& c : m_cache) {
        MEM_freebuffer(c.records);
        MEM_freebuffer(c.map);
    }
}

// Makes room for a number of records and keeps the rows already there. The buffer does not shrink,
// and when the allocation fails the old one stays in place with its counts.
bool dbCachedTable::Reserve(Cache& c, std::uint32_t records, std::uint32_t size) {
    if (records <= c.room && c.records)
        return true;
    auto* grown =
        static_cast<std::uint8_t*>(MEM_alloc("dbCachedTable", std::size_t(records) * size, 0));
    if (!grown)
        return false;
    if (c.records) {
        std::memcpy(grown, c.records, std::size_t(c.stock + c.defaults) * size);
        MEM_freebuffer(c.records);
    }
    c.records = grown;
    c.room = records;
    return true;
}

// Loads the stock or the default table of one cache. A table without rows is a success; a failed
// query or allocation is not. With defaults set, the cache must be one that has a default table.
bool dbCachedTable::Read(int cache, bool defaults) {
    const CacheSource& src = kSources[cache];
    Cache& c = m_cache[cache];
    const char* tablename = defaults ? src.defaults : src.stock;
    dbManager* manager = dbManager::Get();
    // Counted so that the stock read can reserve room for the default rows too, which spares a
    // later default read from moving the buffer. When the count is 0, Reserve grows the buffer at
    // that time.
    const std::uint32_t defaultrows =
        src.defaults && manager ? manager->GetRecordCount(code(src.defaults)) : 0;

    // The text grows as 'table'.'field' into %d1 and so on, one part for each field. The arguments
    // must be pushed in the order of the placeholders, the cursor first.
    std::string text = "declare %c fastcursor for select ";
    std::vector<VRDB_Arg> args;
    VRDB_Cursor cursor;
    args.push_back(vrdb_detail::arg(&cursor));
    // One slot per field for each integer width, indexed by the field's place in its table, so a
    // field table may have at most 64 entries. The query keeps their addresses, and each fetch
    // writes into them.
    std::int8_t v1[64] = {};
    std::int16_t v2[64] = {};
    std::int32_t v4[64] = {};
    bool first = true;
    for (std::size_t i = 0; i < src.count; ++i) {
        const FieldPlace& f = src.fields[i];
        if (skipped(defaults, f))
            continue;
        text += first ? "" : " and ";
        first = false;
        text += std::string("'") + tablename + "'.'" + f.name + "' into ";
        switch (f.bytes) {
        case 0:
            text += "%s";
            // Text needs no packing and is fetched straight into the staging record; shift holds
            // its size.
            args.push_back(vrdb_detail::arg(
                VRDB_Text{reinterpret_cast<char*>(c.staging + f.offset), f.shift}));
            break;
        case 1:
            text += "%d1";
            args.push_back(vrdb_detail::arg(&v1[i]));
            break;
        case 2:
            text += "%d2";
            args.push_back(vrdb_detail::arg(&v2[i]));
            break;
        default:
            text += "%d4";
            args.push_back(vrdb_detail::arg(&v4[i]));
            break;
        }
    }
    text += std::string(" from '") + tablename + "'\n";

    // Lives until the function returns, so it spans the query, the fetches and the release of the
    // cursor.
    dbQueryGuard session;
    VRDB_QueryResult result{};
    const std::uint32_t rc =
        VRDB_queryargs(&result, text.c_str(), args.data(), std::uint32_t(args.size()));
    if (rc != VRDB_OK && rc != VRDB_ENOROWS) {
        VRDB_freecursor(&cursor);
        return false;
    }
    const std::uint32_t rows = rc == VRDB_OK ? result.rows : 0;
    bool ok = true;
    if (rows) {
        // With 800 stock and 200 default rows, both reads ask for 1000 records, and the second
        // finds the room already there.
        const std::uint32_t want = (defaults ? c.stock + rows : rows + defaultrows);
        // Caches without a default table get no map. An existing map is kept, since a default read
        // adds to the entries of the stock.
        if (src.defaults && !c.map) {
            c.map = static_cast<std::uint16_t*>(
                MEM_alloc("dbCachedTable", DB_MAXPLAYERS * sizeof(std::uint16_t), 0));
            if (c.map)
                std::memset(c.map, 0xFF, DB_MAXPLAYERS * sizeof(std::uint16_t));
        }
        ok = (!src.defaults || c.map) && Reserve(c, want, src.recordsize);
        // Default rows start right after the last stock row.
        const std::uint32_t base = defaults ? c.stock : 0;
        for (std::uint32_t r = 0; ok && r < rows; ++r) {
            if (VRDB_query(&result, "fetch from %c\n", &cursor) != VRDB_OK || result.rows == 0)
                break;
            std::uint32_t index = 0;
            for (std::size_t i = 0; i < src.count; ++i) {
                const FieldPlace& f = src.fields[i];
                if (f.bytes == 0 || skipped(defaults, f))
                    continue;
                // The narrow variables are signed, so a byte of 200 arrives as -56. The mask or
                // the byte count below cuts it back to the same low bits, 200 again.
                const std::int32_t v = f.bytes == 1 ? v1[i] : f.bytes == 2 ? v2[i] : v4[i];
                if (std::strcmp(f.name, "XDNI") == 0)
                    index = std::uint32_t(v);
                if (f.place == kBits) {
                    // Shifting a 32-bit one by 32 is undefined, hence the separate case for a full
                    // word.
                    const std::uint32_t mask = f.width == 32 ? ~0u : (1u << f.width) - 1;
                    std::uint32_t word;
                    std::memcpy(&word, c.staging + f.offset, 4);
                    // The old bits are cleared first, because the staging record still holds the
                    // row before and other fields share the word. With shift 26 and width 6 the
                    // mask is 0x3F, and a value of 5 goes in as 0x14000000.
                    word = (word & ~(mask << f.shift)) | ((std::uint32_t(v) & mask) << f.shift);
                    std::memcpy(c.staging + f.offset, &word, 4);
                } else {
                    putle(c.staging + f.offset, std::uint32_t(v), f.bytes);
                }
            }
            // The arena index is repeated at byte 80.
            if (cache == DBCACHE_ARENAS)
                c.staging[80] = c.staging[0];
            const std::uint32_t position = base + r;
            std::memcpy(c.records + std::size_t(position) * src.recordsize, c.staging,
                        src.recordsize);
            // A later row with the same index takes over the entry, so a default player shadows
            // the stock player of that index. The stock row itself stays in the array.
            if (c.map && index < DB_MAXPLAYERS)
                c.map[index] = std::uint16_t(position);
            // Raised row by row, so the count matches the rows copied if the fetches end early.
            if (defaults)
                c.defaults = r + 1;
            else
                c.stock = r + 1;
        }
    }
    VRDB_freecursor(&cursor);
    return ok;
}

// Empties the part asked for and reads it again. Default kinds share the cache of their stock
// kind, found by subtracting DBCACHE_DEFPLAYERS. A kind outside both ranges gives false.
bool dbCachedTable::Fill(int kind) {
    bool ok = false;
    if (kind >= DBCACHE_PLAYERS && kind <= DBCACHE_ARENAS) {
        if (kind == DBCACHE_CLUBS)
            return true; // nothing fills the club cache
        Empty(kind);
        ok = Read(kind, false);
        // The read has to come first: the drop removes the table it reads from, and a later stock
        // fill needs that table to be there again.
        VRDB_droptable(DB_MASTERKEY, code(kSources[kind].stock));
    } else if (kind >= DBCACHE_DEFPLAYERS && kind <= DBCACHE_DEFGOALIES) {
        Empty(kind);
        ok = Read(kind - DBCACHE_DEFPLAYERS, true);
    }
    return ok;
}

// For a stock kind this frees the buffer and the map, default rows included. For a default kind it
// keeps both and just forgets the rows behind the stock.
void dbCachedTable::Empty(int kind) {
    if (kind >= DBCACHE_PLAYERS && kind <= DBCACHE_ARENAS) {
        Cache& c = m_cache[kind];
        MEM_freebuffer(c.records);
        MEM_freebuffer(c.map);
        c.records = nullptr;
        c.map = nullptr;
        c.room = c.stock = c.defaults = 0;
    } else if (kind >= DBCACHE_DEFPLAYERS && kind <= DBCACHE_DEFGOALIES) {
        Cache& c = m_cache[kind - DBCACHE_DEFPLAYERS];
        // No map entry may name a dropped default row; a stock player that a
        // default shadowed is found again.
        if (c.map) {
            // With 3 stock rows, an entry of 3 or more names a default row. If map[7] was 3 and
            // stock row 1 carries index 7, the entry is cleared here and set to 1 by the loop
            // below.
            for (std::uint32_t i = 0; i < DB_MAXPLAYERS; ++i)
                if (c.map[i] != DB_NOENTRY && c.map[i] >= c.stock)
                    c.map[i] = DB_NOENTRY;
            const std::uint32_t size = kSources[kind - DBCACHE_DEFPLAYERS].recordsize;
            for (std::uint32_t p = 0; p < c.stock; ++p) {
                const std::uint32_t index =
                    recordindex(kind - DBCACHE_DEFPLAYERS, c.records + std::size_t(p) * size);
                if (index < DB_MAXPLAYERS)
                    c.map[index] = std::uint16_t(p);
            }
        }
        c.defaults = 0;
    }
}

// Stock and default rows together. Default kinds are outside the range and give 0.
std::uint32_t dbCachedTable::Count(int kind) const {
    if (kind < DBCACHE_PLAYERS || kind > DBCACHE_ARENAS)
        return 0;
    return m_cache[kind].stock + m_cache[kind].defaults;
}

std::uint16_t dbCachedTable::MapEntry(int kind, std::uint32_t index) const {
    if (kind < DBCACHE_PLAYERS || kind > DBCACHE_GOALIES || index >= DB_MAXPLAYERS ||
        !m_cache[kind].map)
        return DB_NOENTRY;
    return m_cache[kind].map[index];
}

// Positions run through the stock rows and on into the default rows. The caller's buffer must hold
// DB_PLAYERRECORD bytes and is left untouched on false.
bool dbCachedTable::PlayerAt(std::uint32_t position, std::uint8_t* out) const {
    const Cache& c = m_cache[DBCACHE_PLAYERS];
    if (position >= c.stock + c.defaults)
        return false;
    std::memcpy(out, c.records + std::size_t(position) * DB_PLAYERRECORD, DB_PLAYERRECORD);
    return true;
}

// Goes through the map, so a default row is returned where it shadows a stock row. The caller's
// buffer must hold one record of that cache.
bool dbCachedTable::ByIndex(int cache, std::uint32_t index, std::uint8_t* out) const {
    const Cache& c = m_cache[cache];
    const std::uint16_t entry = MapEntry(cache, index);
    // The second test keeps an entry beyond the filled rows from being read.
    if (entry == DB_NOENTRY || entry >= c.stock + c.defaults)
        return false;
    const std::uint32_t size = kSources[cache].recordsize;
    std::memcpy(out, c.records + std::size_t(entry) * size, size);
    return true;
}

bool dbCachedTable::PlayerByIndex(std::uint32_t index, std::uint8_t* out) const {
    return ByIndex(DBCACHE_PLAYERS, index, out);
}
bool dbCachedTable::SkaterByIndex(std::uint32_t index, std::uint8_t* out) const {
    return ByIndex(DBCACHE_SKATERS, index, out);
}
bool dbCachedTable::GoalieByIndex(std::uint32_t index, std::uint8_t* out) const {
    return ByIndex(DBCACHE_GOALIES, index, out);
}

// Arenas have no map, so the rows are searched by the index in their first byte and the first
// match is copied.
bool dbCachedTable::ArenaByIndex(std::uint8_t index, std::uint8_t* out) const {
    const Cache& c = m_cache[DBCACHE_ARENAS];
    for (std::uint32_t i = 0; i < c.stock; ++i)
        if (c.records[std::size_t(i) * DB_ARENARECORD] == index) {
            std::memcpy(out, c.records + std::size_t(i) * DB_ARENARECORD, DB_ARENARECORD);
            return true;
        }
    return false;
}
