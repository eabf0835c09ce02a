/*
 * Keeps a tick count in one of three ways: a thread that sleeps from deadline to deadline and
 * counts, a stepped count that TIMER_wait itself advances, or a threadless count worked out from
 * the time source. TIMER_init starts the chosen way and TIMER_shutdown ends it. The thread and its
 * controller share atomics: g_running asks the loop to go on, g_alive tells that it has not
 * finished. The sync clock moves along with the count but keeps its value over a restart.
 */
#include "lib/platform/threads/timer.h"

#include "lib/platform/core/exitfunc.h"
#include "lib/platform/core/print.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/thread.h"
#include "sys/clock.h"
#include "sys/thread.h"

#include <atomic>

namespace {

std::atomic<std::int32_t> g_frequency{0};
std::atomic<std::int32_t> g_count{0};
std::atomic<std::int32_t> g_syncclock{0};
// Holds the frequency while the thread should run; zero ends its loop.
std::atomic<std::int32_t> g_running{0};
std::atomic<bool> g_alive{false};
TimerPace g_pace{};
std::uint32_t g_deadline = 0; // millisecond-clock time the thread sleeps to
THREAD g_thread{};
// Read off the time source instead of counted by a thread: stepped (waits
// pass their own ticks) or threadless (waits sleep to the tick's time).
bool g_stepped = false;
bool g_threadless = false;
std::int64_t g_stepbase = 0; // the time source's nanoseconds at TIMER_init
std::int32_t g_syncbase = 0; // the sync clock's value then
std::int32_t g_waited = 0;   // ticks passed by TIMER_wait since then

// Elapsed time in whole ticks plus the ticks waited: 250 ms at 120 Hz with 5 waited gives 30 + 5 =
// 35. Zero while stopped.
std::int32_t steppedcount() {
    const std::int64_t f = g_frequency.load();
    return f ? std::int32_t((sys::now_ns() - g_stepbase) * f / 1000000000) + g_waited : 0;
}

void timerthread() {
    sys::current_thread_set_name("hockey-timer");
    g_alive.store(true);
    while (g_running.load(std::memory_order_acquire)) {
        sys::TimeSource& clock = sys::time_source();
        // The signed 32-bit difference carries the deadline over a wrap of the millisecond clock:
        // low bits 0xFFFFFFFE and deadline 3 give 5 ms ahead.
        std::int64_t ms = clock.now_ns() / 1000000;
        // The deadline on the monotonic clock, on a whole millisecond.
        ms += std::int32_t(g_deadline - std::uint32_t(ms));
        clock.sleep_until_ns(ms * 1000000);
        // Asked again after the sleep, so a shutdown in the meantime adds no tick.
        if (!g_running.load(std::memory_order_acquire))
            break;
        g_count.fetch_add(1, std::memory_order_release);
        g_syncclock.fetch_add(1, std::memory_order_release);
        std::uint32_t after = sys::now_ms();
        g_deadline = after + TIMER_pace(g_pace, after);
    }
    // Cleared before g_alive: once g_alive is false a new TIMER_init may store its frequency,
    // which this must not overwrite.
    g_frequency.store(0);
    g_alive.store(false, std::memory_order_release);
}

} // namespace

// At 120 Hz the period is 546133, or 8 and 21845/65536 ms, so the target advances by 8, 8, 8 and
// then 9 ms.
std::int32_t TIMER_pace(TimerPace& pace, std::uint32_t now) {
    pace.fraction += pace.period;
    pace.target += pace.fraction >> 16;
    pace.fraction &= 0xFFFF;
    // One millisecond short of the target: target 1008 at time 1000 gives 7. When late but within
    // a second the target stays, and ticks come 1 ms apart until it is caught up.
    std::int32_t delay = std::int32_t(pace.target - now) - 1;
    if (delay < 1) {
        if (delay < -1000)
            pace.target = now + 1;
        delay = 1;
    }
    return delay;
}

void TIMER_setstepped(bool stepped) {
    // Shut down under the old mode, since the flag decides whether TIMER_shutdown has a thread to
    // stop.
    TIMER_shutdown();
    g_stepped = stepped;
}

void TIMER_setthreadless(bool threadless) {
    TIMER_shutdown();
    g_threadless = threadless;
}

std::int32_t TIMER_init(std::int32_t frequency) {
    if (g_stepped || g_threadless) {
        // Adds the ticks so far to g_syncbase before the time base moves.
        TIMER_shutdown();
        const std::int32_t f = frequency >= 1 && frequency <= 1000 ? frequency : 100;
        g_stepbase = sys::now_ns();
        g_waited = 0;
        g_frequency.store(f);
        return f;
    }
    // Tries again when the thread delivers no tick within 5 * f milliseconds, 600 at 120 Hz. A
    // failed thread creation returns 0 without another try.
    for (int attempt = 0; attempt < 5; ++attempt) {
        TIMER_shutdown();
        std::int32_t f = frequency;
        if (f == 0)
            f = 100;
        if (f < 1 || f > 10000) {
            REPORT_error("TIMER_init - BAD TIMER FREQUENCY SPECIFIED %d\n", f);
            f = 100;
        }
        g_pace.period = (1000u << 16) / std::uint32_t(f);
        g_pace.fraction = 0;
        g_count.store(0);
        if (f > 1000) {
            REPORT_error("TIMER_init - MULTIMEDIA TIMER CANNOT SUPPORT THIS FREQUENCY.\n");
            return 0;
        }
        // The first deadline is computed before the thread runs, as the first
        // arming of the one-shot was.
        std::uint32_t now = sys::now_ms();
        g_pace.target = now;
        g_deadline = now + TIMER_pace(g_pace, now);
        // Set before the thread exists, or its loop would end at once.
        g_running.store(f, std::memory_order_release);
        g_thread = THREAD{};
        if (!THREAD_create(&g_thread, timerthread, nullptr, 0, 2)) {
            g_running.store(0);
            REPORT_error("TIMER_init - FAILED TO CREATE TIMER THREAD.\n");
            return 0;
        }
        EXITFUNC_add(TIMER_shutdown);
        g_frequency.store(f);
        std::uint32_t start = sys::now_ms();
        while (g_count.load(std::memory_order_acquire) == 0 &&
               sys::now_ms() - start < std::uint32_t(5 * f))
            THREAD_sleep(1);
        // This zeroes g_frequency, which sends the loop into its next attempt.
        if (g_count.load(std::memory_order_acquire) == 0)
            TIMER_shutdown();
        if (g_frequency.load() != 0)
            return g_frequency.load();
    }
    REPORT_error("TIMER_init - FAILED TO INITIALIZE WINDOWS MULTIMEDIA TIMER, TRY RE-RUNNING.\n");
    return 0;
}

std::int32_t TIMER_getcount() {
    if (g_stepped || g_threadless)
        return steppedcount();
    return g_count.load(std::memory_order_acquire);
}

std::int32_t TIMER_getfrequency() {
    return g_frequency.load();
}

std::int32_t TIMER_getsyncclock() {
    if (g_stepped || g_threadless)
        return g_syncbase + steppedcount();
    return g_syncclock.load(std::memory_order_acquire);
}

void TIMER_wait(std::int32_t ticks) {
    std::int32_t start = TIMER_getcount();
    // Stepped: the wait itself passes the ticks, one at a time.
    if (g_stepped && g_frequency.load() > 0) {
        while (TIMER_getcount() - start < ticks) {
            SYNCTASK_service(0);
            ++g_waited;
        }
        return;
    }
    if (g_threadless && g_frequency.load() > 0) {
        const std::int64_t f = g_frequency.load();
        while (TIMER_getcount() - start < ticks) {
            SYNCTASK_service(0);
            // To the next tick's time, not a spin: nothing else moves the count.
            const std::int64_t next = TIMER_getcount() - g_waited + 1;
            // Rounded up, or the sleep would end just before the tick: at 120 Hz tick 1 is at
            // 8333334 ns, while 8333333 ns still counts as 0.
            sys::time_source().sleep_until_ns(g_stepbase + (next * 1000000000 + f - 1) / f);
        }
        return;
    }
    while (TIMER_getcount() - start < ticks) {
        SYNCTASK_service(0);
        THREAD_sleep(0);
    }
}

void TIMER_shutdown() {
    if (g_stepped || g_threadless) {
        // A second shutdown finds the frequency zero and adds nothing.
        if (g_frequency.load())
            g_syncbase += steppedcount();
        g_frequency.store(0);
        return;
    }
    if (g_running.load()) {
        g_frequency.store(0);
        g_running.store(0, std::memory_order_release);
        while (g_alive.load(std::memory_order_acquire))
            THREAD_sleep(1);
    }
    if (g_thread.handle) {
        // Zero ticks means no limit, so the thread has exited before its handle is closed.
        THREAD_waitexit(&g_thread, 0);
        THREAD_close(&g_thread);
    }
    g_pace.fraction = 0;
}
