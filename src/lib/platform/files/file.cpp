#include "lib/platform/files/file.h"

#include "lib/platform/core/print.h"
#include "lib/platform/files/bigfile.h"
#include "lib/platform/files/fcache.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/files/osfile.h"
#include "lib/platform/files/pack.h"
#include "sys/lasterror.h"
#include "sys/path.h"
#include "sys/userfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr int P = FILE_DEFAULTPRIORITY;

// Queues one operation, waits for it and completes it. ok receives whether
// it succeeded.
std::uint32_t finish(std::uint32_t op, bool* ok = nullptr) {
    if (!op) {
        if (ok)
            *ok = false;
        return 0;
    }
    const std::int32_t status = FILESYS_waitop(op);
    if (ok)
        *ok = status == FILEOP_DONE;
    return FILESYS_completeop(op);
}

// A transfer in pieces of at most FILE_CHUNK bytes, each queued from the
// completion callback of the one before on the device thread.
struct Chunked {
    bool write;
    std::int32_t file;
    std::uint32_t position;
    std::uint8_t* buffer;
    std::uint32_t remaining;
    std::uint32_t piece;
    int priority;
    std::uint32_t total;
    std::atomic<std::uint32_t> inflight;
};

void chunk_done(std::uint32_t handle, std::int32_t status, FileUserData userdata);

bool queue_piece(Chunked& c) {
    c.piece = std::min(c.remaining, FILE_CHUNK);
    const FileUserData me = reinterpret_cast<FileUserData>(&c);
    const std::uint32_t op =
        c.write ? FILESYS_queuewrite(c.file, c.position, c.buffer, c.piece, c.priority, me)
                : FILESYS_queueread(c.file, c.position, c.buffer, c.piece, c.priority, me);
    c.inflight = op;
    if (op)
        FILESYS_callbackop(op, chunk_done);
    return op != 0;
}

void chunk_done(std::uint32_t handle, std::int32_t status, FileUserData userdata) {
    Chunked& c = *reinterpret_cast<Chunked*>(userdata);
    const std::uint32_t n = FILESYS_completeop(handle);
    if (status == FILEOP_DONE) {
        c.total += n;
        c.position += n;
        c.buffer += n;
        c.remaining -= std::min(n, c.remaining);
        if (n == c.piece && c.remaining && queue_piece(c))
            return;
    }
    c.inflight = 0;
}

bool transfer_done(void* argument) {
    return static_cast<Chunked*>(argument)->inflight == 0;
}

std::uint32_t chunked(bool write, std::int32_t file, std::uint32_t position, const void* buffer,
                      std::uint32_t length, int priority) {
    if (!length)
        return 0;
    Chunked c{write,  file, position, static_cast<std::uint8_t*>(const_cast<void*>(buffer)),
              length, 0,    priority, 0,
              {0}};
    if (!queue_piece(c))
        return 0;
    FILESYS_waituntil(FILESYS_filedevice(file), transfer_done, &c);
    return c.total;
}

// Whole-file jobs run inside an atomic section on the path's device: the
// open at the section's priority, everything after it one step more urgent.
template <class Job> std::intptr_t run_atomic(const char* path, Job& job) {
    return FILESYS_atomic(
        [](int priority, void* argument) -> std::intptr_t {
            return (*static_cast<Job*>(argument))(priority);
        },
        FILESYS_pathdevice(path), P, &job);
}

// The steps of a whole-file job on a handle that it opens, uses and closes
// itself. Over a set of files in memory (OSFILE_setmemoryfiles) a device has
// nothing to order for it: no other thread knows the handle, and the handle
// table and the archive list keep their own locks. The steps then run on the
// caller's thread as the device's would, without two thread hand-offs
// apiece; the caller's last error is left as the device's run leaves it.
class Steps {
public:
    explicit Steps(int priority) : priority_(priority), direct_(OSFILE_inmemory()) {}

    bool open(const char* path, std::int32_t* file) const {
        if (!direct_)
            return FILE_open(path, OSFILE_READONLY, priority_, file);
        const Kept kept;
        *file = 0;
        return FILESYS_openpath(path, OSFILE_READONLY, true, file) && *file != 0;
    }

    std::uint32_t size(std::int32_t file) const {
        if (!direct_)
            return FILE_handlesize(file, priority_ - 1);
        const Kept kept;
        std::uint32_t size = 0;
        OSFILE_info(file, nullptr, &size);
        return size;
    }

    // In the pieces of a queued transfer, each ending the read when it fails
    // or comes up short.
    std::uint32_t read(std::int32_t file, void* buffer, std::uint32_t length) const {
        if (!direct_)
            return FILE_read(file, 0, buffer, length, priority_ - 1);
        const Kept kept;
        auto* at = static_cast<std::uint8_t*>(buffer);
        std::uint32_t total = 0;
        while (total < length) {
            const std::uint32_t piece = std::min(length - total, FILE_CHUNK);
            if (!OSFILE_seek(file, static_cast<std::int32_t>(total)))
                break;
            const std::uint32_t got = OSFILE_read(file, at + total, piece);
            if (OSFILE_lasterror() != 0)
                break;
            total += got;
            if (got != piece)
                break;
        }
        return total;
    }

    // A queued close, too, closes on the completing thread.
    void close(std::int32_t file) const {
        if (direct_)
            OSFILE_close(file);
        else
            FILE_close(file, priority_ - 1);
    }

private:
    struct Kept {
        const int error = sys::lasterror();
        ~Kept() { sys::setlasterror(error); }
    };
    int priority_;
    bool direct_;
};

struct LoadResult {
    void* data = nullptr;
    std::uint32_t size = 0;
};

// Body of FILE_load and FILE_loadsize inside a section.
bool load_in_section(const char* path, std::uint32_t flags, bool quiet, int priority,
                     LoadResult& out) {
    const Steps steps(priority);
    std::int32_t file = 0;
    if (!steps.open(path, &file)) {
        if (!quiet)
            REPORT_error("FILE_load - unable to open file %s\n", path);
        return false;
    }
    const std::uint32_t size = steps.size(file);
    void* data = FILESYS_alloc(path, size, flags & ~FILE_CACHEFLAG);
    if (!data) {
        if (!quiet)
            REPORT_error("FILE_load - unable to reserve memory for file %s\n", path);
        steps.close(file);
        return false;
    }
    const std::uint32_t got = steps.read(file, data, size);
    // Members of big files are never offered to the disk cache.
    const bool cache = (flags & FILE_CACHEFLAG) && !OSFILE_ismember(file);
    steps.close(file);
    if (got != size) {
        // A short read would hand out a buffer with unread bytes.
        if (!quiet)
            REPORT_error("FILE_load - unable to read file %s\n", path);
        FILESYS_free(data);
        return false;
    }
    if (cache)
        CacheDataFile(path, data, size, 200);
    out.data = data;
    out.size = size;
    return true;
}

void* load(const char* path, std::uint32_t* size, std::uint32_t flags, bool quiet) {
    LoadResult result;
    auto job = [&](int priority) -> std::intptr_t {
        return load_in_section(path, flags, quiet, priority, result);
    };
    if (!path || !run_atomic(path, job))
        result = LoadResult{};
    if (size)
        *size = result.size;
    return result.data;
}

std::uint32_t size_of(const char* path, bool quiet) {
    std::uint32_t size = 0;
    auto job = [&](int priority) -> std::intptr_t {
        const Steps steps(priority);
        std::int32_t file = 0;
        if (!steps.open(path, &file)) {
            if (!quiet)
                REPORT_error("FILE_size - unable to open file %s\n", path);
            return 0;
        }
        size = steps.size(file);
        steps.close(file);
        return 1;
    };
    return path && run_atomic(path, job) ? size : 0;
}

// Whole-file saves never write the target in place: the bytes go to a new
// file beside it that replaces it once complete, so a crash, a kill or a full
// disk leaves the old file whole. Member paths name bytes inside an archive,
// which are never rewritten. Neither form reports: callers say what failed.
bool save(const char* path, const void* data, std::uint32_t length) {
    const bool usable = path && *path && !std::strchr(path, '|') && (data || !length);
    auto job = [&](int) -> std::intptr_t { return FILE_replace(path, data, length); };
    return usable && run_atomic(path, job) != 0;
}

// Reads at most limit bytes (0: all) of a file into a caller's buffer.
std::int32_t load_at(const char* path, void* buffer, std::int32_t largest) {
    auto job = [&](int priority) -> std::intptr_t {
        const Steps steps(priority);
        std::int32_t file = 0;
        if (!steps.open(path, &file))
            return 0;
        std::uint32_t size = steps.size(file);
        if (largest > 0)
            size = std::min(size, static_cast<std::uint32_t>(largest));
        const std::uint32_t got = steps.read(file, buffer, size);
        steps.close(file);
        return got;
    };
    return path ? static_cast<std::int32_t>(run_atomic(path, job)) : 0;
}

std::uint32_t unpack_size(const char* path, bool quiet) {
    std::uint8_t head[128];
    bool opened = false;
    std::uint32_t got = 0;
    auto job = [&](int priority) -> std::intptr_t {
        const Steps steps(priority);
        std::int32_t file = 0;
        if (!steps.open(path, &file))
            return 0;
        opened = true;
        got = steps.read(file, head, sizeof head);
        steps.close(file);
        return 1;
    };
    if (path)
        run_atomic(path, job);
    if (!opened) {
        if (!quiet)
            REPORT_error("FILE_unpacksize - unable to open file %s\n", path);
        return 0;
    }
    return PACK_unpackedsize(head, got);
}

void* load_pack(const char* path, std::uint32_t flags, std::uint32_t* outsize) {
    std::uint32_t size = 0;
    void* packed = FILE_loadsizequiet(path, &size, flags ^ 0x100);
    if (!packed)
        return nullptr;
    const std::uint32_t unpacked = PACK_unpackedsize(packed, size);
    if (!unpacked) {
        if (outsize)
            *outsize = size;
        return packed;
    }
    void* out = FILESYS_alloc(path, unpacked, flags);
    const std::uint32_t made = out ? PACK_unpack(packed, size, out, unpacked) : 0;
    FILESYS_free(packed);
    if (!made) {
        FILESYS_free(out);
        return nullptr;
    }
    if (outsize)
        *outsize = made;
    return out;
}

std::int32_t load_pack_at(const char* path, void* buffer, std::int32_t largest) {
    std::uint32_t size = 0;
    void* data = load_pack(path, 256, &size);
    if (!data)
        return 0;
    if (largest > 0)
        size = std::min(size, static_cast<std::uint32_t>(largest));
    std::memcpy(buffer, data, size);
    FILESYS_free(data);
    return static_cast<std::int32_t>(size);
}

} // namespace

bool FILE_open(const char* path, std::uint32_t flags, int priority, std::int32_t* file) {
    bool ok = false;
    *file = static_cast<std::int32_t>(finish(FILESYS_queueopen(path, flags, priority, 0), &ok));
    if (!ok)
        *file = 0;
    return ok && *file != 0;
}

bool FILE_close(std::int32_t file, int priority) {
    return finish(FILESYS_queueclose(file, priority, 0)) != 0;
}

std::uint32_t FILE_read(std::int32_t file, std::uint32_t position, void* buffer,
                        std::uint32_t length, int priority) {
    return chunked(false, file, position, buffer, length, priority);
}

std::uint32_t FILE_write(std::int32_t file, std::uint32_t position, const void* buffer,
                         std::uint32_t length, int priority) {
    return chunked(true, file, position, buffer, length, priority);
}

std::uint32_t FILE_handlesize(std::int32_t file, int priority) {
    return finish(FILESYS_queuesize(file, priority, 0));
}

bool FILE_truncate(std::int32_t file, std::uint32_t size, int priority) {
    return finish(FILESYS_queuetruncate(file, size, priority, 0)) == 1;
}

bool FILE_exists(const char* path, int priority) {
    return finish(FILESYS_queueexists(path, priority, 0)) != 0;
}

bool FILE_existsdefault(const char* path) {
    return FILE_exists(path, P);
}

bool FILE_delete(const char* path, int priority) {
    return finish(FILESYS_queuedelete(path, priority, 0)) == 1;
}

std::uint32_t FILE_size(const char* path) {
    return size_of(path, false);
}
std::uint32_t FILE_sizequiet(const char* path) {
    return size_of(path, true);
}

void* FILE_load(const char* path, std::uint32_t allocflags) {
    return load(path, nullptr, allocflags, false);
}
void* FILE_loadquiet(const char* path, std::uint32_t allocflags) {
    return load(path, nullptr, allocflags, true);
}
void* FILE_loadsize(const char* path, std::uint32_t* size, std::uint32_t allocflags) {
    return load(path, size, allocflags, false);
}
void* FILE_loadsizequiet(const char* path, std::uint32_t* size, std::uint32_t allocflags) {
    return load(path, size, allocflags, true);
}

std::int32_t FILE_loadat(const char* path, void* buffer, std::int32_t largest) {
    return load_at(path, buffer, largest);
}

bool FILE_loadlist(int count, const char* const* paths, void** buffers, std::uint32_t allocflags) {
    if (count <= 0 || !paths || !buffers)
        return false;
    for (int i = 0; i < count; ++i)
        buffers[i] = nullptr;
    auto job = [&](int priority) -> std::intptr_t {
        for (int i = 0; i < count; ++i) {
            LoadResult r;
            if (!paths[i] || !load_in_section(paths[i], allocflags, true, priority, r))
                return 0;
            buffers[i] = r.data;
        }
        return 1;
    };
    if (run_atomic(paths[0], job))
        return true;
    for (int i = 0; i < count; ++i) {
        FILESYS_free(buffers[i]);
        buffers[i] = nullptr;
    }
    return false;
}

bool FILE_save(const char* path, const void* data, std::uint32_t length) {
    return save(path, data, length);
}
bool FILE_savequiet(const char* path, const void* data, std::uint32_t length) {
    return save(path, data, length);
}

namespace {
bool replace_file(const char* path, const void* data, std::uint32_t length,
                  sys::UserFileMode mode) {
    if (!path || !*path || std::strchr(path, '|') || (!data && length))
        return false;
    // A set of files in memory stands in for the whole disk.
    if (OSFILE_inmemory()) {
        sys::setlasterror(EROFS);
        return false;
    }
    std::string real;
    const bool existed = sys::path_resolve(path, real);
    if (!sys::userfile_replace(real.c_str(), data, length, mode))
        return false;
    if (!existed)
        sys::path_forget(); // the resolver may remember the folder without it
    return true;
}
} // namespace

bool FILE_replace(const char* path, const void* data, std::uint32_t length) {
    return replace_file(path, data, length, sys::UserFileMode::Keep);
}

bool FILE_replaceprivate(const char* path, const void* data, std::uint32_t length) {
    return replace_file(path, data, length, sys::UserFileMode::Private);
}

std::uint32_t FILE_unpacksize(const char* path) {
    return unpack_size(path, false);
}
std::uint32_t FILE_unpacksizequiet(const char* path) {
    return unpack_size(path, true);
}

void* FILE_loadpack(const char* path, std::uint32_t allocflags) {
    void* data = load_pack(path, allocflags, nullptr);
    if (!data)
        REPORT_error("FILE_loadpack - unable to unpack file %s\n", path);
    return data;
}
void* FILE_loadpackquiet(const char* path, std::uint32_t allocflags) {
    return load_pack(path, allocflags, nullptr);
}

std::int32_t FILE_loadpackat(const char* path, void* buffer, std::int32_t largest) {
    const std::int32_t n = load_pack_at(path, buffer, largest);
    if (!n)
        REPORT_error("FILE_loadpackat - unable to unpack file %s\n", path);
    return n;
}
std::int32_t FILE_loadpackatquiet(const char* path, void* buffer, std::int32_t largest) {
    return load_pack_at(path, buffer, largest);
}
