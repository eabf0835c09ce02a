/*
 * Collects the names of archives and files, loads the files in one pass and hands each out by
 * name. Archives must be added before the files they hold, because a file is matched to its
 * archive at the moment it is listed. Load then gives every file it can read a heap block of its
 * own, so the archive images can go. A use count per file decides who frees that block: the caller
 * once it was handed out, Unload otherwise. Both lists are allocated at full capacity on the first
 * add and do not grow.
 */
#include "lib/platform/files/multiload.h"

#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/files/osfile.h"
#include "lib/platform/files/pack.h"
#include "lib/platform/files/viv.h"
#include "lib/platform/memory/mem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr const char* TAG = "CMultipleFileLoader";

// A file of its own on disk, not a member of an open archive.
bool ondisk(const char* name) {
    // A '|' separates the archive from the member name, so such a path is not a disk file of its
    // own.
    if (std::strchr(name, '|'))
        return false;
    std::string resolved;
    FILELOC_resolvepath(resolved, name);
    std::int32_t file = 0;
    if (!OSFILE_open(resolved.c_str(), OSFILE_READONLY, &file) || !file)
        return false;
    OSFILE_close(file);
    return true;
}

} // namespace

// A negative capacity becomes 0; with 0 the list is not allocated and adds to it are ignored.
CMultipleFileLoader::CMultipleFileLoader(int filecapacity, int archivecapacity,
                                         std::uint32_t allocflags)
    : archivecapacity_(std::max(archivecapacity, 0)), filecapacity_(std::max(filecapacity, 0)),
      flags_(allocflags) {}

CMultipleFileLoader::~CMultipleFileLoader() {
    Unload();
}

void CMultipleFileLoader::Reset() {
    Unload();
}

// An archive that fails to load still takes an entry, with a null image, so that indexes follow
// the order of the calls. Only a null name, a full list or a failed list allocation leaves the
// count unchanged.
int CMultipleFileLoader::AddArchive(const char* name, bool whole) {
    if (!name)
        return archivecount_;
    if (!archives_ && archivecapacity_ > 0) {
        const std::size_t bytes = sizeof(Archive) * std::size_t(archivecapacity_);
        archives_ = static_cast<Archive*>(MEM_alloc(TAG, bytes, flags_ | 0x500));
        if (archives_)
            std::memset(archives_, 0, bytes);
    }
    if (!archives_ || archivecount_ >= archivecapacity_)
        return archivecount_;
    Archive& a = archives_[archivecount_];
    std::memset(&a, 0, sizeof a);
    std::snprintf(a.name, sizeof a.name, "%s", name);
    a.whole = whole;
    a.image = whole ? FILELOC_loadpack(name, flags_ | 0x500, &a.size)
                    : FILELOC_loadbigheader(name, flags_ | 0x500, &a.size);
    // An archive file that is there but gives no usable directory is
    // damaged: without this its members would be asked for one by one, as
    // missing. An archive inside an open one is its owner's to check.
    const char* problem = !a.image ? "empty, or it does not unpack"
                          : whole  ? VIV_problem(a.image, a.size, a.size)
                                   : nullptr;
    // An archive that is simply absent is not reported; it stays listed with a null image and
    // AddFile passes over it.
    if (problem && ondisk(name)) {
        FILELOC_damaged(name, problem);
        MEM_freebuffer(a.image);
        a.image = nullptr;
    }
    if (!a.image)
        a.size = 0;
    return ++archivecount_;
}

const void* CMultipleFileLoader::GetArchive(int index, std::uint32_t* size) const {
    const bool held = index >= 0 && index < archivecount_ && archives_[index].image;
    if (size)
        *size = held ? archives_[index].size : 0;
    return held ? archives_[index].image : nullptr;
}

// The entry itself stays, so the indexes of later archives, and those stored in files already
// listed, do not shift.
void CMultipleFileLoader::DropArchive(int index) {
    if (index < 0 || index >= archivecount_ || !archives_[index].image)
        return;
    MEM_freebuffer(archives_[index].image);
    archives_[index].image = nullptr;
    archives_[index].size = 0;
}

void CMultipleFileLoader::AddFile(const char* name, bool placement) {
    if (!name)
        return;
    if (!files_ && filecapacity_ > 0) {
        const std::size_t bytes = sizeof(File) * std::size_t(filecapacity_);
        files_ = static_cast<File*>(MEM_alloc(TAG, bytes, flags_ | 0x500));
        if (files_)
            std::memset(files_, 0, bytes);
    }
    // A file beyond the capacity is dropped without a report, and GetFile will not find it.
    if (!files_ || filecount_ >= filecapacity_)
        return;
    File& f = files_[filecount_++];
    std::memset(&f, 0, sizeof f);
    std::snprintf(f.name, sizeof f.name, "%s", name);
    f.placement = placement;
    f.archive = -1;
    for (int i = 0; i < archivecount_; ++i) {
        Archive& a = archives_[i];
        std::uint32_t offset = 0, size = 0;
        if (a.image && VIV_findentry(a.image, a.size, name, 0, &offset, &size)) {
            f.archive = i;
            ++a.members;
            return;
        }
    }
    ++loose_;
}

// Copies or unpacks the bytes into a block owned by the file; the source stays with the caller. On
// a failed allocation or a wrong unpacked length f.data remains null, which GetFile passes on as
// null.
void CMultipleFileLoader::Finish(File& f, const void* bytes, std::uint32_t size) {
    const std::uint32_t flags = flags_ | 0x400 | (f.placement ? 0 : 0x100);
    const std::uint32_t unpacked = PACK_unpackedsize(bytes, size);
    const std::uint32_t length = unpacked ? unpacked : size;
    // An empty file gets a one-byte block, so that non-null data with size 0 still differs from a
    // file that did not load.
    void* data = MEM_alloc(f.name, length ? length : 1, flags);
    if (!data)
        return;
    if (unpacked) {
        if (PACK_unpack(bytes, size, data, length) != unpacked) {
            MEM_freebuffer(data);
            return;
        }
    } else if (length) {
        std::memcpy(data, bytes, length);
    }
    f.data = data;
    f.size = length;
}

// Loads the listed files whose archive index equals the argument, -1 meaning the loose ones. There
// are three sources: the file's own name, the image of a whole archive, or a read through the big
// file. Only the last uses bigfile.
void CMultipleFileLoader::LoadGroup(int archive, const char* bigfile) {
    Archive* a = archive >= 0 ? &archives_[archive] : nullptr;
    std::vector<int> group;
    for (int i = 0; i < filecount_; ++i)
        if (files_[i].archive == archive)
            group.push_back(i);
    if (!a) {
        for (int i : group) {
            std::uint32_t size = 0;
            void* loaded = FILELOC_load(files_[i].name, flags_ | 0x500, &size);
            if (loaded) {
                Finish(files_[i], loaded, size);
                MEM_freebuffer(loaded);
            }
        }
        return;
    }
    if (a->whole) {
        for (int i : group) {
            std::uint32_t offset = 0, size = 0;
            VIV_findentry(a->image, a->size, files_[i].name, 0, &offset, &size);
            if (const void* bytes = VIV_memberdata(a->image, a->size, files_[i].name))
                Finish(files_[i], bytes, size);
        }
        return;
    }
    // Read in the order the members lie in the archive; a member listed again
    // right after itself is copied instead of read twice.
    std::vector<std::pair<std::uint32_t, int>> order;
    for (int i : group) {
        std::uint32_t offset = 0, size = 0;
        VIV_findentry(a->image, a->size, files_[i].name, 0, &offset, &size);
        order.emplace_back(offset, i);
    }
    // The sort is stable, so entries with equal offsets keep their listing order. Files 0, 1 and 2
    // at offsets 900, 100 and 900 are handled as 1, 0, 2: two reads serve three files.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    void* previous = nullptr;
    std::uint32_t previoussize = 0, previousoffset = 0;
    for (const auto& [offset, i] : order) {
        // After a failed read previous is null, so the next entry is read even when it has the
        // same offset.
        if (!previous || offset != previousoffset) {
            if (previous)
                MEM_freebuffer(previous);
            const std::string path = std::string(bigfile) + "|" + files_[i].name;
            previoussize = 0;
            previous = FILELOC_loadpack(path.c_str(), flags_ | 0x500, &previoussize);
            previousoffset = offset;
        }
        if (previous)
            Finish(files_[i], previous, previoussize);
    }
    if (previous)
        MEM_freebuffer(previous);
}

void CMultipleFileLoader::Load() {
    if (!files_)
        return;
    if (loose_ > 0)
        LoadGroup(-1, nullptr);
    for (int i = 0; i < archivecount_; ++i) {
        Archive& a = archives_[i];
        // An archive without listed files keeps its image after Load, and GetArchive still returns
        // it until it is dropped or unloaded.
        if (a.members == 0 || !a.image)
            continue;
        if (a.whole) {
            LoadGroup(i, nullptr);
        } else {
            std::string resolved;
            FILELOC_resolvepath(resolved, a.name);
            std::int32_t handle = 0;
            // The big file stays open while LoadGroup reads its members by path, and is closed
            // only after the last of them.
            const bool opened = FILELOC_openbigfile(resolved.c_str(), flags_ | 0x500,
                                                    FILE_DEFAULTPRIORITY, &handle);
            if (opened) {
                LoadGroup(i, resolved.c_str());
                FILELOC_closeviv(handle, FILE_DEFAULTPRIORITY);
            }
        }
        // Finish has made copies, so no file points into the image. It is freed as well when the
        // big file could not be opened.
        MEM_freebuffer(a.image);
        a.image = nullptr;
        a.size = 0;
    }
}

void* CMultipleFileLoader::GetFile(const char* name) {
    return GetFile(name, nullptr);
}

// The length of the requested name limits the comparison, so "car" also matches "cars.viv". The
// first pass takes the earliest match not handed out yet, which serves double listings one by one.
// Once they are all used, the second pass returns the first match again, with the same pointer.
void* CMultipleFileLoader::GetFile(const char* name, std::uint32_t* size) {
    if (size)
        *size = 0;
    if (!name || !files_)
        return nullptr;
    const std::size_t n = std::strlen(name);
    File* found = nullptr;
    for (int i = 0; i < filecount_ && !found; ++i)
        if (files_[i].uses == 0 && strncasecmp(files_[i].name, name, n) == 0)
            found = &files_[i];
    for (int i = 0; i < filecount_ && !found; ++i)
        if (strncasecmp(files_[i].name, name, n) == 0)
            found = &files_[i];
    if (!found)
        return nullptr;
    // Counted even when the data is null. From here on Unload leaves the block alone.
    ++found->uses;
    if (size && found->data)
        *size = found->size;
    return found->data;
}

void CMultipleFileLoader::Unload() {
    for (int i = 0; i < archivecount_; ++i)
        if (archives_[i].image)
            MEM_freebuffer(archives_[i].image);
    for (int i = 0; i < filecount_; ++i) {
        File& f = files_[i];
        if (f.uses == 0 && f.data) {
            PRINT(PRINT_FILE, "****WARNING FILE %s WAS LOADED AND NEVER USED - NOW DEALLOCATING\n",
                  f.name);
            MEM_freebuffer(f.data);
        }
    }
    if (archives_)
        MEM_freebuffer(archives_);
    if (files_)
        MEM_freebuffer(files_);
    // Cleared so that a second call, such as the destructor's after Release, finds nothing to
    // free. Capacities and flags stay, so the loader can be filled again.
    archives_ = nullptr;
    files_ = nullptr;
    archivecount_ = filecount_ = loose_ = 0;
}
