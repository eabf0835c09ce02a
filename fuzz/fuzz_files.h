// The file layer for targets that load content through it: memory with the
// program's pools, files loaded into its heap, reports silenced, a file
// system rooted in a scratch folder.
#pragma once

#include "fuzz_folder.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/files/osfile.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace fuzzfiles {

inline void Ignore(const char*, ...) {}
inline void IgnoreDamaged(const char*, const char*) {}

// Files served from memory in place of the disk (OSFILE_setmemoryfiles) for
// targets whose code under test only reads: no lookup walks the disk. A
// target turns it on before its first Put; from then on only what it puts is
// found. A file put again gets fresh bytes: the code under test must have
// closed it.
inline std::map<std::string, std::vector<std::uint8_t>>* MemoryFiles(bool start = false) {
    static std::map<std::string, std::vector<std::uint8_t>>* files = nullptr;
    if (start && !files)
        files = new std::map<std::string, std::vector<std::uint8_t>>;
    return files;
}

inline void ServeFromMemory() {
    MemoryFiles(true);
    static const OSFILE_MEMORYFILE none{};
    OSFILE_setmemoryfiles(&none, 0);
}

inline bool Put(const std::string& path, const std::uint8_t* data, std::size_t size) {
    if (auto* files = MemoryFiles()) {
        if (size > 0xFFFFFFFFu)
            return false;
        (*files)[path].assign(data, data + size);
        std::vector<OSFILE_MEMORYFILE> table;
        for (const auto& [name, bytes] : *files)
            table.push_back({name.c_str(), bytes.data(), std::uint32_t(bytes.size())});
        OSFILE_setmemoryfiles(table.data(), std::int32_t(table.size()));
        return true;
    }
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
