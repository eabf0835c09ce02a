// Pack and unpack throughput on a buffer shaped like the game's data: fixed
// records of small integers and short names, as in saved tables and rosters.
#include "lib/platform/files/pack.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<std::uint8_t> realisticbuffer(std::size_t size) {
    static const char* names[] = {"Lindqvist", "Kowalski", "Martin",  "Nieminen", "Dubois",
                                  "MacLeod",   "Svensson", "Fischer", "Laine",    "Roy"};
    std::mt19937 rng(2004);
    std::uniform_int_distribution<int> small(0, 99), name(0, 9), wide(0, 65535);
    std::vector<std::uint8_t> out;
    out.reserve(size + 64);
    while (out.size() < size) {
        std::uint8_t rec[64] = {};
        std::strncpy(reinterpret_cast<char*>(rec), names[name(rng)], 20);
        for (int i = 20; i < 48; ++i)
            rec[i] = std::uint8_t(small(rng));
        const int w = wide(rng);
        rec[48] = std::uint8_t(w);
        rec[49] = std::uint8_t(w >> 8);
        out.insert(out.end(), rec, rec + sizeof rec);
    }
    out.resize(size);
    return out;
}

const std::vector<std::uint8_t>& input() {
    static const std::vector<std::uint8_t> data = realisticbuffer(1 << 20);
    return data;
}

void BM_PackThorough(benchmark::State& state) {
    const auto& data = input();
    std::vector<std::uint8_t> out(PACK_maxpackedsize(data.size()));
    std::uint32_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            n = PACK_packto(data.data(), std::uint32_t(data.size()), out.data(), true));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
    state.counters["ratio"] = double(n) / double(data.size());
}

void BM_PackFast(benchmark::State& state) {
    const auto& data = input();
    std::vector<std::uint8_t> out(PACK_maxpackedsize(data.size()));
    std::uint32_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            n = PACK_packbuffer(data.data(), std::uint32_t(data.size()), out.data()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
    state.counters["ratio"] = double(n) / double(data.size());
}

void BM_Unpack(benchmark::State& state) {
    const auto& data = input();
    std::vector<std::uint8_t> packed(PACK_maxpackedsize(data.size()));
    packed.resize(PACK_packto(data.data(), std::uint32_t(data.size()), packed.data(), true));
    std::vector<std::uint8_t> out(data.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(PACK_unpack(packed.data(), packed.size(), out.data(), out.size()));
    // Throughput in unpacked bytes produced.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}

// The plain walk that defines the thorough compressor's output: the yardstick
// of its long chains.
void BM_PackThoroughPlain(benchmark::State& state) {
    const auto& data = input();
    std::vector<std::uint8_t> out(PACK_maxpackedsize(data.size()));
    std::uint32_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            n = PACK_packplain(data.data(), std::uint32_t(data.size()), out.data()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
    state.counters["ratio"] = double(n) / double(data.size());
}

// Text: words and line breaks, many short matches.
const std::vector<std::uint8_t>& text() {
    static const std::vector<std::uint8_t> data = [] {
        static const char* words[] = {"the ",    "puck ",  "crosses ",   "blue ",  "line, ",
                                      "goalie ", "saves ", "period\r\n", "Laine ", "shoots "};
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> w(0, 9);
        std::vector<std::uint8_t> out;
        while (out.size() < (1u << 20)) {
            const char* word = words[w(rng)];
            out.insert(out.end(), word, word + std::strlen(word));
        }
        out.resize(1u << 20);
        return out;
    }();
    return data;
}

void BM_UnpackText(benchmark::State& state) {
    const auto& data = text();
    std::vector<std::uint8_t> packed(PACK_maxpackedsize(data.size()));
    packed.resize(PACK_packto(data.data(), std::uint32_t(data.size()), packed.data(), true));
    std::vector<std::uint8_t> out(data.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(PACK_unpack(packed.data(), packed.size(), out.data(), out.size()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}

// The C library's copy of the same megabyte: the decoder's yardstick.
void BM_Memcpy(benchmark::State& state) {
    const auto& data = input();
    std::vector<std::uint8_t> out(data.size());
    for (auto _ : state) {
        std::memcpy(out.data(), data.data(), data.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}

} // namespace

BENCHMARK(BM_PackThorough)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackThoroughPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackFast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unpack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
