/*
 * Supplies textures for numbered rows of art. ARTGROUP_Create takes a row through two constant
 * tables to an archive and a kind, and the kind decides which group class serves the row. Some
 * classes unpack their images when constructed, others at the first GetTexture, and those can load
 * again after a release. Archive buffers sit in slots of the table and are shared by rows and
 * borrowed by groups, so groups must go before buffers. The table also registers with the render
 * layer, which can then have the textures released at its shutdown.
 */
#include "cmn/feng_support/artgroup.h"

#include "cmn/feng_support/fepackager.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/files/viv.h"
#include "lib/platform/images/shapearchive.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/text/fehash.h"

#include <cstdio>

namespace {

constexpr std::uint32_t kLoadFlags = 256;
constexpr int kBigFilePriority = 100;

// Indexed by row, giving an index into kArchiveTable, so every value must stay below kArchives.
// Row 9 gives 8, which is fe/FE_Logos.viv of kind 3; rows 0 and 1 both give 14 and so share one
// slot.
const int kRowArchive[CArtGroupTable::kRows] = {14, 14, 2,  3,  4,  14, 6,  14, 14,
                                                8,  14, 14, 14, 14, 12, 14, 15};

struct ArchiveEntry {
    const char* name;
    // Chooses the loading scheme in ARTGROUP_Create: 0 unpacks one member at once, 1 unpacks it on
    // demand from the archive in memory, 2 keeps the directory and reads members from disk, 3
    // unpacks every member at once, 4 opens a single file outside the archives.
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
    // The buffer belongs to this function from the call on: it passes to the file object, or is
    // freed on failure, so callers must not free it themselves.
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
    // The last argument hands the file to the library, which then deletes it. CArtGroupNonViv
    // passes false and keeps its file.
    library->SetTextureFile(0, file, true);
    library->CreateTextures();
    return library;
}

// The member of an archive in memory, unpacked into a new buffer; null when
// it is missing or does not unpack.
void* unpack_member(const void* archive, std::uint32_t size, const char* member, const char* tag,
                    std::uint32_t* unpackedSize) {
    std::uint32_t offset = 0, length = 0;
    // Testing the offset first keeps size - offset from wrapping. With size 100 and offset 90, a
    // length of 20 exceeds the 10 bytes left and is refused; adding offset and length instead
    // could overflow.
    if (!archive || !member || !VIV_findentry(archive, size, member, -1, &offset, &length) ||
        offset > size || length > size - offset)
        return nullptr;
    return FEPACKAGER_Unpack(static_cast<const std::uint8_t*>(archive) + offset, length, tag,
                             unpackedSize, true);
}

// Whether a member name of the archive hashes to the value.
bool archive_has_name(const void* archive, std::uint32_t size, std::uint32_t hash) {
    const int count = int(VIV_entrycount(archive, size));
    char member[256];
    for (int i = 0; i < count; ++i)
        if (VIV_entryname(archive, size, i, member, sizeof member) && FEHashUpper(member) == hash)
            return true;
    return false;
}

// Taking the pointer by reference lets it be nulled here, so a second release is harmless and
// groups that load on demand see that they must load again.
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

// Static, so the pointer held by the render layer stays valid when a table is destroyed; the table
// member is what gets cleared.
ArtRelease g_release;
CArtGroupTable* g_table = nullptr;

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

std::uint32_t BANK_GetEntryCount(const CTextureLibrary* library) {
    if (!library)
        return 0;
    std::uint32_t count = std::uint32_t(library->GetNumTextures());
    // Textures may sit beyond the reported number, and they are counted up to the first null. A
    // reported 4 with indexes 4 and 5 also filled gives 6.
    for (int i = library->GetNumTextures(); library->GetTexture(i) != nullptr; ++i)
        ++count;
    return count;
}

CArtGroupPermanent::CArtGroupPermanent(int row, const void* archive, std::uint32_t size,
                                       const char* member)
    : CArtGroup(row) {
    std::uint32_t unpackedSize = 0;
    // A missing or damaged member leaves the group without a library, and GetTexture then returns
    // null. The archive is not needed after construction.
    if (void* unpacked = unpack_member(archive, size, member, "Art Group Perm", &unpackedSize))
        library_ = make_library(unpacked, unpackedSize);
}

CArtGroupPermanent::~CArtGroupPermanent() {
    Shutdown();
}

CTexture* CArtGroupPermanent::GetTexture(int index) {
    return library_ ? library_->GetTexture(index) : nullptr;
}

bool CArtGroupPermanent::ContainsName(std::uint32_t) {
    // The hash is not compared: any texture in the library makes the answer true.
    return BANK_GetEntryCount(library_) != 0;
}

void CArtGroupPermanent::Shutdown() {
    free_library(library_);
}

CArtGroupFromRam::CArtGroupFromRam(int row, const void* archive, std::uint32_t size,
                                   const char* member)
    : CArtGroup(row), archive_(archive), size_(size), member_(member ? member : "") {}

CArtGroupFromRam::~CArtGroupFromRam() {
    ReleaseTextures();
}

CTexture* CArtGroupFromRam::GetTexture(int index) {
    // True on the first call and again after ReleaseTextures. A failed unpack leaves the library
    // null, so the next call tries once more, and loads_ counts failed tries too.
    if (!library_) {
        std::uint32_t unpackedSize = 0;
        void* unpacked =
            unpack_member(archive_, size_, member_.c_str(), "tempShape", &unpackedSize);
        ++loads_;
        library_ = unpacked ? make_library(unpacked, unpackedSize) : nullptr;
    }
    return library_ ? library_->GetTexture(index) : nullptr;
}

bool CArtGroupFromRam::ContainsName(std::uint32_t hash) {
    // The search covers all the names in the archive, not just the member this group unpacks.
    return archive_has_name(archive_, size_, hash);
}

void CArtGroupFromRam::ReleaseTextures() {
    free_library(library_);
}

CArtGroupNonViv::CArtGroupNonViv(int row, const char* fileName)
    : CArtGroup(row), fileName_(fileName ? fileName : "") {
    CRender::GetAllocator()->PushPool(kLoadFlags);
    // The file is opened here, but its library is made at the first GetTexture. The pool pushed
    // above must be popped again on the way out.
    file_ = new CTextureFile(fileName_.c_str(), 0);
    CRender::GetAllocator()->PopPool();
}

CArtGroupNonViv::~CArtGroupNonViv() {
    Shutdown();
}

bool CArtGroupNonViv::Loaded() const {
    // The file object exists even when its file could not be read, so the archive inside it has to
    // be tested as well.
    return file_ && file_->GetArchive();
}

CTexture* CArtGroupNonViv::GetTexture(int index) {
    if (!Loaded())
        return nullptr;
    if (!library_) {
        CRender::GetAllocator()->PushPool(kLoadFlags);
        library_ = new CTextureLibrary(1, 0);
        if (library_) {
            // Passing false leaves the file with this group, so the library can be released and
            // rebuilt without opening the file again.
            library_->SetTextureFile(0, file_, false);
            library_->CreateTextures();
        }
        CRender::GetAllocator()->PopPool();
    }
    return library_ ? library_->GetTexture(index) : nullptr;
}

bool CArtGroupNonViv::ContainsName(std::uint32_t hash) {
    if (!Loaded())
        return false;
    const std::uint32_t count = SHAPE_archivecount(file_->GetArchive(), file_->GetArchiveSize());
    char name[8];
    for (std::uint32_t i = 0; i < count; ++i)
        if (SHAPE_entryname(file_->GetArchive(), file_->GetArchiveSize(), i, name) &&
            FEHashUpper(name) == hash)
            return true;
    return false;
}

void CArtGroupNonViv::ReleaseTextures() {
    free_library(library_);
    if (file_)
        file_->ReleaseTextures();
}

void CArtGroupNonViv::Shutdown() {
    // The library refers to the file, so it is released before the file is deleted.
    ReleaseTextures();
    if (file_)
        delete file_;
    file_ = nullptr;
}

CArtGroupFromCD::CArtGroupFromCD(int row, const char* archive, const void* directory,
                                 std::uint32_t directorySize, std::int32_t bigFile)
    : CArtGroup(row), archive_(archive ? archive : ""), directory_(directory),
      directorySize_(directorySize), bigFile_(bigFile) {}

CArtGroupFromCD::~CArtGroupFromCD() {
    Shutdown();
}

CTexture* CArtGroupFromCD::GetTexture(int index) {
    // One member is current at a time, and asking for it again costs no disk access. Any other
    // index replaces it.
    if (index == loaded_ && library_)
        return library_->GetTexture(0);
    char member[256];
    if (!VIV_entryname(directory_, directorySize_, index, member, sizeof member))
        return nullptr;
    char path[512];
    const int n = std::snprintf(path, sizeof path, "%s|%s", archive_.c_str(), member);
    // snprintf returns the length it wanted to write, so 512 or more means the path was cut short
    // and would name the wrong member.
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
            // The list holds the oldest library first. If kRetired were 3 and the list held A, B,
            // C, then A is freed, B and C move down, and the current library takes the third
            // place.
            free_library(retired_[0]);
            for (int i = 1; i < kRetired; ++i)
                retired_[i - 1] = retired_[i];
            --retiredCount_;
        }
        retired_[retiredCount_++] = library_;
    }
    library_ = library;
    // After a failed load the previous library is already retired and nothing is current. The -1
    // makes the next request load again, even for the index that was current before.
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
    // An unknown hash falls back to the first entry instead of null, so a caller who must know
    // whether the name exists has to ask ContainsName.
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
    // The directory and the big file handle are kept, so a later GetTexture can load from disk
    // again. Retired libraries go too, so no texture from this group may still be in use.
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
    // Shutdown runs again from the destructor after the table has called it; the -1 stops the big
    // file from being closed twice.
    bigFile_ = -1;
}

CArtGroupSharedPack::CArtGroupSharedPack(int row, const void* archive, std::uint32_t size)
    : CArtGroup(row) {
    const int count = int(VIV_entrycount(archive, size));
    if (count <= 0)
        return;
    // Sized for every entry, though count_ grows just for those that load. If entry 2 of 5 fails,
    // count_ ends at 4 and archive entry 3 is found at index 2, so indexes need not match the
    // archive's.
    nodes_ = new Node[std::size_t(count)];
    char member[256];
    for (int i = 0; i < count; ++i) {
        std::uint32_t offset = 0, length = 0;
        // A null name with an index looks the entry up by position. An entry that is out of
        // bounds, unnamed or cannot be unpacked is skipped, and the rest still load.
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
        // The hash is that of the member's name in the archive, while GetTextureByName asks the
        // file itself for the image name.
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
    // If two members hash alike, the earlier one wins.
    for (int i = 0; i < count_; ++i)
        if (nodes_[i].hash == hash)
            return nodes_[i].file->GetTexture(0);
    return nullptr;
}

CTexture* CArtGroupSharedPack::GetTextureByName(const char* name) {
    if (!name)
        return nullptr;
    // Each file offers its first texture alone, so a name that belongs to a later image in the
    // same file does not match.
    for (int i = 0; i < count_; ++i)
        if (CTexture* t = nodes_[i].file->GetTexture(0);
            t && nodes_[i].file->FindTexture(name) == t)
            return t;
    return nullptr;
}

void CArtGroupSharedPack::ReleaseTextures() {
    for (int i = 0; i < count_; ++i)
        delete nodes_[i].file;
    // No source is kept to reload from, so after this the group stays empty and its lookups return
    // null.
    delete[] nodes_;
    nodes_ = nullptr;
    count_ = 0;
}

CArtGroupTable::CArtGroupTable() {
    // The latest table built takes over the release hook from any earlier one.
    g_release.table = this;
    CRender::SetArtRelease(&g_release);
    ++instances;
}

CArtGroupTable::~CArtGroupTable() {
    for (CArtGroup*& g : groups) {
        // The listener hears of the row before its textures go, while it can still drop its
        // references to them.
        if (g && listener)
            listener->RowReleased(g->row);
        if (g)
            g->Shutdown();
        delete g;
        g = nullptr;
    }
    --instances;
    if (g_table == this)
        g_table = nullptr;
    // Buffers are freed after all the groups, because groups of kinds 1 and 2 hold pointers into
    // them.
    for (void*& a : archives) {
        if (a)
            HEAP_free(a);
        a = nullptr;
    }
    // A newer table may have taken the hook since, and its registration must survive this
    // destructor.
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

void CArtGroupTable::ReleaseTextures() {
    for (int row = 0; row < kRows; ++row)
        if (groups[row]) {
            if (listener)
                listener->RowReleased(row);
            groups[row]->ReleaseTextures();
        }
}

bool CArtGroupTable::HasGroup(int row) const {
    return row >= 0 && row < kRows && groups[row] != nullptr;
}

CTexture* CArtGroupTable::GetTextureByHash(int row, std::uint32_t hash) {
    return HasGroup(row) ? groups[row]->GetTextureByHash(hash) : nullptr;
}

void CArtGroupTable::ReleaseSources() {
    // Kind 0 groups unpacked their member when constructed and can lose the archive. Kinds 1 and 2
    // still read from their slots, so those buffers stay.
    for (int i = 0; i < kArchives; ++i)
        if (kArchiveTable[i].kind == 0 && archives[i]) {
            HEAP_free(archives[i]);
            archives[i] = nullptr;
            archiveSizes[i] = 0;
        }
    releasedSources = true;
}

CArtGroupTable* ARTGROUPTABLE_Get() {
    return g_table;
}

void ARTGROUPTABLE_Set(CArtGroupTable* table) {
    // Stores the pointer without taking ownership. The table's destructor clears it if it still
    // points to that table.
    g_table = table;
}

const char* ARTGROUP_RowMemberName(const CArtGroupTable* table, int row) {
    return table && row >= 0 && row < CArtGroupTable::kRows ? table->memberNames[row].c_str() : "";
}

bool ARTGROUP_Create(CArtGroupTable* table, int row) {
    // An occupied row is refused, not replaced. True from this function means that a group was
    // made, not that its textures loaded; a group may turn out empty.
    if (!table || row < 0 || row >= CArtGroupTable::kRows || table->groups[row])
        return false;
    const int index = kRowArchive[row];
    const ArchiveEntry& entry = kArchiveTable[index];
    // References, so what is loaded below stays in the table for other rows with the same archive.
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
        // Just the row that loaded the directory tries to open the big file. Later rows of the
        // slot, or a failed open, get the plain group over the same directory. Row 0 and then row
        // 1 thus load slot 14 once.
        if (openedNow && FILELOC_openbigfile(entry.name, kLoadFlags, kBigFilePriority, &handle))
            table->groups[row] = new CArtGroupFromCDFast(row, entry.name, slot, slotSize, handle);
        else
            table->groups[row] = new CArtGroupFromCD(row, entry.name, slot, slotSize);
        return true;
    }
    if (entry.kind == 4) {
        // The row's member name serves as a file name here, so memberNames must be filled in
        // before the call.
        table->groups[row] = new CArtGroupNonViv(row, table->memberNames[row].c_str());
        return true;
    }
    // Kinds 0, 1 and 3 read the whole archive into its slot.
    if (!slot) {
        slot = FILELOC_loadnoprompt(entry.name, kLoadFlags, &slotSize);
        // An archive that fails the check is dropped and its slot nulled, so a later call reads
        // the file again instead of using bad data.
        if (slot && VIV_problem(slot, slotSize, slotSize)) {
            HEAP_free(slot);
            slot = nullptr;
        }
        if (!slot)
            return false;
    }
    if (entry.kind == 3) {
        table->groups[row] = new CArtGroupSharedPack(row, slot, slotSize);
        // The pack has unpacked everything it needs, so the archive can go at once. The slot is
        // cleared to keep the table's destructor from freeing it again.
        HEAP_free(slot);
        slot = nullptr;
        slotSize = 0;
        return true;
    }
    // Kinds 0 and 1 keep it there.
    const char* member = table->memberNames[row].c_str();
    // Both take the same arguments, but kind 0 is finished with the archive when its constructor
    // returns, while kind 1 goes back to it whenever its textures have been released.
    if (entry.kind == 0)
        table->groups[row] = new CArtGroupPermanent(row, slot, slotSize, member);
    else
        table->groups[row] = new CArtGroupFromRam(row, slot, slotSize, member);
    return true;
}
