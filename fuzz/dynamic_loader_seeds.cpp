// Writes seed files for the dynamic-loader fuzz target: the sound sample
// object whole (the raw mode of the target) and with a split marker byte.
#include "dynamic_loader_sample.h"
#include "seed_file.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-directory\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<std::uint8_t> split = {0x81}; // patch mode over the sample, split in two
    bool ok = SEED_Write(dir + "/seed_object", Sample()) && SEED_Write(dir + "/seed_split", split);
    return ok ? 0 : 1;
}
