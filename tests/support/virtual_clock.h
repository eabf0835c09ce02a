// A discrete-event clock for tests. Time stands still while any thread that
// takes part is running; when all of them sleep, it jumps to the earliest
// deadline. The thread that built the clock (the test, "the driver") and
// every thread started through sys::thread_start while it is installed take
// part. On equal deadlines the other threads wake before the driver, so when
// the driver's sleep returns everything due by then has been done.
// A yield sleeps until time next moves (1 ms when nothing else is due).
#pragma once

#include "sys/clock.h"

#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>

class VirtualClock final : public sys::TimeSource {
public:
    // Starts at start_ms and installs itself; the destructor restores the real clock.
    explicit VirtualClock(std::int64_t start_ms = 1000000);
    ~VirtualClock() override;

    std::int64_t now_ns() override;
    void sleep_until_ns(std::int64_t deadline) override;
    void yield() override;
    void thread_started() override;
    void thread_ended() override;

    // The driver's sleeps.
    void advance_ms(std::int64_t ms);
    // Moves time without waking anyone at the steps in between (a jump of the system clock).
    void jump_ms(std::int64_t ms);

private:
    struct Sleeper {
        std::int64_t deadline; // -1 for a yield
        std::uint64_t epoch;   // time's epoch when a yield began
        bool driver;
        bool released = false;
    };
    void sleep(std::unique_lock<std::mutex>& lock, std::int64_t deadline);
    void schedule();

    std::mutex m_;
    std::condition_variable cv_;
    std::int64_t now_;
    std::uint64_t epoch_ = 0;
    int participants_ = 1;
    std::list<Sleeper*> sleepers_;
    std::thread::id driver_;
    sys::TimeSource* previous_;
};
