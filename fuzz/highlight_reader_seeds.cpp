// Writes seed files for the highlight reader's fuzz target: a highlight the
// game's own writer saved from a few recorded ticks, and that file cut short.
#include "cmn/gameinterface/gamedata.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/gametimer.h"
#include "fuzz_folder.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "seed_file.h"
#include "setupgen/setupgen.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Records six ticks of a single data provider, saves them as a highlight in a temporary user
// folder, then copies the file's bytes out as one whole and one shortened seed. Record submits
// gValue through gPosition, so main sets gPosition from AddProvider before the first tick ends.
std::int32_t gValue = 0;
DataProvider* gPosition = nullptr;

void Record() {
    gPosition->Submit(&gValue, 4, 0);
}
void Play(const ReplayPlaybackInfo*) {}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    const std::string root = fuzzfolder::Make("highlightseed");
    if (root.empty() || !MEM_init())
        return 1;
    FILELOC_setuserroot(root.c_str());
    FILELOC_makeuserfolders();
    std::string folder;
    FILELOC_getfolder(folder, 3, false);
    if (folder.empty() || !SETUPGEN_Fill(&g_GameData, SetupGenOptions{}))
        return 1;
    CReplay::Init(7680, 0, 0.75f);
    gPosition = CReplay::Providers().AddProvider(Record, Play, nullptr, "Position");
    CReplay::Ready();
    // Each tick sets a new value before it ends, giving 0, 10, 20 up to 50, and only then moves
    // the timer on.
    for (int i = 0; i < 6; ++i) {
        gValue = i * 10;
        CReplay::EndTick();
        g_ZRVTimer.Advance();
    }
    const bool saved = CReplay::SaveHighlight("SEED.HLT", "Seed");
    CReplay::Shutdown();
    std::ifstream in(folder + "SEED.HLT", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    // A file that could not be read leaves bytes empty and fails here; the minimum of 100 also
    // keeps the 90-byte cut below within range.
    if (!saved || bytes.size() < 100)
        return 1;
    SEED_Write(dir + "/seed_highlight", bytes);
    SEED_Write(dir + "/seed_cut", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 90));
    return 0;
}
