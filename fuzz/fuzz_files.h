// The file layer for targets that load content through it: memory with the
// program's pools, files loaded into its heap, reports silenced, a file
// system rooted in a scratch folder.
#pragma once

#include "fuzz_folder.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzzfiles {

inline void Ignore(const char*, ...) {}
inline void IgnoreDamaged(const char*, const char*) {}

inline bool Put(const std::string& path, const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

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
    if (root.empty())
        return {};
    const std::string slash = root + "/";
    FILELOC_setroots(slash.c_str(), slash.c_str());
    return root;
}

} // namespace fuzzfiles
