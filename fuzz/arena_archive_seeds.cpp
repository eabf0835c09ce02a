// Writes seed files for the arena-archive fuzz target: for each component an
// arena of stub members for settings of all zeros holding that component's
// members under its creation bit, and one holding only the common archive
// under all of them. The first two bytes
// of an input are the creation bits, the archive follows.
#include "arenawrite/arenawrite.h"
#include "bytewrite/bytewrite.h"

#include <cstdint>
#include <string>

namespace {

bytewrite::Bytes Chosen(std::uint32_t bits, const bytewrite::Bytes& archive) {
    bytewrite::Bytes input{std::uint8_t(bits), std::uint8_t(bits >> 8)};
    input.insert(input.end(), archive.begin(), archive.end());
    return input;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    for (int bit = 0; bit < ArenaComponents::kCount; ++bit) {
        arenawrite::ArenaWriter one;
        arenawrite::AddStubArena(one, ArenaSettings{}, 1u << bit);
        bytewrite::WriteFile(dir + "/seed_arena" + std::to_string(bit),
                             Chosen(1u << bit, one.Build()));
    }
    arenawrite::ArenaWriter common;
    common.AddArchive("common.viv");
    bytewrite::WriteFile(dir + "/seed_empty_common", Chosen(ArenaComponents::kAll, common.Build()));
    return 0;
}
