// Writes seed files for the deke tree fuzz target: an empty file and a small
// one with ids, nodes, links and records.
#include "animtreewrite/animtreewrite.h"
#include "seed_file.h"

#include <cstdio>
#include <string>

namespace {

// Lays out a deke file as a 32-bit id count, a pair of words per id (a zero, then 90, 91 and so
// on), and the tree's bytes last. The program wraps an empty tree and a small one this way and
// writes them to the folder it is given.
bytewrite::Bytes File(std::uint32_t ids, const animtreewrite::Tree& tree) {
    bytewrite::Bytes out;
    bytewrite::Append32(out, ids);
    for (std::uint32_t i = 0; i < ids; ++i) {
        bytewrite::Append32(out, 0);
        bytewrite::Append32(out, 90 + i);
    }
    const bytewrite::Bytes t = animtreewrite::Write(tree);
    out.insert(out.end(), t.begin(), t.end());
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-directory\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    animtreewrite::Tree small;
    small.nodes = {{69, 0, 20, 0, 5, 0, 74, 0, -1}, {69, 0, 20, 0, 92, 0, 84, 0, 12}};
    small.links = {{74, 79}};
    small.records = {{74, 0, 0, 0, 0, 11, 8, 1}, {79, 0, 0, 0, 0, 12, 4, 2}};
    // Twelve ids exceed the ten that are kept, so seed_many_ids covers the cut. The first failed
    // write skips the rest.
    const bool ok = SEED_Write(dir + "/seed_empty", File(0, animtreewrite::Tree{})) &&
                    SEED_Write(dir + "/seed_small", File(3, small)) &&
                    SEED_Write(dir + "/seed_many_ids", File(12, small));
    return ok ? 0 : 1;
}
