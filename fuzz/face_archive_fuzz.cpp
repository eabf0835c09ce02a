// Feeds arbitrary bytes to the face load as "gamedata/face2004.viv" on the
// null graphics device: whatever the archive holds, a face is built only from
// a member of exactly three parts that pass the pack checks, every slot has
// a whole face or none, and everything built goes again with the manager.
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/faceman.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/platform/files/fileloc.h"
#include "null_render_layer.h"

#include <cstdlib>
#include <string>

namespace {

std::string Ready() {
    const std::string root = nullrender::ReadyModelsInMemory("face-fuzz");
    if (root.empty())
        return {};
    // A few stock numbers, one face shared, and numbers that fall back.
    const int faces[] = {5004, 5005, 5005, 9999, -1, 5038, 5051, 7};
    for (int i = 0; i < FaceManager::kSlots; ++i) {
        CRenderActor* a = RENDER_GetActorList()->Get(i);
        a->descValue = faces[i % 8];
        a->group = i % 4;
        a->kindWord = (i % 20 >= 18 ? 1u : 0u) | std::uint32_t(a->group) << 4;
    }
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string root = Ready();
    if (root.empty())
        std::abort();
    if (size > (1u << 19) || !nullrender::Put(root + "/gamedata/face2004.viv", data, size))
        return 0;
    const int before = RENDER_FreeFastModelBlocks();
    {
        FaceManager faces;
        const int built = faces.Load();
        int whole = 0;
        for (int i = 0; i < FaceManager::kSlots; ++i) {
            const bool model = faces.GetModel(i) != nullptr;
            if (faces.CreateObject(i) != nullptr && !model)
                std::abort(); // a skin without its model
            whole += faces.CreateObject(i) != nullptr;
        }
        if (whole != built)
            std::abort();
    }
    if (RENDER_FreeFastModelBlocks() != before)
        std::abort(); // every skin went with the manager
    return 0;
}
