// Reading archive members through the file system: many small members, one
// large member, and the same large file straight from disk.
#include "lib/platform/files/bigfile.h"
#include "lib/platform/files/file.h"
#include "lib/platform/files/filesys.h"

#include "bytewrite/bytewrite.h"
#include "vivwrite/archive_writer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kSmall = 2000;
constexpr std::uint32_t kSmallSize = 1024;
constexpr std::uint32_t kLargeSize = 64u << 20;

// Both benchmark files are written before the file system starts, and the archive is opened last,
// once it is complete on disk.
struct Fixture {
    std::string dir;
    std::int32_t archive = 0;

    Fixture() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string and not a literal.
        std::string pattern = "/tmp/hockey-bench-XXXXXX";
        dir = mkdtemp(pattern.data());
        vivwrite::ArchiveWriter w;
        std::vector<std::uint8_t> small(kSmallSize), large(kLargeSize);
        // The multiplier is odd, so the bytes run through all 256 values before they repeat; byte
        // 9 is 279 - 256 = 23.
        for (std::uint32_t i = 0; i < kLargeSize; ++i)
            large[i] = static_cast<std::uint8_t>(i * 31);
        for (int i = 0; i < kSmall; ++i) {
            // Only the first byte differs between small members, and it wraps: members 0 and 256
            // have equal contents under different names.
            small[0] = static_cast<std::uint8_t>(i);
            w.add("small" + std::to_string(i) + ".dat", small);
        }
        w.add("large.dat", large);
        w.write(dir + "/data.viv");
        bytewrite::WriteFile(dir + "/large.dat", large);
        FILESYS_init(64, 0, 64);
        FILE_openbigfile((dir + "/data.viv").c_str(), 0, 100, &archive);
    }
    ~Fixture() {
        // The file system goes down first, so the directory is removed only after it has finished
        // with the archive.
        FILESYS_shutdown();
        std::filesystem::remove_all(dir);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The timed work is the load, including its buffer, and the release through FILESYS_free.
void load_and_free(const char* path, benchmark::State& state) {
    std::uint32_t size = 0;
    void* data = FILE_loadsize(path, &size, 0);
    if (!data) {
        state.SkipWithError("load failed");
        return;
    }
    benchmark::DoNotOptimize(data);
    FILESYS_free(data);
}

void BM_SmallMembers(benchmark::State& state) {
    fixture();
    std::vector<std::string> names;
    // The names are built ahead so that string work is not timed. The leading bar marks a member
    // of the open archive; BM_LargeDiskFile passes a plain path.
    for (int i = 0; i < kSmall; ++i)
        names.push_back("|small" + std::to_string(i) + ".dat");
    for (auto _ : state)
        for (const std::string& name : names)
            load_and_free(name.c_str(), state);
    state.SetItemsProcessed(state.iterations() * kSmall);
    state.SetBytesProcessed(state.iterations() * kSmall * std::int64_t(kSmallSize));
}
// Real time is used because waiting for a read costs no processor time and would otherwise go
// uncounted.
BENCHMARK(BM_SmallMembers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LargeMember(benchmark::State& state) {
    fixture();
    for (auto _ : state)
        load_and_free("|large.dat", state);
    state.SetBytesProcessed(state.iterations() * std::int64_t(kLargeSize));
}
BENCHMARK(BM_LargeMember)->Unit(benchmark::kMillisecond)->UseRealTime();

// The file holds the same 64 MiB as the large member, so the gap to BM_LargeMember is what going
// through the archive costs.
void BM_LargeDiskFile(benchmark::State& state) {
    const std::string path = fixture().dir + "/large.dat";
    for (auto _ : state)
        load_and_free(path.c_str(), state);
    state.SetBytesProcessed(state.iterations() * std::int64_t(kLargeSize));
}
BENCHMARK(BM_LargeDiskFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
