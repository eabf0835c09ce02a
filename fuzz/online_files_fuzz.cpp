// Custom-file messages from peers, fed as arbitrary bytes: the first byte
// chooses a need list (0), a file bundle (1) or a packed team block with its
// file ids as the host takes it (2); the rest is the message. Whatever a
// reader accepts must hold together: a need list written back reads the
// same, every file a bundle filed is found under the id of its bytes, and a
// block's file ids make a need list a peer would accept. The cache writes
// under a temporary folder of its own.
#include "cmn/online/customfiles.h"
#include "cmn/online/setupwire.h"
#include "lib/platform/files/pack.h"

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

void TeamBlockWithFiles(const std::uint8_t* data, int size, const std::string& root) {
    OnlineTeamBlock block{};
    const std::uint32_t raw = PACK_rawsize(data, std::size_t(size));
    if ((raw != std::uint32_t(TEAMBLOCK_SENT) && raw != std::uint32_t(TEAMBLOCK_SIZE)) ||
        !SETUPWIRE_Unpack(data, size, block.bytes, int(raw)) || !GAMESETUP_ValidateTeamBlock(block))
        return;
    CCustomFileCache::Reset();
    CCustomFileCache::Get()->SetRoot(root);
    std::uint32_t ids[CUSTOMFILE_TEAMFILES];
    GAMESETUP_BlockFiles(block.bytes, ids);
    OnlineFileNeedList need;
    GAMESETUP_NeedFiles(ids, &need, 0);
    std::uint8_t list[CUSTOMFILE_NEEDLISTSIZE];
    GAMESETUP_WriteNeedList(need, list);
    OnlineFileNeedList back;
    // Repeated ids in a block make a list a peer drops; any other must read.
    bool repeated = false;
    for (int i = 0; i < CUSTOMFILE_TEAMFILES; ++i)
        for (int k = 0; k < i; ++k)
            repeated = repeated || (need.ids[i] != 0 && need.ids[i] == need.ids[k]);
    if (GAMESETUP_ReadNeedList(list, sizeof list, &back) == repeated)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string root = CacheRoot();
    if (size < 1 || size > std::size_t(CUSTOMFILE_MAXBUNDLE) + 1)
        return 0;
    std::vector<std::uint8_t> copy(data + 1, data + size);
    switch (data[0] % 3) {
    case 0:
        NeedList(copy.data(), int(copy.size()));
        break;
    case 1:
        Bundle(copy.data(), int(copy.size()), root);
        break;
    default:
        TeamBlockWithFiles(copy.data(), int(copy.size()), root);
        break;
    }
    return 0;
}
