// Feeds arbitrary bytes to the table-database file reader in every load mode,
// over a database that already holds a table, then reads, exports and
// re-imports whatever loaded. The first byte picks the mode and a filter, and
// whether the stored CRCs are first made right.
#include "lib/tdb/cursor.h"
#include "lib/tdb/database.h"
#include "lib/tdb/image.h"
#include "lib/tdb/memory.h"
#include "lib/tdb/query.h"
#include "lib/tdb/reader.h"
#include "lib/tdb/table.h"
#include "lib/tdb/tableops.h"
#include "tdbfixture.h"
#include "tdbwrite/tdbwrite.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr std::uint32_t kPlay = 0x504C4159; // "PLAY"

void readall(VRDB_Table* t) {
    const VRDB_From from[] = {{t->name, 0, nullptr}, {VRDB_END, 0, nullptr}};
    std::uint32_t number = 0;
    std::uint32_t rows = 0;
    if (VRDB_opencursor(1, from, nullptr, nullptr, &number, &rows) != 0 && number == 0)
        return;
    std::vector<VRDB_Value> dest;
    std::vector<std::vector<char>> buffers(t->fieldcount);
    for (std::uint32_t i = 0; i < t->fieldcount; ++i) {
        buffers[i].assign(t->fields[i].width / 8 + VRDB_PACKEDTEXTMAX + 1, 0);
        dest.push_back({0, 0, t->fields[i].name, 0, buffers[i].data()});
    }
    dest.push_back({0, 0, VRDB_END, 0, nullptr});
    for (std::uint32_t r = 0; r < rows && r < 1000; ++r)
        VRDB_fetchcursor(number, VRDB_FETCH_ABSOLUTE, static_cast<std::int32_t>(r), dest.data());
    VRDB_closecursor(number);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = [] {
        // Memory as a real heap would give it: large requests fail instead of
        // exhausting the fuzzer's limits.
        tdbtest::installmemory(std::size_t{4} << 20);
        VRDB_Config config;
        VRDB_startup(&config);
        return VRDB_init(&config) == 0;
    }();
    if (!ready || size < 1)
        return 0;
    const std::uint32_t mode = data[0] % 5;
    const bool filtered = data[0] & 0x80;
    std::vector<std::uint8_t> image(data + 1, data + size);
    if (data[0] & 0x40)
        tdbw::reseal(image);
    tdbtest::setimage(image);

    VRDB_create(1, 0);
    VRDB_create(2, 0);
    // A table for merges and refills to meet.
    VRDB_FieldSpec fields[] = {{0, 0, 0x4E414D45, 64}, {3, 0, 0x4E554D42, 7},
                               {2, 0, 0x52415445, 8},  {4, 0, 0x48474854, 32},
                               {3, 0, 0x434C5542, 16}, {0, 0, VRDB_END, 0}};
    VRDB_createtable(VRDB_finddb(1), kPlay, fields, 8);
    VRDB_Database* db = VRDB_finddb(1);
    const std::uint32_t filter[] = {kPlay, VRDB_END};
    VRDB_loadstream(db, filtered ? filter : nullptr, "fuzz.tdb", mode, tdbtest::memstream());

    VRDB_begin(1, nullptr, nullptr);
    std::uint32_t n = 0;
    for (VRDB_Table* t = db->tables; t && n < 8; t = t->next, ++n) {
        readall(t);
        std::size_t bytes = 0;
        if (VRDB_exporttable(1, t->name, nullptr, &bytes) == 0 && bytes < (std::size_t{4} << 20)) {
            std::vector<std::uint8_t> copy(bytes);
            VRDB_exporttable(1, t->name, copy.data(), &bytes);
            VRDB_importtable(2, 0x434F5059, copy.data(), copy.size(), true); // "COPY"
        }
    }
    VRDB_end();
    VRDB_close(1);
    VRDB_close(2);
    return 0;
}
