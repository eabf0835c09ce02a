/*
 * Runs file transfers as chains of queued file system operations, each completed by a callback
 * that queues the next. A load goes through open, size, read and close, a load into the caller's
 * buffer skips the size, and a read of an open file only reads. Requests live in a fixed pool and
 * callers hold ids, which stop matching once the block is freed. A request has ended when its op
 * is 0, and its block then waits for ASYNCFILE_release or ASYNCFILE_cancel. The lock of g_free
 * guards ids, callbacks and the handing back of blocks.
 */
#include "lib/platform/files/asyncfile.h"

#include "lib/platform/core/print.h"
#include "lib/platform/files/file.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/files/osfile.h"
#include "lib/platform/threads/list.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/thread.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace {

enum Stage { OPENING, SIZING, READING, CLOSING };
// LOAD allocates a buffer for the whole file, LOADAT opens a file but fills the caller's buffer,
// and READ works on a file the caller has open.
enum Kind { LOAD, LOADAT, READ };

struct Request {
    // Must stay the first member: take casts the list node back to its Request.
    LISTNODE link;    // in the free list
    std::uint32_t id; // index only while free
    Kind kind;
    Stage stage;
    std::uint32_t bytes; // transferred so far
    std::atomic<bool> released;
    std::atomic<bool> cancelled;
    // Stays null for LOADAT and READ, whose memory belongs to the caller.
    void* buffer; // whole-file buffer of a load
    AsyncFileCallback callback;
    std::atomic<std::uint32_t> op; // operation in flight, 0 when none
    std::int32_t file;
    std::uint32_t position;
    std::uint32_t remaining; // bytes still wanted
    std::uint32_t allocflags;
    std::uint8_t* write; // next byte to fill
    std::uint32_t piece;
};

Request* g_requests = nullptr;
int g_count = 0;
LIST g_free; // its lock is the request lock
std::uint32_t g_serial = 0;
// Steps running on any thread; the pool is freed only once none is.
std::atomic<int> g_steps{0};

const char* name_of(Kind kind) {
    return kind == LOAD ? "ASYNCFILE_load" : kind == LOADAT ? "ASYNCFILE_loadat" : "ASYNCFILE_read";
}

// An id is a serial number in the upper 24 bits and the pool index in the low 8: index 5 with
// serial 512 gives 517. A stale id differs from the block's present one, and an id equal to its
// index means a free block. Call with the request lock held if the result is to stay valid.
Request* find(std::uint32_t id) {
    if (!g_requests)
        return nullptr;
    const std::uint32_t index = id & 0xff;
    if (index >= static_cast<std::uint32_t>(g_count) || g_requests[index].id != id || id == index)
        return nullptr;
    return &g_requests[index];
}

// Call with the request lock held.
void free_block(Request* r) {
    // Only a cancelled load still owns its buffer here; otherwise ASYNCFILE_release has handed it
    // to the caller.
    if (r->cancelled && r->kind == LOAD)
        FILESYS_free(r->buffer);
    r->buffer = nullptr;
    // Dropping the serial makes find refuse the old handle from now on.
    r->id &= 0xff;
    LIST_pushback(&g_free, &r->link);
}

void step(std::uint32_t handle, std::int32_t status, FileUserData userdata);

// Queues the request's next operation; false (after reporting) when it
// cannot, leaving nothing in flight.
bool queue(Request* r, Stage stage, int priority) {
    const FileUserData me = reinterpret_cast<FileUserData>(r);
    std::uint32_t op = 0;
    const char* what = "";
    r->stage = stage;
    switch (stage) {
    case SIZING:
        op = FILESYS_queuesize(r->file, priority, me);
        what = "file size get";
        break;
    case READING:
        // Large transfers go in pieces of at most FILE_CHUNK: two and a half chunks take three
        // reads.
        r->piece = std::min(r->remaining, FILE_CHUNK);
        op = FILESYS_queueread(r->file, r->position, r->write, r->piece, priority, me);
        what = "file read";
        break;
    case CLOSING:
        op = FILESYS_queueclose(r->file, priority, me);
        what = "file close";
        break;
    case OPENING:
        break;
    }
    // Stored before the callback is attached, because the step may run at once and store the next
    // operation or 0, which a later store would overwrite.
    r->op = op;
    if (!op) {
        REPORT_error("%s - unable to initiate %s\n", name_of(r->kind), what);
        return false;
    }
    // From here on the step may finish the request and free its block, so r is not used again.
    FILESYS_callbackop(op, step);
    return true;
}

void finish(Request* r) {
    LIST_lock(&g_free);
    // Cleared under the lock that ASYNCFILE_setcallback takes: a callback set before this is
    // picked up below, and one set later finds op 0 and is called there.
    r->op = 0;
    AsyncFileCallback callback = nullptr;
    std::uint32_t id = r->id;
    // A cancelled request has no one left to release it, so it frees itself, without a callback.
    // If a release is already waiting, that call frees the block instead.
    if (r->cancelled && !r->released)
        free_block(r);
    else
        callback = r->callback;
    LIST_unlock(&g_free);
    // Called without the lock and with a copied id, since the callback may release the request,
    // and a waiting release may already have freed the block.
    if (callback)
        callback(id);
}

// After a read: the end of the transfer closes the file (reads of an open
// file leave it open).
void end_transfer(Request* r) {
    // If the close cannot be queued, the request still has to end, or a release would wait for it
    // for ever.
    if (r->kind == READ || !queue(r, CLOSING, 99))
        finish(r);
}

void run_step(std::uint32_t handle, std::int32_t status, Request* r);

void step(std::uint32_t handle, std::int32_t status, FileUserData userdata) {
    // Counted around the whole step, because finish clears op before it has done with the block
    // and before the user's callback runs.
    ++g_steps;
    run_step(handle, status, reinterpret_cast<Request*>(userdata));
    --g_steps;
}

void run_step(std::uint32_t handle, std::int32_t status, Request* r) {
    // Completes the operation in each stage, even after a failure; the result is a file, a size or
    // a byte count.
    const std::uint32_t result = FILESYS_completeop(handle);
    switch (r->stage) {
    case OPENING:
        r->file = static_cast<std::int32_t>(result);
        // Nothing was opened, so there is nothing to close.
        if (status != FILEOP_DONE || !r->file) {
            finish(r);
        } else if (r->cancelled) {
            // The open succeeded before the cancel was seen, so the file must still be closed.
            end_transfer(r);
        } else if (!queue(r, r->kind == LOAD ? SIZING : READING, 99)) {
            finish(r);
        }
        break;
    case SIZING:
        r->remaining = result;
        r->buffer =
            status == FILEOP_DONE ? FILESYS_alloc("ASYNCFILEBUF", result, r->allocflags) : nullptr;
        r->write = static_cast<std::uint8_t*>(r->buffer);
        if (!r->buffer || r->cancelled) {
            // No buffer: the request ends as failed, nothing is read.
            end_transfer(r);
        } else if (!r->remaining || !queue(r, READING, 99)) {
            end_transfer(r);
        }
        break;
    case READING: {
        const std::uint32_t n = status == FILEOP_DONE ? result : 0;
        r->bytes += n;
        r->write += n;
        r->remaining -= std::min(n, r->remaining);
        r->position += n;
        // A short read means the end of the file. When LOADAT has no limit and the file is exactly
        // two chunks long, both reads are full, so a third one returning 0 bytes ends the
        // transfer.
        const bool more = status == FILEOP_DONE && !r->cancelled && n == r->piece && r->remaining;
        // A read that cannot be queued ends the transfer rather than leave a
        // request that never finishes.
        if (!more || !queue(r, READING, 99))
            end_transfer(r);
        break;
    }
    case CLOSING:
        finish(r);
        break;
    }
}

Request* take(Kind kind) {
    Request* r = g_requests ? reinterpret_cast<Request*>(LIST_popfront(&g_free)) : nullptr;
    if (!r) {
        REPORT_error("%s - out of async request blocks\n", name_of(kind));
        return nullptr;
    }
    LIST_lock(&g_free);
    // Steps by 256 to leave the index bits free. Zero is skipped on wrapping, since an id with
    // serial 0 would look like a free block.
    g_serial += 256;
    if (g_serial == 0)
        g_serial = 256;
    r->id = g_serial | (r->id & 0xff);
    LIST_unlock(&g_free);
    r->kind = kind;
    r->bytes = 0;
    r->released = false;
    r->cancelled = false;
    r->buffer = nullptr;
    r->callback = nullptr;
    r->op = 0;
    r->file = 0;
    r->position = 0;
    r->remaining = 0;
    r->allocflags = 0;
    r->write = nullptr;
    r->piece = 0;
    return r;
}

std::uint32_t open_request(Request* r, const char* path) {
    r->stage = OPENING;
    const std::uint32_t op =
        FILESYS_queueopen(path, OSFILE_READONLY, 100, reinterpret_cast<FileUserData>(r));
    r->op = op;
    // The caller has not seen this request yet, so its block goes straight back.
    if (!op) {
        REPORT_error("%s - unable to initiate file open\n", name_of(r->kind));
        LIST_lock(&g_free);
        free_block(r);
        LIST_unlock(&g_free);
        return 0;
    }
    // Read before the callback is attached, for after that the request may already have ended and
    // its id changed.
    const std::uint32_t id = r->id;
    FILESYS_callbackop(op, step);
    return id;
}

struct Step {
    Request* r;
    std::uint32_t op;
};

// True once the request has gone on to another operation or has ended with 0.
bool moved_on(void* argument) {
    const auto* s = static_cast<Step*>(argument);
    return s->r->op.load() != s->op;
}

} // namespace

void ASYNCFILE_init(int count, std::uint32_t allocflags) {
    if (g_requests) {
        REPORT_error("ASYNCFILE_init - already initialized\n");
        return;
    }
    // An id has 8 bits for the index, so it can tell no more than 256 blocks apart.
    if (count > ASYNCFILE_MAXREQUESTS) {
        REPORT_error("ASYNCFILE_init - too many async requests specified (max 256)\n");
        return;
    }
    if (count <= 0)
        return;
    g_requests = static_cast<Request*>(FILESYS_alloc(
        "ASYNCFILE", static_cast<std::uint32_t>(sizeof(Request) * count), allocflags));
    if (!g_requests)
        return;
    g_count = count;
    LIST_init(&g_free, nullptr, 0);
    for (int i = 0; i < count; ++i) {
        // The pool is raw memory, so each block is constructed in place. It starts with the bare
        // index as its id, which marks it as free.
        Request* r = new (&g_requests[i]) Request();
        r->id = static_cast<std::uint32_t>(i);
        LIST_pushback(&g_free, &r->link);
    }
}

std::uint32_t ASYNCFILE_load(const char* path, std::uint32_t allocflags) {
    Request* r = path ? take(LOAD) : nullptr;
    if (!r)
        return 0;
    r->allocflags = allocflags;
    return open_request(r, path);
}

std::uint32_t ASYNCFILE_loadat(const char* path, void* buffer, std::int32_t largest) {
    Request* r = path ? take(LOADAT) : nullptr;
    if (!r)
        return 0;
    r->write = static_cast<std::uint8_t*>(buffer);
    // Without a positive limit, the file is read until a read comes back short; the buffer has to
    // be large enough for all of it.
    r->remaining = largest > 0 ? static_cast<std::uint32_t>(largest) : 0xffffffffu;
    return open_request(r, path);
}

std::uint32_t ASYNCFILE_read(std::int32_t file, std::uint32_t position, void* buffer,
                             std::uint32_t length) {
    Request* r = take(READ);
    if (!r)
        return 0;
    r->file = file;
    r->position = position;
    r->write = static_cast<std::uint8_t*>(buffer);
    r->remaining = length;
    // Taken before queuing, as the read may finish before queue returns.
    const std::uint32_t id = r->id;
    if (!queue(r, READING, 100)) {
        LIST_lock(&g_free);
        free_block(r);
        LIST_unlock(&g_free);
        return 0;
    }
    return id;
}

void ASYNCFILE_setcallback(std::uint32_t request, AsyncFileCallback callback) {
    LIST_lock(&g_free);
    Request* r = find(request);
    if (!r) {
        LIST_unlock(&g_free);
        REPORT_error("ASYNCFILE_setcallback - unknown request handle\n");
        return;
    }
    if (r->callback) {
        LIST_unlock(&g_free);
        REPORT_error("ASYNCFILE_setcallback - callback already installed\n");
        return;
    }
    r->callback = callback;
    // Decided under the lock, so a request that ended before this call still gets its callback, on
    // the calling thread.
    const bool finished = r->op.load() == 0;
    LIST_unlock(&g_free);
    if (finished && callback)
        callback(request);
}

int ASYNCFILE_isdone(std::uint32_t request) {
    LIST_lock(&g_free);
    Request* r = find(request);
    // Gives -1 for an unknown handle, 0 while an operation is in flight and 1 once the request has
    // ended, whether or not it succeeded.
    const int result = !r ? -1 : r->op.load() ? 0 : 1;
    LIST_unlock(&g_free);
    return result;
}

// Waits for the request to end, hands over its result and frees the block. Called from the
// request's own callback it does not wait, as op is 0 by then. A failed transfer also returns 1,
// so the caller has to look at the byte count; -1 means an unknown or cancelled request.
int ASYNCFILE_release(std::uint32_t request, void** buffer, std::uint32_t* bytes) {
    if (buffer)
        *buffer = nullptr;
    if (bytes)
        *bytes = 0;
    LIST_lock(&g_free);
    Request* r = find(request);
    if (!r || r->cancelled) {
        LIST_unlock(&g_free);
        return -1;
    }
    if (r->released)
        REPORT_error("ASYNCFILE_release - release called more than once for this request\n");
    // Tells finish and ASYNCFILE_cancel to leave the block to this call.
    r->released = true;
    LIST_unlock(&g_free);
    // Each step may run on another device (a member of an archive opens on
    // one and reads on the archive's): wait for each on its own device, until
    // its callback has moved the request on.
    for (std::uint32_t op; (op = r->op.load()) != 0;) {
        Step s{r, op};
        FILESYS_waituntil(FILESYS_opdevice(op), moved_on, &s);
        if (r->op.load() == op)
            break; // the file system has gone
    }
    LIST_lock(&g_free);
    int result = -1;
    // A second release that waited alongside finds the block already freed.
    if (r->id == request) {
        // A cancel may have come in during the wait; then nothing is handed over and free_block
        // frees a load's buffer.
        if (!r->cancelled) {
            if (buffer)
                *buffer = r->write ? r->write - r->bytes : nullptr;
            if (bytes)
                *bytes = r->bytes;
            result = 1;
        }
        free_block(r);
    }
    LIST_unlock(&g_free);
    return result;
}

// A running request is only marked, and finish frees it. One that has ended is freed at once, with
// its buffer if it was a load. One that has ended but is being released is left alone, as the
// release is about to free it.
void ASYNCFILE_cancel(std::uint32_t request) {
    LIST_lock(&g_free);
    Request* r = find(request);
    if (!r) {
        LIST_unlock(&g_free);
        return;
    }
    const std::uint32_t op = r->op.load();
    if (op || !r->released)
        r->cancelled = true;
    if (!op && !r->released)
        free_block(r);
    LIST_unlock(&g_free);
    if (op)
        FILESYS_cancelop(op);
}

void ASYNCFILE_shutdown() {
    if (!g_requests)
        return;
    for (int i = 0; i < g_count; ++i)
        if (g_requests[i].id != static_cast<std::uint32_t>(i))
            ASYNCFILE_cancel(g_requests[i].id);
    for (;;) {
        // The lock is dropped between rounds, because finish needs it to clear op.
        LIST_lock(&g_free);
        bool busy = g_steps.load() != 0;
        for (int i = 0; i < g_count; ++i)
            busy = busy || g_requests[i].op.load() != 0;
        LIST_unlock(&g_free);
        if (!busy)
            break;
        if (THREAD_iscurrent(nullptr))
            SYNCTASK_service(0);
        THREAD_sleep(0);
    }
    for (int i = 0; i < g_count; ++i)
        g_requests[i].~Request();
    FILESYS_free(g_requests);
    g_requests = nullptr;
    g_count = 0;
    LIST_delete(&g_free);
}
