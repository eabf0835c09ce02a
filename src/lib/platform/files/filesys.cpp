/*
 * Runs file operations in the background, with one queue and one thread per device and records
 * taken from a fixed pool. A queue call takes a free record, gives it a handle and sorts it into
 * the device's pending list; the device thread executes it and moves it to the completed list. The
 * caller polls, waits or gets a callback, then FILESYS_completeop hands over the result and frees
 * the record. The queue lock guards a device's two lists, while donelock guards the generation
 * count that wakes waits. FILESYS_init must come first; a device's thread starts with the first
 * operation or atomic section that needs it.
 */
#include "lib/platform/files/filesys.h"

#include "lib/platform/core/exitfunc.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/bigfile.h"
#include "lib/platform/files/osfile.h"
#include "lib/platform/threads/critsec.h"
#include "lib/platform/threads/list.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/thread.h"
#include "sys/thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

// A null function in here selects malloc or free, so the file system also works when
// FILESYS_setmemfuncs was not called.
FILESYS_CONFIG g_filesysconfig;

namespace {

// Bits that combine in a record's flags: an open cancelled after its callback was set ends with 1
// + 2 + 4 + 8 = 15.
enum : std::uint32_t {
    OPF_OWNSPATH = 1,
    OPF_CANCELLED = 2,
    OPF_CALLBACK = 4,
    OPF_CALLED = 8,
};

// Where a record is; read without the queue lock by waits and status calls.
enum OpState : std::uint32_t { OP_FREE, OP_PENDING, OP_CURRENT, OP_COMPLETED };

// One entry per callback in progress. The thread is kept so that a wait can tell a callback on
// another thread from one it is itself inside.
struct RunningCallback {
    std::uint32_t handle;
    std::thread::id thread;
    bool underlock; // called at once for a finished record, the queue lock held
};

// One operation, reused from the pool. What a and b mean depends on kind, and a result overwrites
// the request: a read's b goes in as the length wanted and comes out as the bytes moved.
struct FileOp {
    // Must stay the first member: opkey and as_op cast a list node straight to its record.
    LISTNODE link;
    std::atomic<std::uint32_t> handle; // 0 while free
    std::uint32_t kind;
    std::atomic<std::uint32_t> flags;
    std::atomic<std::uint32_t> state;
    std::int8_t status;    // 0 pending, 1 succeeded, -2 failed
    std::uint8_t priority; // 0 most urgent
    std::uint32_t error;   // errno of a failure
    std::int32_t file;
    FileUserData userdata;
    FileOpCallback callback;
    std::uint32_t a; // open flags, position, or a result (size, exists)
    std::uint32_t b; // length, or bytes transferred
    void* pointer;   // path, buffer or big-file record
};

// Queue, thread and wait state of one device. It is built in place inside the block of
// FILESYS_init; its lists, event and critical section are set up later, when its thread is first
// started.
struct Device {
    // Set and cleared by the device thread itself. While it is 0, status calls and waits answer
    // FILEOP_UNKNOWN.
    std::atomic<int> running{0};
    // Its thread is made and has not yet said it runs.
    std::atomic<bool> starting{false};
    THREAD thread{};
    FileOp* current = nullptr;
    LIST pending{};   // by (priority << 24) | serial
    LIST completed{}; // shares the pending queue's lock
    EVENT wake{};
    CritSec atomic{};
    // After every operation: the waits recheck what they wait for.
    std::mutex donelock;
    std::condition_variable done;
    // Counts announced changes. A wait compares it with the value it read before its test, so a
    // change between test and sleep is not lost.
    std::uint64_t generation = 0; // under donelock
    std::uint32_t serial = 1;
    std::atomic<int> priority{255}; // of the open atomic section, 255 when none
    // Callbacks running now, on any thread (the device thread, a cancelling
    // thread, a late FILESYS_callbackop), under donelock: a wait for a handle
    // lasts until its callback has returned, so that a waiter may free what
    // the callback uses.
    std::vector<RunningCallback> incallback;
    // The lists, event and critical section exist; shutdown takes them down only for devices that
    // have this set.
    bool setup = false;
};

Device* g_devices = nullptr;
FileOp* g_ops = nullptr;
std::int32_t g_opcount = 0;
void* g_block = nullptr;
// The block goes back to the allocator that made it: a layer that installs
// its own functions over a running file system (the file locator's start)
// would otherwise hand it to one that never saw it.
FileFreeFn g_blockfree = nullptr;
// Records not in use. Its lock also serialises the starting of device threads.
LIST g_free;
// Makes each device thread leave after the operation it has in hand; operations still pending are
// not run.
std::atomic<bool> g_stop{false};

// A serial has 24 bits, so it fits below the priority in a sort key and, shifted by 5, above the
// device number in a handle.
constexpr std::uint32_t kSerialMask = 0xFFFFFF;

// Sort key of the pending list: the priority first, then the order in which handles were given
// out. Priority 100 with handle 67 (device 3, serial 2) gives 0x64000002, behind anything of
// priority 99 and ahead of serial 3 at priority 100.
std::uint32_t opkey(LISTNODE* node, std::uint32_t) {
    auto* op = reinterpret_cast<FileOp*>(node);
    return (std::uint32_t(op->priority) << 24) | ((op->handle.load() >> 5) & kSerialMask);
}

FileOp* as_op(LISTNODE* node) {
    return reinterpret_cast<FileOp*>(node);
}

// The low five bits of a handle name its device: 67 is 2 * 32 + 3, so device 3.
int device_of(std::uint32_t handle) {
    return static_cast<int>(handle & 31);
}

// Scans the pool without a lock, so the record may be freed or reused right after it is found.
// Callers that change a record therefore compare the handle again under the queue lock. Handle 0
// is refused because free records carry it.
FileOp* find_op(std::uint32_t handle) {
    if (!handle || !g_ops)
        return nullptr;
    for (std::int32_t i = 0; i < g_opcount; ++i)
        if (g_ops[i].handle.load() == handle)
            return &g_ops[i];
    return nullptr;
}

// True while handle waits in the queue or is being executed; false for a finished, freed or
// unknown one.
bool in_flight(std::uint32_t handle) {
    FileOp* op = find_op(handle);
    if (!op)
        return false;
    std::uint32_t state = op->state.load();
    // The handle is read again after the state: if the record was reused in between, the state
    // belongs to another operation.
    return op->handle.load() == handle && (state == OP_PENDING || state == OP_CURRENT);
}

// Marks handle's callback as running on this thread; called under the queue
// lock before the record shows as completed, so that no wait sees the one
// without the other.
void enter_callback(Device& d, std::uint32_t handle, bool underlock = false) {
    // This takes donelock with the queue lock held, so code holding donelock must not take a queue
    // lock, or two threads could block each other.
    std::lock_guard<std::mutex> guard(d.donelock);
    d.incallback.push_back({handle, std::this_thread::get_id(), underlock});
}

void leave_callback(Device& d, std::uint32_t handle) {
    {
        std::lock_guard<std::mutex> guard(d.donelock);
        const auto me = std::this_thread::get_id();
        for (auto it = d.incallback.begin(); it != d.incallback.end(); ++it) {
            // Both handle and thread must match, since two threads can be running callbacks for
            // the same handle.
            if (it->handle == handle && it->thread == me) {
                d.incallback.erase(it);
                break;
            }
        }
        // The end of a callback counts as a change too, because FILESYS_waitop also waits for it.
        ++d.generation;
    }
    d.done.notify_all();
}

// True while another thread runs handle's callback (a callback waiting for
// its own handle would wait for itself).
bool callback_elsewhere(Device& d, std::uint32_t handle) {
    std::lock_guard<std::mutex> guard(d.donelock);
    const auto me = std::this_thread::get_id();
    for (const RunningCallback& c : d.incallback)
        if (c.handle == handle && c.thread != me)
            return true;
    return false;
}

// True on a thread that runs a callback called at once for a finished
// record: it holds the device's queue lock, which the device thread needs
// before it can run anything more.
bool holds_queue(Device& d) {
    std::lock_guard<std::mutex> guard(d.donelock);
    const auto me = std::this_thread::get_id();
    for (const RunningCallback& c : d.incallback)
        if (c.underlock && c.thread == me)
            return true;
    return false;
}

// Announces a change to the waits of this device. The count goes up under donelock, so a waiter is
// either not yet asleep and sees the new number, or asleep and gets the notification.
void notify_done(Device& d) {
    {
        std::lock_guard<std::mutex> guard(d.donelock);
        ++d.generation;
    }
    d.done.notify_all();
}

// Waits until done() holds, rechecking after every change the device
// announces; the main thread keeps the cooperative tasks running meanwhile.
// done() runs without any lock held, so it may itself use the file system.
template <class Pred> void wait_device(Device& d, Pred done) {
    // The device's own thread (a callback, or the exit functions of a fatal
    // error raised there) would wait for itself for ever, and so would a
    // thread that holds the device's queue lock: they look once.
    if ((d.thread.handle && THREAD_iscurrent(&d.thread)) || holds_queue(d)) {
        // The result is dropped: a FILESYS_waitop made from such a thread can return with its
        // operation still pending.
        done();
        return;
    }
    const bool main = THREAD_iscurrent(nullptr);
    for (;;) {
        std::uint64_t seen;
        {
            // Read before done() is tested. If seen is 7 and an operation finishes during the
            // test, the count becomes 8 and the wait below returns at once; read after the test,
            // that change would be missed.
            std::lock_guard<std::mutex> guard(d.donelock);
            seen = d.generation;
        }
        if (done())
            return;
        // Runs with no lock held, so a task may queue, complete or wait for operations itself. The
        // main thread then sleeps at most about a millisecond before it comes round to serve the
        // tasks again.
        if (main)
            SYNCTASK_service(0);
        std::unique_lock<std::mutex> lock(d.donelock);
        auto changed = [&] { return d.generation != seen; };
        if (main)
            d.done.wait_for(lock, std::chrono::milliseconds(1), changed);
        else
            d.done.wait(lock, changed);
    }
}

// Cancellation outranks the real outcome: an operation that had already succeeded when the flag
// was set still reports FILEOP_CANCELLED.
std::int32_t reported_status(const FileOp* op) {
    return (op->flags.load() & OPF_CANCELLED) ? std::int32_t(FILEOP_CANCELLED) : op->status;
}

// Takes the error from the last OSFILE call, so it has to run before another such call can replace
// it.
void fail(FileOp* op) {
    op->status = -2;
    op->error = static_cast<std::uint32_t>(OSFILE_lasterror());
}

// Does the blocking work of one record on the device thread, without the queue lock. The status
// starts as success and fail() turns it into -2.
void execute(FileOp* op) {
    op->status = 1;
    switch (op->kind) {
    case FILEOP_OPEN: {
        std::int32_t file = 0;
        if (FILESYS_openpath(static_cast<const char*>(op->pointer), op->a, op->a & OSFILE_READONLY,
                             &file))
            op->file = file;
        else
            fail(op);
        break;
    }
    // Nothing happens here for these two. A marker only shows that the queue has reached it, and a
    // close is carried out by FILESYS_completeop.
    case FILEOP_CLOSE:
    case FILEOP_MARKER:
        break;
    case FILEOP_READ:
    case FILEOP_WRITE: {
        // Each transfer carries its own position and seeks first, so transfers on one file do not
        // depend on where the one before left off.
        if (!OSFILE_seek(op->file, static_cast<std::int32_t>(op->a))) {
            fail(op);
            break;
        }
        // The bytes moved replace the length asked for. A short transfer is no failure by itself
        // and shows only in this count; the last error decides below.
        op->b = op->kind == FILEOP_READ ? OSFILE_read(op->file, op->pointer, op->b)
                                        : OSFILE_write(op->file, op->pointer, op->b);
        if (OSFILE_lasterror() != 0)
            fail(op);
        break;
    }
    case FILEOP_SIZE:
        if (!OSFILE_info(op->file, nullptr, &op->a))
            fail(op);
        break;
    case FILEOP_TRUNCATE:
        if (!OSFILE_truncate(op->file, op->b))
            fail(op);
        break;
    // A missing file is an answer and not a failure: the status stays 1 and a becomes 0. The file
    // is opened only as a test and closed again at once.
    case FILEOP_EXISTS: {
        std::int32_t file = 0;
        op->a =
            FILESYS_openpath(static_cast<const char*>(op->pointer), OSFILE_READONLY, true, &file)
                ? 1
                : 0;
        if (file)
            OSFILE_close(file);
        break;
    }
    case FILEOP_DELETE:
        if (!OSFILE_delete(static_cast<const char*>(op->pointer)))
            fail(op);
        break;
    // Archives are handled in two halves: the exec half runs here, the complete half in
    // FILESYS_completeop on the caller's thread.
    case FILEOP_OPENBIG:
        if (!BIGFILE_execopen(static_cast<BIGFILE*>(op->pointer)))
            fail(op);
        break;
    case FILEOP_CLOSEBIG:
        if (!BIGFILE_execclose(static_cast<BIGFILE*>(op->pointer)))
            fail(op);
        break;
    }
}

// Body of a device thread: take the most urgent record, execute it, file it as completed and
// announce it, until g_stop is set.
void FILE_devicethread(void* argument) {
    sys::current_thread_set_name("hockey-files");
    Device& d = *static_cast<Device*>(argument);
    // running goes up before starting comes down, so a start wait that sees starting cleared can
    // rely on the thread being up.
    d.running = 1;
    d.starting = false;
    notify_done(d);
    while (!g_stop.load()) {
        LIST_lock(&d.pending);
        FileOp* op = as_op(LIST_popfront(&d.pending));
        // An atomic section holds back less urgent work. The list is sorted, so when its front is
        // held back everything behind it is too, and the thread can sleep. With the section at 50,
        // an operation of priority 50 runs and one of 51 goes back.
        if (op && op->priority > d.priority.load()) {
            LIST_insertbykey(&d.pending, &op->link);
            op = nullptr;
        }
        d.current = op;
        if (op)
            op->state = OP_CURRENT;
        LIST_unlock(&d.pending);
        if (!op) {
            EVENT_wait(&d.wake);
            continue;
        }
        // A cancel can arrive between the pop and this test. The operation is then skipped, with
        // status 0, but still goes through the completed list so that its record can be freed.
        if (!(op->flags.load() & OPF_CANCELLED))
            execute(op);
        LIST_lock(&d.pending);
        LIST_pushfront(&d.completed, &op->link);
        d.current = nullptr;
        FileOpCallback callback = nullptr;
        // Handle, status and user data are copied while the lock is held: once it is released,
        // another thread may complete the record and have it reused before the callback is made.
        const std::uint32_t handle = op->handle.load();
        const std::int32_t status = reported_status(op);
        const FileUserData userdata = op->userdata;
        if (op->flags.load() & OPF_CALLBACK) {
            op->flags |= OPF_CALLED;
            callback = op->callback;
            enter_callback(d, handle);
        }
        // Set last: waits read the state without the lock, and must find the callback registered
        // once the operation no longer looks in flight.
        op->state = OP_COMPLETED;
        LIST_unlock(&d.pending);
        if (callback) {
            // Called without the queue lock, so the callback may queue new operations or complete
            // this handle. Waiters are woken by leave_callback, after it has returned.
            callback(handle, status, userdata);
            leave_callback(d, handle);
        } else {
            notify_done(d);
        }
    }
    d.running = 0;
    notify_done(d);
}

// Makes sure a device has a thread. The free list's lock lets one caller at a time make it, and a
// caller that finds a start under way just waits for it. Returns false when the thread could not
// be made.
bool FILE_startdevice(int device) {
    Device& d = g_devices[device];
    bool ok = true;
    LIST_lock(&g_free);
    if (!d.running.load() && !d.starting.load()) {
        // Done once per device: a later start after a failed one keeps the lists as they are.
        if (!d.setup) {
            LIST_init(&d.pending, opkey, 0);
            LIST_initshared(&d.completed, opkey, 0, &d.pending);
            EVENT_create(&d.wake);
            CRITSEC_init(&d.atomic);
            d.serial = 1;
            d.priority = 255;
            d.setup = true;
        }
        d.thread = THREAD{};
        // Set before the thread exists, since the new thread may clear it before THREAD_createarg
        // has returned.
        d.starting = true;
        if (!THREAD_createarg(&d.thread, FILE_devicethread, &d, nullptr, 0, 1)) {
            d.starting = false;
            REPORT_error("FILE_startdevice - FAILED TO START THREAD FOR FILE SYSTEM DEVICE.\n");
            ok = false;
        }
    }
    LIST_unlock(&g_free);
    // Waited for without the free list's lock: the main thread runs the
    // cooperative tasks meanwhile, and a task that takes its own lock and
    // then queues an operation needs that list.
    if (ok)
        wait_device(d, [&] { return d.running.load() != 0 || !d.starting.load(); });
    return ok;
}

// Returns a record to the pool. Only a path copy is freed with it; buffers and archive records
// have other owners. The handle is cleared before the record goes on the free list, so the old
// handle no longer finds it.
void free_op(FileOp* op) {
    if (op->flags.load() & OPF_OWNSPATH)
        FILESYS_free(op->pointer);
    op->pointer = nullptr;
    op->flags = 0;
    op->state = OP_FREE;
    op->handle = 0;
    LIST_pushback(&g_free, &op->link);
}

// Takes a record from the pool, starts the device if needed, and resets every field a previous use
// may have left. The record stays in state OP_FREE until FILE_queueop, so the caller can fill it
// in without the device seeing it. Returns null when the pool is empty or the device cannot start.
FileOp* FILE_allocateop(std::uint32_t kind, int priority, FileUserData userdata, int device) {
    if (!g_devices)
        return nullptr;
    FileOp* op = as_op(LIST_popfront(&g_free));
    if (!op) {
        REPORT_error("FILE_allocateop - NO FREE OPS LEFT TO ALLOCATE.\n");
        return nullptr;
    }
    Device& d = g_devices[device];
    if (!d.running.load() && !FILE_startdevice(device)) {
        LIST_pushfront(&g_free, &op->link);
        return nullptr;
    }
    op->priority = static_cast<std::uint8_t>(priority < 0 ? 0 : priority > 255 ? 255 : priority);
    op->kind = kind;
    op->flags = 0;
    op->status = 0;
    op->error = 0;
    op->file = 0;
    op->callback = nullptr;
    op->a = op->b = 0;
    op->pointer = nullptr;
    op->userdata = userdata;
    LIST_lock(&d.pending);
    // The serial is shared by all threads queuing on this device, hence the lock. For device 3 and
    // serial 2 the handle is 3 | 64 = 67.
    op->handle = static_cast<std::uint32_t>(device) | (d.serial << 5);
    // After 0xFFFFFF the serial goes back to 1 and skips 0, since device 0 with serial 0 would
    // give the handle 0 that means none.
    d.serial = d.serial == kSerialMask ? 1 : d.serial + 1;
    LIST_unlock(&d.pending);
    return op;
}

// Hands a filled-in record to its device. From the unlock on, the device thread may be working on
// it, so the fields must be set before this call.
std::uint32_t FILE_queueop(FileOp* op) {
    const std::uint32_t handle = op->handle.load();
    if (!g_devices) {
        REPORT_error("FILE_queueop - ATTEMPT TO QUEUE FILEOP ON NON-EXISTANT DEVICE.\n");
        return 0;
    }
    Device& d = g_devices[device_of(handle)];
    LIST_lock(&d.pending);
    op->state = OP_PENDING;
    LIST_insertbykey(&d.pending, &op->link);
    LIST_unlock(&d.pending);
    EVENT_signal(&d.wake);
    return handle;
}

// The operation runs after the queue call has returned, when the caller's string may be gone, so
// it keeps its own copy; OPF_OWNSPATH has free_op release it.
bool copy_path(FileOp* op, const char* path) {
    const std::size_t n = std::strlen(path) + 1;
    void* copy = FILESYS_alloc(path, static_cast<std::uint32_t>(n), 256);
    if (!copy)
        return false;
    std::memcpy(copy, path, n);
    op->pointer = copy;
    op->flags |= OPF_OWNSPATH;
    return true;
}

// Common part of the operations that name a path. Returns 0, with nothing queued, on a null path,
// an empty pool or a failed copy.
std::uint32_t queue_path(std::uint32_t kind, const char* path, std::uint32_t a, int priority,
                         FileUserData userdata) {
    if (!path)
        return 0;
    FileOp* op = FILE_allocateop(kind, priority, userdata, FILESYS_pathdevice(path));
    if (!op)
        return 0;
    if (!copy_path(op, path)) {
        free_op(op);
        return 0;
    }
    op->a = a;
    return FILE_queueop(op);
}

// Common part of the operations on an open file, queued on the device the file belongs to. The
// pointer is not copied: a read or write buffer must stay valid until the operation has ended.
std::uint32_t queue_file(std::uint32_t kind, std::int32_t file, std::uint32_t a, std::uint32_t b,
                         void* pointer, int priority, FileUserData userdata) {
    FileOp* op = FILE_allocateop(kind, priority, userdata, FILESYS_filedevice(file));
    if (!op)
        return 0;
    op->file = file;
    op->a = a;
    op->b = b;
    op->pointer = pointer;
    return FILE_queueop(op);
}

void* default_alloc(const char*, std::uint32_t size, std::uint32_t) noexcept {
    // malloc(0) may return null, which callers would take for a failure, so an empty request gets
    // one byte.
    return std::malloc(size ? size : 1);
}
void default_free(void* block) {
    std::free(block);
}

} // namespace

void* FILESYS_alloc(const char* tag, std::uint32_t size, std::uint32_t flags) noexcept {
    return (g_filesysconfig.alloc ? g_filesysconfig.alloc : default_alloc)(tag, size, flags);
}

void FILESYS_free(void* block) {
    if (block)
        (g_filesysconfig.free ? g_filesysconfig.free : default_free)(block);
}

// Null for either function puts the default back for that one. The main block is not affected:
// FILESYS_init has already noted which function frees it.
void FILESYS_setmemfuncs(FileAllocFn alloc, FileFreeFn free) {
    g_filesysconfig.size = sizeof g_filesysconfig;
    g_filesysconfig.alloc = alloc;
    g_filesysconfig.free = free;
}

// Sets up the pool and the device records but starts no thread. A second call returns true and
// leaves the existing sizes unchanged; counts of zero or less take the default. Returns false when
// the block cannot be had.
bool FILESYS_init(std::int32_t slots, std::int32_t, std::int32_t opcount) {
    if (g_devices)
        return true;
    if (slots <= 0)
        slots = FILESYS_DEFAULTCOUNT;
    if (opcount <= 0)
        opcount = FILESYS_DEFAULTCOUNT;
    THREAD_initmain();
    const std::size_t devbytes = sizeof(Device) * FILESYS_DEVICES;
    // Rounds the slot table up to a multiple of 16, so 100 bytes take 112, which keeps the records
    // placed behind it aligned.
    const std::size_t slotbytes = (OSFILE_memsize(slots) + 15) & ~std::size_t(15);
    const std::size_t opbytes = sizeof(FileOp) * static_cast<std::size_t>(opcount);
    auto* block = static_cast<std::uint8_t*>(FILESYS_alloc(
        "File System", static_cast<std::uint32_t>(devbytes + slotbytes + opbytes), 256));
    if (!block)
        return false;
    g_block = block;
    g_blockfree = g_filesysconfig.free ? g_filesysconfig.free : default_free;
    g_stop = false;
    g_devices = reinterpret_cast<Device*>(block);
    for (int i = 0; i < FILESYS_DEVICES; ++i)
        new (&g_devices[i]) Device();
    OSFILE_init(slots, block + devbytes);
    g_ops = reinterpret_cast<FileOp*>(block + devbytes + slotbytes);
    g_opcount = opcount;
    // No key function is needed: records are only pushed and popped here, not sorted.
    LIST_init(&g_free, nullptr, 0);
    for (std::int32_t i = 0; i < opcount; ++i) {
        FileOp* op = new (&g_ops[i]) FileOp();
        LIST_pushback(&g_free, &op->link);
    }
    BIGFILE_init();
    // Lets the exit functions stop the threads. An explicit shutdown before that does no harm,
    // since a second one finds g_devices null and returns.
    EXITFUNC_add(FILESYS_shutdown);
    return true;
}

// Stops the threads, then the archives, then frees the lists, records and block. An operation in
// progress is allowed to finish first, so this can take as long as that operation does.
void FILESYS_shutdown() {
    if (!g_devices)
        return;
    // The devices stop first: a member read still running reads from an
    // archive's mapping, which goes only once no device can touch it.
    g_stop = true;
    bool ondevice = false;
    for (int i = 0; i < FILESYS_DEVICES; ++i) {
        Device& d = g_devices[i];
        // By its thread record, not its running flag: a thread that saw the
        // stop flag early has already left, and its record still needs closing.
        if (!d.thread.handle)
            continue;
        if (THREAD_iscurrent(&d.thread) || holds_queue(d)) {
            // Called from one of this device's callbacks (a fatal error, say):
            // it is not reading, and cannot wait for itself, nor for a device
            // thread that waits for the queue lock this thread holds.
            ondevice = true;
            continue;
        }
        // Wakes a thread sleeping on an empty or held-back queue; without it the thread would not
        // look at g_stop.
        EVENT_signal(&d.wake);
        while (d.running.load())
            THREAD_sleep(0);
        // running drops to 0 before the thread's last notify_done, which still uses this Device.
        // Only the thread's exit shows that the record can be destroyed.
        while (!THREAD_hasexited(&d.thread))
            THREAD_sleep(0);
        THREAD_close(&d.thread);
    }
    BIGFILE_shutdown();
    // The calling device thread still runs in these records: a later
    // shutdown from another thread frees them.
    if (ondevice)
        return;
    for (int i = 0; i < FILESYS_DEVICES; ++i) {
        Device& d = g_devices[i];
        if (d.setup) {
            EVENT_close(&d.wake);
            // The completed list goes first because it borrows the lock of the pending list.
            LIST_delete(&d.completed);
            LIST_delete(&d.pending);
            CRITSEC_delete(&d.atomic);
        }
        d.~Device();
    }
    // Records still out (never completed) give their path copies back.
    for (std::int32_t i = 0; i < g_opcount; ++i) {
        if (g_ops[i].flags.load() & OPF_OWNSPATH)
            FILESYS_free(g_ops[i].pointer);
        g_ops[i].~FileOp();
    }
    OSFILE_shutdown();
    LIST_delete(&g_free);
    // The pointers double as the initialised state: with g_devices null, the public calls turn
    // requests away and FILESYS_init can run again.
    g_devices = nullptr;
    g_ops = nullptr;
    g_opcount = 0;
    g_blockfree(g_block);
    g_block = nullptr;
    g_blockfree = nullptr;
}

// Chooses the queue for a path from its drive letter: 'C' (67) minus '@' (64) gives device 3, and
// a lower-case 'c' gives 35, which the mask also brings to 3. Paths without a drive and archive
// members go to device 0.
int FILESYS_pathdevice(const char* path) {
    if (!path || std::strchr(path, '|'))
        return 0;
    const int letter = OSFILE_pathdrive(path);
    return letter ? (letter - '@') & 31 : 0;
}

int FILESYS_filedevice(std::int32_t file) {
    return OSFILE_drive(file) & 31;
}

int FILESYS_opdevice(std::uint32_t handle) {
    return device_of(handle);
}

std::uint32_t FILESYS_queueopen(const char* path, std::uint32_t flags, int priority,
                                FileUserData userdata) {
    return queue_path(FILEOP_OPEN, path, flags, priority, userdata);
}

std::uint32_t FILESYS_queueexists(const char* path, int priority, FileUserData userdata) {
    return queue_path(FILEOP_EXISTS, path, 0, priority, userdata);
}

std::uint32_t FILESYS_queuedelete(const char* path, int priority, FileUserData userdata) {
    return queue_path(FILEOP_DELETE, path, 0, priority, userdata);
}

// The file stays open until FILESYS_completeop is called on the returned handle, as that is where
// the close is done.
std::uint32_t FILESYS_queueclose(std::int32_t file, int priority, FileUserData userdata) {
    return queue_file(FILEOP_CLOSE, file, 0, 0, nullptr, priority, userdata);
}

std::uint32_t FILESYS_queueread(std::int32_t file, std::uint32_t position, void* buffer,
                                std::uint32_t length, int priority, FileUserData userdata) {
    return queue_file(FILEOP_READ, file, position, length, buffer, priority, userdata);
}

std::uint32_t FILESYS_queuewrite(std::int32_t file, std::uint32_t position, const void* buffer,
                                 std::uint32_t length, int priority, FileUserData userdata) {
    return queue_file(FILEOP_WRITE, file, position, length, const_cast<void*>(buffer), priority,
                      userdata);
}

std::uint32_t FILESYS_queuesize(std::int32_t file, int priority, FileUserData userdata) {
    return queue_file(FILEOP_SIZE, file, 0, 0, nullptr, priority, userdata);
}

std::uint32_t FILESYS_queuetruncate(std::int32_t file, std::uint32_t size, int priority,
                                    FileUserData userdata) {
    // The new size travels in b, which is where execute reads it for a truncate.
    return queue_file(FILEOP_TRUNCATE, file, 0, size, nullptr, priority, userdata);
}

// Queues an operation that does no work. Its completion tells that the device has got as far as
// this priority and serial.
std::uint32_t FILESYS_queuemarker(int device, int priority, FileUserData userdata) {
    if (device < 0 || device >= FILESYS_DEVICES)
        return 0;
    FileOp* op = FILE_allocateop(FILEOP_MARKER, priority, userdata, device);
    return op ? FILE_queueop(op) : 0;
}

// Queues the opening of an archive. The path is kept in the archive's own record, so no separate
// copy is made, and that record is handed to BIGFILE_completeopen when the operation is completed.
std::uint32_t FILESYS_queueopenbig(const char* path, std::uint32_t flags, int priority,
                                   FileUserData userdata) {
    if (!path || !g_devices)
        return 0;
    auto* record = static_cast<BIGFILE*>(FILESYS_alloc("bigfile", sizeof(BIGFILE), flags));
    if (!record)
        return 0;
    std::memset(record, 0, sizeof *record);
    std::snprintf(record->name, sizeof record->name, "%s", path);
    record->device = FILESYS_pathdevice(path);
    FileOp* op = FILE_allocateop(FILEOP_OPENBIG, priority, userdata, record->device);
    if (!op) {
        // No operation took the record over, so it is still this function's to free.
        FILESYS_free(record);
        return 0;
    }
    op->pointer = record;
    return FILE_queueop(op);
}

std::uint32_t FILESYS_queueclosebig(std::int32_t bighandle, int priority, FileUserData userdata) {
    BIGFILE* record = BIGFILE_find(bighandle);
    if (!record)
        return 0;
    FileOp* op =
        FILE_allocateop(FILEOP_CLOSEBIG, priority, userdata, FILESYS_filedevice(record->file));
    if (!op)
        return 0;
    op->pointer = record;
    op->file = record->file;
    return FILE_queueop(op);
}

// Polls without waiting or releasing anything. An operation cancelled while running still reads as
// pending until the device is done with it, and a handle already passed to FILESYS_completeop is
// unknown.
std::int32_t FILESYS_opstatus(std::uint32_t handle) {
    if (!g_devices || !handle || !g_devices[device_of(handle)].running.load())
        return FILEOP_UNKNOWN;
    FileOp* op = find_op(handle);
    if (!op)
        return FILEOP_UNKNOWN;
    switch (op->state.load()) {
    case OP_PENDING:
    case OP_CURRENT:
        return FILEOP_PENDING;
    case OP_COMPLETED:
        return reported_status(op);
    default:
        return FILEOP_UNKNOWN;
    }
}

std::int32_t FILESYS_waitop(std::uint32_t handle) {
    if (!g_devices || !handle || !g_devices[device_of(handle)].running.load())
        return FILEOP_UNKNOWN;
    Device& d = g_devices[device_of(handle)];
    // The order of the two tests matters: a callback is registered before its record shows as
    // completed, so once the first test passes the second cannot miss it.
    wait_device(d, [&] { return !in_flight(handle) && !callback_elsewhere(d, handle); });
    return FILESYS_opstatus(handle);
}

// Waits on a condition of the caller's, rechecked after each change on this device. A condition
// that depends on something else may go unnoticed on threads other than the main one, which
// rechecks about every millisecond.
void FILESYS_waituntil(int device, bool (*done)(void*), void* argument) {
    if (!g_devices || device < 0 || device >= FILESYS_DEVICES)
        return;
    wait_device(g_devices[device], [&] { return done(argument); });
}

// Collects the result of a finished operation and frees its record, after which the handle is
// invalid. It does not wait: an operation still in flight is reported as not found and gives 0.
std::uint32_t FILESYS_completeop(std::uint32_t handle) {
    FileOp* op = g_devices ? find_op(handle) : nullptr;
    if (op) {
        Device& d = g_devices[device_of(handle)];
        LIST_lock(&d.pending);
        // Removing the record from the completed list is the claim to it: of two threads
        // completing the same handle, only one succeeds.
        const bool found = op->handle.load() == handle && LIST_remove(&d.completed, &op->link);
        LIST_unlock(&d.pending);
        if (!found)
            op = nullptr;
    }
    if (!op) {
        REPORT_error("FILESYS_completeop - OPERATION NOT FOUND IN COMPLETED LIST.\n");
        return 0;
    }
    const bool cancelled = op->flags.load() & OPF_CANCELLED;
    const bool ok = op->status == 1 && !cancelled;
    std::uint32_t result = 0;
    switch (op->kind) {
    case FILEOP_OPEN:
        // The open was cancelled too late and did succeed. The caller gets 0 and could not close
        // the file, so it is closed here.
        if (cancelled && op->file) {
            OSFILE_close(op->file);
            op->file = 0;
        }
        result = static_cast<std::uint32_t>(op->file);
        break;
    case FILEOP_CLOSE:
        result = static_cast<std::uint32_t>(OSFILE_close(op->file));
        break;
    case FILEOP_READ:
    case FILEOP_WRITE:
        // A transfer cancelled before it ran moved nothing.
        result = op->status != 0 ? op->b : 0;
        break;
    case FILEOP_SIZE:
    case FILEOP_EXISTS:
        result = op->a;
        break;
    case FILEOP_TRUNCATE:
    case FILEOP_DELETE:
        result = op->status == 1 ? 1 : 0;
        break;
    case FILEOP_MARKER:
        result = 0;
        break;
    case FILEOP_OPENBIG:
        // A cancelled open counts as failed here even if the device had opened the archive, so
        // that the archive code can settle the record.
        result = static_cast<std::uint32_t>(
            BIGFILE_completeopen(static_cast<BIGFILE*>(op->pointer), ok));
        op->pointer = nullptr;
        break;
    case FILEOP_CLOSEBIG:
        BIGFILE_completeclose(static_cast<BIGFILE*>(op->pointer), op->status == 1);
        op->pointer = nullptr;
        result = op->status == 1 ? 1 : 0;
        break;
    }
    free_op(op);
    return result;
}

// Sets the function to call when handle finishes. If it has finished already, the call happens
// here on the calling thread; otherwise the device thread, or a thread that cancels it, makes the
// call.
void FILESYS_callbackop(std::uint32_t handle, FileOpCallback callback) {
    if (!callback) {
        REPORT_error("FILESYS_callbackop - can not specify a NULL callback.\n");
        return;
    }
    FileOp* op = g_devices ? find_op(handle) : nullptr;
    if (!op) {
        REPORT_error("FILESYS_callbackop - UNKNOWN FILEOP.\n");
        return;
    }
    Device& d = g_devices[device_of(handle)];
    // The device thread files a record as completed under this same lock, so it either sees the
    // callback set here or has finished before, and the callback is not lost in between.
    LIST_lock(&d.pending);
    const std::uint32_t state = op->state.load();
    if (op->handle.load() != handle || state == OP_FREE) {
        LIST_unlock(&d.pending);
        REPORT_error("FILESYS_callbackop - UNKNOWN FILEOP.\n");
        return;
    }
    op->callback = callback;
    if (state == OP_COMPLETED) {
        op->flags |= OPF_CALLBACK | OPF_CALLED;
        // Called at once, under the (re-entrant) queue lock.
        enter_callback(d, handle, true);
        callback(handle, reported_status(op), op->userdata);
        leave_callback(d, handle);
    } else {
        op->flags |= OPF_CALLBACK;
    }
    LIST_unlock(&d.pending);
}

// A pending operation is moved to the completed list at once; a running one is only marked and
// ends on the device thread. Either way the handle still needs FILESYS_completeop. Closes,
// truncations and deletions are not cancelled and run to their end.
void FILESYS_cancelop(std::uint32_t handle) {
    FileOp* op = g_devices ? find_op(handle) : nullptr;
    if (!op)
        return;
    Device& d = g_devices[device_of(handle)];
    LIST_lock(&d.pending);
    const std::uint32_t state = op->state.load();
    const bool live = op->handle.load() == handle && (state == OP_PENDING || state == OP_CURRENT);
    const std::uint32_t kind = op->kind;
    if (!live || kind == FILEOP_CLOSE || kind == FILEOP_TRUNCATE || kind == FILEOP_DELETE ||
        kind == FILEOP_CLOSEBIG) {
        LIST_unlock(&d.pending);
        return;
    }
    op->flags |= OPF_CANCELLED;
    if (state == OP_CURRENT) {
        // Only transfers are interrupted. Other kinds run on, and the flag alone makes them report
        // as cancelled.
        if (kind == FILEOP_READ || kind == FILEOP_WRITE)
            OSFILE_stopio(op->file);
        LIST_unlock(&d.pending);
        return;
    }
    FileOpCallback callback = nullptr;
    if (LIST_remove(&d.pending, &op->link)) {
        LIST_pushfront(&d.completed, &op->link);
        if (op->flags.load() & OPF_CALLBACK) {
            op->flags |= OPF_CALLED;
            callback = op->callback;
            // The callback runs here, on the cancelling thread: waits for the
            // handle last until it returns.
            enter_callback(d, handle);
        }
        op->state = OP_COMPLETED;
    }
    const FileUserData userdata = op->userdata;
    LIST_unlock(&d.pending);
    if (callback) {
        callback(handle, FILEOP_CANCELLED, userdata);
        leave_callback(d, handle);
    } else {
        notify_done(d);
    }
}

// Moves a pending operation to another place in the queue; a running or finished one is left as it
// is.
void FILESYS_setpriority(std::uint32_t handle, int priority) {
    FileOp* op = g_devices ? find_op(handle) : nullptr;
    if (!op)
        return;
    Device& d = g_devices[device_of(handle)];
    LIST_lock(&d.pending);
    // The key depends on the priority, so the record has to leave the sorted list before it
    // changes. The serial stays: serial 5 moved from priority 100 to 50 goes ahead of serial 9
    // already at 50.
    if (op->handle.load() == handle && op->state.load() == OP_PENDING &&
        LIST_remove(&d.pending, &op->link)) {
        op->priority = static_cast<std::uint8_t>(priority < 0     ? 0
                                                 : priority > 255 ? 255
                                                                  : priority);
        LIST_insertbykey(&d.pending, &op->link);
    }
    LIST_unlock(&d.pending);
    // The device may be asleep because an atomic section held this operation back, and the new
    // priority may let it through.
    EVENT_signal(&d.wake);
}

FileUserData FILESYS_getuserdata(std::uint32_t handle) {
    FileOp* op = find_op(handle);
    return op ? op->userdata : 0;
}

// Runs fn on the calling thread while the device starts nothing less urgent than priority. An
// operation already running is not waited for, and more or equally urgent ones still start.
// Returns what fn returns, or 0 when the section is refused.
std::intptr_t FILESYS_atomic(FileAtomicFn fn, int device, int priority, void* argument) {
    if (!g_devices) {
        REPORT_error("FILESYS_atomic - FILE SYSTEM NOT INITIALIZED, CALL FILESYS_init().\n");
        return 0;
    }
    if (device < 0 || device >= FILESYS_DEVICES) {
        REPORT_error("FILESYS_atomic - CALLED WITH ILLEGAL FILE DEVICE (%d).\n", device);
        return 0;
    }
    Device& d = g_devices[device];
    if (!d.running.load() && !FILE_startdevice(device))
        return 0;
    CRITSEC_enter(&d.atomic);
    const int current = d.priority.load();
    // A section may only tighten the limit. Inside one at 50, a request at 80 would let held-back
    // work through and is refused; outside a section the limit is 255.
    if (priority > current) {
        REPORT_error("FILESYS_atomic - CALLED AT PRIORITY (%d) LOWER THAN CURRENT DEVICE PRIORITY "
                     "(%d).\n",
                     priority, current);
        CRITSEC_leave(&d.atomic);
        return 0;
    }
    d.priority = priority;
    const std::intptr_t result = fn(priority, argument);
    // Restored before the device is woken, so that the thread tests the held-back operation
    // against the old limit.
    d.priority = current;
    // Only an operation that the section held back needs the device woken
    // (the device puts such an operation back under the queue's lock).
    LIST_lock(&d.pending);
    const bool held = d.pending.head != nullptr;
    LIST_unlock(&d.pending);
    if (held)
        EVENT_signal(&d.wake);
    CRITSEC_leave(&d.atomic);
    return result;
}
