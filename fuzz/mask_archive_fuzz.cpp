// Feeds arbitrary bytes to the goalie masks' load as "gamedata/masks.viv" on
// the null graphics device: each of the four entries is an image archive the
// render layer took or nothing, players' masks before the sides', numbers
// outside four digits naming the shared mask.
#include "cmn/render_zqgl/uniforms.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/files/fileloc.h"
#include "null_render_layer.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string root = nullrender::ReadyQuiet("mask-fuzz");
    if (root.empty())
        std::abort();
    if (size > (1u << 19) || !nullrender::Put(root + "/gamedata/masks.viv", data, size))
        return 0;
    const std::int32_t players[4] = {5, 10000, 30, -1};
    const std::int32_t sides[4] = {0, 1, 20000, -7};
    CTextureFile* masks[4] = {};
    UNIFORM_LoadGoalieMasks(players, sides, masks);
    for (CTextureFile*& mask : masks) {
        if (mask == nullptr)
            continue;
        if (mask->GetArchive() == nullptr)
            std::abort(); // refused files are dropped, never handed out
        mask->CreateTextures(false);
        delete mask;
        mask = nullptr;
    }
    return 0;
}
