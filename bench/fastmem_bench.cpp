// FASTMEM_copy and FASTMEM_set per variant against the C library.
#include "lib/platform/core/cpu.h"
#include "lib/platform/memory/fastmem.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

void use_variant(FastmemVariant v) {
    CpuFlags f{};
    f.mmx = v == FASTMEM_MMX;
    f.sse = v == FASTMEM_SSE;
    f.movnt = v == FASTMEM_MOVNT;
    CPU_setflags(f);
}

// Argument 0: variant (-1 the C library); argument 1: bytes.
void BM_copy(benchmark::State& state) {
    auto n = static_cast<std::size_t>(state.range(1));
    std::vector<unsigned char> src(n + 64, 1), dst(n + 64);
    int v = static_cast<int>(state.range(0));
    if (v >= 0)
        use_variant(static_cast<FastmemVariant>(v));
    for (auto _ : state) {
        if (v < 0)
            std::memcpy(dst.data() + 1, src.data() + 3, n);
        else
            FASTMEM_copy(dst.data() + 1, src.data() + 3, n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void BM_set(benchmark::State& state) {
    auto n = static_cast<std::size_t>(state.range(1));
    std::vector<unsigned char> dst(n + 64);
    int v = static_cast<int>(state.range(0));
    if (v >= 0)
        use_variant(static_cast<FastmemVariant>(v));
    for (auto _ : state) {
        if (v < 0)
            std::memset(dst.data() + 1, 0x5A, n);
        else
            FASTMEM_set(dst.data() + 1, 0x5A5A5A5A, n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int v : {-1, int{FASTMEM_PLAIN}, int{FASTMEM_SSE}, int{FASTMEM_MOVNT}})
        for (int n : {64, 4096, 256 << 10, 16 << 20})
            b->Args({v, n});
}

// Copies at the sizes where short-copy and cache effects change, the C
// library next to the variant this processor picks.
void copy_sizes(benchmark::internal::Benchmark* b) {
    CPU_detect();
    for (int n : {3,   7,   15,   24,   48,   100,      200,       257,     300,     384,
                  512, 700, 1000, 1536, 4096, 32 << 10, 256 << 10, 2 << 20, 6 << 20, 16 << 20})
        for (int v : {-1, int{FASTMEM_variant(FASTMEM_COPY, CPU_flags())}})
            b->Args({v, n});
}

} // namespace

BENCHMARK(BM_copy)->Apply(sizes);
BENCHMARK(BM_copy)->Name("BM_copy_by_size")->Apply(copy_sizes);
BENCHMARK(BM_set)->Apply(sizes);
BENCHMARK_MAIN();
