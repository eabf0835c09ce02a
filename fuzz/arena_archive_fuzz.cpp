// Feeds arbitrary bytes to the arena load as "gamedata/arena.viv" on the null
// graphics device: whatever the archive holds, the nine components build
// only from members that pass the archive checks, and every object they hang
// in the scene comes out again when they go.
#include "cmn/render_zqgl/arenacomponent.h"
#include "cmn/render_zqgl/arenaloader.h"
#include "cmn/render_zqgl/hrscene.h"
#include "fuzz_folder.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/input/window.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "rmwrite/rmset.h"
#include "sys/gfx_null.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

void ignore(const char*, ...) {}

bool Put(const std::string& path, const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

std::string Ready() {
    MEM_init();
    MEM_setuppools(0);
    REPORT_setroutine(ignore);
    FILESYS_setmemfuncs(
        [](const char* tag, std::uint32_t size, std::uint32_t flags) {
            return HEAP_alloc(tag, std::int32_t(size), flags);
        },
        [](void* block) { HEAP_free(block); });
    if (!FILESYS_init(16, 0, 64))
        return {};
    const std::string root = fuzzfolder::Make("arena-fuzz");
    if (root.empty() || mkdir((root + "/gamedata").c_str(), 0700) != 0)
        return {};
    const auto methods = rmwrite::BuildRenderMethodSet().Write();
    if (!Put(root + "/gamedata/zqglrm.o", methods.data(), methods.size()))
        return {};
    const std::string slash = root + "/";
    FILELOC_setroots(slash.c_str(), slash.c_str());
    CRender::InstallSystem(new sys::NullGfxSystem);
    if (!CRender::Init(false) || !CRender::InitMode(800, 600, 7, false, 0))
        return {};
    setmainwindow(7, 0, 0);
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string root = Ready();
    if (root.empty())
        std::abort();
    if (size > (1u << 19) || !Put(root + "/gamedata/arena.viv", data, size))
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
