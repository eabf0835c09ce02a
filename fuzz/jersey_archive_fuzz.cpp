// Feeds arbitrary bytes to the uniforms' load as "gamedata/jerseys.viv" on the
// null graphics device. The first four bytes are the set-up's part: each
// side's art number (100 and up names a logo) and uniform digit, and the
// equipment bits of the players; the rest is the archive. Whatever it holds,
// every player has a uniform, a side's textures are whole files or nothing,
// and everything goes again with the manager.
#include "charwrite/charwrite.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/uniforms.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/input/window.h"
#include "null_render_layer.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kHeader = 4;

std::string Ready() {
    const std::string root = nullrender::ReadyModelsInMemory("jersey-fuzz");
    if (root.empty())
        return {};
    // The masks are their own target's: here a fixed archive with one
    // player's mask and the shared ones.
    const auto masks = charwrite::BuildMasksArchive({0, 3, 15}, {5004});
    if (!nullrender::Put(root + "/gamedata/masks.viv", masks.data(), masks.size()))
        return {};
    static const char* const kNames[] = {"STR\xD6M", "H\xC4GG", "A \xF6-b", "",
                                         "ABCDEFGHIJKLMNOPQRS"};
    for (int i = 0; i < PlayerUniformManager::kPlayers; ++i) {
        CRenderActor* a = RENDER_GetActorList()->Get(i);
        std::strncpy(a->name, kNames[i % 5], sizeof a->name - 1);
        const bool goalie = i % 20 == 0 || i == 21;
        a->kindWord = (goalie ? 1u : 0u) | std::uint32_t(i / 20) << 4;
        a->group = i / 20;
        a->descValue = i == 0 ? 5004 : 7;
    }
    setmainwindow(7, 0, 0); // the load waits for it
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string root = Ready();
    if (root.empty())
        std::abort();
    if (size < kHeader || size > (1u << 20) ||
        !nullrender::Put(root + "/gamedata/jerseys.viv", data + kHeader, size - kHeader))
        return 0;
    // The whole set-up each input: nothing of the last one stays.
    g_GameData = GameData{};
    for (int side = 0; side < 2; ++side) {
        g_GameData.team[side].code2 = data[side];
        g_GameData.sideSettings[side] = std::uint32_t((data[2] >> (4 * side)) & 0xF) << 12;
        for (int slot = 0; slot < 20; ++slot) {
            GamePlayerRecord& p = g_GameData.team[side].players[slot];
            const std::uint32_t bits = std::uint32_t(data[3]) * 0x9E3779B1u + std::uint32_t(slot);
            p.wordA = bits & 0xFFFFu;
            p.wordB = (bits & 0x10000u) != 0 ? 1u << 20 : 0u; // the generic helmet
        }
    }
    {
        PlayerUniformManager uniforms;
        if (uniforms.Load() != PlayerUniformManager::kPlayers)
            std::abort();
        for (int i = 0; i < PlayerUniformManager::kPlayers; ++i)
            if (uniforms.GetUniform(i) == nullptr)
                std::abort(); // every player has a uniform, whatever the files
        for (int side = 0; side < 2; ++side) {
            const UniformTeamTextures& t = uniforms.GetTeam(side);
            for (CTextureFile* f : {t.uniform, t.gloves})
                if (f != nullptr && f->GetArchive() == nullptr)
                    std::abort(); // refused files are dropped, never handed out
            if (t.letters != nullptr || t.spare != nullptr)
                std::abort(); // the letters go once the plates are drawn
        }
    }
    return 0;
}
