// Writes seed files for the billboard-file fuzz target: a whole file, one
// whose count runs past its records and an empty one.
#include "pbbwrite/pbbwrite.h"

#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    bytewrite::WriteFile(dir + "/seed_flares", pbbwrite::Billboards(pbbwrite::SampleFlares()));
    bytewrite::WriteFile(dir + "/seed_long_count",
                         pbbwrite::Billboards(pbbwrite::SampleFlares(), 100));
    bytewrite::WriteFile(dir + "/seed_empty", pbbwrite::Billboards({}));
    return 0;
}
