// The non-player people's models: the two bench coaches, the referees, the
// trainer and a seated coach from "gamedata/actor.viv", with the coaches'
// two textures picked at random out of seven; and the crowd's sideline
// figure ("gamedata/NIScrowd.o").
#pragma once

#include "cmn/render_zqgl/chrfileman.h"

#include <cstdint>

class CTextureFile;
class CSkeleton;

// The scene's own state of the program-wide generator's sequence.
std::uint32_t* ACTORS_PresentationRandom();

class ActorsFileManager : public CHRFileManager {
public:
    static constexpr const char* kArchive = "gamedata/actor.viv";
    static constexpr int kModels = 8;
    static constexpr int kTextures = 4;
    static constexpr int kModelReflection = 4;
    static constexpr int kModelShadow = 5;

    ActorsFileManager() = default;
    ~ActorsFileManager() override;

    // Picks the coaches' textures: two draws of the program-wide generator's
    // sequence, from a state of the scene's own (seeded once from the
    // platform generator's seed), so that the match's draws from the
    // program-wide generator stay where they were.
    void AddFiles() override { PickCoachTextures(ACTORS_PresentationRandom()); }
    void PickCoachTextures(std::uint32_t* state);
    int Load() override;
    CTextureFile* GetTextureFile(int i) override {
        return i >= 0 && i < kTextures ? textures_[i] : nullptr;
    }
    CRenderObjFastModel* CreateObject(int i) override;
    void ReleaseTextures() override;
    void ReleaseModels() override;
    const char* GetName() const override { return "ActorsFileManager"; }
    // A shadow object for "refereeS", else a tracked skin; textured unless
    // the model has none (the coaches' variation counts, limited to 1).
    RenderSkin* CreateSkin(int i, CSkeleton* skeleton, int owner);

    CRenderFastModel* GetModel(int i) const { return i >= 0 && i < kModels ? models_[i] : nullptr; }
    const char* GetTextureName(int i) const {
        return i >= 0 && i < kTextures ? textureNames_[i] : "";
    }

private:
    // The texture of model i for variation v; -1 for none.
    int TextureOf(int i, int variation) const;

    CRenderFastModel* models_[kModels] = {};
    CTextureFile* textures_[kTextures] = {};
    char textureNames_[kTextures][12] = {"coachxx", "coachyy", "referee", "trainer"};
};

// The global the arena's actor render set reaches the manager through.
ActorsFileManager* ACTORS_GetFileManager();
void ACTORS_SetFileManager(ActorsFileManager* manager);

class NISCrowdFileManager : public CHRFileManager {
public:
    static constexpr const char* kFile = "gamedata/NIScrowd.o";
    NISCrowdFileManager() = default;
    ~NISCrowdFileManager() override { ReleaseModels(); }

    int Load() override;
    // A skin of the figure over the shared skeleton, posed as figure i.
    CRenderObjFastModel* CreateObject(int i) override;
    void ReleaseModels() override;
    const char* GetName() const override { return "NISCrowdFileManager"; }
    CRenderFastModel* GetModel() const { return model_; }

private:
    CRenderFastModel* model_ = nullptr;
};
