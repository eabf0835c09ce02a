// Writes seed files for the mask-archive fuzz target: the content's masks
// and one holding the player masks the target asks for.
#include "charwrite/charwrite.h"
#include "seed_file.h"

#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    const bool ok =
        SEED_Write(dir + "/seed_sides", charwrite::BuildMasksArchive({0, 1, 9999}, {})) &&
        SEED_Write(dir + "/seed_players", charwrite::BuildMasksArchive({0, 9999}, {5, 30}));
    return ok ? 0 : 1;
}
