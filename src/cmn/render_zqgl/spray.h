// The ice spray and the ice scratches. Spray: a skate blade that slides
// sideways fast enough throws bursts of snow, kept in a ring of 200 and drawn
// as point-like quads that fly, fall and fade. Scratches: a 64 x 64 texture
// over the ice that grows more opaque wherever players skate in live play.
//
// Both only read the match: the spray follows each frame's display pose and
// keeps its per-foot state here by actor handle, the scratches read the
// clock and the actors' places; the jitter draws the presentation generator.
#pragma once

#include "lib/platform/math/vector.h"
#include "lib/zqgl/render_obj.h"

#include <cstdint>

class CTexture;

constexpr int kSprayBursts = 200;
constexpr int kSprayActors = 48; // the match's 40 players, then preview actors

struct SprayBurst {
    std::int32_t count; // particles; 40 when made, then from the distance curve
    float age;          // seconds
    float size;
    float fade; // alpha units a second, negative
    CFVector4 tip, heel;
    CFVector4 travelA; // the travel vector lifted up, world space
    CFVector4 travelB; // lifted down
};

struct SprayPreset {
    float colour[4]; // start r, g, b, alpha
    float colourChange;
    float jitterLow[4];
    float jitterHigh[4]; // x, y, z upper bounds, then the w range
    float startThreshold, stopThreshold;
    float smoothing;
    float lifetime;
    float lift;
    float gravity;
    float floor; // added to the blade limit, and the particles' lowest height
    float bladeLimit;
    float largestMove;
    float speedCap;
    float sidewaysScale;
    float burstSpeed;
    float spread;
    float sizeFactor;
};

// The spray's render object: ages the bursts and draws them.
class CHRSpray : public CRenderObj {
public:
    void Update() override;
    void Render() override;
};

// Makes the system with the preset (0 the match, 2 the front-end preview);
// nothing when it exists.
void SPRAY_Create(int preset = 0);
void SPRAY_Destroy();
CHRSpray* SPRAY_Get();

void SPRAY_AddBurst(const CFVector4& tip, const CFVector4& heel, const CFVector4& travel,
                    float size, float fade);
void SPRAY_AddPuckBurst(const CFVector4& tip, const CFVector4& heel, const CFVector4& a,
                        const CFVector4& b);
// A loose puck that bounced on the ice (match event 97) throws a burst from
// where it lands along its travel; the scene subscribes from its start step
// (on) and ends the subscription with the match (off).
void SPRAY_SubscribePuck(bool on);
// Ages the bursts by dt seconds and chooses the preset from the match.
void SPRAY_Update(float dt);
// The emission test of one player from this frame's display pose.
void SPRAY_UpdatePlayer(int handle, bool skating);
// The emission test on given points: each foot's tracked point, blade tip
// and heel (world space). Fighters only track.
void SPRAY_UpdateFeet(int handle, const CFVector4 point[2], const CFVector4 tip[2],
                      const CFVector4 heel[2], bool fighter);
// Both feet forgotten (the player is not skating).
void SPRAY_ResetPlayer(int handle);

// The ring, oldest first (tests and the preview).
int SPRAY_BurstCount();
const SprayBurst* SPRAY_GetBurst(int i);
int SPRAY_GetPreset();
SprayPreset* SPRAY_GetPresetRecord(int preset);
bool SPRAY_IsEmitting(int handle, int foot);
// Switches the drawing (on by default).
void SPRAY_SetDrawing(bool on);

// --- scratches ------------------------------------------------------------
// The texture the ice's scratch layer binds ("SCRT"), null before Init.
void SCRATCH_Init(float halfWidth);
void SCRATCH_Release();
void SCRATCH_Reset();
// Marks the players' places when the clock moved enough (every frame).
void SCRATCH_Update();
// Raises the pixel under (x, z) by one alpha step, capped.
void SCRATCH_Mark(float x, float z);
CTexture* SCRATCH_GetTexture();
std::uint16_t SCRATCH_GetPixel(int column, int row);
