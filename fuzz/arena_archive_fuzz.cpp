// Feeds arbitrary bytes to the arena load as "gamedata/arena.viv" on the null
// graphics device: whatever the archive holds, the nine components build
// only from members that pass the archive checks, and every object they hang
// in the scene comes out again when they go.
#include "cmn/render_zqgl/arenacomponent.h"
#include "cmn/render_zqgl/arenaloader.h"
#include "cmn/render_zqgl/hrscene.h"
#include "lib/platform/input/window.h"
#include "null_render_layer.h"

#include <cstdlib>
#include <string>

namespace {

std::string Ready() {
    const std::string root = nullrender::Ready("arena-fuzz");
    if (!root.empty())
        setmainwindow(7, 0, 0);
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string root = Ready();
    if (root.empty())
        std::abort();
    if (size > (1u << 19) || !nullrender::Put(root + "/gamedata/arena.viv", data, size))
        return 0;
    {
        CHRScene scene;
        ArenaComponents* set = ArenaComponents::Create(ArenaComponents::kAll);
        ArenaFileLoader loader;
        for (ArenaComponent* c : set->component)
            loader.AddComponent(c);
        loader.Load(ArenaSettings{}, &scene);
        for (ArenaComponent* c : set->component)
            for (int i = 0; i < c->InstanceCount(); ++i)
                if (!c->GetInstance(i))
                    std::abort(); // objects are made even without their model
        ArenaComponents::Destroy();
        for (int g = 0; g < CHRScene::kGroups; ++g)
            if (scene.GetGroup(g)->childCount != 0)
                std::abort();
        if (scene.childCount != CHRScene::kGroups)
            std::abort();
    }
    return 0;
}
