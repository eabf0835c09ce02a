/*
 * Gives disk files, mapped files and byte ranges in memory one handle interface for reading,
 * seeking and closing. Every open file occupies a slot in a fixed table, which OSFILE_init must
 * set up first; the handle is derived from the slot's index. g_lock guards claiming and releasing
 * slots and the list of memory files, while a file's position and size are changed without it.
 * Once a set of memory files is installed, opens by path are served from that set alone and the
 * disk is not tried.
 */
#include "lib/platform/files/osfile.h"

#include "lib/platform/files/fcache.h"
#include "lib/platform/files/filesys.h"

#include "sys/diskfile.h"
#include "sys/lasterror.h"
#include "sys/path.h"
#include "sys/volume.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// fd and view together tell the kind of file: fd alone is a plain disk file, both are a mapped
// one, and a view with fd -1 is a member whose bytes belong to somebody else.
struct Slot {
    std::uint8_t inuse;
    std::uint8_t drive;             // volume letter of the file, 0 unknown
    std::atomic<std::uint8_t> busy; // 1 while a read loop runs
    int fd;                         // -1 for a member
    std::uint32_t flags;            // open flags; OSFILE_MAP cleared when not mapped
    std::uint32_t unit;             // largest piece of one transfer
    void* view;                     // mapped file or member bytes, else null
    std::uint32_t position;
    std::uint32_t size;
};

std::mutex g_lock;
Slot* g_slots = nullptr;
std::int32_t g_count = 0;
// Set only when OSFILE_init allocated the table itself. It stays null for memory supplied by the
// caller, and deleting null does nothing.
void* g_ownblock = nullptr;

struct MemoryFile {
    std::string key; // the path as samepath() compares it
    const void* data;
    std::uint32_t size;
};
// Under g_lock; the flag is read without it on the path lookups.
std::vector<MemoryFile> g_memoryfiles;
std::atomic<bool> g_memory{false};

// Lower case, one '/' for every run of separators.
std::string pathkey(const char* path) {
    std::string key;
    for (const char* c = path; *c; ++c) {
        const bool slash = *c == '/' || *c == '\\';
        // Example: "Data\\Cars//A.viv" becomes "data/cars/a.viv".
        if (slash && !key.empty() && key.back() == '/')
            continue;
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char above 127 may have.
        key += slash ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    return key;
}

// Whether path's pathkey() is key, without building it: every open of a
// memory set compares, and most find nothing.
bool haskey(const char* path, const std::string& key) {
    std::size_t n = 0;
    for (const char* c = path; *c; ++c) {
        const bool slash = *c == '/' || *c == '\\';
        // All characters so far have matched, so key[n - 1] is also the last one the path
        // produced. This makes the test equal to the one in pathkey.
        if (slash && n > 0 && key[n - 1] == '/')
            continue;
        const char e =
            slash ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        if (n >= key.size() || key[n] != e)
            return false;
        ++n;
    }
    // The path may end before the key does: "data" matches the start of "data/a" but is not that
    // file.
    return n == key.size();
}

// Takes the lowest free slot and resets it under the lock, so that two threads cannot get the same
// one. Returns null when all are in use or there is no table.
Slot* claim() {
    std::lock_guard<std::mutex> guard(g_lock);
    for (std::int32_t i = 0; i < g_count; ++i) {
        Slot& s = g_slots[i];
        if (!s.inuse) {
            s.inuse = 1;
            s.drive = 0;
            s.busy = 0;
            s.fd = -1;
            s.flags = 0;
            s.unit = OSFILE_MEMBERUNIT;
            s.view = nullptr;
            s.position = 0;
            s.size = 0;
            return &s;
        }
    }
    return nullptr;
}

void release(Slot* s) {
    std::lock_guard<std::mutex> guard(g_lock);
    s->inuse = 0;
}

std::int32_t handle_of(const Slot* s) {
    // Slot 0 gives -1 and slot 5 gives -6. A handle is therefore negative, and 0 is free to mean
    // no file.
    return ~static_cast<std::int32_t>(s - g_slots);
}

// Checks a handle and finds its slot. It also sets the last error, to EBADF or to 0, so a caller
// must fetch an earlier error before the next call that takes a handle.
Slot* slot_of(std::int32_t file) {
    std::int32_t index = ~file;
    if (file >= 0 || !g_slots || index >= g_count || !g_slots[index].inuse) {
        sys::setlasterror(EBADF);
        return nullptr;
    }
    sys::setlasterror(0);
    return &g_slots[index];
}

// A member has a view too, but it is borrowed memory and must not be unmapped.
bool mapped_file(const Slot* s) {
    return s->fd >= 0 && s->view;
}

void close_slot(Slot* s) {
    if (mapped_file(s))
        sys::file_unmap(s->view, s->size);
    if (s->fd >= 0)
        sys::file_close(s->fd);
    // Last, because another thread may claim the slot as soon as inuse is 0.
    release(s);
}

sys::FileCreate creation(std::uint32_t flags) {
    const bool create = flags & OSFILE_CREATE, truncate = flags & OSFILE_TRUNCATE;
    if (create)
        return truncate ? sys::FileCreate::CreateAlways : sys::FileCreate::CreateNew;
    return truncate ? sys::FileCreate::TruncateExisting : sys::FileCreate::OpenExisting;
}

} // namespace

// The number of bytes a caller must provide when it passes its own memory to OSFILE_init.
std::size_t OSFILE_memsize(std::int32_t count) {
    return count > 0 ? sizeof(Slot) * static_cast<std::size_t>(count) : 0;
}

// A second call first closes all files of the old table. With a count of 0 or less no table
// exists, and opening a file that would need a slot fails with EMFILE.
void OSFILE_init(std::int32_t count, void* memory) {
    if (g_slots)
        OSFILE_shutdown();
    if (count <= 0)
        return;
    if (!memory)
        memory = g_ownblock = ::operator new(OSFILE_memsize(count));
    std::lock_guard<std::mutex> guard(g_lock);
    g_slots = static_cast<Slot*>(memory);
    for (std::int32_t i = 0; i < count; ++i) {
        // The memory is raw, so each slot is constructed in place, its atomic included;
        // OSFILE_shutdown runs the matching destructors.
        Slot* s = new (&g_slots[i]) Slot{};
        s->fd = -1;
    }
    g_count = count;
}

void OSFILE_shutdown() {
    if (!g_slots)
        return;
    // This loop must run before g_lock is taken: close_slot ends in release, which locks the same
    // non-recursive mutex.
    for (std::int32_t i = 0; i < g_count; ++i)
        if (g_slots[i].inuse)
            close_slot(&g_slots[i]);
    std::lock_guard<std::mutex> guard(g_lock);
    for (std::int32_t i = 0; i < g_count; ++i)
        g_slots[i].~Slot();
    g_slots = nullptr;
    g_count = 0;
    ::operator delete(g_ownblock);
    g_ownblock = nullptr;
}

namespace {

// Opens a file of the memory set as a member. The lookup copies the pointer and size and leaves
// the locked block first, because OSFILE_openmember locks g_lock again in claim. If two entries
// have the same key, the first wins. An unknown path gives ENOENT whatever the flags; a known one
// opened for anything but plain reading gives EROFS.
int open_memory(const char* path, std::uint32_t flags, std::int32_t* out) {
    const void* data = nullptr;
    std::uint32_t size = 0;
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        for (const MemoryFile& f : g_memoryfiles)
            if (haskey(path, f.key)) {
                data = f.data;
                size = f.size;
                found = true;
                break;
            }
    }
    if (!found) {
        sys::setlasterror(ENOENT);
        return 0;
    }
    if (!(flags & OSFILE_READONLY) || (flags & (OSFILE_CREATE | OSFILE_TRUNCATE))) {
        sys::setlasterror(EROFS);
        return 0;
    }
    return OSFILE_openmember(data, size, 0, out);
}

} // namespace

// Only the paths are copied. The data stays the caller's and must outlive the files opened from
// it. A null list turns the memory mode off, while a non-null list with count 0 keeps it on with
// nothing to open.
void OSFILE_setmemoryfiles(const OSFILE_MEMORYFILE* files, std::int32_t count) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_memoryfiles.clear();
    for (std::int32_t i = 0; files && i < count; ++i)
        if (files[i].path)
            g_memoryfiles.push_back({pathkey(files[i].path), files[i].data, files[i].size});
    g_memory = files != nullptr;
}

bool OSFILE_inmemory() {
    return g_memory.load();
}

int OSFILE_open(const char* path, std::uint32_t flags, std::int32_t* out) {
    sys::setlasterror(0);
    *out = 0;
    if (g_memory.load())
        return open_memory(path, flags, out);
    Slot* s = claim();
    if (!s) {
        sys::setlasterror(EMFILE);
        return 0;
    }
    s->flags = flags;
    // A disc file whose copy in the disk cache is complete is read from there.
    std::string cached;
    if (!(flags & OSFILE_NOCACHE) && FCACHE_isredirected(path)) {
        // A leading "./" is dropped and no separator is added: with the folder "/cache/",
        // "./data/a.viv" becomes "/cache/data/a.viv". The string is declared outside this block
        // because path points into it until the end of the function.
        cached = std::string(g_filesysconfig.cachefolder) +
                 (path[0] == '.' && path[1] ? path + 2 : path);
        path = cached.c_str();
    }
    sys::FileOpen how;
    how.write = !(flags & OSFILE_READONLY);
    how.create = creation(flags);
    how.sequential = flags & OSFILE_SEQUENTIAL;
    s->fd = sys::file_open(path, how);
    if (s->fd < 0) {
        release(s);
        return 0;
    }
    // Only an open file needs its volume: a missing one skips the walk.
    const int letter = OSFILE_pathdrive(path);
    // Stores the volume's number rather than its letter: 'C' less '@' is 3. For a redirected file
    // this is the volume of the cached copy.
    s->drive = static_cast<std::uint8_t>(letter ? letter - '@' : 0);
    const std::int64_t block = sys::file_blocksize(s->fd);
    // A failed query gives 2048 and a block size of 0 gives the member unit. The result must not
    // be 0, or the transfer loops would make no progress.
    s->unit = block < 0 ? 2048 : block == 0 ? OSFILE_MEMBERUNIT : static_cast<std::uint32_t>(block);
    const std::int64_t size = sys::file_size(s->fd);
    // Positions are 32-bit throughout the file system.
    if (size < 0 || size > 0xffffffffLL) {
        // The error is saved first, since closing the slot may change it.
        int err = size < 0 ? sys::lasterror() : EFBIG;
        close_slot(s);
        sys::setlasterror(err);
        return 0;
    }
    s->size = static_cast<std::uint32_t>(size);
    if (flags & OSFILE_MAP) {
        s->view = sys::file_map(s->fd, s->size, how.write);
        if (!s->view) {
            // A file that was asked for mapped but is not would leave its slot
            // open with no handle given out: close it.
            int err = sys::lasterror();
            close_slot(s);
            sys::setlasterror(err);
            return 0;
        }
    } else {
        s->flags &= ~OSFILE_MAP;
    }
    *out = handle_of(s);
    sys::setlasterror(0);
    return 1;
}

// The slot borrows the bytes: they are neither copied nor freed here, and must stay in place until
// the handle is closed. The const is cast away only to fit the shared view field; OSFILE_write
// refuses a file without an fd.
int OSFILE_openmember(const void* data, std::uint32_t size, int drive, std::int32_t* out) {
    *out = 0;
    Slot* s = claim();
    if (!s) {
        sys::setlasterror(EMFILE);
        return 0;
    }
    s->drive = static_cast<std::uint8_t>(drive);
    s->flags = OSFILE_MAP;
    s->unit = OSFILE_MEMBERUNIT;
    s->view = const_cast<void*>(data);
    s->size = size;
    *out = handle_of(s);
    sys::setlasterror(0);
    return 1;
}

// Reads from the current position in pieces of at most one unit. With a unit of 2048 and 4500
// bytes left, a request for 5000 is cut to 4500 and read as 2048, 2048 and 404. A failed disk read
// returns 0 even when earlier pieces arrived.
std::uint32_t OSFILE_read(std::int32_t file, void* buffer, std::uint32_t length) {
    Slot* s = slot_of(file);
    if (!s)
        return 0;
    // Keeps the unsigned subtraction below from wrapping to a huge length.
    if (s->position > s->size)
        s->position = s->size;
    std::uint32_t remain = std::min(length, s->size - s->position);
    std::uint32_t total = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    s->busy = 1;
    // OSFILE_stopio may clear busy from another thread. The piece in progress is still finished,
    // and the bytes read so far are returned.
    while (s->busy && remain) {
        std::uint32_t piece = std::min(remain, s->unit);
        std::uint32_t got;
        if (s->view) {
            std::memcpy(out + total, static_cast<const std::uint8_t*>(s->view) + s->position,
                        piece);
            got = piece;
            // Between pieces only: a long copy must not starve the other
            // device threads, a short one gains nothing from waiting.
            if (remain > piece)
                std::this_thread::yield();
        } else {
            std::int64_t n = sys::file_pread(s->fd, out + total, piece, s->position);
            if (n < 0) {
                s->busy = 0;
                return 0;
            }
            got = static_cast<std::uint32_t>(n);
        }
        s->position = std::min(s->size, s->position + got);
        total += got;
        remain -= got;
        // A short piece means there is no more to get; going on after a piece of 0 bytes would
        // loop without end.
        if (got < piece)
            break;
    }
    s->busy = 0;
    return total;
}

std::uint32_t OSFILE_write(std::int32_t file, const void* buffer, std::uint32_t length) {
    Slot* s = slot_of(file);
    if (!s)
        return 0;
    // Members and read-only mappings are views of read-only pages.
    if (s->view && (s->fd < 0 || (s->flags & OSFILE_READONLY))) {
        sys::setlasterror(EACCES);
        return 0;
    }
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::uint32_t remain = length;
    // A mapping cannot grow, so the write is cut at its end: with size 1000 and position 900, a
    // write of 300 stores 100. The inner min keeps the subtraction from wrapping. A plain disk
    // file has no such limit and grows.
    if (s->view)
        remain = std::min(remain, s->size - std::min(s->position, s->size));
    std::uint32_t total = 0;
    while (remain) {
        std::uint32_t piece = std::min(remain, s->unit);
        std::uint32_t put;
        if (s->view) {
            std::memcpy(static_cast<std::uint8_t*>(s->view) + s->position, in + total, piece);
            put = piece;
        } else {
            std::int64_t n = sys::file_pwrite(s->fd, in + total, piece, s->position);
            if (n < 0)
                return 0;
            put = static_cast<std::uint32_t>(n);
        }
        s->position += put;
        if (s->position > s->size)
            s->size = s->position;
        total += put;
        remain -= put;
        if (put < piece)
            break;
    }
    return total;
}

int OSFILE_seek(std::int32_t file, std::int32_t position) {
    Slot* s = slot_of(file);
    if (!s)
        return 0;
    // Out-of-range positions are clamped, not refused: -5 goes to 0, and one beyond the end goes
    // to the end.
    s->position = position < 0 ? 0 : std::min(static_cast<std::uint32_t>(position), s->size);
    return 1;
}

std::uint32_t OSFILE_tell(std::int32_t file) {
    Slot* s = slot_of(file);
    return s ? s->position : 0;
}

// Refuses anything with a view. For a mapped file, close_slot passes size to the unmapping, so it
// has to stay the length that was mapped. On success the position moves to the new end.
int OSFILE_truncate(std::int32_t file, std::uint32_t size) {
    Slot* s = slot_of(file);
    if (!s || s->view)
        return 0;
    if (!sys::file_setsize(s->fd, size))
        return 0;
    s->size = size;
    s->position = size;
    return 1;
}

int OSFILE_info(std::int32_t file, std::uint32_t* flags, std::uint32_t* size) {
    Slot* s = slot_of(file);
    if (!s)
        return 0;
    if (flags)
        *flags = s->flags;
    if (size)
        *size = s->size;
    return 1;
}

void* OSFILE_view(std::int32_t file) {
    Slot* s = slot_of(file);
    return s ? s->view : nullptr;
}

int OSFILE_drive(std::int32_t file) {
    Slot* s = slot_of(file);
    return s ? s->drive : 0;
}

// Files opened from the memory set have no fd either and count as members too.
bool OSFILE_ismember(std::int32_t file) {
    Slot* s = slot_of(file);
    return s && s->fd < 0;
}

int OSFILE_stopio(std::int32_t file) {
    Slot* s = slot_of(file);
    // The exchange reads and clears the flag in one step, so the result is 1 only if a read was
    // running. Writes do not look at the flag.
    return s ? s->busy.exchange(0) : 0;
}

// Counts the open members whose bytes start inside the given block. The upper bound is inclusive,
// so that an empty member lying at the very end is counted too.
int OSFILE_countmembers(const void* begin, std::uint32_t size) {
    const auto* low = static_cast<const std::uint8_t*>(begin);
    int count = 0;
    std::lock_guard<std::mutex> guard(g_lock);
    for (std::int32_t i = 0; i < g_count; ++i) {
        const Slot& s = g_slots[i];
        const auto* view = static_cast<const std::uint8_t*>(s.view);
        if (s.inuse && s.fd < 0 && view >= low && view <= low + size)
            ++count;
    }
    return count;
}

int OSFILE_close(std::int32_t file) {
    Slot* s = slot_of(file);
    if (!s)
        return 0;
    close_slot(s);
    sys::setlasterror(0);
    return 1;
}

int OSFILE_delete(const char* path) {
    if (g_memory.load()) {
        sys::setlasterror(EROFS);
        return 0;
    }
    return sys::file_delete(path) ? 1 : 0;
}

int OSFILE_lasterror() {
    return sys::lasterror();
}

// Writes the resolved path with its terminator. A null or empty path gives an empty string and 0.
// A result that does not fit gives 0 with ENAMETOOLONG, and out then holds the unresolved path,
// cut to size.
int OSFILE_fullpath(const char* path, char* out, std::size_t outsize) {
    if (!out || outsize == 0)
        return 0;
    std::string real;
    if (!path || !*path) {
        out[0] = '\0';
        return 0;
    }
    sys::path_resolve(path, real);
    // Equal length is already too long because of the terminator: 260 bytes hold 259 characters.
    if (real.size() >= outsize) {
        std::snprintf(out, outsize, "%s", path);
        sys::setlasterror(ENAMETOOLONG);
        return 0;
    }
    std::memcpy(out, real.c_str(), real.size() + 1);
    sys::setlasterror(0);
    return 1;
}

int FILE_fullpath(const char* path, char out[OSFILE_PATHMAX]) {
    return OSFILE_fullpath(path, out, OSFILE_PATHMAX);
}

// Returns the volume as a letter counted from '@', so volume 1 is 'A' and volume 3 is 'C'. Paths
// of archive members, and all paths while the memory set is on, have no volume and give 0.
int OSFILE_pathdrive(const char* path) {
    if (!path || std::strchr(path, '|') || g_memory.load())
        return 0;
    int volume = sys::volume_number(path);
    return volume ? '@' + volume : 0;
}

// Copies the path up to the separator that ends its root. That is the first one normally, so
// "C:/games/a" gives "C:/". After two leading separators it is the fourth, so "//server/share/dir"
// gives "//server/share/".
void OSFILE_rootof(const char* path, char out[OSFILE_PATHMAX]) {
    // Stopping at OSFILE_PATHMAX - 1 leaves room for the terminator, also where it is written at i
    // + 1.
    std::size_t n = 0;
    while (path[n] && n < OSFILE_PATHMAX - 1)
        ++n;
    auto slash = [](char c) { return c == '/' || c == '\\'; };
    const int wanted = (n >= 2 && slash(path[0]) && slash(path[1])) ? 4 : 1;
    int seen = 0;
    std::size_t i = 0;
    for (; i < n; ++i) {
        out[i] = path[i];
        if (slash(path[i]) && ++seen == wanted) {
            out[i + 1] = '\0';
            return;
        }
    }
    // Reached when the path ends before its root does: "C:" gets a separator added, provided there
    // is room for it.
    if (i < OSFILE_PATHMAX - 1)
        out[i++] = '\\';
    out[i] = '\0';
}

int OSFILE_drivenumber(const char* path) {
    return OSFILE_pathdrive(path);
}

std::uint64_t OSFILE_freespace(const char* root) {
    return sys::volume_freespace(root);
}
