// Custom-file messages from peers, fed as arbitrary bytes: the first byte
// chooses a need list (0) or a file bundle (1), the rest is the message.
// Whatever a reader accepts must hold together: a need list written back
// reads the same, and every file a bundle filed is found under the id of
// its bytes. The cache writes under a temporary folder of its own.
#include "cmn/online/customfiles.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string CacheRoot() {
    char pattern[] = "/tmp/fuzz_online_files.XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    if (!dir)
        std::abort();
    return dir;
}

void NeedList(const std::uint8_t* data, int size) {
    OnlineFileNeedList list;
    if (!GAMESETUP_ReadNeedList(data, size, &list))
        return;
    std::uint8_t again[CUSTOMFILE_NEEDLISTSIZE];
    GAMESETUP_WriteNeedList(list, again);
    if (std::memcmp(again, data, sizeof again) != 0)
        std::abort();
}

void Bundle(const std::uint8_t* data, int size, const std::string& root) {
    // Each input on an empty cache: nothing from an earlier input counts.
    CCustomFileCache::Reset();
    std::filesystem::remove_all(root);
    CCustomFileCache::Get()->SetRoot(root);
    std::uint32_t ids[CUSTOMFILE_TEAMFILES] = {};
    const bool stored = GAMESETUP_UnpackFiles(data, size, ids);
    if (!stored) {
        if (CCustomFileCache::Get()->Count() != 0)
            std::abort();
        return;
    }
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t id : ids)
        if (id != 0 && (!CCustomFileCache::Get()->Load(id, 1, &bytes) ||
                        CUSTOMFILE_Id(bytes.data(), bytes.size()) != id))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string root = CacheRoot();
    if (size < 1 || size > std::size_t(CUSTOMFILE_MAXBUNDLE) + 1)
        return 0;
    std::vector<std::uint8_t> copy(data + 1, data + size);
    if (data[0] % 2 == 0)
        NeedList(copy.data(), int(copy.size()));
    else
        Bundle(copy.data(), int(copy.size()), root);
    return 0;
}
