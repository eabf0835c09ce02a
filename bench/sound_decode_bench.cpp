// The sample decoders' cost for one second of mono 22050 Hz sound (XA ADPCM
// with the SSE and the scalar kernel side by side, and the speech codec), and
// 32 program starts on a full channel table (each start steals the oldest).
// core_share is the part of one core that one second of decoding costs.
#include "lib/sound/decode.h"
#include "lib/sound/lpc.h"
#include "lib/sound/region.h"
#include "lib/sound/snd.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndout.h"
#include "sndwrite/sndwrite.h"
#include "sys/sound_null.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// The rate in Hz is also the number of samples a decoding benchmark asks for, since each iteration
// stands for one second of mono sound.
constexpr int kRate = 22050;

// The rate flag gives iterations per second of processor time and the invert flag turns that into
// seconds per iteration. As one iteration decodes one second of sound, 2 ms per iteration reads as
// 0.002 of a core.
void coreShare(benchmark::State& state) {
    state.counters["core_share"] = benchmark::Counter(
        double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_XaSecond(benchmark::State& state) {
    // The two sines peak at 15000 together, within 16 bits. Encoding happens before the loop, so
    // only decoding is timed.
    std::vector<std::int16_t> wave(kRate);
    for (int k = 0; k < kRate; ++k)
        wave[std::size_t(k)] =
            std::int16_t(12000.0 * std::sin(k * 0.05) + 3000.0 * std::sin(k * 1.3));
    const sndwrite::Bytes data = sndwrite::XaEncode(wave);
    std::vector<float> out(256);
    XADecoder d{};
    d.sse = state.range(0) != 0 ? 1 : 0;
    for (auto _ : state) {
        XA_begin(&d, data.data(), std::uint32_t(data.size()), kRate);
        // The decoder object is reused by every iteration, so these two positions go back to zero
        // before reading starts.
        d.offset = d.fill = 0;
        // 22050 / 256 is not whole, so this makes 87 calls, and the last asks for more samples
        // than remain.
        for (int done = 0; done < kRate; done += 256)
            XA_read(&d, out.data(), 256);
        benchmark::DoNotOptimize(out.data());
    }
    coreShare(state);
}
BENCHMARK(BM_XaSecond)->Arg(1)->Arg(0)->ArgNames({"sse"})->Unit(benchmark::kMicrosecond);

void BM_SpeechSecond(benchmark::State& state) {
    sndwrite::BitWriter w;
    sndwrite::PutSpeechHeader(w, {0, 4, 3, 20});
    // Rounds up, so the coded frames cover at least the whole second.
    const int frames = (kRate + LPC_FRAME - 1) / LPC_FRAME;
    for (int f = 0; f < frames; ++f) {
        const int index[12] = {20 + f % 9, 40, 30, 34, 20, 28, 33, 36, 16, 40, 32, 30};
        sndwrite::PutReflection(w, index);
        for (int s = 0; s < 4; ++s) {
            w.Put(std::uint32_t(30 + f % 50), 8);
            w.Put(9, 4);
            w.Put(std::uint32_t(10 + s), 6);
            // Of the 108 codes, 10 are the long one (multiples of 11), 20 are "10" (the other
            // multiples of 5) and 78 are "00".
            for (int k = 0; k < 108; ++k)
                w.Code(k % 11 == 0 ? "1101" : k % 5 == 0 ? "10" : "00");
        }
    }
    const sndwrite::Bytes data = w.Finish();
    std::vector<float> out(256);
    LPCDecoder d{};
    for (auto _ : state) {
        // These two fields are set again on each pass, so every LPC_begin starts from the same
        // decoder state.
        d.header = 1;
        d.active = 0;
        LPC_begin(&d, data.data(), std::uint32_t(data.size()), kRate);
        for (int done = 0; done < kRate; done += 256)
            LPC_read(&d, out.data(), 256);
        benchmark::DoNotOptimize(out.data());
    }
    coreShare(state);
}
BENCHMARK(BM_SpeechSecond)->Unit(benchmark::kMicrosecond);

void BM_ProgramStartsWithStealing(benchmark::State& state) {
    sys::sound::NullDeviceFactory null;
    null.state().follow_clock = false;
    sys::sound::set_device_factory(&null);
    SND_setservicethread(false);
    SND_reset();
    std::vector<std::uint8_t> block(0x5f000);
    if (SND_init(block.data(), std::uint32_t(block.size()), 0) != 0) {
        state.SkipWithError("the library did not start");
        return;
    }
    sndwrite::Bank bank;
    bank.data = sndwrite::XaEncode(std::vector<std::int16_t>(2800, 1000));
    sndwrite::TagList region;
    region.Int(0xA0, 10, 1).Int(0x85, 2800, 4).Int(0x86, 0, 4).Int(0x87, 2799, 4).Int(6, 50, 1);
    bank.programs = {{region}};
    const sndwrite::Bytes image = sndwrite::WriteBank(bank);
    int slot = -1;
    BANK_register(&slot, image.data(), std::uint32_t(image.size()));
    const SndPlayParams params = SND_defaultplayparams();
    for (int i = 0; i < 32; ++i) // a full table: every start below steals
        SND_playprogram(slot, 0, params);
    // One iteration is 32 starts, so divide the reported time by 32 for a single start.
    for (auto _ : state)
        for (int i = 0; i < 32; ++i)
            benchmark::DoNotOptimize(SND_playprogram(slot, 0, params));
    // The library shuts down while the memory block, the bank image and the null device still
    // exist, and the factory pointer is cleared before the local it points to goes away.
    SND_shutdown();
    SND_reset();
    SND_setservicethread(true);
    sys::sound::set_device_factory(nullptr);
}
BENCHMARK(BM_ProgramStartsWithStealing)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
