/*
 * Binds the images of a texture archive to names in the symbol pool and takes those bindings back.
 * Both entry points check the archive first, then derive each entry's name and address through the
 * same helper, so removal arrives at the names that registration used. The addresses point into
 * the archive itself, so it has to stay in place, unchanged, until its names are unregistered.
 */
#include "lib/zqgl/shape_symbols.h"

#include "lib/platform/images/shape.h"
#include "lib/platform/images/shapearchive.h"
#include "lib/platform/memory/arena.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/symbol_pool.h"

#include <cstring>

namespace ZQGL {

namespace {

// "shape_" and at most four characters.
bool SymbolName(const void* archive, std::uint32_t size, std::uint32_t index, char (&out)[11],
                Addr32& address) {
    // The buffer of 11 holds the 6 characters of the prefix, up to 4 of the name and the
    // terminator. A longer own name falls back to the directory name, where "ab" and two blanks
    // becomes "shape_ab".
    const SHAPE* image = SHAPE_archiveimage(archive, size, index);
    char entry[5];
    if (!image || !SHAPE_entryname(archive, size, index, entry))
        return false;
    const char* own = SHAPE_findname(image);
    if (own && std::strlen(own) <= 4) {
        std::strcpy(out, "shape_");
        std::strcat(out, own);
    } else {
        std::size_t length = std::strlen(entry);
        while (length > 0 && entry[length - 1] == ' ')
            --length;
        entry[length] = 0;
        std::strcpy(out, "shape_");
        std::strcat(out, entry);
    }
    address = ARENA_toaddr(image);
    return true;
}

bool Usable(const char* function, const void* archive, std::uint32_t size) {
    // The range is tested before SHAPE_archiveproblem gets the archive to inspect.
    if (!archive || !ARENA_committed(archive, size)) {
        Printf(0, "%s - the texture file is not in the arena\n", function);
        return false;
    }
    if (const char* problem = SHAPE_archiveproblem(archive, size)) {
        Printf(0, "%s - %s\n", function, problem);
        return false;
    }
    return true;
}

} // namespace

void RegisterShapeSymbols(const void* archive, std::uint32_t size) {
    if (!Usable("RegisterShapeSymbols", archive, size))
        return;
    SymbolPool& pool = GetSymbolPool();
    for (std::uint32_t i = 0, n = SHAPE_archivecount(archive, size); i < n; ++i) {
        char name[11];
        Addr32 address = 0;
        if (!SymbolName(archive, size, i, name, address))
            continue;
        bool found = false;
        pool.Find(name, found);
        // The first binding wins, also between two entries of one archive that yield the same
        // name.
        if (!found)
            pool.Add(name, address);
    }
}

void UnregisterShapeSymbols(const void* archive, std::uint32_t size) {
    if (!Usable("UnregisterShapeSymbols", archive, size))
        return;
    SymbolPool& pool = GetSymbolPool();
    for (std::uint32_t i = 0, n = SHAPE_archivecount(archive, size); i < n; ++i) {
        char name[11];
        Addr32 address = 0;
        if (!SymbolName(archive, size, i, name, address))
            continue;
        bool found = false;
        // Comparing the address leaves a name alone when it is bound to another archive's image.
        if (pool.Find(name, found) == address && found)
            pool.Remove(name);
    }
}

} // namespace ZQGL
