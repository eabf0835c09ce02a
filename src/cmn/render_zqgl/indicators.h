// The 13 player indicator lights of the scene: a ring on the ice under each
// controlled player, his name with status icons, a pass meter and bars above
// him, and an arrow at the screen's edge while he is off screen. The one
// instance exists from the render start-up on; the model load gives it its
// texture file and hangs it just before the ice-above group, where it draws
// all 13 records.
#pragma once

#include "lib/zqgl/render_obj.h"

#include <cstdint>

class CRenderFont;
class CTexture;
class CTextureFile;

// What the game hands an indicator besides the player: his name, the state
// bits (0 carries the puck, 1, 2, 3, 6, 7 the icons' tests), the fade and
// the pass meter's level.
struct IndicatorSource {
    char name[32] = {};
    std::uint8_t flags = 0;
    float fade = 1.0f;
    float passLevel = 0.0f;
};

class CHRIndicator {
public:
    // The record's flag bits.
    enum : std::uint8_t {
        kPassMeter = 0x01,
        kIconBigH = 0x02,
        kIconBigS = 0x04,
        kIconACur = 0x08,
        kIconHero = 0x10,
        kIconSped = 0x20,
    };

    // Sets the light up for an actor from the source (none: no name, no
    // flags, full fade, no pass level), with the bars and their values.
    void Set(const IndicatorSource* source, int actor, int bars, int barMode, float bar1,
             float bar2);
    // The bounce runs down by the frame time.
    void Update(float frameTime);

    std::uint8_t enabled = 0;
    std::int32_t colourIndex = 0;
    char name[32] = {};
    std::int32_t actor = -1;
    std::int32_t lastActor = -1; // whose name shows since nameStart
    float nameStart = 0;         // the indicators' display clock, seconds
    float fade = 0;
    float passLevel = 0;
    std::uint8_t flags = 0;
    std::uint8_t bars = 0;
    std::int32_t barMode = 0;
    float bar1 = 0, bar2 = 0;
    float bounceHeight = 0, bounceSpeed = 0, bounceTime = 0;
};

class CHRIndicators : public CRenderObj {
public:
    static constexpr int kCount = 13;
    static constexpr int kPriority = 1024;   // its order key inside a render group
    static constexpr float kNameFade = 0.4f; // seconds a new name takes to show fully
    enum Texture { kBigH, kBigS, kArrow, kHero, kACur, kRing1, kSped, kRing, kPass, kTextures };

    CHRIndicators();

    std::uint8_t blinkRising = 1;
    float blinkLevel = 0;
    CHRIndicator entries[kCount];
    CTextureFile* textures = nullptr; // "plyrind" (set up by the model load)
    CTexture* texture[kTextures] = {};
    CRenderFont* font = nullptr; // the indicator font, else the default one
    float clock = 0;             // display seconds, advanced by Update

    // Takes the texture file (null: none), its nine textures and the font;
    // each record's colour index is its position.
    void Setup(CTextureFile* file);
    void Update() override;
    void Render() override;
    // One step of the blink (the frame's first step of Render).
    void Blink();
    // The name's alpha (0..1) of a record whose name showed d seconds ago.
    static float NameAlpha(float d);

    // The scene's indicators; they exist from the render start-up on.
    static CHRIndicators& Get();
    // Every light off and unset, no texture file.
    static void Reset();

private:
    void Draw(CHRIndicator& e);
};

// Colour of indicator colour index i (0xAARRGGBB); outside 0..12 the grey.
std::uint32_t INDICATOR_Colour(int i);
// The pass meter's colour at a level.
std::uint32_t INDICATOR_PassColour(float level);
// The three bars' fill widths (0 for a bar left empty).
void INDICATOR_BarFill(float bar1, float bar2, float width[3]);
// Where the off-screen arrow points from: the direction (dx, dy) from the
// view port's centre, mirrored when the player is behind the camera, scaled
// to the view port's half-size less 2; the point relative to the centre.
void INDICATOR_ArrowPoint(float dx, float dy, bool behind, float halfWidth, float halfHeight,
                          float* x, float* y);
// The arrow's size at a distance from the camera.
float INDICATOR_ArrowSize(float distance);
