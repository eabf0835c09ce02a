// The front-end engine's per-frame costs: pooled records made and dropped,
// a package read, and a package update step.
#include "fngwrite/fngwrite.h"
#include "lib/cmn/feng/fengine.h"
#include "lib/platform/memory/mem.h"

#include <benchmark/benchmark.h>

namespace {

FEngine& engine() {
    static FEngine* e = [] {
        MEM_ensureinit();
        return new FEngine;
    }();
    return *e;
}

void BM_ScriptPoolCycle(benchmark::State& state) {
    engine();
    FEScript* keep = FENG_NewScript(); // keeps one chunk alive, as a running engine does
    for (auto _ : state) {
        FEScript* s = FENG_NewScript();
        benchmark::DoNotOptimize(s);
        s->Release();
    }
    keep->Release();
}
BENCHMARK(BM_ScriptPoolCycle);

void BM_ReadSamplePackage(benchmark::State& state) {
    const fngwrite::Bytes image = fngwrite::SamplePackage().Build();
    for (auto _ : state) {
        FEPackage* p =
            engine().LoadPackageFromMemory(image.data(), std::uint32_t(image.size()), false);
        benchmark::DoNotOptimize(p);
        delete p;
    }
}
BENCHMARK(BM_ReadSamplePackage);

void BM_UpdateSamplePackage(benchmark::State& state) {
    const fngwrite::Bytes image = fngwrite::SamplePackage().Build();
    FEPackage* p = engine().LoadPackageFromMemory(image.data(), std::uint32_t(image.size()), false);
    p->flags |= FEPK_Active;
    for (auto _ : state) {
        p->Update(&engine(), 20);
        engine().messages.DeleteAll();
    }
    delete p;
}
BENCHMARK(BM_UpdateSamplePackage);

} // namespace

BENCHMARK_MAIN();
