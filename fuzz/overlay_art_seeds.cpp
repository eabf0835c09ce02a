// Writes seed files for the overlay-art fuzz target: the content's art
// archive with its optional members, and one with a damaged member.
#include "ovartwrite/ovartwrite.h"
#include "seed_file.h"

#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    ovartwrite::ArtOptions full;
    full.ovcom = true;
    full.cardbook = true;
    ovartwrite::ArtOptions damaged;
    damaged.damage = ovartwrite::kRequiredMembers[0];
    const bool ok = SEED_Write(dir + "/seed_art", ovartwrite::ArtArchive(full)) &&
                    SEED_Write(dir + "/seed_damaged", ovartwrite::ArtArchive(damaged));
    return ok ? 0 : 1;
}
