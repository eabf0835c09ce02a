// Feeds arbitrary bytes to the face load as "gamedata/face2004.viv" on the
// null graphics device: whatever the archive holds, a face is built only from
// a member of exactly three parts that pass the pack checks, every slot has
// a whole face or none, and everything built goes again with the manager.
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/faceman.h"
#include "fuzz_folder.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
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
void quiet(const char*, const char*) {}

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
    FILELOC_setdamaged(quiet);
    FILESYS_setmemfuncs(
        [](const char* tag, std::uint32_t size, std::uint32_t flags) {
            return HEAP_alloc(tag, std::int32_t(size), flags);
        },
        [](void* block) { HEAP_free(block); });
    if (!FILESYS_init(16, 0, 64))
        return {};
    const std::string root = fuzzfolder::Make("face-fuzz");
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
    CRender::CreateFastModelPool();
    if (!RENDER_PreInit())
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
    if (size > (1u << 19) || !Put(root + "/gamedata/face2004.viv", data, size))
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
