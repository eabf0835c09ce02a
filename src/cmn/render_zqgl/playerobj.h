// Player render objects: each of the 40 players is a table of 37 part slots
// filled from the player models (bodies at three levels of detail, helmet,
// visor, sticks, gloves, goalie pads, face, shadows, ice reflection), the
// parts chosen for this frame, a lit group that draws them in a pass's order,
// and a bench model. Everything here is drawn from what the simulation
// already published (display poses, render actors, the scene's cue reader):
// nothing writes back.
#pragma once

#include "cmn/render_zqgl/playerlight.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/render_scene.h"

#include <cstdint>

class ActorsFileManager;
class CRenderActor;
class CTextureFile;
class CTextureLibrary;
class PlayerFileManager;

constexpr int kPlayerSlots = 37;
enum PlayerSlot : int {
    kSlotHelmet = 4,
    kSlotHelmetDetail = 5,
    kSlotVisor = 6,
    kSlotGloveLeft = 7,
    kSlotGloveRight = 8,
    kSlotStick = 9,
    kSlotFace = 11,
    kSlotHandLeft = 12,
    kSlotHandRight = 13,
    kSlotShadow = 33,
    kSlotShadowNoStick = 34,
    kSlotReflection = 35,
    kSlotReflectionSkin = 36,
};

// Which slots a pass draws, in order (-1 ends a list); passes 0..3.
const int* PLAYEROBJ_PassSlots(int pass);

// The per-frame equipment a player shows, read from the scene's cue reader:
// helmet (bits 0-1 not 0: worn), stick (bit 1: held), bare hands (bits 0-1
// left, 2-3 right).
struct PlayerEquipment {
    std::uint8_t helmet = 1;
    std::uint8_t stick = 2;
    std::uint8_t hands = 0;
};
PlayerEquipment PLAYEROBJ_GetEquipment(int handle);

// The number's digits on the body skins of slots 0-2 ("NMA0"/"ARM0" the tens,
// "NMA1"/"ARM1" the units), the one- or two-digit geometry shown.
void PLAYEROBJ_SetJerseyNumber(CRenderObj* const* table, CTextureFile* file, int number);
void PLAYEROBJ_BindCaptainLetter(CRenderObj* const* table, CTextureFile* file);
void PLAYEROBJ_BindAssistantLetter(CRenderObj* const* table, CTextureFile* file);

// A reflection in the ice: the inner object drawn through diag(1, -1, 1, 1).
class ReflectionObject : public CRenderObj {
public:
    static constexpr int kTypeNumber = 1053;
    explicit ReflectionObject(CRenderObjFastModel* object) : inner(object) {}
    void Render() override;
    int GetKind() override { return kTypeNumber; }
    CRenderObjFastModel* inner = nullptr;
};

// How the glass reflections reach a player: his handle (the gameplay record).
struct PlayerReflectionHook {
    std::int32_t handle = -1;
    bool hidden = false;
};

// The lit group of a player's chosen parts. Mode 1 (shader devices): the
// scene's light manager's body and face irradiance for the player's place
// are pushed onto irradiance slots 0 and 1 around the children; mode 2: the
// group's own rig (the default character rig) goes into every child model's
// light block, its ambient into the material colour.
class PlayerPartGroup : public CRenderObjGroup {
public:
    void Render() override;
    std::int32_t lightingMode = 1;
    PlayerReflectionHook* hook = nullptr;
    CHRLightRig rig = CHRLightRig::Default();
    void Clear();
};

class PlayerObject {
public:
    PlayerObject() = default;
    virtual ~PlayerObject();
    PlayerObject(const PlayerObject&) = delete;
    PlayerObject& operator=(const PlayerObject&) = delete;

    // Links the parts of `table` a pass lists, in list order.
    virtual void CollectPass(int pass, CRenderObj* const* table);
    virtual CRenderObj* GetPassNode(int pass);

    // Empties both tables and frees the parts it made.
    void Reset();
    // The per-frame choice of helmet, stick, gloves and hands.
    void ChooseParts();
    // Moves the rigid parts onto the bones of this frame's display pose.
    void PlaceParts();
    bool IsGoalie() const;

    PlayerPartGroup group;
    CRenderObj* full[kPlayerSlots] = {};
    CRenderObj* drawn[kPlayerSlots] = {};
    PlayerReflectionHook hook;
    std::int32_t renderState = 0; // -1 not drawn
    CRenderActor* actor = nullptr;
    CRenderObjFastModel* bench = nullptr;
    std::int32_t handle = -1;
};

class PlayerObjects {
public:
    PlayerObjects() = default;
    ~PlayerObjects() { Release(); }
    PlayerObjects(const PlayerObjects&) = delete;
    PlayerObjects& operator=(const PlayerObjects&) = delete;

    bool Create(int count, int value);
    // Fills every object's tables from the models (slot 34 from the
    // officials' shadow model when `actors` is given) and makes the benches.
    void Build(PlayerFileManager* players, ActorsFileManager* actors = nullptr);
    void Release();

    void ApplyUniform(int i, CTextureLibrary* library);
    void AddTextureFile(int i, CTextureFile* file);
    void SetFace(int i, CRenderObj* face);
    void SetNumbers(int side, CTextureFile* file);
    void SetCaptainLetters(int side, CTextureFile* file);
    void ApplyHandedness(int i);
    PlayerReflectionHook* GetReflectionHook(int i);
    void CollectShadow(int i, CRenderObjGroup* shadows, CRenderObjGroup* reflections);
    void CollectDrawn(int i, CRenderObjGroup* list);

    PlayerObject* Get(int i) { return i >= 0 && i < count ? &objects[i] : nullptr; }

    std::int32_t count = 0;
    std::int32_t value = 0;
    PlayerObject* objects = nullptr;

private:
    PlayerFileManager* players_ = nullptr;
};
