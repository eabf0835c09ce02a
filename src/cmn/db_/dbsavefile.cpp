/*
 * Turns the tables of a save kind into one checked image and back, and manages the files that hold
 * such images. DB_buildset writes a checksum, a directory and the table images; DB_restoreset
 * checks all of it, tries the images in a scratch database and only then imports them into the
 * master. The dbSaveFile methods put path building and file access around these two, and get kind,
 * extension and table list from the same table. Statistics indexes are taken off while tables are
 * exported or imported.
 */
#include "cmn/db_/dbsavefile.h"

#include "cmn/db_/dbcachedtable.h"
#include "cmn/db_/dbjob.h"
#include "cmn/db_/dbmanager.h"
#include "cmn/db_/dbname.h"
#include "cmn/db_/dbpacker.h"
#include "cmn/db_/dbtable.h"
#include "lib/platform/files/file.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/findfile.h"
#include "lib/platform/memory/mem.h"
#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/image.h"
#include "lib/tdb/tableops.h"
#include "sys/lasterror.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Scratch database in which a set's images are tried before the master
// database is touched.
constexpr std::uint32_t kCheckKey = 254;
// Largest set file read: every table at its largest is far below this.
constexpr std::uint32_t kMaxSetFile = 64u << 20;

// The order in these lists is part of the file format: DB_restoreset compares names position by
// position, so adding, removing or moving one makes it refuse sets written before.
const std::uint32_t kListA[] = {DB_name("ERAC"), DB_name("IAGC"), DB_name("IAPC"), DB_name("TBPC"),
                                DB_name("AETC"), DB_name("NERA"), DB_name("TSTE"), DB_name("EERF"),
                                DB_name("FHMG"), DB_name("STPO"), DB_name("YALP"), DB_name("TSOR"),
                                DB_name("ELUR"), DB_name("TATS"), DB_name("MAET"), DB_name("SKWT"),
                                DB_name("OLNU"), DB_name("IAGD"), DB_name("IAPD"), DB_name("TBPD")};
const std::uint32_t kListB[] = {DB_name("ERAL"), DB_name("AWAL"), DB_name("TACL"), DB_name("IAGL"),
                                DB_name("IAPL"), DB_name("TPCL"), DB_name("TTCL"), DB_name("ERFL"),
                                DB_name("SPGL"), DB_name("TSGL"), DB_name("SWNL"), DB_name("TPOL"),
                                DB_name("ALPL"), DB_name("SPPL"), DB_name("SSPL"), DB_name("SORL"),
                                DB_name("LURL"), DB_name("HCSL"), DB_name("ATSL"), DB_name("AETL"),
                                DB_name("SPTL"), DB_name("ARTL"), DB_name("KSTL"), DB_name("SSTL"),
                                DB_name("TSTL"), DB_name("KWTL")};
// List B without SSPL and SSTL.
const std::uint32_t kListC[] = {DB_name("ERAL"), DB_name("AWAL"), DB_name("TACL"), DB_name("IAGL"),
                                DB_name("IAPL"), DB_name("TPCL"), DB_name("TTCL"), DB_name("ERFL"),
                                DB_name("SPGL"), DB_name("TSGL"), DB_name("SWNL"), DB_name("TPOL"),
                                DB_name("ALPL"), DB_name("SPPL"), DB_name("SORL"), DB_name("LURL"),
                                DB_name("HCSL"), DB_name("ATSL"), DB_name("AETL"), DB_name("SPTL"),
                                DB_name("ARTL"), DB_name("KSTL"), DB_name("TSTL"), DB_name("KWTL")};
// List B with ADMG, _PDL, ARPL, TBRL, AGRL and APRL added.
const std::uint32_t kListD[] = {DB_name("ADMG"), DB_name("ERAL"), DB_name("AWAL"), DB_name("TACL"),
                                DB_name("IAGL"), DB_name("IAPL"), DB_name("TPCL"), DB_name("TTCL"),
                                DB_name("_PDL"), DB_name("ERFL"), DB_name("SPGL"), DB_name("TSGL"),
                                DB_name("SWNL"), DB_name("TPOL"), DB_name("ALPL"), DB_name("SPPL"),
                                DB_name("SSPL"), DB_name("ARPL"), DB_name("TBRL"), DB_name("AGRL"),
                                DB_name("APRL"), DB_name("SORL"), DB_name("LURL"), DB_name("HCSL"),
                                DB_name("ATSL"), DB_name("AETL"), DB_name("SPTL"), DB_name("ARTL"),
                                DB_name("KSTL"), DB_name("SSTL"), DB_name("TSTL"), DB_name("KWTL")};

struct Kind {
    const char* extension;
    char list;
};
// The position is the kind number. Each extension has four characters including the dot, and
// NameAt relies on that when it cuts the extension off.
const Kind kKinds[21] = {{".exh", 'A'}, {".sea", 'B'}, {".pla", 'C'}, {".tou", 'B'}, {".int", 'B'},
                         {".dyn", 'D'}, {".swd", 'B'}, {".fin", 'B'}, {".ger", 'B'}, {".ser", 'B'},
                         {".cli", 'B'}, {".pse", 'C'}, {".pct", 'C'}, {".tse", 'B'}, {".tct", 'B'},
                         {".sse", 'B'}, {".sct", 'B'}, {".fse", 'B'}, {".fct", 'B'}, {".gse", 'B'},
                         {".gct", 'B'}};

// Reads byte by byte, so neither the machine's byte order nor the alignment of p matters.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
// The reverse of le32: 0x00444201 is stored as the bytes 01 42 44 00.
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

// A set's table must have the master's fields (names, types and widths) in
// the same order: statements bind by that layout. A table the master lacks
// has nothing to differ from.
bool samefields(std::uint32_t table) {
    std::uint32_t mine = 0, master = 0;
    if (VRDB_listfields(DB_MASTERKEY, table, nullptr, &master) != VRDB_OK)
        return true;
    // Comparing the counts first means the two arrays compared below have the same length.
    if (VRDB_listfields(kCheckKey, table, nullptr, &mine) != VRDB_OK || mine != master)
        return false;
    std::vector<VRDB_FieldInfo> a(mine), b(master);
    VRDB_listfields(kCheckKey, table, a.data(), &mine);
    VRDB_listfields(DB_MASTERKEY, table, b.data(), &master);
    // An empty vector may have a null data pointer, so no fields at all is answered before memcmp.
    return mine == 0 || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

// Adds up the bytes after the first four, which hold the sum itself. For the bytes 6 0 0 0 1 2 3
// it gives 6, matching the stored value. The sum wraps at 32 bits.
std::uint32_t checksum(const std::uint8_t* image, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 4; i < size; ++i)
        sum += image[i];
    return sum;
}

// The statistics indexes never travel in a set: dropped around the work.
struct IndexesDropped {
    // Remembers that a removal was asked for, so the destructor asks for one add in return and the
    // manager's count ends where it began.
    bool sent = false;
    IndexesDropped() {
        dbManager* m = dbManager::Get();
        if (m && m->StatIndexesExist()) {
            sent = true;
            // The immediate form has finished when the call returns. If it cannot be posted, for
            // instance without a queue, the manager runs the job directly.
            if (!DB_postjob(DBJOB_REMOVESTATINDEXES, nullptr, 0, true))
                m->RunJob(DBJOB_REMOVESTATINDEXES, nullptr, 0);
        }
    }
    // A destructor is used so that the early returns in the functions below put the indexes back
    // too.
    ~IndexesDropped() {
        if (sent && !DB_postjob(DBJOB_ADDSTATINDEXES, nullptr, 0, true))
            if (dbManager* m = dbManager::Get())
                m->RunJob(DBJOB_ADDSTATINDEXES, nullptr, 0);
    }
};

} // namespace

// A kind out of range gives null and a count of 0, which callers take as the sign to stop.
const std::uint32_t* DB_settables(int kind, std::uint32_t* count) {
    *count = 0;
    if (kind < 0 || kind >= DB_SAVEKINDS)
        return nullptr;
    switch (kKinds[kind].list) {
    case 'A':
        *count = std::size(kListA);
        return kListA;
    case 'B':
        *count = std::size(kListB);
        return kListB;
    case 'C':
        *count = std::size(kListC);
        return kListC;
    // Takes the remaining letter, D.
    default:
        *count = std::size(kListD);
        return kListD;
    }
}

const char* DB_setextension(int kind) {
    return kind >= 0 && kind < DB_SAVEKINDS ? kKinds[kind].extension : "";
}

// True for each kind except 0 and 5, whose lists are A and D. ComputeSaveSizes uses it to choose
// the capacities of SSPL and SPPL.
bool DB_setsmallstats(int kind) {
    return kind >= 0 && kind < DB_SAVEKINDS &&
           (kKinds[kind].list == 'B' || kKinds[kind].list == 'C');
}

// Without a destination it returns only the size; with one, the caller must provide that many
// bytes. The layout is the checksum in bytes 0 to 3, directory entries of 16 bytes from byte 4,
// and the images from DB_SETHEADER, so entry 2 starts at byte 36. Returns 0 on failure, when the
// destination may already be partly written.
std::size_t DB_buildset(int kind, std::uint8_t* destination) {
    std::uint32_t count = 0;
    const std::uint32_t* tables = DB_settables(kind, &count);
    if (!tables)
        return 0;
    // Lives to the end of the function, so the measuring loop and the export loop both run with
    // the removal in force.
    IndexesDropped dropped;
    DbDirEntry directory[DB_SETDIRENTRIES] = {};
    std::size_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t size = 0;
        if (VRDB_exporttable(DB_MASTERKEY, tables[i], nullptr, &size) != VRDB_OK)
            return 0;
        directory[i] =
            DbDirEntry{tables[i], DB_MASTERKEY, std::uint32_t(total), std::uint32_t(size)};
        total += size;
    }
    const std::size_t size = DB_SETHEADER + total;
    if (!destination)
        return size;
    // Sent only for a real build; measuring, which ComputeSaveSizes does for each kind, sends
    // nothing.
    DB_postjob(kind == 0 ? DBMSG_KIND0SAVED : DBMSG_SETSAVED, nullptr, 0, true);
    // Directory slots beyond the kind's tables stay 0, so their bytes do not depend on what the
    // buffer held before.
    std::memset(destination, 0, DB_SETHEADER);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* e = destination + 4 + i * 16;
        put32(e, directory[i].name);
        put32(e + 4, directory[i].key);
        put32(e + 8, directory[i].offset);
        put32(e + 12, directory[i].size);
        std::size_t n = directory[i].size;
        if (VRDB_exporttable(DB_MASTERKEY, tables[i],
                             destination + DB_SETHEADER + directory[i].offset, &n) != VRDB_OK ||
            n != directory[i].size)
            return 0;
    }
    // Comes last because the sum covers the directory and the images.
    put32(destination, checksum(destination, size));
    return size;
}

// Returns false with the master untouched when a check or a trial import fails. Once the real
// import has begun, false means that at least one table was not imported while others may have
// been.
bool DB_restoreset(int kind, const std::uint8_t* image, std::size_t size) {
    std::uint32_t count = 0;
    const std::uint32_t* tables = DB_settables(kind, &count);
    // The size test stands before le32, which needs the first four bytes to be there.
    if (!tables || !image || size < DB_SETHEADER || le32(image) != checksum(image, size))
        return false;
    // The directory must name exactly the kind's tables, in order and
    // without gaps, and the images must fill the rest of the file.
    DbDirEntry directory[DB_SETDIRENTRIES];
    std::size_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* e = image + 4 + i * 16;
        directory[i] = DbDirEntry{le32(e), le32(e + 4), le32(e + 8), le32(e + 12)};
        // total never exceeds size - DB_SETHEADER, because this test held for the entries before,
        // so the subtraction cannot wrap. With 100 image bytes and a total of 60, an entry of 40
        // passes and one of 41 is refused.
        if (directory[i].name != tables[i] || directory[i].key != DB_MASTERKEY ||
            directory[i].offset != total || directory[i].size > size - DB_SETHEADER - total)
            return false;
        total += directory[i].size;
    }
    // Refuses a file with bytes left over after the last image.
    if (DB_SETHEADER + total != size)
        return false;
    // Every image is tried in a scratch database first, so that a damaged
    // one refuses the whole set before any table changes.
    if (VRDB_create(kCheckKey, 0) != VRDB_OK)
        return false;
    bool sound = true;
    // Stops at the first image that fails to import or whose fields differ from the master's
    // table.
    for (std::uint32_t i = 0; sound && i < count; ++i)
        sound = VRDB_importtable(kCheckKey, directory[i].name,
                                 image + DB_SETHEADER + directory[i].offset, directory[i].size,
                                 false) == VRDB_OK &&
                samefields(directory[i].name);
    // Closed before the result is looked at, so the scratch key is free again for the next
    // restore.
    VRDB_close(kCheckKey);
    if (!sound)
        return false;

    // Created only after the checks, so a refused set leaves the indexes alone.
    IndexesDropped dropped;
    bool ok = true;
    for (std::uint32_t i = 0; i < count; ++i)
        ok = VRDB_importtable(DB_MASTERKEY, directory[i].name,
                              image + DB_SETHEADER + directory[i].offset, directory[i].size,
                              true) == VRDB_OK &&
             ok;
    // Runs even if an import failed, since other tables may have been replaced. It comes before
    // the message, so handlers find the table objects already registered again.
    dbTable::ReregisterAll();
    DB_postjob(kind == 0 ? DBMSG_KIND0LOADED : DBMSG_SETLOADED, nullptr, 0, true);
    return ok;
}

dbSaveFile::dbSaveFile(int kind) : m_kind(kind), m_tables(0) {
    // For a kind out of range this leaves m_tables at 0.
    DB_settables(kind, &m_tables);
}

// Accepts a plain file name of 1 to 200 bytes. Separators, colons and two dots in a row are
// refused, so the path built from it stays in the save folder: "league1" passes, "a/b" and "a..b"
// do not.
bool dbSaveFile::ValidName(const char* name) {
    if (!name || !*name)
        return false;
    const std::size_t n = std::strlen(name);
    return n <= 200 && !std::strchr(name, '/') && !std::strchr(name, '\\') &&
           !std::strstr(name, "..") && !std::strchr(name, ':');
}

// The three parts are joined as they are, so the folder must bring its own closing separator.
bool dbSaveFile::Path(int kind, const char* name, char* out, std::size_t room) {
    if (kind < 0 || kind >= DB_SAVEKINDS || !ValidName(name))
        return false;
    std::string folder;
    FILELOC_getfolder(folder, 1, false);
    const int n = std::snprintf(out, room, "%s%s%s", folder.c_str(), name, DB_setextension(kind));
    // snprintf returns the length the full text needs without the closing zero. With room 512 a
    // path of 511 characters fits, while 512 means it was cut and is refused.
    return n > 0 && std::size_t(n) < room;
}

// Returns 0 on success and 1 on failure. m_saveError is set only when the write fails, so a result
// of 1 with m_saveError 0 can also mean a bad name, a failed build or no memory.
int dbSaveFile::Save(int kind, const char* name) {
    m_saveError = 0;
    char path[512];
    if (!Path(kind, name, path, sizeof path))
        return 1;
    const std::size_t size = DB_buildset(kind, nullptr);
    auto* image = size ? static_cast<std::uint8_t*>(MEM_alloc("dbSaveFile", size, 0)) : nullptr;
    if (!image)
        return 1;
    // The second build must give the size the buffer was allocated for.
    bool ok = DB_buildset(kind, image) == size;
    if (ok) {
        // Cleared first, so that a code read after the write is not left over from an earlier
        // call.
        sys::setlasterror(0);
        ok = FILE_savequiet(path, image, std::uint32_t(size));
        if (!ok)
            m_saveError = sys::lasterror();
    }
    MEM_freebuffer(image);
    return ok ? 0 : 1;
}

// The caller must free the image. A true result means either that nothing was read, with image
// null, or that the file is shorter than the size measured for its kind: 4000 bytes against 5000
// gives true and still hands over the image.
bool dbSaveFile::ReadImage(int kind, const char* name, std::uint8_t** image, std::size_t* size) {
    *image = nullptr;
    *size = 0;
    char path[512];
    if (!Path(kind, name, path, sizeof path))
        return true;
    const std::uint32_t filesize = FILE_sizequiet(path);
    // The limit is tested before loading, so a larger file costs no memory.
    if (filesize == 0 || filesize > kMaxSetFile)
        return true;
    std::uint32_t got = 0;
    auto* data = static_cast<std::uint8_t*>(FILE_loadsizequiet(path, &got, 0));
    if (!data)
        return true;
    *image = data;
    *size = got;
    dbManager* m = dbManager::Get();
    return m && got < m->SaveSize(kind);
}

// Ignores ReadImage's result and goes by the image alone; DB_restoreset decides whether it is
// usable.
int dbSaveFile::Load(int kind, const char* name) {
    std::uint8_t* image = nullptr;
    std::size_t size = 0;
    ReadImage(kind, name, &image, &size);
    bool ok = image && DB_restoreset(kind, image, size);
    MEM_freebuffer(image);
    // Only a complete restore refills the three default caches, the same ones that RosterSet
    // fills.
    if (ok) {
        if (dbManager* m = dbManager::Get())
            if (dbCachedTable* cache = m->Cache())
                for (int k : {DBCACHE_DEFPLAYERS, DBCACHE_DEFSKATERS, DBCACHE_DEFGOALIES})
                    cache->Fill(k);
    }
    return ok ? 0 : 1;
}

// Writes an image that is already built. The size of at least 4 lets le32 read the stored sum.
// Only the sum is compared here; whether the tables fit the kind is decided when DB_restoreset
// reads the file.
int dbSaveFile::WriteImage(const std::uint8_t* image, std::size_t size, int kind,
                           const char* name) {
    char path[512];
    if (!image || size < 4 || size > kMaxSetFile || le32(image) != checksum(image, size) ||
        !Path(kind, name, path, sizeof path))
        return 1;
    return FILE_savequiet(path, image, std::uint32_t(size)) ? 0 : 1;
}

// Returns 0 when the file was deleted, and 1 for a refused name or a failed delete.
int dbSaveFile::Delete(int kind, const char* name) {
    char path[512];
    if (!Path(kind, name, path, sizeof path))
        return 1;
    return FILE_delete(path, 100) ? 0 : 1;
}

bool dbSaveFile::Missing(int kind, const char* name) {
    char path[512];
    // A name that Path refuses counts as missing.
    return !Path(kind, name, path, sizeof path) || !FILE_exists(path, 100);
}

// out is meaningful only when the result is true.
bool dbSaveFile::Status(int kind, const char* name, struct stat* out) {
    char path[512];
    return Path(kind, name, path, sizeof path) && ::stat(path, out) == 0;
}

// Counts the files in the save folder that end in the kind's extension. NameAt searches with the
// same pattern, so its valid indexes run from 0 to this count less one while the folder does not
// change.
int dbSaveFile::Count(int kind) {
    if (kind < 0 || kind >= DB_SAVEKINDS)
        return 0;
    std::string folder;
    FILELOC_getfolder(folder, 1, false);
    const std::string pattern = folder + "*" + DB_setextension(kind);
    FILE_FINDDATA find{};
    int n = 0;
    for (bool more = FILE_findfirst(pattern.c_str(), &find); more; more = FILE_findnext(&find))
        ++n;
    FILE_findclose(&find);
    return n;
}

bool dbSaveFile::NameAt(int kind, int index, char* out, std::size_t room) {
    if (kind < 0 || kind >= DB_SAVEKINDS || index < 0 || !out || room == 0)
        return false;
    std::string folder;
    FILELOC_getfolder(folder, 1, false);
    const std::string pattern = folder + "*" + DB_setextension(kind);
    FILE_FINDDATA find{};
    bool found = false;
    int n = 0;
    for (bool more = FILE_findfirst(pattern.c_str(), &find); more; more = FILE_findnext(&find)) {
        // Compares before counting up, so index 0 is the first match.
        if (n++ == index) {
            std::string name = find.name;
            // Cuts the extension: "league.sea" has 10 characters and keeps 6, "league".
            name.resize(name.size() >= 4 ? name.size() - 4 : 0);
            // A name longer than room is shortened, still ends in a zero, and counts as found.
            std::snprintf(out, room, "%s", name.c_str());
            found = true;
            break;
        }
    }
    // The break above also leads here, so the search is closed whether or not a name was found.
    FILE_findclose(&find);
    return found;
}
