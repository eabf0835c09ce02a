// Bank logic at its load: 200 live instances of one bank entry, each tick
// about 60 bytecode instructions with 6 routine calls and a sound-target
// poll, at 100 service ticks per second. core_share is the part of one core
// that one second of bank ticks costs. The channels (128 software) hold 128
// of the 200 targets' sounds; the other targets find no channel and idle.
#include "lib/sound/bank.h"
#include "lib/sound/bankcode.h"
#include "lib/sound/plin.h"
#include "lib/sound/snd.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndout.h"
#include "sndwrite/sndwrite.h"
#include "sys/sound_null.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using sndwrite::Bytes;
using sndwrite::Insn;

sndwrite::AbkBank Bank() {
    sndwrite::Bank samples;
    samples.data = sndwrite::Pcm16(std::vector<std::int16_t>(4000, 1000));
    sndwrite::TagList r;
    r.Int(0xA0, 8, 1).Int(0x84, 22050, 2).Int(0x85, 4000, 4).Int(0x88, 0, 4);
    r.Int(0x86, 0, 4).Int(0x87, 3999, 4);
    samples.programs = {{r}};
    sndwrite::AbkEntry e;
    e.reacts = "Play";
    e.limit = 200;
    e.templ = Bytes(144, 0);
    bytewrite::Put32(e.templ, 28, 1);           // one candidate: program 0
    bytewrite::Put32(e.templ, 44, 0xFFFFFFFFu); // no handle
    e.templ[52] = 0xFF;                         // no kind active
    bytewrite::Put32(e.templ, 120, 1000);       // timer duration
    bytewrite::Put32(e.templ, 136, 400);        // oscillator period
    bytewrite::Put32(e.templ, 140, 1000);       // and amplitude
    e.targets = {24};
    e.bookkeeping = 64;
    std::vector<Bytes> code;
    const struct {
        std::uint32_t node;
        int routine;
    } calls[] = {{80, 36}, {88, 23}, {96, 33}, {104, 34}, {112, 11}, {128, 28}};
    for (const auto& c : calls) {
        const std::int32_t at = std::int32_t(c.node) - 24;
        code.push_back(Insn(BC_LD32, 1, 0, 0, at));
        code.push_back(Insn(BC_ADDI, 1, 1, 0, 3));
        code.push_back(Insn(BC_ST32, 1, 0, 0, at));
        code.push_back(Insn(BC_ADDI, 2, 0, 0, at));
        code.push_back(Insn(BC_CALL, 3, 2, 0, c.routine));
        code.push_back(Insn(BC_ADD, 4, 4, 3));
        code.push_back(Insn(BC_MUL, 5, 4, 3));
        code.push_back(Insn(BC_CLT, 6, 5, 4));
    }
    for (int i = 0; i < 6; ++i)
        code.push_back(Insn(BC_XOR, 7, 7, 4));
    code.push_back(Insn(BC_LDI, 1, 0, 0, 1));
    code.push_back(Insn(BC_ST32, 1, 0, 0, 36)); // the target's state input
    code.push_back(Insn(BC_CALL, 3, 0, 0, 27));
    code.push_back(Insn(BC_END));
    e.code = sndwrite::Code(code);
    return sndwrite::AbkBank{"bench", {e}, sndwrite::WriteBank(samples), {}};
}

void BM_BankTicksSecond(benchmark::State& state) {
    sys::sound::NullDeviceFactory null;
    null.state().follow_clock = false;
    sys::sound::DeviceFactory* previous = sys::sound::set_device_factory(&null);
    SND_setservicethread(false);
    std::vector<std::uint8_t> block(0x5f000);
    SndConfig c{};
    SND_defaultconfig(&c);
    c.sw_channels = 128;
    SND_applyconfig(&c);
    SND_setmemory(0, block.data(), std::uint32_t(block.size()));
    SND_init(block.data(), std::uint32_t(block.size()), 0);
    PlinHeapAllocator heap;
    PLIN_init();
    PLIN_setallocator(&heap);
    Bytes module = sndwrite::WritePln(sndwrite::PlnModule{"bench", {"Play"}, {}, {}});
    PLIN_linkmodule(module.data(), std::uint32_t(module.size()));
    Bytes image = sndwrite::WriteAbk(Bank());
    SND_loadbank(image.data(), std::uint32_t(image.size()), nullptr, 0, nullptr);
    PlinHandle play = PLIN_UNBOUND;
    PLIN_resolveaction(&play, {"Play", PLIN_hash("bench"), PLIN_hash("Play")});
    for (int i = 0; i < 200; ++i)
        PLIN_fireaction(&play, nullptr);
    for (auto _ : state) {
        SND_lock();
        for (int tick = 0; tick < 100; ++tick)
            SND_banktick();
        SND_unlock();
    }
    state.counters["instances"] = SND_bankinstances();
    state.counters["core_share"] = benchmark::Counter(
        double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    SND_shutdown();
    PLIN_unlinkmodule(module.data());
    SND_reset();
    SND_setservicethread(true);
    sys::sound::set_device_factory(previous);
}
BENCHMARK(BM_BankTicksSecond)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
