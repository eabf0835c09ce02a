// The render layer on the null graphics device for targets that load game
// content through it: memory with the program's pools, a file system rooted
// in a scratch folder holding "gamedata/" and the render-method set, the
// first mode set, reports silenced.
#pragma once

#include "fuzz_folder.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "rmwrite/rmset.h"
#include "sys/gfx_null.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace nullrender {

inline bool Put(const std::string& path, const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

inline void Ignore(const char*, ...) {}

// The scratch folder's root; empty when something could not be made.
inline std::string Ready(const char* folder) {
    MEM_init();
    MEM_setuppools(0);
    REPORT_setroutine(Ignore);
    FILESYS_setmemfuncs(
        [](const char* tag, std::uint32_t size, std::uint32_t flags) {
            return HEAP_alloc(tag, std::int32_t(size), flags);
        },
        [](void* block) { HEAP_free(block); });
    if (!FILESYS_init(16, 0, 64))
        return {};
    const std::string root = fuzzfolder::Make(folder);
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
    return root;
}

} // namespace nullrender
