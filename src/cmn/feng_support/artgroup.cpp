#include "cmn/feng_support/artgroup.h"

#include "cmn/feng_support/fepackager.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/files/viv.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/text/fehash.h"

#include <cstdio>

namespace {

constexpr std::uint32_t kLoadFlags = 256;
constexpr int kBigFilePriority = 100;

const int kRowArchive[CArtGroupTable::kRows] = {14, 14, 2,  3,  4,  14, 6,  14, 14,
                                                8,  14, 14, 14, 14, 12, 14, 15};

struct ArchiveEntry {
    const char* name;
    int kind;
};
const ArchiveEntry kArchiveTable[CArtGroupTable::kArchives] = {
    {nullptr, 4},           {"fe/Textures.viv", 2}, {"fe/BOOT_Art.viv", 3}, {"fe/FE_Art.viv", 3},
    {"fe/OV_Art.viv", 3},   {"fe/Textures.viv", 2}, {"fe/CT_Art.viv", 3},   {"fe/Textures.viv", 2},
    {"fe/FE_Logos.viv", 3}, {"fe/Textures.viv", 2}, {"fe/Textures.viv", 2}, {"fe/Textures.viv", 2},
    {"fe/bg.viv", 3},       {"fe/Textures.viv", 2}, {"fe/Textures.viv", 2}, {"fe/gm_port.viv", 3},
};

// A library of one texture file over an unpacked image archive it owns.
CTextureLibrary* make_library(void* buffer, std::uint32_t size) {
    auto* library = new CTextureLibrary(1, 0);
    auto* file = new CTextureFile(buffer, size, true);
    if (!library || !file) {
        delete library;
        if (file)
            delete file;
        else
            FILESYS_free(buffer);
        return nullptr;
    }
    library->SetTextureFile(0, file, true);
    library->CreateTextures();
    return library;
}

void free_library(CTextureLibrary*& library) {
    delete library;
    library = nullptr;
}

// Releases the art groups still loaded when the render layer shuts down.
class ArtRelease : public IRenderArtRelease {
public:
    void ReleaseAll() override {
        if (table)
            table->ReleaseAllTextures();
    }
    CArtGroupTable* table = nullptr;
};

ArtRelease g_release;

} // namespace

int ARTGROUP_RowArchive(int row) {
    return row >= 0 && row < CArtGroupTable::kRows ? kRowArchive[row] : -1;
}

const char* ARTGROUP_ArchiveName(int index) {
    return index >= 0 && index < CArtGroupTable::kArchives ? kArchiveTable[index].name : nullptr;
}

int ARTGROUP_ArchiveKind(int index) {
    return index >= 0 && index < CArtGroupTable::kArchives ? kArchiveTable[index].kind : -1;
}

CArtGroupFromCD::CArtGroupFromCD(int row, const char* archive, const void* directory,
                                 std::uint32_t directorySize, std::int32_t bigFile)
    : CArtGroup(row), archive_(archive ? archive : ""), directory_(directory),
      directorySize_(directorySize), bigFile_(bigFile) {}

CArtGroupFromCD::~CArtGroupFromCD() {
    Shutdown();
}

CTexture* CArtGroupFromCD::GetTexture(int index) {
    if (index == loaded_ && library_)
        return library_->GetTexture(0);
    char member[256];
    if (!VIV_entryname(directory_, directorySize_, index, member, sizeof member))
        return nullptr;
    char path[512];
    const int n = std::snprintf(path, sizeof path, "%s|%s", archive_.c_str(), member);
    if (n < 0 || std::size_t(n) >= sizeof path)
        return nullptr;
    std::uint32_t size = 0;
    void* packed = FILELOC_loadnoprompt(path, kLoadFlags, &size);
    ++loads_;
    std::uint32_t unpackedSize = 0;
    void* unpacked =
        packed ? FEPACKAGER_Unpack(packed, size, "tempshapeCD", &unpackedSize, true) : nullptr;
    if (packed)
        HEAP_free(packed);
    CTextureLibrary* library = unpacked ? make_library(unpacked, unpackedSize) : nullptr;
    if (library_) {
        // Textures of the previous member may still be drawn this frame.
        if (retiredCount_ == kRetired) {
            free_library(retired_[0]);
            for (int i = 1; i < kRetired; ++i)
                retired_[i - 1] = retired_[i];
            --retiredCount_;
        }
        retired_[retiredCount_++] = library_;
    }
    library_ = library;
    loaded_ = library ? index : -1;
    return library ? library->GetTexture(0) : nullptr;
}

CTexture* CArtGroupFromCD::GetTextureByHash(std::uint32_t hash) {
    const int count = int(VIV_entrycount(directory_, directorySize_));
    char member[256];
    for (int i = 0; i < count; ++i)
        if (VIV_entryname(directory_, directorySize_, i, member, sizeof member) &&
            FEHashUpper(member) == hash)
            return GetTexture(i);
    return GetTexture(0);
}

bool CArtGroupFromCD::ContainsName(std::uint32_t hash) {
    const int count = int(VIV_entrycount(directory_, directorySize_));
    char member[256];
    for (int i = 0; i < count; ++i)
        if (VIV_entryname(directory_, directorySize_, i, member, sizeof member) &&
            FEHashUpper(member) == hash)
            return true;
    return false;
}

void CArtGroupFromCD::ReleaseTextures() {
    free_library(library_);
    for (int i = 0; i < retiredCount_; ++i)
        free_library(retired_[i]);
    retiredCount_ = 0;
    loaded_ = -1;
}

void CArtGroupFromCD::Shutdown() {
    ReleaseTextures();
    if (bigFile_ >= 0)
        FILELOC_closeviv(bigFile_, kBigFilePriority);
    bigFile_ = -1;
}

CArtGroupSharedPack::CArtGroupSharedPack(int row, const void* archive, std::uint32_t size)
    : CArtGroup(row) {
    const int count = int(VIV_entrycount(archive, size));
    if (count <= 0)
        return;
    nodes_ = new Node[std::size_t(count)];
    char member[256];
    for (int i = 0; i < count; ++i) {
        std::uint32_t offset = 0, length = 0;
        if (!VIV_findentry(archive, size, nullptr, i, &offset, &length) || offset > size ||
            length > size - offset || !VIV_entryname(archive, size, i, member, sizeof member))
            continue;
        std::uint32_t unpackedSize = 0;
        void* unpacked = FEPACKAGER_Unpack(static_cast<const std::uint8_t*>(archive) + offset,
                                           length, "Art Group SP Filebuffer", &unpackedSize, true);
        if (!unpacked)
            continue;
        auto* file = new CTextureFile(unpacked, unpackedSize, true);
        if (!file) {
            FILESYS_free(unpacked);
            continue;
        }
        file->CreateTextures(false);
        nodes_[count_++] = Node{file, FEHashUpper(member)};
    }
}

CArtGroupSharedPack::~CArtGroupSharedPack() {
    ReleaseTextures();
}

CTexture* CArtGroupSharedPack::GetTexture(int index) {
    return index >= 0 && index < count_ ? nodes_[index].file->GetTexture(0) : nullptr;
}

CTexture* CArtGroupSharedPack::GetTextureByHash(std::uint32_t hash) {
    for (int i = 0; i < count_; ++i)
        if (nodes_[i].hash == hash)
            return nodes_[i].file->GetTexture(0);
    return nullptr;
}

CTexture* CArtGroupSharedPack::GetTextureByName(const char* name) {
    if (!name)
        return nullptr;
    for (int i = 0; i < count_; ++i)
        if (CTexture* t = nodes_[i].file->GetTexture(0);
            t && nodes_[i].file->FindTexture(name) == t)
            return t;
    return nullptr;
}

void CArtGroupSharedPack::ReleaseTextures() {
    for (int i = 0; i < count_; ++i)
        delete nodes_[i].file;
    delete[] nodes_;
    nodes_ = nullptr;
    count_ = 0;
}

CArtGroupTable::CArtGroupTable() {
    g_release.table = this;
    CRender::SetArtRelease(&g_release);
}

CArtGroupTable::~CArtGroupTable() {
    for (CArtGroup*& g : groups) {
        if (g)
            g->Shutdown();
        delete g;
        g = nullptr;
    }
    for (void*& a : archives) {
        if (a)
            HEAP_free(a);
        a = nullptr;
    }
    if (g_release.table == this) {
        g_release.table = nullptr;
        CRender::SetArtRelease(nullptr);
    }
}

void CArtGroupTable::ReleaseAllTextures() {
    for (CArtGroup* g : groups)
        if (g)
            g->ReleaseTextures();
}

bool ARTGROUP_Create(CArtGroupTable* table, int row) {
    if (!table || row < 0 || row >= CArtGroupTable::kRows || table->groups[row])
        return false;
    const int index = kRowArchive[row];
    const ArchiveEntry& entry = kArchiveTable[index];
    void*& slot = table->archives[index];
    std::uint32_t& slotSize = table->archiveSizes[index];
    if (entry.kind == 2) {
        bool openedNow = false;
        if (!slot) {
            slot = FILELOC_loadbigheader(entry.name, kLoadFlags, &slotSize);
            if (!slot)
                return false;
            openedNow = true;
        }
        std::int32_t handle = -1;
        if (openedNow && FILELOC_openbigfile(entry.name, kLoadFlags, kBigFilePriority, &handle))
            table->groups[row] = new CArtGroupFromCDFast(row, entry.name, slot, slotSize, handle);
        else
            table->groups[row] = new CArtGroupFromCD(row, entry.name, slot, slotSize);
        return true;
    }
    if (entry.kind == 3) {
        if (!slot) {
            slot = FILELOC_loadnoprompt(entry.name, kLoadFlags, &slotSize);
            if (slot && VIV_problem(slot, slotSize, slotSize)) {
                HEAP_free(slot);
                slot = nullptr;
            }
            if (!slot)
                return false;
        }
        table->groups[row] = new CArtGroupSharedPack(row, slot, slotSize);
        HEAP_free(slot);
        slot = nullptr;
        slotSize = 0;
        return true;
    }
    return false; // kinds 0, 1 and 4 are named by no row
}
