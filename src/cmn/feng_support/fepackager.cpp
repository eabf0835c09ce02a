/*
 * Finds packed front-end package files by name and returns them unpacked in new buffers that the
 * caller must free. LoadPackage asks the archives opened through OpenArchive first, then the files
 * held in memory, and last the big file, which it opens on first need. All of these paths end in
 * FEPACKAGER_Unpack, which checks the unpacked length. Opened archives and the big file stay open
 * until they are closed or Clear runs.
 */
#include "cmn/feng_support/fepackager.h"

#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/files/pack.h"
#include "lib/platform/files/viv.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr const char* kFEngViv = "fe/FEng.viv";
constexpr std::uint32_t kLoadFlags = 256;
constexpr int kBigFilePriority = 100;

CFEPackager* g_packager = nullptr;

bool same_name(const std::string& a, const char* b) {
    return b && strcasecmp(a.c_str(), b) == 0;
}

} // namespace

// A null result always comes with a size of 0. The fileMemory flag picks the allocator, so the
// caller must free the block with its partner: FILESYS_free when set, else MEM_freebuffer.
void* FEPACKAGER_Unpack(const void* packed, std::uint32_t size, const char* tag,
                        std::uint32_t* unpackedSize, bool fileMemory) {
    if (unpackedSize)
        *unpackedSize = 0;
    const std::uint32_t n = packed ? PACK_unpackedsize(packed, size) : 0;
    if (n == 0)
        return nullptr;
    void* out = fileMemory ? FILESYS_alloc(tag, n, 0) : MEM_alloc(tag, n, 0);
    if (!out)
        return nullptr;
    // A short result counts as failure: if the data announces 4096 bytes and 4000 come out, the
    // buffer is freed and null returned.
    if (PACK_unpack(packed, size, out, n) != n) {
        if (fileMemory)
            FILESYS_free(out);
        else
            MEM_freebuffer(out);
        return nullptr;
    }
    if (unpackedSize)
        *unpackedSize = n;
    return out;
}

CFEPackager::CFEPackager() {
    // Only slot 0 has a name from the start; OpenArchive refuses the others until SetArchiveName
    // gives them one.
    names_[0] = kFEngViv;
}

CFEPackager::~CFEPackager() {
    Clear();
}

// Changes the name only. An archive already open in the slot stays in use, and OpenArchive will
// not read the new one until CloseArchives has run.
void CFEPackager::SetArchiveName(int index, const char* name) {
    if (index < 0 || index >= kArchives || !name || same_name(names_[index], name))
        return;
    names_[index].assign(name, strnlen(name, kMaxName));
}

const char* CFEPackager::ArchiveName(int index) const {
    return index >= 0 && index < kArchives ? names_[index].c_str() : "";
}

bool CFEPackager::ArchiveOpen(int index) const {
    return index >= 0 && index < kArchives && archives_[index];
}

bool CFEPackager::OpenArchive(int index) {
    if (index < 0 || index >= kArchives || names_[index].empty())
        return false;
    if (archives_[index])
        return true;
    std::uint32_t size = 0;
    void* image = FILELOC_loadnoprompt(names_[index].c_str(), kLoadFlags, &size);
    if (!image)
        return false;
    // The whole image is checked once here, before any lookup reads its directory; a rejected
    // image is freed and the slot stays closed.
    if (VIV_problem(image, size, size)) {
        HEAP_free(image);
        return false;
    }
    archives_[index] = image;
    archiveSizes_[index] = size;
    return true;
}

void CFEPackager::CloseArchives() {
    for (int i = 0; i < kArchives; ++i) {
        if (archives_[i])
            HEAP_free(archives_[i]);
        archives_[i] = nullptr;
        archiveSizes_[i] = 0;
    }
}

void* CFEPackager::LoadFromArchive(int index, const char* name, std::uint32_t* size) {
    if (size)
        *size = 0;
    if (!ArchiveOpen(index) || !name)
        return nullptr;
    std::uint32_t offset = 0, length = 0;
    const std::uint32_t total = archiveSizes_[index];
    // The offset is tested first so that total - offset cannot wrap. With total 1000, offset 900
    // and length 200 the entry is refused, since only 100 bytes are left; adding offset and length
    // instead could overflow.
    if (!VIV_findentry(archives_[index], total, name, 0, &offset, &length) || offset > total ||
        length > total - offset)
        return nullptr;
    return FEPACKAGER_Unpack(static_cast<const std::uint8_t*>(archives_[index]) + offset, length,
                             "fengPackager", size);
}

void CFEPackager::AddPreloaded(const char* name, const void* packed, std::uint32_t size) {
    if (!name || !packed)
        return;
    const auto* p = static_cast<const std::uint8_t*>(packed);
    // Keeps its own copy of the bytes, so the caller may free its buffer after the call.
    preloaded_.push_back({name, std::vector<std::uint8_t>(p, p + size)});
}

void* CFEPackager::LoadPackage(const char* name, std::uint32_t* size) {
    if (size)
        *size = 0;
    if (!name || !*name)
        return nullptr;
    // An archive that is closed, lacks the name or fails to unpack it just passes the request on
    // to the next source.
    for (int i = 0; i < kArchives; ++i)
        if (void* data = LoadFromArchive(i, name, size))
            return data;
    for (const File& f : inUse_)
        if (same_name(f.name, name))
            return FEPACKAGER_Unpack(f.packed.data(), std::uint32_t(f.packed.size()),
                                     "fengPackager", size);
    // A preloaded file serves the next request of its name.
    for (auto it = preloaded_.begin(); it != preloaded_.end(); ++it)
        if (same_name(it->name, name)) {
            inUse_.push_back(std::move(*it));
            preloaded_.erase(it);
            // The erase has invalidated the iterator, so the loop must end here.
            break;
        }
    if (!fengOpen_) {
        std::uint32_t headerSize = 0;
        fengHeader_ = FILELOC_loadbigheader(kFEngViv, kLoadFlags, &headerSize);
        if (fengHeader_ &&
            FILELOC_openbigfile(kFEngViv, kLoadFlags, kBigFilePriority, &fengHandle_))
            fengOpen_ = true;
    }
    // A request for "hud.fng" asks for the member "|hud.fng".
    const std::string member = std::string("|") + name;
    std::uint32_t packedSize = 0;
    void* packed = fengOpen_ ? FILELOC_load(member.c_str(), kLoadFlags, &packedSize) : nullptr;
    if (!packed)
        return nullptr;
    void* out = FEPACKAGER_Unpack(packed, packedSize, "fengPackager", size);
    // The unpacked data lies in its own buffer, so the packed copy is freed whether or not
    // unpacking worked.
    HEAP_free(packed);
    return out;
}

void CFEPackager::CloseFEngViv() {
    if (fengOpen_)
        FILELOC_closeviv(fengHandle_, kBigFilePriority);
    fengOpen_ = false;
    fengHandle_ = 0;
    // Tested apart from fengOpen_, because the header can be loaded even though opening the big
    // file failed.
    if (fengHeader_)
        HEAP_free(fengHeader_);
    fengHeader_ = nullptr;
}

// The archive names survive, so OpenArchive can load the same archives again afterwards.
void CFEPackager::Clear() {
    preloaded_.clear();
    inUse_.clear();
    CloseArchives();
    CloseFEngViv();
}

void FEPACKAGER_Create() {
    if (!g_packager)
        g_packager = new CFEPackager;
}

// Makes the packager when there is none, so a call after FEPACKAGER_Destroy starts a new one with
// default names and nothing preloaded.
CFEPackager* FEPACKAGER_Get() {
    FEPACKAGER_Create();
    return g_packager;
}

void FEPACKAGER_Destroy() {
    delete g_packager;
    g_packager = nullptr;
}
