/*
 * Keeps one compressed copy of a fixed list of tables in memory while the master database is
 * closed. PackTables exports the tables into one area, packs it and stores the block with its
 * directory in g_set. UnpackTables reverses this on the next load and uses the set up.
 */
#include "cmn/db_/dbpacker.h"

#include "cmn/db_/dbname.h"
#include "cmn/db_/dbtable.h"
#include "lib/platform/files/pack.h"
#include "lib/platform/memory/mem.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/image.h"

#include <cstring>

// PackTables gives up if even one of these cannot be exported. The constant fixes the array's
// length, so a list with fewer names would still compile and end in zero names.
const std::uint32_t DB_packtables[DB_PACKTABLES] = {
    DB_name("ERAC"), DB_name("IAGC"), DB_name("IAPC"), DB_name("TBPC"), DB_name("AETC"),
    DB_name("IAGD"), DB_name("IAPD"), DB_name("TBPD"), DB_name("NERA"), DB_name("TSTE"),
    DB_name("EERF"), DB_name("STPO"), DB_name("YALP"), DB_name("TSOR"), DB_name("ELUR"),
    DB_name("TATS"), DB_name("MAET"), DB_name("SKWT"), DB_name("OLNU"), DB_name("ADMG"),
    DB_name("FHMG"), DB_name("ERAL"), DB_name("AWAL"), DB_name("TACL"), DB_name("TPCL"),
    DB_name("TTCL"), DB_name("_PDL"), DB_name("ERFL"), DB_name("IAGL"), DB_name("SPGL"),
    DB_name("TSGL"), DB_name("SWNL"), DB_name("TPOL"), DB_name("IAPL"), DB_name("ALPL"),
    DB_name("SPPL"), DB_name("SSPL"), DB_name("ARPL"), DB_name("TBRL"), DB_name("AGRL"),
    DB_name("APRL"), DB_name("SORL"), DB_name("LURL"), DB_name("HCSL"), DB_name("ATSL"),
    DB_name("AETL"), DB_name("SPTL"), DB_name("ARTL"), DB_name("KSTL"), DB_name("SSTL"),
    DB_name("TSTL"), DB_name("KWTL")};

namespace {

// Owns block. The directory's offsets count from the start of the unpacked images, not of the
// packed block.
struct PackedSet {
    bool present = false;
    DbDirEntry directory[DB_PACKTABLES] = {};
    std::uint8_t* block = nullptr; // "Compressed PackTables"
    std::uint32_t packedsize = 0;
    std::uint32_t total = 0; // unpacked bytes
};
PackedSet g_set;

// A table without a dbTable object is looked for in the master database.
std::uint32_t keyof(std::uint32_t name) {
    const dbTable* t = dbTable::Find(name);
    return t ? t->Key() : DB_MASTERKEY;
}

} // namespace

// Measures, exports, then packs, and touches g_set only when all of that has worked. Sizes of 100
// and 50 give the offsets 0 and 100 and a total of 150.
bool dbPacker::PackTables() {
    DbDirEntry directory[DB_PACKTABLES];
    std::size_t total = 0;
    for (std::uint32_t i = 0; i < DB_PACKTABLES; ++i) {
        std::size_t size = 0;
        const std::uint32_t key = keyof(DB_packtables[i]);
        if (VRDB_exporttable(key, DB_packtables[i], nullptr, &size) != VRDB_OK)
            return false;
        directory[i] = DbDirEntry{DB_packtables[i], key, std::uint32_t(total), std::uint32_t(size)};
        total += size;
        // The directory and the codec take 32-bit sizes; a total of 268435456 bytes or more is
        // refused before a cut value can be used.
        if (total >= 0x1000000u * 16)
            return false;
    }
    auto* images = static_cast<std::uint8_t*>(MEM_alloc("PackTables", total, 0));
    if (!images)
        return false;
    bool ok = true;
    for (const DbDirEntry& e : directory) {
        std::size_t size = e.size;
        // A table whose size no longer matches the first pass would not fit its place in the area.
        ok = ok && VRDB_exporttable(e.key, e.name, images + e.offset, &size) == VRDB_OK &&
             size == e.size;
    }
    // Packed data can be larger than its input: a dry run gives the exact size.
    const std::uint32_t packedsize =
        ok ? PACK_packto(images, std::uint32_t(total), nullptr, false) : 0;
    auto* block =
        packedsize ? static_cast<std::uint8_t*>(MEM_alloc("Compressed PackTables", packedsize, 0))
                   : nullptr;
    if (block && PACK_packto(images, std::uint32_t(total), block, true) != packedsize) {
        MEM_freebuffer(block);
        block = nullptr;
    }
    MEM_freebuffer(images);
    if (!block)
        return false;
    Clear();
    std::memcpy(g_set.directory, directory, sizeof directory);
    g_set.block = block;
    g_set.packedsize = packedsize;
    g_set.total = std::uint32_t(total);
    g_set.present = true;
    return true;
}

bool dbPacker::UnpackTables() {
    if (!g_set.present)
        return false;
    bool imported = false;
    const std::uint32_t size = PACK_unpackedsize(g_set.block, g_set.packedsize);
    // A block that does not announce the recorded total is not unpacked.
    auto* images = size == g_set.total
                       ? static_cast<std::uint8_t*>(MEM_alloc("PackTables", size, 0))
                       : nullptr;
    if (images && PACK_unpack(g_set.block, g_set.packedsize, images, size) == size) {
        imported = true;
        for (const DbDirEntry& e : g_set.directory)
            imported =
                VRDB_importtable(e.key, e.name, images + e.offset, e.size, true) == VRDB_OK &&
                imported;
    }
    MEM_freebuffer(images);
    Clear();
    return imported;
}

bool dbPacker::HasPacked() {
    return g_set.present;
}

std::uint32_t dbPacker::PackedSize() {
    return g_set.present ? g_set.packedsize : 0;
}

void dbPacker::Clear() {
    MEM_freebuffer(g_set.block);
    // Also resets the pointer, so the next Clear does not free the same block again.
    g_set = PackedSet{};
}
