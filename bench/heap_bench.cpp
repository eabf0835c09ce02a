// Heap and pool allocation against malloc on the same mixed workloads: a
// table of slots where each step frees the slot's block or allocates one.
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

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

} // namespace

BENCHMARK_MAIN();
