// Feeds arbitrary bytes to the localized string tables as the members
// "front.eng" (as given) and "game.eng" (packed) of "FE/local.viv": every text
// looked up by index or id is a terminated text inside the loaded table or
// the unloaded marker, and the copies stay inside their buffers.
#include "fuzz_folder.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/text/wordapi.h"
#include "strtabwrite/string_table_writer.h"
#include "vivwrite/archive_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

void Ignore(const char*, ...) {}

std::string Ready() {
    // Files load into the program's heap, as the game sets it up.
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
    const std::string root = fuzzfolder::Make("strtab-fuzz");
    if (root.empty() || mkdir((root + "/FE").c_str(), 0700) != 0)
        return {};
    const std::string slash = root + "/";
    FILELOC_setroots(slash.c_str(), slash.c_str());
    return root;
}

void Check(const char* text) {
    if (!text)
        std::abort();
    volatile std::size_t n = std::strlen(text);
    (void)n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string root = Ready();
    if (root.empty())
        std::abort();
    if (size > (1u << 16))
        return 0;
    const std::vector<std::uint8_t> bytes(data, data + size);
    const std::vector<std::uint8_t> archive = vivwrite::ArchiveWriter()
                                                  .add("front.eng", bytes)
                                                  .add("game.eng", strtabwrite::packed(bytes))
                                                  .build();
    FILE* f = std::fopen((root + "/FE/local.viv").c_str(), "wb");
    if (!f)
        std::abort();
    const bool written = std::fwrite(archive.data(), 1, archive.size(), f) == archive.size();
    if (std::fclose(f) != 0 || !written)
        std::abort();

    WORDAPI_create();
    WORDAPI_setlanguage(0);
    WORDAPI_setslot(0, 0);
    WORDAPI_setslot(1, 1);
    WORDAPI_setslot(2, 2); // no such member: the slot stays empty
    for (int slot = 0; slot < 3; ++slot)
        for (int index = -1; index < 64; ++index)
            Check(WORDAPI_getstring(slot, index));
    // Ids the input itself carries, and a few it may not.
    for (std::size_t i = 0; i + 4 <= size && i < 256; i += 4) {
        std::uint32_t id = 0;
        std::memcpy(&id, data + i, 4);
        Check(WORDAPI_findstring(id));
    }
    char out[16];
    WORDAPI_copystring(0xFFFFFFFFu, out, sizeof out);
    WORDAPI_copystring(1, out, sizeof out);
    if (std::memchr(out, 0, sizeof out) == nullptr)
        std::abort();
    char16_t wide[8];
    WORDAPI_copywide(2, wide, 8);
    WORDAPI_length(3);
    WORDAPI_setlanguage(5); // no member of its own: every lookup is the marker
    if (std::strcmp(WORDAPI_getstring(0, 0), WORDAPI_UNLOADED) != 0)
        std::abort();
    WORDAPI_destroy();
    return 0;
}
