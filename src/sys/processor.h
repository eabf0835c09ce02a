// What processor detection asks of the system: the processor count and the
// performance counter that the time-stamp counter is measured against.
#pragma once

#include <cstdint>

namespace sys {

// Processors online, at least 1.
int processor_count();
// The real monotonic clock in ticks of perf_frequency() per second. Not the
// replaceable time source: it is paired with the time-stamp counter.
std::int64_t perf_counter();
inline constexpr std::int64_t perf_frequency() {
    return 1000000000;
}
// Sleeps until perf_counter() reaches counter.
void perf_sleep_until(std::int64_t counter);

} // namespace sys
