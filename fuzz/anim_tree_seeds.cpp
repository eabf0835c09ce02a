// Writes seed files for the animation-tree fuzz target: an empty tree and a
// small tree with nodes, links and records.
#include "animtreewrite/animtreewrite.h"
#include "seed_file.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-directory\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    animtreewrite::Tree small;
    small.nodes = {{7, 10, 20, 0, 45, 0, 100, 101, 15}, {7, 10, 20, 0, 20, 0, 200, 201, 15}};
    small.links = {{7, 70}};
    small.records = {{3, 1, 2, 3, 4, 5, 0, 0x1ff}, {3, 11, 12, 13, 14, 15, 1, 0x22}};
    const bool ok = SEED_Write(dir + "/seed_empty", animtreewrite::Write(animtreewrite::Tree{})) &&
                    SEED_Write(dir + "/seed_small", animtreewrite::Write(small));
    return ok ? 0 : 1;
}
