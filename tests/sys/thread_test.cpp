#include "sys/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

namespace {

void nothing(void*) {}

// Once a thread reads as exited it touches its record no more: releasing the
// handle then frees the record at once, so whoever frees what the thread used
// right after the check is safe. Many rounds, as the gap is short.
TEST(SysThread, ExitedOnlyAfterTheThreadLetGoOfItsRecord) {
    const long before = sys::thread_records();
    int early = 0;
    for (int round = 0; round < 2000; ++round) {
        sys::Thread* t = sys::thread_start(nothing, nullptr, 0, false);
        ASSERT_NE(t, nullptr);
        while (!sys::thread_exited(t)) {
        }
        sys::thread_release(t);
        early += sys::thread_records() != before;
        while (sys::thread_records() != before) {
        }
    }
    EXPECT_EQ(early, 0);
}

std::string OwnName() {
    std::ifstream in("/proc/thread-self/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// The system refuses names over 15 bytes; ours are cut there instead.
TEST(SysThread, NamesTheCallingThreadCuttingALongNameToFifteenBytes) {
    struct Case {
        const char* given;
        const char* kept;
    };
    static const Case kCases[] = {
        {"hockey-sound", "hockey-sound"},
        {"hockey-instance", "hockey-instance"},
        {"hockey-a-much-longer-name", "hockey-a-much-l"},
    };
    for (const Case& c : kCases) {
        std::string seen;
        std::thread worker([&] {
            sys::current_thread_set_name(c.given);
            seen = OwnName();
        });
        worker.join();
        EXPECT_EQ(seen, c.kept) << c.given;
    }
}

TEST(SysThread, AnAdoptedThreadNeverReadsAsExited) {
    sys::Thread* self = sys::thread_adopt_current();
    EXPECT_FALSE(sys::thread_exited(self));
    sys::thread_release(self);
}

} // namespace
