// Pack and unpack throughput on a buffer shaped like the game's data: fixed
// records of small integers and short names, as in saved tables and rosters.
#include "lib/platform/files/pack.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

// Appends whole 64-byte records until size is reached, then trims. The fixed seed gives the same
// bytes on every run of a build, so results can be compared.
std::vector<std::uint8_t> realisticbuffer(std::size_t size) {
    static const char* names[] = {"Lindqvist", "Kowalski", "Martin",  "Nieminen", "Dubois",
                                  "MacLeod",   "Svensson", "Fischer", "Laine",    "Roy"};
    std::mt19937 rng(2004);
    std::uniform_int_distribution<int> small(0, 99), name(0, 9), wide(0, 65535);
    std::vector<std::uint8_t> out;
    // The last record can overshoot size by less than 64 bytes, so this reserve covers the whole
    // loop without a reallocation.
    out.reserve(size + 64);
    while (out.size() < size) {
        // Zeroed afresh for each record: bytes 0 to 19 hold the zero-padded name, 20 to 47 values
        // below 100, 48 and 49 a 16-bit number, and the last 14 stay zero.
        std::uint8_t rec[64] = {};
        std::strncpy(reinterpret_cast<char*>(rec), names[name(rng)], 20);
        for (int i = 20; i < 48; ++i)
            rec[i] = std::uint8_t(small(rng));
        const int w = wide(rng);
        // Low byte first: 0x1234 is stored as 0x34, 0x12.
        rec[48] = std::uint8_t(w);
        rec[49] = std::uint8_t(w >> 8);
        out.insert(out.end(), rec, rec + sizeof rec);
    }
    // Cuts a partial last record. The megabyte asked for below is exactly 16384 records, so
    // nothing is lost there.
    out.resize(size);
    return out;
}

// Built on the first call and kept until the program ends, so the reference stays valid. The
// benchmarks call it ahead of their timed loops, which keeps the generation out of the figures.
const std::vector<std::uint8_t>& input() {
    static const std::vector<std::uint8_t> data = realisticbuffer(1 << 20);
    return data;
}

void BM_PackThorough(benchmark::State& state) {
    const auto& data = input();
    // Sized once for the worst case, so the timed loop neither allocates nor outgrows the buffer.
    std::vector<std::uint8_t> out(PACK_maxpackedsize(data.size()));
    std::uint32_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            n = PACK_packto(data.data(), std::uint32_t(data.size()), out.data(), true));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
    // Packed size over unpacked size: 0.25 means the data shrank to a quarter, so lower is better.
    state.counters["ratio"] = double(n) / double(data.size());
}

// The fast compressor, and its plain walk that defines its output (the
// yardstick of its long chains), on the records and on text.
const std::vector<std::uint8_t>& text();

// The compressor and the data source are template arguments, so all four registrations share the
// same checks and the same timed loop. Data is a function rather than a buffer, which delays
// building the data until the benchmark runs.
template <std::uint32_t (*Pack)(const void*, std::uint32_t, void*),
          const std::vector<std::uint8_t>& (*Data)()>
void BM_PackFastOf(benchmark::State& state) {
    const auto& data = Data();
    // The record buffer is always exactly this long, so only the text can fail here.
    if (data.size() < (1u << 20)) {
        state.SkipWithError("the source tree's text could not be read");
        return;
    }
    std::vector<std::uint8_t> out(PACK_maxpackedsize(data.size())), plain(out.size());
    // Both walks must give the same bytes, or the comparison means nothing.
    const std::uint32_t want =
        PACK_packbufferplain(data.data(), std::uint32_t(data.size()), plain.data());
    // An untimed trial run. The lengths are compared first, so the byte comparison covers only
    // what both walks wrote.
    std::uint32_t n = Pack(data.data(), std::uint32_t(data.size()), out.data());
    if (n != want || !std::equal(out.begin(), out.begin() + n, plain.begin())) {
        state.SkipWithError("the quick walk's output differs from the plain walk's");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(n = Pack(data.data(), std::uint32_t(data.size()), out.data()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
    state.counters["ratio"] = double(n) / double(data.size());
}

void BM_Unpack(benchmark::State& state) {
    const auto& data = input();
    std::vector<std::uint8_t> packed(PACK_maxpackedsize(data.size()));
    // Packed once outside the timing, then shrunk to the length returned, because packed.size() is
    // what tells the decoder where its input ends.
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
    // The same records as the thorough benchmark, so time and ratio can be set side by side.
    const auto& data = input();
    std::vector<std::uint8_t> out(PACK_maxpackedsize(data.size()));
    std::uint32_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            n = PACK_packplain(data.data(), std::uint32_t(data.size()), out.data()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
    state.counters["ratio"] = double(n) / double(data.size());
}

// Text: a megabyte of real writing, the project's own notes and sources in a
// fixed order. Returns fewer bytes when the source tree cannot be read.
const std::vector<std::uint8_t>& text() {
    static const std::vector<std::uint8_t> data = [] {
        namespace fs = std::filesystem;
        const fs::path root = HOCKEY_SOURCE_DIR;
        std::vector<fs::path> files = {root / "README.md", root / "docs" / "content-format.md"};
        std::vector<fs::path> sources;
        // With an error code, a missing or unreadable directory ends the walk instead of throwing,
        // and the files gathered so far are still used.
        std::error_code error;
        for (fs::recursive_directory_iterator it(root / "src", error), end; !error && it != end;
             it.increment(error)) {
            const auto ext = it->path().extension();
            if (ext == ".cpp" || ext == ".h")
                sources.push_back(it->path());
        }
        // Directory order is unspecified; sorting makes the same tree give the same bytes. The two
        // notes stay in front of the sorted sources.
        std::sort(sources.begin(), sources.end());
        files.insert(files.end(), sources.begin(), sources.end());
        std::vector<std::uint8_t> out;
        for (const fs::path& file : files) {
            // A file that cannot be opened yields no characters, so it is passed over without an
            // error.
            std::ifstream in(file, std::ios::binary);
            out.insert(out.end(), std::istreambuf_iterator<char>(in),
                       std::istreambuf_iterator<char>());
            // Stops after the file that crosses the megabyte; the resize below trims the excess,
            // and a smaller tree keeps its shorter length for the callers to reject.
            if (out.size() >= (1u << 20))
                break;
        }
        if (out.size() > (1u << 20))
            out.resize(1u << 20);
        return out;
    }();
    return data;
}

void BM_UnpackText(benchmark::State& state) {
    const auto& data = text();
    // Short text is refused so that the speeds always refer to a full megabyte, like those for the
    // records.
    if (data.size() < (1u << 20)) {
        state.SkipWithError("the source tree's text could not be read");
        return;
    }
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
        // Exposing the pointer and then clobbering memory forces the copy to really happen;
        // otherwise the compiler could drop it, as nothing reads out.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}

} // namespace

BENCHMARK(BM_PackThorough)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackThoroughPlain)->Unit(benchmark::kMillisecond);
// The explicit names replace the template expression that would otherwise appear in the report.
BENCHMARK(BM_PackFastOf<PACK_packbuffer, input>)
    ->Name("BM_PackFast")
    ->Unit(benchmark::kMillisecond);
// Here the plain walk is also the one under test, so the comparison in the benchmark checks it
// against itself.
BENCHMARK(BM_PackFastOf<PACK_packbufferplain, input>)
    ->Name("BM_PackFastPlain")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackFastOf<PACK_packbuffer, text>)
    ->Name("BM_PackFastText")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackFastOf<PACK_packbufferplain, text>)
    ->Name("BM_PackFastTextPlain")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unpack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
