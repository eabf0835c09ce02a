/*
 * Keeps custom files on disk under ids computed from their bytes and moves them between two
 * machines. GAMESETUP_NeedFiles looks up a team's ids and lists the absent ones; the list travels
 * as fixed little-endian bytes, GAMESETUP_PackFiles answers it with a bundle, and
 * GAMESETUP_UnpackFiles verifies and stores that bundle. The functions that need a cache share one
 * object unless given another. The cache scans its folders on the first lookup, which also sets
 * the number for the next file name, so storing begins with a lookup.
 */
#include "cmn/online/customfiles.h"

#include "lib/platform/core/lebytes.h"
#include "sys/directory.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kZeroCrc = 19990930;

// Entry i is what eight shifts make of byte i placed in the top eight bits. For i = 1 the bit
// reaches the top after seven shifts, and the eighth drops it and leaves 0x04C11DB7. The table is
// built once, on the first call.
const std::array<std::uint32_t, 256>& CrcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i << 24;
            for (int k = 0; k < 8; ++k)
                c = c & 0x80000000u ? (c << 1) ^ 0x04C11DB7u : c << 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

CCustomFileCache* s_cache = nullptr;

// A write may take fewer bytes than asked, so the pointer and the remaining length move on by n
// until nothing is left. A result of 0 or less ends the attempt as a failure.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n <= 0)
            return false;
        data += n;
        length -= std::size_t(n);
    }
    return true;
}

// For "/a/b" this makes "/a" and then "/a/b". The search starts at index 1 so that the leading
// slash does not ask for a folder with an empty name.
bool MakeFolder(const std::string& path) {
    // Every folder from the root down; existing ones are fine.
    for (std::size_t at = 1; at <= path.size(); ++at)
        if (at == path.size() || path[at] == '/') {
            const std::string part = path.substr(0, at);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    return true;
}

} // namespace

std::uint32_t CUSTOMFILE_Id(const std::uint8_t* data, std::size_t length) {
    if (!data || length == 0)
        return 0;
    const auto& table = CrcTable();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
    crc = ~crc;
    if (crc == 0)
        crc = kZeroCrc;
    // The product wraps at 32 bits. Without the replacement above, a CRC of 0 would give the id 0,
    // which stands for no file.
    return std::uint32_t(length) * crc;
}

void GAMESETUP_WriteNeedList(const OnlineFileNeedList& list, std::uint8_t out[124]) {
    LE_store32(out, std::uint32_t(list.extracount));
    for (int i = 0; i < CUSTOMFILE_TEAMFILES; ++i)
        LE_store32(out + 4 + 4 * i, list.ids[i]);
    for (int i = 0; i < CUSTOMFILE_EXTRAFILES; ++i)
        LE_store32(out + 44 + 4 * i, list.extra[i]);
}

bool GAMESETUP_ReadNeedList(const std::uint8_t* data, int length, OnlineFileNeedList* list) {
    if (!data || length != CUSTOMFILE_NEEDLISTSIZE)
        return false;
    OnlineFileNeedList l;
    l.extracount = std::int32_t(LE_load32(data));
    if (l.extracount < 0 || l.extracount > CUSTOMFILE_EXTRAFILES)
        return false;
    std::uint32_t seen[CUSTOMFILE_TEAMFILES + CUSTOMFILE_EXTRAFILES];
    int n = 0;
    // Team ids and extra ids share one seen list, so an id may not appear in both parts either.
    // Zeros mean nothing asked and may repeat.
    auto fresh = [&](std::uint32_t id) {
        if (id == 0)
            return true;
        for (int k = 0; k < n; ++k)
            if (seen[k] == id)
                return false;
        seen[n++] = id;
        return true;
    };
    for (int i = 0; i < CUSTOMFILE_TEAMFILES; ++i)
        if (!fresh(l.ids[i] = LE_load32(data + 4 + 4 * i)))
            return false;
    for (int i = 0; i < CUSTOMFILE_EXTRAFILES; ++i) {
        l.extra[i] = LE_load32(data + 44 + 4 * i);
        // An id past the count is a list that claims less than it carries.
        if ((i >= l.extracount && l.extra[i] != 0) || !fresh(l.extra[i]))
            return false;
    }
    *list = l;
    return true;
}

CCustomFileCache* CCustomFileCache::Get() {
    if (!s_cache)
        s_cache = new CCustomFileCache;
    return s_cache;
}

void CCustomFileCache::Reset() {
    delete s_cache;
    s_cache = nullptr;
}

// Entries hold full paths under the old root, so they are dropped and the next lookup scans again.
// m_next carries on from its old value.
void CCustomFileCache::SetRoot(const std::string& root) {
    m_root = root;
    m_entries.clear();
    m_scanned = false;
}

void CCustomFileCache::Scan() const {
    if (m_scanned)
        return;
    m_scanned = true;
    for (int kind = 0; kind < 3; ++kind) {
        const std::string folder = Folder(kind);
        DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
        if (!dir)
            continue;
        while (const dirent* e = ::readdir(dir)) {
            // Only names this cache gives: seven digits and ".ZRV".
            const char* name = e->d_name;
            if (std::strlen(name) != 11 || std::strcmp(name + 7, ".ZRV") != 0 ||
                std::strspn(name, "0123456789") != 7)
                continue;
            const std::string path = folder + "/" + name;
            std::FILE* f = std::fopen(path.c_str(), "rb");
            if (!f)
                continue;
            // One byte more than the limit is read, so an oversized file shows itself by n = 32769
            // and gets id 0.
            std::vector<std::uint8_t> bytes(std::size_t(CUSTOMFILE_MAXBUNDLE) + 1);
            const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
            const std::uint32_t id =
                n <= std::size_t(CUSTOMFILE_MAXBUNDLE) ? CUSTOMFILE_Id(bytes.data(), n) : 0;
            // Raised before the checks below, so even a file that is not listed moves the counter:
            // "0000041.ZRV" makes the next number at least 42.
            m_next = std::max(m_next, std::uint32_t(std::strtoul(name, nullptr, 10)) + 1);
            if (id == 0 || path.size() >= std::size_t(kPathSize))
                continue;
            bool known = false;
            for (const Entry& k : m_entries)
                known = known || k.id == id;
            if (known)
                continue;
            if (m_entries.size() == m_entries.capacity())
                m_entries.reserve(m_entries.size() + 20);
            Entry entry;
            entry.id = id;
            entry.kind = kind;
            std::memcpy(entry.path, path.c_str(), path.size() + 1);
            m_entries.push_back(entry);
        }
        ::closedir(dir);
    }
}

// Kinds 0, 1 and 2 give customF, customT and customB. The kind is used as an index and must be in
// that range. An empty result means there is no folder to work in; Scan passes over it and Store
// gives up.
std::string CCustomFileCache::Folder(int kind) const {
    std::string root = m_root;
    if (root.empty()) {
        const std::string data = sys::user_data_folder();
        if (data.empty())
            return {};
        root = data + "/hockey/cache";
    }
    static const char kLetter[] = {'F', 'T', 'B'};
    return root + "/custom" + kLetter[kind];
}

// The pointer leads into m_entries, which a later Store may move, so it must not be kept across
// one.
const CCustomFileCache::Entry* CCustomFileCache::Find(std::uint32_t id) const {
    Scan();
    for (const Entry& e : m_entries)
        if (e.id == id)
            return &e;
    return nullptr;
}

const CCustomFileCache::Entry* CCustomFileCache::Find(std::uint32_t id, int kind) const {
    Scan();
    for (const Entry& e : m_entries)
        if (e.id == id && e.kind == kind)
            return &e;
    return nullptr;
}

std::uint32_t CCustomFileCache::Store(const std::uint8_t* data, std::size_t length, int kind) {
    const std::uint32_t id = CUSTOMFILE_Id(data, length);
    if (id == 0 || kind < 0 || kind > 2 || length > std::size_t(CUSTOMFILE_MAXBUNDLE))
        return 0;
    // Besides finding a known file, this lookup runs the scan that moves m_next past names found
    // on disk.
    if (Find(id))
        return id;
    const std::string folder = Folder(kind);
    if (folder.empty() || folder[0] != '/' || !MakeFolder(folder))
        return 0;
    // The name is a number of our own; the first unused one is taken.
    for (int tries = 0; tries < 1000; ++tries) {
        char name[16];
        // The remainder keeps the number at 9999998 or less, so the name stays seven digits long,
        // the form Scan accepts.
        std::snprintf(name, sizeof name, "%07u.ZRV", unsigned(m_next++ % 9999999u));
        const std::string path = folder + "/" + name;
        if (path.size() >= kPathSize)
            return 0;
        struct stat st;
        // rename would replace an existing file, so a taken name is passed over; after 1000 taken
        // names Store gives up.
        if (::stat(path.c_str(), &st) == 0)
            continue;
        // A leftover temporary file has a 15-character name, which Scan ignores. The rename comes
        // only after every byte is written and the close succeeds, so a failed write never gets
        // the final name.
        const std::string temp = path + ".tmp";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return 0;
        const bool written = WriteAll(fd, data, length);
        const bool closed = ::close(fd) == 0;
        if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
            ::unlink(temp.c_str());
            return 0;
        }
        if (m_entries.size() == m_entries.capacity())
            m_entries.reserve(m_entries.size() + 20);
        Entry e;
        e.id = id;
        e.kind = kind;
        std::memcpy(e.path, path.c_str(), path.size() + 1);
        m_entries.push_back(e);
        return id;
    }
    return 0;
}

bool CCustomFileCache::Load(std::uint32_t id, int kind, std::vector<std::uint8_t>* out) const {
    const Entry* e = Find(id, kind);
    if (!e)
        return false;
    std::FILE* f = std::fopen(e->path, "rb");
    if (!f)
        return false;
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    std::size_t n;
    // The loop stops before passing the limit, so an oversized file leaves a shortened copy for
    // the id check below.
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 &&
           bytes.size() + n <= std::size_t(CUSTOMFILE_MAXBUNDLE))
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    // A file changed on disk since it was filed is not that file any more.
    if (CUSTOMFILE_Id(bytes.data(), bytes.size()) != id)
        return false;
    *out = std::move(bytes);
    return true;
}

bool GAMESETUP_NeedFiles(const std::uint32_t ids[CUSTOMFILE_TEAMFILES], OnlineFileNeedList* list,
                         int mode, CCustomFileCache* cache) {
    *list = OnlineFileNeedList{};
    bool missing = false;
    if (!cache)
        cache = CCustomFileCache::Get();
    for (int i = 0; i < CUSTOMFILE_TEAMFILES; ++i) {
        // In mode 1 the other six positions stay 0 in the list even when the cache lacks them, and
        // they do not affect the result.
        if (mode == 1 && i != 2 && i != 3 && i != 4 && i != 7)
            continue;
        if (ids[i] != 0 && !cache->Find(ids[i], 1)) {
            list->ids[i] = ids[i];
            missing = true;
        }
    }
    return missing;
}

std::vector<std::uint8_t> GAMESETUP_PackFiles(const OnlineFileNeedList& need,
                                              CCustomFileCache* cache) {
    std::vector<std::uint8_t> out(CUSTOMFILE_BUNDLEHEADER, 0);
    if (!cache)
        cache = CCustomFileCache::Get();
    std::vector<std::uint8_t> file;
    for (int i = 0; i < CUSTOMFILE_TEAMFILES; ++i) {
        // The running total includes the 84 header bytes, so a single file can have at most 32768
        // - 84 = 32684 bytes. A file that does not fit is passed over, and a smaller one after it
        // may still go in.
        if (need.ids[i] == 0 || !cache->Load(need.ids[i], 1, &file) ||
            out.size() + file.size() > std::size_t(CUSTOMFILE_MAXBUNDLE))
            continue;
        LE_store32(out.data() + 4 + 8 * i, need.ids[i]);
        LE_store32(out.data() + 8 + 8 * i, std::uint32_t(file.size()));
        out.insert(out.end(), file.begin(), file.end());
    }
    const int extras = std::max(0, std::min<int>(need.extracount, CUSTOMFILE_EXTRAFILES));
    int packed = 0;
    for (int i = 0; i < extras; ++i) {
        if (need.extra[i] == 0 || !cache->Load(need.extra[i], 0, &file) ||
            out.size() + 8 + file.size() > std::size_t(CUSTOMFILE_MAXBUNDLE))
            continue;
        std::uint8_t pair[8];
        LE_store32(pair, need.extra[i]);
        LE_store32(pair + 4, std::uint32_t(file.size()));
        out.insert(out.end(), pair, pair + 8);
        out.insert(out.end(), file.begin(), file.end());
        ++packed;
    }
    // Written last because only now is it known how many extras really went in.
    LE_store32(out.data(), std::uint32_t(packed));
    return out;
}

bool GAMESETUP_UnpackFiles(const std::uint8_t* data, int length,
                           std::uint32_t ids[CUSTOMFILE_TEAMFILES], CCustomFileCache* cache) {
    if (!data || length < CUSTOMFILE_BUNDLEHEADER || length > CUSTOMFILE_MAXBUNDLE)
        return false;
    struct File {
        std::uint32_t id;
        int at, size, kind;
    };
    File files[CUSTOMFILE_TEAMFILES + CUSTOMFILE_EXTRAFILES];
    int count = 0;
    const auto extras = std::int32_t(LE_load32(data));
    if (extras < 0 || extras > CUSTOMFILE_EXTRAFILES)
        return false;
    std::uint32_t teamids[CUSTOMFILE_TEAMFILES] = {};
    int at = CUSTOMFILE_BUNDLEHEADER;
    // Every file is checked before anything is filed: a bundle that does
    // not add up leaves nothing behind.
    auto take = [&](std::uint32_t id, std::uint32_t size, int kind) {
        if (size > std::uint32_t(length - at) || (id == 0) != (size == 0))
            return false;
        if (id == 0)
            return true;
        if (CUSTOMFILE_Id(data + at, size) != id)
            return false;
        for (int k = 0; k < count; ++k)
            if (files[k].id == id)
                return false;
        files[count++] = File{id, at, int(size), kind};
        at += int(size);
        return true;
    };
    for (int i = 0; i < CUSTOMFILE_TEAMFILES; ++i) {
        teamids[i] = LE_load32(data + 4 + 8 * i);
        if (!take(teamids[i], LE_load32(data + 8 + 8 * i), 1))
            return false;
    }
    for (int i = 0; i < extras; ++i) {
        if (length - at < 8)
            return false;
        const std::uint32_t id = LE_load32(data + at), size = LE_load32(data + at + 4);
        at += 8;
        if (id == 0 || !take(id, size, 0))
            return false;
    }
    if (at != length)
        return false;
    if (!cache)
        cache = CCustomFileCache::Get();
    // Store returns the id when the file is already known, so receiving a file twice is no
    // failure.
    for (int k = 0; k < count; ++k)
        if (cache->Store(data + files[k].at, std::size_t(files[k].size), files[k].kind) !=
            files[k].id)
            return false;
    if (ids)
        std::memcpy(ids, teamids, sizeof teamids);
    return true;
}

void GAMESETUP_BlockFiles(const std::uint8_t* block, std::uint32_t ids[CUSTOMFILE_TEAMFILES]) {
    for (int i = 0; i < CUSTOMFILE_TEAMFILES; ++i)
        ids[i] = LE_load32(block + 1712 + 4 * i);
}
