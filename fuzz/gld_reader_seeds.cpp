// Writes seed files for the shape-file fuzz target: the nine sample
// templates, a file with every chunk kind, and damaged variants.
#include "gldwrite/gldwrite.h"
#include "seed_file.h"

#include <cstdio>
#include <string>

// Builds collision shape images in memory and writes each as a seed with a share flag of 0 or 1.
// The sample templates alternate the flag by position; one nested skeleton is then written under
// both flags, followed by a patched copy and one cut to half its length.
int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    using namespace gldwrite;
    int n = 0;
    for (const auto& [name, image] : SampleTemplates())
        SEED_Write(dir + "/seed_" + name, image, std::uint8_t(n++ & 1));
    Layout layout;
    const Bytes all = Build(
        Skeleton("k", {"pelvis", "head", "l_hand", "r_hand", "tail"},
                 {Cone("_hips", "Ice", {0, 0, 0}, {0, 1, 0}, 10, 2, 3),
                  Group("g", {Box("_mask", "Cage", {0, 1, 0}, {1, 2, 3}),
                              MeshChunk("m", "NetBar", CubeMesh(1, 1, 1))}),
                  MeshChunk("_trapBack", "Trapper", CubeMesh(1, 2, 1, {"Ice", "Glass"}), true),
                  SphereMesh("_trapPalm", "Glove", Spheres("s", "Glove", {{0, 0, 0, 1}}),
                             MeshChunk("_trapMesh", "Glove", CubeMesh(1, 1, 1))),
                  Spheres("s", "x", {{0, 0, 0, 1}, {1, 2, 3, 0.5f}})}),
        &layout);
    SEED_Write(dir + "/seed_all", all, 1);
    SEED_Write(dir + "/seed_all_noshare", all, 0);
    Bytes twice = all;
    // Overwrites the 32-bit field at byte 24 of chunk 2 with the distance from that chunk's start
    // to chunk 1's, using the positions Build stored in layout.
    bytewrite::Put32(twice, layout.chunks[2] + 24, layout.chunks[1] - layout.chunks[2]);
    SEED_Write(dir + "/seed_twice", twice, 1);
    Bytes cut(all.begin(), all.begin() + long(all.size() / 2));
    SEED_Write(dir + "/seed_cut", cut, 1);
    return 0;
}
