/*
 * Copies files from the source root into a cache folder and keeps a sorted table of them, so that
 * a lookup can tell whether a finished copy exists. A copy runs on the worker thread when its path
 * is queued, or else on the calling thread; either way the bytes are written first and the entry
 * is marked valid last. The table is one block that is replaced when an entry is added, so
 * pointers into it hold only under the lock. The folder has to be configured before FCACHE_init,
 * or the saved table is not loaded.
 */
#include "lib/platform/files/fcache.h"

#include "lib/platform/core/exitfunc.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/crc.h"
#include "lib/platform/files/file.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/files/osfile.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/critsec.h"
#include "lib/platform/threads/list.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/thread.h"
#include "sys/debugger.h"
#include "sys/directory.h"
#include "sys/path.h"
#include "sys/thread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr std::uint32_t HEADERSIZE = sizeof(FCacheHeader);
constexpr std::uint32_t VERSION = 1;
constexpr std::uint32_t PIECE = 8192;
// Start value of the CRC-16 for both the copy and the later recheck of a partial file; the two
// must agree or no interrupted copy could be resumed.
constexpr std::uint16_t CRCSTART = 0xFBEA;
// Matches the path fields of FCacheHeader and FCacheEntry, terminator included, so the longest
// path has 259 characters.
constexpr int PATHMAX = 260;
constexpr const char* DATABASE = "cache.dat";
// Streamed copies share this one name, so at most one interrupted copy can be resumed.
constexpr const char* TEMPFILE = "C_TMP00_.DAT";
constexpr const char* FATAL = "A fatal error has occurred in the installer.  Try deleting the file "
                              "cache.dat in the Game Install Directory and run the game again.\n";

struct QueuedFile {
    // Must stay the first member: the list hands back LISTNODE pointers that are cast to
    // QueuedFile and freed as the whole block.
    LISTNODE link;
    char path[PATHMAX];
    std::uint32_t order;
    int priority;
};

struct Cache {
    CritSec lock;
    LIST queue;
    EVENT wake;
    THREAD thread;
    FCacheHeader* db = nullptr; // header, then the entries
    // busy runs from a wake until the queue is done or left; pause makes the worker leave the
    // queue after the current file; stop ends the worker and interrupts a streamed copy; redirect
    // lets lookups use the table; dirty means the table has changes not yet written out.
    std::atomic<bool> busy{false}, pause{false}, stop{false}, initialised{false}, redirect{false},
        dirty{false};
    // Owned copies of the configuration's texts.
    std::string cachefolder, sourceroot;
};

Cache g;

// The entries follow the header without a gap: entry i starts at byte 296 + 261 * i, so entry 2 is
// at 818.
FCacheEntry* entries(FCacheHeader* db) {
    return reinterpret_cast<FCacheEntry*>(db + 1);
}

// Turns the order round because the worker takes nodes from the back: order 2 gives 0xFFFFFD and
// order 10 gives 0xFFFFF5, so the smaller order has the larger key.
std::uint32_t queuekey(LISTNODE* node, std::uint32_t) {
    return 0xFFFFFF - reinterpret_cast<QueuedFile*>(node)->order;
}

const char* cachefolder() {
    return g_filesysconfig.cachefolder;
}

// A path that stays inside the cache folder: relative, no "..", not too long.
bool saferelative(const char* path) {
    if (!path || !*path || path[0] == '/' || path[0] == '\\' || (path[0] && path[1] == ':'))
        return false;
    if (std::strlen(path) >= PATHMAX)
        return false;
    const char* p = path;
    while (*p) {
        const char* q = p;
        while (*q && *q != '/' && *q != '\\')
            ++q;
        // Only a component of exactly two dots is refused: "a/../b" fails at its second component,
        // while "a..b" passes.
        if (q - p == 2 && p[0] == '.' && p[1] == '.')
            return false;
        p = *q ? q + 1 : q;
    }
    return true;
}

// Joins without adding a separator; FILESYS_setconfig has already ended the folder with one. The
// caller checks that a folder is set.
std::string incache(const char* path) {
    return std::string(cachefolder()) + path;
}

// Entry of path by binary search, or the position where it would go.
std::uint32_t lowerbound(FCacheHeader* db, const char* path) {
    // Entries below lo sort before path and entries from hi on do not, so lo ends at the first
    // entry not less than path. With "a", "c" and the path "b" the result is 1. The comparison
    // must be the one the table is sorted by.
    std::uint32_t lo = 0, hi = db ? db->count : 0;
    while (lo < hi) {
        const std::uint32_t mid = (lo + hi) / 2;
        if (strncasecmp(entries(db)[mid].path, path, PATHMAX) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

FCacheEntry* findentry(const char* path) {
    if (!g.db)
        return nullptr;
    const std::uint32_t i = lowerbound(g.db, path);
    if (i < g.db->count && strncasecmp(entries(g.db)[i].path, path, PATHMAX) == 0)
        return &entries(g.db)[i];
    return nullptr;
}

FCacheHeader* newdatabase(std::uint32_t count) {
    // Leaves spare room beyond the entries asked for. Clearing the block makes a new entry start
    // as not valid and the header start without a partial copy.
    const std::size_t bytes = HEADERSIZE + std::size_t(count + 1) * sizeof(FCacheEntry) + 264;
    auto* db = static_cast<FCacheHeader*>(MEM_alloc("FCache Info", bytes, 0));
    if (db)
        std::memset(db, 0, bytes);
    return db;
}

// Under the lock: the entry of path, added (not valid) when missing.
FCacheEntry* findoradd(const char* path) {
    CRITSEC_enter(&g.lock);
    FCacheEntry* e = findentry(path);
    if (!e) {
        const std::uint32_t count = g.db ? g.db->count : 0;
        FCacheHeader* db = newdatabase(count + 1);
        if (db) {
            db->headersize = HEADERSIZE;
            db->version = VERSION;
            db->count = count + 1;
            db->total = g.db ? g.db->total : 0;
            // The new entry goes where the search would look for it: entries before it keep their
            // index and the rest move up by one. Adding "b" to "a", "c" gives at = 1 and moves "c"
            // to index 2.
            const std::uint32_t at = lowerbound(g.db, path);
            if (g.db) {
                std::memcpy(entries(db), entries(g.db), at * sizeof(FCacheEntry));
                std::memcpy(entries(db) + at + 1, entries(g.db) + at,
                            (count - at) * sizeof(FCacheEntry));
                MEM_freebuffer(g.db);
            }
            std::snprintf(entries(db)[at].path, PATHMAX, "%s", path);
            g.db = db;
            g.dirty = true;
            e = &entries(db)[at];
        }
    }
    CRITSEC_leave(&g.lock);
    // The pointer may go stale once the lock is released, because another add replaces the block.
    // Callers use it only to test for success and search again under the lock.
    return e;
}

void writedatabase() {
    CRITSEC_enter(&g.lock);
    if (g.dirty && g.db && cachefolder()) {
        g.db->headersize = HEADERSIZE;
        g.db->version = VERSION;
        // The checksum covers the entries alone, so it must be taken after the last change to them
        // and under the same lock as the save.
        g.db->crc = CRC32_compute(entries(g.db), g.db->count * sizeof(FCacheEntry));
        const std::string path = incache(DATABASE);
        FILE_savequiet(path.c_str(), g.db, HEADERSIZE + g.db->count * sizeof(FCacheEntry));
        g.dirty = false;
    }
    CRITSEC_leave(&g.lock);
}

void loaddatabase() {
    if (!cachefolder())
        return;
    std::uint32_t size = 0;
    const std::string path = incache(DATABASE);
    auto* image = static_cast<FCacheHeader*>(FILE_loadsizequiet(path.c_str(), &size, 0));
    if (!image)
        return;
    // The size test comes first because the other tests read the header. Dividing instead of
    // multiplying keeps a huge count from overflowing: 818 bytes leave 522 after the header, room
    // for two entries. If a test fails, the table stays null and the cache starts empty.
    const bool sound =
        size >= HEADERSIZE && image->headersize == HEADERSIZE && image->version == VERSION &&
        image->count <= (size - HEADERSIZE) / sizeof(FCacheEntry) &&
        CRC32_compute(entries(image), image->count * sizeof(FCacheEntry)) == image->crc;
    if (sound) {
        g.db = newdatabase(image->count);
        if (g.db) {
            std::memcpy(g.db, image, HEADERSIZE + image->count * sizeof(FCacheEntry));
            // Texts from the file end inside their fields.
            g.db->partialpath[PATHMAX - 1] = 0;
            for (std::uint32_t i = 0; i < g.db->count; ++i)
                entries(g.db)[i].path[PATHMAX - 1] = 0;
        }
    }
    FILESYS_free(image);
}

bool budget(std::uint64_t size) {
    // The database may be replaced by another thread adding an entry.
    CRITSEC_enter(&g.lock);
    const std::uint64_t total = g.db ? g.db->total : 0;
    CRITSEC_leave(&g.lock);
    // Strictly below the limit: a copy that would bring the total exactly to cachelimit is
    // refused.
    if (!(total + size < g_filesysconfig.cachelimit))
        return false;
    const auto minfree = static_cast<std::int64_t>(g_filesysconfig.minfree);
    // A negative minfree turns the free-space test off. The arithmetic is signed so that a file
    // larger than the free space gives a negative rest instead of wrapping: 100 free and 150
    // needed gives -50.
    if (minfree >= 0) {
        const auto free = static_cast<std::int64_t>(OSFILE_freespace(cachefolder()));
        if (!(free - static_cast<std::int64_t>(size) > minfree))
            return false;
    }
    return true;
}

void makefolders(const std::string& file) {
    const std::size_t slash = file.find_last_of("/\\");
    if (slash != std::string::npos && slash > 0)
        sys::make_directory(file.substr(0, slash).c_str());
}

// Opens a cache file for writing: an existing one truncated, else created.
bool openforwrite(const std::string& path, const char* failtext, std::int32_t* file) {
    if (OSFILE_open(path.c_str(), OSFILE_TRUNCATE | OSFILE_NOCACHE, file))
        return true;
    PRINT(PRINT_FILE, failtext, path.c_str());
    return OSFILE_open(path.c_str(), OSFILE_CREATE | OSFILE_NOCACHE, file) != 0;
}

bool renamefile(const std::string& from, const std::string& to) {
    std::string a, b;
    sys::path_resolve(from.c_str(), a);
    sys::path_resolve(to.c_str(), b);
    const bool ok = std::rename(a.c_str(), b.c_str()) == 0;
    // The resolver may remember folder contents from before the rename, so its memory is dropped
    // whether or not the rename worked.
    sys::path_forget();
    return ok;
}

// Adds a file already lying in the cache folder to the database.
bool registerpresent(const char* path, bool markvalid) {
    std::int32_t file = 0;
    if (!OSFILE_open(incache(path).c_str(), OSFILE_READONLY | OSFILE_NOCACHE, &file))
        return false;
    std::uint32_t flags = 0, size = 0;
    OSFILE_info(file, &flags, &size);
    OSFILE_close(file);
    FCacheEntry* e = findoradd(path);
    if (!e) {
        REPORT_error("%s", FATAL);
        return false;
    }
    CRITSEC_enter(&g.lock);
    g.db->total += size;
    // Searched again under the lock, since the block may have been replaced after findoradd
    // returned. Without markvalid a new entry stays not valid, and opens are not redirected to it.
    if (FCacheEntry* found = findentry(path); found && markvalid)
        found->valid = 1;
    g.dirty = true;
    CRITSEC_leave(&g.lock);
    return true;
}

void wake() {
    // Set before the signal, so FCACHE_state reports 2 at once and not only when the worker gets
    // to run.
    g.busy = true;
    EVENT_signal(&g.wake);
}

void queuefile(const char* path, std::uint32_t order, int priority) {
    auto* node = static_cast<QueuedFile*>(MEM_alloc("queued file", sizeof(QueuedFile), 0));
    if (!node)
        return;
    // The block comes from MEM_alloc without a constructor, so its fields are set by hand. From
    // the insert on the queue owns it, until the worker or FCACHE_shutdown frees it.
    node->link.next = nullptr;
    std::snprintf(node->path, sizeof node->path, "%s", path);
    node->order = order;
    node->priority = priority;
    LIST_insertbykey(&g.queue, &node->link);
}

// Lines already cached are skipped, lines present in the cache folder are
// recorded; true when the caller should queue the file.
bool needscopy(const char* path) {
    if (FCACHE_isredirected(path))
        return false;
    std::int32_t file = 0;
    if (OSFILE_open(incache(path).c_str(), OSFILE_READONLY | OSFILE_NOCACHE, &file)) {
        OSFILE_close(file);
        PRINT(PRINT_FILE, "Already in cache, updating database.\n");
        registerpresent(path, true);
        return false;
    }
    return true;
}

void worker(void*) {
    sys::current_thread_set_name("hockey-fcache");
    for (;;) {
        EVENT_wait(&g.wake);
        if (g.stop) {
            writedatabase();
            return;
        }
        g.busy = true;
        // Both flags are tested between files. A pause leaves the remaining nodes queued for a
        // later wake, and a stop leaves them for FCACHE_shutdown to free.
        while (!g.pause && !g.stop) {
            auto* node = reinterpret_cast<QueuedFile*>(LIST_popback(&g.queue));
            if (!node)
                break;
            // Null data selects the streamed copy from the source root. The result is not used: a
            // failed file is dropped from the queue and not tried again.
            CacheDataFile(node->path, nullptr, 0, node->priority);
            MEM_freebuffer(node);
        }
        writedatabase();
        g.pause = false;
        g.busy = false;
    }
}

} // namespace

void FILESYS_getconfig(FILESYS_CONFIG* record) {
    if (record)
        *record = g_filesysconfig;
}

void FILESYS_setconfig(const FILESYS_CONFIG* record) {
    if (!record)
        return;
    FILESYS_CONFIG c{};
    // Copies no more than the caller's record holds, so a shorter record leaves the remaining
    // fields at their initial values.
    std::memcpy(&c, record, std::min<std::size_t>(record->size, sizeof c));
    if (c.cachefolder) {
        g.cachefolder = c.cachefolder;
        if (!g.cachefolder.empty()) {
            g.cachefolder[0] = char(std::toupper(static_cast<unsigned char>(g.cachefolder[0])));
            // Paths are appended directly to the folder, so "c:/cache" is stored as "C:/cache/".
            if (g.cachefolder.back() != '/' && g.cachefolder.back() != '\\')
                g.cachefolder += '/';
        }
        c.cachefolder = g.cachefolder.c_str();
    }
    if (c.sourceroot) {
        g.sourceroot = c.sourceroot;
        // Unlike the cache folder, the source root gets no separator added; it has to bring its
        // own, because the streamed copy appends the path directly.
        if (record->size >= sizeof c && !g.sourceroot.empty())
            g.sourceroot[0] = char(std::toupper(static_cast<unsigned char>(g.sourceroot[0])));
        c.sourceroot = g.sourceroot.c_str();
    }
    c.size = record->size;
    g_filesysconfig = c;
}

bool FCACHE_init() {
    if (g.initialised)
        return true;
    g.busy = g.pause = g.stop = g.dirty = false;
    CRITSEC_init(&g.lock);
    LIST_init(&g.queue, queuekey, 0);
    EVENT_create(&g.wake);
    g.thread = THREAD{};
    // The lock, queue and event must exist before the thread that uses them. If the thread can't
    // be created they are taken down in reverse order and a later call may try again.
    if (!THREAD_createarg(&g.thread, worker, nullptr, nullptr, 0, -3)) {
        EVENT_close(&g.wake);
        LIST_delete(&g.queue);
        CRITSEC_delete(&g.lock);
        return false;
    }
    g.redirect = true;
    loaddatabase();
    // Set last, because the queue and copy functions take it as the sign that the worker and table
    // are ready.
    g.initialised = true;
    EXITFUNC_add(FCACHE_shutdown);
    return true;
}

void FCACHE_shutdown() {
    if (!g.initialised)
        return;
    EXITFUNC_remove(FCACHE_shutdown);
    g.redirect = false; // opens on other threads stop asking first
    // Set before the signal, so the worker finds it when it wakes. A streamed copy also tests it
    // after each full piece, so the wait below lasts for about one piece and not a whole file.
    g.stop = true;
    if (g.busy)
        g.pause = true;
    EVENT_signal(&g.wake);
    const bool main = THREAD_iscurrent(nullptr);
    while (!THREAD_hasexited(&g.thread)) {
        if (main)
            SYNCTASK_service(0);
        THREAD_sleep(10);
    }
    THREAD_close(&g.thread);
    EVENT_close(&g.wake);
    // The worker has exited, so nothing else takes nodes. Each node's address is that of its whole
    // QueuedFile block.
    while (LISTNODE* node = LIST_popfront(&g.queue))
        MEM_freebuffer(node);
    LIST_delete(&g.queue);
    g.initialised = false;
    // Catches changes made since the worker's own last write; when there are none, dirty is false
    // and nothing is saved. It needs the lock, which is therefore deleted afterwards.
    writedatabase();
    CRITSEC_delete(&g.lock);
    if (g.db)
        MEM_freebuffer(g.db);
    g.db = nullptr;
}

void FCACHE_queuefiles(const FCacheQueueRecord* records, int count) {
    if (!g.initialised || !records || !cachefolder())
        return;
    for (int i = 0; i < count; ++i)
        if (saferelative(records[i].path) && needscopy(records[i].path))
            queuefile(records[i].path, records[i].order, records[i].priority);
    wake();
}

int FCACHE_queuelist(const char* listfile) {
    if (!g.initialised || !cachefolder())
        return 0;
    std::uint32_t size = 0;
    char* text = static_cast<char*>(FILE_loadsizequiet(listfile, &size, 0));
    if (!text)
        return 0;
    int queued = 0;
    std::uint32_t start = 0;
    while (start < size) {
        std::uint32_t end = start;
        while (end < size && text[end] != '\n')
            ++end;
        // The length is given because the loaded text need not end in a zero. A last line without
        // a newline ends at size, and start then passes size and ends the loop.
        std::string line(text + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only the first two commas split the line, so the path may contain more.
        // "0,12,data/a.viv" gives the order 12 and the path "data/a.viv"; a line with fewer than
        // two commas is skipped.
        const std::size_t c1 = line.find(',');
        const std::size_t c2 = c1 == std::string::npos ? c1 : line.find(',', c1 + 1);
        if (c2 == std::string::npos)
            continue;
        const std::string number = line.substr(c1 + 1, c2 - c1 - 1);
        const std::string path = line.substr(c2 + 1);
        char* stop = nullptr;
        const long order = std::strtol(number.c_str(), &stop, 10);
        // The whole field must be a number, so "12x" is refused. The upper bound keeps queuekey's
        // subtraction from 0xFFFFFF from wrapping.
        if (number.empty() || *stop || order <= 1 || order > 0xFFFFFF)
            continue;
        if (!saferelative(path.c_str()) || !needscopy(path.c_str()))
            continue;
        queuefile(path.c_str(), std::uint32_t(order), 200);
        ++queued;
    }
    FILESYS_free(text);
    wake();
    return queued;
}

bool FCACHE_registerfile(const char* path) {
    if (!g.initialised || !cachefolder() || !saferelative(path))
        return false;
    return registerpresent(path, false);
}

int FCACHE_state() {
    return g.busy ? 2 : 1;
}

void FCACHE_pause() {
    // A file being copied is finished first; the worker clears the flag when it leaves the queue.
    g.pause = true;
}

void FCACHE_resume() {
    if (g.initialised)
        wake();
}

int FCACHE_isredirected(const char* path) {
    // Tested before the lock is touched, because the lock exists only between FCACHE_init and
    // FCACHE_shutdown.
    if (!g.redirect || !path)
        return 0;
    // "./data/a.viv" is looked up as "data/a.viv", while "../a" becomes "/a", which saferelative
    // refuses.
    if (path[0] == '.' && path[1])
        path += 2;
    if (!saferelative(path))
        return 0;
    CRITSEC_enter(&g.lock);
    const FCacheEntry* e = findentry(path);
    // Copied out under the lock, since the entry's block may be freed by an add as soon as the
    // lock is released.
    const int valid = e ? e->valid : 0;
    CRITSEC_leave(&g.lock);
    return valid;
}

bool CacheDataFile(const char* path, const void* data, std::uint32_t size, int priority) {
    if (!g.initialised || !cachefolder() || !saferelative(path))
        return false;
    PRINT(PRINT_FILE, "Caching file %s... ", path);
    if (FCACHE_isredirected(path)) {
        PRINT(PRINT_FILE, "Already cached.\n");
        return true;
    }
    if (!data)
        return FCACHE_cachefilestream(path, priority);
    if (!budget(size))
        return false;
    const std::string dest = incache(path);
    makefolders(dest);
    std::int32_t file = 0;
    if (!openforwrite(dest, "CacheDataFile - first open attempt failed on file %s.\n", &file))
        return false;
    PRINT(PRINT_FILE, "CacheDataFile - Writing file %s to disk cache.\n", path);
    // The entry is added as not valid before the bytes are written, so a copy that fails part way
    // is never redirected to.
    if (!findoradd(path)) {
        OSFILE_close(file);
        REPORT_error("%s", FATAL);
        return false;
    }
    const std::uint32_t written = OSFILE_write(file, data, size);
    OSFILE_close(file);
    if (written != size) {
        OSFILE_delete(dest.c_str());
        return false;
    }
    CRITSEC_enter(&g.lock);
    bool ok = false;
    // The limit is tested again because other copies may have raised the total during the write.
    // The file is then deleted and its entry stays not valid.
    if (g.db->total + size >= g_filesysconfig.cachelimit) {
        OSFILE_delete(dest.c_str());
    } else {
        g.db->total += size;
        if (FCacheEntry* e = findentry(path))
            e->valid = 1;
        g.dirty = true;
        ok = true;
    }
    CRITSEC_leave(&g.lock);
    return ok;
}

bool FCACHE_cachefilestream(const char* path, int priority) {
    if (!g.initialised || !cachefolder() || !saferelative(path))
        return false;
    const std::string source = g.sourceroot + path;
    std::int32_t src = 0;
    if (!FILE_open(source.c_str(), OSFILE_READONLY | OSFILE_NOCACHE, priority, &src))
        return false;
    const std::uint32_t size = FILE_handlesize(src, priority);
    if (!budget(size)) {
        FILE_close(src, priority);
        return false;
    }
    const std::string dest = incache(path);
    const std::string temp = incache(TEMPFILE);
    makefolders(dest);

    std::uint32_t position = 0;
    std::uint16_t crc = CRCSTART;
    std::int32_t out = 0;
    // The record of an interrupted copy is taken and cleared in one step, even when it belongs to
    // another path: this copy reuses the shared temporary file, so the old record would no longer
    // describe its contents.
    CRITSEC_enter(&g.lock);
    const bool resuming =
        g.db && strncasecmp(g.db->partialpath, path, PATHMAX) == 0 && g.db->partialbytes > 0;
    const std::uint32_t partialbytes = g.db ? g.db->partialbytes : 0;
    const std::uint16_t partialcrc = g.db ? g.db->partialcrc : 0;
    if (g.db) {
        g.db->partialbytes = 0;
        g.db->partialpath[0] = 0;
        g.db->partialcrc = 0;
    }
    CRITSEC_leave(&g.lock);
    if (resuming && OSFILE_open(temp.c_str(), OSFILE_NOCACHE, &out)) {
        std::uint32_t flags = 0, have = 0;
        OSFILE_info(out, &flags, &have);
        std::uint16_t check = CRCSTART;
        // The partial file is trusted only if its length equals the record, it is no longer than
        // the source, and rereading it gives the recorded CRC-16. With 16384 bytes recorded, two
        // pieces are checked and copying goes on with the third.
        bool same = have == partialbytes && partialbytes <= size;
        static thread_local std::uint8_t piece[PIECE];
        for (std::uint32_t at = 0; same && at < have; at += PIECE) {
            const std::uint32_t n = std::min(PIECE, have - at);
            same = OSFILE_read(out, piece, n) == n;
            check = CRC16_compute(piece, n, check);
        }
        if (same && check == partialcrc) {
            position = partialbytes;
            crc = check;
            OSFILE_seek(out, std::int32_t(position));
        } else {
            // The check failed, so the copy starts over in the same file; position and crc still
            // hold their start values.
            OSFILE_truncate(out, 0);
            OSFILE_seek(out, 0);
        }
    } else if (!openforwrite(temp,
                             "FCACHE_cachefilestream - first open attempt failed on file %s.\n",
                             &out)) {
        FILE_close(src, priority);
        return false;
    }
    if (!findoradd(path))
        REPORT_error("%s", FATAL);

    // Two buffers: the next piece is read while the current one is written.
    static thread_local std::uint8_t buffers[2][PIECE];
    int cur = 0;
    bool failed = false, stopped = false;
    std::uint32_t ops[2] = {FILESYS_queueread(src, position, buffers[0], PIECE, priority, 0), 0};
    for (;;) {
        // On each round ops[cur] reads at position and the other slot one piece further on. For
        // 20000 bytes the rounds write 8192, 8192 and 3616; the last is shorter than a piece and
        // ends the loop with position 20000.
        ops[1 - cur] =
            FILESYS_queueread(src, position + PIECE, buffers[1 - cur], PIECE, priority, 0);
        const std::int32_t status = FILESYS_waitop(ops[cur]);
        const std::uint32_t n = ops[cur] ? FILESYS_completeop(ops[cur]) : 0;
        ops[cur] = 0;
        if (status != FILEOP_DONE) {
            failed = true;
            break;
        }
        if (n && OSFILE_write(out, buffers[cur], n) != n) {
            char text[128];
            std::snprintf(text, sizeof text, "%s\n", std::strerror(OSFILE_lasterror()));
            sys::debugger_output(text);
            failed = true;
            break;
        }
        // position and crc advance only after a successful write, so together they describe the
        // bytes that a later call may resume from.
        crc = CRC16_compute(buffers[cur], n, crc);
        position += n;
        if (n < PIECE)
            break;
        // Tested after the short-piece exit, so a file whose last piece is already written is
        // finished and not recorded as interrupted.
        if (g.stop) {
            stopped = true;
            break;
        }
        cur = 1 - cur;
    }
    // The read ahead is still outstanding when the loop ends. It must finish before the function
    // returns, because it writes into buffers and uses src, which is closed below.
    if (std::uint32_t last = ops[1 - cur]) {
        const std::int32_t status = FILESYS_waitop(last);
        FILESYS_completeop(last);
        if (status != FILEOP_DONE && !failed)
            REPORT_error("%s", FATAL);
    }
    OSFILE_close(out);

    bool ok = false;
    CRITSEC_enter(&g.lock);
    // The temporary file is kept and described in the header, so the next call for this path can
    // continue it.
    if (stopped || failed) {
        if (g.db) {
            g.db->partialbytes = position;
            std::snprintf(g.db->partialpath, PATHMAX, "%s", path);
            g.db->partialcrc = crc;
            g.dirty = true;
        }
    } else if (!budget(size) || position != size) {
        // Reached when the limits no longer allow the file or the source gave a different number
        // of bytes than its size. budget takes the lock that is already held here, so the lock
        // must allow nested entry by its owner.
        OSFILE_delete(temp.c_str());
    } else if (renamefile(temp, dest)) {
        // Counted and marked valid only once the complete file has its final name, so a redirected
        // open can't meet a partial copy.
        g.db->total += size;
        if (FCacheEntry* e = findentry(path))
            e->valid = 1;
        g.dirty = true;
        ok = true;
    }
    CRITSEC_leave(&g.lock);
    FILE_close(src, priority);
    return ok;
}
