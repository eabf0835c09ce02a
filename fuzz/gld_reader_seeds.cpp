// Writes seed files for the shape-file fuzz target: the nine sample
// templates, a file with every chunk kind, and damaged variants.
#include "gldwrite/gldwrite.h"

#include <cstdio>
#include <string>

namespace {

void write(const std::string& path, std::uint8_t share, const gldwrite::Bytes& image) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fputc(share, f);
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    using namespace gldwrite;
    int n = 0;
    for (const auto& [name, image] : SampleTemplates())
        write(dir + "/seed_" + name, std::uint8_t(n++ & 1), image);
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
    write(dir + "/seed_all", 1, all);
    write(dir + "/seed_all_noshare", 0, all);
    Bytes twice = all;
    bytewrite::Put32(twice, layout.chunks[2] + 24, layout.chunks[1] - layout.chunks[2]);
    write(dir + "/seed_twice", 1, twice);
    Bytes cut(all.begin(), all.begin() + long(all.size() / 2));
    write(dir + "/seed_cut", 1, cut);
    return 0;
}
