// The render system's start-up steps of a match and its shutdown. They run
// in every run, headless on the null device too: whatever the scene does
// that the simulation can see (render actors, attachments) happens alike.
#pragma once

#include <cstdint>

struct GamePrefs;
class CHRScene;
class CRenderCamera;
class CRenderViewPort;
class CTextureLibrary;
class CTimeSource;

// The render values of the rink: the half-width at the boards (2064, 2424
// on a wide rink) and the further extents only this step writes.
struct RenderRinkGeometry {
    float boardHalfWidth = 2064;
    float aiExtent = 2200; // read from the AI's rink record
    float extents[5] = {-2064, 2064, -2200, -2300, 2269};
};
const RenderRinkGeometry& RENDER_RinkGeometry();

// "RENDER_PreInit": the render-system state (before the render actors).
bool RENDER_PreInitState();
// "RENDER_Init", first piece: the rink values, the scene, camera and main
// view port, the texture manager.
void RENDER_InitViews(const GamePrefs& prefs);
// "RENDER_Init", second piece (after the overlay manager): the render
// interface, the scene object, the clock, the 2D layer, the effects, the
// actor trajectories and the render actors. overlayArt: the overlay art's
// library whose environment textures the 2D layer takes (null: none).
void RENDER_InitScene(const GamePrefs& prefs, CTimeSource* simClock,
                      CTextureLibrary* overlayArt = nullptr);
// "ICInit": remembers the interface font.
void ICInit(const void* font);
void ICShutdown();
const void* RENDER_GetInterfaceFont();
// "RENDER_Mode": the reflection detail word to 1 and the render interface's
// mode flag to !flag; returns !flag.
int RENDER_Mode(int flag);
// The arena-reflection detail record's third word.
std::int32_t RENDER_GetReflectionDetail();
// Releases what the start-up made; each pointer null afterwards.
void RENDER_Shutdown();

CHRScene* RENDER_GetRootScene();
CRenderCamera* RENDER_GetCamera();
// The detail features the cameras rank: 0 "Scratch Texture", 1 "Crowd LOD",
// 2 "Arena Reflections", 3 "Glass Texture" (which the video board follows).
constexpr int kVideoBoardFeature = 3;
bool RENDER_DetailFeatureOn(int feature);
CRenderViewPort* RENDER_GetViewPort();

// Channel 10, key 3270: a flash request (id an actor handle, first
// argument 2) posts a flash record at a point above the actor.
void RENDER_FlashHandler(std::int32_t id, void* context, std::int32_t first, std::int32_t second);
// Scripted-scene messages on channel 5 (type first, value second): 4 the
// cut-scene mode, 5 and 6 the interface's two selected players, 7 the
// puck shown or hidden; other types do nothing.
void RENDER_OnRenderMessage(std::int32_t id, void* context, std::int32_t first,
                            std::int32_t second);
void RENDER_InstallMessageHandler();
// A posted flash: the point and the actor's transform.
struct RenderFlash {
    float point[4];
    float transform[16];
};
