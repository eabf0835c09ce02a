// The character render system: everything in the match that moves like a
// person. It owns the five file managers (uniforms, player models, faces,
// crowd figure, officials), the 40 player objects, the actor slots of the
// coaches and officials, and five level-of-detail managers; each frame it
// sorts the characters, picks what each draws and fills four groups hung in
// the scene (ice reflections, shadows, glass reflections, characters). It
// reads display poses, render actors and the scene's cue reader only.
#pragma once

#include "cmn/render_zqgl/charlod.h"
#include "cmn/render_zqgl/glassreflect.h"
#include "cmn/render_zqgl/playerobj.h"
#include "lib/cmn/render_zqgl/render_scene.h"
#include "lib/zqgl/render_obj.h"

#include <cstdint>

class ActorsFileManager;
class CHRScene;
class CTextureFile;
class FaceManager;
class NISCrowdFileManager;
class PlayerFileManager;
class PlayerUniformManager;

// A sideline figure of the crowd: an animated figure from 47 on whose actor
// kind is 6 or 7, shown while the figure is.
class CrowdFigureRecord : public LODRecord {
public:
    bool IsVisible() const override;
    std::int32_t figure = -1; // the animated figure's index, -1 for none
};

// The cell of a 6 x 3 texture sheet that figure a (47 on) wears: u, v.
void CROWD_FigureCell(int figure, float* u, float* v);

// A non-player actor's slot: its render actor's record and the models drawn.
struct ActorRenderSlot {
    std::int32_t handle = -1;
    ActorLODRecord record;
    CRenderObjFastModel* models[2] = {};
    CRenderObj* shadow = nullptr;
    CRenderObj* reflection = nullptr;
    CTextureFile* misc = nullptr;
};

class CharacterRenderSystem : public CRenderObj {
public:
    // The non-player actor models (coaches, officials, bench): 7 slots, slot
    // 2 the referee's.
    static constexpr int kActorSlots = 7;
    static constexpr int kCrowdFigures = 18;
    static constexpr int kPlayers = 40;

    CharacterRenderSystem();
    ~CharacterRenderSystem() override;

    // The level-of-detail and file managers with their files, the player
    // objects dressed; true when the system can draw.
    bool Init();
    // The groups hung into the scene (after "Ice Above Group" the glass
    // reflections then the characters, the ice reflections into "Ice Below
    // Group", the shadows after "Ice Middle Group").
    void PlaceInScene(CHRScene* scene);
    void Update() override;

    // "misc" on the non-player actors' models of slots 0, 1, 3, 4, 5, 6.
    void ApplyMiscTextures(CTextureFile* misc);
    // Binds the file to the crowd figures' skins (kept for those made later).
    void SetCrowdTexture(CTextureFile* file);
    // The figures among the animated figures from 47 on, at most 18; the
    // records beyond them stand for nothing.
    void FindCrowdFigures();
    // A skin from the crowd manager for each figure found.
    void BuildCrowdFigures();
    // A player's kit changed: his model's textures bind again.
    void RefreshPlayerModel(int player);

    // 4 above 204, 2 above 102, 1 above 61, else 0.
    static int PlayerDetailLevel(int detail);

    std::uint8_t initialised = 0;
    CTextureFile* actorTextures[kActorSlots] = {};
    CTextureFile* crowdTextures[kCrowdFigures] = {};
    ReflectionZones reflectionZones;

    OnPlayPlayerLODManager onPlayPlayers;
    OffPlayerPlayerLODManager offPlayPlayers;
    VisibilityManager crowdVisibility;
    ActorOnPlayLODManager onPlayActors;
    ActorOffPlayLODManager offPlayActors;
    CRenderObjGroup iceReflections, shadows, characters;
    GlassReflectionGroup glassReflections;

    PlayerUniformManager* uniforms = nullptr;
    PlayerFileManager* playerFiles = nullptr;
    FaceManager* faces = nullptr;
    NISCrowdFileManager* crowd = nullptr;
    ActorsFileManager* actors = nullptr;

    PlayerObjects players;
    PlayerLODRecord playerRecords[kPlayers];
    ActorRenderSlot actorSlots[kActorSlots];
    CrowdFigureRecord crowdFigures[kCrowdFigures];
    CRenderObjFastModel* crowdSkins[kCrowdFigures] = {};
    // The player detail of the last frame (0..255).
    int playerDetail = 255;

private:
    void BindTextures();
    void BuildActorSlots();
    void ReleaseActorSlots();
    void ReleaseCrowdFigures();
};
