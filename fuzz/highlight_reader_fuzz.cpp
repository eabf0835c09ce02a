// Feeds arbitrary bytes to the highlight reader as a file in the user's
// highlights folder. Whatever it makes of them, the replay is shut down and
// the match settings put back afterwards: no input leaves state behind for
// the next.
#include "cmn/gameinterface/gamedata.h"
#include "cmn/replay/replay.h"
#include "fuzz_folder.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

void quiet(const char*, ...) {}

const std::string& File() {
    static const std::string path = [] {
        static const std::string root = fuzzfolder::Make("highlightfuzz");
        if (root.empty() || !MEM_init())
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        });
        REPORT_setroutine(quiet);
        FILELOC_setuserroot(root.c_str());
        FILELOC_makeuserfolders();
        std::string folder;
        FILELOC_getfolder(folder, 3, false);
        if (folder.empty())
            std::abort();
        return folder + "FUZZ.HLT";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = File();
    static const auto settings = std::make_unique<GameData>(g_GameData);
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    if (CReplay::LoadHighlight("FUZZ.HLT") && !CReplay::HighlightLoaded())
        std::abort();
    CReplay::Shutdown();
    g_GameData = *settings;
    return 0;
}
