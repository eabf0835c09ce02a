// Writes seed files for the animation-content fuzz target: the writer's
// skeleton and bank unpatched (the first byte chooses which), and the bank
// with a few count fields of its records raised.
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
    bool ok = SEED_Write(dir + "/seed_skeleton", {0x00}) &&
              SEED_Write(dir + "/seed_bank", {0x01}) &&
              SEED_Write(dir + "/seed_bank_patched", {0x01, 0x00, 0x90, 0xFF, 0x01, 0x10, 0x7F});
    return ok ? 0 : 1;
}
