// Writes seed files for the render-method fuzz target: the sample object whole
// (the raw mode of the target) and an empty patch list over it.
#include "render_method_sample.h"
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
    bool ok = SEED_Write(dir + "/seed_object", RenderMethodSample()) &&
              SEED_Write(dir + "/seed_patch", {0x00});
    return ok ? 0 : 1;
}
