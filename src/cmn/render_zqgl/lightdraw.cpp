/*
 * Turns the scene's lights into glows, flare sprites, lens-flare chains and ground shapes,
 * submitting them at once and keeping nothing between calls. The omni, billboard and lens-flare
 * paths first run a position through LIGHT_Project, drop it when it is behind the camera or at or
 * beyond the far distance, then divide a size by that distance so it shrinks with perspective. The
 * ground squares and cone discs skip this projection and go out in scene coordinates. Render
 * states are pushed around the draws and popped in reverse order, so the caller's states come
 * back.
 */
#include "cmn/render_zqgl/lightdraw.h"

#include "cmn/render_zqgl/arenacomponent.h"
#include "cmn/render_zqgl/lighteffects.h"
#include "cmn/render_zqgl/lightmanager.h"
#include "cmn/render_zqgl/tuning.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/math/vector.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint32_t kTransparent = 0x00000000u;
constexpr float kSin60 = 0.8660254f;

// The view's distance z as a depth of the screen projection (0 near, 1 far).
float screenDepth(float z) {
    CRenderViewPort* vp = CRender::GetCurrentViewPort();
    const RenderVPHelper* helper = vp ? vp->GetVPHelper() : nullptr;
    // Written as !(z > 0) so that a NaN distance is turned away as well as zero and negative ones.
    if (!helper || !(z > 0))
        return 0.0f;
    // The view looks down its negative z, so the distance goes in negated and the result is
    // negated back. The clamp keeps a glow pushed back by extraDepth within 0 to 1.
    return std::clamp(-helper->DepthToScreen(-z), 0.0f, 1.0f);
}

std::uint32_t fromBytes(const std::uint8_t bgra[4]) {
    // Shifts rather than a memory copy make the result 0xAARRGGBB on any byte order: {255, 0, 0,
    // 128} becomes 0x800000FF, a half-transparent blue.
    return std::uint32_t(bgra[0]) | std::uint32_t(bgra[1]) << 8 | std::uint32_t(bgra[2]) << 16 |
           std::uint32_t(bgra[3]) << 24;
}

std::uint8_t scaleByte(std::uint32_t byte, float f) {
    // A negative factor is raised to 0 first, because converting a negative float to an unsigned
    // byte is undefined.
    if (f <= 1.0f)
        return static_cast<std::uint8_t>(float(byte) * std::max(f, 0.0f));
    // Above 1 the factor adds a share of the room left up to 255: byte 100 at 1.5 gives 100 + 0.5
    // * 155 = 177.5, stored as 177. At 2 every byte reaches 255, and the cap holds it there for
    // larger factors.
    const float v = float(byte) + (f - 1.0f) * float(255 - byte);
    return static_cast<std::uint8_t>(std::min(v, 255.0f));
}

// A square in the ground plane around the centre, turned by angle about
// the vertical, with the texture's own rectangle (plain without one).
void groundSquare(const CFVector4& centre, float half, float angle, CTexture* texture,
                  std::uint32_t colour) {
    // The sine and cosine already carry the half side, so each corner is a plain sum. At angle 0
    // the corners are (x - half, z - half), (x + half, z - half) and so on round the square, all
    // at the centre's height.
    const float c = std::cos(angle) * half, s = std::sin(angle) * half;
    const float x = centre.x, y = centre.y, z = centre.z;
    const CFVector4 corners[4] = {{x - c - s, y, z + s - c, 1},
                                  {x + c - s, y, z - s - c, 1},
                                  {x + c + s, y, z - s + c, 1},
                                  {x - c + s, y, z + s + c, 1}};
    LIGHT_DrawQuad(corners, colour, texture);
}

CTexture* componentTexture(int slot, const char* name) {
    ArenaComponents* set = ArenaComponents::Get();
    // The slot is not range-checked, so callers must pass a valid component index. A missing set,
    // component, file or texture ends in null, which LIGHT_DrawQuad draws as a plain quad.
    ArenaComponent* c = set ? set->component[slot] : nullptr;
    CTextureFile* file = c ? c->GetTextureFile(0) : nullptr;
    return file ? file->FindTexture(name) : nullptr;
}

// Cone light: a disc of 32 triangles in the ground plane, its colour at the
// centre fading to nothing at the rim.
void drawCone(const HRConeLight& l) {
    constexpr int kRim = 32;
    CFVector3 positions[kRim + 1];
    std::uint32_t colours[kRim + 1];
    // The disc sits at position plus direction, so direction is the full offset to the lit point,
    // not a unit vector.
    const float cx = l.position.x + l.direction.x, cy = l.position.y + l.direction.y,
                cz = l.position.z + l.direction.z;
    positions[0] = CFVector3(cx, cy, cz);
    colours[0] = fromBytes(l.colour);
    for (int i = 0; i < kRim; ++i) {
        // The angle runs down from a full turn, which fixes the winding of the triangles: rim
        // point 0 is at 360 degrees, point 8 at 270.
        const float a = 2 * 3.14159265f * float(kRim - i) / float(kRim);
        positions[1 + i] = CFVector3(cx + std::cos(a) * l.range, cy, cz + std::sin(a) * l.range);
        colours[1 + i] = kTransparent;
    }
    int triangles[3 * kRim];
    for (int i = 0; i < kRim; ++i) {
        triangles[3 * i] = 0;
        triangles[3 * i + 1] = 1 + i;
        // The remainder closes the disc: the last triangle, i = 31, joins vertices 0, 32 and 1.
        triangles[3 * i + 2] = 1 + (i + 1) % kRim;
    }
    RENDERSTATE_Push(2, 1);
    RENDERSTATE_Push(0, 0);
    RENDERSTATE_Push(9, 1);
    RENDERSTATE_Push(8, 1);
    CRender::DrawTriangles(kRim, triangles, positions, kRim + 1, colours, nullptr);
    RENDERSTATE_Pop(8);
    RENDERSTATE_Pop(9);
    RENDERSTATE_Pop(0);
    RENDERSTATE_Pop(2);
}

} // namespace

void LIGHT_DrawQuad(const CFVector4 corners[4], std::uint32_t colour, CTexture* texture) {
    if (texture) {
        CRender::DrawTexturedQuadFit(corners, colour, texture, nullptr);
        return;
    }
    RenderPoint points[4];
    for (int i = 0; i < 4; ++i)
        points[i] = {corners[i].x, corners[i].y, corners[i].z};
    const std::uint32_t colours[4] = {colour, colour, colour, colour};
    CRender::DrawQuad(points, colours, nullptr);
}

bool LIGHT_Project(const CFVector4& position, LightOnScreen* out) {
    CRenderViewPort* vp = CRender::GetCurrentViewPort();
    const RenderVPHelper* helper = vp ? vp->GetVPHelper() : nullptr;
    // On failure out is left untouched, so callers must test the result before reading it.
    if (!helper || !out)
        return false;
    CFVector4 s{};
    helper->ProjectPoints(1, &position, &s, nullptr, 1, true);
    out->x = s.x;
    out->y = s.y;
    out->z = -s.z; // the view looks down its negative z
    out->width = vp->GetWidth();
    out->height = vp->GetHeight();
    out->far = vp->GetFar();
    // The projection's horizontal scale; callers multiply it by a size and divide by z to get a
    // radius on screen.
    out->scale = vp->GetProjectionMatrix().m[0][0];
    return true;
}

void LIGHT_Init(CRenderObjOmniLight* light, const CFVector4& position, const CFVector4& direction,
                const std::uint8_t colour[4], float range, float intensity, float angle,
                float size) {
    if (!light)
        return;
    light->position = position;
    light->direction = direction;
    // A null colour means opaque white.
    for (int c = 0; c < 4; ++c)
        light->colour[c] = colour ? colour[c] : 255;
    light->texture = nullptr;
    light->range = range;
    light->intensity = intensity;
    light->angle = angle;
    light->size = size;
}

float LIGHT_EdgeDistance(float x, float y, float width, float height) {
    // In a 640 by 480 view the point (30, 100) gives 30, and (-10, 100) gives -10.
    return std::min({x, y, width - x, height - y});
}

float LIGHT_FlareFade(float e) {
    if (e < 0)
        return 0.0f;
    // The factor 0.05 is 1 / 20, so the ramp meets 1 at 20 without a jump; an e of 5 gives 0.25.
    return e < 20.0f ? e * 0.05f : 1.0f;
}

std::uint32_t LIGHT_ScaleColour(std::uint32_t colour, float f) {
    const std::uint32_t r = scaleByte((colour >> 16) & 0xFF, f);
    const std::uint32_t g = scaleByte((colour >> 8) & 0xFF, f);
    const std::uint32_t b = scaleByte(colour & 0xFF, f);
    return (colour & 0xFF000000u) | r << 16 | g << 8 | b;
}

void LIGHT_Glow(float x, float y, float z, float radius, float intensity, std::uint32_t colour) {
    // The two rim directions stay 1.9 radians apart and turn together by 0.005 radians for each
    // pixel of x + y, so the glow slowly rotates as its light crosses the screen.
    const float a1 = (x + y) * 0.005f + 1.0f, a2 = (x + y) * 0.005f + 2.9f;
    const float depth = screenDepth(z);
    const float c1 = std::cos(a1) * radius, s1 = std::sin(a1) * radius;
    const float c2 = std::cos(a2) * radius, s2 = std::sin(a2) * radius;
    // Rim points 1 and 3 lie opposite each other, as do 2 and 4, all at the same radius, so the
    // outline is a rectangle of about 1.63 by 1.16 radii.
    const CFVector3 positions[5] = {{x, y, depth},
                                    {x + c1, y + s1, depth},
                                    {x + c2, y + s2, depth},
                                    {x - c1, y - s1, depth},
                                    {x - c2, y - s2, depth}};
    const std::uint32_t colours[5] = {LIGHT_ScaleColour(colour, intensity), kTransparent,
                                      kTransparent, kTransparent, kTransparent};
    const int triangles[12] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
    RENDERSTATE_Push(2, 2);
    RENDERSTATE_Push(0, 0);
    RENDERSTATE_Push(4, 2);
    CRender::DrawTriangles(4, triangles, positions, 5, colours, nullptr);
    RENDERSTATE_Pop(4);
    RENDERSTATE_Pop(0);
    RENDERSTATE_Pop(2);
}

void LIGHT_Star(float x, float y, float size, std::uint32_t colour) {
    // Just in front of the far plane, so that the chain lies behind the scene.
    const float depth = 0.9999f;
    // The corners of a unit hexagon, 60 degrees apart. Vertices 1 to 6 use them at 0.8 of the size
    // in full colour, and 7 to 12 at full size and transparent, which leaves a solid core with a
    // soft border.
    const float hx[6] = {1, 0.5f, -0.5f, -1, -0.5f, 0.5f};
    const float hy[6] = {0, kSin60, kSin60, 0, -kSin60, -kSin60};
    CFVector3 positions[13];
    std::uint32_t colours[13];
    positions[0] = CFVector3(x, y, depth);
    colours[0] = colour;
    for (int i = 0; i < 6; ++i) {
        positions[1 + i] = CFVector3(x + 0.8f * size * hx[i], y + 0.8f * size * hy[i], depth);
        colours[1 + i] = colour;
        positions[7 + i] = CFVector3(x + size * hx[i], y + size * hy[i], depth);
        colours[7 + i] = kTransparent;
    }
    int triangles[18], quads[24];
    for (int i = 0; i < 6; ++i) {
        // Wraps the last sector to the first: for i = 5 the triangle is 0, 6, 1 and the border
        // quad 6, 12, 7, 1.
        const int next = (i + 1) % 6;
        triangles[3 * i] = 0;
        triangles[3 * i + 1] = 1 + i;
        triangles[3 * i + 2] = 1 + next;
        quads[4 * i] = 1 + i;
        quads[4 * i + 1] = 7 + i;
        quads[4 * i + 2] = 7 + next;
        quads[4 * i + 3] = 1 + next;
    }
    RENDERSTATE_Push(2, 1);
    RENDERSTATE_Push(4, 2);
    CRender::DrawTriangles(6, triangles, positions, 13, colours, nullptr);
    CRender::DrawQuadList(6, quads, positions, 13, colours, nullptr);
    RENDERSTATE_Pop(4);
    RENDERSTATE_Pop(2);
}

void LIGHT_FlareSprite(float angle, CTexture* texture, float x, float y, float z, float h,
                       std::uint32_t colour) {
    const float depth = screenDepth(z);
    const float c = angle != 0 ? std::cos(angle) : 1.0f, s = angle != 0 ? std::sin(angle) : 0.0f;
    const float ox[4] = {-h, h, h, -h}, oy[4] = {-h, -h, h, h};
    RenderPoint points[4];
    // Rotates each corner offset about the sprite's centre in pixels; h is half the side, so the
    // sprite is 2h wide.
    for (int i = 0; i < 4; ++i)
        points[i] = {x + c * ox[i] - s * oy[i], y + s * ox[i] + c * oy[i], depth};
    const std::uint32_t colours[4] = {colour, colour, colour, colour};
    RENDERSTATE_Push(2, 2);
    RENDERSTATE_Push(0, 0);
    RENDERSTATE_Push(4, 2);
    if (texture) {
        // Covers the whole texture, unlike LIGHT_DrawQuad, which fits the texture's own rectangle.
        const RenderTexCoord uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        CRender::DrawTexturedQuad(points, uvs, colours, texture, nullptr);
    } else {
        CRender::DrawQuad(points, colours, nullptr);
    }
    RENDERSTATE_Pop(4);
    RENDERSTATE_Pop(0);
    RENDERSTATE_Pop(2);
}

void LIGHT_LensFlare(const CRenderObjOmniLight& light, float extraDepth) {
    // Positions along the line from the light through the screen centre: 0.5 would be the centre
    // itself and 1 is the mirrored point. The three tables are read in parallel, one entry per
    // star.
    static constexpr float kFraction[8] = {0.10f, 0.22f, 0.28f, 0.44f, 0.65f, 0.80f, 0.85f, 1.0f};
    static constexpr float kSize[8] = {10, 20, 14, 40, 6, 27, 15, 8};
    static constexpr bool kColourA[8] = {true, false, true, false, true, false, false, true};
    constexpr std::uint32_t kA = 0xFFFFFFA1u, kB = 0xFFD0D0FFu;
    LightOnScreen p;
    // The distance test also guards the division by p.z below.
    if (!LIGHT_Project(light.position, &p) || !(p.z > 0) || p.z >= p.far)
        return;
    // Adding the light's size lets the flare outlive the light's exit from the screen: with size
    // 128, a light 118 pixels outside gives 10 and a fade of 0.5.
    const float l = LIGHT_FlareFade(LIGHT_EdgeDistance(p.x, p.y, p.width, p.height) + light.size) *
                    light.intensity;
    if (!(l > 0))
        return;
    RENDERSTATE_Push(4, 2);
    // extraDepth changes only the depth the glow is drawn at; its radius still uses the true
    // distance. The l + 6 keeps the radius from collapsing as the flare fades, so mostly the
    // brightness drops.
    LIGHT_Glow(p.x, p.y, p.z + extraDepth, p.scale * 600.0f * light.range * (l + 6) / p.z, l,
               fromBytes(light.colour));
    // Twice the way to the centre: a light at x = 100 in a 640-pixel view gives u = 440, putting
    // the first star at 144 and the last at 540.
    const float u = (p.width / 2 - p.x) * 2, v = (p.height / 2 - p.y) * 2;
    for (int i = 0; i < 8; ++i)
        LIGHT_Star(p.x + u * kFraction[i], p.y + v * kFraction[i], kSize[i], kColourA[i] ? kA : kB);
    RENDERSTATE_Pop(4);
}

void LIGHT_DrawOmni(const CRenderObjOmniLight& light) {
    LightOnScreen p;
    if (!LIGHT_Project(light.position, &p) || !(p.z > 0) || p.z >= p.far ||
        LIGHT_EdgeDistance(p.x, p.y, p.width, p.height) + light.size < 0)
        return;
    // Unlike the lens flare there is no fade near the edge; intensity scales both the radius and
    // the centre's brightness.
    LIGHT_Glow(p.x, p.y, p.z, p.scale * 600.0f * light.range * light.intensity / p.z,
               light.intensity, fromBytes(light.colour));
}

void CRenderObjOmniLight::Render() {
    LIGHT_DrawOmni(*this);
}

void CHRBillboardLights::Render() {
    const float sizeScale = TUNING_GetFloat(TUNING_BILLBOARDS, 0);
    for (int i = 0; i < count; ++i) {
        const BillboardFlare& f = flares[i];
        LightOnScreen p;
        if (!LIGHT_Project(f.position, &p) || !(p.z > 0) || p.z >= p.far)
            continue;
        const float dx = p.x - p.width / 2, dy = p.y - p.height / 2;
        // The sprite turns by 0.002 radians per pixel from the screen centre, so 300 pixels away
        // it is turned by 0.6.
        const float angle = std::sqrt(dx * dx + dy * dy) * 0.002f;
        const float h = p.scale * 600.0f * f.intensity * f.range / p.z * sizeScale;
        // Drawn deeper than the light by its range, while h was worked out from the unshifted
        // distance.
        LIGHT_FlareSprite(angle, texture, p.x, p.y, p.z + f.range, h, f.colour);
    }
}

void CHRLightEffectsGroup::Render() {
    if (!visible)
        return;
    // Looked up again on each draw, so no texture pointer is held after its file goes away.
    CTexture* spotTexture = componentTexture(7, "SPOT");
    CTexture* sp02 = componentTexture(0, "SP02");
    RENDERSTATE_Push(0, 0);
    RENDERSTATE_Push(1, 0);
    for (const HRGelLight& g : gel) {
        if (!g.shown)
            continue;
        RENDERSTATE_Push(2, 2);
        // Each gel light first lays a square 1.45 times as large under its picture, with another
        // value of state 2; the order within the pair matters.
        groundSquare(g.position, g.range * 1.45f, g.angle, sp02, 0xFF202020u);
        RENDERSTATE_Pop(2);
        RENDERSTATE_Push(2, 1);
        groundSquare(g.position, g.range, g.angle, spotTexture, 0xFFFFFFFFu);
        RENDERSTATE_Pop(2);
    }
    RENDERSTATE_Push(2, 2);
    for (const HRSpotLight& s : spot) {
        if (!s.shown)
            continue;
        // LIGHT_Aim stores target minus position as the direction, so this sum is the aimed point
        // itself.
        const CFVector4 on{s.position.x + s.direction.x, s.position.y + s.direction.y,
                           s.position.z + s.direction.z, 1};
        groundSquare(on, s.range, s.angle, sp02, 0xFF404040u);
    }
    RENDERSTATE_Pop(2);
    RENDERSTATE_Pop(1);
    RENDERSTATE_Pop(0);
    // The cones come after the pops because drawCone sets its own states.
    for (const HRConeLight& c : cone)
        if (c.shown)
            drawCone(c);
    CRenderObjGroup::Render();
}
