// Writes seed files for the arena-archive fuzz target: a whole arena of stub
// members for settings of all zeros, and one holding only the common archive.
#include "arenawrite/arenawrite.h"
#include "bytewrite/bytewrite.h"
#include "cmn/render_zqgl/arenaloader.h"

#include <memory>
#include <string>

namespace {

void AddAll(arenawrite::ArenaWriter& a) {
    const ArenaSettings s{};
    char name[64];
    for (int slot = 0; slot < ArenaComponents::kCount; ++slot) {
        std::unique_ptr<ArenaComponent> c(ARENA_CreateComponent(slot));
        for (int i = 0; i < c->ModelCount(); ++i) {
            const ArenaModelEntry* e = c->GetModelEntry(i);
            ArenaFileLoader::BuildName(name, sizeof name, e->name, e->settings, "", s);
            a.AddModel("common.viv", name, arenawrite::StubModel(), 2);
        }
        for (int i = 0; i < c->TextureCount(); ++i) {
            const ArenaTextureEntry* e = c->GetTextureEntry(i);
            ArenaFileLoader::BuildName(name, sizeof name, e->name, e->settings, ".fsh", s);
            a.Add("common.viv", name,
                  arenawrite::SolidTexture("TEX" + std::to_string(i), 0xFF808080));
        }
        for (int i = 0; i < c->DataCount(); ++i) {
            const ArenaDataEntry* e = c->GetDataEntry(i);
            ArenaFileLoader::BuildName(name, sizeof name, e->name, e->settings, "", s);
            a.Add("common.viv", name, std::vector<std::uint8_t>(4, 0));
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    arenawrite::ArenaWriter whole;
    AddAll(whole);
    whole.AddArchive("zrvarena.viv").AddArchive("team_00.viv");
    bytewrite::WriteFile(dir + "/seed_arena", whole.Build());
    arenawrite::ArenaWriter common;
    common.AddArchive("common.viv");
    bytewrite::WriteFile(dir + "/seed_empty_common", common.Build());
    return 0;
}
