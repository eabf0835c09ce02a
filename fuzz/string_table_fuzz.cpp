// Feeds arbitrary bytes to the localized string tables as the members
// "front.eng" (as given) and "game.eng" (packed) of "FE/local.viv": every text
// looked up by index or id is a terminated text inside the loaded table or
// the unloaded marker, and the copies stay inside their buffers.
#include "fuzz_files.h"
#include "lib/platform/text/wordapi.h"
#include "strtabwrite/string_table_writer.h"
#include "vivwrite/archive_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

std::string Ready() {
    const std::string root = fuzzfiles::Ready("strtab-fuzz");
    if (root.empty() || mkdir((root + "/FE").c_str(), 0700) != 0)
        return {};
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
    if (!fuzzfiles::Put(root + "/FE/local.viv", archive.data(), archive.size()))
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
