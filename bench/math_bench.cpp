// Our deterministic float trigonometry against the C library's.
#include "lib/platform/math/trig.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Angles over a few turns and unit values for the arc functions, so that every
// range-reduction branch a game uses is taken.
const std::vector<float>& angles() {
    // 4,096 even steps from -20 to just under 20, about three turns each way; index 2048 is
    // exactly 0. Built on first use, which falls before the timed loop.
    static const std::vector<float> v = [] {
        std::vector<float> a(4096);
        for (std::size_t i = 0; i < a.size(); ++i) {
            a[i] = -20.0f + 40.0f * static_cast<float>(i) / static_cast<float>(a.size());
        }
        return a;
    }();
    return v;
}

const std::vector<float>& units() {
    // Dividing by size - 1 makes the last value exactly 1, so both ends of the arc functions'
    // domain are covered and no input lies outside it.
    static const std::vector<float> v = [] {
        std::vector<float> a(4096);
        for (std::size_t i = 0; i < a.size(); ++i) {
            a[i] = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(a.size() - 1);
        }
        return a;
    }();
    return v;
}

// The function is a template argument, so each instance calls its target directly rather than
// through a run-time pointer. DoNotOptimize keeps results that nothing else reads. Items are
// single calls.
template <float (*F)(float)> void unary(benchmark::State& state, const std::vector<float>& in) {
    for (auto _ : state) {
        for (float x : in) {
            benchmark::DoNotOptimize(F(x));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}

// Takes the unit value as y and the angle as x, the argument order of atan2. One index serves both
// tables because they have the same length; the pairs run from (-1, -20) to (1, 19.99).
template <float (*F)(float, float)> void binary(benchmark::State& state) {
    const auto& a = angles();
    const auto& u = units();
    for (auto _ : state) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            benchmark::DoNotOptimize(F(u[i], a[i]));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(a.size()));
}

// The library functions are overloaded, so these wrappers give the templates one plain float
// signature each. A float argument selects the single-precision overload.
float libSin(float x) {
    return std::sin(x);
}
float libCos(float x) {
    return std::cos(x);
}
float libTan(float x) {
    return std::tan(x);
}
float libAsin(float x) {
    return std::asin(x);
}
float libAcos(float x) {
    return std::acos(x);
}
float libAtan2(float y, float x) {
    return std::atan2(y, x);
}

void BM_MATH_sin(benchmark::State& s) {
    unary<MATH_sin>(s, angles());
}
void BM_lib_sinf(benchmark::State& s) {
    unary<libSin>(s, angles());
}
void BM_MATH_cos(benchmark::State& s) {
    unary<MATH_cos>(s, angles());
}
void BM_lib_cosf(benchmark::State& s) {
    unary<libCos>(s, angles());
}
void BM_MATH_tan(benchmark::State& s) {
    unary<MATH_tan>(s, angles());
}
void BM_lib_tanf(benchmark::State& s) {
    unary<libTan>(s, angles());
}
void BM_MATH_asin(benchmark::State& s) {
    unary<MATH_asin>(s, units());
}
void BM_lib_asinf(benchmark::State& s) {
    unary<libAsin>(s, units());
}
void BM_MATH_acos(benchmark::State& s) {
    unary<MATH_acos>(s, units());
}
void BM_lib_acosf(benchmark::State& s) {
    unary<libAcos>(s, units());
}
void BM_MATH_atan2(benchmark::State& s) {
    binary<MATH_atan2>(s);
}
void BM_lib_atan2f(benchmark::State& s) {
    binary<libAtan2>(s);
}

// An item is one angle with both results. Each output is consumed on its own, so neither half of
// the work can be dropped.
void BM_MATH_sincos(benchmark::State& state) {
    const auto& in = angles();
    for (auto _ : state) {
        for (float x : in) {
            float s, c;
            MATH_sincos(x, &s, &c);
            benchmark::DoNotOptimize(s);
            benchmark::DoNotOptimize(c);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}

// Two separate library calls per angle, counted as one item, so the rate compares directly with
// BM_MATH_sincos.
void BM_lib_sincosf(benchmark::State& state) {
    const auto& in = angles();
    for (auto _ : state) {
        for (float x : in) {
            benchmark::DoNotOptimize(std::sin(x));
            benchmark::DoNotOptimize(std::cos(x));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}

// Arguments far from zero take the exact (integer) reduction.
const std::vector<float>& large() {
    // Grows with the square of the index, from 1e6 to about 1.6e10. Near the top neighbouring
    // floats are 1,024 apart, many whole turns, yet each is an exact value that still has to be
    // reduced.
    static const std::vector<float> v = [] {
        std::vector<float> a(4096);
        for (std::size_t i = 0; i < a.size(); ++i) {
            a[i] = 1e6f + 977.0f * static_cast<float>(i) * static_cast<float>(i);
        }
        return a;
    }();
    return v;
}

void BM_MATH_sin_large(benchmark::State& s) {
    unary<MATH_sin>(s, large());
}
void BM_lib_sinf_large(benchmark::State& s) {
    unary<libSin>(s, large());
}

} // namespace

// Benchmarks run and report in the order registered, so each function stands next to its library
// counterpart.
BENCHMARK(BM_MATH_sin);
BENCHMARK(BM_lib_sinf);
BENCHMARK(BM_MATH_cos);
BENCHMARK(BM_lib_cosf);
BENCHMARK(BM_MATH_sincos);
BENCHMARK(BM_lib_sincosf);
BENCHMARK(BM_MATH_tan);
BENCHMARK(BM_lib_tanf);
BENCHMARK(BM_MATH_atan2);
BENCHMARK(BM_lib_atan2f);
BENCHMARK(BM_MATH_asin);
BENCHMARK(BM_lib_asinf);
BENCHMARK(BM_MATH_acos);
BENCHMARK(BM_lib_acosf);
BENCHMARK(BM_MATH_sin_large);
BENCHMARK(BM_lib_sinf_large);

BENCHMARK_MAIN();
