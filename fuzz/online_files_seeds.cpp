// Writes seeds for the custom-file fuzz target: a need list, and a bundle of
// two team files and one extra file, each behind its selector byte.
#include "cmn/online/customfiles.h"
#include "cmn/online/setupwire.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/files/pack.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The selector goes in front because the fuzz target takes its first byte modulo 3 to choose a
// reader and passes on only the rest.
void Write(const std::string& path, std::uint8_t selector, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.put(char(selector));
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A slot of 0 or more fills an id and size pair inside the header, so the bundle must already be
// header-sized: slot 3 writes at offsets 28 and 32. A negative slot puts the pair directly before
// the file's own bytes instead.
void Add(Bytes& bundle, int slot, const Bytes& file) {
    const std::uint32_t id = CUSTOMFILE_Id(file.data(), file.size());
    if (slot >= 0) {
        LE_store32(bundle.data() + 4 + 8 * slot, id);
        LE_store32(bundle.data() + 8 + 8 * slot, std::uint32_t(file.size()));
    } else {
        std::uint8_t pair[8];
        LE_store32(pair, id);
        LE_store32(pair + 4, std::uint32_t(file.size()));
        bundle.insert(bundle.end(), pair, pair + 8);
    }
    bundle.insert(bundle.end(), file.begin(), file.end());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    OnlineFileNeedList list;
    list.ids[2] = 1234;
    list.ids[7] = 5678;
    list.extracount = 1;
    list.extra[0] = 99;
    Bytes need(CUSTOMFILE_NEEDLISTSIZE);
    GAMESETUP_WriteNeedList(list, need.data());
    Write(dir + "/seed_needlist", 0, need);

    Bytes bundle(CUSTOMFILE_BUNDLEHEADER, 0);
    Add(bundle, 0, Bytes{'l', 'o', 'g', 'o'});
    Add(bundle, 3, Bytes(300, 0x5A));
    // Slot pairs start at offset 4, so Add leaves this first word alone; the 1 matches the single
    // extra file appended next.
    LE_store32(bundle.data(), 1);
    Add(bundle, -1, Bytes{'e', 'x', 't', 'r', 'a'});
    Write(dir + "/seed_bundle", 1, bundle);

    // A packed team block that names two custom files.
    Bytes block(TEAMBLOCK_SIZE, 0);
    LE_store32(block.data() + TEAMBLOCK_TEAM, 5);
    LE_store32(block.data() + TEAMBLOCK_OWNER, 2);
    // The two ids differ because the target expects a need list with repeated ids to be refused.
    LE_store32(block.data() + TEAMBLOCK_SENT + 8, 1234);
    LE_store32(block.data() + TEAMBLOCK_SENT + 28, 5678);
    // The buffer starts at the packer's upper bound, then shrinks to the length actually packed.
    Bytes packed(PACK_maxpackedsize(block.size()));
    packed.resize(PACK_packbuffer(block.data(), std::uint32_t(block.size()), packed.data()));
    Write(dir + "/seed_teamblock", 2, packed);
    return 0;
}
