#include "lib/platform/files/filesys.h"

#include "bytewrite/bytewrite.h"
#include "lib/platform/core/exitfunc.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/osfile.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/thread.h"

#include "fs_fixture.h"
#include "vivwrite/archive_writer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Order in which callbacks ran, by the user data they carried.
struct Order {
    std::mutex lock;
    std::vector<int> seen;
    static void record(std::uint32_t, std::int32_t, FileUserData userdata) {
        auto* entry = reinterpret_cast<std::pair<Order*, int>*>(userdata);
        std::lock_guard<std::mutex> guard(entry->first->lock);
        entry->first->seen.push_back(entry->second);
    }
};

std::uint32_t marker(int device, int priority, std::pair<Order*, int>* entry) {
    std::uint32_t h = FILESYS_queuemarker(device, priority, reinterpret_cast<FileUserData>(entry));
    FILESYS_callbackop(h, Order::record);
    return h;
}

void finish(std::uint32_t h) {
    EXPECT_EQ(FILESYS_waitop(h), FILEOP_DONE);
    FILESYS_completeop(h);
}

} // namespace

using FileSysTest = FileSystemTest;

TEST_F(FileSysTest, RunsByPriorityThenQueueOrderOnEachDevice) {
    const int other = FILESYS_pathdevice(dir.path().c_str());
    ASSERT_GT(other, 0);
    Order order[2];
    std::vector<std::pair<Order*, int>> entries;
    entries.reserve(8);
    std::vector<std::uint32_t> handles;
    {
        DeviceHold hold0(0), hold1(other);
        const int devices[2] = {0, other};
        for (int d = 0; d < 2; ++d) {
            // Queued as 1 (100), 2 (100), 3 (10), 4 (100).
            const int priorities[4] = {100, 100, 10, 100};
            for (int i = 0; i < 4; ++i) {
                entries.emplace_back(&order[d], i + 1);
                handles.push_back(marker(devices[d], priorities[i], &entries.back()));
            }
        }
        for (std::uint32_t h : handles)
            EXPECT_EQ(FILESYS_opstatus(h), FILEOP_PENDING);
    }
    for (std::uint32_t h : handles)
        finish(h);
    for (Order& o : order)
        EXPECT_EQ(o.seen, (std::vector<int>{3, 1, 2, 4}));
    EXPECT_EQ(handles[0] & 31, 0u);
    EXPECT_EQ(handles[4] & 31, static_cast<std::uint32_t>(other));
}

TEST_F(FileSysTest, PriorityChangeRequeues) {
    Order order;
    std::pair<Order*, int> a{&order, 1}, b{&order, 2};
    std::uint32_t ha, hb;
    {
        DeviceHold hold(0);
        ha = marker(0, 100, &a);
        hb = marker(0, 100, &b);
        FILESYS_setpriority(hb, 5);
    }
    finish(ha);
    finish(hb);
    EXPECT_EQ(order.seen, (std::vector<int>{2, 1}));
}

TEST_F(FileSysTest, AtomicSectionHoldsLessUrgentWorkFromOtherThreads) {
    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        bool open = false;
        std::uint32_t urgent = 0, lazy = 0, equal = 0;
        std::int32_t lazy_during = 99, urgent_status = 0, equal_status = 0, nested = -1;
    } s;
    std::thread section([&] {
        FILESYS_atomic(
            [](int, void* argument) -> std::intptr_t {
                Shared& s = *static_cast<Shared*>(argument);
                std::unique_lock<std::mutex> lock(s.lock);
                s.open = true;
                s.changed.notify_all();
                s.changed.wait(lock, [&] { return s.lazy && s.urgent && s.equal; });
                lock.unlock();
                s.urgent_status = FILESYS_waitop(s.urgent);
                s.equal_status = FILESYS_waitop(s.equal);
                s.lazy_during = FILESYS_opstatus(s.lazy);
                // A nested section may not be less urgent than this one.
                s.nested = static_cast<std::int32_t>(
                    FILESYS_atomic([](int, void*) -> std::intptr_t { return 7; }, 0, 120, nullptr));
                return 1;
            },
            0, 100, &s);
    });
    {
        std::unique_lock<std::mutex> lock(s.lock);
        s.changed.wait(lock, [&] { return s.open; });
        s.lazy = FILESYS_queuemarker(0, 150, 0);
        s.urgent = FILESYS_queuemarker(0, 99, 0);
        s.equal = FILESYS_queuemarker(0, 100, 0);
        s.changed.notify_all();
    }
    section.join();
    EXPECT_EQ(s.urgent_status, FILEOP_DONE);
    EXPECT_EQ(s.equal_status, FILEOP_DONE);
    EXPECT_EQ(s.lazy_during, FILEOP_PENDING);
    EXPECT_EQ(s.nested, 0);
    EXPECT_TRUE(reports.contains("FILESYS_atomic - CALLED AT PRIORITY (120) LOWER THAN CURRENT "
                                 "DEVICE PRIORITY (100).\n"));
    finish(s.lazy); // runs once the section has ended
    FILESYS_completeop(s.urgent);
    FILESYS_completeop(s.equal);
    EXPECT_EQ(FILESYS_atomic([](int p, void*) -> std::intptr_t { return p; }, 0, 120, nullptr),
              120);
    EXPECT_EQ(FILESYS_atomic([](int, void*) -> std::intptr_t { return 1; }, 32, 1, nullptr), 0);
    EXPECT_TRUE(reports.contains("FILESYS_atomic - CALLED WITH ILLEGAL FILE DEVICE (32).\n"));
}

TEST_F(FileSysTest, CancellingPendingWork) {
    struct Seen {
        std::atomic<int> calls{0};
        std::atomic<std::int32_t> status{0};
    } seen;
    auto note = [](std::uint32_t, std::int32_t status, FileUserData userdata) {
        auto* s = reinterpret_cast<Seen*>(userdata);
        s->status = status;
        ++s->calls;
    };
    char buffer[16];
    std::int32_t file = 0;
    ASSERT_TRUE(bytewrite::WriteFile(dir / "f", {1, 2, 3}));
    ASSERT_EQ(OSFILE_open((dir.path() + "/f").c_str(), OSFILE_READONLY, &file), 1);
    std::uint32_t read, close;
    {
        DeviceHold hold(FILESYS_filedevice(file));
        read = FILESYS_queueread(file, 0, buffer, 3, 100, reinterpret_cast<FileUserData>(&seen));
        FILESYS_callbackop(read, note);
        close = FILESYS_queueclose(file, 100, 0);
        FILESYS_cancelop(read);
        EXPECT_EQ(seen.calls, 1); // at once, without running
        EXPECT_EQ(seen.status, FILEOP_CANCELLED);
        EXPECT_EQ(FILESYS_opstatus(read), FILEOP_CANCELLED);
        FILESYS_cancelop(close); // a close cannot be cancelled
        EXPECT_EQ(FILESYS_opstatus(close), FILEOP_PENDING);
    }
    EXPECT_EQ(FILESYS_waitop(read), FILEOP_CANCELLED);
    EXPECT_EQ(FILESYS_completeop(read), 0u);
    finish(close);
    EXPECT_EQ(seen.calls, 1);
}

TEST_F(FileSysTest, HandlesAndCompletion) {
    EXPECT_EQ(FILESYS_waitop(0), FILEOP_UNKNOWN);
    EXPECT_EQ(FILESYS_opstatus(0x12345), FILEOP_UNKNOWN);
    std::uint32_t h = FILESYS_queuemarker(0, 100, 42);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(FILESYS_getuserdata(h), 42u);
    EXPECT_EQ(FILESYS_waitop(h), FILEOP_DONE);
    // A callback attached to a finished operation runs at once.
    static std::atomic<int> calls;
    calls = 0;
    FILESYS_callbackop(h, [](std::uint32_t, std::int32_t status, FileUserData) {
        calls += status == FILEOP_DONE;
    });
    EXPECT_EQ(calls, 1);
    FILESYS_completeop(h);
    EXPECT_EQ(FILESYS_completeop(h), 0u);
    EXPECT_TRUE(reports.contains("FILESYS_completeop - OPERATION NOT FOUND IN COMPLETED LIST.\n"));
    FILESYS_callbackop(h, nullptr);
    EXPECT_TRUE(reports.contains("FILESYS_callbackop - can not specify a NULL callback.\n"));
    FILESYS_callbackop(h, [](std::uint32_t, std::int32_t, FileUserData) {});
    EXPECT_TRUE(reports.contains("FILESYS_callbackop - UNKNOWN FILEOP.\n"));
    // Serials advance, so a handle is not given out again at once.
    std::uint32_t next = FILESYS_queuemarker(0, 100, 0);
    EXPECT_EQ(next >> 5, (h >> 5) + 1);
    finish(next);
}

TEST_F(FileSysTest, FailuresCarryTheSystemError) {
    std::uint32_t h = FILESYS_queueopen((dir.path() + "/missing").c_str(), OSFILE_READONLY, 100, 0);
    EXPECT_EQ(FILESYS_waitop(h), FILEOP_FAILED);
    EXPECT_EQ(FILESYS_completeop(h), 0u);
    h = FILESYS_queueexists((dir.path() + "/missing").c_str(), 100, 0);
    EXPECT_EQ(FILESYS_waitop(h), FILEOP_DONE); // exists always succeeds
    EXPECT_EQ(FILESYS_completeop(h), 0u);
    h = FILESYS_queueread(-60, 0, nullptr, 4, 100, 0); // not an open file
    EXPECT_EQ(FILESYS_waitop(h), FILEOP_FAILED);
    FILESYS_completeop(h);
}

TEST_F(FileSysTest, CallbacksRunOnTheDeviceThreadAndMayQueueMore) {
    struct Chain {
        std::atomic<int> links{0};
        std::atomic<bool> device_thread{true};
        std::thread::id caller = std::this_thread::get_id();
    } chain;
    static FileOpCallback next;
    next = [](std::uint32_t h, std::int32_t, FileUserData userdata) {
        auto* c = reinterpret_cast<Chain*>(userdata);
        FILESYS_completeop(h);
        if (std::this_thread::get_id() == c->caller)
            c->device_thread = false;
        if (++c->links < 5)
            FILESYS_callbackop(FILESYS_queuemarker(0, 100, userdata), next);
    };
    {
        // Held, so that the first callback is attached before its marker runs.
        DeviceHold hold(0);
        FILESYS_callbackop(FILESYS_queuemarker(0, 100, reinterpret_cast<FileUserData>(&chain)),
                           next);
    }
    FILESYS_waituntil(
        0, [](void* c) { return static_cast<Chain*>(c)->links == 5; }, &chain);
    EXPECT_EQ(chain.links, 5);
    EXPECT_TRUE(chain.device_thread);
}

class SmallPool : public FileSystemTest {
    int opcount() const override { return 3; }
};

TEST_F(SmallPool, ExhaustedRecordsAreReported) {
    std::uint32_t h[4];
    {
        DeviceHold hold(0);
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(h[i] = FILESYS_queuemarker(0, 100, 0), 0u);
        EXPECT_EQ(FILESYS_queuemarker(0, 100, 0), 0u);
        EXPECT_TRUE(reports.contains("FILE_allocateop - NO FREE OPS LEFT TO ALLOCATE.\n"));
    }
    finish(h[0]);
    h[3] = FILESYS_queuemarker(0, 100, 0);
    EXPECT_NE(h[3], 0u);
    for (int i = 1; i < 4; ++i)
        finish(h[i]);
}

TEST_F(FileSysTest, WaitsOnTheMainThreadServiceTheCooperativeTasks) {
    // FILESYS_init made this thread the main thread.
    static std::atomic<int> runs;
    runs = 0;
    auto task = [](std::int32_t, std::int32_t) -> std::int32_t {
        ++runs;
        return 0;
    };
    SYNCTASK_add(task, -1, 0);
    std::uint32_t marker;
    {
        DeviceHold hold(0);
        marker = FILESYS_queuemarker(0, 100, 0);
        std::thread releaser([&] {
            while (runs < 3)
                std::this_thread::yield();
            hold.release();
        });
        EXPECT_EQ(FILESYS_waitop(marker), FILEOP_DONE); // returns only through the task
        releaser.join();
    }
    SYNCTASK_remove(task);
    EXPECT_GE(runs, 3);
    FILESYS_completeop(marker);
}

// A cancel runs the callback of a pending operation on the cancelling
// thread; a wait for that operation on another thread lasts until the
// callback has returned, so that the waiter may free what the callback uses.
TEST_F(FileSysTest, WaitOutlastsTheCallbackOfACancel) {
    struct Context {
        std::mutex lock;
        std::condition_variable changed;
        bool started = false;
        bool waited = false;
        std::atomic<bool> finished{false};
    } c;
    std::uint32_t h = 0;
    bool finished_when_waited = false;
    {
        DeviceHold hold(0); // keeps the marker pending, so the cancel runs its callback
        h = FILESYS_queuemarker(0, 100, reinterpret_cast<FileUserData>(&c));
        FILESYS_callbackop(h, [](std::uint32_t, std::int32_t, FileUserData userdata) {
            auto* c = reinterpret_cast<Context*>(userdata);
            std::unique_lock<std::mutex> lock(c->lock);
            c->started = true;
            c->changed.notify_all();
            // Leaves a wait that does not last the time to return early; the
            // bound only ends the test when the wait is right.
            c->changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return c->waited; });
            c->finished = true;
        });
        std::thread waiter([&] {
            {
                std::unique_lock<std::mutex> lock(c.lock);
                c.changed.wait(lock, [&] { return c.started; });
            }
            EXPECT_EQ(FILESYS_waitop(h), FILEOP_CANCELLED);
            finished_when_waited = c.finished;
            std::lock_guard<std::mutex> lock(c.lock);
            c.waited = true;
            c.changed.notify_all();
        });
        FILESYS_cancelop(h);
        waiter.join();
    }
    EXPECT_TRUE(finished_when_waited);
    FILESYS_completeop(h);
}

// Waits on several threads for operations whose callbacks run on the device
// thread, on cancelling threads or at once on the attaching thread; after
// each wait the waiter frees the callback's context.
TEST_F(FileSysTest, StressWaitsLastUntilCallbacksReturn) {
    struct Work {
        std::uint32_t handle = 0;
        bool selfcomplete = false;
        int spins = 0;
        std::atomic<int> stage{0}; // 1 in the callback, 2 returned
    };
    static const FileOpCallback callback = [](std::uint32_t h, std::int32_t, FileUserData u) {
        auto* w = reinterpret_cast<Work*>(u);
        w->stage = 1;
        for (int i = 0; i < w->spins; ++i)
            std::this_thread::yield();
        if (w->selfcomplete)
            FILESYS_completeop(h);
        w->stage = 2;
    };
    constexpr int kThreads = 4, kRounds = 300;
    std::atomic<std::uint32_t> published[kThreads] = {};
    std::atomic<bool> stop{false};
    std::atomic<int> early{0};
    std::thread canceller([&] {
        std::mt19937 random(7);
        while (!stop)
            if (std::uint32_t h = published[random() % kThreads].load())
                FILESYS_cancelop(h);
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            std::mt19937 random(1000 + t);
            for (int round = 0; round < kRounds; ++round) {
                auto* w = new Work;
                w->selfcomplete = random() % 2;
                w->spins = static_cast<int>(random() % 50);
                const int device = static_cast<int>(random() % 2);
                w->handle = FILESYS_queuemarker(device, static_cast<int>(random() % 200),
                                                reinterpret_cast<FileUserData>(w));
                ASSERT_NE(w->handle, 0u);
                published[t] = w->handle;
                FILESYS_callbackop(w->handle, callback);
                if (random() % 4 == 0)
                    FILESYS_cancelop(w->handle);
                FILESYS_waitop(w->handle);
                if (w->stage != 2)
                    ++early;
                published[t] = 0;
                if (!w->selfcomplete)
                    FILESYS_completeop(w->handle);
                delete w;
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    stop = true;
    canceller.join();
    EXPECT_EQ(early, 0);
}

// A fatal error inside a callback runs the exit functions, and with them the
// shutdown, on a device thread: it stops the other devices and returns, and
// a later shutdown elsewhere frees what is left.
TEST_F(FileSysTest, ShutdownFromADeviceCallbackReturns) {
    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        bool returned = false;
    } s;
    ASSERT_NE(FILESYS_queuemarker(1, 100, 0), 0u); // a second device running
    {
        DeviceHold hold(0); // the callback is attached before the marker runs
        const std::uint32_t h = FILESYS_queuemarker(0, 100, reinterpret_cast<FileUserData>(&s));
        FILESYS_callbackop(h, [](std::uint32_t, std::int32_t, FileUserData userdata) {
            FILESYS_shutdown();
            auto* s = reinterpret_cast<Shared*>(userdata);
            std::lock_guard<std::mutex> lock(s->lock);
            s->returned = true;
            s->changed.notify_all();
        });
    }
    std::unique_lock<std::mutex> lock(s.lock);
    if (!s.changed.wait_for(lock, std::chrono::seconds(20), [&] { return s.returned; })) {
        ADD_FAILURE() << "FILESYS_shutdown on a device thread never returned";
        std::fflush(nullptr);
        std::_Exit(1); // the device thread is stuck for good
    }
}

namespace {

// An exit function that waits for work of device 0, as the stream players'
// shut-down waits for their reads.
void waitForDeviceZero() {
    const std::uint32_t h = FILESYS_queuemarker(0, 100, 0);
    FILESYS_waitop(h);
    std::fputs("the exit function returned\n", stderr);
}

} // namespace

// A fatal error raised in a callback ends the program: an exit function that
// waits for that device waits neither for the thread that runs it (a
// callback on the device thread) nor for a device that needs the queue lock
// its thread holds (a callback attached to a finished record, called at once).
TEST(FileSysDeathTest, AFatalErrorInACallbackEndsTheProgram) {
    for (const bool finished : {false, true}) {
        SCOPED_TRACE(finished ? "attached to a finished record" : "run on the device thread");
        EXPECT_EXIT(
            {
                alarm(60); // a wait for itself ends here, failing the test
                ASSERT_TRUE(FILESYS_init(16, 0, 64));
                EXITFUNC_add(waitForDeviceZero);
                const FileOpCallback fatal = [](std::uint32_t, std::int32_t, FileUserData) {
                    DEBUG_fatal("FILE_test - fatal in a callback");
                };
                if (finished) {
                    const std::uint32_t h = FILESYS_queuemarker(0, 100, 0);
                    FILESYS_waitop(h);
                    FILESYS_callbackop(h, fatal);
                } else {
                    DeviceHold hold(0); // attached before the marker runs
                    FILESYS_callbackop(FILESYS_queuemarker(0, 100, 0), fatal);
                }
                for (;;)
                    THREAD_sleep(10);
            },
            testing::ExitedWithCode(1),
            "DEBUG_fatal - FILE_test - fatal in a callback\n.*the exit function returned");
    }
}

namespace {

// Two allocators that keep what each handed out; a block one of them frees
// that the other made is counted, not freed.
struct Allocator {
    std::vector<void*> live;
    int foreign = 0; // blocks given to the wrong free
};
Allocator s_first, s_later;

void* Allocate(Allocator& a, std::uint32_t size) noexcept {
    void* block = std::malloc(size ? size : 1);
    a.live.push_back(block);
    return block;
}
void Release(Allocator& a, void* block) {
    const auto it = std::find(a.live.begin(), a.live.end(), block);
    if (it == a.live.end()) {
        ++a.foreign;
        return;
    }
    a.live.erase(it);
    std::free(block);
}

} // namespace

// A layer above may install its allocator over a running file system (the
// file locator's start does): the system's block still goes back, at the
// shutdown, to the allocator that made it.
TEST(FileSysMemory, TheBlockGoesBackToTheAllocatorThatMadeIt) {
    s_first = s_later = Allocator();
    FILESYS_setmemfuncs(
        [](const char*, std::uint32_t size, std::uint32_t) { return Allocate(s_first, size); },
        [](void* block) { Release(s_first, block); });
    ASSERT_TRUE(FILESYS_init(16, 0, 64));
    ASSERT_FALSE(s_first.live.empty());
    FILESYS_setmemfuncs(
        [](const char*, std::uint32_t size, std::uint32_t) { return Allocate(s_later, size); },
        [](void* block) { Release(s_later, block); });
    FILESYS_shutdown();
    EXPECT_TRUE(s_first.live.empty()) << s_first.live.size() << " blocks never freed";
    EXPECT_EQ(0, s_later.foreign);
    // A system started again takes the allocator installed now.
    ASSERT_TRUE(FILESYS_init(16, 0, 64));
    EXPECT_FALSE(s_later.live.empty());
    FILESYS_shutdown();
    EXPECT_TRUE(s_later.live.empty());
    EXPECT_EQ(0, s_first.foreign + s_later.foreign);
    FILESYS_setmemfuncs(nullptr, nullptr);
    for (Allocator* a : {&s_first, &s_later})
        for (void* block : a->live)
            std::free(block);
}
