// The lock of a heap that threads share: one atomic word, so that taking and
// leaving it when no other thread holds it (nearly always) costs one atomic
// exchange each way instead of a recursive mutex's bookkeeping. A thread that
// finds it held spins briefly, then sleeps on the word. Not recursive: the
// heap never takes its own lock twice.
#pragma once

#include <atomic>
#include <cstdint>

#if defined(__GLIBC__)
#include <sys/single_threaded.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class HeapLock {
public:
    void lock() {
        std::uint32_t expected = kFree;
        if (state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire))
            return;
        for (int i = 0; i < kSpins; ++i) {
#if defined(__SSE2__)
            _mm_pause();
#endif
            expected = kFree;
            if (state_.load(std::memory_order_relaxed) == kFree &&
                state_.compare_exchange_weak(expected, kHeld, std::memory_order_acquire))
                return;
        }
        // From here on the word says that someone may sleep on it, so the
        // holder wakes one sleeper when it leaves.
        while (state_.exchange(kContended, std::memory_order_acquire) != kFree)
            state_.wait(kContended, std::memory_order_relaxed);
    }
    void unlock() {
        if (state_.exchange(kFree, std::memory_order_release) == kContended)
            state_.notify_one();
    }

private:
    static constexpr std::uint32_t kFree = 0;
    static constexpr std::uint32_t kHeld = 1;
    static constexpr std::uint32_t kContended = 2; // held, and a thread may sleep on it
    static constexpr int kSpins = 100;
    std::atomic<std::uint32_t> state_{kFree};
};

// True while the process has one thread, when the C library can tell (it
// clears this when the first other thread is created, before that thread
// runs). Then no lock has anybody to exclude, and taking it only costs the
// two atomic exchanges, which also wait for every pending store: the C
// library's allocator skips its own lock the same way.
inline bool HEAP_onethread() {
#if defined(__GLIBC__)
    return __libc_single_threaded != 0;
#else
    return false;
#endif
}
