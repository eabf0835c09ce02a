// Writes seed files for the render-method fuzz target: the sample object whole
// (the raw mode of the target), an empty patch list over it, and a model
// writer's object whole: a skinned part with its bone block beside a static
// part with a patch; and that object with its first texture record moved one
// byte off its word boundary, and with that record's address read as an
// absolute one (outside the object). And an object whose model hands its
// method a texture record of the object to bind as it draws: once the
// object is freed, no texture slot may still name that record.
#include "render_method_sample.h"
#include "rmwrite/modelwrite.h"
#include "seed_file.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::uint32_t Load32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return at + 4 <= b.size() ? std::uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                              std::uint32_t(b[at + 3]) << 24)
                              : 0;
}

// The object with byte `field` of its first symbol named "__ZQGL::TAR..."
// raised by one (4: the value's low byte, 13: the visibility, whose 1 makes
// the value absolute); unchanged when it has none.
std::vector<std::uint8_t> BumpFirstTexture(std::vector<std::uint8_t> elf, int field) {
    const std::uint32_t sections = Load32(elf, 32);
    const std::uint32_t count = Load32(elf, 48) & 0xFFFF;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t header = sections + 40 * std::size_t(i);
        if (Load32(elf, header + 4) != 2) // SHT_SYMTAB
            continue;
        const std::uint32_t table = Load32(elf, header + 16);
        const std::uint32_t size = Load32(elf, header + 20);
        const std::size_t names = sections + 40 * std::size_t(Load32(elf, header + 24));
        const std::uint32_t strings = Load32(elf, names + 16);
        for (std::uint32_t at = table; at + 16 <= table + size && at + 16 <= elf.size(); at += 16) {
            const std::size_t name = strings + std::size_t(Load32(elf, at));
            const char tag[] = "__ZQGL::TAR";
            if (name + sizeof tag - 1 > elf.size() ||
                std::memcmp(elf.data() + name, tag, sizeof tag - 1) != 0)
                continue;
            ++elf[at + field];
            return elf;
        }
    }
    return elf;
}

// An object of one method that binds the texture record its draw item
// names (entry 2) to slot 0, and a model drawing it over a record of the
// object.
std::vector<std::uint8_t> BoundTexture() {
    rmwrite::MethodObject o;
    rmwrite::Effect effect;
    rmwrite::Technique bind;
    bind.passes.push_back({{rmwrite::FixedFunction(66), rmwrite::TextureBind(0, 0)}});
    effect.techniques = {bind};
    rmwrite::Program p;
    p.Add(0);
    p.Add(1);
    p.Add(9, {0, 0});
    p.Draw(16);
    p.End();
    const std::uint32_t method = o.AddMethod("bind", &p, rmwrite::Serialise(effect));
    const std::uint32_t tar = o.AddWords(std::vector<std::uint32_t>(12, 0));
    o.AddTyped("ZQGL::TAR", "texture", tar, 48);
    const std::uint32_t header = o.AddWords({0, 3, 1, 0});
    rmwrite::ModelSpec spec;
    spec.items = {{o.AddItem(method, {{1, header}, {0, -1}, {1, tar}}, 1), 3}};
    o.AddModel("model", spec);
    return o.Write();
}

} // namespace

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
    const std::vector<std::uint8_t> model = writer.Write("figure", 2);
    bool ok = SEED_Write(dir + "/seed_object", RenderMethodSample()) &&
              SEED_Write(dir + "/seed_patch", {0x00}) && SEED_Write(dir + "/seed_model", model) &&
              SEED_Write(dir + "/seed_texture_off_word", BumpFirstTexture(model, 4)) &&
              SEED_Write(dir + "/seed_texture_absolute", BumpFirstTexture(model, 13)) &&
              SEED_Write(dir + "/seed_bound_texture", BoundTexture());
    return ok ? 0 : 1;
}
