/*
 * Counts online processors, and reads and sleeps on one monotonic nanosecond clock, so a
 * perf_counter() value plus an offset can go straight to perf_sleep_until().
 */
#include "sys/processor.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

namespace sys {

int processor_count() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

std::int64_t perf_counter() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

void perf_sleep_until(std::int64_t counter) {
    timespec ts{};
    ts.tv_sec = counter / 1000000000;
    ts.tv_nsec = counter % 1000000000;
    // The deadline is absolute, so restarting after a signal does not lengthen the sleep.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

} // namespace sys
