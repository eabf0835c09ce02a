// The render interface: the one object through which the game reaches the
// hockey scene's switches and per-match render state (flags the frame sets,
// the camera's screen effect, the doors and glass records of the arena
// effects), and small forwards to the render-system state, the light
// effects and the indicators. Made by the render start-up, gone with the
// scene.
#pragma once

#include "lib/platform/math/matrix.h"
#include "lib/platform/math/vector.h"

#include <cstdint>

class CAIObject;
class CRenderActorList;
class CTimeSource;
class CTrajectory;
struct CFMatrix4;
struct IndicatorSource;

// A door's slot: open while it stands away from its closed angle, and its
// swing as a rotation.
struct DoorSlot {
    std::uint8_t open = 0;
    CFMatrix4 matrix = g_IdentityMatrix;
};

struct GlassRipple {
    std::uint8_t active = 0;
    float x = 0, y = 0, z = 0; // y always 0
    float offset = 0;          // the current displacement
    float amplitude = 0;       // at the start
    float radius = 0;
    std::int32_t start = 0; // render time
};
static_assert(sizeof(GlassRipple) == 32);

struct GlassBreakRequest {
    CFVector4 point{0, 0, 0, 0};
    float state = -1.0f; // -1 none
};

// A lamp notice: its id, flag and value.
struct LampNotice {
    std::int32_t id;
    std::uint8_t flag;
    std::int32_t value;
};
using LampNoticeHook = int (*)(const LampNotice&);

class CHRInterface {
public:
    static constexpr int kDoors = 6;

    std::int32_t selectedA = -1; // -1 from the model load on
    std::int32_t selectedB = -1;
    std::uint8_t renderMode = 0; // RENDER_Mode's inverted argument
    std::uint8_t menuOpen = 0;   // the pause menu, set each frame
    std::uint8_t livePlay = 0;   // live replay mode and the game in play, set each frame
    std::uint8_t screenEffect = 0;
    std::int32_t screenEffectMode = 0; // 0 vignette ring, 1 full-screen quad
    std::uint8_t colour1[4] = {};
    std::uint8_t colour2[4] = {}; // fourth byte always 36
    LampNoticeHook noticeHook = nullptr;
    const void* scratchSetting = nullptr; // the "Scratch Texture" detail record
    const void* glassSetting = nullptr;   // the "Glass Texture" detail record
    DoorSlot doors[kDoors];
    GlassRipple ripples[3];
    GlassBreakRequest glassBreak;
    CTimeSource* renderClock = nullptr;
    CRenderActorList* actorList = nullptr; // from the model load on
    // The puck's visibility asked of the arena's puck, which takes it on
    // when it exists.
    std::uint8_t puckShown = 1;
    // The main camera's render flags 1..14 (index 0 unused), copied from its
    // detail word every frame.
    std::uint8_t detailFlags[15] = {};
    // The video board's requested show per movie (render messages 5 and 6);
    // -1 keeps each movie at its first frame.
    std::int32_t movieShow[2] = {-1, -1};

    // Makes the one interface (null stored when the allocation fails).
    static void Create();
    static void Destroy();
    static CHRInterface* Get();

    // Cone light i's swept aim: the render clock minus the cut-scene start,
    // through the sweep-light table; (0, 0, 0, 1) outside 0..11.
    CFVector4 GetSweepLightAim(int i) const;

    // The pieces that read the flags by position use these.
    std::uint8_t GetRenderModeFlag() const { return renderMode; }
    std::uint8_t GetMenuOpenFlag() const { return menuOpen; }

    static bool IsOutsidePlay();
    static bool IsReplayActive();
    // The gameplay actor of the handle; null outside 0..46 or before the
    // actors.
    static const CAIObject* GetActorRecord(int handle);
    // The world transform inside that actor (null as above).
    static const CFMatrix4* GetActorTransform(int handle);
    // The visibility value (the figure's mode, which the director sets to 0
    // to hide an actor) of animated figure i + 47 and of figure i + 40;
    // visible above 0. A figure the array lacks answers 0; without the
    // array no figure is hidden: 1.
    static int GetPropVisibility(int i);
    static int GetActorVisibility(int i);
    CTrajectory* GetNetTrajectory(int i) const;
    CTrajectory* GetLightTrajectory(int i) const;
    CTrajectory* GetLightEffectTrajectory(int i) const;
    // False (outputs untouched) when slot i has no actor.
    bool GetPlayerSlot(int i, std::int32_t* actor, std::int32_t* bone,
                       const CFMatrix4** matrix) const;
    bool IsPlayerSlotUsed(int i) const;
    const CFMatrix4* GetPlayerSlotTransform(int i) const;
    std::int32_t GetWideScreenBarHeight() const;
    DoorSlot* GetDoorSlot(int i);

    void SetGelLightShown(int i, bool on);
    void PlaceGelLight(int i, const CFVector4& position, float angle, float spin);
    bool IsSpotLightShown(int i) const;
    void SetSpotLightShown(int i, bool on);
    // Shows spot i hanging at the position and aimed at the target (an
    // actor's handle, or the puck when negative).
    void PlaceSpotLight(int i, const CFVector4& position, int target, std::uint32_t colour,
                        float angle, float range, float intensity);
    void SetConeLightShown(int i, bool on);
    void PlaceConeLight(int i, const CFVector4& direction, const CFVector4& position,
                        const std::uint8_t colour[4], float angle, float range, float intensity);
    void SetIndicatorLightOn(int i, int v);
    void SetIndicatorLight(int i, const IndicatorSource* source, int actor, int bars, int barMode,
                           float bar1, float bar2);
    void FlashLight() {}

    bool IsPuckShown() const { return puckShown != 0; }
    void SetPuckShown(bool v) { puckShown = v; }
    // The crowd camera flashes' rate; 0 stops the burst.
    void SetCrowdFlashRate(float x);
    int NotifyLamp(int id, int flag, int value = 0);
};
