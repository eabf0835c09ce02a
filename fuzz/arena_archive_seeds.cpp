// Writes seed files for the arena-archive fuzz target: a whole arena of stub
// members for settings of all zeros, and one holding only the common archive.
#include "arenawrite/arenawrite.h"
#include "bytewrite/bytewrite.h"

#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    arenawrite::ArenaWriter whole;
    arenawrite::AddStubArena(whole, ArenaSettings{});
    bytewrite::WriteFile(dir + "/seed_arena", whole.Build());
    arenawrite::ArenaWriter common;
    common.AddArchive("common.viv");
    bytewrite::WriteFile(dir + "/seed_empty_common", common.Build());
    return 0;
}
