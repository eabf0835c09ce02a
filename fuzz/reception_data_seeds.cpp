// Writes seed files for the reception data fuzz target: the four files
// joined behind the lengths of the first three, empty and small.
#include "seed_file.h"
#include "solverwrite/solverwrite.h"

#include <cstdio>
#include <string>

namespace {

// Join packs four files into one input: three 32-bit lengths, then the bytes of all four in order.
// The fourth length is not stored, so the last file is whatever follows the first three. main
// joins an empty set and a small one and writes both as seeds, returning 2 on a wrong argument
// count and 1 when a write fails.
bytewrite::Bytes Join(const bytewrite::Bytes (&files)[4]) {
    bytewrite::Bytes out;
    for (int i = 0; i < 3; ++i)
        bytewrite::Append32(out, static_cast<std::uint32_t>(files[i].size()));
    for (const auto& f : files)
        out.insert(out.end(), f.begin(), f.end());
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-directory\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const bytewrite::Bytes empty[4] = {solverwrite::OneTimers({}), solverwrite::Pickups({}),
                                       solverwrite::Assignments({}), solverwrite::Assignments({})};
    // Values are shared across the files: 5, 7 and 40 open the pickup rows and recur in the first
    // assignments, and 3 and 12 open the one-timers and recur in the second.
    const bytewrite::Bytes small[4] = {
        solverwrite::OneTimers({{3, 10, 20, 25, 1, 14, 0}, {12, 8, 16, 20, 3, 12, 3}}),
        solverwrite::Pickups({{5, 0, 4, 0}, {7, 4, 0, 1}, {40, 6, 9, 0}}),
        solverwrite::Assignments({{1, 5, 0}, {4, 7, 1}, {8, 40, 0}, {2, 5, 1}}),
        solverwrite::Assignments({{0, 0, 3}, {7, 5, 12}, {3, 2, 3}})};
    const bool ok = SEED_Write(dir + "/seed_empty", Join(empty)) &&
                    SEED_Write(dir + "/seed_small", Join(small));
    return ok ? 0 : 1;
}
