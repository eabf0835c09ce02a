/*
 * Draws the player markers: on screen a ground ring, pass meter, name, icons and bars, otherwise
 * an arrow at the view port's edge. Set fills a record from game data, Update advances the shared
 * clock and the bounces by the frame time, and Render passes each record to Draw, which picks one
 * of the two forms from the projected position. Setup supplies the textures and font, and Reset
 * returns the single static instance to its unset state. The free functions hold the arithmetic
 * for colours, bar widths and arrow placement.
 */
#include "cmn/render_zqgl/indicators.h"

#include "cmn/render_zqgl/framerender.h"
#include "cmn/render_zqgl/hockeyscene.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/lightdraw.h"
#include "cmn/render_zqgl/r2d.h"
#include "cmn/render_zqgl/tuning.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_font.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/zqgl/tar.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

CHRIndicators s_indicators;

// The order is that of enum Texture, since Setup looks up entry i for texture[i]; kRing, for
// example, is "ind0".
constexpr const char* kTextureNames[CHRIndicators::kTextures] = {
    "bigh", "bigs", "arrw", "hero", "acur", "RNG1", "SPED", "ind0", "pass"};

constexpr std::uint32_t kColours[CHRIndicators::kCount] = {
    0xFFCC3333u, 0xFF33FF33u, 0xFF33FFFFu, 0xFFCC33FFu, 0xFFFFCC99u, 0xFF666666u, 0xFF0066FFu,
    0xFFFFFF00u, 0xFFFF6600u, 0xFFFF66CCu, 0xFF669900u, 0xFF666666u, 0xFF666666u};

constexpr float kPi = 3.14159265f;

// Replaces the top byte and keeps the colour: 0xFFCC3333 with alpha 64 becomes 0x40CC3333. Alpha
// is clamped rather than wrapped, so 300 gives 255 and not 44.
std::uint32_t withAlpha(std::uint32_t colour, int alpha) {
    return (colour & 0x00FFFFFFu) | std::uint32_t(std::clamp(alpha, 0, 255)) << 24;
}

// A square in the ice plane around (x, y, z), turned by angle, drawn with
// the texture's own rectangle.
void groundSquare(float x, float y, float z, float half, float angle, CTexture* texture,
                  std::uint32_t colour) {
    // At angle 0, s is 0 and the corners lie half to each side in x and z; y is the same for all
    // four, which keeps the square flat.
    const float c = std::cos(angle) * half, s = std::sin(angle) * half;
    const CFVector4 corners[4] = {{x - c + s, y, z - s - c, 1},
                                  {x + c + s, y, z + s - c, 1},
                                  {x + c - s, y, z + s + c, 1},
                                  {x - c - s, y, z - s + c, 1}};
    LIGHT_DrawQuad(corners, colour, texture);
}

void screenRect(float x, float y, float w, float h, std::uint32_t colour) {
    if (w > 0 && h > 0)
        CRender::DrawRect(x, y, w, h, 0, colour, nullptr);
}

void icon(CTexture* texture, float x, float y, std::uint32_t colour) {
    if (!texture)
        return;
    const CFVector3 at(x, y, 0);
    CRender::DrawTexture(&at, 0.75f, texture, colour);
}

} // namespace

std::uint32_t INDICATOR_Colour(int i) {
    return i >= 0 && i < CHRIndicators::kCount ? kColours[i] : 0xFF666666u;
}

std::uint32_t INDICATOR_PassColour(float level) {
    return level > 0.95f ? 0xFFFF0000u : 0xFF00FF00u;
}

// Widths are in pixels for backgrounds of 24, 38 and 8, less a one-pixel border on each side. The
// second bar is full at bar2 = 80 and the third shows only above that: bar2 = 40 gives p = 50 and
// a width of 17, while bar2 = 100 gives p capped at 100 and widths of 36 and 6.
void INDICATOR_BarFill(float bar1, float bar2, float width[3]) {
    const float p = std::min(bar2 * 0.0125f * 100.0f, 100.0f);
    width[0] = std::max(bar1 * 0.24f - 2.0f, 0.0f);
    width[1] = p > 0 ? std::max(p * 0.38f - 2.0f, 0.0f) : 0.0f;
    width[2] = bar2 > 80 ? std::max(p * 0.08f - 2.0f, 0.0f) : 0.0f;
}

void INDICATOR_ArrowPoint(float dx, float dy, bool behind, float halfWidth, float halfHeight,
                          float* x, float* y) {
    if (behind) {
        dx = -dx;
        dy = -dy;
    }
    const float w = std::max(halfWidth - 2.0f, 0.0f), h = std::max(halfHeight - 2.0f, 0.0f);
    // The one scale that puts the point on the inset rectangle's edge; a
    // point right at the centre points down the screen.
    float k = 0;
    if (dx == 0 && dy == 0) {
        dy = 1;
        k = h;
    } else {
        k = std::min(dx != 0 ? w / std::fabs(dx) : 1e30f, dy != 0 ? h / std::fabs(dy) : 1e30f);
    }
    *x = dx * k;
    *y = dy * k;
}

// 3 at the camera, less 0.001 per unit of distance, and held at 2 from 1000 units on.
float INDICATOR_ArrowSize(float distance) {
    return std::max(3.0f - 0.001f * distance, 2.0f);
}

void CHRIndicator::Set(const IndicatorSource* src, int a, int b, int mode, float v1, float v2) {
    // Clearing first and copying at most 31 bytes keeps the name terminated.
    std::memset(name, 0, sizeof name);
    flags = 0;
    fade = 1.0f;
    passLevel = 0.0f;
    if (src) {
        std::memcpy(name, src->name, sizeof name - 1);
        const std::uint8_t f = src->flags;
        // Bits 0 to 2 keep their places and the other three move: source 0x49 (bits 0, 3 and 6)
        // becomes 0x19, that is kPassMeter, kIconACur and kIconHero.
        flags = std::uint8_t((f & 0x07) | (f & 0x40 ? kIconACur : 0) | (f & 0x08 ? kIconHero : 0) |
                             (f & 0x80 ? kIconSped : 0));
        fade = src->fade;
        passLevel = src->passLevel;
    }
    // lastActor is left alone: Draw compares it with the new actor to restart the name's fade.
    actor = a;
    bars = b != 0;
    barMode = mode;
    bar1 = v1;
    bar2 = v2;
}

void CHRIndicator::Update(float frameTime) {
    if (bounceTime > 0) {
        // Height follows the square of the time left, so it drops fastest at the start: 0.5 s left
        // at speed 100 gives 12.5.
        bounceHeight = bounceTime * bounceTime * bounceSpeed * 0.5f;
        bounceTime -= frameTime;
    }
}

CHRIndicators::CHRIndicators() {
    for (int i = 0; i < kCount; ++i)
        entries[i].colourIndex = i;
}

void CHRIndicators::Setup(CTextureFile* file) {
    textures = file;
    for (int i = 0; i < kCount; ++i)
        entries[i].colourIndex = i;
    for (int i = 0; i < kTextures; ++i)
        texture[i] = file ? file->FindTexture(kTextureNames[i]) : nullptr;
    if (texture[kPass])
        if (ZQGL::TAR* tar = texture[kPass]->GetTAR())
            tar->clampU = tar->clampV = 1; // the meter scrolls over its texture
    font = file ? RENDER_GetIndicatorFont() : nullptr;
}

void CHRIndicators::Update() {
    const float dt = RENDER_FrameTime();
    clock += dt;
    for (CHRIndicator& e : entries)
        e.Update(dt);
}

// Steps once per Render, not by time: from 0, the 34th call passes 1 and is held there, and the
// next one starts back down.
void CHRIndicators::Blink() {
    if (blinkRising) {
        blinkLevel += 0.03f;
        if (blinkLevel >= 1.0f) {
            blinkLevel = 1.0f;
            blinkRising = 0;
        }
    } else {
        blinkLevel -= 0.03f;
        if (blinkLevel <= 0.0f) {
            blinkLevel = 0.0f;
            blinkRising = 1;
        }
    }
}

float CHRIndicators::NameAlpha(float d) {
    // Eases in: quick at first, settling at full over kNameFade seconds.
    if (d >= kNameFade)
        return 1.0f;
    // r is the part of the fade still to run: at 0.2 s it is 0.5 and the alpha 1 - 0.125 = 0.875.
    // A negative d counts as 0.
    const float r = 1.0f - std::max(d, 0.0f) / kNameFade;
    return 1.0f - r * r * r;
}

void CHRIndicators::Render() {
    Blink();
    RENDERSTATE_Push(6, 1);
    RENDERSTATE_Push(2, 1);
    for (CHRIndicator& e : entries)
        Draw(e);
    RENDERSTATE_Pop(2);
    RENDERSTATE_Pop(6);
}

void CHRIndicators::Draw(CHRIndicator& e) {
    if (TUNING_GetInt(TUNING_INDICATORS, 0) == 0 || CHRInterface::IsOutsidePlay() || !e.enabled ||
        e.actor < 0)
        return;
    const CFMatrix4* placed = CHRInterface::GetActorTransform(e.actor);
    CRenderViewPort* vp = CRender::GetCurrentViewPort();
    const RenderVPHelper* helper = vp ? vp->GetVPHelper() : nullptr;
    const CRenderCamera* camera = vp ? vp->GetCamera() : nullptr;
    if (!placed || !helper || !camera)
        return;
    // The name's fade begins with the first frame that gets this far for a new actor, even if only
    // the arrow is drawn then; the returns above leave the timer untouched.
    if (e.actor != e.lastActor) {
        e.lastActor = e.actor;
        e.nameStart = clock;
    }
    const std::uint32_t colour = INDICATOR_Colour(e.colourIndex);
    const CFVector4 ground{placed->m[3][0], placed->m[3][1], placed->m[3][2], 1};
    const CFVector4 anchor{ground.x, ground.y + 20 + e.bounceHeight, ground.z, 1};
    CFVector4 screen{};
    helper->ProjectPoints(1, &anchor, &screen, nullptr, 1, true);
    const float width = vp->GetWidth(), height = vp->GetHeight();
    // In front means a projected z below minus the near distance. It is tested apart from x and y,
    // as a point behind the camera can still land within the screen's rectangle.
    const bool front = screen.z < -vp->GetNear();
    const bool inside =
        front && screen.x >= 0 && screen.x < width && screen.y >= 0 && screen.y < height;
    const CFVector4 eye = camera->GetPosition();

    if (inside) {
        // The ring turns with the camera's heading so that it looks alike
        // from every side.
        const CFMatrix4& view = camera->GetTransform();
        // The extra eighth turn points a corner of the square, not a side, along the heading.
        const float angle = -std::atan2(-view.m[2][0], -view.m[2][2]) - kPi / 4;
        const bool meter = e.flags & CHRIndicator::kPassMeter;
        // The pass meter forces a full ring whatever the fade. Otherwise a fade up to 0.01 hides
        // it and one above shows with at least 64: 0.1 gives 25, raised to 64, and 0.5 gives 127.
        if (meter || e.fade > 0.01f) {
            const int alpha = meter ? 255 : std::max(64, int(e.fade * 255.0f));
            groundSquare(ground.x, ground.y, ground.z, 100, angle, texture[kRing],
                         withAlpha(colour, alpha));
        }
        if (meter) {
            const bool override = TUNING_GetInt(TUNING_INDICATORS, 3) != 0;
            const float level = override ? TUNING_GetFloat(TUNING_INDICATORS, 4)
                                         : std::clamp(e.passLevel, 0.0f, 1.0f);
            if (level > 0) {
                const int base = TUNING_GetInt(TUNING_INDICATORS, 5);
                // The state's value falls to base as the level rises: with base 55, level 0.25
                // gives 55 + 150 = 205 and level 1 gives 55.
                RENDERSTATE_Push(7, base + int(float(255 - base) * (1.0f - level)));
                groundSquare(ground.x, ground.y, ground.z, 150, angle, texture[kPass],
                             INDICATOR_PassColour(level));
                RENDERSTATE_Pop(7);
            }
        }

        // The highest corner on screen of an upright square facing the camera.
        const float rx = view.m[0][0] * 100, rz = view.m[0][2] * 100;
        const CFVector4 corners[4] = {{anchor.x - rx, anchor.y + 100, anchor.z - rz, 1},
                                      {anchor.x + rx, anchor.y + 100, anchor.z + rz, 1},
                                      {anchor.x - rx, anchor.y - 100, anchor.z - rz, 1},
                                      {anchor.x + rx, anchor.y - 100, anchor.z + rz, 1}};
        CFVector4 projected[4];
        helper->ProjectPoints(1, corners, projected, nullptr, 4, false);
        // Screen y grows downwards, so the smallest is the highest; starting from the anchor keeps
        // the result from falling below it.
        float top = screen.y;
        for (const CFVector4& p : projected)
            top = std::min(top, p.y);

        RENDERSTATE_Push(4, 2);
        const float x = std::floor(screen.x);
        // The name stands 21 pixels above the top, the bars between it and
        // the player.
        float y = top - 21;
        if (e.name[0]) {
            const int alpha = int(255.0f * NameAlpha(clock - e.nameStart));
            CRenderFont* f = font ? font : CRenderFont::GetDefault();
            // Text and icons share this width: for w = 51 the name starts at x - 25, the right
            // icon at x + 26 and the left one at x - 47.
            const float w = R2D_FontTextWidth(f, e.name);
            if (f) {
                f->SetColour(withAlpha(colour, alpha));
                f->DrawText(x - std::floor(w / 2), y - 21, e.name);
            }
            const std::uint32_t white = withAlpha(0xFFFFFFFFu, alpha);
            // One icon is drawn on each side, by priority: kIconHero hides kIconACur, which hides
            // kIconBigS; on the left kIconSped hides kIconBigH.
            const int right = e.flags & CHRIndicator::kIconHero   ? kHero
                              : e.flags & CHRIndicator::kIconACur ? kACur
                              : e.flags & CHRIndicator::kIconBigS ? kBigS
                                                                  : -1;
            const int left = e.flags & CHRIndicator::kIconSped   ? kSped
                             : e.flags & CHRIndicator::kIconBigH ? kBigH
                                                                 : -1;
            if (right >= 0)
                icon(texture[right], x + std::ceil(w / 2), y - 21, white);
            if (left >= 0)
                icon(texture[left], x - std::floor(w / 2) - 22, y - 21, white);
        }
        // y becomes top - 12, so the 10-pixel bars end 2 pixels above the top; the name is drawn
        // at top - 42.
        y += 21 - 12;
        if (e.bars && e.barMode == 0) {
            const std::uint32_t back = 0x8C646464u; // (100, 100, 100, 140)
            screenRect(x - 32, y, 24, 10, back);
            screenRect(x - 6, y, 38, 10, back);
            screenRect(x + 34, y, 8, 10, back);
            float fill[3];
            INDICATOR_BarFill(e.bar1, e.bar2, fill);
            // Each fill starts one pixel inside its background, matching the 2 that
            // INDICATOR_BarFill takes off.
            screenRect(x - 31, y + 1, fill[0], 8, 0xFF0000FFu);
            screenRect(x - 5, y + 1, fill[1], 8, 0xFF00FF00u);
            screenRect(x + 35, y + 1, fill[2], 8, 0xFFFF0000u);
        }
        RENDERSTATE_Pop(4);
        return;
    }

    // Off screen or behind: the arrow at the edge, pointing at him.
    const float hw = width / 2, hh = height / 2;
    float px = 0, py = 0;
    INDICATOR_ArrowPoint(screen.x - hw, screen.y - hh, !front, hw, hh, &px, &py);
    const float dx = anchor.x - eye.x, dy = anchor.y - eye.y, dz = anchor.z - eye.z;
    const float s = INDICATOR_ArrowSize(std::sqrt(dx * dx + dy * dy + dz * dz));
    const float theta = std::atan2(px, py); // the template's z runs back towards the centre
    const float c = std::cos(theta), sn = std::sin(theta);
    const float X = hw + px, Y = hh + py;
    const float tx[4] = {-8, 8, 8, -8}, tz[4] = {0, 0, 16, 16};
    CFVector4 corners[4];
    // The quad's outer edge lies on the point and its body runs 16 * s pixels inwards: at the
    // right edge theta is a quarter turn, so with s = 2.5 the corners span x from X - 40 to X.
    for (int i = 0; i < 4; ++i)
        corners[i] = {X + s * (c * tx[i] - sn * tz[i]), Y - s * (sn * tx[i] + c * tz[i]), 0, 1};
    RENDERSTATE_Push(0, 0);
    RENDERSTATE_Push(1, 0);
    RENDERSTATE_Push(4, 2);
    LIGHT_DrawQuad(corners, colour, texture[kArrow]);
    RENDERSTATE_Pop(4);
    RENDERSTATE_Pop(1);
    RENDERSTATE_Pop(0);
}

CHRIndicators& CHRIndicators::Get() {
    return s_indicators;
}

void CHRIndicators::Reset() {
    // Fresh records all have colour index 0, so Setup must come after this loop to number them
    // again.
    for (CHRIndicator& e : s_indicators.entries)
        e = CHRIndicator();
    s_indicators.Setup(nullptr);
    s_indicators.blinkRising = 1;
    s_indicators.blinkLevel = 0;
    s_indicators.clock = 0;
}
