// Writes seed files for the package-reader fuzz target: the sample package in
// each read mode, a package with a library instance, and the malformed variants.
#include "fngwrite/fngwrite.h"
#include "seed_file.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    using namespace fngwrite;
    const Bytes sample = SamplePackage().Build();
    for (std::uint8_t mode = 0; mode < 4; ++mode)
        SEED_Write(dir + "/seed_sample_" + std::to_string(mode), sample, mode);

    SEED_Write(dir + "/seed_lists", ListPackage().Build(), 0);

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
    SEED_Write(dir + "/seed_instance", w.Build(), 0);

    // Colour channels at the 32-bit limit, to which the target adds: the sums
    // wrap as in the 32-bit engine.
    PackageWriter edge;
    Object o = SimpleObject(1, 40, "Edge");
    o.scripts[0].tracks[0].base.value = {0x7FFFFFFF, 0x7FFFFFFF, 0x80000000, 0x7FFFFFFF};
    edge.objects = {o};
    SEED_Write(dir + "/seed_colour_limit", edge.Build(), 0);

    int i = 0;
    for (const Variant& v : MalformedVariants())
        SEED_Write(dir + "/seed_bad_" + std::to_string(i++), v.image, 0);
    return 0;
}
