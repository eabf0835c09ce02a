// A set-up file as `--setup` reads it: HEADLESS_ReadSetup on the bytes put in
// a file, then, when it is accepted, what reads the set-up at a match's start.
// A refused file must say why under the option's name; an accepted one must
// be a new local match that every reader takes without a fault.
#include "cmn/shell/loop/headless.h"
#include "fuzz_folder.h"
#include "setup_readers.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::string Ready() {
    const std::string folder = fuzzfolder::Make("setup-fuzz");
    return folder.empty() ? folder : folder + "/match.setup";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = Ready();
    if (path.empty())
        std::abort();
    if (size > 2 * sizeof(GameData))
        return 0;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    const bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written)
        std::abort();
    auto read = std::make_unique<GameData>();
    std::string why;
    if (!HEADLESS_ReadSetup(path.c_str(), read.get(), &why)) {
        if (why.rfind("--setup: ", 0) != 0)
            std::abort(); // a refusal that does not say what refused it
        return 0;
    }
    if (size != sizeof(GameData) || read->savedGameMode != 0 || read->connectionMode != 0)
        std::abort();
    g_GameData = *read;
    setupreaders::ReadAccepted();
    return 0;
}
