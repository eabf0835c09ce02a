// Feeds arbitrary bytes to the overlay art's load as "ugi/ugiall.viv" (beside
// a sound "ugi/gamedata.viv" of our writer's) on the null graphics device:
// the load takes all of the art or none, and everything it loaded goes again.
#include "cmn/gameinterface/gamedata.h"
#include "cmn/overlays/overlayart.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "null_render_layer.h"
#include "ovartwrite/ovartwrite.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

std::string Ready() {
    const std::string root = nullrender::Ready("overlay-art-fuzz");
    if (root.empty())
        return {};
    MEM_setuppools(1); // the art's flags name the match's pools
    g_GameData = GameData{};
    FILELOC_setuserroot((root + "/").c_str());
    FILELOC_setinstalltype(0);
    FILELOC_setprompt(nullptr);
    FILELOC_setdamaged(fuzzfiles::IgnoreDamaged);
    if (!FILELOC_init() || mkdir((root + "/ugi").c_str(), 0700) != 0)
        return {};
    ovartwrite::GameDataOptions options;
    options.logoCodes = {OVERLAYART_TeamCode(0), OVERLAYART_TeamCode(2)};
    const ovartwrite::Bytes big = ovartwrite::GameDataArchive(options);
    if (!nullrender::Put(root + "/" + kOverlayArtBigFile, big.data(), big.size()))
        return {};
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string root = Ready();
    if (root.empty())
        std::abort();
    if (size > (1u << 20) || !nullrender::Put(root + "/" + kOverlayArtArchive, data, size))
        return 0;
    const bool loaded = OVERLAYART_Load();
    if (loaded != OVERLAYART_Loaded() || (loaded && OVERLAYART_LoadedHalf()))
        std::abort(); // all of the art or none
    if (loaded)
        for (int slot = 0; slot < kOverlayArtSlots; ++slot)
            OVERLAYART_Get(slot);
    OVERLAYART_Free();
    if (OVERLAYART_Loaded() || OVART != nullptr)
        std::abort();
    return 0;
}
