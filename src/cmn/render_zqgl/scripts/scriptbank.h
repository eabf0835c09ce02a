// The scripts archive "gamedata/scripts.viv": script bundles named by eight
// digits, each up to three members ("%s.o" an object with an animation bank,
// "%s.abk" one animation-script record, "%s.map" the names of the bundle's
// animations). At most three bundles are held at a time; they load through
// the game's file loader, their animations are bound by name, and the
// archive hands out script records and animation entries. Also the small
// utilities kept with the script code.
#pragma once

#include "lib/anim/bank_set.h"
#include "lib/anim/player_banks.h"
#include "lib/platform/math/quaternion.h"

#include <cstdint>
#include <string>

class ArchiveHeader;
class CAsyncFileLoader;
struct CAsyncLoadSlot;
class DynamicLoader;

// One map entry of a bundle: its three animations by the suffixes "_r",
// "_t" and "_e" of its base name (null where the bank has none).
class CScriptAnimEntry {
public:
    virtual ~CScriptAnimEntry() = default;
    virtual const char* Name() const { return name_; }
    virtual std::uint32_t PackedIndex() const { return index_; }
    // Bit 4 of the first animation's flags property (0 without).
    virtual int FlagTestA() const;
    // A float property (key 0) of the second animation, 0 when absent.
    virtual float FloatProperty() const;
    // Bit 1 of the first animation's flags property.
    virtual bool FlagTestB() const;
    virtual void Spare() {}
    const void* First() const { return anims_[0]; }
    const void* Second() const { return anims_[1]; }
    const void* Third() const { return anims_[2]; }

    void Set(std::uint16_t flagKey, const void* const anims[3], const char* name, int index);

private:
    std::uint16_t flagKey_ = 0;
    const void* anims_[3] = {};
    char name_[34] = {};
    std::uint32_t index_ = 0;
};

// The map member: u32 count, then entries of u32 id and a 36-byte name.
struct ScriptMapEntry {
    std::uint32_t id;
    char name[36];
};
static_assert(sizeof(ScriptMapEntry) == 40);

enum : int {
    SCRIPTBANK_OBJECT = 0,
    SCRIPTBANK_SCRIPT = 1,
    SCRIPTBANK_MAP = 2,
    SCRIPTBANK_SLOTS = 3,
};

struct ScriptBundleSlot {
    char name[12] = {};
    const ScriptMapEntry* map = nullptr;
    std::uint8_t* script = nullptr;
    std::uint8_t* object = nullptr;
    std::uint32_t mapCount = 0;
    CScriptAnimEntry* entries = nullptr;
    std::uint16_t flagKey = 0;
    DynamicLoader* loader = nullptr;
    CAnimBankHandle* lookup = nullptr;
    CAsyncLoadSlot* loads[3] = {};
    std::uint8_t present[3] = {};
    std::uint32_t sizes[3] = {};
    std::uint8_t* images[3] = {};
    std::uint32_t loaded[3] = {}; // bytes of each image taken
    std::int32_t state = 0;       // 0 free, 1 named, 2 loading, 3 ready
    std::uint8_t held = 0;
    CScriptAnimBankSet* facial = nullptr;
};

class CScriptsArchive {
public:
    // Loads the archive (SCRIPTBANK_Load).
    explicit CScriptsArchive(const CAsyncFileLoader& loader);
    ~CScriptsArchive();
    CScriptsArchive(const CScriptsArchive&) = delete;
    CScriptsArchive& operator=(const CScriptsArchive&) = delete;

    bool Opened() const { return header_ != nullptr; }

    // Names the slot and measures its members.
    void SCRIPTBANK_LoadScript(int slot, const char* name);
    void StartLoading(int slot);
    void Finish(int slot);
    // Every frame: named slots start loading, loading slots finish once
    // their members are in.
    void Pump();
    int FindSlot(const char* name) const;
    bool Load(const char* name, bool hold);
    void Request(const char* name);
    // The bundle's script record (waiting for it), with its size.
    std::uint8_t* ScriptRecord(const char* name, std::uint32_t* size = nullptr);
    void Release(const char* name);
    const CScriptAnimEntry* FindAnimEntry(const char* name, std::uint32_t id);
    const void* const* FacialEntry(const char* name, int index);
    bool ExactlyTwoHeld() const;
    // Gives the slot member images already in memory (object, script
    // record, map; null where absent), which become the slot's: it is
    // bound at once. Images come from MEM_alloc or the file loader.
    void Adopt(int slot, const char* name, std::uint8_t* const images[3],
               const std::uint32_t sizes[3]);

    const ScriptBundleSlot& Slot(int i) const { return slots_[i]; }

private:
    // Three empty slots, the archive opened, the face animation names
    // loaded. A missing archive leaves every bundle absent.
    void SCRIPTBANK_Load();
    void ReleaseSlot(ScriptBundleSlot& s);
    // The slot emptied and named; null for a slot or name out of range.
    ScriptBundleSlot* Rename(int slot, const char* name);
    void Bind(ScriptBundleSlot& s);
    void Take(ScriptBundleSlot& s, int member);
    void CheckScript(ScriptBundleSlot& s);

    const CAsyncFileLoader& fileLoader_;
    ArchiveHeader* header_ = nullptr;
    std::int32_t bigFile_ = 0;
    std::string archivePath_; // as the file locator resolved it
    bool bigFileOpen_ = false;
    char* faceFile_ = nullptr;
    CAnimNameMap faceNames_;
    ScriptBundleSlot slots_[SCRIPTBANK_SLOTS];
};

// The archive's file names.
constexpr const char* SCRIPTBANK_ARCHIVE = "gamedata/scripts.viv";
constexpr const char* SCRIPTBANK_FACEMAP = "gamedata/faceanim.map";

// A bundle id as eight digits with leading zeros; ids 0-99999999.
void SCRIPT_BundleName(char* buffer, std::uint32_t id);
// True and the value when the animation carries the property.
bool SCRIPT_AnimProperty(const void* animation, std::uint16_t key, std::int32_t* out);
// The camera system's behaviour id of a script entity type (1-16).
std::int32_t SCRIPT_EntityBehaviour(int type);
CFQuaternion SCRIPT_Conjugate(const CFQuaternion& q);
