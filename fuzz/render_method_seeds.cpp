// Writes seed files for the render-method fuzz target: the sample object whole
// (the raw mode of the target) and an empty patch list over it.
#include "render_method_sample.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-directory\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    bool ok =
        Write(dir + "/seed_object", RenderMethodSample()) && Write(dir + "/seed_patch", {0x00});
    return ok ? 0 : 1;
}
