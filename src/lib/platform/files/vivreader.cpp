/*
 * Keeps the directory of one open archive in memory and fetches members from its file when asked.
 * VIVREADER_open reads a 16-byte header and entries with 4-byte offset and size fields, checks
 * them, and sorts them by name so that lookup() can use a binary search. The file handle, entries
 * and count live in g_reader, which all calls share: opening another archive closes the current
 * one, and lookups find nothing until an open has succeeded.
 */
#include "lib/platform/files/vivreader.h"

#include "lib/platform/files/file.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/files/osfile.h"
#include "lib/platform/files/pack.h"

#include <algorithm>
#include <cstring>

namespace {

struct Entry {
    std::uint32_t size;
    std::uint32_t offset;
    char name[VIVREADER_NAMELENGTH]; // not terminated when 32 characters or more
};

struct Reader {
    std::int32_t file = 0;
    Entry* entries = nullptr;
    std::uint32_t count = 0;
};

Reader g_reader;

constexpr int P = FILE_DEFAULTPRIORITY;
// Smallest directory entry: two 4-byte fields and a terminator.
constexpr std::uint32_t kMinEntry = 9;

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Serves both the sort and the search, which must agree on the order. It stops after 32 characters
// because stored names may lack a terminator, so longer names that share their first 32 characters
// compare equal.
int compare(const char* a, const char* b) {
    for (int i = 0; i < VIVREADER_NAMELENGTH; ++i) {
        const char x = lower(a[i]), y = lower(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            return 0;
    }
    return 0;
}

const Entry* lookup(const char* name) {
    if (!g_reader.entries || !name || !g_reader.count)
        return nullptr;
    // The count was tested above because count - 1 would wrap for an empty directory.
    std::uint32_t low = 0, high = g_reader.count - 1;
    // The range shrinks to two neighbours, which are compared after the loop. With 4 entries and a
    // name equal to entry 3, mid is 1, then 2, and the loop ends with low 2 and high 3.
    while (high - low > 1) {
        const std::uint32_t mid = (low + high) / 2;
        const int c = compare(name, g_reader.entries[mid].name);
        if (c == 0)
            return &g_reader.entries[mid];
        if (c < 0)
            high = mid;
        else
            low = mid;
    }
    if (compare(name, g_reader.entries[low].name) == 0)
        return &g_reader.entries[low];
    if (compare(name, g_reader.entries[high].name) == 0)
        return &g_reader.entries[high];
    return nullptr;
}

// Closes only the file, so the caller must already have released the entries.
bool fail_open() {
    FILE_close(g_reader.file, P);
    g_reader.file = 0;
    return false;
}

} // namespace

bool VIVREADER_open(const char* path) {
    VIVREADER_close();
    if (!path || !FILE_open(path, OSFILE_READONLY | OSFILE_SEQUENTIAL, P, &g_reader.file))
        return false;
    const std::uint32_t filesize = FILE_handlesize(g_reader.file, P);
    std::uint8_t head[16];
    if (FILE_read(g_reader.file, 0, head, sizeof head, P) != sizeof head)
        return fail_open();
    const std::uint32_t count = be32(head + 8);
    const std::uint32_t headersize = be32(head + 12);
    // The directory is outside input: it must lie in the file and hold the
    // entries it counts before anything is allocated for them.
    if (count == 0 || headersize <= 16 || headersize > filesize ||
        count > (headersize - 16) / kMinEntry)
        return fail_open();
    const std::uint32_t length = headersize - 16;
    auto* dir = static_cast<std::uint8_t*>(FILESYS_alloc(path, length, 256));
    g_reader.entries = static_cast<Entry*>(
        FILESYS_alloc("VIVHeader", static_cast<std::uint32_t>(sizeof(Entry) * count), 0x500));
    bool ok = dir && g_reader.entries && FILE_read(g_reader.file, 16, dir, length, P) == length;
    std::uint32_t pos = 0;
    for (std::uint32_t i = 0; ok && i < count; ++i) {
        // The test keeps length - pos - 8 from wrapping when fewer than 8 bytes remain. pos itself
        // cannot pass length, since each step ends just after a terminator found inside dir.
        const void* nul =
            length - pos > 8 ? std::memchr(dir + pos + 8, 0, length - pos - 8) : nullptr;
        if (!nul) {
            ok = false;
            break;
        }
        Entry& e = g_reader.entries[i];
        e.offset = be32(dir + pos);
        e.size = be32(dir + pos + 4);
        // Checked once here, in 64 bits so the sum cannot wrap; VIVREADER_load relies on it and
        // does not repeat it.
        if (std::uint64_t(e.offset) + e.size > filesize) {
            ok = false;
            break;
        }
        const auto namelength =
            static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nul) - (dir + pos + 8));
        // The zero fill terminates names shorter than 32 characters; longer ones keep their first
        // 32 and no terminator.
        std::memset(e.name, 0, sizeof e.name);
        std::memcpy(e.name, dir + pos + 8, std::min<std::uint32_t>(namelength, sizeof e.name));
        // 9 is the two 4-byte fields plus the terminator.
        pos += namelength + 9;
    }
    FILESYS_free(dir);
    if (!ok) {
        FILESYS_free(g_reader.entries);
        g_reader.entries = nullptr;
        return fail_open();
    }
    // Set only after every entry has passed, so lookup() never searches a partly filled table.
    g_reader.count = count;
    std::sort(g_reader.entries, g_reader.entries + count,
              [](const Entry& a, const Entry& b) { return compare(a.name, b.name) < 0; });
    return true;
}

void VIVREADER_close() {
    if (g_reader.file)
        FILE_close(g_reader.file, P);
    FILESYS_free(g_reader.entries);
    g_reader = Reader{};
}

std::uint32_t VIVREADER_offset(const char* name) {
    const Entry* e = lookup(name);
    return e ? e->offset : 0;
}

void* VIVREADER_load(const char* name, std::uint32_t allocflags, std::uint32_t* size) {
    if (size)
        *size = 0;
    const Entry* e = lookup(name);
    if (!e)
        return nullptr;
    // The extra byte keeps the request above zero for an empty member. Flag 0x100 (256) is used
    // for temp only when the caller's flags lack it, so the two blocks are never both requested
    // with it.
    auto* temp = static_cast<std::uint8_t*>(
        FILESYS_alloc("temp", e->size + 1, (allocflags & 0x100) ? 1024 : 256));
    if (!temp)
        return nullptr;
    if (FILE_read(g_reader.file, e->offset, temp, e->size, P) != e->size) {
        FILESYS_free(temp);
        return nullptr;
    }
    void* out = nullptr;
    std::uint32_t length = 0;
    // A size of 0 means the bytes carry no known packed header, and the member is copied as it is.
    // Both buffers exist at once: 1000 packed bytes that unpack to 4000 need 5001 in all.
    if (const std::uint32_t unpacked = PACK_unpackedsize(temp, e->size)) {
        out = FILESYS_alloc(name, unpacked, allocflags);
        length = out ? PACK_unpack(temp, e->size, out, unpacked) : 0;
        // A corrupt stream gives length 0, and the partly written block is released rather than
        // returned.
        if (!length) {
            FILESYS_free(out);
            out = nullptr;
        }
    } else {
        out = FILESYS_alloc(name, e->size, allocflags);
        if (out) {
            std::memcpy(out, temp, e->size);
            length = e->size;
        }
    }
    FILESYS_free(temp);
    if (size)
        *size = out ? length : 0;
    return out;
}
