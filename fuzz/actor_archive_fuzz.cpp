// Feeds arbitrary bytes to the officials' load as "gamedata/actor.viv" and to
// the crowd figure's as "gamedata/NIScrowd.o" on the null graphics device:
// every model built makes objects, and every model, texture and object goes
// again with its manager.
#include "cmn/render_zqgl/actorsfile.h"
#include "cmn/render_zqgl/chrfileman.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/platform/files/fileloc.h"
#include "null_render_layer.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string root = nullrender::ReadyModelsInMemory("actor-fuzz");
    if (root.empty())
        std::abort();
    if (size > (1u << 21) || !nullrender::Put(root + "/gamedata/actor.viv", data, size) ||
        !nullrender::Put(root + "/gamedata/NIScrowd.o", data, size))
        return 0;
    const int before = RENDER_FreeFastModelBlocks();
    {
        ActorsFileManager actors;
        actors.AddFiles();
        const int built = actors.Load();
        int models = 0;
        for (int i = 0; i < ActorsFileManager::kModels; ++i) {
            if (actors.GetModel(i) == nullptr)
                continue;
            ++models;
            CRenderObjFastModel* object = actors.CreateObject(i);
            if (object == nullptr)
                std::abort(); // a built model always makes an object
            CHR_Delete(object);
        }
        if (models != built)
            std::abort();
        NISCrowdFileManager crowd;
        if (crowd.Load() > 0 && crowd.GetModel() == nullptr)
            std::abort();
        for (int i = 0; i < 3 && crowd.GetModel(); ++i)
            if (CRenderObjFastModel* object = crowd.CreateObject(i))
                CHR_Delete(object);
        actors.ReleaseTextures();
        actors.ReleaseModels();
    }
    if (RENDER_FreeFastModelBlocks() != before)
        std::abort(); // every model went with its manager
    return 0;
}
