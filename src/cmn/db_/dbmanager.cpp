/*
 * Holds the one manager through which the master database is loaded, changed and released. Jobs
 * reach HandleJob as messages and RunJob picks the method for each id. LoadMaster opens the
 * database, makes the table objects, measures the save sizes, builds the defaults and imports a
 * packed league; the release job packs the tables and closes the database. Other table files are
 * opened as database 255 and copied over as table images. Statistics tables, awards and statistics
 * indexes are counted, so only the first add and the last remove do the work.
 */
#include "cmn/db_/dbmanager.h"

#include "cmn/db_/dbcachedtable.h"
#include "cmn/db_/dbdefaults.h"
#include "cmn/db_/dbjob.h"
#include "cmn/db_/dbname.h"
#include "cmn/db_/dbpacker.h"
#include "cmn/db_/dbsavefile.h"
#include "cmn/db_/dbstream.h"
#include "cmn/db_/dbtable.h"
#include "cmn/shell/appmsgqueue.h"
#include "lib/platform/files/fileloc.h"
#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/image.h"
#include "lib/tdb/index.h"
#include "lib/tdb/kvlist.h"
#include "lib/tdb/memory.h"
#include "lib/tdb/reader.h"
#include "lib/tdb/tableops.h"

#include <cstring>
#include <new>

namespace {

dbManager* g_manager = nullptr;

// Stats indexes positions 0 to 3 only, so the tables that get an index must stay in front.
const std::uint32_t kStatsTables[] = {DB_name("GPCS"), DB_name("PPCS"), DB_name("GSCS"),
                                      DB_name("PSCS"), DB_name("TP3S"), DB_name("TS3S")};
const std::uint32_t kAwards[] = {DB_name("AWAS")};
// StockRosters merges the first two names and RosterSet all five, so the order matters.
const std::uint32_t kRosterFile[] = {DB_name("TSOR"), DB_name("EERF"), DB_name("TBPD"),
                                     DB_name("IAGD"), DB_name("IAPD")};
const std::uint32_t kSeasonTables[] = {DB_name("SPGL"), DB_name("TSGL"), DB_name("ARPL"),
                                       DB_name("TBRL"), DB_name("AGRL"), DB_name("APRL"),
                                       DB_name("_PDL")};
const std::uint32_t kLeagueTables[] = {
    DB_name("ADMG"), DB_name("ERAL"), DB_name("AWAL"), DB_name("TACL"), DB_name("TPCL"),
    DB_name("TTCL"), DB_name("ERFL"), DB_name("SPGL"), DB_name("TSGL"), DB_name("IAGL"),
    DB_name("SWNL"), DB_name("TPOL"), DB_name("IAPL"), DB_name("ALPL"), DB_name("SPPL"),
    DB_name("SSPL"), DB_name("ARPL"), DB_name("TBRL"), DB_name("AGRL"), DB_name("APRL"),
    DB_name("SORL"), DB_name("LURL"), DB_name("HCSL"), DB_name("ATSL"), DB_name("AETL"),
    DB_name("SPTL"), DB_name("SSTL"), DB_name("TSTL"), DB_name("KWTL"), DB_name("KSTL")};

// An f2 of 0 asks for an index on f1 alone.
struct IndexSpec {
    std::uint32_t table, f1, f2;
};
const IndexSpec kStatIndexes[] = {{DB_name("SPTL"), DB_name("XDNI"), DB_name("RAEY")},
                                  {DB_name("TSTL"), DB_name("XDNI"), 0},
                                  {DB_name("SPPL"), DB_name("XDNI"), DB_name("RAEY")},
                                  {DB_name("SSPL"), DB_name("XDNI"), DB_name("RAEY")},
                                  {DB_name("ALPL"), DB_name("XDNI"), 0},
                                  {DB_name("TSGL"), DB_name("XDNI"), 0}};

const int kCacheKinds[] = {DBCACHE_PLAYERS,   DBCACHE_SKATERS,    DBCACHE_GOALIES,
                           DBCACHE_ARENAS,    DBCACHE_DEFPLAYERS, DBCACHE_DEFSKATERS,
                           DBCACHE_DEFGOALIES};

// Builds the key list, ending it with VRDB_END. With XDNI and RAEY the list is two keys and the
// end; with XDNI and 0 the end moves up into the second slot. The index is named I001 on whichever
// table it is made, and the drops use that name.
std::uint32_t createindex(std::uint32_t table, std::uint32_t f1, std::uint32_t f2) {
    VRDB_OrderItem keys[3] = {{0, f1, 0, 0}, {0, f2 ? f2 : VRDB_END, 0, 0}, {0, VRDB_END, 0, 0}};
    return VRDB_createindex(DB_MASTERKEY, table, DB_name("I001"), keys, nullptr, true);
}

// Exports a table of the master database into a new heap block.
std::uint8_t* exportblock(std::uint32_t key, std::uint32_t table, std::size_t* size) {
    *size = 0;
    std::size_t n = 0;
    // The call with a null destination only fetches the size, and the second call fills the block.
    // The caller owns the result and must free it with MEM_freebuffer; on failure it gets null and
    // a size of 0.
    if (VRDB_exporttable(key, table, nullptr, &n) != VRDB_OK)
        return nullptr;
    auto* block = static_cast<std::uint8_t*>(MEM_alloc(MEM_filelinetag(__FILE__, __LINE__), n, 0));
    if (block && VRDB_exporttable(key, table, block, &n) == VRDB_OK) {
        *size = n;
        return block;
    }
    MEM_freebuffer(block);
    return nullptr;
}

// Does nothing when the table has no dbTable object, so it has an effect only after LoadMaster has
// made them.
void markchanged(std::uint32_t table) {
    if (dbTable* t = dbTable::Find(table))
        t->SetChanged(true);
}

void resetcapacity(std::uint32_t table) {
    if (dbTable* t = dbTable::Find(table))
        t->ResetCapacity();
}

void setcapacity(std::uint32_t table, std::uint16_t n) {
    if (dbTable* t = dbTable::Find(table))
        t->SetCapacity(n);
}

} // namespace

dbManager* dbManager::Init() {
    if (!g_manager)
        g_manager = new dbManager;
    return g_manager;
}

dbManager* dbManager::Get() {
    return g_manager;
}

// The order matters. Unload closes the master database while the engine still runs, the handler
// leaves the queue before the manager goes, and VRDB_shutdown is called only if Create succeeded.
// A call with no manager does nothing.
void dbManager::Shutdown() {
    dbManager* m = g_manager;
    if (!m)
        return;
    delete m->m_defaults;
    delete m->m_cache;
    m->m_defaults = nullptr;
    m->m_cache = nullptr;
    m->Unload();
    dbPacker::Clear();
    if (CAppMessageQueue* queue = APP_GetMessageQueue())
        queue->RemoveHandler(HandleJob);
    if (m->m_created)
        VRDB_shutdown();
    g_manager = nullptr;
    delete m;
}

// Existing cache and defaults objects are kept, so a call after a failed engine start tries only
// the engine again. It also clears the packed set, so it must not run between a release and the
// next load; LoadMaster calls it only while m_created is false.
bool dbManager::Create() {
    if (!m_cache)
        m_cache = new dbCachedTable;
    if (!m_defaults)
        m_defaults = new dbDefaults;
    dbPacker::Clear();
    // Memory functions that are already set stay in place; the heap ones are only the fallback,
    // chosen before the engine starts.
    if (!VRDB_getmemfuncs())
        VRDB_setmemfuncs(VRDB_heapmemfuncs());
    VRDB_Config config;
    VRDB_startup(&config);
    if (!m_cache || !m_defaults || VRDB_init(&config) != VRDB_OK)
        return false;
    m_created = true;
    if (CAppMessageQueue* queue = APP_GetMessageQueue())
        queue->AddHandler(HandleJob, 5);
    return true;
}

// The saved roster images are freed in any case, but the table objects go only once the database
// has closed. Returns false when no load was ever tried, since m_key is still 0.
bool dbManager::Unload() {
    MEM_freebuffer(m_rosterimage);
    MEM_freebuffer(m_freeimage);
    m_rosterimage = m_freeimage = nullptr;
    m_rostersize = m_freesize = 0;
    if (!m_key || VRDB_close(m_key) != VRDB_OK)
        return false;
    dbTable::FreeAll();
    m_loaded = false;
    return true;
}

std::uint16_t dbManager::GetRecordCount(std::uint32_t table) const {
    // The 0 set here is the answer whenever the engine writes no count.
    std::uint16_t rows = 0;
    VRDB_gettableinfo(DB_MASTERKEY, table, nullptr, &rows);
    return rows;
}

std::uint16_t dbManager::GetTableCapacity(std::uint32_t table) const {
    std::uint16_t capacity = 0;
    VRDB_getcapacity(DB_MASTERKEY, table, &capacity);
    return capacity;
}

// Does nothing when the database is already loaded. The steps after the open build on each other
// and m_loaded is set last, so a failed open leaves it false and a later call starts again.
bool dbManager::LoadMaster() {
    if (m_loaded)
        return true;
    // A league created before anything loaded the master database (a new
    // league from the front end's pages) creates the database here.
    if (!m_created && !Create())
        return false;
    FILELOC_addpreload("db/db.viv");
    m_key = DB_MASTERKEY;
    VRDB_create(m_key, 0);
    if (VRDB_open(m_key, "ZRV2004PC.tdb", VRDB_LOAD_REPLACE, DB_vivstream()) != VRDB_OK) {
        // A failed load must not consume the packed league: it waits for a
        // load that succeeds.
        FILELOC_purgepreload();
        VRDB_close(m_key);
        return false;
    }
    std::uint32_t count = 0;
    VRDB_listtables(m_key, nullptr, &count);
    // The first listing gives the count and the second the names. The extra slot keeps the request
    // above zero bytes: with no tables it is 4.
    auto* names = static_cast<std::uint32_t*>(MEM_alloc("Dstabase", (count + 1) * 4, 0));
    if (names) {
        VRDB_listtables(m_key, names, &count);
        for (std::uint32_t i = 0; i < count; ++i)
            dbTable::Make(m_key, names[i]);
        MEM_freebuffer(names);
    }
    // Must follow the loop above, because setcapacity finds tables through their dbTable objects.
    ComputeSaveSizes();
    FILELOC_purgepreload();

    FILELOC_addpreload("db/tuning.viv");
    m_defaults->Rules();
    m_defaults->Tweaks();
    m_defaults->GeneralManagers();
    m_defaults->HallOfFame();
    FILELOC_purgepreload();

    // Imported after the defaults are built, so for the tables it holds the league as it stood at
    // release has the last word. Without a packed set the call changes nothing, which is why its
    // result is not checked.
    dbPacker::UnpackTables();
    FillCaches();
    m_loaded = true;
    return true;
}

void dbManager::FillCaches() {
    for (int kind : kCacheKinds)
        m_cache->Fill(kind);
}

void dbManager::EmptyCaches() {
    for (int kind : kCacheKinds)
        m_cache->Empty(kind);
}

// With an image the file name is ignored. On failure database 255 is closed here, so callers call
// CloseAux only after a true result.
bool dbManager::OpenAux(const char* file, const std::uint8_t* image, std::size_t size) {
    VRDB_create(DB_AUXKEY, 0); // an existing database 255 is used as it is
    std::uint32_t rc;
    if (image) {
        DB_MemImage mem{const_cast<std::uint8_t*>(image), size};
        // The memory stream takes the address of mem in place of a file name. mem ends with this
        // block, so the stream may use it only during the open.
        rc = VRDB_open(DB_AUXKEY, reinterpret_cast<const char*>(&mem), VRDB_LOAD_REPLACE,
                       DB_memstream());
    } else {
        rc = VRDB_open(DB_AUXKEY, file, VRDB_LOAD_REPLACE, DB_vivstream());
    }
    if (rc != VRDB_OK) {
        CloseAux();
        return false;
    }
    return true;
}

// Needs database 255 open and m_key set. Each table travels as a complete image in a heap block
// that is freed before the next is made, so one image at a time is held.
void dbManager::MergeOpen(const std::uint32_t* tables, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t size = 0;
        std::uint8_t* block = exportblock(DB_AUXKEY, tables[i], &size);
        if (block)
            VRDB_importtable(m_key, tables[i], block, size, true);
        MEM_freebuffer(block);
    }
}

void dbManager::CloseAux() {
    VRDB_close(DB_AUXKEY);
}

// A true result says that the file opened; tables skipped on the way are not reported.
bool dbManager::Merge(const char* file, const std::uint32_t* tables, std::uint32_t count) {
    if (!OpenAux(file, nullptr, 0))
        return false;
    MergeOpen(tables, count);
    CloseAux();
    return true;
}

void dbManager::EmptyLeagueTables(std::uint32_t mode) {
    for (std::uint32_t t : kLeagueTables)
        resetcapacity(t);
    const bool small = mode == 1 || (mode >= 3 && mode <= 7);
    // SSPL and SPPL are also in kLeagueTables, so they are sized after the loop or the reset would
    // undo it. Mode 2 gives 24000 and 12800, while mode 1 and modes 3 to 7 give 1200 and 640.
    setcapacity(DB_name("SSPL"), small ? 1200 : 24000);
    setcapacity(DB_name("SPPL"), small ? 640 : 12800);
    dbTable::ClearAllChanged();
}

// Takes the options of a new league, empties the league tables and builds what the mode needs. A
// mode outside 1 to 7, including the 0 of a missing option, returns true with the tables
// untouched.
bool dbManager::LoadAux(const CKeyValueList& options) {
    if (!m_loaded)
        LoadMaster(); // creates the database when nothing has yet
    // A database that could not be created has no defaults to build from.
    if (!m_defaults)
        return false;
    int mode = 0, length = 0, team = 0;
    options.GetInt("MODE", &mode);
    // Stored before the range check, so LeagueMode also reports a mode that builds nothing.
    m_leaguemode = std::uint32_t(mode);
    const char* schedule = nullptr;
    // A length of 29 picks zrvsch_s.tdb, 58 picks zrvsch_m.tdb and another value, such as 82,
    // zrvsch_l.tdb. Without the option schedule stays null and modes 1 and 2 load no schedule;
    // modes 3 to 5 name their own file and ignore the length.
    if (options.GetInt("SCHEDULE LENGTH", &length))
        schedule = length == 29 ? "zrvsch_s.tdb" : length == 58 ? "zrvsch_m.tdb" : "zrvsch_l.tdb";
    options.GetInt("USER TEAM", &team);
    if (mode < 1 || mode > 7)
        return true;
    EmptyLeagueTables(std::uint32_t(mode));
    switch (mode) {
    case 1:
        if (schedule)
            m_defaults->Schedule(schedule);
        break;
    case 2:
        FILELOC_addpreload("db/tuning.viv");
        m_defaults->DraftPicks();
        m_defaults->GeneralManagers();
        if (schedule)
            m_defaults->Schedule(schedule);
        // The season's first year is taken as one before a leap year.
        m_defaults->PracticeCalendar(std::uint32_t(team), false, true);
        FILELOC_purgepreload();
        break;
    case 3:
        m_defaults->Schedule("zrv_sml.tdb");
        break;
    case 4:
        m_defaults->Schedule("zrv_elit.tdb");
        break;
    case 5:
        m_defaults->Schedule("zrv_del.tdb");
        break;
    // Modes 6 and 7 end with the emptied tables.
    default:
        break;
    }
    return true;
}

// Gives SSPL and SPPL the capacities that go with each kind, then asks DB_buildset for the size
// with no destination, so nothing is written. A kind with a table that cannot be exported gets 0.
void dbManager::ComputeSaveSizes() {
    for (int kind = 0; kind < DB_SAVEKINDS; ++kind) {
        const bool small = DB_setsmallstats(kind);
        setcapacity(DB_name("SSPL"), small ? 1200 : 24000);
        setcapacity(DB_name("SPPL"), small ? 640 : 12800);
        m_savesizes[kind] = std::uint32_t(DB_buildset(kind, nullptr));
    }
    // The last kind, 20, is a small one, so without these two lines the tables would stay at 1200
    // and 640.
    setcapacity(DB_name("SSPL"), 24000);
    setcapacity(DB_name("SPPL"), 12800);
}

std::uint32_t dbManager::SaveSize(int kind) const {
    return kind >= 0 && kind < DB_SAVEKINDS ? m_savesizes[kind] : 0;
}

// Counts its users. Two adds merge once; the first remove then only lowers the count to 1, and the
// second drops the tables. A remove at 0 is ignored, so the count cannot wrap.
void dbManager::Stats(bool add) {
    if (add) {
        if (m_statscount++ == 0 && Merge("zrvstats.tdb", kStatsTables, 6))
            for (int i = 0; i < 4; ++i)
                createindex(kStatsTables[i], DB_name("XDNI"), DB_name("RAEY"));
        return;
    }
    if (m_statscount == 0 || --m_statscount != 0)
        return;
    // Indexes go before the tables they belong to.
    for (int i = 0; i < 4; ++i)
        VRDB_dropindex(DB_MASTERKEY, kStatsTables[i], DB_name("I001"));
    for (std::uint32_t t : kStatsTables)
        VRDB_droptable(DB_MASTERKEY, t);
}

// Counted in the same way as Stats, but with one table and no index.
void dbManager::Awards(bool add) {
    if (add) {
        if (m_awardscount++ == 0)
            Merge("zrvawards.tdb", kAwards, 1);
        return;
    }
    if (m_awardscount == 0 || --m_awardscount != 0)
        return;
    VRDB_droptable(DB_MASTERKEY, kAwards[0]);
}

// Counted as well; StatIndexesExist reads this count, and the save code uses it to decide whether
// to remove indexes around its work.
void dbManager::StatIndexes(bool add) {
    if (add) {
        if (m_indexcount++ == 0)
            for (const IndexSpec& s : kStatIndexes)
                createindex(s.table, s.f1, s.f2);
        return;
    }
    if (m_indexcount == 0 || --m_indexcount != 0)
        return;
    for (const IndexSpec& s : kStatIndexes)
        VRDB_dropindex(DB_MASTERKEY, s.table, DB_name("I001"));
}

// Replaces images kept by an earlier call. An export that fails leaves a null pointer and a size
// of 0, and RestoreRosters then leaves that table alone.
void dbManager::SaveRosters() {
    MEM_freebuffer(m_rosterimage);
    MEM_freebuffer(m_freeimage);
    m_rosterimage = exportblock(m_key, DB_name("TSOR"), &m_rostersize);
    m_freeimage = exportblock(m_key, DB_name("EERF"), &m_freesize);
}

// Works once for each save: the images are freed afterwards, so a second call finds null pointers
// and imports nothing.
void dbManager::RestoreRosters() {
    if (m_rosterimage)
        VRDB_importtable(m_key, DB_name("TSOR"), m_rosterimage, m_rostersize, true);
    if (m_freeimage)
        VRDB_importtable(m_key, DB_name("EERF"), m_freeimage, m_freesize, true);
    MEM_freebuffer(m_rosterimage);
    MEM_freebuffer(m_freeimage);
    m_rosterimage = m_freeimage = nullptr;
    m_rostersize = m_freesize = 0;
}

void dbManager::StockRosters() {
    if (!OpenAux("zrvrost.tdb", nullptr, 0))
        return;
    // These are the methods of dbDefaults, not this class's RestoreRosters with the images of job
    // 6. They must enclose the merge, and database 255 stays open until FreeAgents has returned.
    m_defaults->KeepRosters();
    MergeOpen(kRosterFile, 2);
    markchanged(DB_name("TSOR"));
    markchanged(DB_name("EERF"));
    m_defaults->RestoreRosters();
    m_defaults->FreeAgents();
    CloseAux();
}

// The same sequence as StockRosters, but from an image in memory, with all five tables and without
// marking them changed. The three default caches are filled again right after the merge, before
// the rosters are restored.
void dbManager::RosterSet(const std::uint8_t* image, std::size_t size) {
    if (!OpenAux(nullptr, image, size))
        return;
    m_defaults->KeepRosters();
    MergeOpen(kRosterFile, 5);
    for (int kind : {DBCACHE_DEFPLAYERS, DBCACHE_DEFSKATERS, DBCACHE_DEFGOALIES})
        m_cache->Fill(kind);
    m_defaults->RestoreRosters();
    m_defaults->FreeAgents();
    CloseAux();
}

// Resets the season tables first, as the schedule and the draft picks are built into them. Job 16
// passes true when its first argument word is not 0.
void dbManager::NewSchedule(bool longer) {
    for (std::uint32_t t : kSeasonTables)
        resetcapacity(t);
    m_defaults->Schedule(longer ? "zrvsch_l.tdb" : "zrvsch_2.tdb");
    m_defaults->DraftPicks();
}

void dbManager::HandleJob(EventNode* node) {
    if (!g_manager || !node)
        return;
    const std::uint32_t id = APP_MessageId(node);
    // The first four payload bytes are the id. A length of 12 leaves 8 argument bytes; one of 4 or
    // less gives 0, where a plain subtraction from 2 would wrap to a huge number.
    const std::size_t length = node->length > 4 ? node->length - 4u : 0;
    g_manager->RunJob(id, node->payload + 4, length);
}

// Reached through HandleJob, or directly from the save code with null args and length 0, so each
// case checks the length before it reads an argument.
void dbManager::RunJob(std::uint32_t id, const std::uint8_t* args, std::size_t length) {
    auto word = [&](std::size_t i) {
        std::uint32_t v = 0;
        // An argument that is not there reads as 0. With length 8 word(1) is read, but word(2)
        // would need 12 bytes.
        if (length >= (i + 1) * 4)
            std::memcpy(&v, args + i * 4, 4);
        return v;
    };
    switch (id) {
    case DBJOB_LOADMASTER:
        LoadMaster();
        break;
    case DBJOB_RELEASEMASTER:
        if (m_loaded) {
            // Cleared first, so a later load job does not return early even if the close fails.
            // Packing exports from the open database and therefore has to come before Unload.
            m_loaded = false;
            EmptyCaches();
            dbPacker::PackTables();
            Unload();
        }
        break;
    case DBJOB_SAVEROSTERS:
        SaveRosters();
        break;
    case DBJOB_RESTOREROSTERS:
        RestoreRosters();
        break;
    case DBJOB_STOCKROSTERS:
        StockRosters();
        break;
    case DBJOB_ROSTERSET:
        // A shorter argument skips the job. The struct is copied out because the bytes start at
        // payload + 4, which need not be aligned for a pointer.
        if (length >= sizeof(DbRosterSetArg)) {
            DbRosterSetArg arg;
            std::memcpy(&arg, args, sizeof arg);
            RosterSet(arg.image, arg.size);
        }
        break;
    case DBJOB_ADDSTATS:
    case DBJOB_REMOVESTATS:
        Stats(id == DBJOB_ADDSTATS);
        break;
    case DBJOB_ADDAWARDS:
    case DBJOB_REMOVEAWARDS:
        Awards(id == DBJOB_ADDAWARDS);
        break;
    case DBJOB_NEWSCHEDULE:
        NewSchedule(word(0) != 0);
        break;
    case DBJOB_PRACTICE: {
        const std::uint32_t year = word(1);
        // The two flags mark a leap year and the year before one: 2004 gives true and false, 2003
        // false and true, 2005 false for both.
        m_defaults->PracticeCalendar(word(0), year % 4 == 0, year % 4 == 3);
        break;
    }
    case DBJOB_GMDEFAULTS:
        m_defaults->GeneralManagers();
        break;
    case DBJOB_MARKCHANGED:
        // A first byte other than 0 selects TPOL; 0 or no argument selects STPO.
        markchanged(length >= 1 && args[0] != 0 ? DB_name("TPOL") : DB_name("STPO"));
        break;
    case DBJOB_MARKSTPO:
        markchanged(DB_name("STPO"));
        break;
    case DBJOB_MARKTPOL:
        markchanged(DB_name("TPOL"));
        break;
    case DBJOB_ADDSTATINDEXES:
    case DBJOB_REMOVESTATINDEXES:
        StatIndexes(id == DBJOB_ADDSTATINDEXES);
        break;
    // Ids without a case, such as the set messages 18 to 21, have no effect here.
    default:
        break;
    }
}
