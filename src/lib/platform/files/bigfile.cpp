#include "lib/platform/files/bigfile.h"

#include "lib/platform/core/print.h"
#include "lib/platform/files/file.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/files/osfile.h"
#include "lib/platform/files/viv.h"
#include "sys/lasterror.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

LIST g_bigfiles;
bool g_listready = false;
std::atomic<std::int32_t> g_lasthandle{0};

BIGFILE* as_big(LISTNODE* node) {
    return reinterpret_cast<BIGFILE*>(node);
}

char fold(char c) {
    if (c == '\\')
        return '/';
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// The archive part of a member path names an open archive by the path it was
// opened under; letter case and the kind of slash do not matter here, as they
// do not for the file on disk.
bool same_archive(const char* part, std::size_t n, const char* name) {
    for (std::size_t i = 0; i < n; ++i)
        if (!name[i] || fold(part[i]) != fold(name[i]))
            return false;
    return name[n] == '\0';
}

} // namespace

void BIGFILE_init() {
    if (!g_listready) {
        LIST_init(&g_bigfiles, nullptr, 0);
        g_listready = true;
    }
}

void BIGFILE_shutdown() {
    if (!g_listready)
        return;
    while (BIGFILE* record = as_big(LIST_popfront(&g_bigfiles))) {
        OSFILE_close(record->file);
        FILESYS_free(record);
    }
    LIST_delete(&g_bigfiles);
    g_listready = false;
}

int FILESYS_openpath(const char* path, std::uint32_t flags, bool readonly, std::int32_t* file) {
    *file = 0;
    const char* bar = std::strchr(path, '|');
    const char* member = bar ? bar + 1 : path;
    const std::size_t archivelength = bar ? static_cast<std::size_t>(bar - path) : 0;
    if (!bar && OSFILE_open(path, flags, file))
        return 1;
    if (!readonly || !g_listready)
        return 0;
    LIST_lock(&g_bigfiles);
    for (LISTNODE* node = g_bigfiles.head; node; node = node->next) {
        BIGFILE* record = as_big(node);
        if (archivelength && !same_archive(path, archivelength, record->name))
            continue;
        std::uint32_t offset = 0, size = 0;
        if (VIV_findentry(record->view, record->size, member, 0, &offset, &size)) {
            OSFILE_openmember(record->view + offset, size, record->device, file);
            break;
        }
        if (archivelength)
            break;
    }
    LIST_unlock(&g_bigfiles);
    if (!*file)
        sys::setlasterror(ENOENT);
    return *file ? 1 : 0;
}

bool BIGFILE_execopen(BIGFILE* record) {
    std::int32_t file = 0;
    if (!FILESYS_openpath(record->name, OSFILE_READONLY | OSFILE_MAP, true, &file))
        return false;
    record->file = file;
    record->view = static_cast<const std::uint8_t*>(OSFILE_view(file));
    OSFILE_info(file, nullptr, &record->size);
    if (!record->view) {
        sys::setlasterror(EINVAL);
        return false;
    }
    // The directory is outside input: nothing is looked up in it before it
    // has been checked against the file's real size. The fault is reported
    // by the completion, on the opener's thread: a report from this device
    // thread would end the program while the opener waits on it.
    if (const char* problem = VIV_problem(record->view, record->size, record->size)) {
        record->problem = problem;
        sys::setlasterror(EINVAL);
        return false;
    }
    return true;
}

bool BIGFILE_execclose(BIGFILE* record) {
    // Members point into the archive's mapping: closing it under an open
    // member would leave that handle reading unmapped memory. Opens of
    // members hold the same lock, so none can slip in between.
    LIST_lock(&g_bigfiles);
    // An archive opened from inside another is itself such a member.
    const int open =
        OSFILE_countmembers(record->view, record->size) - (OSFILE_ismember(record->file) ? 1 : 0);
    if (!open)
        LIST_remove(&g_bigfiles, &record->link);
    LIST_unlock(&g_bigfiles);
    if (open) {
        REPORT_error("FILE_closebigfile - %s still has %d open members\n", record->name, open);
        sys::setlasterror(EBUSY);
        return false;
    }
    return true;
}

std::int32_t BIGFILE_completeopen(BIGFILE* record, bool success) {
    if (!success) {
        if (record->file)
            OSFILE_close(record->file);
        // A damaged archive is named as the locator names every damaged
        // file the game needs (a headless run ends there with status 2).
        if (record->problem) {
            char what[160];
            std::snprintf(what, sizeof what, "FILE_openbigfile - not a usable archive (%s)",
                          record->problem);
            FILELOC_damaged(record->name, what);
        }
        FILESYS_free(record);
        return 0;
    }
    record->handle = --g_lasthandle;
    LIST_pushback(&g_bigfiles, &record->link);
    return record->handle;
}

void BIGFILE_completeclose(BIGFILE* record, bool success) {
    if (!success) {
        // Still listed: FILE_closebigfile reads the word under the list lock.
        LIST_lock(&g_bigfiles);
        record->closing = 0;
        LIST_unlock(&g_bigfiles);
        return;
    }
    OSFILE_close(record->file);
    FILESYS_free(record);
}

BIGFILE* BIGFILE_find(std::int32_t handle) {
    if (!g_listready)
        return nullptr;
    BIGFILE* found = nullptr;
    LIST_lock(&g_bigfiles);
    for (LISTNODE* node = g_bigfiles.head; node; node = node->next)
        if (as_big(node)->handle == handle)
            found = as_big(node);
    LIST_unlock(&g_bigfiles);
    return found;
}

bool FILE_openbigfile(const char* path, std::uint32_t allocflags, int priority,
                      std::int32_t* handle) {
    *handle = 0;
    const std::uint32_t op = FILESYS_queueopenbig(path, allocflags, priority, 0);
    if (!op)
        return false;
    FILESYS_waitop(op);
    *handle = static_cast<std::int32_t>(FILESYS_completeop(op));
    return *handle != 0;
}

bool FILE_closebigfile(std::int32_t handle, int priority) {
    // One close per archive: a second one would free the record twice. The
    // record is found and marked under one hold of the lock, so that no
    // other close can free it in between.
    if (!g_listready)
        return false;
    LIST_lock(&g_bigfiles);
    BIGFILE* record = nullptr;
    for (LISTNODE* node = g_bigfiles.head; node; node = node->next)
        if (as_big(node)->handle == handle)
            record = as_big(node);
    const bool first = record && record->closing == 0;
    if (first)
        record->closing = 1;
    LIST_unlock(&g_bigfiles);
    if (!first)
        return false;
    // The record stays listed (and allocated) while it is marked closing:
    // only this close's own completion takes it out.
    const std::uint32_t op = FILESYS_queueclosebig(handle, priority, 0);
    if (!op) {
        LIST_lock(&g_bigfiles);
        record->closing = 0;
        LIST_unlock(&g_bigfiles);
        return false;
    }
    FILESYS_waitop(op);
    return FILESYS_completeop(op) == 1;
}

namespace {

struct HeaderLoad {
    const char* path;
    std::uint32_t flags;
    bool quiet;
    std::uint32_t size;
};

std::intptr_t load_header(int priority, void* argument) {
    auto& job = *static_cast<HeaderLoad*>(argument);
    std::int32_t file = 0;
    if (!FILE_open(job.path, OSFILE_READONLY, priority, &file)) {
        if (!job.quiet)
            REPORT_error("FILE_loadbigheader - unable to open file %s\n", job.path);
        return 0;
    }
    const std::uint32_t filesize = FILE_handlesize(file, priority - 1);
    auto* image =
        static_cast<std::uint8_t*>(FILESYS_alloc(job.path, BIGFILE_HEADERPROBE, job.flags));
    std::uint32_t have = image ? FILE_read(file, 0, image, BIGFILE_HEADERPROBE, priority - 1) : 0;
    const std::uint32_t headersize = VIV_headersize(image, have);
    if (image && headersize > have && headersize <= filesize) {
        auto* whole = static_cast<std::uint8_t*>(FILESYS_alloc(job.path, headersize, job.flags));
        if (whole) {
            std::memcpy(whole, image, have);
            have += FILE_read(file, have, whole + have, headersize - have, priority - 1);
        }
        FILESYS_free(image);
        image = whole;
    }
    FILE_close(file, priority - 1);
    const char* problem = image ? VIV_problem(image, have, filesize) : "out of memory";
    if (problem) {
        if (!job.quiet)
            REPORT_error("FILE_loadbigheader - %s is not a usable archive (%s)\n", job.path,
                         problem);
        FILESYS_free(image);
        return 0;
    }
    job.size = headersize;
    return reinterpret_cast<std::intptr_t>(image);
}

void* header(const char* path, std::uint32_t flags, std::uint32_t* size, bool quiet) {
    HeaderLoad job{path, flags, quiet, 0};
    void* image = reinterpret_cast<void*>(
        FILESYS_atomic(load_header, FILESYS_pathdevice(path), FILE_DEFAULTPRIORITY, &job));
    if (size)
        *size = image ? job.size : 0;
    return image;
}

} // namespace

void* FILE_loadbigheader(const char* path, std::uint32_t allocflags, std::uint32_t* size) {
    return header(path, allocflags, size, false);
}

void* FILE_loadbigheaderquiet(const char* path, std::uint32_t allocflags, std::uint32_t* size) {
    return header(path, allocflags, size, true);
}
