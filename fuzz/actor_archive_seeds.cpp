// Writes seed files for the actor-archive fuzz target: the content's
// officials' archive and the crowd figure.
#include "charwrite/charwrite.h"
#include "seed_file.h"

#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    const bool ok = SEED_Write(dir + "/seed_actors", charwrite::BuildActorArchive()) &&
                    SEED_Write(dir + "/seed_crowd", charwrite::BuildCrowdFigure());
    return ok ? 0 : 1;
}
