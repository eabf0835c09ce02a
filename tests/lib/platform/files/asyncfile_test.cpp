/*
 * Checks background file requests from start to release, including callbacks, cancelling, the
 * limited pool of request blocks and waiting across devices. A load returns an id at once;
 * releasing it waits for the work, hands over the buffer and size, and retires the id. The fixture
 * starts a pool of four blocks over one patterned file, and tests that use up or resize the pool
 * rely on that number. Whole-file loads give a buffer the caller must free, while loads into a
 * caller's buffer give that same buffer back.
 */
#include "lib/platform/files/asyncfile.h"

#include "bytewrite/bytewrite.h"
#include "lib/platform/files/bigfile.h"
#include "lib/platform/files/file.h"
#include "lib/platform/files/osfile.h"

#include "fs_fixture.h"
#include "vivwrite/archive_writer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using bytewrite::WriteFile;
using Bytes = std::vector<std::uint8_t>;

namespace {

class AsyncFileTest : public FileSystemTest {
protected:
    void SetUp() override {
        FileSystemTest::SetUp();
        ASYNCFILE_init(4, 0);
        data.resize(50000);
        // The values wrap at 256: the file begins 5, 18, 31, and byte 20 is 265 - 256 = 9.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(i * 13 + 5);
        // The file is written as Data.bin but opened as data.BIN, so every load also depends on
        // the lookup ignoring case.
        ASSERT_TRUE(WriteFile(dir / "Data.bin", data));
        path = dir.path() + "/data.BIN";
    }
    void TearDown() override {
        // Requests are shut down before the file system they run on.
        ASYNCFILE_shutdown();
        FileSystemTest::TearDown();
    }

    Bytes data;
    std::string path;
};

// Atomic, so the count holds whichever thread makes the callback. Globals outlive a test, so each
// user resets the count first.
std::atomic<int> g_calls;
std::atomic<std::uint32_t> g_last;
void count_call(std::uint32_t request) {
    ++g_calls;
    g_last = request;
}

} // namespace

TEST_F(AsyncFileTest, LoadsAWholeFileInTheBackground) {
    g_calls = 0;
    const std::uint32_t id = ASYNCFILE_load(path.c_str(), 0);
    ASSERT_NE(id, 0u);
    // The low byte of an id is the block's index, and the bits above it are a serial number that
    // rises by one per request. That keeps an old id from matching a block that has been used
    // again.
    EXPECT_EQ(id & 0xff, 0u); // first block
    ASYNCFILE_setcallback(id, count_call);
    void* buffer = nullptr;
    std::uint32_t bytes = 0;
    EXPECT_EQ(ASYNCFILE_release(id, &buffer, &bytes), 1);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(bytes, 50000u);
    EXPECT_EQ(std::memcmp(buffer, data.data(), bytes), 0);
    FILESYS_free(buffer);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_last, id);
    // Released and freed: the id is no longer known, and nothing is reported.
    EXPECT_EQ(ASYNCFILE_release(id, &buffer, &bytes), -1);
    EXPECT_EQ(ASYNCFILE_isdone(id), -1);
    EXPECT_TRUE(reports.texts().empty());
    const std::uint32_t next = ASYNCFILE_load(path.c_str(), 0);
    EXPECT_NE(next, id);
    EXPECT_EQ(next >> 8, (id >> 8) + 1);
    ASYNCFILE_release(next, &buffer, &bytes);
    FILESYS_free(buffer);
}

TEST_F(AsyncFileTest, LoadsIntoACallersBufferAndReadsOpenFiles) {
    Bytes into(60000, 0);
    std::uint32_t id = ASYNCFILE_loadat(path.c_str(), into.data(), 20000);
    void* buffer = nullptr;
    std::uint32_t bytes = 0;
    ASSERT_EQ(ASYNCFILE_release(id, &buffer, &bytes), 1);
    EXPECT_EQ(buffer, into.data());
    EXPECT_EQ(bytes, 20000u);
    // The limit was 20000, so this byte must keep its initial zero. The file holds 165 at that
    // place, so a read past the limit would show.
    EXPECT_EQ(into[20000], 0);
    id = ASYNCFILE_loadat(path.c_str(), into.data(), 0); // no limit
    ASSERT_EQ(ASYNCFILE_release(id, &buffer, &bytes), 1);
    EXPECT_EQ(bytes, 50000u);
    EXPECT_EQ(0, std::memcmp(into.data(), data.data(), 50000));

    std::int32_t file = 0;
    ASSERT_TRUE(FILE_open(path.c_str(), OSFILE_READONLY, 100, &file));
    // Only 1000 bytes lie between offset 49000 and the end of the file, so the request for 5000
    // comes back short.
    id = ASYNCFILE_read(file, 49000, into.data(), 5000);
    ASSERT_EQ(ASYNCFILE_release(id, &buffer, &bytes), 1);
    EXPECT_EQ(bytes, 1000u);
    EXPECT_EQ(into[0], data[49000]);
    EXPECT_TRUE(FILE_close(file, 100)); // left open by the request
}

TEST_F(AsyncFileTest, MissingFilesAndCallbacksOnFinishedRequests) {
    g_calls = 0;
    const std::uint32_t id = ASYNCFILE_load((dir.path() + "/none").c_str(), 0);
    ASSERT_NE(id, 0u);
    // Polls for completion instead of releasing, because a release would retire the id that the
    // callback calls below still need.
    FILESYS_waituntil(
        0, [](void* r) { return ASYNCFILE_isdone(*static_cast<std::uint32_t*>(r)) == 1; },
        const_cast<std::uint32_t*>(&id));
    ASYNCFILE_setcallback(id, count_call); // already finished: called at once
    EXPECT_EQ(g_calls, 1);
    ASYNCFILE_setcallback(id, count_call);
    EXPECT_TRUE(reports.contains("ASYNCFILE_setcallback - callback already installed\n"));
    // Starts from values that are neither null nor zero, to show that releasing a failed load
    // overwrites both. The result is still 1, so a caller recognises a missing file by the null
    // buffer.
    void* buffer = reinterpret_cast<void*>(1);
    std::uint32_t bytes = 9;
    EXPECT_EQ(ASYNCFILE_release(id, &buffer, &bytes), 1);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(bytes, 0u);
    ASYNCFILE_setcallback(id, count_call);
    EXPECT_TRUE(reports.contains("ASYNCFILE_setcallback - unknown request handle\n"));
}

TEST_F(AsyncFileTest, CancelledRequestsFreeTheirBlocks) {
    std::uint32_t ids[4];
    // Ten rounds put 40 loads through four blocks, so a block lost by a cancel would make a later
    // load return 0.
    for (int round = 0; round < 10; ++round) {
        for (std::uint32_t& id : ids) {
            id = ASYNCFILE_load(path.c_str(), 0);
            ASSERT_NE(id, 0u);
        }
        EXPECT_EQ(ASYNCFILE_load(path.c_str(), 0), 0u);
        EXPECT_TRUE(reports.contains("ASYNCFILE_load - out of async request blocks\n"));
        for (std::uint32_t id : ids)
            ASYNCFILE_cancel(id);
        void* buffer = nullptr;
        std::uint32_t bytes = 0;
        // A cancelled id is unknown to its owner at once, even if the work behind it is still
        // running.
        EXPECT_EQ(ASYNCFILE_release(ids[0], &buffer, &bytes), -1);
        // Every block comes back once the cancelled work has drained.
        FILESYS_waituntil(
            0,
            [](void* p) {
                for (int i = 0; i < 4; ++i)
                    if (ASYNCFILE_isdone(static_cast<std::uint32_t*>(p)[i]) != -1)
                        return false;
                return true;
            },
            ids);
    }
    for (std::uint32_t& id : ids)
        EXPECT_NE(id = ASYNCFILE_load(path.c_str(), 0), 0u);
    for (std::uint32_t id : ids)
        ASYNCFILE_cancel(id);
}

TEST_F(AsyncFileTest, PoolLimits) {
    // The fixture's pool exists already, so this call is refused and must be shut down before
    // another size can be tried.
    ASYNCFILE_init(8, 0);
    EXPECT_TRUE(reports.contains("ASYNCFILE_init - already initialized\n"));
    ASYNCFILE_shutdown();
    ASYNCFILE_init(257, 0);
    EXPECT_TRUE(reports.contains("ASYNCFILE_init - too many async requests specified (max 256)\n"));
    // The rejected size leaves no pool at all, so loads fail.
    EXPECT_EQ(ASYNCFILE_load(path.c_str(), 0), 0u);
    // The largest size allowed, since indexes 0 to 255 just fill the low byte of an id. It also
    // leaves a pool for TearDown to shut down.
    ASYNCFILE_init(256, 0);
}

// A member of an archive opened by an absolute path opens on one device and
// reads on the archive's; a release on a worker thread follows both and
// returns the data.
TEST_F(AsyncFileTest, ReleaseOnAWorkerThreadFollowsAMemberAcrossDevices) {
    const std::string archive = dir.path() + "/members.viv";
    ASSERT_TRUE(vivwrite::ArchiveWriter().add("big.dat", data).write(archive));
    std::int32_t big = 0;
    ASSERT_TRUE(FILE_openbigfile(archive.c_str(), 0, 100, &big));
    const int device = FILESYS_pathdevice(archive.c_str());
    // If both paths gave the same device, the test would pass without a request ever changing
    // devices.
    ASSERT_NE(device, FILESYS_pathdevice((archive + "|big.dat").c_str()));

    // The lock guards the flags and the result. The worker fills buffer and bytes without it, so
    // those are read only after the join.
    struct Release {
        std::mutex lock;
        std::condition_variable changed;
        bool started = false, done = false;
        int result = 0;
        void* buffer = nullptr;
        std::uint32_t bytes = 0;
    } r;
    std::thread worker;
    {
        // The archive's device is held: the request is still in flight when
        // the release starts.
        DeviceHold hold(device);
        const std::uint32_t id = ASYNCFILE_load((archive + "|big.dat").c_str(), 0);
        ASSERT_NE(id, 0u);
        // The id is captured by value because it goes out of scope with this block, while the
        // worker may still be using it.
        worker = std::thread([&, id] {
            {
                std::lock_guard<std::mutex> lock(r.lock);
                r.started = true;
                r.changed.notify_all();
            }
            // Called without the lock, so the main thread can keep waiting on the condition while
            // the release blocks.
            const int result = ASYNCFILE_release(id, &r.buffer, &r.bytes);
            std::lock_guard<std::mutex> lock(r.lock);
            r.result = result;
            r.done = true;
            r.changed.notify_all();
        });
        std::unique_lock<std::mutex> lock(r.lock);
        r.changed.wait(lock, [&] { return r.started; });
        // Lets the release reach its wait before the hold ends.
        r.changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return r.done; });
    }
    {
        std::unique_lock<std::mutex> lock(r.lock);
        if (!r.changed.wait_for(lock, std::chrono::seconds(20), [&] { return r.done; })) {
            ADD_FAILURE() << "ASYNCFILE_release never returned";
            // Wakes a release that waits on the wrong device, so the test ends.
            while (!r.done) {
                // The worker needs this lock to set done, so it is let go while the marker runs.
                lock.unlock();
                const std::uint32_t h = FILESYS_queuemarker(0, 100, 0);
                FILESYS_waitop(h);
                FILESYS_completeop(h);
                lock.lock();
            }
        }
    }
    worker.join();
    EXPECT_EQ(r.result, 1);
    ASSERT_EQ(r.bytes, data.size());
    EXPECT_EQ(std::memcmp(r.buffer, data.data(), r.bytes), 0);
    FILESYS_free(r.buffer);
    EXPECT_TRUE(FILE_closebigfile(big, 100));
}
