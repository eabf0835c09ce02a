// FASTMEM_copy and FASTMEM_set per variant against the C library.
//
// Every case copies between the same two buffers (page-aligned, one span
// apart), so the C library and our copy meet the same alignments, the same
// distance between source and destination. By size, the two run side by side
// (below); the cases run repeated and interleaved at random (defaults in
// main), and the table at the end gives the ratios' medians.
#include "lib/platform/core/cpu.h"
#include "lib/platform/memory/fastmem.h"

#include "cpu_clock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <time.h>

namespace {

constexpr std::size_t kMax = 16 << 20;
// Room for the largest copy and its offsets, a whole number of pages.
constexpr std::size_t kSpan = kMax + 8192;

struct Buffers {
    unsigned char* src;
    unsigned char* dst;
};

Buffers buffers() {
    static unsigned char* base = [] {
        auto* p = static_cast<unsigned char*>(std::aligned_alloc(4096, 2 * kSpan));
        if (!p)
            std::abort();
        std::memset(p, 1, 2 * kSpan);
        return p;
    }();
    return {base, base + kSpan};
}

// Byte offsets of (destination, source) from their buffers: 16-aligned as
// heap blocks are, and misaligned.
constexpr int kOffsets[][2] = {{16, 48}, {1, 3}};

void use_variant(FastmemVariant v) {
    CpuFlags f{};
    f.mmx = v == FASTMEM_MMX;
    f.sse = v == FASTMEM_SSE;
    f.movnt = v == FASTMEM_MOVNT;
    CPU_setflags(f);
}

// The flags detection found, kept before any case replaces them.
const CpuFlags& detected() {
    static const CpuFlags flags = [] {
        CPU_detect();
        return CPU_flags();
    }();
    return flags;
}

// Argument 0: variant (-1 the C library); argument 1: bytes; argument 2: the
// offsets' row.
void BM_copy(benchmark::State& state) {
    auto n = static_cast<std::size_t>(state.range(1));
    const int* off = kOffsets[state.range(2)];
    Buffers b = buffers();
    unsigned char* dst = b.dst + off[0];
    const unsigned char* src = b.src + off[1];
    int v = static_cast<int>(state.range(0));
    if (v >= 0)
        use_variant(static_cast<FastmemVariant>(v));
    for (auto _ : state) {
        if (v < 0)
            std::memcpy(dst, src, n);
        else
            FASTMEM_copy(dst, src, n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

// The C library and the variant this processor picks side by side: each
// iteration times a block of calls of one and a block of the other, back to
// back, in turns first, so that both meet the same load on a shared machine.
// Counters: the medians of the per-call times and of the blocks' ratios.
void BM_copy_by_size(benchmark::State& state) {
    CPU_setflags(detected());
    auto n = static_cast<std::size_t>(state.range(0));
    const int* off = kOffsets[state.range(1)];
    Buffers b = buffers();
    unsigned char* dst = b.dst + off[0];
    const unsigned char* src = b.src + off[1];
    // About ten microseconds a block, well above the clock's own cost.
    const int calls = static_cast<int>(std::max<std::size_t>(1, (2u << 20) / (n + 512)));
    std::vector<double> lib, ours, ratio;
    bool libfirst = true;
    for (auto _ : state) {
        double t[2];
        for (int k = 0; k < 2; ++k) {
            const bool uselib = (k == 0) == libfirst;
            const double start = bench::ThreadNs();
            for (int i = 0; i < calls; ++i) {
                if (uselib)
                    std::memcpy(dst, src, n);
                else
                    FASTMEM_copy(dst, src, n);
                benchmark::ClobberMemory();
            }
            t[uselib ? 0 : 1] = (bench::ThreadNs() - start) / calls;
        }
        libfirst = !libfirst;
        lib.push_back(t[0]);
        ours.push_back(t[1]);
        ratio.push_back(t[0] > 0 ? t[1] / t[0] : 0);
    }
    state.counters["memcpy_ns"] = bench::Median(lib);
    state.counters["ours_ns"] = bench::Median(ours);
    state.counters["ratio"] = bench::Median(ratio);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n) * calls * 2);
}

void BM_set(benchmark::State& state) {
    auto n = static_cast<std::size_t>(state.range(1));
    unsigned char* dst = buffers().dst + kOffsets[state.range(2)][0];
    int v = static_cast<int>(state.range(0));
    if (v >= 0)
        use_variant(static_cast<FastmemVariant>(v));
    for (auto _ : state) {
        if (v < 0)
            std::memset(dst, 0x5A, n);
        else
            FASTMEM_set(dst, 0x5A5A5A5A, n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int v : {-1, int{FASTMEM_PLAIN}, int{FASTMEM_SSE}, int{FASTMEM_MOVNT}})
        for (int n : {64, 4096, 256 << 10, 16 << 20})
            b->Args({v, n, 1});
}

constexpr int kSizes[] = {3,        7,        15,       24,        48,      100,     200,  257,
                          300,      384,      512,      700,       1000,    1536,    4096, 8 << 10,
                          16 << 10, 24 << 10, 32 << 10, 256 << 10, 2 << 20, 6 << 20, kMax};

// Copies at the sizes where short-copy and cache effects change.
void copy_sizes(benchmark::internal::Benchmark* b) {
    for (int a = 0; a < 2; ++a)
        for (int n : kSizes)
            b->Args({n, a});
}

// Each run's ratio counter, the median of the repetitions where repeated.
class Ratios : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ratio;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const auto c = r.counters.find("ratio");
            if (c == r.counters.end())
                continue;
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[name] = ratio[name] = c->second;
            else if (r.run_type == Run::RT_Iteration && !medians.count(name))
                ratio[name] = c->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::map<std::string, double> medians;
};

} // namespace

BENCHMARK(BM_copy)->Apply(sizes);
BENCHMARK(BM_copy_by_size)->Apply(copy_sizes);
BENCHMARK(BM_set)->Apply(sizes);

int main(int argc, char** argv) {
    // Repeated and interleaved unless the command line says otherwise (later
    // flags win).
    std::vector<char*> args{argv[0]};
    char reps[] = "--benchmark_repetitions=3";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    char mintime[] = "--benchmark_min_time=0.2";
    for (char* a : {reps, interleave, aggregates, mintime})
        args.push_back(a);
    args.insert(args.end(), argv + 1, argv + argc);
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    Ratios ratios;
    benchmark::RunSpecifiedBenchmarks(&ratios);
    std::printf("\n%10s %14s %14s   (FASTMEM_copy time / memcpy time)\n", "bytes", "16-aligned",
                "misaligned");
    for (int size : kSizes) {
        auto ratio = [&](int a) {
            const auto r = ratios.ratio.find("BM_copy_by_size/" + std::to_string(size) + "/" +
                                             std::to_string(a));
            return r == ratios.ratio.end() ? 0.0 : r->second;
        };
        std::printf("%10d %14.2f %14.2f\n", size, ratio(0), ratio(1));
    }
    benchmark::Shutdown();
    return 0;
}
