// Writes seed files for the USER.LOG fuzz target: the profile file as the
// game makes it, and one with a profile written back (scrambled).
#include "bytewrite/bytewrite.h"
#include "cmn/shell/userlog.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/memory/mem.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const std::string out = argv[1];
    char pattern[] = "/tmp/userlogseed-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made || !MEM_init() || !FILESYS_init(16, 0, 64))
        return 1;
    FILELOC_setuserroot(made);
    FILELOC_makeuserfolders();
    std::string path;
    FILELOC_getfolder(path, 3, false);
    path += "USER.LOG";
    USERLOG_Create(7);
    bytewrite::WriteFile(out + "/seed_made", slurp(path));
    if (UserRecord* record = USERLOG_ReadRecord(1, nullptr)) {
        record->stats[15] = 1234;
        USERLOG_WriteRecord(record);
    }
    bytewrite::WriteFile(out + "/seed_written", slurp(path));
    FILESYS_shutdown();
    std::filesystem::remove_all(made);
    return 0;
}
