// Writes seed files for the arena-archive fuzz target: for each component an
// arena of stub members for settings of all zeros holding that component's
// members under its creation bit, and one holding only the common archive
// under all of them; and the model of a component's first render object
// replaced by one whose state variable lies over a texture record its
// object builds (the object's default states written there, the record freed
// a garbage pointer at unload). The first two bytes of an input are the
// creation bits, the archive follows.
#include "arenawrite/arenawrite.h"
#include "bytewrite/bytewrite.h"
#include "cmn/render_zqgl/arenacomponent.h"
#include "cmn/render_zqgl/arenaloader.h"
#include "elfwrite/elfwrite.h"
#include "lib/zqgl/tar.h"
#include "rmwrite/rmwrite.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

bytewrite::Bytes Chosen(std::uint32_t bits, const bytewrite::Bytes& archive) {
    bytewrite::Bytes input{std::uint8_t(bits), std::uint8_t(bits >> 8)};
    input.insert(input.end(), archive.begin(), archive.end());
    return input;
}

// A model object ("Model", one item of a plain method) whose state variable
// lies over a texture record of the same object, cut as the arena
// loads models: the bytes before the tables (.ord) and the tables (.orl).
std::pair<bytewrite::Bytes, bytewrite::Bytes> VariableOverTexture() {
    rmwrite::MethodObject o;
    rmwrite::Effect effect;
    rmwrite::Technique fixed;
    fixed.slotKey = 1;
    fixed.passes.push_back({{rmwrite::FixedFunction(66)}});
    effect.techniques = {fixed};
    rmwrite::Program p;
    p.Add(0);
    p.Add(1);
    p.Draw(16);
    p.End();
    const std::uint32_t method = o.AddMethod("plain", &p, rmwrite::Serialise(effect));
    const std::uint32_t tar = o.AddWords(std::vector<std::uint32_t>(sizeof(ZQGL::TAR) / 4, 0));
    o.AddTyped("ZQGL::TAR", "texture", tar, sizeof(ZQGL::TAR));
    // The state one word in: its alpha test method lands on the record's
    // shared pointer.
    o.AddWords(std::vector<std::uint32_t>((4 + 68 - sizeof(ZQGL::TAR)) / 4, 0));
    const std::uint32_t header = o.AddWords({0, 3, 1, 0});
    rmwrite::ModelSpec spec;
    spec.items = {{o.AddItem(method, {{1, header}, {0, -1}, {0, -1}}, 1), 3}};
    spec.variables = {{"GeoPrimState", 68, tar + 4}};
    o.AddModel("Model", spec);
    const bytewrite::Bytes whole = o.Write();
    std::uint32_t split = std::uint32_t(whole.size());
    for (std::uint16_t i = 1; i < elfwrite::SectionCount(whole); ++i) {
        const elfwrite::SectionHeader h = elfwrite::ReadSectionHeader(whole, i);
        if (h.type == elfwrite::SHT_REL || h.type == elfwrite::SHT_SYMTAB ||
            h.type == elfwrite::SHT_STRTAB)
            split = std::min(split, h.offset);
    }
    return {bytewrite::Bytes(whole.begin(), whole.begin() + split),
            bytewrite::Bytes(whole.begin() + split, whole.end())};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    for (int bit = 0; bit < ArenaComponents::kCount; ++bit) {
        arenawrite::ArenaWriter one;
        arenawrite::AddStubArena(one, ArenaSettings{}, 1u << bit);
        bytewrite::WriteFile(dir + "/seed_arena" + std::to_string(bit),
                             Chosen(1u << bit, one.Build()));
    }
    arenawrite::ArenaWriter common;
    common.AddArchive("common.viv");
    bytewrite::WriteFile(dir + "/seed_empty_common", Chosen(ArenaComponents::kAll, common.Build()));

    const auto [ord, orl] = VariableOverTexture();
    for (int bit = 0; bit < ArenaComponents::kCount; ++bit) {
        std::unique_ptr<ArenaComponent> c(ARENA_CreateComponent(bit));
        if (!c || c->InstanceCount() == 0 || c->GetInstanceEntry(0)->model < 0)
            continue;
        char name[64];
        const ArenaModelEntry* e = c->GetModelEntry(c->GetInstanceEntry(0)->model);
        ArenaFileLoader::BuildName(name, sizeof name, e->name, e->settings, "", ArenaSettings{});
        arenawrite::ArenaWriter bad;
        bad.Add("common.viv", std::string(name) + ".ord", ord);
        bad.Add("common.viv", std::string(name) + ".orl", orl);
        bytewrite::WriteFile(dir + "/seed_variable_over_texture", Chosen(1u << bit, bad.Build()));
        break;
    }
    return 0;
}
