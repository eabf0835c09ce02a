// Writes seed files for the saved-set fuzz target: every kind's set as the
// game builds it from the writer's database, behind the byte of its kind.
#include "bytewrite/bytewrite.h"
#include "cmn/db_/dbsavefile.h"
#include "db_set_support.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2 || !dbsetfuzz::Start())
        return 2;
    const std::string dir = argv[1];
    for (int kind = 0; kind < DB_SAVEKINDS; ++kind) {
        const std::size_t size = DB_buildset(kind, nullptr);
        if (size == 0)
            continue;
        std::vector<std::uint8_t> seed(size + 1);
        seed[0] = std::uint8_t(kind);
        DB_buildset(kind, seed.data() + 1);
        bytewrite::WriteFile(dir + "/seed_kind" + std::to_string(kind), seed);
    }
    dbsetfuzz::Stop();
    return 0;
}
