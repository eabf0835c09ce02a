// The drawing of the scene's lights: glows around omni lights, the discs of
// cone lights, the ground squares of spot and gel lights, flare sprites and
// the lens-flare chain. Screen positions are the current view port's
// pixels; depths are distances in front of the camera.
#pragma once

#include <cstdint>

class CRenderObjOmniLight;
class CTexture;
class CRenderViewPort;
struct CFVector4;

// A quad with the texture's own rectangle, or plain without a texture.
void LIGHT_DrawQuad(const CFVector4 corners[4], std::uint32_t colour, CTexture* texture);

// A light seen through a view port: its pixel, its distance in front of the
// camera (not positive behind it) and the view port's projection scale.
struct LightOnScreen {
    float x = 0, y = 0, z = 0;
    float width = 0, height = 0, far = 0, scale = 0;
};
// False without a current view port that can project.
bool LIGHT_Project(const CFVector4& position, LightOnScreen* out);

// Stores the light's eight fields and sets its texture to none; the colour
// is bytes blue, green, red, alpha.
void LIGHT_Init(CRenderObjOmniLight* light, const CFVector4& position, const CFVector4& direction,
                const std::uint8_t colour[4], float range, float intensity, float angle,
                float size);

// The nearest screen edge's distance (negative off screen).
float LIGHT_EdgeDistance(float x, float y, float width, float height);
// A lens flare's fade from e, its edge distance plus its size: 1, fading
// out over the last 20 pixels; not positive draws nothing.
float LIGHT_FlareFade(float e);
// The colour (0xAARRGGBB) with red, green and blue scaled by f: factors up
// to 1 darken, larger ones move towards white; alpha kept.
std::uint32_t LIGHT_ScaleColour(std::uint32_t colour, float f);

// A screen-space glow of four triangles whose centre carries the scaled
// colour and whose rim is transparent, at the screen depth of z.
void LIGHT_Glow(float x, float y, float z, float radius, float intensity, std::uint32_t colour);
// A six-pointed star element of the lens-flare chain, at the far depth.
void LIGHT_Star(float x, float y, float size, std::uint32_t colour);
// A square sprite of half-size h at the screen depth of z, turned by angle,
// with the texture (untextured without one).
void LIGHT_FlareSprite(float angle, CTexture* texture, float x, float y, float z, float h,
                       std::uint32_t colour);
// The lens flare of a light: its glow and the chain of eight stars through
// the screen's centre; extraDepth pushes the glow back.
void LIGHT_LensFlare(const CRenderObjOmniLight& light, float extraDepth);
// An omni light's glow, when it is in front and near enough to the screen.
void LIGHT_DrawOmni(const CRenderObjOmniLight& light);
