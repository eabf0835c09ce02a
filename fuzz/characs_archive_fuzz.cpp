// Feeds arbitrary bytes to the match's scene load as "gamedata/characs.viv"
// on the null graphics device, beside an empty arena: the render
// start-up, the scene's models, textures and fonts, the load's answer, and
// the shutdown after it, every input. The first byte is the competition code
// that picks the trophy's files. Whatever the archive holds, a texture file
// the scene keeps is one the render layer took, and the load either hangs
// its managers in the tree or fails naming what it could not make.
#include "arenawrite/arenawrite.h"
#include "cmn/ai/rink.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameprefs.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/framerender.h"
#include "cmn/render_zqgl/hockeyscene.h"
#include "cmn/render_zqgl/renderinit.h"
#include "cmn/render_zqgl/rmload.h"
#include "cmn/render_zqgl/tuning.h"
#include "cmn/render_zqgl/viewcam.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/input/window.h"
#include "lib/platform/threads/msgchannel.h"
#include "lib/platform/threads/timesource.h"
#include "null_render_layer.h"

#include <cstdlib>
#include <string>

namespace {

std::string Ready() {
    fuzzfiles::ServeFromMemory();
    const std::string root = nullrender::ReadyQuiet("characs-fuzz");
    if (root.empty())
        return {};
    setmainwindow(7, 0, 0); // the loads wait for it
    EVInit();
    EVEnable();
    if (!TUNING_Create())
        return {};
    GAMEDATA_Reset(&g_GameData);
    AIARENA_SetRinkSize();
    // The arena is its own target's: here an empty one, whose components
    // make their objects without models. The stub arena's models cost an
    // input more than the scene archive and no input could change them.
    arenawrite::ArenaWriter arena;
    arena.AddArchive("common.viv");
    const auto bytes = arena.Build();
    if (!nullrender::Put(root + "/gamedata/arena.viv", bytes.data(), bytes.size()))
        return {};
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string root = Ready();
    if (root.empty())
        std::abort();
    if (size < 1 || size > (1u << 19) ||
        !nullrender::Put(root + "/gamedata/characs.viv", data + 1, size - 1))
        return 0;
    RENDER_SetCompetitionCode(data[0] % 8);
    RENDER_ResetViewCamera();
    RENDER_SetCameraViewNumber(0);
    RENDER_ResetFrameTime();
    GamePrefs prefs{};
    CTimeSource clock;
    if (!RENDER_PreInitState() || !RENDER_PreInit())
        std::abort();
    RENDER_InitViews(prefs);
    RENDER_InitScene(prefs, &clock);
    RMLoad(prefs);
    if (const HockeyRenderScene* scene = RENDER_GetScene())
        for (const CTextureFile* file : scene->textureFiles)
            if (file != nullptr && file->GetArchive() == nullptr)
                std::abort(); // refused files are dropped, never kept
    RENDER_Shutdown();
    RENDER_SetCompetitionCode(0);
    return 0;
}
