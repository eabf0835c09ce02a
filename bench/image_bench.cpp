// Throughput of the texture compressor and of the row converters, in pixels
// per second of source image.
#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/dxt.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/images/shapeconvert.h"
#include "lib/platform/memory/mem.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// A 256 x 256 picture with gradients, edges and a transparent corner, so that
// blocks hold from one to sixteen colours.
SHAPE* picture() {
    // Every benchmark here begins with this function, so memory is ready whichever of them a
    // filter selects.
    MEM_ensureinit();
    constexpr int n = 256;
    SHAPE* s = SHAPE_create(n, n, 32, 0, 0, 0, 0, 0);
    // A fixed seed gives the same picture on each call, which keeps runs comparable. The unsigned
    // product wraps modulo 2^32 by design.
    std::uint32_t seed = 12345;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Taken from the high bits, since the low bits of such a generator repeat after short
            // periods.
            const std::uint32_t noise = (seed >> 24) & 0x1F;
            // The noise changes only red's low five bits: x = 100 with noise 31 gives 123, still
            // within 96 to 127. All three colours stay below 256, so they can be packed without
            // masks.
            const std::uint32_t r = std::uint32_t(x) ^ noise, g = std::uint32_t(y), b = (x + y) / 2;
            const std::uint32_t a = (x < 64 && y < 64) ? 0x20 : 0xFF;
            LE_store32(SHAPE_pixels(s) + (y * n + x) * 4, a << 24 | r << 16 | g << 8 | b);
        }
    }
    // The caller owns the shape and frees it.
    return s;
}

void BM_DxtPack(benchmark::State& state) {
    SHAPE* s = picture();
    const int mode = int(state.range(0));
    for (auto _ : state) {
        // Freed in the same iteration, so the time includes allocation and release of the result.
        SHAPE* d = SHAPE_dxtpack(s, mode, 100);
        benchmark::DoNotOptimize(d);
        SHAPE_free(d);
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
    SHAPE_free(s);
}
BENCHMARK(BM_DxtPack)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_DxtDecode(benchmark::State& state) {
    SHAPE* s = picture();
    // Packed once outside the loop, so that only decoding is timed.
    SHAPE* d = SHAPE_dxtpack(s, 1, 100);
    for (auto _ : state) {
        SHAPE* u = SHAPE_unpack(d);
        benchmark::DoNotOptimize(u);
        SHAPE_free(u);
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
    SHAPE_free(d);
    SHAPE_free(s);
}
BENCHMARK(BM_DxtDecode)->Unit(benchmark::kMillisecond);

void BM_Convert(benchmark::State& state) {
    SHAPE* base = picture();
    // The source is brought to its starting type untimed. Each iteration then converts the same
    // `s` afresh, never the previous result.
    SHAPE* s = SHAPE_converttype(base, std::uint8_t(state.range(0)), 1, 0, 0);
    const auto target = std::uint8_t(state.range(1));
    for (auto _ : state) {
        SHAPE* c = SHAPE_converttype(s, target, 1, 0, 0);
        benchmark::DoNotOptimize(c);
        SHAPE_free(c);
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
    SHAPE_free(s);
    SHAPE_free(base);
}
BENCHMARK(BM_Convert)
    ->Args({0x7D, 0x78})  // one step
    ->Args({0x7D, 0x7E})  //
    ->Args({0x78, 0x7D})  //
    ->Args({0x7F, 0x6D})  // two steps
    ->Args({0x7D, 0x68})  // colour-space filter
    ->Args({0x68, 0x7D})  //
    ->Args({0x7D, 0x60}); // conversion and compression

} // namespace

BENCHMARK_MAIN();
