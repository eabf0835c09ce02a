// The character file managers: the player models, uniforms and faces of a
// match are loaded and owned by managers that share one interface, through
// which the character render system loads them, asks them for render
// objects as it builds each player, and releases them after the match.
// This file holds the interface and the player-model manager.
#pragma once

#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"

#include <cstdint>
#include <new>
#include <utility>

class CMultipleFileLoader;
class CRenderObj;
class CSkeleton;
class CTextureFile;
class HRHelmet;

// Render objects and models come from the render allocator under a tag and
// go back through CHR_Delete.
template <class T, class... Args> T* CHR_New(const char* tag, Args&&... args) {
    void* block = CRender::GetAllocator()->Alloc(tag, sizeof(T), 0);
    return block != nullptr ? ::new (block) T(std::forward<Args>(args)...) : nullptr;
}
void CHR_Delete(CRenderObj* object);
void CHR_Delete(CRenderFastModel* model);

class CHRFileManager {
public:
    CHRFileManager() = default;
    virtual ~CHRFileManager() = default;
    CHRFileManager(const CHRFileManager&) = delete;
    CHRFileManager& operator=(const CHRFileManager&) = delete;

    virtual void AddFiles() {}
    // The number of items built.
    virtual int Load() { return 0; }
    virtual CTextureFile* GetTextureFile(int /*i*/) { return nullptr; }
    // Asked by nobody that needs an answer: every manager says 0.
    virtual int QueryReserved() { return 0; }
    virtual CRenderObjFastModel* CreateObject(int /*i*/) { return nullptr; }
    virtual CRenderObjFastModel* FindObject(const char* /*name*/) { return nullptr; }
    virtual void ReleaseTextures() {}
    virtual void ReleaseModels() {}
    // Sees every object the manager creates (shadow objects excepted).
    virtual void Track(CRenderObj* /*object*/) {}
    virtual const char* GetName() const = 0;
};

// Model groups: which load includes a model.
enum PlayerModelGroup : std::uint32_t {
    kPlayerGroupMatch = 1,  // match bodies and low-detail parts
    kPlayerGroupSkater = 2, // skater detail
    kPlayerGroupGoalie = 4, // goalie detail
    kPlayerGroupsAll = 7,
};

struct PlayerModelEntry {
    const char* name;
    std::uint32_t groups;
};
constexpr int kPlayerModels = 41;
// The model table in index order (the index is the model number throughout).
extern const PlayerModelEntry kPlayerModelTable[kPlayerModels];
constexpr int kPlayerModelShadow = 3, kGoalieModelShadow = 8;
constexpr int kPlayerModelReflection = 4, kGoalieModelReflection = 9;

class PlayerFileManager : public CHRFileManager {
public:
    static constexpr const char* kArchive = "gamedata/players.viv";

    PlayerFileManager() = default;
    ~PlayerFileManager() override;

    void AddFiles() override { AddFiles(kPlayerGroupsAll); }
    int Load() override { return Load(kPlayerGroupsAll); }
    // The archive whole, then "%s.ord" (kept) and "%s.orl" (temporary) of
    // every model in the groups of mask, in table order.
    void AddFiles(std::uint32_t mask);
    // Builds the models of mask from the loaded files; the number built.
    int Load(std::uint32_t mask);

    CRenderObjFastModel* CreateObject(int i) override;
    // Case-insensitive prefix match among loaded models, in table order.
    CRenderObjFastModel* FindObject(const char* name) override;
    void ReleaseModels() override;
    const char* GetName() const override { return "PlayerFileManager"; }

    // A shadow object (untracked) for the shadow bodies, else a tracked skin;
    // null when the model is not loaded.
    RenderSkin* CreateSkin(int index, int poseSource, CSkeleton* skeleton);
    HRHelmet* CreateHelmet(int index, std::int32_t playerHandle);

    CRenderFastModel* GetModel(int i) const {
        return i >= 0 && i < kPlayerModels ? models_[i] : nullptr;
    }

private:
    CMultipleFileLoader* loader_ = nullptr;
    CRenderFastModel* models_[kPlayerModels] = {};
    std::uint8_t* orl_[kPlayerModels] = {};
    float* multiPassScale_ = nullptr; // what the models bind as "MultiPassScale"
};
