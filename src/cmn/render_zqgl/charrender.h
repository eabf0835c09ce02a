// The character render system: everything in the match that moves like a
// person. It owns the five file managers (uniforms, player models, faces,
// crowd figure, officials), the 40 player objects, the actor slots of the
// coaches and officials, and five level-of-detail managers; each frame it
// sorts the characters, picks what each draws and fills four groups hung in
// the scene (ice reflections, shadows, glass reflections, characters). It
// reads display poses, render actors and the scene's cue reader only.
#pragma once

#include "cmn/render_zqgl/charlod.h"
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

// The glass-reflection zones of the characters: their sections come from
// the arena's glass object; without one there are none.
class ReflectionZones {
public:
    void Create(const void* glass);
    const void* glass = nullptr;
    std::int32_t sections = 0;
};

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
    void SetCrowdTexture(CTextureFile* file);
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
    CRenderObjGroup iceReflections, shadows, characters, glassReflections;

    PlayerUniformManager* uniforms = nullptr;
    PlayerFileManager* playerFiles = nullptr;
    FaceManager* faces = nullptr;
    NISCrowdFileManager* crowd = nullptr;
    ActorsFileManager* actors = nullptr;

    PlayerObjects players;
    PlayerLODRecord playerRecords[kPlayers];
    ActorRenderSlot actorSlots[kActorSlots];
    // The player detail of the last frame (0..255).
    int playerDetail = 255;

private:
    void BindTextures();
    void BuildActorSlots();
    void ReleaseActorSlots();
};
