// The match's scene object: it owns the scene's managers, which its model
// load creates and hangs into the render tree, and draws a view port for a
// pass (0 main, 1 reflection). Made by the render start-up.
#pragma once

#include "lib/zqgl/render_obj.h"

#include <cstdint>

class ArenaFileLoader;
class CHRCrowdBulbs;
class CHREffectsManager;
class CHRIndicators;
class CHRLightEffectsGroup;
class CHRLightManager;
class CHRPropManager;
class CHRScene;
class CRenderFastModel;
class CRenderFont;
class CRenderObjFastModel;
class CRenderViewPort;
class CTextureFile;
class CharacterRenderSystem;
class HRTint;

class HockeyRenderScene {
public:
    static constexpr int kModelSlots = 16;
    static constexpr int kTextureFiles = 3;
    static constexpr int kReplayIndicatorSlot = 15;
    static constexpr int kHookPriority = 1023;

    // The scene's own render hook, last in the initial group; it draws nothing.
    class RenderHook : public CRenderObj {};

    // Stores the view port and its scene, installs the off-play group's
    // visibility callback and records itself as the match's scene.
    HockeyRenderScene(CRenderViewPort* viewPort, CHRScene* root);
    // The scene teardown: everything the load made, the delayed primitives
    // and the render interface go; the marker slot gets its occupant back.
    ~HockeyRenderScene();
    HockeyRenderScene(const HockeyRenderScene&) = delete;
    HockeyRenderScene& operator=(const HockeyRenderScene&) = delete;

    // The model load of "RMLoad". False, with a report naming the object,
    // when something it must create cannot be made: no match starts on half
    // a scene.
    bool LoadModels();
    // Draws view port [pass] (0 main, 1 reflection) when it exists.
    void Render(int pass);
    void RenderViewPort(CRenderViewPort* viewPort);
    // The replay transitions install their wipe model here; out of range is ignored.
    void SetSlot(int index, CRenderFastModel* model);
    void RefreshPlayerModel(int player);

    CHRScene* root = nullptr;
    CRenderViewPort* viewPort = nullptr;
    CRenderViewPort* reflection = nullptr; // drawn while reflectionEnable > 0
    std::int32_t reflectionEnable = 0;
    CRenderFastModel* models[kModelSlots] = {};
    CTextureFile* textureFiles[kTextureFiles] = {}; // "plyrind", "misc", the trophy's
    void* reserved = nullptr;
    HRTint* tint = nullptr;
    CHRPropManager* props = nullptr;
    CRenderObjFastModel* replayIndicator = nullptr;
    CHRCrowdBulbs* crowdBulbs = nullptr;
    CRenderFont* indicatorFont = nullptr;
    int pass = 0; // 0 main, 1 reflection
    CharacterRenderSystem* characters = nullptr;
    CHRLightManager* lights = nullptr;
    CHRLightEffectsGroup* lightEffects = nullptr;
    CHREffectsManager* effects = nullptr;
    CHRIndicators* indicators = nullptr;
    RenderHook hook;
    ArenaFileLoader* arenaLoader = nullptr;

private:
    void Unlink(CRenderObj* object);
};

// The match's scene; null outside a match.
HockeyRenderScene* RENDER_GetScene();
// The indicator font of the loaded scene (null before the load).
CRenderFont* RENDER_GetIndicatorFont();

// The depth-of-field lens settings that the cameras write; event 26 sets
// the focus actor.
struct LensSettings {
    float focus = 50, aperture = 2.0f, fov = 90.0f, near = 0, scale = 1.0f;
    int focusActor = -1;
};
LensSettings& RENDER_LensSettings();
void RENDER_ResetLensSettings();
