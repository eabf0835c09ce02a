/*
 * Holds one archive in memory and hands out copies of its members. Opening loads the whole file
 * and runs the directory check before the reader takes over the image; lookups and loads then work
 * on that image and fail on a closed reader. Loaded blocks are separate copies, so they outlive
 * the reader.
 */
#include "lib/platform/files/bigreader.h"

#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/viv.h"
#include "lib/platform/memory/mem.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

bool BIGREADER_Open(BigReader* reader, const char* archive) {
    if (reader == nullptr)
        return false;
    // Closing comes before the archive test, so a null name or a failed load also leaves the
    // reader closed.
    BIGREADER_Close(reader);
    if (archive == nullptr)
        return false;
    std::snprintf(reader->name, sizeof reader->name, "%s", archive);
    std::uint32_t size = 0;
    void* image = FILELOC_load(archive, 0x500, &size);
    if (image == nullptr)
        return false;
    if (const char* problem = VIV_problem(image, size, size)) {
        FILELOC_damaged(archive, problem);
        MEM_freebuffer(image);
        return false;
    }
    reader->image = image;
    reader->size = size;
    reader->loads = 0;
    return true;
}

int BIGREADER_FindMember(const BigReader* reader, const char* member) {
    if (reader == nullptr || reader->image == nullptr || member == nullptr)
        return 0;
    const int count = int(VIV_entrycount(reader->image, reader->size));
    char name[256];
    // The first match wins when names repeat, and its index is raised by one to keep 0 free for a
    // miss: entry 0 returns 1.
    for (int i = 0; i < count; ++i)
        if (VIV_entryname(reader->image, reader->size, i, name, sizeof name) != nullptr &&
            strcasecmp(name, member) == 0)
            return i + 1;
    return 0;
}

void* BIGREADER_LoadMember(BigReader* reader, const char* member, std::uint32_t flags,
                           std::uint32_t* size) {
    if (size != nullptr)
        *size = 0;
    if (reader == nullptr || reader->image == nullptr || member == nullptr)
        return nullptr;
    std::uint32_t offset = 0, length = 0;
    if (VIV_findentry(reader->image, reader->size, member, 0, &offset, &length) == nullptr)
        return nullptr;
    const void* bytes = VIV_memberdata(reader->image, reader->size, member);
    if (bytes == nullptr)
        return nullptr;
    // An empty member still gets a one-byte block, so null means failure while size reports 0.
    void* block = MEM_alloc(member, length ? length : 1, flags);
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, bytes, length);
    ++reader->loads;
    if (size != nullptr)
        *size = length;
    return block;
}

void BIGREADER_Close(BigReader* reader) {
    if (reader == nullptr)
        return;
    if (reader->image != nullptr)
        MEM_freebuffer(reader->image);
    reader->image = nullptr;
    reader->size = 0;
}
