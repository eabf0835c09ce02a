// Art groups: numbered groups of image archives kept in big-file archives and
// turned into render-layer textures for the front-end packages.
#pragma once

#include <cstdint>
#include <string>

class CTexture;
class CTextureFile;
class CTextureLibrary;

class CArtGroup {
public:
    explicit CArtGroup(int row) : row(row) {}
    virtual ~CArtGroup() = default;
    CArtGroup(const CArtGroup&) = delete;
    CArtGroup& operator=(const CArtGroup&) = delete;

    virtual CTexture* GetTexture(int index) = 0;
    virtual int GetCount() { return 0; }
    virtual CTexture* GetTextureByHash(std::uint32_t) { return nullptr; }
    virtual bool Query() { return false; }
    virtual CTexture* GetTextureByName(const char*) { return nullptr; }
    virtual bool ContainsName(std::uint32_t) { return false; }
    virtual void ReleaseTextures() {}
    virtual void Shutdown() {}

    int row;
};

// Kind 0: one member of an archive made into a library at construction; its
// textures stay until the group shuts down.
class CArtGroupPermanent : public CArtGroup {
public:
    // The archive stays the table's (the member is unpacked into a buffer of
    // the group's own).
    CArtGroupPermanent(int row, const void* archive, std::uint32_t size, const char* member);
    ~CArtGroupPermanent() override;

    CTexture* GetTexture(int index) override;
    // Whether the library holds any texture (its entry count).
    bool ContainsName(std::uint32_t hash) override;
    void Shutdown() override;

private:
    CTextureLibrary* library_ = nullptr;
};

// Kind 1: an archive image in memory whose member becomes a library on the
// first request and again after a release.
class CArtGroupFromRam : public CArtGroup {
public:
    CArtGroupFromRam(int row, const void* archive, std::uint32_t size, const char* member);
    ~CArtGroupFromRam() override;

    CTexture* GetTexture(int index) override;
    bool ContainsName(std::uint32_t hash) override;
    void ReleaseTextures() override;
    void Shutdown() override { ReleaseTextures(); }

    // Members unpacked so far.
    int Loads() const { return loads_; }

private:
    const void* archive_;
    std::uint32_t size_;
    std::string member_;
    CTextureLibrary* library_ = nullptr;
    int loads_ = 0;
};

// Kind 4: an image archive file of its own (not in a big file), loaded at
// construction; its textures are made on the first request.
class CArtGroupNonViv : public CArtGroup {
public:
    CArtGroupNonViv(int row, const char* fileName);
    ~CArtGroupNonViv() override;

    CTexture* GetTexture(int index) override;
    // Whether any image of the file is named so that it hashes to the value.
    bool ContainsName(std::uint32_t hash) override;
    void ReleaseTextures() override;
    void Shutdown() override;

    bool Loaded() const;

private:
    std::string fileName_;
    CTextureFile* file_ = nullptr;
    CTextureLibrary* library_ = nullptr;
};

// Kind 2: one member of a disc archive at a time, read through its directory.
class CArtGroupFromCD : public CArtGroup {
public:
    static constexpr int kRetired = 16;

    // The directory stays the table's; the fast variant owns `bigFile`.
    CArtGroupFromCD(int row, const char* archive, const void* directory,
                    std::uint32_t directorySize, std::int32_t bigFile = -1);
    ~CArtGroupFromCD() override;

    CTexture* GetTexture(int index) override;
    CTexture* GetTextureByHash(std::uint32_t hash) override;
    bool ContainsName(std::uint32_t hash) override;
    void ReleaseTextures() override;
    void Shutdown() override;

    int LoadedIndex() const { return loaded_; }
    int RetiredCount() const { return retiredCount_; }
    // Members read from the disc so far.
    int Loads() const { return loads_; }

protected:
    std::string archive_;
    const void* directory_;
    std::uint32_t directorySize_;
    std::int32_t bigFile_;
    int loaded_ = -1;
    CTextureLibrary* library_ = nullptr;
    CTextureLibrary* retired_[kRetired] = {};
    int retiredCount_ = 0;
    int loads_ = 0;
};

class CArtGroupFromCDFast : public CArtGroupFromCD {
public:
    using CArtGroupFromCD::CArtGroupFromCD;
};

// Kind 3: every member of an archive made into a texture file at once.
class CArtGroupSharedPack : public CArtGroup {
public:
    CArtGroupSharedPack(int row, const void* archive, std::uint32_t size);
    ~CArtGroupSharedPack() override;

    CTexture* GetTexture(int index) override;
    int GetCount() override { return count_; }
    CTexture* GetTextureByHash(std::uint32_t hash) override;
    CTexture* GetTextureByName(const char* name) override;
    void ReleaseTextures() override;
    void Shutdown() override { ReleaseTextures(); }

private:
    struct Node {
        CTextureFile* file;
        std::uint32_t hash;
    };
    Node* nodes_ = nullptr;
    int count_ = 0;
};

// Told the row number before a row's group drops its textures or is deleted
// (the overlays forget the textures they took from it).
class IArtGroupListener {
public:
    virtual ~IArtGroupListener() = default;
    virtual void RowReleased(int row) = 0;
};

// 17 art-group rows and one archive slot per archive index.
class CArtGroupTable {
public:
    static constexpr int kRows = 17;
    static constexpr int kArchives = 16;

    CArtGroupTable();
    ~CArtGroupTable();
    CArtGroupTable(const CArtGroupTable&) = delete;
    CArtGroupTable& operator=(const CArtGroupTable&) = delete;

    // Releases the textures of every group (the render layer's shut-down).
    void ReleaseAllTextures();
    // The same, telling the listener each row first.
    void ReleaseTextures();
    bool HasGroup(int row) const;
    // Null for a row without a group.
    CTexture* GetTextureByHash(int row, std::uint32_t hash);
    // Frees the loaded archives of kind 0 (their textures were copied) and
    // sets the released switch.
    void ReleaseSources();
    void ClearReleasedSwitch() { releasedSources = false; }
    void SetListener(IArtGroupListener* l) { listener = l; }

    CArtGroup* groups[kRows] = {};
    std::string memberNames[kRows];
    void* archives[kArchives] = {};
    std::uint32_t archiveSizes[kArchives] = {};
    bool releasedSources = false;
    IArtGroupListener* listener = nullptr;
    static inline int instances = 0; // tables alive
};

// The program's table (set by the overlay set-up); null when none.
CArtGroupTable* ARTGROUPTABLE_Get();
void ARTGROUPTABLE_Set(CArtGroupTable* table);
// The row's member name ("" for a row out of range).
const char* ARTGROUP_RowMemberName(const CArtGroupTable* table, int row);

// The entry count of a loaded bank: for a texture library, the textures it
// holds. 0 for none.
std::uint32_t BANK_GetEntryCount(const CTextureLibrary* library);

// Archive index, archive file and kind of a row and of an archive index.
int ARTGROUP_RowArchive(int row);
const char* ARTGROUP_ArchiveName(int archiveIndex);
int ARTGROUP_ArchiveKind(int archiveIndex);

// Makes the row's group unless its slot is taken; false when nothing was made.
bool ARTGROUP_Create(CArtGroupTable* table, int row);
