// The arena as nine components. Each component's static tables say which
// models, texture files and data files it needs and which render objects to
// make from them; the arena file loader reads the tables, loads everything
// in one pass and calls the component's hooks at fixed points of the load.
#pragma once

#include "lib/zqgl/render_obj.h"

#include <cstdint>

class CRenderFastModel;
class CRenderObjFastModel;
class CTextureFile;
class CHRScene;
class CRenderObjGroup;
struct CFMatrix4;

// The arena settings record: 20 shorts from the match set-up, each choosing
// a member variant (see docs/content-format.md, "Arena archives").
struct ArenaSettings {
    std::int16_t s[20];
};
static_assert(sizeof(ArenaSettings) == 40);

// Rink kinds 1 and 2 are the wide rink, the one the AI plays on as well;
// kind 3 is as wide as kind 0, so its arena comes from the standard archive.
inline bool ARENA_IsWideRinkKind(int kind) {
    return kind == 1 || kind == 2;
}

// The record from the set-up's first arena number, its option word (rink
// kind in bits 17-18) and its 18 arena bytes (byte 15 unused).
ArenaSettings ARENA_MakeSettings(int arenaNumber, std::uint32_t optionWord,
                                 const std::uint8_t arenaBytes[18]);

// Table rows. settings -1: the pattern is the name; else the pattern holds
// one integer conversion filled from that short of the settings record.
struct ArenaModelEntry {
    char name[32];
    std::int32_t settings;
    std::int32_t temporary; // non-zero: the .orl comes from the top of the heap
    std::int32_t lightSet;  // arena light set the colour scale binds to; -1 none
};
struct ArenaTextureEntry {
    char name[32];
    std::int32_t settings;
    std::int32_t temporary;
    std::int32_t unused;
};
struct ArenaDataEntry {
    char name[32]; // full file name
    std::int32_t settings;
    std::int32_t temporary;
};

// Applied once to a new render object to set its render states.
class ArenaRenderSetup {
public:
    virtual ~ArenaRenderSetup() = default;
    virtual void Apply(CRenderObjFastModel* object) const = 0;
};

enum ArenaPlacement : std::int32_t {
    kArenaNotPlaced = 0,
    kArenaBeforeGroup = 1,
    kArenaAppendToGroup = 2,
    kArenaAfterGroup = 3,
};

struct ArenaInstanceEntry {
    std::int32_t model;
    const CFMatrix4* transform; // null: identity
    std::int32_t group;         // CHRScene group 0..7
    std::int32_t placement;     // ArenaPlacement
    const ArenaRenderSetup* setup;
    CRenderObj::Callback preRender;
    CRenderObj::Callback postRender;
    CRenderObj::Callback update;
};

// A fixed-size array of owned pointers; Clear releases each element the way
// its kind was made and leaves the slot null.
template <class T> class ArenaArray {
public:
    explicit ArenaArray(int count);
    ~ArenaArray();
    ArenaArray(const ArenaArray&) = delete;
    ArenaArray& operator=(const ArenaArray&) = delete;

    T* Get(int index) const { return index >= 0 && index < count_ ? items_[index] : nullptr; }
    // Out of range is ignored.
    void Set(int index, T* item) {
        if (index >= 0 && index < count_)
            items_[index] = item;
    }
    int Count() const { return count_; }
    void Clear();

private:
    T** items_ = nullptr;
    int count_ = 0;
};

// A data file image and its length (data files are read with their sizes).
struct ArenaData {
    void* bytes = nullptr;
    std::uint32_t size = 0;
};

class ArenaComponent {
public:
    // An array exists only when its count is above 0.
    ArenaComponent(int models, int instances, int textures, int data);
    virtual ~ArenaComponent();
    ArenaComponent(const ArenaComponent&) = delete;
    ArenaComponent& operator=(const ArenaComponent&) = delete;

    virtual const ArenaModelEntry* GetModelEntry(int) const { return nullptr; }
    virtual const ArenaTextureEntry* GetTextureEntry(int) const { return nullptr; }
    virtual const ArenaInstanceEntry* GetInstanceEntry(int) const { return nullptr; }
    virtual const ArenaDataEntry* GetDataEntry(int) const { return nullptr; }
    virtual void OnTexturesLoaded(const ArenaSettings&) {}
    virtual void OnModelsBuilt(const ArenaSettings&) {}
    virtual void OnDataLoaded(const ArenaSettings&) {}
    virtual void OnInstancesBuilt(const ArenaSettings&, CHRScene*) {}
    virtual void Show() {}
    virtual void Hide() {}

    // Clears and deletes the four arrays.
    void Release();
    // Clears the four arrays and keeps them.
    void ClearAll();

    int ModelCount() const { return models_ ? models_->Count() : 0; }
    int TextureCount() const { return textures_ ? textures_->Count() : 0; }
    int InstanceCount() const { return instances_ ? instances_->Count() : 0; }
    int DataCount() const { return data_ ? data_->Count() : 0; }

    CRenderFastModel* GetModel(int i) const { return models_ ? models_->Get(i) : nullptr; }
    CTextureFile* GetTextureFile(int i) const { return textures_ ? textures_->Get(i) : nullptr; }
    CRenderObjFastModel* GetInstance(int i) const {
        return instances_ ? instances_->Get(i) : nullptr;
    }
    ArenaData* GetData(int i) const { return data_ ? data_->Get(i) : nullptr; }

    void SetModel(int i, CRenderFastModel* m) {
        if (models_)
            models_->Set(i, m);
    }
    void SetTextureFile(int i, CTextureFile* f) {
        if (textures_)
            textures_->Set(i, f);
    }
    void SetInstance(int i, CRenderObjFastModel* o) {
        if (instances_)
            instances_->Set(i, o);
    }
    void SetData(int i, ArenaData* d) {
        if (data_)
            data_->Set(i, d);
    }
    // Frees one data image now (a component done with a temporary file).
    void FreeData(int i);
    // The group an instance was placed in; the component unlinks it from
    // there before it goes (so the components go before the scene does).
    void SetInstanceParent(int i, CRenderObjGroup* group);

private:
    void UnlinkInstances();

    CRenderObjGroup** parents_ = nullptr;
    ArenaArray<CRenderFastModel>* models_ = nullptr;
    ArenaArray<CTextureFile>* textures_ = nullptr;
    ArenaArray<CRenderObjFastModel>* instances_ = nullptr;
    ArenaArray<ArenaData>* data_ = nullptr;
};

// The nine components of the loaded arena; a component whose creation bit is
// clear stays null and every user checks.
class ArenaComponents {
public:
    static constexpr int kCount = 9;
    enum Bit : std::uint32_t {
        kIce = 0x1,
        kBoard = 0x2,
        kNet = 0x4,
        kGlass = 0x8,
        kStadium = 0x10,
        kPuck = 0x20,
        kCrowd = 0x40,
        kLight = 0x80,
        kScoreBoard = 0x100,
        kAll = 0x1FF,
    };

    // Destroys the current set, then makes each component whose bit is set.
    static ArenaComponents* Create(std::uint32_t flags);
    static ArenaComponents* Get();
    static void Destroy();

    ArenaComponent* component[kCount] = {};
};

// Makes the component of slot 0..8 (the least forms of those not built yet
// are plain components with the slot's array counts); null out of range.
ArenaComponent* ARENA_CreateComponent(int slot);
