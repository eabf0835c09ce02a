// Writes seed files for the scene-archive fuzz target: the content tool's
// scene archive after a competition code, for the default trophy and for
// one that picks another model.
#include "arenawrite/characswrite.h"
#include "seed_file.h"

#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    const auto archive = arenawrite::CharacsArchive();
    const bool ok = SEED_Write(dir + "/seed_default_trophy", archive, 0) &&
                    SEED_Write(dir + "/seed_other_trophy", archive, 5);
    return ok ? 0 : 1;
}
