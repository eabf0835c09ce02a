// Processor time for the side-by-side benchmarks: a shared machine's load
// stretches wall time, not the time a thread or the process spends running.
#pragma once

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <vector>

namespace bench {

inline double CpuNs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}
inline double ThreadNs() {
    return CpuNs(CLOCK_THREAD_CPUTIME_ID);
}
inline double ProcessNs() {
    return CpuNs(CLOCK_PROCESS_CPUTIME_ID);
}

inline double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

} // namespace bench
