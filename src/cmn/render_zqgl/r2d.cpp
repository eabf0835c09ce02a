/*
 * Draws the 2D layer: text, boxes and textures issued by callbacks that sit in a fixed table of
 * slots. R2D_AddSprite claims a slot, and R2D_Draw runs the callbacks in index order between the
 * view port's Begin and End. While a callback runs, s_running names its slot, and the drawing
 * functions add that slot's x and y, except R2D_DrawBoxAbsolute. Font, colour, depth and blend are
 * file-wide state that later drawing calls pick up. R2D_Init sets up the camera, view port and
 * models, and R2D_Shutdown releases them.
 */
#include "cmn/render_zqgl/r2d.h"

#include "cmn/render_zqgl/modelman.h"
#include "cmn/render_zqgl/screencam.h"
#include "cmn/replay/replay.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/render_font.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/cmn/render_zqgl/texture_manager.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/images/font.h"
#include "lib/zqgl/view_port.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>

namespace {

R2DSlot s_slots[R2D_SLOTS];
// Borrowed: R2D_Shutdown neither frees nor clears it, so the font must outlive its use here or be
// replaced through R2D_SetFont.
CRenderFont* s_font = nullptr;
std::uint32_t s_colour = 0xffffffffu; // not reset by R2D_Init on purpose
float s_quadDepth = 0.0f;
// The value pushed for render state 4 by boxes and textures: 4 outside callbacks, 5 at the start
// of each draw callback.
int s_blend = 4;
float s_textDepth = 0.0f;
bool s_textMapped = false;
int s_running = -1;
CRenderCamera* s_camera = nullptr;
CRenderViewPort* s_viewPort = nullptr;
char s_format[R2D_FORMAT_BUFFER];

// Relies on the states from R2D_CLAIMED to R2D_PERSISTENT being consecutive. R2D_STOPPING doesn't
// count as busy, so a stopping slot gets no more draw calls and R2D_AddSprite may claim it again
// before R2D_Draw has wiped it.
bool Busy(const R2DSlot& slot) {
    return slot.state >= R2D_CLAIMED && slot.state <= R2D_PERSISTENT;
}

// The running slot's origin; none outside a callback.
void Origin(float* x, float* y) {
    if (s_running >= 0) {
        *x += static_cast<float>(s_slots[s_running].x);
        *y += static_cast<float>(s_slots[s_running].y);
    }
}

// Applies op to the three low bytes and keeps the top byte, the alpha, as it is. op must return at
// most 255, or its result would spill into the next channel.
std::uint32_t Channels(std::uint32_t colour, std::uint32_t (*op)(std::uint32_t)) {
    std::uint32_t out = colour & 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= op((colour >> shift) & 0xffu) << shift;
    return out;
}

void Quad(const RenderPoint points[4], std::uint32_t c0, std::uint32_t c1, std::uint32_t c2,
          std::uint32_t c3) {
    const std::uint32_t colours[4] = {c0, c1, c2, c3};
    CRender::DrawQuad(points, colours, nullptr);
}

} // namespace

void R2D_Init(CTextureLibrary* library) {
    s_quadDepth = 0.0f;
    s_blend = 4;
    s_running = -1;
    // Camera and view port are made once and kept by a repeated call, so the view port holds the
    // screen size read at its first creation. The camera comes first because the view port takes
    // its pointer.
    if (!s_camera) {
        void* block = CRender::GetAllocator()->Alloc("CRenderCamera", sizeof(CRenderCamera), 0);
        s_camera = block ? ::new (block) CRenderCamera() : nullptr;
    }
    if (!s_viewPort) {
        void* block = CRender::GetAllocator()->Alloc("CRenderViewPort", sizeof(CRenderViewPort), 0);
        s_viewPort = block ? ::new (block) CRenderViewPort(0.0f, 0.0f, CRender::GetScreenWidth(),
                                                           CRender::GetScreenHeight(), 25.0f,
                                                           24000.0f, s_camera, nullptr)
                           : nullptr;
    }
    SCREENCAM_Begin(1);
    SCREENCAM_Apply(s_viewPort);

    CTexture* envr = library ? library->FindTexture("ENVR") : nullptr;
    CTexture* env2 = library ? library->FindTexture("ENV2") : nullptr;
    CTextureManager* manager = CTextureManager::GetInstance();
    // The library is registered with the manager only while the model set loads.
    if (library && manager)
        manager->AddLibrary(library);
    MODELMAN_LoadSet(1, envr, env2, nullptr);
    if (library && manager)
        manager->RemoveLibrary(library);
}

void R2D_Shutdown() {
    SCREENCAM_End(); // drops the view port's camera first
    if (s_viewPort) {
        // Built by placement new in the allocator's memory, so the destructor is called by hand
        // and the block goes back to the same allocator; a plain delete would not match.
        s_viewPort->~CRenderViewPort();
        CRender::GetAllocator()->Free(s_viewPort);
        s_viewPort = nullptr;
    }
    if (s_camera) {
        s_camera->~CRenderCamera();
        CRender::GetAllocator()->Free(s_camera);
        s_camera = nullptr;
    }
    // Slots are wiped without an R2D_OP_STOP call, so callbacks get no notice of the shutdown.
    for (R2DSlot& slot : s_slots)
        if (Busy(slot) || slot.state == R2D_STOPPING)
            slot = R2DSlot();
    s_running = -1;
    MODELMAN_UnloadAll();
}

// Without a view port the callbacks still run; only Begin, End and the clear are left out.
void R2D_Draw() {
    if (s_viewPort) {
        s_viewPort->Begin();
        // Over a played-back replay the 2D items must lie above its scene.
        const std::int32_t mode = CReplay::GetMode();
        ZQGL::ViewPort* device = s_viewPort->GetDeviceViewPort(s_viewPort->GetActive());
        if (mode != 0 && mode != 1 && device && CRender::CanRender())
            device->Clear(2);
    }
    if (CRotatingLights* lights = CRotatingLights::Find())
        lights->Update();
    RENDERSTATE_Push(5, 0);
    RENDERSTATE_Push(2, 1);
    for (int i = 0; i < R2D_SLOTS; ++i) {
        R2DSlot& slot = s_slots[i];
        // A slot claimed since the last draw is promoted here and drawn in the same pass. Only the
        // sign of lifetime is looked at: -1 gives R2D_PERSISTENT, 0 or more R2D_ACTIVE. A stopping
        // slot is wiped and then skipped by the Busy test.
        if (slot.state == R2D_CLAIMED)
            slot.state = slot.lifetime < 0 ? R2D_PERSISTENT : R2D_ACTIVE;
        else if (slot.state == R2D_STOPPING)
            slot = R2DSlot();
        if (!Busy(slot))
            continue;
        // Set afresh for each slot, so a depth or blend changed by one callback doesn't reach the
        // next. The colour and font are not reset and do carry over.
        s_quadDepth = -100.0f;
        s_blend = 5;
        s_textDepth = -100.0f;
        s_textMapped = true;
        s_running = i;
        if (slot.callback)
            slot.callback(R2D_OP_DRAW, i, slot.userData);
        s_quadDepth = 0.0f;
        s_blend = 4;
        s_textDepth = 0.0f;
        s_textMapped = false;
    }
    // Back to no running slot, or later drawing outside callbacks would still be shifted by the
    // last slot's origin.
    s_running = -1;
    RENDERSTATE_Pop(5);
    RENDERSTATE_Pop(2);
    if (s_viewPort)
        s_viewPort->End();
}

// Returns the slot index, or -1 when no slot is found. The class picks the range, and with it the
// place in the draw order: 2 takes slot 0, which is drawn first; 0 prefers 15, then 14, then 13;
// other values take the lowest slot not busy from 1 to 12.
int R2D_AddSprite(std::int32_t x, std::int32_t y, std::int32_t p1, std::int32_t p2, void* user,
                  R2DCallback callback, std::int32_t lifetime, std::intptr_t userData, int cls,
                  std::int32_t p3) {
    int index = -1;
    if (cls == 2) {
        index = Busy(s_slots[0]) ? -1 : 0;
    } else if (cls != 0) {
        for (int i = 1; i <= 12 && index < 0; ++i)
            if (!Busy(s_slots[i]))
                index = i;
    } else {
        index = !Busy(s_slots[15]) ? 15 : !Busy(s_slots[14]) ? 14 : 13;
    }
    if (index < 0)
        return -1;
    R2DSlot& slot = s_slots[index];
    slot.x = x;
    slot.y = y;
    slot.p1 = p1;
    slot.p2 = p2;
    slot.user = user;
    slot.callback = callback;
    slot.lifetime = lifetime;
    slot.userData = userData;
    slot.p3 = p3;
    // The state is set before the callback is told, so the callback finds its slot busy and can
    // already move it with R2D_SetSlotPos.
    slot.state = R2D_CLAIMED;
    if (callback)
        callback(R2D_OP_CLAIM, index, userData);
    return index;
}

// Frees the slot at once and without calling its callback, unlike R2D_StopSprite. It returns its
// argument whether or not anything was freed.
int R2D_RemoveSprite(int slot) {
    if (slot >= 0 && slot < R2D_SLOTS && Busy(s_slots[slot])) {
        s_slots[slot].user = nullptr;
        s_slots[slot].state = R2D_FREE;
    }
    return slot;
}

// The result depends on the case: the argument itself when out of range, the current state when
// the slot isn't busy, otherwise the callback's answer, or R2D_STOPPING without a callback. The
// slot's fields stay until the next R2D_Draw wipes them.
int R2D_StopSprite(int slot) {
    if (slot < 0 || slot >= R2D_SLOTS)
        return slot;
    R2DSlot& s = s_slots[slot];
    if (!Busy(s))
        return s.state;
    int answer = R2D_STOPPING;
    if (s.callback)
        answer = s.callback(R2D_OP_STOP, slot, s.userData);
    s.state = R2D_STOPPING;
    return answer;
}

// Gives free slots too, so callers that need a live one must check its state. The pointer stays
// valid, but the slot behind it may be claimed by another sprite.
R2DSlot* R2D_GetSlot(int slot) {
    return slot >= 0 && slot < R2D_SLOTS ? &s_slots[slot] : nullptr;
}

void R2D_SetSlotPos(int slot, std::int32_t x, std::int32_t y) {
    if (R2DSlot* s = R2D_GetSlot(slot)) {
        s->x = x;
        s->y = y;
    }
}

// The offset to pass to a drawing call in the slot's callback to land on the scaled point. In
// camera mode 1 the margin of 25 and 15 comes off before scaling: with scaleX 2, x 125 and a slot
// at 50, dx is 2 * (125 - 25) - 50 = 150. A slot that isn't busy gives -1, -1.
void R2D_ScreenOffset(int slot, float x, float y, std::int32_t* dx, std::int32_t* dy) {
    const R2DSlot* s = R2D_GetSlot(slot);
    if (!s || !Busy(*s)) {
        *dx = -1;
        *dy = -1;
        return;
    }
    const ScreenCamState& cam = SCREENCAM_State();
    const float ox = cam.mode == 1 ? 25.0f : 0.0f;
    const float oy = cam.mode == 1 ? 15.0f : 0.0f;
    *dx = static_cast<std::int32_t>(std::lround(cam.scaleX * (x - ox))) - s->x;
    *dy = static_cast<std::int32_t>(std::lround(cam.scaleY * (y - oy))) - s->y;
}

CRenderViewPort* R2D_GetViewPort() {
    return s_viewPort;
}

void R2D_SetFont(CRenderFont* font) {
    s_font = font;
}

void R2D_SetColour(std::uint32_t colour) {
    s_colour = colour;
}

std::uint32_t R2D_GetColour() {
    return s_colour;
}

// Called in a draw callback, this lasts until that callback returns, as R2D_Draw then restores
// depth 0 and blend 4.
void R2D_SetBlend(float depth, bool flag) {
    s_quadDepth = depth;
    s_blend = flag ? 5 : 4;
}

// Returns the render state value, 4 or 5, and not the flag given to R2D_SetBlend.
int R2D_GetBlend() {
    return s_blend;
}

void R2D_SetDepth(float depth, bool mapped) {
    s_textDepth = depth;
    s_textMapped = mapped;
}

float R2D_FontTextWidth(const CRenderFont* font, const char* text) {
    if (!font || !font->GetFont() || !text)
        return 0.0f;
    float x = 0, y = 0, w = 0, h = 0;
    FONT_measure(font->GetFont(), text, &x, &y, &w, &h);
    return w;
}

float R2D_GetTextWidth(const char* text) {
    return R2D_FontTextWidth(s_font, text);
}

// Bits 0-1 align horizontally and bits 4-5 vertically: 0 keeps the point as the left or top edge,
// 1 centres on it, 2 makes it the right or bottom edge, and 3 acts like 0. With flags 0x21, x 200,
// y 100 and a text of 80 by 20, the result is 160, 80.
void R2D_AlignText(int flags, float x, float y, float width, float height, float* outX,
                   float* outY) {
    switch (flags & 0x3) {
    case 1:
        x -= width / 2.0f;
        break;
    case 2:
        x -= width;
        break;
    default:
        break;
    }
    switch ((flags >> 4) & 0x3) {
    case 1:
        y -= height / 2.0f;
        break;
    case 2:
        y -= height;
        break;
    default:
        break;
    }
    *outX = x;
    *outY = y;
}

// Moves each channel half way to 255: 100 becomes 100 + 155 / 2 = 177, and 255 stays 255, so no
// channel can overflow.
std::uint32_t R2D_Lighten(std::uint32_t colour) {
    return Channels(colour, [](std::uint32_t c) { return c + (255u - c) / 2u; });
}

std::uint32_t R2D_Darken(std::uint32_t colour) {
    return Channels(colour, [](std::uint32_t c) { return c / 2u; });
}

void R2D_Print(int flags, float x, float y, const char* text) {
    if (!s_font || !s_font->GetFont() || !text)
        return;
    float mx = 0, my = 0, w = 0, h = 0;
    FONT_measure(s_font->GetFont(), text, &mx, &my, &w, &h);
    Origin(&x, &y);
    // x and y go in by value, so they can also serve as the outputs.
    R2D_AlignText(flags, x, y, w, h, &x, &y);
    s_font->SetColour(s_colour);
    s_font->DrawText(x, y, text);
}

// Formats into the one shared buffer, which the next call overwrites; text taken from
// R2D_FormatBuffer must be copied if it is to last.
void R2D_Printf(int flags, float x, float y, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(s_format, sizeof s_format, format, args); // truncates
    va_end(args);
    R2D_Print(flags, x, y, s_format);
}

const char* R2D_FormatBuffer() {
    return s_format;
}

void R2D_FillRect(float x, float y, float w, float h, std::uint32_t colour) {
    // An alpha of 0 draws nothing. Render state 4 is fixed at 4 here, whatever R2D_SetBlend chose.
    if ((colour >> 24) == 0)
        return;
    Origin(&x, &y);
    RENDERSTATE_Push(4, 4);
    CRender::DrawRect(x, y, w, h, s_quadDepth, colour, nullptr);
    RENDERSTATE_Pop(4);
}

void R2D_DrawAt(float x, float y, float w, float h, std::uint32_t c1, std::uint32_t c2,
                std::uint32_t c3, std::uint32_t c4, int unused, int bevel) {
    Origin(&x, &y);
    R2D_DrawBoxAbsolute(x, y, w, h, c1, c2, c3, c4, unused, bevel);
}

// Colours run clockwise from the top-left corner: c1, c2, c3, c4. The position is used as given,
// so R2D_DrawAt adds the slot's origin first, and only once.
void R2D_DrawBoxAbsolute(float x, float y, float w, float h, std::uint32_t c1, std::uint32_t c2,
                         std::uint32_t c3, std::uint32_t c4, int, int bevel) {
    RENDERSTATE_Push(1, 1);
    RENDERSTATE_Push(0, 1);
    RENDERSTATE_Push(4, s_blend);
    const float z = s_quadDepth;
    // The bevel is four mitred strips 2 units wide, left and top lightened, bottom and right
    // darkened, which makes the box look raised. The face then shrinks to fit inside them: 100 by
    // 40 becomes 96 by 36.
    if (bevel == 1) {
        const RenderPoint left[4] = {
            {x, y, z}, {x + 2, y + 2, z}, {x + 2, y + h - 2, z}, {x, y + h, z}};
        Quad(left, R2D_Lighten(c1), R2D_Lighten(c1), R2D_Lighten(c4), R2D_Lighten(c4));
        const RenderPoint top[4] = {
            {x, y, z}, {x + w, y, z}, {x + w - 2, y + 2, z}, {x + 2, y + 2, z}};
        Quad(top, R2D_Lighten(c1), R2D_Lighten(c2), R2D_Lighten(c2), R2D_Lighten(c1));
        const RenderPoint bottom[4] = {
            {x + 2, y + h - 2, z}, {x + w - 2, y + h - 2, z}, {x + w, y + h, z}, {x, y + h, z}};
        Quad(bottom, R2D_Darken(c4), R2D_Darken(c3), R2D_Darken(c3), R2D_Darken(c4));
        const RenderPoint right[4] = {
            {x + w - 2, y + 2, z}, {x + w, y, z}, {x + w, y + h, z}, {x + w - 2, y + h - 2, z}};
        Quad(right, R2D_Darken(c2), R2D_Darken(c2), R2D_Darken(c3), R2D_Darken(c3));
        x += 2;
        y += 2;
        w -= 4;
        h -= 4;
    }
    const RenderPoint box[4] = {{x, y, z}, {x + w, y, z}, {x + w, y + h, z}, {x, y + h, z}};
    Quad(box, c1, c2, c3, c4);
    RENDERSTATE_Pop(4);
    RENDERSTATE_Pop(0);
    RENDERSTATE_Pop(1);
}

// Checks the texture itself because it reads the size; R2D_DrawShapeSized can leave the null check
// to R2D_DrawTexture.
void R2D_DrawShape(float x, float y, CTexture* texture, int type) {
    if (texture)
        R2D_DrawTexture(x, y, texture, static_cast<float>(texture->GetWidth()),
                        static_cast<float>(texture->GetHeight()), 0xffffffffu, type);
}

void R2D_DrawShapeSized(float x, float y, CTexture* texture, float w, float h, int type) {
    R2D_DrawTexture(x, y, texture, w, h, 0xffffffffu, type);
}

// Each row lists the texture corner shown at each screen corner, so the quad stays put and only
// the image turns. Type 1 puts the image's bottom-left at the top-left, a quarter turn clockwise;
// type 4 swaps left and right. A type outside 0 to 6 is drawn as 0.
void R2D_OrientCorners(int type, float l, float t, float r, float b, float out[4][2]) {
    // Corners top-left, top-right, bottom-right, bottom-left per type.
    const float table[7][4][2] = {
        {{l, t}, {r, t}, {r, b}, {l, b}}, {{l, b}, {l, t}, {r, t}, {r, b}},
        {{r, b}, {l, b}, {l, t}, {r, t}}, {{r, t}, {r, b}, {l, b}, {l, t}},
        {{r, t}, {l, t}, {l, b}, {r, b}}, {{l, b}, {r, b}, {r, t}, {l, t}},
        {{r, b}, {l, b}, {l, t}, {r, t}},
    };
    const int row = type >= 0 && type <= 6 ? type : 0;
    for (int i = 0; i < 4; ++i) {
        out[i][0] = table[row][i][0];
        out[i][1] = table[row][i][1];
    }
}

void R2D_DrawTexture(float x, float y, CTexture* texture, float w, float h, std::uint32_t colour,
                     int type) {
    if (!texture)
        return;
    float l = 0, t = 0, r = 1, b = 1, tw = 0, th = 0;
    // The corners come from the texture's own UV rectangle, so turning or mirroring stays within
    // its part of the image.
    texture->GetUVRect(&l, &t, &r, &b, &tw, &th);
    float corners[4][2];
    R2D_OrientCorners(type, l, t, r, b, corners);
    RenderTexCoord uvs[4];
    for (int i = 0; i < 4; ++i)
        uvs[i] = {corners[i][0], corners[i][1]};
    Origin(&x, &y);
    const float z = s_quadDepth;
    const RenderPoint points[4] = {{x, y, z}, {x + w, y, z}, {x + w, y + h, z}, {x, y + h, z}};
    const std::uint32_t colours[4] = {colour, colour, colour, colour};
    RENDERSTATE_Push(1, 1);
    RENDERSTATE_Push(0, 1);
    RENDERSTATE_Push(4, s_blend);
    CRender::DrawTexturedQuad(points, uvs, colours, texture, nullptr);
    RENDERSTATE_Pop(4);
    RENDERSTATE_Pop(0);
    RENDERSTATE_Pop(1);
}
