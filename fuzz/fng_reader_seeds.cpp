// Writes seed files for the package-reader fuzz target: the sample package in
// each read mode, a package with a library instance, and the malformed variants.
#include "fngwrite/fngwrite.h"

#include <cstdio>
#include <string>

namespace {

void write(const std::string& path, std::uint8_t mode, const fngwrite::Bytes& image) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fputc(mode, f);
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    using namespace fngwrite;
    const Bytes sample = SamplePackage().Build();
    for (std::uint8_t mode = 0; mode < 4; ++mode)
        write(dir + "/seed_sample_" + std::to_string(mode), mode, sample);

    write(dir + "/seed_lists", 0, ListPackage().Build());

    PackageWriter w = SamplePackage();
    w.libraries = {"lib.fng"};
    w.libraryRefs = {{5, Hash("lib.fng"), 40}};
    Object inst;
    inst.type = 1;
    inst.id = 5;
    inst.flags = 0x100000;
    Script select;
    select.select = Hash("Init");
    inst.scripts = {select};
    w.objects.push_back(inst);
    write(dir + "/seed_instance", 0, w.Build());

    int i = 0;
    for (const Variant& v : MalformedVariants())
        write(dir + "/seed_bad_" + std::to_string(i++), 0, v.image);
    return 0;
}
