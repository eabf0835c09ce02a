// Feeds arbitrary bytes to the table-database file reader in every load mode,
// over a database that already holds a table, then reads, exports and
// re-imports whatever loaded. The first byte picks the mode and a filter, and
// whether the stored CRCs are first made right.
#include "lib/tdb/crc.h"
#include "lib/tdb/cursor.h"
#include "lib/tdb/database.h"
#include "lib/tdb/image.h"
#include "lib/tdb/memory.h"
#include "lib/tdb/query.h"
#include "lib/tdb/reader.h"
#include "lib/tdb/table.h"
#include "lib/tdb/tableops.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr std::uint32_t kPlay = 0x504C4159; // "PLAY"

// Memory as a real heap would give it: large requests fail instead of
// exhausting the fuzzer's limits.
std::uint32_t mcreate(std::uint32_t, std::uint32_t, void** c) {
    *c = nullptr;
    return 0;
}
std::uint32_t mrelease(void*) {
    return 0;
}
std::uint32_t malloc_(void*, std::size_t size, void** block) {
    *block = size <= (std::size_t{4} << 20) ? std::malloc(size) : nullptr;
    return *block ? 0 : 2;
}
std::uint32_t realloc_(void*, void* block, std::size_t oldsize, std::size_t newsize, void** out) {
    void* fresh = newsize <= (std::size_t{4} << 20) ? std::malloc(newsize) : nullptr;
    if (!fresh)
        return 2;
    std::memcpy(fresh, block, oldsize < newsize ? oldsize : newsize);
    std::free(block);
    *out = fresh;
    return 0;
}
std::uint32_t free_(void*, void* block) {
    std::free(block);
    return 0;
}
const VRDB_MemFuncs kMem{mcreate, mrelease, malloc_, realloc_, free_};

const std::uint8_t* g_data;
std::size_t g_size;

struct State {
    std::size_t pos;
};
std::uint32_t sopen(void* s, std::uint32_t, const char*, std::uint32_t) {
    static_cast<State*>(s)->pos = 0;
    return 0;
}
std::uint32_t sclose(void*) {
    return 0;
}
std::uint32_t sread(void* s, void* dst, std::uint32_t n, std::uint32_t* got) {
    auto* st = static_cast<State*>(s);
    const std::size_t left = st->pos < g_size ? g_size - st->pos : 0;
    const std::size_t take = n < left ? n : left;
    if (take)
        std::memcpy(dst, g_data + st->pos, take);
    st->pos += take;
    *got = static_cast<std::uint32_t>(take);
    return 0;
}
std::uint32_t swrite(void*, const void*, std::uint32_t, std::uint32_t*) {
    return 3;
}
std::uint32_t sskip(void* s, std::uint32_t n) {
    static_cast<State*>(s)->pos += n;
    return 0;
}
const VRDB_StreamFuncs kStream{sopen, sclose, sread, swrite, sskip};

std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

// Rewrites every stored CRC the way the reader will compute it, so that the
// fuzzer reaches the checks behind them. Stops where the image runs out.
void fixcrcs(std::vector<std::uint8_t>& b) {
    const std::size_t n = b.size();
    if (n < 24)
        return;
    put32(&b[20], VRDB_crc(VRDB_CRCSTART, b.data(), 20));
    const std::uint64_t count = le32(&b[16]);
    if (24 + count * 8 + 4 > n)
        return;
    const std::size_t dir = 24;
    put32(&b[dir + count * 8], VRDB_crc(VRDB_CRCSTART, &b[dir], count * 8));
    const std::uint64_t base = dir + count * 8 + 4;
    std::uint64_t pos = base;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = base + le32(&b[dir + i * 8 + 4]);
        if (at > pos)
            pos = at;
        if (pos + 36 > n)
            return;
        const std::uint8_t* h = &b[pos];
        put32(&b[pos + 32], VRDB_crc(VRDB_CRCSTART, h, 32));
        const std::uint32_t flags = le32(h);
        std::uint64_t size = 16ull * h[24];
        if ((flags & 0x18) != 0x18)
            size += std::uint64_t(h[16] | (h[17] << 8)) * le32(h + 4);
        const std::uint32_t varsize = le32(h + 12);
        std::uint64_t pad = 0;
        if ((flags & 0x60) && varsize) {
            size += varsize;
            pad = varsize % 8 ? 8 - varsize % 8 : 0;
        }
        const std::uint64_t body = pos + 36;
        std::uint64_t end = body + size + pad;
        for (std::uint32_t k = 0; k < h[25]; ++k) {
            if (end + 8 > n)
                return;
            const std::uint8_t* ix = &b[end];
            std::uint64_t len = 8 + 8ull * ix[4];
            if (ix[6] == 1) {
                if (end + len + 40 > n)
                    return;
                const std::uint8_t* c = &b[end + len];
                len += 40;
                for (int side = 0; side < 2; ++side)
                    if (le32(c + 16 * side) <= 1)
                        len += le32(c + 16 * side + 4);
            }
            end += len;
        }
        if (end + 4 > n)
            return;
        std::uint32_t reg = VRDB_crc(VRDB_CRCSTART, &b[body], size);
        const std::uint8_t zeros[8] = {};
        reg = VRDB_crc(reg, zeros, pad);
        reg = VRDB_crc(reg, &b[body + size + pad], end - (body + size + pad));
        put32(&b[end], reg);
        pos = end + 4;
    }
}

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
        VRDB_setmemfuncs(&kMem);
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
        fixcrcs(image);
    g_data = image.data();
    g_size = image.size();

    VRDB_create(1, 0);
    VRDB_create(2, 0);
    // A table for merges and refills to meet.
    VRDB_FieldSpec fields[] = {{0, 0, 0x4E414D45, 64}, {3, 0, 0x4E554D42, 7},
                               {2, 0, 0x52415445, 8},  {4, 0, 0x48474854, 32},
                               {3, 0, 0x434C5542, 16}, {0, 0, VRDB_END, 0}};
    VRDB_createtable(VRDB_finddb(1), kPlay, fields, 8);
    VRDB_Database* db = VRDB_finddb(1);
    const std::uint32_t filter[] = {kPlay, VRDB_END};
    VRDB_loadstream(db, filtered ? filter : nullptr, "fuzz.tdb", mode, &kStream);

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
