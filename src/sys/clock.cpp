#include "sys/clock.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sched.h>
#include <time.h>

namespace sys {

namespace {

class RealClock final : public TimeSource {
public:
    std::int64_t now_ns() override {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    void sleep_until_ns(std::int64_t deadline) override {
        timespec ts{time_t(deadline / 1000000000), long(deadline % 1000000000)};
        // Absolute deadlines: an interrupted sleep resumes without drifting.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
    }
    void yield() override { sched_yield(); }
    bool pace_until_ns(std::int64_t deadline) override {
        // steady_clock is CLOCK_MONOTONIC, the clock of the deadline.
        const std::chrono::steady_clock::time_point at{std::chrono::nanoseconds(deadline)};
        Pacers& p = pacers();
        std::unique_lock<std::mutex> lock(p.m);
        const std::uint64_t wakes = p.wakes;
        return !p.woken.wait_until(lock, at, [&] { return p.wakes != wakes; });
    }
    void wake_paced() override {
        Pacers& p = pacers();
        {
            std::lock_guard<std::mutex> lock(p.m);
            ++p.wakes;
        }
        p.woken.notify_all();
    }

private:
    struct Pacers {
        std::mutex m;
        std::condition_variable woken;
        std::uint64_t wakes = 0; // wake_paced calls
    };
    // Never destroyed, as the clock is not.
    static Pacers& pacers() {
        static Pacers* p = new Pacers;
        return *p;
    }
};

// Never destroyed: a detached thread that ends while the process exits still
// tells the clock, which must not be torn down under it.
union RealHolder {
    RealClock clock;
    constexpr RealHolder() : clock() {}
    ~RealHolder() {}
};
constinit RealHolder g_real;
std::atomic<TimeSource*> g_source{&g_real.clock};

} // namespace

TimeSource& time_source() {
    return *g_source.load(std::memory_order_acquire);
}

TimeSource* set_time_source(TimeSource* source) {
    TimeSource* previous =
        g_source.exchange(source ? source : &g_real.clock, std::memory_order_acq_rel);
    // Its pacers go on by the clock in use now.
    previous->wake_paced();
    return previous;
}

SteppedClock::SteppedClock(std::int64_t start_ns) : now_(start_ns) {}

std::int64_t SteppedClock::now_ns() {
    return now_.load(std::memory_order_acquire);
}

// Nobody's sleep moves time: how often a loop sleeps waiting for another
// thread differs from run to run. The sleep lasts real time, a millisecond
// at most, so that the thread waited for runs.
void SteppedClock::sleep_until_ns(std::int64_t deadline) {
    const std::int64_t wait = deadline - now_ns();
    if (wait > 0)
        g_real.clock.sleep_until_ns(g_real.clock.now_ns() + (wait < 1000000 ? wait : 1000000));
}

void SteppedClock::yield() {
    g_real.clock.yield();
}

// Held until the owner steps time to the deadline: a pacer that slept real
// time instead would wake a thousand times a second for nothing.
bool SteppedClock::pace_until_ns(std::int64_t deadline) {
    std::unique_lock<std::mutex> lock(m_);
    const std::uint64_t wakes = wakes_;
    moved_.wait(lock,
                [&] { return now_ns() >= deadline || wakes_ != wakes || &time_source() != this; });
    return now_ns() >= deadline;
}

void SteppedClock::wake_paced() {
    {
        std::lock_guard<std::mutex> lock(m_);
        ++wakes_;
    }
    moved_.notify_all();
}

void SteppedClock::advance_to_ns(std::int64_t t) {
    {
        // Under the pacers' lock, so that none misses the step.
        std::lock_guard<std::mutex> lock(m_);
        std::int64_t now = now_.load(std::memory_order_acquire);
        while (t > now && !now_.compare_exchange_weak(now, t, std::memory_order_acq_rel)) {
        }
    }
    moved_.notify_all();
}

void sleep_ms(std::uint32_t ms) {
    TimeSource& ts = time_source();
    if (ms == 0)
        ts.yield();
    else
        ts.sleep_until_ns(ts.now_ns() + std::int64_t(ms) * 1000000);
}

void yield() {
    time_source().yield();
}

} // namespace sys
