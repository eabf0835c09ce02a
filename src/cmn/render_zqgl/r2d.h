// The 2D text and sprite layer: clients claim one of 16 screen slots with a
// callback; once a frame the layer calls every active slot's callback in its
// own view port, and the drawing calls place things relative to that slot.
// Positions are in the screen camera's safe-area virtual screen.
#pragma once

#include <cstdint>

class CRenderCamera;
class CRenderFont;
class CRenderViewPort;
class CTexture;
class CTextureLibrary;

constexpr int R2D_SLOTS = 16;
constexpr int R2D_FORMAT_BUFFER = 1060;

// The callback's operations: 0 claimed, 1 stopped; anything else is a draw
// with (slot, user data) in the last two arguments.
enum R2DOp : int { R2D_OP_CLAIM = 0, R2D_OP_STOP = 1, R2D_OP_DRAW = 2 };
using R2DCallback = int (*)(int op, int slot, std::intptr_t userData);

enum R2DSlotState : std::int32_t {
    R2D_FREE = 0,
    R2D_CLAIMED = 1,
    R2D_ACTIVE = 2,
    R2D_PERSISTENT = 3,
    R2D_STOPPING = 4,
};

struct R2DSlot {
    std::int32_t x = 0, y = 0;
    std::int32_t p1 = 0, p2 = 0;
    void* user = nullptr;
    R2DCallback callback = nullptr;
    std::int32_t lifetime = 0; // negative: persistent
    std::int32_t state = R2D_FREE;
    std::intptr_t userData = 0;
    std::int32_t p3 = 0;
};

// library may be null (no environment textures for the model set).
void R2D_Init(CTextureLibrary* library);
void R2D_Shutdown();
// Once a frame, between the frame's begin and end.
void R2D_Draw();

// cls 2: slot 0 only; other non-zero: first free of 1..12; 0: 15, 14, else
// 13 (replacing it). -1 when no slot fits.
int R2D_AddSprite(std::int32_t x, std::int32_t y, std::int32_t p1, std::int32_t p2, void* user,
                  R2DCallback callback, std::int32_t lifetime, std::intptr_t userData, int cls,
                  std::int32_t p3);
int R2D_RemoveSprite(int slot);
int R2D_StopSprite(int slot);
// Null outside 0..15.
R2DSlot* R2D_GetSlot(int slot);
void R2D_SetSlotPos(int slot, std::int32_t x, std::int32_t y);
// Virtual-screen point to device pixels minus the slot's origin; -1, -1 for
// a slot that is not busy.
void R2D_ScreenOffset(int slot, float x, float y, std::int32_t* dx, std::int32_t* dy);
CRenderViewPort* R2D_GetViewPort();

void R2D_SetFont(CRenderFont* font);
void R2D_SetColour(std::uint32_t colour);
void R2D_SetBlend(float depth, bool flag);
void R2D_SetDepth(float depth, bool mapped);
float R2D_GetTextWidth(const char* text);
float R2D_FontTextWidth(const CRenderFont* font, const char* text);
std::uint32_t R2D_GetColour();
int R2D_GetBlend();

// Where text of the given size starts for the alignment flags (bits 0-1
// horizontal: 1 centre, 2 right; bits 4-5 vertical: 1 centre, 2 bottom).
void R2D_AlignText(int flags, float x, float y, float width, float height, float* outX,
                   float* outY);
// The texture coordinates (u, v) of the quad's top-left, top-right,
// bottom-right and bottom-left corners in orientation `type` over the
// sub-rectangle l, t, r, b; a type outside 0..6 is type 0.
void R2D_OrientCorners(int type, float l, float t, float r, float b, float out[4][2]);
// The bevel's light and dark shades of a 0xAARRGGBB colour (alpha kept).
std::uint32_t R2D_Lighten(std::uint32_t colour);
std::uint32_t R2D_Darken(std::uint32_t colour);

// Drawing, valid only inside a slot's callback.
void R2D_Print(int flags, float x, float y, const char* text);
void R2D_Printf(int flags, float x, float y, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The last text R2D_Printf formatted (bounded to the buffer).
const char* R2D_FormatBuffer();
void R2D_FillRect(float x, float y, float w, float h, std::uint32_t colour);
void R2D_DrawAt(float x, float y, float w, float h, std::uint32_t c1, std::uint32_t c2,
                std::uint32_t c3, std::uint32_t c4, int unused, int bevel);
void R2D_DrawBoxAbsolute(float x, float y, float w, float h, std::uint32_t c1, std::uint32_t c2,
                         std::uint32_t c3, std::uint32_t c4, int unused, int bevel);
void R2D_DrawShape(float x, float y, CTexture* texture, int type);
void R2D_DrawShapeSized(float x, float y, CTexture* texture, float w, float h, int type);
void R2D_DrawTexture(float x, float y, CTexture* texture, float w, float h, std::uint32_t colour,
                     int type);
