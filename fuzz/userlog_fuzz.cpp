// Feeds arbitrary bytes to the user profiles as USER.LOG: a record handed out
// is a profile at its own place, and one written back reads back the same.
#include "cmn/shell/userlog.h"
#include "fuzz_folder.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/file.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

void quiet(const char*, ...) {}

const std::string& logPath() {
    static const std::string path = [] {
        static const std::string made = fuzzfolder::Make("userlogfuzz");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        });
        if (made.empty() || !MEM_init() || !FILESYS_init(16, 0, 64))
            std::abort();
        REPORT_setroutine(quiet);
        FILELOC_setuserroot(made.c_str());
        FILELOC_makeuserfolders();
        std::string folder;
        FILELOC_getfolder(folder, 3, false);
        return folder + "USER.LOG";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    if (FILE* f = std::fopen(logPath().c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    UserLogHeader header{};
    std::int32_t file = 0;
    if (!USERLOG_Open(&header, &file))
        return 0;
    FILE_close(file, 100);
    // Each record costs a scrambled read, a write and a read back through
    // the file system: one index before the records, one past the count and
    // one chosen by the input, rather than every record of every input.
    const std::int32_t last = header.count < 8 ? header.count : 8;
    const std::int32_t chosen =
        size > 0 && last >= 0 ? std::int32_t(data[0] % std::uint32_t(last + 1)) : 0;
    for (const std::int32_t i : {std::int32_t(-1), chosen, last}) {
        UserRecord record;
        if (!USERLOG_ReadRecord(i, &record))
            continue;
        if (record.index != i || record.kind != 1)
            std::abort();
        record.stats[0] += 1;
        record.name[sizeof record.name - 1] = 0;
        const bool written = USERLOG_WriteRecord(&record) == 0;
        UserRecord* again = USERLOG_ReadRecord(i, nullptr);
        if (written &&
            (!again || std::memcmp(again->stats, record.stats, sizeof record.stats) != 0 ||
             std::memcmp(again->name, record.name, sizeof record.name) != 0))
            std::abort();
        if (again)
            HEAP_free(again);
    }
    return 0;
}
