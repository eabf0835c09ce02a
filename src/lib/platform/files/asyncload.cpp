/*
 * Loads whole files in the background, one per slot, as a chain of file-system operations: test
 * existence, open, size, read piece by piece, close. Each operation carries its slot's address as
 * user data, and its completion callback, holding the slot's lock, picks the next step and queues
 * it. Errors and cancellation leave the chain through release, which also closes an open file. The
 * loader creates the slots, hands them out and may destroy them only once no chain can still reach
 * them. ArchiveHeader is separate: it reads an archive's directory while the caller waits.
 */
#include "lib/platform/files/asyncload.h"

#include "lib/platform/files/bigfile.h"
#include "lib/platform/files/file.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/files/osfile.h"
#include "lib/platform/files/viv.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/synctask.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

void onexists(std::uint32_t handle, std::int32_t status, FileUserData userdata);
void onopen(std::uint32_t handle, std::int32_t status, FileUserData userdata);
void onsize(std::uint32_t handle, std::int32_t status, FileUserData userdata);
void onread(std::uint32_t handle, std::int32_t status, FileUserData userdata);
void onclose(std::uint32_t handle, std::int32_t status, FileUserData userdata);

// The user data is the slot's own address, so a slot must not move or be freed while an operation
// is pending on it.
CAsyncLoadSlot& slotof(FileUserData userdata) {
    return *reinterpret_cast<CAsyncLoadSlot*>(userdata);
}
FileUserData userdataof(CAsyncLoadSlot& s) {
    return reinterpret_cast<FileUserData>(&s);
}

// Only a "archive|member" name gets a missing slash: root "data" and "a|b" give "data/a|b", but
// plain "b" gives "datab". A root meant for plain names must therefore end in a slash itself.
void makepath(CAsyncLoadSlot& s, const char* root) {
    // A name from the file-system root takes no root.
    if (s.name[0] == '/')
        root = "";
    // An empty root leaves the name as it is: joining it with '/' would turn
    // "archive|member" into a path from the file-system root.
    const bool join = *root && std::strchr(s.name, '|') && root[std::strlen(root) - 1] != '/' &&
                      root[std::strlen(root) - 1] != '\\';
    // A path that does not fit names no file: load nothing rather than a
    // different file under the cut name.
    const int n = std::snprintf(s.path, sizeof s.path, "%s%s%s", root, join ? "/" : "", s.name);
    // snprintf returns the length the whole path needs without its terminator, so 255 still fits
    // the 256 bytes and 256 does not.
    if (n < 0 || std::size_t(n) >= sizeof s.path)
        s.path[0] = 0;
}

// Attaches fn to a queued operation; false when none could be queued.
bool chain(CAsyncLoadSlot& s, std::uint32_t op, FileOpCallback fn) {
    // Stored before the callback is attached, because the callback clears this field and may store
    // the next operation in it. After a true result the slot may already have moved on, so callers
    // change nothing more in it.
    s.operation = op;
    if (!op)
        return false;
    FILESYS_callbackop(op, fn);
    return true;
}

// Resets the progress of a load but not its buffer, path or priority. The cancelled and taken
// flags survive unless the target is free; onclose relies on that to see a cancel on a failed
// slot.
void enter(CAsyncLoadSlot& s, std::int32_t target) {
    s.file = 0;
    s.operation = 0;
    s.lastcount = s.size = s.done = s.nextpiece = 0;
    s.piece = ASYNCLOAD_PIECE;
    s.flags &= ~ASYNCLOAD_EXISTS;
    if (target == ASYNCLOAD_FREE)
        s.flags = 0;
    s.releasing = false;
    // Last, since owners poll the state without the lock and must not see it before the fields
    // above are reset.
    s.state = target;
}

// Releases the slot into target (failed or free): the buffer goes unless the
// owner took it, an open file is closed first.
void release(CAsyncLoadSlot& s, std::int32_t target) {
    if (s.buffer && !(s.flags & ASYNCLOAD_TAKEN))
        MEM_freebuffer(s.buffer);
    s.buffer = nullptr;
    if (s.file) {
        // The state keeps its old value until onclose enters the target, so StartLoad cannot reuse
        // the slot while its file is still open.
        s.nextstate = target;
        s.releasing = true;
        if (chain(s, FILESYS_queueclose(s.file, s.priority, userdataof(s)), onclose))
            return;
        OSFILE_close(s.file); // no operation record left: close it here
    }
    enter(s, target);
}

bool cancelled(const CAsyncLoadSlot& s) {
    return s.flags & ASYNCLOAD_CANCELLED;
}

void queueexists(CAsyncLoadSlot& s) {
    if (!chain(s, FILESYS_queueexists(s.path, s.priority, userdataof(s)), onexists))
        release(s, ASYNCLOAD_FAILED);
}

void onexists(std::uint32_t handle, std::int32_t status, FileUserData userdata) {
    CAsyncLoadSlot& s = slotof(userdata);
    Guard guard(s.lock);
    // Every callback collects its operation's result first, even when cancelled. Here it is a yes
    // or no; later steps get a file, a size or a byte count.
    const std::uint32_t exists = FILESYS_completeop(handle);
    s.operation = 0;
    if (cancelled(s) || status == FILEOP_CANCELLED) {
        release(s, ASYNCLOAD_FREE);
    } else if (status == FILEOP_DONE && exists) {
        s.flags |= ASYNCLOAD_EXISTS;
        s.state = ASYNCLOAD_OPENING;
        if (!chain(s, FILESYS_queueopen(s.path, OSFILE_READONLY, s.priority, userdataof(s)),
                   onopen))
            release(s, ASYNCLOAD_FAILED);
    } else if (s.tries++ == 0) {
        // The first miss leads to the second root with the state still testing; the second miss
        // fails the load.
        makepath(s, s.roots[1]);
        queueexists(s);
    } else {
        release(s, ASYNCLOAD_FAILED);
    }
}

void onopen(std::uint32_t handle, std::int32_t status, FileUserData userdata) {
    CAsyncLoadSlot& s = slotof(userdata);
    Guard guard(s.lock);
    // Kept before the cancel check, so that release finds a file that was opened in spite of the
    // cancel and closes it.
    s.file = std::int32_t(FILESYS_completeop(handle));
    s.operation = 0;
    if (cancelled(s)) {
        release(s, ASYNCLOAD_FREE);
    } else if (status == FILEOP_DONE && s.file) {
        s.state = ASYNCLOAD_SIZING;
        if (!chain(s, FILESYS_queuesize(s.file, s.priority, userdataof(s)), onsize))
            release(s, ASYNCLOAD_FAILED);
    } else {
        release(s, ASYNCLOAD_FAILED);
    }
}

void onsize(std::uint32_t handle, std::int32_t status, FileUserData userdata) {
    CAsyncLoadSlot& s = slotof(userdata);
    Guard guard(s.lock);
    const std::uint32_t size = FILESYS_completeop(handle);
    s.operation = 0;
    if (cancelled(s)) {
        release(s, ASYNCLOAD_FREE);
        return;
    }
    // An empty file counts as a failed load, so a loaded slot has at least one byte.
    if (status != FILEOP_DONE || size == 0) {
        release(s, ASYNCLOAD_FAILED);
        return;
    }
    s.size = size;
    s.buffer = static_cast<std::uint8_t*>(MEM_alloc(s.path, size, s.allocflags));
    if (!s.buffer) {
        release(s, ASYNCLOAD_FAILED);
        return;
    }
    s.done = 0;
    s.piece = std::min(ASYNCLOAD_PIECE, size);
    s.nextpiece = s.piece;
    s.state = ASYNCLOAD_READING;
    if (!chain(s, FILESYS_queueread(s.file, 0, s.buffer, s.nextpiece, s.priority, userdataof(s)),
               onread))
        release(s, ASYNCLOAD_FREE);
}

void onread(std::uint32_t handle, std::int32_t status, FileUserData userdata) {
    CAsyncLoadSlot& s = slotof(userdata);
    Guard guard(s.lock);
    const std::uint32_t count = FILESYS_completeop(handle);
    s.operation = 0;
    // A count of 0 would repeat the same read forever, and one beyond the remainder would wrap the
    // unsigned subtraction below. A read error frees the slot rather than marking it failed, so an
    // owner can see free without having cancelled.
    if (cancelled(s) || status != FILEOP_DONE || count == 0 || count > s.size - s.done) {
        release(s, ASYNCLOAD_FREE);
        return;
    }
    s.lastcount = count;
    s.done += count;
    // With size 0x9000 and piece 0x4000 the reads are 0x4000, 0x4000 and 0x1000, then 0 ends the
    // loop. A short read is fine: the next one starts at done.
    s.nextpiece = std::min(s.piece.load(), s.size - s.done);
    if (s.nextpiece == 0) {
        s.piece = ASYNCLOAD_WAITPIECE;
        // The state stays reading until the close completes, so a loaded slot no longer holds a
        // file.
        s.nextstate = ASYNCLOAD_LOADED;
        if (!chain(s, FILESYS_queueclose(s.file, s.priority, userdataof(s)), onclose)) {
            OSFILE_close(s.file);
            s.file = 0;
            s.piece = ASYNCLOAD_PIECE;
            s.state = ASYNCLOAD_LOADED;
        }
        return;
    }
    if (!chain(s,
               FILESYS_queueread(s.file, s.done, s.buffer + s.done, s.nextpiece, s.priority,
                                 userdataof(s)),
               onread))
        release(s, ASYNCLOAD_FREE);
}

void onclose(std::uint32_t handle, std::int32_t, FileUserData userdata) {
    CAsyncLoadSlot& s = slotof(userdata);
    Guard guard(s.lock);
    FILESYS_completeop(handle);
    // A close that ends a release wipes the slot; one that ends a good load keeps size, done and
    // buffer for the owner.
    if (s.releasing) {
        enter(s, s.nextstate);
    } else {
        s.file = 0;
        s.operation = 0;
        s.piece = ASYNCLOAD_PIECE;
        s.state = s.nextstate;
    }
    const std::int32_t state = s.state;
    // A cancel during the close could only set the flag, and no later callback will come to act on
    // it.
    if (cancelled(s) && (state == ASYNCLOAD_LOADED || state == ASYNCLOAD_FAILED))
        release(s, ASYNCLOAD_FREE);
}

// Free as seen under the slot's lock: a chain's last step sets the state
// and keeps using the slot until it unlocks.
bool freed(CAsyncLoadSlot& s) {
    Guard guard(s.lock);
    return s.state == ASYNCLOAD_FREE;
}

bool settled(std::int32_t state) {
    return state == ASYNCLOAD_FREE || state == ASYNCLOAD_LOADED || state == ASYNCLOAD_FAILED;
}

// True when the slot's chain can no longer move: nothing in flight that the
// file system still knows (it was shut down under it).
bool stalled(CAsyncLoadSlot& s) {
    // Between two steps the operation is briefly 0; the lock keeps that moment from looking like a
    // stall.
    Guard guard(s.lock);
    return !settled(s.state) && (!s.operation || FILESYS_opstatus(s.operation) == FILEOP_UNKNOWN);
}

// Call it without holding a slot's lock: the callbacks need that lock to advance the chain.
void idle() {
    SYNCTASK_service(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

// Also returns when the chain has stalled, with the state still unsettled, so check the state
// afterwards.
void CAsyncLoadSlot::Wait() {
    bool first = true;
    while (!settled(state)) {
        if (first)
            piece = ASYNCLOAD_WAITPIECE;
        first = false;
        if (stalled(*this))
            return;
        idle();
    }
}

// A settled slot is released at once. A running one is only marked, and its next callback frees
// it, so the slot may stay busy after this returns.
void CAsyncLoadSlot::Cancel() {
    Guard guard(lock);
    if (state == ASYNCLOAD_FREE)
        return;
    flags |= ASYNCLOAD_CANCELLED;
    if (state == ASYNCLOAD_LOADED || state == ASYNCLOAD_FAILED)
        release(*this, ASYNCLOAD_FREE);
}

CAsyncFileLoader::CAsyncFileLoader() = default;

CAsyncFileLoader::~CAsyncFileLoader() {
    DestroySlots();
}

void CAsyncFileLoader::CreateSlots() {
    if (slots)
        return;
    slots = static_cast<CAsyncLoadSlot*>(
        MEM_alloc("CAsyncLoadSlot", sizeof(CAsyncLoadSlot) * ASYNCLOAD_SLOTS, 0));
    if (!slots)
        return;
    // The memory is raw, so each slot is constructed in place to give its mutex and atomics a
    // proper start.
    for (int i = 0; i < ASYNCLOAD_SLOTS; ++i) {
        CAsyncLoadSlot* s = new (&slots[i]) CAsyncLoadSlot();
        s->index = i;
        s->buffer = nullptr;
        enter(*s, ASYNCLOAD_FREE);
    }
}

CAsyncLoadSlot* CAsyncFileLoader::StartLoad(const char* name, std::uint32_t allocflags,
                                            int priority) {
    if (!slots || !name)
        return nullptr;
    for (int i = 0; i < ASYNCLOAD_SLOTS; ++i) {
        CAsyncLoadSlot& s = slots[i];
        Guard guard(s.lock);
        if (s.state != ASYNCLOAD_FREE)
            continue;
        std::snprintf(s.name, sizeof s.name, "%s", name);
        // Pointers into the loader, not copies: the loader must outlive the chain, and onexists
        // reads the second root as it is at that time.
        s.roots[0] = roots[0];
        s.roots[1] = roots[1];
        s.allocflags = allocflags;
        s.priority = priority;
        s.flags = 0;
        s.buffer = nullptr;
        s.tries = 0;
        s.releasing = false;
        makepath(s, s.roots[0]);
        enter(s, ASYNCLOAD_TESTING);
        const std::uint32_t op = FILESYS_queueexists(s.path, priority, userdataof(s));
        // Null also means that no operation could be queued; the slot goes back to free instead of
        // failed, as the caller gets no pointer to release it by.
        if (!op) {
            enter(s, ASYNCLOAD_FREE);
            return nullptr;
        }
        chain(s, op, onexists);
        return &s;
    }
    return nullptr;
}

void CAsyncFileLoader::CancelAll() {
    if (!slots)
        return;
    for (int i = 0; i < ASYNCLOAD_SLOTS; ++i)
        slots[i].Cancel();
}

// Cancels, waits, then destroys. Loaded slots go too, so pointers from StartLoad are dead
// afterwards, while taken buffers remain with their owners.
void CAsyncFileLoader::DestroySlots() {
    if (!slots)
        return;
    CancelAll();
    // Cancelled chains free their slots at their next completion; the slots
    // must outlive them.
    for (int i = 0; i < ASYNCLOAD_SLOTS; ++i)
        while (!freed(slots[i]) && !stalled(slots[i]))
            idle();
    for (int i = 0; i < ASYNCLOAD_SLOTS; ++i) {
        CAsyncLoadSlot& s = slots[i];
        // Freed slots have no buffer left; this is for stalled ones, which no callback will
        // release.
        if (s.buffer && !(s.flags & ASYNCLOAD_TAKEN))
            MEM_freebuffer(s.buffer);
        s.~CAsyncLoadSlot();
    }
    MEM_freebuffer(slots);
    slots = nullptr;
}

ArchiveHeader* ArchiveHeader::Open(const char* name, const CAsyncFileLoader& loader,
                                   std::uint32_t allocflags) {
    if (!name)
        return nullptr;
    for (const char* root : loader.roots) {
        char path[512];
        std::snprintf(path, sizeof path, "%s%s", root, name);
        if (!FILE_exists(path, FILE_DEFAULTPRIORITY))
            continue;
        std::uint32_t size = 0;
        void* image = FILE_loadbigheaderquiet(path, allocflags, &size);
        // The first root that has the file decides: an unusable archive there is not looked for
        // under the second root.
        if (!image)
            return nullptr;
        return new ArchiveHeader(image, size);
    }
    return nullptr;
}

ArchiveHeader::~ArchiveHeader() {
    MEM_freebuffer(image_);
}

// Both results start at 0, so a lookup that writes nothing gives 0; an empty member cannot be told
// from an absent one.
std::uint32_t ArchiveHeader::MemberSize(const char* member) const {
    std::uint32_t offset = 0, size = 0;
    VIV_findentry(image_, size_, member, 0, &offset, &size);
    return size;
}
