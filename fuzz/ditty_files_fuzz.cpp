// Feeds arbitrary bytes to the arena ditties' files, the music cues' index
// ("DITTIES.DAT") and its now-playing texts ("DITTIES.NFO"): a little-endian
// 32-bit length, the index of that many bytes, then the texts. Whatever they
// hold, the ditties are ready exactly when the index is whole, every pick is
// a value of the index, and the texts shown are cut to their fields.
#include "cmn/audio/ditty.h"
#include "cmn/audio/songinfo.h"
#include "fuzz_files.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/math/random.h"
#include "lib/platform/memory/mem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kIndexRow = 267, kInfoRow = 268;

std::string RowPath(int row) {
    std::string path;
    if (FILELOC_buildpath(path, row)) // a member of an archive: not for this target
        return {};
    std::replace(path.begin(), path.end(), '\\', '/');
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    return error ? std::string() : path;
}

struct Files {
    std::string index, info;
};

Files Ready() {
    const std::string root = fuzzfiles::Ready("ditty-fuzz");
    if (root.empty())
        return {};
    MEM_setuppools(1); // the audio files load into the game's pools
    MEM_setuppools(2);
    FILELOC_setuserroot((root + "/").c_str());
    FILELOC_setinstalltype(0);
    FILELOC_setprompt(nullptr);
    FILELOC_setdamaged(fuzzfiles::IgnoreDamaged);
    if (!FILELOC_init())
        return {};
    return {RowPath(kIndexRow), RowPath(kInfoRow)};
}

// The index as the reader must take it: 45 categories whose entries all lie
// in the file.
bool WholeIndex(const std::uint8_t* p, std::size_t size) {
    if (size < 4 * (2 + DITTY_CATEGORIES) || LE_load32(p + 4) != DITTY_CATEGORIES)
        return false;
    std::size_t entries = 0;
    for (int c = 0; c < DITTY_CATEGORIES; ++c)
        entries += LE_load32(p + 8 + 4 * c);
    return entries <= (size - 4 * (2 + DITTY_CATEGORIES)) / 4;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Files files = Ready();
    if (files.index.empty() || files.info.empty())
        std::abort();
    if (size < 4 || size > (1u << 18))
        return 0;
    const std::size_t indexBytes = LE_load32(data);
    if (indexBytes > size - 4)
        return 0;
    const std::uint8_t* index = data + 4;
    if (!fuzzfiles::Put(files.index, index, indexBytes) ||
        !fuzzfiles::Put(files.info, index + indexBytes, size - 4 - indexBytes))
        return 0;
    RAND_SeedPresentation(1); // the picks of one input do not hang on the last
    const bool ready = DITTY_Init();
    if (ready != DITTY_Ready() || ready != WholeIndex(index, indexBytes))
        std::abort();
    if (ready) {
        const std::size_t head = 4 * (2 + DITTY_CATEGORIES);
        const std::vector<std::uint8_t> bytes(index, index + indexBytes);
        for (int c = -1; c <= DITTY_CATEGORIES; ++c)
            for (int k = 0; k < 4; ++k) {
                const std::int32_t v = DITTY_PickStock(c);
                if (v < 0)
                    continue;
                // A pick is one of the index's entries.
                bool found = false;
                for (std::size_t at = head; at + 4 <= indexBytes && !found; at += 4)
                    found = std::int32_t(LE_load32(bytes.data() + at)) == v;
                if (!found)
                    std::abort();
                if (DITTY_ShowInfo(v) &&
                    (std::strlen(CSongInfo::GetBand()) >= std::size_t(CSongInfo::kTextBytes) ||
                     std::strlen(CSongInfo::GetSong()) >= std::size_t(CSongInfo::kTextBytes) ||
                     std::strlen(CSongInfo::GetAlbum()) >= std::size_t(CSongInfo::kTextBytes)))
                    std::abort();
            }
        std::string path;
        for (int c = 0; c < DITTY_CATEGORIES; ++c)
            if (DITTY_PickImported(c, &path))
                std::abort(); // the user has no ditties here
    }
    DITTY_Shutdown();
    CSongInfo::Destroy();
    return 0;
}
