// Writes seed files for the render-method fuzz target: the sample object whole
// (the raw mode of the target), an empty patch list over it, and a model
// writer's object whole: a skinned part with its bone block beside a static
// part with a patch.
#include "render_method_sample.h"
#include "rmwrite/modelwrite.h"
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
    rmwrite::ModelWriter writer;
    rmwrite::CapsuleBone root, arm;
    arm.bone = 1;
    arm.start[1] = 1;
    arm.end[1] = 2;
    writer.AddSkin("body", rmwrite::CapsuleSkin({root, arm}, 3), 2, "Skinned", "skin");
    writer.AddPart("lid", rmwrite::Box(1, 1, 1), "LitStatic", "lid");
    writer.AddPatch("lid", "Light", 96, 0x3F000000);
    bool ok = SEED_Write(dir + "/seed_object", RenderMethodSample()) &&
              SEED_Write(dir + "/seed_patch", {0x00}) &&
              SEED_Write(dir + "/seed_model", writer.Write("figure", 2));
    return ok ? 0 : 1;
}
