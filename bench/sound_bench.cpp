// The software mixer's cost: 64 stereo voices, resampled at an odd ratio, with
// gains that change every block (so every block ramps), for one second of
// 44100 Hz output. core_share is the part of one core that the second costs.
#include "lib/sound/mix.h"
#include "lib/sound/snd.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndout.h"
#include "support/sound_source.h"
#include "sys/sound_null.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_Mix64Voices(benchmark::State& state) {
    const bool sse = state.range(0) != 0;
    sys::sound::NullDeviceFactory null;
    null.state().follow_clock = false;
    sys::sound::set_device_factory(&null);
    SND_setservicethread(false);
    SND_reset();
    std::vector<std::uint8_t> block(0x5f000);
    SndConfig c{};
    SND_defaultconfig(&c);
    c.sw_channels = 64;
    c.sse_allowed = sse ? 1 : 0;
    SND_applyconfig(&c);
    if (SND_init(block.data(), std::uint32_t(block.size()), 0) != 0) {
        state.SkipWithError("the library did not start");
        return;
    }
    SND_lock();
    for (int v = 0; v < 64; ++v) {
        MIX_setupvoice(v, 0, SNDREF_NULL, 0, -1, 0);
        // A sawtooth: a source that costs next to nothing beside the mixer.
        MIX_insertnode(v, &test_source_ramp(-3000.0f, 60.0f, 100 + v, -1)->head);
        MIX_setratio(v, 0x0B7E5 + 0x137 * std::uint32_t(v)); // 22050-ish Hz up to 44100
        MIX_setgain(v, 0, 0.3f);
        MIX_setgain(v, 1, 0.2f);
        MIX_startvoice(v);
    }
    SND_unlock();
    std::vector<std::int16_t> out(2 * 256);
    for (auto _ : state) {
        SND_lock();
        for (int b = 0; b < 44100 / 256 + 1; ++b) {
            for (int v = 0; v < 64; ++v)
                MIX_setgain(v, b & 1, (b & 2) ? 0.25f : 0.3f);
            MIX_render(out.data(), 256);
        }
        SND_unlock();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["core_share"] = benchmark::Counter(
        double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    SND_shutdown();
    SND_reset();
    SND_setservicethread(true);
    sys::sound::set_device_factory(nullptr);
}

BENCHMARK(BM_Mix64Voices)->Arg(1)->Arg(0)->ArgNames({"sse"})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
