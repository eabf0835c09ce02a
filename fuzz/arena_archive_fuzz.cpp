// Feeds arbitrary bytes to the arena load as "gamedata/arena.viv" on the null
// graphics device: whatever the archive holds, the components build only
// from members that pass the archive checks, and every object they hang in
// the scene comes out again when they go. The first two bytes choose which of
// the nine components load (their creation bits; none means all): each file
// a component lists and no archive holds is looked for by its own name, so
// loading all nine every time would cost an input hundreds of lookups. The
// files are served from memory: no lookup reaches the disk.
#include "cmn/render_zqgl/arenacomponent.h"
#include "cmn/render_zqgl/arenaloader.h"
#include "cmn/render_zqgl/hrscene.h"
#include "lib/platform/input/window.h"
#include "null_render_layer.h"

#include <cstdlib>
#include <string>

namespace {

std::string Ready() {
    fuzzfiles::ServeFromMemory();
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
    if (size < 2 || size > (1u << 17))
        return 0;
    std::uint32_t chosen = (data[0] | std::uint32_t(data[1]) << 8) & ArenaComponents::kAll;
    if (chosen == 0)
        chosen = ArenaComponents::kAll;
    if (!nullrender::Put(root + "/gamedata/arena.viv", data + 2, size - 2))
        return 0;
    {
        CHRScene scene;
        ArenaComponents* set = ArenaComponents::Create(chosen);
        ArenaFileLoader loader;
        for (ArenaComponent* c : set->component)
            if (c)
                loader.AddComponent(c);
        loader.Load(ArenaSettings{}, &scene);
        for (ArenaComponent* c : set->component)
            for (int i = 0; c && i < c->InstanceCount(); ++i)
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
