// One second of output from three stream players (stereo XA ADPCM at 22050 Hz,
// resampled to the 44100 Hz output) with a rink-style reverb graph on the
// effect send, on the null device; and the same without the graph.
// core_share is the part of one core that one second of output costs.
#include "lib/sound/fx.h"
#include "lib/sound/snd.h"
#include "lib/sound/sndout.h"
#include "lib/sound/stream.h"
#include "sndwrite/sndwrite.h"
#include "sys/sound_null.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using sndwrite::Bytes;

// Builds a complete stream image in memory: a header made from the tags, then data chunks holding
// one separately encoded block of samples per channel, then an end chunk. The left and right sines
// differ in pitch and level, so the channels carry different data.
Bytes XaStream(int seconds) {
    constexpr int kRate = 22050, kChunk = 28 * 40;
    std::vector<std::int16_t> left(std::size_t(kRate * seconds)), right(left.size());
    for (std::size_t k = 0; k < left.size(); ++k) {
        left[k] = std::int16_t(9000.0 * std::sin(double(k) * 0.031));
        right[k] = std::int16_t(7000.0 * std::sin(double(k) * 0.047));
    }
    sndwrite::TagList tags;
    tags.Int(0x82, 2, 1)
        .Int(0x84, kRate, 2)
        .Int(0xA0, 10, 1)
        .Int(0x85, std::int64_t(left.size()), 4)
        .Int(0x13, 127, 1)
        .End();
    Bytes out = sndwrite::PtHeader(tags);
    for (std::size_t at = 0; at < left.size(); at += kChunk) {
        const auto from = std::ptrdiff_t(at), to = std::ptrdiff_t(at + kChunk);
        const Bytes chunk = sndwrite::DataChunk(
            kChunk, {sndwrite::XaEncode({left.begin() + from, left.begin() + to}),
                     sndwrite::XaEncode({right.begin() + from, right.begin() + to})});
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    const Bytes end = sndwrite::Chunk("SCEl", {});
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

Bytes RinkFx() {
    sndwrite::FxLayout mono;
    mono.units = {sndwrite::FxUnitRecord(0, 0), sndwrite::FxUnitRecord(7, 0, {{2, 120}, {4, 50}}),
                  sndwrite::FxUnitRecord(7, 0, {{2, 110}, {4, 35}}),
                  sndwrite::FxUnitRecord(1, 0, {{4, 5000}, {6, 230}}),
                  sndwrite::FxUnitRecord(7, 1, {{2, 100}, {4, 80}})};
    // The first two numbers of the links run 0-1, 1-2, 2-3, 3-4, so the five units above form one
    // chain in order. A unit added in the middle shifts the indexes used here.
    mono.links = {{0, 1, 1, 1}, {1, 2, 1, 1}, {2, 3, 1, 1}, {3, 4, 1, 1}};
    return sndwrite::FxFile(11, {mono});
}

void BM_ThreeStreamsSecond(benchmark::State& state) {
    sys::sound::NullDeviceFactory null;
    null.state().follow_clock = false;
    // The factory is in place before SND_start, and the earlier one is kept so the end of the
    // benchmark can put it back.
    sys::sound::DeviceFactory* previous = sys::sound::set_device_factory(&null);
    SND_setservicethread(false);
    std::vector<std::uint8_t> block(0x5f000);
    SND_setmemory(0, block.data(), std::uint32_t(block.size()));
    SND_setmode(1);
    SND_start(0x80303);
    const Bytes fx = RinkFx();
    // The effect image is built in both variants but handed over only for reverb 1, so the two
    // runs differ in the graph alone.
    if (state.range(0))
        SND_seteffectdata(0x10, 100, 1, fx.data(), int(fx.size()));
    // Two seconds of sound for one second of output per iteration, so a stream does not reach its
    // end while being timed.
    const Bytes image = XaStream(2);
    // Each player works in its own buffer. The outer vector has its final size from the start, so
    // the buffers stay in place, and they outlive SND_shutdown below.
    std::vector<std::vector<std::uint8_t>> memory(3);
    int players[3];
    SndPlayParams params{};
    SND_defaultstreamconfig(&params);
    for (int p = 0; p < 3; ++p) {
        memory[std::size_t(p)].assign(SND_streambuffersize(4, 32) + 65536, 0);
        players[p] = SND_createstream(params, 4, 32, memory[std::size_t(p)].data(),
                                      std::uint32_t(memory[std::size_t(p)].size()));
    }
    std::vector<std::int16_t> out(2 * 441);
    double heard = 0; // nonzero samples of the last second, a check that the streams play
    for (auto _ : state) {
        // Stopping and queueing again puts every player back at the start of the image, so
        // iterations do equal work. This is kept out of the timing.
        state.PauseTiming();
        for (const int p : players) {
            SND_stopstream(p);
            SND_queuestream(p, 0, image.data(), std::uint32_t(image.size()), 1);
        }
        state.ResumeTiming();
        heard = 0;
        // 100 ticks of 441 frames make 44100 frames, one second of output.
        for (int tick = 0; tick < 100; ++tick) {
            // The service thread is off, so the streams are serviced by hand before each render,
            // outside the lock that the render takes.
            SND_servicestreams();
            SND_lock();
            SND_render(out.data(), 441);
            SND_unlock();
            // Counting is part of the timed work. With two channels the most it can reach is
            // 88200.
            for (const std::int16_t v : out)
                heard += v != 0;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["heard"] = heard;
    state.counters["core_share"] = benchmark::Counter(
        double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    SND_shutdown();
    SND_reset();
    SND_setservicethread(true);
    // Must come before the function returns, because the null factory is a local.
    sys::sound::set_device_factory(previous);
}
BENCHMARK(BM_ThreeStreamsSecond)
    ->Arg(1)
    ->Arg(0)
    ->ArgNames({"reverb"})
    ->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
