// Animation-script banks: CAnimBankData parses a bank image held whole in
// memory and uses its records where they lie. Animation scripts sit in the
// image (storage kind 0, CBankFileScriptDataManager) or are separate images
// loaded on demand by name and reference-counted (any other kind,
// CMultiAnimBankData). Directed scripts always sit in the image.
//
// The run-time bindings of the records' reserved words (a script's bank and
// data entry, a directed script's category) are kept in tables beside the
// image, never written into it. The image is checked whole before anything
// of it is used; a bank that does not check out stays empty.
#pragma once

#include "lib/animscript/script_alloc.h"
#include "lib/animscript/script_format.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>

// A script image and its length in bytes.
struct ANIMSCRIPT_IMAGE {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Name ("%.8d" of the script id) -> image, or an empty image.
using ANIMSCRIPT_LoadFn = std::function<ANIMSCRIPT_IMAGE(const char* name)>;
// Hands back an image the load function gave.
using ANIMSCRIPT_UnloadFn = std::function<void(const char* name, ANIMSCRIPT_IMAGE image)>;

// One animation category.
struct ANIMCATINFO {
    std::uint32_t count;
    std::int32_t next;   // rotating cursor
    std::uint32_t first; // first entry in the manager's reference table (kind 0)
};

// One directed category.
struct DIRCATINFO {
    std::uint32_t count;
    std::int32_t next;
    std::uint8_t* category; // its DSCRIPT_CATEGORY record
    std::uint32_t first;    // first entry in the bank's directed-script table
};

// One script image held by the on-demand kind.
struct ANIMSCRIPTDATA {
    std::int32_t id; // flat index
    std::uint8_t loadedByCallback;
    std::int32_t refs;
    ANIMSCRIPT_IMAGE image;
    std::uintptr_t callerValue;
    ANIMSCRIPTDATA* next; // in its bucket
};

class CAnimBankData;

// The animation-script half of a bank (the bank's operations from the
// animation-category count on).
class CAnimScriptDataManager {
public:
    virtual ~CAnimScriptDataManager() = default;
    virtual int AnimCategoryCount() const = 0;
    virtual int AnimScriptCount(int cat) const = 0;
    virtual ANIMSCRIPT_HEADER* AnimScript(int cat, int i) = 0;
    virtual int NextAnimScriptIndex(int cat) = 0;
    virtual ANIMSCRIPT_HEADER* NextAnimScript(int cat) = 0;
    virtual int IndexOfAnimScript(int cat, const ANIMSCRIPT_HEADER* script) = 0;
    virtual bool AddReference(ANIMSCRIPT_HEADER* script) = 0;
    virtual bool Release(ANIMSCRIPT_HEADER* script, bool unloadNow) = 0;
    virtual bool FlatIndexToCategory(int flat, int* cat, int* i) const = 0;
    virtual int ScriptId(int cat, int i) const = 0;
    virtual int ScriptName(int cat, int i, char* buffer) const = 0; // buffer of at least 12
    virtual int RefCount(const ANIMSCRIPT_HEADER* script) const = 0;
    virtual int RefCountByName(const char* name) const = 0;
    virtual int RefCount(int cat, int i) const = 0;
};

// Kind 0: the scripts lie in the bank image.
class CBankFileScriptDataManager final : public CAnimScriptDataManager {
public:
    // Reads the categories at `cursor` (the image was checked); advances it.
    bool Read(std::uint8_t*& cursor, bool reversed);

    int AnimCategoryCount() const override;
    int AnimScriptCount(int cat) const override;
    ANIMSCRIPT_HEADER* AnimScript(int cat, int i) override;
    int NextAnimScriptIndex(int cat) override;
    ANIMSCRIPT_HEADER* NextAnimScript(int cat) override;
    int IndexOfAnimScript(int cat, const ANIMSCRIPT_HEADER* script) override;
    bool AddReference(ANIMSCRIPT_HEADER* script) override;
    bool Release(ANIMSCRIPT_HEADER* script, bool unloadNow) override;
    bool FlatIndexToCategory(int flat, int* cat, int* i) const override;
    int ScriptId(int cat, int i) const override;
    int ScriptName(int cat, int i, char* buffer) const override;
    int RefCount(const ANIMSCRIPT_HEADER* script) const override;
    int RefCountByName(const char* name) const override;
    int RefCount(int cat, int i) const override;

private:
    animscript::Table<ANIMCATINFO> cats_;
    animscript::Table<ANIMSCRIPT_HEADER*> scripts_;
};

// Kind 1: counts only; the scripts are images loaded on demand by name.
class CMultiAnimBankData final : public CAnimScriptDataManager {
public:
    explicit CMultiAnimBankData(CAnimBankData* bank);
    ~CMultiAnimBankData() override;
    CMultiAnimBankData(const CMultiAnimBankData&) = delete;
    CMultiAnimBankData& operator=(const CMultiAnimBankData&) = delete;

    bool Read(std::uint8_t*& cursor, bool reversed);
    void SetCallbacks(ANIMSCRIPT_LoadFn load, ANIMSCRIPT_UnloadFn unload);

    int AnimCategoryCount() const override;
    int AnimScriptCount(int cat) const override;
    ANIMSCRIPT_HEADER* AnimScript(int cat, int i) override;
    int NextAnimScriptIndex(int cat) override;
    ANIMSCRIPT_HEADER* NextAnimScript(int cat) override;
    int IndexOfAnimScript(int cat, const ANIMSCRIPT_HEADER* script) override;
    bool AddReference(ANIMSCRIPT_HEADER* script) override;
    bool Release(ANIMSCRIPT_HEADER* script, bool unloadNow) override;
    bool FlatIndexToCategory(int flat, int* cat, int* i) const override;
    int ScriptId(int cat, int i) const override;
    int ScriptName(int cat, int i, char* buffer) const override;
    int RefCount(const ANIMSCRIPT_HEADER* script) const override;
    int RefCountByName(const char* name) const override;
    int RefCount(int cat, int i) const override;

    // Registers an image supplied from outside with one reference; null when
    // the id is out of range or present, or the image does not check out.
    ANIMSCRIPTDATA* AddScript(int id, ANIMSCRIPT_IMAGE image, std::uintptr_t callerValue);
    // Drops one reference; deletes the entry at zero.
    void RemoveEntry(ANIMSCRIPTDATA* entry);
    static std::uintptr_t CallerValue(const ANIMSCRIPTDATA* entry);
    static std::uintptr_t SwapCallerValue(ANIMSCRIPTDATA* entry, std::uintptr_t value);
    ANIMSCRIPTDATA* EntryOf(const ANIMSCRIPT_HEADER* script) const;
    bool IsUnloaded(int flat) const;

    // The bucket of an id.
    static int Bucket(std::int32_t id);

private:
    ANIMSCRIPTDATA* Find(std::int32_t id) const;
    ANIMSCRIPTDATA* CreateEntry(std::int32_t id, ANIMSCRIPT_IMAGE image, bool byCallback,
                                std::uintptr_t callerValue);
    void FreeEntry(ANIMSCRIPTDATA* entry, bool unload);
    void Purge();

    CAnimBankData* bank_;
    animscript::Table<ANIMCATINFO> cats_;
    std::int32_t total_ = 0;
    ANIMSCRIPTDATA* buckets_[128] = {};
    ANIMSCRIPT_LoadFn load_;
    ANIMSCRIPT_UnloadFn unload_;
    std::uint8_t purgePending_ = 0;
};

class CAnimBankData {
public:
    // The caller keeps the image alive (and frees it) beyond the bank.
    CAnimBankData(std::uint8_t* image, std::size_t size);
    virtual ~CAnimBankData();
    CAnimBankData(const CAnimBankData&) = delete;
    CAnimBankData& operator=(const CAnimBankData&) = delete;

    virtual int DirCategoryCount() const;
    virtual std::uint8_t* DirCategory(int cat) const; // null out of range
    virtual int DirScriptCount(int cat) const;
    virtual DSCRIPT_HEADER* DirScriptAt(int cat, int i) const;
    virtual int NextDirScriptIndex(int cat);
    virtual DSCRIPT_HEADER* NextDirScript(int cat);
    virtual int IndexOfDirScript(int cat, const DSCRIPT_HEADER* script) const;
    virtual int AnimCategoryCount() const;
    virtual int AnimScriptCount(int cat) const;
    virtual ANIMSCRIPT_HEADER* AnimScript(int cat, int i);
    virtual int NextAnimScriptIndex(int cat);
    virtual ANIMSCRIPT_HEADER* NextAnimScript(int cat);
    virtual int IndexOfAnimScript(int cat, const ANIMSCRIPT_HEADER* script);
    virtual bool AddReference(ANIMSCRIPT_HEADER* script);
    virtual bool Release(ANIMSCRIPT_HEADER* script, bool unloadNow);
    virtual bool FlatIndexToCategory(int flat, int* cat, int* i) const;
    virtual int ScriptId(int cat, int i) const;
    virtual int ScriptName(int cat, int i, char* buffer) const;
    virtual int GlobalEntityCount() const;
    virtual int RefCount(const ANIMSCRIPT_HEADER* script) const;
    virtual int RefCountByName(const char* name) const;
    virtual int RefCount(int cat, int i) const;

    void SetCallbacks(ANIMSCRIPT_LoadFn load, ANIMSCRIPT_UnloadFn unload);

    std::uint32_t Version() const { return version_; }
    int StorageKind() const { return kind_; }
    // False when the image was refused (the bank is then empty).
    bool Loaded() const { return data_ != nullptr; }
    // The data object (kind 1: CMultiAnimBankData), null when absent.
    CAnimScriptDataManager* DataManager() const { return data_; }
    // The directed-category record a directed script of this bank is bound
    // to; null for a script of another bank.
    std::uint8_t* CategoryOf(const DSCRIPT_HEADER* script) const;
    // The largest entity slot count of all directed categories.
    int MaxSlotCount() const;

private:
    void Load();

    std::uint32_t version_ = 0;
    int kind_ = 0;
    std::uint8_t* image_;
    CAnimScriptDataManager* data_ = nullptr;
    std::int32_t dirCount_ = 0;
    std::int32_t globalCount_ = 0;
    animscript::Table<DIRCATINFO> dirCats_;
    animscript::Table<DSCRIPT_HEADER*> dirScripts_;
    std::unordered_map<const DSCRIPT_HEADER*, int> dirCategoryOf_;
};

// The bank a script image is bound to (kind 1 only), null when none.
CAnimBankData* ANIMSCRIPT_BankOf(const ANIMSCRIPT_HEADER* script);
