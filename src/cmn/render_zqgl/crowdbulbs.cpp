/*
 * Lights short camera flashes in the stands while the shared rate is above zero, and draws them as
 * textured quads. Update retires flashes that have burned out, fills free slots up to the number
 * the rate allows and ends the burst by setting the rate back to 0 once its time is up. Render
 * draws what the last Update left lit. The rate and the seat generator are file-wide state, so
 * they are shared by all instances.
 */
#include "cmn/render_zqgl/crowdbulbs.h"

#include "cmn/render_zqgl/arenaparts.h"
#include "cmn/render_zqgl/renderinit.h"
#include "cmn/shell/gametimer.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/math/random.h"
#include "lib/platform/threads/timesource.h"

#include <cmath>

namespace {
// The rate lives with the flashes' drawing; one scene at a time.
float s_rate = 0;
// The classic sequence from the scene's own state: the program-wide one is
// also drawn by the match, which must not depend on what is drawn.
std::uint32_t s_seats = 1;
int seatRandom() {
    return RAND_NextFrom(&s_seats);
}
} // namespace

void CHRCrowdBulbs::SeedSeats(std::uint32_t seed) {
    s_seats = seed;
}

// A clock passed in is kept by pointer and must outlive the object. Both lengths are in its units:
// at 120 a second, a burst is 2400 and a flash 12.
CHRCrowdBulbs::CHRCrowdBulbs(CTimeSource* clock) : clock_(clock ? clock : &g_ZRVTimer.m_ticks) {
    const std::int32_t u = clock_->m_unitspersecond;
    burstLength_ = 20 * u;
    flashLength_ = u / 10;
}

void CHRCrowdBulbs::SetFlashRate(float rate) {
    s_rate = rate;
}

float CHRCrowdBulbs::GetFlashRate() {
    return s_rate;
}

void CHRCrowdBulbs::AllOff() {
    for (Flash& f : flashes_)
        f.active = 0;
    count_ = 0;
    running_ = false;
}

void CHRCrowdBulbs::Update() {
    // Written this way round so that a NaN rate also counts as off.
    if (!(s_rate > 0)) {
        if (count_ > 0 || running_)
            AllOff();
        visible = false;
        return;
    }
    visible = true;
    const std::int32_t now = clock_->GetRaw();
    // The burst runs from its first flash, through the moments when every
    // lit flash has just gone out together.
    if (!running_)
        burstStart_ = burstLast_ = now;
    else
        burstLast_ = now;
    const std::int32_t burst = burstLast_ - burstStart_;
    if (burst > 0 && burst > burstLength_) {
        s_rate = 0;
        AllOff();
        return;
    }
    // The rate caps the flashes lit at once: at 1.2 the cap is 12, so with 7 lit last frame 5 more
    // may start. Flashes expiring in this pass still count here, so their replacements come a
    // frame later.
    int allowed = static_cast<int>(10.0f * s_rate) - count_;
    if (allowed < 0)
        allowed = 0;
    count_ = 0;
    for (Flash& f : flashes_) {
        if (f.active && now - f.start > flashLength_)
            f.active = 0;
        if (f.active) {
            ++count_;
        } else if (allowed > 0) {
            PlaceFlash(f);
            f.start = now;
            f.active = 1;
            --allowed;
            ++count_;
        }
    }
    running_ = running_ || count_ > 0;
}

// Two draws in three land in the lower bowl. Height follows from the distance outward, so a seat
// lies on the slope of the stand: with w = 1500, x = 2500 gives y = 600. The order of the draws is
// part of the result, since a seed must give the same seats again.
void CHRCrowdBulbs::PlaceFlash(Flash& flash) {
    const int w = static_cast<int>(std::lround(RENDER_RinkGeometry().boardHalfWidth));
    int x, z;
    float y;
    if (seatRandom() % 3 != 0) { // the lower bowl
        x = seatRandom() % 4300;
        if (x >= w + 500) {
            z = seatRandom() % 6900;
            y = static_cast<float>(x - w) * 0.6f;
        } else {
            z = seatRandom() % 2100 + 5300;
            y = static_cast<float>(z - 4800) * 0.6f;
        }
    } else { // the upper deck
        x = seatRandom() % 5500;
        if (x >= 4600) {
            z = seatRandom() % 8250;
            y = static_cast<float>(x - 4300) * 0.95f + 2000;
        } else {
            z = seatRandom() % 1350 + 6900;
            y = static_cast<float>(z - 6900) * 0.95f + 2000;
        }
    }
    // The code above covers one quarter of the stands; these two draws mirror the seat into the
    // others.
    if (seatRandom() % 2 == 0)
        z = -z;
    if (seatRandom() % 100 > 49)
        x = -x;
    flash.x = static_cast<float>(x);
    flash.y = y;
    flash.z = static_cast<float>(z);
}

void CHRCrowdBulbs::Render() {
    CTexture* texture = ARENA_FlashTexture();
    CRenderViewPort* vp = CRender::GetCurrentViewPort();
    const RenderVPHelper* helper = vp ? vp->GetVPHelper() : nullptr;
    if (!visible || !texture || !helper)
        return;
    const float scale = vp->GetProjectionMatrix().m[0][0];
    // The early return lies above the pushes and the loop has no exit of its own, so each push
    // meets its pop, in reverse order.
    RENDERSTATE_Push(2, 2);
    RENDERSTATE_Push(1, 1);
    RENDERSTATE_Push(0, 0);
    RENDERSTATE_Push(4, 2);
    const RenderTexCoord uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::uint32_t grey[4] = {0xFF8C8C8Cu, 0xFF8C8C8Cu, 0xFF8C8C8Cu, 0xFF8C8C8Cu};
    for (const Flash& f : flashes_) {
        if (!f.active)
            continue;
        const CFVector4 seat{f.x, f.y, f.z, 1};
        CFVector4 screen{};
        helper->ProjectPoints(1, &seat, &screen, nullptr, 1, true);
        const float d = 0.75f * -screen.z; // the view looks down its negative z
        if (!(d > 0) || d >= vp->GetFar())
            continue;
        // Size falls with depth: scale 1 and d = 4500 give h = 100, and half the depth gives twice
        // that.
        const float h = scale / d * 750.0f * 600.0f;
        // The depth serves as an angle in radians. The corners are quarter turns of (b, a), so the
        // quad stays a square with half-diagonal h at any angle.
        const float a = h * std::sin(-d), b = h * std::cos(-d);
        const float z = -helper->DepthToScreen(-d);
        const float X = screen.x, Y = screen.y;
        const RenderPoint corners[4] = {
            {X + b, Y + a, z}, {X + a, Y - b, z}, {X - b, Y - a, z}, {X - a, Y + b, z}};
        CRender::DrawTexturedQuad(corners, uvs, grey, texture, nullptr);
    }
    RENDERSTATE_Pop(4);
    RENDERSTATE_Pop(0);
    RENDERSTATE_Pop(1);
    RENDERSTATE_Pop(2);
}
