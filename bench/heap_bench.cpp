// Heap and pool allocation against malloc on the same mixed workloads: a
// table of slots where each step frees the slot's block or allocates one.
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include "cpu_clock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include <time.h>

namespace {

struct Step {
    std::uint32_t slot;
    std::int32_t size; // used when the slot is empty
};

// Mostly small blocks, some medium, a few large.
std::vector<Step> mixed(std::uint32_t slots, std::int32_t small, std::int32_t large, int steps) {
    std::mt19937 rng(2004);
    std::uniform_int_distribution<std::uint32_t> slot(0, slots - 1);
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<std::int32_t> s(8, small), m(small, 8 * small),
        l(8 * small, large);
    std::vector<Step> out(steps);
    for (Step& step : out) {
        const int k = kind(rng);
        step = {slot(rng), k < 70 ? s(rng) : k < 95 ? m(rng) : l(rng)};
    }
    return out;
}

const std::vector<Step>& heapwork() {
    static const std::vector<Step> work = mixed(1024, 64, 8192, 20000);
    return work;
}

const std::vector<Step>& poolwork() {
    static const std::vector<Step> work = mixed(256, 32, 1024, 20000);
    return work;
}

template <class Alloc, class Free>
void run(benchmark::State& state, const std::vector<Step>& work, std::uint32_t slots, Alloc alloc,
         Free release) {
    std::vector<void*> live(slots, nullptr);
    std::int64_t failed = 0;
    for (auto _ : state) {
        for (const Step& step : work) {
            void*& p = live[step.slot];
            if (p) {
                release(p);
                p = nullptr;
            } else {
                p = alloc(step.size);
                failed += !p;
                benchmark::DoNotOptimize(p);
            }
        }
        for (void*& p : live) {
            if (p)
                release(p);
            p = nullptr;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(work.size()));
    state.counters["failed"] = static_cast<double>(failed);
}

void setup() {
    static bool done = false;
    if (done)
        return;
    done = true;
    HEAP_setpassthrough(false);
    MEM_init();
    MEM_setuppools(0);
}

void BM_HeapMixed(benchmark::State& state) {
    setup();
    run(
        state, heapwork(), 1024, [](std::int32_t size) { return HEAP_alloc("bench", size, 0); },
        [](void* p) { HEAP_free(p); });
}
BENCHMARK(BM_HeapMixed);

void BM_MallocMixed(benchmark::State& state) {
    run(
        state, heapwork(), 1024, [](std::int32_t size) { return std::malloc(size); },
        [](void* p) { std::free(p); });
}
BENCHMARK(BM_MallocMixed);

// The network pool's own 409,600-byte heap carved out of heap 0.
void BM_PoolHeapMixed(benchmark::State& state) {
    setup();
    run(
        state, poolwork(), 256,
        [](std::int32_t size) { return MEM_alloc("bench", size, MP_NETWORK); },
        [](void* p) { MEM_delete(p); });
}
BENCHMARK(BM_PoolHeapMixed);

void BM_MallocPoolMixed(benchmark::State& state) {
    run(
        state, poolwork(), 256, [](std::int32_t size) { return std::malloc(size); },
        [](void* p) { std::free(p); });
}
BENCHMARK(BM_MallocPoolMixed);

// Bursts: 4,096 blocks of 16-256 bytes and four of 64 KB-1 MB, then freed in
// LIFO or random order; optionally on a heap left with 3,000 holes.
struct Burst {
    std::vector<std::int32_t> sizes;
    std::vector<std::uint32_t> order; // free order
};

Burst burst(bool random) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::int32_t> small(16, 256), big(64 * 1024, 1024 * 1024);
    Burst b;
    for (int i = 0; i < 4096; ++i)
        b.sizes.push_back(small(rng));
    for (int i = 1; i <= 4; ++i)
        b.sizes.insert(b.sizes.begin() + i * 800, big(rng));
    for (std::uint32_t i = 0; i < b.sizes.size(); ++i)
        b.order.push_back(static_cast<std::uint32_t>(b.sizes.size()) - 1 - i);
    if (random)
        std::shuffle(b.order.begin(), b.order.end(), rng);
    return b;
}

// Leaves 3,000 holes: allocates 6,000 small blocks and frees every other one.
// Returns the blocks it keeps, for the caller to free after its run.
std::vector<void*> fragment(void* (*alloc)(std::int32_t), void (*release)(void*)) {
    std::vector<void*> blocks, kept;
    for (int i = 0; i < 6000; ++i)
        blocks.push_back(alloc(24 + (i * 37) % 200));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i % 2 == 0)
            release(blocks[i]);
        else
            kept.push_back(blocks[i]);
    }
    return kept;
}

void runburst(benchmark::State& state, const Burst& b, void* (*alloc)(std::int32_t),
              void (*release)(void*)) {
    std::vector<void*> live(b.sizes.size());
    std::int64_t failed = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < b.sizes.size(); ++i) {
            live[i] = alloc(b.sizes[i]);
            failed += !live[i];
        }
        for (std::uint32_t i : b.order)
            release(live[i]);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(b.sizes.size()));
    state.counters["failed"] = static_cast<double>(failed);
}

void* heapalloc(std::int32_t size) noexcept {
    return HEAP_alloc("bench", size, 0);
}
void heapfree(void* p) {
    HEAP_free(p);
}
void* cmalloc(std::int32_t size) noexcept {
    return std::malloc(static_cast<std::size_t>(size));
}

// A burst on a clean heap or on one left with holes; the holes' blocks are
// freed after the run, so every case leaves the heap as it found it and the
// cases may run in any order.
void burstcase(benchmark::State& state, void* (*alloc)(std::int32_t), void (*release)(void*)) {
    std::vector<void*> kept;
    if (state.range(1))
        kept = fragment(alloc, release);
    runburst(state, burst(state.range(0)), alloc, release);
    for (void* p : kept)
        release(p);
}

// Arguments: random order (0/1), fragmented (0/1).
void BM_HeapBurst(benchmark::State& state) {
    setup();
    burstcase(state, heapalloc, heapfree);
}
BENCHMARK(BM_HeapBurst)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

void BM_MallocBurst(benchmark::State& state) {
    burstcase(state, cmalloc, std::free);
}
BENCHMARK(BM_MallocBurst)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

// The heap and malloc side by side on one burst: each iteration times one
// burst of each, back to back, in turns first, so that both meet the same
// load on a shared machine. Counters: the medians of the bursts' times and
// of their ratios. Arguments as above.
void BM_BurstSideBySide(benchmark::State& state) {
    setup();
    const Burst b = burst(state.range(0));
    std::vector<void*> heapkept, libkept;
    if (state.range(1)) {
        heapkept = fragment(heapalloc, heapfree);
        libkept = fragment(cmalloc, std::free);
    }
    std::vector<void*> live(b.sizes.size());
    std::vector<double> heap, lib, ratio;
    std::int64_t failed = 0;
    bool heapfirst = true;
    for (auto _ : state) {
        double t[2];
        for (int k = 0; k < 2; ++k) {
            const bool useheap = (k == 0) == heapfirst;
            auto* alloc = useheap ? heapalloc : cmalloc;
            auto* release = useheap ? heapfree : std::free;
            const double start = bench::ThreadNs();
            for (std::size_t i = 0; i < b.sizes.size(); ++i) {
                live[i] = alloc(b.sizes[i]);
                failed += !live[i];
            }
            for (std::uint32_t i : b.order)
                release(live[i]);
            t[useheap ? 0 : 1] = bench::ThreadNs() - start;
        }
        heapfirst = !heapfirst;
        heap.push_back(t[0]);
        lib.push_back(t[1]);
        ratio.push_back(t[1] > 0 ? t[0] / t[1] : 0);
    }
    for (void* p : heapkept)
        heapfree(p);
    for (void* p : libkept)
        std::free(p);
    state.counters["heap_us"] = bench::Median(heap) / 1000;
    state.counters["malloc_us"] = bench::Median(lib) / 1000;
    state.counters["ratio"] = bench::Median(ratio);
    state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(BM_BurstSideBySide)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

} // namespace

BENCHMARK_MAIN();
