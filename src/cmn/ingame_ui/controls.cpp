/*
 * Builds the menu controls (labels, images, buttons, arrows, toggles, spinners, meters, sliders)
 * out of draw items and child controls, and runs their input. The item initialisers attach a table
 * of draw, hit and release functions, and those functions read back the position, size and colours
 * stored in the item. The control initialisers wipe the control first, so parents, ids, handlers
 * and values are set afterwards. An event on a child part goes up through its parent pointer to
 * the owning control, which changes its value, updates its items and calls the user handler. A
 * timed message box, pushed as a menu level, closes itself through a frame task.
 */
#include "cmn/ingame_ui/controls.h"

#include "cmn/ingame_ui/gameinput.h"
#include "cmn/ingame_ui/msound.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/overlays/overlayart.h"
#include "cmn/overlays/overlayfonts.h"
#include "cmn/render_zqgl/r2d.h"
#include "lib/cmn/render_zqgl/render_font.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/core/print.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/threads/timer.h"

#include <algorithm>

namespace {

constexpr std::int32_t kNoLabel = 740; // the string shown for a missing label

// ---- item operations ----

void rectBox(const DrawItem* item, std::int32_t ox, std::int32_t oy, std::int32_t* x,
             std::int32_t* y) {
    *x = ox + item->X;
    *y = oy + item->Y;
    // Drawing and hit testing both come through here, so the rectangle on screen and the one that
    // reacts stay the same. A change to the alignment has to be made for both at once.
    DITEM_Align(x, y, item->Width, item->Height, item->Align);
}

void rectDraw(std::int32_t ox, std::int32_t oy, DrawItem* item) {
    const std::uint32_t c[4] = {item->Data.colour, item->K.rect.colour[0], item->K.rect.colour[1],
                                item->K.rect.colour[2]};
    // All four corner colours must be 0 for the rectangle to be skipped. Opaque black therefore
    // has to be written 0xFF000000, as the meter's dividers do.
    if (!(c[0] | c[1] | c[2] | c[3]))
        return; // a hit box only
    std::int32_t x, y;
    rectBox(item, ox, oy, &x, &y);
    R2D_DrawAt(float(x), float(y), float(item->Width), float(item->Height), c[0], c[1], c[2], c[3],
               0, 0);
}

int rectHit(const DitemProbe* p, DrawItem* item) {
    std::int32_t x, y;
    rectBox(item, p->x, p->y, &x, &y);
    // The right and bottom edges are outside: with x 10 and a width of 5, the columns 10 to 14 hit
    // and 15 misses. Two boxes side by side thus never both claim a pixel.
    return p->px >= x && p->px < x + item->Width && p->py >= y && p->py < y + item->Height;
}

// The size the shape covers: its own, or the item's when stretched or tiled.
void shapeSize(const DrawItem* item, std::int32_t* w, std::int32_t* h) {
    CTexture* t = item->Data.shape;
    // Without either flag the texture gives the size, and a missing texture gives 0 by 0, which no
    // pointer position can hit.
    if (item->Flags & (GMITEM_STRETCH | GMITEM_TILE)) {
        *w = item->K.shape.width;
        *h = item->K.shape.height;
    } else {
        *w = t ? t->GetWidth() : 0;
        *h = t ? t->GetHeight() : 0;
    }
}

void shapeBox(const DrawItem* item, std::int32_t ox, std::int32_t oy, std::int32_t* x,
              std::int32_t* y, std::int32_t* w, std::int32_t* h) {
    shapeSize(item, w, h);
    *x = ox + item->X;
    *y = oy + item->Y;
    DITEM_Align(x, y, *w, *h, item->Align);
}

void shapeDraw(std::int32_t ox, std::int32_t oy, DrawItem* item) {
    CTexture* t = item->Data.shape;
    if (!t)
        return;
    std::int32_t x, y, w, h;
    shapeBox(item, ox, oy, &x, &y, &w, &h);
    const int type = item->K.shape.orientation;
    if (item->Flags & GMITEM_STRETCH) {
        R2D_DrawShapeSized(float(x), float(y), t, float(w), float(h), type);
    } else if (item->Flags & GMITEM_TILE) {
        // Tiles are drawn whole, so the last one may reach past the item: a width of 100 with
        // tiles of 30 draws at 0, 30, 60 and 90 and ends at 120. The tests on th and tw stop the
        // loops from running forever on a texture of size 0, where the step would be 0.
        const std::int32_t tw = t->GetWidth(), th = t->GetHeight();
        for (std::int32_t ty = 0; th > 0 && ty < h; ty += th)
            for (std::int32_t tx = 0; tw > 0 && tx < w; tx += tw)
                R2D_DrawShape(float(x + tx), float(y + ty), t, type);
    } else {
        R2D_DrawShape(float(x), float(y), t, type);
    }
}

// Whether the shape's pixel at (u, v) of its own rectangle is drawn: 255 is
// the transparent index of 8-bit art, alpha 0 of 32-bit art.
bool opaque(CTexture* t, std::int32_t u, std::int32_t v) {
    SHAPE* s = t->GetShape();
    // Where the pixel can't be examined (no shape, no address, or a depth other than 8 or 32 bits)
    // the answer is true, so such art reacts over its whole box.
    if (!s)
        return true;
    std::int32_t rx = 0, ry = 0, rw = 0, rh = 0;
    t->GetRect(&rx, &ry, &rw, &rh);
    // (u, v) counts from the texture's own rectangle, which may lie anywhere inside a larger
    // shape. It is therefore checked against that rectangle and, after adding rx and ry, against
    // the shape, before an address is asked for.
    if (u < 0 || v < 0 || u >= rw || v >= rh || rx + u >= SHAPE_width(s) ||
        ry + v >= SHAPE_height(s))
        return false;
    const std::uint8_t* p = SHAPE_pixeladdress(s, rx + u, ry + v, 0);
    if (!p)
        return true;
    const int bits = SHAPE_bitsperpixel(s);
    if (bits == 8)
        return *p != 255;
    if (bits == 32)
        return p[3] != 0;
    return true;
}

int shapeHit(const DitemProbe* p, DrawItem* item) {
    std::int32_t x, y, w, h;
    shapeBox(item, p->x, p->y, &x, &y, &w, &h);
    // The cheap box test comes first; the pixel is looked at only for items that carry
    // GMITEM_EXACT.
    if (p->px < x || p->px >= x + w || p->py < y || p->py >= y + h)
        return 0;
    CTexture* t = item->Data.shape;
    // This also keeps a texture width or height of 0 away from the divisions and remainders below.
    if (!(item->Flags & GMITEM_EXACT) || !t || t->GetWidth() <= 0 || t->GetHeight() <= 0)
        return 1;
    std::int32_t u = p->px - x, v = p->py - y;
    if (item->Flags & GMITEM_STRETCH) {
        if (w > 0 && h > 0) {
            u *= std::max(1, t->GetWidth() / w);
            v *= std::max(1, t->GetHeight() / h);
        }
    } else if (item->Flags & GMITEM_TILE) {
        // Folds the point back into the first tile: with tiles 30 wide, u 95 becomes 5.
        u %= t->GetWidth();
        v %= t->GetHeight();
    }
    return opaque(t, u, v) ? 1 : 0;
}

int shapeRelease(std::int32_t, DrawItem* item) {
    // Drops the pointer without freeing the texture: a shape item borrows its art, unlike a text
    // item, whose release function is DITEM_ReleaseOwnedData.
    item->Data.shape = nullptr;
    return 0;
}

void textDraw(std::int32_t ox, std::int32_t oy, DrawItem* item) {
    const char* text = item->Data.constText;
    CRenderFont* font = item->K.text.font;
    if (!text || !*text || !font)
        return;
    R2D_SetFont(font);
    R2D_SetColour(item->K.text.colour);
    // The scale is a setting of the font object, and the menu texts share one font. It is put back
    // to 1 after printing, or the next text drawn with that font would come out squeezed too.
    font->SetScaleX(item->K.text.scale);
    R2D_Print(item->Align, float(ox + item->X), float(oy + item->Y), text);
    font->SetScaleX(1.0f);
}

void modeDraw(std::int32_t, std::int32_t, DrawItem* item) {
    const float value = item->K.mode.depth;
    const bool flag = item->K.mode.flag == 1;
    // This item draws no picture of its own: it sets R2D's blend and depth from the stored value.
    // With flag 1 the depth is the value plus 1, otherwise the value plus 0.001.
    R2D_SetBlend(value, flag);
    if (flag)
        R2D_SetDepth(value + 1.0f, true);
    else
        R2D_SetDepth(value + 0.001f, false);
}

const DitemOps kRectOps = {rectDraw, rectHit, nullptr, nullptr};
const DitemOps kShapeOps = {shapeDraw, shapeHit, nullptr, shapeRelease};
// Text has no hit function, so the text buttons carry a fourth, colourless rectangle item that
// supplies their reaction area.
const DitemOps kTextOps = {textDraw, nullptr, nullptr, DITEM_ReleaseOwnedData};
const DitemOps kModeOps = {modeDraw, nullptr, nullptr, nullptr};

// Scale that fits the text into the item's maximum width (1 when it fits).
void refit(DrawItem* item) {
    // Starting again from 1 lets a shorter text grow back to full size after a long one. A Width
    // of 0 or less means no limit. Example: a text 200 wide in an item of Width 160 gets the scale
    // 0.8.
    item->K.text.scale = 1.0f;
    const char* text = item->Data.constText;
    if (item->Width <= 0 || !text || !item->K.text.font)
        return;
    const float width = R2D_FontTextWidth(item->K.text.font, text);
    if (width > float(item->Width))
        item->K.text.scale = float(item->Width) / width;
}

// The arrow button's and the meter's alignment, 0x10 the horizontal and 0x1
// the vertical centre bit, as the items take it.
std::uint8_t swappedAlign(std::uint8_t align) {
    // Centre bits trade places while 0x02 (right) and 0x20 (bottom) stay as they are. So 0x10
    // becomes 0x01, 0x01 becomes 0x10, and 0x02 stays 0x02. Horizontal centre wins over right, and
    // vertical centre over bottom, when both are set.
    const std::uint8_t h = (align & 0x10) ? 1 : (align & 0x02) ? 2 : 0;
    const std::uint8_t v = (align & 0x01) ? 0x10 : (align & 0x20) ? 0x20 : 0;
    return std::uint8_t(h | v);
}

GmenuControl* allocChildren(GmenuControl* control, std::int32_t count) {
    // The children are allocated with the same GMFLAG_AWAY choice as their owner. Their parent
    // pointers are not set here: the callers do that after initialising each child, because
    // GMENU_InitControl wipes the whole structure.
    GmenuControl* children =
        GMENU_AllocControls(count, 0, (control->flags & GMFLAG_AWAY) ? 1u : 0u);
    control->children = children;
    // A failed allocation leaves a count of 0, so loops over the children and the childCount
    // checks elsewhere stay valid.
    control->childCount = std::int16_t(children ? count : 0);
    return children;
}

CTexture* art(int slot) {
    return OVERLAYART_Get(slot);
}

// ---- spinner ----

void setSpinnerTexts(GmenuControl* c) {
    const GmenuSpinnerData& d = c->data.spinner;
    // An index outside the list, or no list at all, gives a null text, which textDraw skips.
    const char* text =
        d.texts && d.index >= 0 && d.index < d.count ? d.texts[std::size_t(d.index)] : nullptr;
    if (c->itemCount >= 4) {
        // Items 2 and 3 are the plain and the focused copy of the value. Both must change
        // together, or the spinner would show another value once it gains the focus.
        GMENU_SetText(&c->items[2], text);
        GMENU_SetText(&c->items[3], text);
    }
}

int spinnerArrow(GmenuControl* arrow, std::int32_t event) {
    GmenuControl* spinner = arrow->parent;
    if (event != GMEV_ACTIVATE || !spinner)
        return 0;
    // The arrow's id is itself the event code handed to the spinner, so the ids given in
    // GMENU_InitSpinner must stay equal to the left and right event values.
    GMENU_SpinnerHandler(spinner, std::int32_t(arrow->flags & GMFLAG_ID));
    GMENU_SpinnerHandler(spinner, GMEV_ACTIVATE);
    return 1;
}

// ---- toggle ----

int toggleChild(GmenuControl* child, std::int32_t event) {
    GmenuControl* toggle = child->parent;
    if (!toggle)
        return 0;
    // The state flips before the user handler is called, so the handler already reads the new one.
    // Events other than GMEV_ACTIVATE are passed on as well, without a change of state.
    if (event == GMEV_ACTIVATE)
        GMENU_SetToggle(toggle, toggle->data.spinner.index == 0 ? 1 : 0);
    return toggle->userHandler ? toggle->userHandler(toggle, event) : 0;
}

// ---- slider ----

GmenuControl* sliderOf(GmenuControl* part) {
    // A slider is nested two deep: slider, track, then the two arrows and the thumb. A part
    // therefore reaches its slider through two parents, and gets null if either is missing.
    GmenuControl* track = part ? part->parent : nullptr;
    return track ? track->parent : nullptr;
}

GmenuControl* thumbOf(GmenuControl* slider) {
    // Child 2 of the track is the thumb, by the order in which GMENU_InitSlider fills the parts.
    // The checks cover a slider whose track or parts could not be allocated.
    if (!slider || slider->childCount < 1 || !slider->children ||
        slider->children[0].childCount < 3)
        return nullptr;
    return &slider->children[0].children[2];
}

std::int32_t thumbX(const GmenuSliderData& d) {
    // A slider with a single step has the maximum 0; its thumb rests at the left end and the
    // division below is avoided.
    if (d.maximum <= 0)
        return 22;
    // Adding half the maximum rounds to the nearest pixel. With width 200 and 11 steps, length is
    // 155 and maximum 10, so value 5 gives 22 + (775 + 5) / 10 = 100. GMENU_SliderTrackHandler
    // holds the inverse, so the 22 must match in both.
    return 22 + (d.length * d.value + d.maximum / 2) / d.maximum;
}

} // namespace

CRenderFont* GMENU_MenuFont() {
    return gOverlayFonts[0];
}

// ---- items ----

void GMENU_InitRect(DrawItem* item, std::int32_t x, std::int32_t y, std::uint8_t align,
                    std::uint16_t mask, std::int32_t visible, std::int32_t width,
                    std::int32_t height, std::uint32_t colour) {
    const std::uint32_t c[4] = {colour, colour, colour, colour};
    GMENU_InitGradientRect(item, x, y, align, mask, visible, width, height, c);
}

void GMENU_InitGradientRect(DrawItem* item, std::int32_t x, std::int32_t y, std::uint8_t align,
                            std::uint16_t mask, std::int32_t visible, std::int32_t width,
                            std::int32_t height, const std::uint32_t colours[4]) {
    if (!item)
        return;
    DITEM_Init(item, mask, visible, align, x, y);
    item->Kind = GMKIND_RECT;
    item->Ops = &kRectOps;
    item->Width = std::int16_t(width);
    item->Height = std::int16_t(height);
    // The first corner colour lives in the item's Data and the other three in K.rect, in the order
    // rectDraw collects them.
    item->Data.colour = colours[0];
    item->K.rect.colour[0] = colours[1];
    item->K.rect.colour[1] = colours[2];
    item->K.rect.colour[2] = colours[3];
}

void GMENU_InitShape(DrawItem* item, std::int32_t x, std::int32_t y, std::uint8_t align,
                     std::uint16_t mask, std::int32_t visible, CTexture* shape,
                     std::int32_t orientation) {
    if (!item)
        return;
    DITEM_Init(item, mask, visible, align, x, y);
    item->Kind = GMKIND_SHAPE;
    item->Ops = &kShapeOps;
    // The visible argument doubles as a switch: a value above 1 also asks for hit testing by pixel
    // instead of by box.
    if (visible > 1)
        item->Flags |= GMITEM_EXACT;
    item->Data.shape = shape;
    item->K.shape.orientation = std::int16_t(orientation);
    if (shape) {
        item->Width = std::int16_t(shape->GetWidth());
        item->Height = std::int16_t(shape->GetHeight());
    }
}

void GMENU_InitSizedShape(DrawItem* item, std::int32_t x, std::int32_t y, std::uint8_t align,
                          std::uint16_t mask, std::int32_t visible, CTexture* shape,
                          std::int32_t width, std::int32_t height, std::int32_t orientation) {
    GMENU_InitShape(item, x, y, align, mask, visible, shape, orientation);
    if (!item)
        return;
    // With GMITEM_STRETCH set, shapeSize reads K.shape rather than the texture. The flag and the
    // two sizes therefore belong together, and Width and Height replace what GMENU_InitShape took
    // from the art.
    item->Flags |= GMITEM_STRETCH;
    item->K.shape.width = std::int16_t(width);
    item->K.shape.height = std::int16_t(height);
    item->Width = std::int16_t(width);
    item->Height = std::int16_t(height);
}

void GMENU_SetShapeOrientation(DrawItem* item, std::int32_t code) {
    if (item && item->Kind == GMKIND_SHAPE)
        item->K.shape.orientation = std::int16_t(code);
}

void GMENU_InitText(DrawItem* item, std::int32_t x, std::int32_t y, std::uint8_t align,
                    std::uint16_t mask, std::int32_t visible, const char* text, CRenderFont* font,
                    std::uint32_t colour, std::int32_t owns, float scale) {
    if (!item)
        return;
    DITEM_Init(item, mask, visible, align, x, y);
    item->Kind = GMKIND_TEXT;
    item->Ops = &kTextOps;
    if (owns)
        item->Flags |= DITEM_OWNSDATA;
    // The pointer is stored, not copied, so the text must stay valid as long as the item shows it.
    // The given scale lasts until the next GMENU_SetText or GMENU_SetTextWidth, as both work it
    // out anew.
    item->Data.constText = text;
    item->K.text.colour = colour;
    item->K.text.font = font;
    item->K.text.scale = scale;
}

void GMENU_SetText(DrawItem* item, const char* text) {
    if (!item || item->Kind != GMKIND_TEXT)
        return;
    item->Data.constText = text;
    refit(item);
}

void GMENU_SetTextWidth(DrawItem* item, std::int32_t width) {
    if (!item || item->Kind != GMKIND_TEXT)
        return;
    // For text, Width is the limit to fit into and not the measured width. Setting it refits at
    // once, so width and text can be set in either order.
    item->Width = std::int16_t(width);
    refit(item);
}

void GMENU_SetTextColour(DrawItem* item, std::uint32_t colour) {
    if (item && item->Kind == GMKIND_TEXT)
        item->K.text.colour = colour;
}

const char* GMENU_GetText(const DrawItem* item) {
    return item && item->Kind == GMKIND_TEXT ? item->Data.constText : nullptr;
}

void GMENU_InitRenderMode(DrawItem* item, float value, std::int32_t flag) {
    if (!item)
        return;
    DITEM_Init(item, GMSTATE_NORMAL, 1, 0, 0, 0);
    item->Kind = 0;
    item->Ops = &kModeOps;
    item->K.mode.flag = flag;
    item->K.mode.depth = value;
}

// ---- controls ----

void GMENU_InitControl(GmenuControl* control, std::int32_t x, std::int32_t y,
                       std::int32_t itemCount, GmenuHandler userHandler) {
    if (!control)
        return;
    // These two flags are read from the control before the wipe and put back after it, so a
    // control that came from GMENU_AllocControls keeps them. Everything else is lost, including
    // pointers to items and children, which are not freed; call this on a control that holds none
    // yet.
    const std::uint32_t keep = control->flags & (GMFLAG_ARRAY | GMFLAG_AWAY);
    *control = GmenuControl{};
    control->flags = keep | GMFLAG_VISIBLE | GMFLAG_ENABLED;
    control->kind = GMKIND_GENERIC;
    control->soundSet = GMENU_DEFAULTSOUNDSET;
    control->state = GMSTATE_NORMAL;
    control->x = std::int16_t(x);
    control->y = std::int16_t(y);
    control->userHandler = userHandler;
    if (itemCount > 0) {
        control->items = DITEM_AllocArray(itemCount, 0);
        // The count drops to 0 if the items could not be allocated, which is how the callers
        // notice the failure.
        control->itemCount = std::int16_t(control->items ? itemCount : 0);
    }
}

bool GMENU_InitKindControl(GmenuControl* control, std::int32_t x, std::int32_t y,
                           std::int32_t itemCount, GmenuHandler userHandler, std::uint32_t kind,
                           std::uint8_t soundSet) {
    GMENU_InitControl(control, x, y, itemCount, userHandler);
    // On false the caller must not touch the items. The control itself, unless null, is still a
    // plain generic one without items, and its kind and sound set are left at the defaults.
    if (!control || control->itemCount < itemCount)
        return false;
    control->kind = kind;
    control->soundSet = soundSet;
    return true;
}

void GMENU_InitLabel(GmenuControl* control, std::int32_t x, std::int32_t y, std::uint8_t align,
                     const char* text, CRenderFont* font, std::uint32_t colour, std::int32_t owns) {
    GMENU_InitControl(control, x, y, 1, nullptr);
    if (!control)
        return;
    control->kind = GMKIND_LABEL;
    control->flags &= ~GMFLAG_ENABLED;
    // The items pointer may be null after a failed allocation; GMENU_InitText then returns without
    // doing anything.
    GMENU_InitText(control->items, 0, 0, align, 0x100, 1, text, font, colour, owns, 1.0f);
}

void GMENU_InitImage(GmenuControl* control, std::int32_t x, std::int32_t y, std::uint8_t align,
                     CTexture* shape) {
    GMENU_InitControl(control, x, y, 1, nullptr);
    if (!control)
        return;
    control->kind = GMKIND_IMAGE;
    GMENU_InitShape(control->items, 0, 0, align, 0x100, 1, shape, 0);
}

void GMENU_InitSizedImage(GmenuControl* control, std::int32_t x, std::int32_t y, std::uint8_t align,
                          CTexture* shape, std::int32_t width, std::int32_t height) {
    GMENU_InitControl(control, x, y, 1, nullptr);
    if (!control)
        return;
    control->kind = GMKIND_IMAGE;
    GMENU_InitSizedShape(control->items, 0, 0, align, 0x100, 1, shape, width, height, 0);
}

namespace {

// The three texts (normal, focused, pressed) of a button at (x, y).
void buttonTexts(GmenuControl* c, std::int32_t x, std::int32_t y, std::uint8_t align,
                 const char* text, std::int32_t maxWidth) {
    const std::uint32_t colours[3] = {GMCOLOUR_WHITE, GMCOLOUR_YELLOW, GMCOLOUR_PRESSED};
    for (int i = 0; i < 3; ++i) {
        // The shift gives the masks 1, 2 and 4, one state bit for each text, so the state of the
        // button selects which colour is seen.
        GMENU_InitText(&c->items[i], x, y, align, std::uint16_t(1 << i), 1, text, GMENU_MenuFont(),
                       colours[i], 0, 1.0f);
        GMENU_SetTextWidth(&c->items[i], maxWidth);
    }
}

} // namespace

void GMENU_InitTextButton(GmenuControl* control, std::int32_t x, std::int32_t y, std::uint8_t align,
                          std::int32_t width, std::int32_t height, const char* text,
                          GmenuHandler userHandler, std::int32_t maxWidth) {
    if (!GMENU_InitKindControl(control, x, y, 4, userHandler, GMKIND_BUTTON, 27))
        return;
    buttonTexts(control, 0, 0, align, text, maxWidth);
    // The reaction area reaches past the text's anchor on its open side.
    const std::int32_t dx = (align & 3) == 0 ? -25 : (align & 3) == 2 ? 25 : 0;
    // Example: with align 0 the rectangle starts 25 left of and 2 above the text's anchor; with
    // 0x22 it is moved 25 right and 2 down. A centred axis gets no shift.
    const std::int32_t dy = (align & 0x30) == 0 ? -2 : (align & 0x30) == 0x20 ? 2 : 0;
    GMENU_InitRect(&control->items[3], dx, dy, align, 0x100, 1, width, height, 0);
}

void GMENU_EnableTextButton(GmenuControl* control) {
    if (!control || control->itemCount < 1)
        return;
    control->flags |= GMFLAG_ENABLED;
    // Only the normal text is recoloured; the focused and pressed texts keep their colours through
    // enabling and disabling.
    GMENU_SetTextColour(&control->items[0], GMCOLOUR_WHITE);
}

void GMENU_DisableTextButton(GmenuControl* control) {
    if (!control || control->itemCount < 1)
        return;
    control->flags &= ~GMFLAG_ENABLED;
    GMENU_SetTextColour(&control->items[0], GMCOLOUR_DISABLED);
}

void GMENU_SetButtonText(GmenuControl* control, const char* text) {
    if (!control)
        return;
    // Stops before item 3, which is the reaction rectangle. The texts are refitted to the button's
    // maximum width as they are replaced.
    for (int i = 0; i < 3 && i < control->itemCount; ++i)
        GMENU_SetText(&control->items[i], text);
}

void GMENU_InitListButton(GmenuControl* control, const char* text, std::uint8_t align,
                          std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                          GmenuHandler userHandler) {
    if (!GMENU_InitKindControl(control, x, y, 4, userHandler, GMKIND_BUTTON, 27))
        return;
    // Here (x, y) is the top left corner of the row, so a centred text has to be moved to the
    // middle itself. A row of 200 by 24 with align 0x11 puts the text's anchor at 101, 14, while
    // the reaction rectangle fills the row from 0, 0.
    const std::int32_t tx = (align & 3) == 1 ? width / 2 + 1 : 0;
    const std::int32_t ty = (align & 0x30) == 0x10 ? height / 2 + 2 : 0;
    buttonTexts(control, tx, ty, align, text, width);
    GMENU_InitRect(&control->items[3], 0, 0, 0, 0x100, 1, width, height, 0);
}

void GMENU_InitArrowButton(GmenuControl* control, std::int32_t x, std::int32_t y,
                           std::uint8_t align, CTexture* normal, CTexture* focused,
                           CTexture* pressed, GmenuHandler userHandler) {
    if (!GMENU_InitKindControl(control, x, y, 4, userHandler, GMKIND_ARROW, 27))
        return;
    const std::uint8_t a = swappedAlign(align);
    GMENU_InitShape(&control->items[0], 0, 0, a, GMSTATE_NORMAL, 1, normal, 0);
    GMENU_InitShape(&control->items[1], 0, 0, a, GMSTATE_FOCUSED, 1, focused, 0);
    // The pressed art sits one pixel right and down, so the arrow appears to sink when pressed.
    GMENU_InitShape(&control->items[2], 1, 1, a, GMSTATE_PRESSED, 1, pressed, 0);
    const std::int32_t w = normal ? normal->GetWidth() : 0, h = normal ? normal->GetHeight() : 0;
    const std::int32_t dx = (align & 0x10) ? 0 : (align & 0x02) ? 5 : -5;
    const std::int32_t dy = (align & 0x01) ? 0 : (align & 0x20) ? 2 : -2;
    // The reaction area is the normal art with 5 pixels more at each side and 2 more above and
    // below. Art of 20 by 16 with align 0 gives 30 by 20, starting at -5, -2; for right or bottom
    // alignment the shift changes sign, so the margin stays even.
    GMENU_InitRect(&control->items[3], dx, dy, a, 0x100, 1, w + 10, h + 4, 0);
}

void GMENU_InitArtArrow(GmenuControl* control, std::int32_t x, std::int32_t y, std::uint8_t align,
                        std::int32_t orientation, std::uint32_t id, GmenuHandler userHandler) {
    GMENU_InitArrowButton(control, x, y, align, art(10), art(11), art(11), userHandler);
    if (!control || control->itemCount < 3)
        return;
    // The id can be merged in only now, since the initialiser has just rebuilt the flags. Masking
    // with GMFLAG_ID keeps a large id from setting other flags.
    control->flags |= id & GMFLAG_ID;
    for (int k = 0; k < 3; ++k)
        GMENU_SetShapeOrientation(&control->items[k], orientation);
}

void GMENU_InitToggle(GmenuControl* control, std::int32_t x, std::int32_t y, std::uint8_t align,
                      CTexture* const shapes[4], std::int32_t state, GmenuHandler userHandler) {
    GMENU_InitControl(control, x, y, 0, userHandler);
    if (!control)
        return;
    control->kind = GMKIND_TOGGLE;
    GmenuControl* kids = allocChildren(control, 2);
    if (!kids)
        return;
    for (int i = 0; i < 2; ++i) {
        // Each state has two pictures: shapes[0] and [1] are the normal and lit art of state 0,
        // shapes[2] and [3] those of state 1. Both buttons lie at the same place, and
        // GMENU_SetToggle decides which one is shown.
        GMENU_InitArrowButton(&kids[i], 0, 0, align, shapes[2 * i], shapes[2 * i + 1],
                              shapes[2 * i + 1], toggleChild);
        kids[i].parent = control;
    }
    GMENU_SetToggle(control, state);
}

void GMENU_SetToggle(GmenuControl* control, std::int32_t state) {
    if (!control || control->kind != GMKIND_TOGGLE || control->childCount < 2)
        return;
    const int shown = state ? 1 : 0;
    // A toggle has no data of its own and keeps its state, 0 or 1, in the spinner's index. Setting
    // it from code does not call the user handler; toggleChild does that for a click.
    control->data.spinner.index = std::int16_t(shown);
    GMENU_Show(&control->children[shown]);
    GMENU_Hide(&control->children[1 - shown]);
    GMENU_MarkTreeChanged(control, 1);
    // The two buttons change places under a pointer that may not be moving, so a move is posted to
    // have the pointer's position looked at again.
    GMENU_PostPointerMove();
}

void GMENU_InitSpinner(GmenuControl* control, std::int32_t x, std::int32_t y,
                       std::uint8_t labelAlign, const char* label, std::int32_t valueX,
                       std::uint8_t align, const char* const* texts, std::int32_t count,
                       std::int32_t index, std::int32_t width, GmenuHandler userHandler) {
    if (!GMENU_InitKindControl(control, x, y, 4, userHandler, GMKIND_SPINNER, 26))
        return;
    control->kindHandler = GMENU_SpinnerHandler;
    GmenuSpinnerData& d = control->data.spinner;
    // Only the pointer to the list is kept, so the list and its strings must outlive the control.
    d.texts = texts;
    d.count = std::int16_t(std::max(0, count));
    // The inner maximum keeps the upper bound at 0 or more for an empty list; std::clamp requires
    // that the upper bound is not below the lower one.
    d.index = std::int16_t(std::clamp(index, 0, std::max(0, count - 1)));
    d.change = userHandler;
    const char* shown = label ? label : OVERLAY_String(kNoLabel);
    CRenderFont* font = GMENU_MenuFont();
    GMENU_InitText(&control->items[0], 0, 0, labelAlign, GMSTATE_NORMAL | GMSTATE_PRESSED, 1, shown,
                   font, GMCOLOUR_WHITE, 0, 1.0f);
    GMENU_InitText(&control->items[1], 0, 0, labelAlign, GMSTATE_FOCUSED, 1, shown, font,
                   GMCOLOUR_YELLOW, 0, 1.0f);
    GMENU_InitText(&control->items[2], valueX, 0, align, GMSTATE_NORMAL | GMSTATE_PRESSED, 1,
                   nullptr, font, GMCOLOUR_WHITE, 0, 1.0f);
    GMENU_InitText(&control->items[3], valueX, 0, align, GMSTATE_FOCUSED, 1, nullptr, font,
                   GMCOLOUR_YELLOW, 0, 1.0f);
    // The limits are set before the first value is put in; 40 of the width is kept free of text,
    // since the arrows stand at both ends of the value field.
    GMENU_SetTextWidth(&control->items[2], width - 40);
    GMENU_SetTextWidth(&control->items[3], width - 40);
    setSpinnerTexts(control);
    GmenuControl* arrows = allocChildren(control, 2);
    if (!arrows)
        return;
    // With valueX 300 and width 200 the arrows stand at 302 and 498; the second is right-aligned,
    // so it ends there rather than starts.
    const std::int32_t at[2] = {valueX + 2, width + valueX - 2};
    // These ids are sent to GMENU_SpinnerHandler as events by spinnerArrow; they are not free to
    // choose.
    const std::uint32_t id[2] = {3, 1};
    const std::int32_t orientation[2] = {0, 4};
    const std::uint8_t arrowAlign[2] = {0x00, 0x02};
    for (int i = 0; i < 2; ++i) {
        GMENU_InitArtArrow(&arrows[i], at[i], 0, arrowAlign[i], orientation[i], id[i],
                           spinnerArrow);
        arrows[i].parent = control;
    }
}

void GMENU_InitSpinnerNoLabel(GmenuControl* control, std::int32_t x, std::int32_t y,
                              std::int32_t valueX, std::uint8_t align, const char* const* texts,
                              std::int32_t count, std::int32_t index, std::int32_t width,
                              GmenuHandler userHandler) {
    GMENU_InitSpinner(control, x, y, 0, nullptr, valueX, align, texts, count, index, width,
                      userHandler);
}

void GMENU_SetSpinnerIndex(GmenuControl* control, std::int32_t index) {
    if (!control || control->kind != GMKIND_SPINNER)
        return;
    GmenuSpinnerData& d = control->data.spinner;
    // Values out of range are clamped here, whereas stepping with the arrows wraps round. The
    // change callback is not called, so a callback may use this function without calling itself
    // again.
    d.index = std::int16_t(std::clamp(index, 0, std::max(0, d.count - 1)));
    setSpinnerTexts(control);
    GMENU_MarkChanged(control);
}

namespace {

void spinnerEnabled(GmenuControl* control, bool on) {
    if (!control || control->kind != GMKIND_SPINNER || control->itemCount < 4)
        return;
    const std::uint32_t colour = on ? GMCOLOUR_WHITE : GMCOLOUR_DISABLED;
    // Items 0 and 2 are the label and value outside the focus; the focused copies keep their
    // colour. GMFLAG_ENABLED is not touched, the arrows are shown or hidden instead.
    GMENU_SetTextColour(&control->items[0], colour);
    GMENU_SetTextColour(&control->items[2], colour);
    for (int i = 0; i < control->childCount && control->children; ++i)
        (on ? GMENU_Show : GMENU_Hide)(&control->children[i]);
    GMENU_MarkTreeChanged(control, 1);
}

} // namespace

void GMENU_EnableSpinner(GmenuControl* control) {
    spinnerEnabled(control, true);
}

void GMENU_DisableSpinner(GmenuControl* control) {
    spinnerEnabled(control, false);
}

int GMENU_SpinnerHandler(GmenuControl* control, std::int32_t event) {
    if (!control || (event != GMEV_RIGHT && event != GMEV_LEFT))
        return 0;
    GmenuSpinnerData& d = control->data.spinner;
    if (d.count < 2)
        return 1; // ignored, and the focus stays
    // Wraps at both ends. Adding the count before taking the remainder keeps the number from going
    // negative: with 5 texts, left from index 0 gives (0 + 4) % 5 = 4.
    d.index = std::int16_t(event == GMEV_RIGHT ? (d.index + 1) % d.count
                                               : (d.index + d.count - 1) % d.count);
    setSpinnerTexts(control);
    GMENU_MarkChanged(control);
    // The callback runs after the index and the texts are updated, so it can read the new value
    // from the control.
    if (d.change)
        d.change(control, event);
    MSOUND_Play(21);
    return 1;
}

std::uint32_t GMENU_MeterColour(std::int32_t percent) {
    // The limits are inclusive from below: 75 still takes the second colour and 76 the first.
    // Anything under 26, negative values included, ends at the last return.
    if (percent >= 76)
        return 0xFF02A906;
    if (percent >= 51)
        return 0xFFFFE502;
    if (percent >= 26)
        return 0xFFFF4F02;
    return 0xFFCA0C07;
}

void GMENU_InitMeter(GmenuControl* control, std::int32_t x, std::int32_t y, std::uint8_t align,
                     std::int32_t width, std::int32_t percent, GmenuHandler userHandler) {
    CTexture* left = art(23);
    CTexture* middle = art(24);
    CTexture* right = art(25);
    CTexture* reference = art(1);
    const std::int32_t refH = reference ? reference->GetHeight() : 0;
    // Alignment is settled here by moving the control to its top left corner, so that all items
    // inside can use align 0. The height used is that of art slot 1, not of the meter's own
    // pieces.
    if (align & 0x10)
        x -= width / 2;
    else if (align & 0x02)
        x -= width;
    if (align & 0x01)
        y -= refH / 2;
    else if (align & 0x20)
        y -= refH;
    GMENU_InitControl(control, x, y, 7, userHandler);
    if (!control || control->itemCount < 7)
        return;
    const std::int32_t lw = left ? left->GetWidth() : 0;
    const std::int32_t rw = right ? right->GetWidth() : 0;
    const std::int32_t mh = middle ? middle->GetHeight() : 0;
    // The 2 leaves one pixel free at each end. With width 200 and end pieces 10 wide, inner is
    // 178, a percent of 50 fills 89, and the dividers below fall at 55, 99 and 143. The percent is
    // not clamped, so callers must pass 0 to 100.
    const std::int32_t inner = width - lw - rw - 2;
    DrawItem* it = control->items;
    GMENU_InitShape(&it[0], 0, 0, 0, 0x100, 1, left, 0);
    GMENU_InitSizedShape(&it[1], lw, 0, 0, 0x100, 1, middle, width - lw - rw, mh, 0);
    GMENU_InitShape(&it[2], width - rw, 0, 0, 0x100, 1, right, 0);
    GMENU_InitRect(&it[3], lw + 1, 4, 0, 0x100, 1, inner * percent / 100, mh - 8,
                   GMENU_MeterColour(percent));
    for (int k = 1; k <= 3; ++k)
        GMENU_InitRect(&it[3 + k], lw + 1 + inner / 4 * k, 4, 0, 0x100, 1, 1, mh - 8, 0xFF000000);
}

void GMENU_InitSlider(GmenuControl* control, std::int32_t x, std::int32_t y, std::uint8_t align,
                      const char* label, std::int32_t trackX, std::int32_t trackY,
                      std::int32_t width, std::int32_t steps, std::int32_t value,
                      GmenuHandler userHandler) {
    GMENU_InitControl(control, x, y, 2, userHandler);
    if (!control || control->itemCount < 2)
        return;
    control->kind = GMKIND_SLIDER;
    control->kindHandler = GMENU_SliderHandler;
    control->soundSet = 27;
    GmenuSliderData& d = control->data.slider;
    // steps counts the positions, so 11 steps give the values 0 to 10. The length is the thumb's
    // travel, which is shorter than the track by 45 to leave room for the ends.
    d.maximum = std::int16_t(steps - 1);
    d.length = std::int16_t(width - 45);
    const char* shown = label ? label : OVERLAY_String(kNoLabel);
    CRenderFont* font = GMENU_MenuFont();
    GMENU_InitText(&control->items[0], 0, 0, align, GMSTATE_NORMAL, 1, shown, font, GMCOLOUR_WHITE,
                   0, 1.0f);
    GMENU_InitText(&control->items[1], 0, 0, align, GMSTATE_FOCUSED | GMSTATE_PRESSED, 1, shown,
                   font, GMCOLOUR_YELLOW, 0, 1.0f);
    GmenuControl* track = allocChildren(control, 1);
    if (!track)
        return;
    CTexture* bar = art(13);
    GMENU_InitControl(track, trackX, trackY, 1, nullptr);
    track->parent = control;
    track->soundSet = 27;
    GMENU_InitSizedShape(track->items, 0, 0, 0, 0x100, 1, bar, width, bar ? bar->GetHeight() : 0,
                         0);
    GmenuControl* parts = allocChildren(track, 3);
    if (!parts)
        return;
    const int normal[3] = {12, 14, 18}, lit[3] = {15, 17, 19};
    CTexture* rightEnd = art(14);
    // Left arrow, right arrow, thumb: this order is relied on by thumbOf, which takes child 2.
    const std::int32_t at[3] = {0, width - (rightEnd ? rightEnd->GetWidth() : 0), 22};
    for (int i = 0; i < 3; ++i) {
        GmenuControl& p = parts[i];
        GMENU_InitControl(&p, at[i], 0, 2, i < 2 ? GMENU_SliderArrowHandler : nullptr);
        p.parent = track;
        p.soundSet = 27;
        p.kind = i < 2 ? GMKIND_SLIDER : GMKIND_THUMB;
        // The id is 0 for the left arrow and 1 for the right; GMENU_SliderArrowHandler tells the
        // direction from it.
        p.flags |= std::uint32_t(i < 2 ? i : 0);
        GMENU_InitShape(&p.items[0], 0, 0, 0, GMSTATE_NORMAL, 1, art(normal[i]), 0);
        GMENU_InitShape(&p.items[1], 0, 0, 0, GMSTATE_FOCUSED | GMSTATE_PRESSED, 1, art(lit[i]), 0);
    }
    parts[2].kindHandler = GMENU_SliderTrackHandler;
    // Comes last because the value also places the thumb, and thumbOf finds none until the track
    // and its parts exist.
    GMENU_SetSliderValue(control, value);
}

void GMENU_SetSliderValue(GmenuControl* control, std::int32_t value) {
    if (!control || control->kind != GMKIND_SLIDER)
        return;
    GmenuSliderData& d = control->data.slider;
    // Clamping here means callers may pass a value one step too far, as GMENU_SliderHandler does
    // at both ends. The user handler is not called from this function.
    d.value = std::int16_t(std::clamp(value, 0, std::max(0, std::int32_t(d.maximum))));
    if (GmenuControl* thumb = thumbOf(control)) {
        thumb->x = std::int16_t(thumbX(d));
        GMENU_MarkChanged(thumb);
    }
    GMENU_MarkChanged(control);
}

int GMENU_SliderHandler(GmenuControl* control, std::int32_t event) {
    if (!control)
        return 0;
    const GmenuSliderData& d = control->data.slider;
    if (event == GMEV_RIGHT || event == GMEV_LEFT) {
        // At either end the value stays put, but the sound and the user handler still follow.
        GMENU_SetSliderValue(control, d.value + (event == GMEV_RIGHT ? 1 : -1));
        MSOUND_Play(21);
        // Taking the step keeps the focus here, so the user handler hears
        // of it from the kind, as a spinner's change callback does.
        if (control->userHandler)
            control->userHandler(control, event);
        return 1;
    }
    if (event == GMEV_DRAG)
        GMENU_SetSliderValue(control, d.value);
    return 0;
}

int GMENU_SliderArrowHandler(GmenuControl* control, std::int32_t event) {
    GmenuControl* slider = sliderOf(control);
    if (event != GMEV_ACTIVATE || !slider)
        return 0;
    // The arrow sends the same event as the left or right key would, so stepping, sound and user
    // handler are handled in one place, GMENU_SliderHandler.
    GMENU_SendEvent(slider, (control->flags & GMFLAG_ID) == 0 ? GMEV_LEFT : GMEV_RIGHT);
    return 1;
}

int GMENU_SliderTrackHandler(GmenuControl* thumb, std::int32_t event) {
    GmenuControl* slider = sliderOf(thumb);
    std::int32_t ox = 0, oy = 0, px = 0, py = 0;
    GMENU_GetOrigin(thumb, &ox, &oy);
    // A diagnostic of the original; the debug output, never standard output.
    PRINT(PRINT_INPUT, "Parent: <%d,%d>\n", ox, oy);
    if (!slider || !GMENU_GetPointer(&px, &py))
        return 0;
    // From here px is measured from the origin just fetched, on the same scale as thumb->x, so the
    // two can be compared and assigned directly.
    px -= ox;
    GmenuSliderData& d = slider->data.slider;
    const auto fromX = [&](std::int32_t at) {
        // The inverse of thumbX, rounded to the nearest step: with length 155 and maximum 10, x
        // 100 gives (780 + 77) / 155 = 5. The result may lie out of range, and
        // GMENU_SetSliderValue clamps it.
        return d.length > 0 ? ((at - 22) * d.maximum + d.length / 2) / d.length : 0;
    };
    if (event == GMEV_POINTERPRESS) {
        thumb->flags |= GMFLAG_CAPTURE;
    } else if (event == 12 || event == 13) {
        thumb->flags &= ~GMFLAG_CAPTURE;
        // Setting the value also moves the thumb from wherever the drag left it to the place of
        // the nearest step.
        GMENU_SetSliderValue(slider, fromX(px));
        if (slider->userHandler)
            slider->userHandler(slider, event);
    } else if (event == GMEV_DRAG) {
        // Beyond either end just the thumb is pinned, and neither value nor handlers are touched
        // during the drag. The value follows from the pointer's position with event 12 or 13,
        // where clamping gives the end value.
        if (px <= 21) {
            thumb->x = 22;
        } else if (px > d.length + 22) {
            thumb->x = std::int16_t(d.length + 22);
        } else {
            GMENU_SetSliderValue(slider, fromX(px));
            if (slider->kindHandler)
                slider->kindHandler(slider, GMEV_DRAG);
            if (slider->userHandler)
                slider->userHandler(slider, GMEV_DRAG);
            MSOUND_Play(21);
            // Must come after the calls above, which put the thumb at the place of its step; this
            // puts it back under the pointer so that it glides between steps while dragged.
            thumb->x = std::int16_t(px);
        }
        GMENU_MarkChanged(thumb);
    }
    return 0;
}

namespace {

// Frame task of slot 0 {deadline}: ends the message once the deadline passed.
void messageTimer(std::int32_t* request) {
    // The signed difference stays right when the counter wraps, as long as the two are less than
    // half its range apart. Deadline 0x10 at count 0xFFFFFFF0 gives -32, so the message stays;
    // comparing the plain numbers would end it at once.
    if (std::int32_t(std::uint32_t(TIMER_getcount()) - std::uint32_t(request[0])) < 0)
        return;
    // The task is removed by its function and deadline, so the timer of another message with a
    // different deadline is not the one named. The pop itself is queued as a frame task instead of
    // being called from inside this one.
    GMENU_RemoveFrameTaskFor(0, messageTimer, request[0]);
    GMENU_AddFrameTask(GMENU_PopLevel, 0, 0, 0, 0);
}

} // namespace

void GMENU_ShowMessage(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                       const char* text, std::int32_t owns, std::int32_t duration) {
    GmenuControl* c = GMENU_AllocControls(2, 0, 0);
    if (!c)
        return;
    const std::int32_t textWidth =
        std::int32_t(R2D_FontTextWidth(GMENU_MenuFont(), text ? text : ""));
    // Leaves 16 pixels at each side of the text but never goes below 240: a text 100 wide gets
    // 240, one 300 wide gets 332.
    const std::int32_t boxWidth = std::max(240, textWidth + 32);
    const std::int32_t boxX = x + width / 2 - 120, boxY = y + height / 2 - 20;
    // The pause panel's shaded box: its fill.
    GMENU_InitControl(&c[0], boxX, boxY, 1, nullptr);
    c[0].flags &= ~GMFLAG_ENABLED;
    GMENU_InitRect(c[0].items, 0, 0, 0, 0x100, 1, boxWidth, 40, 0xC0101010);
    GMENU_InitLabel(&c[1], boxX + boxWidth / 2, y + height / 2 - 7, 0x01, text, GMENU_MenuFont(),
                    GMCOLOUR_WHITE, owns);
    // The depth is noted before the push because a refusal is recognised by the depth staying the
    // same. Once the push succeeds the level holds the controls, so they may be freed here only in
    // the refused case.
    const std::int32_t depth = GMENU_GetDepth();
    GMENU_PushLevel(c, 2, nullptr, 0, nullptr);
    if (GMENU_GetDepth() == depth) {
        GMENU_FreeControls(c, 2); // a sixth level is refused
        return;
    }
    // The sum is made unsigned so that it may wrap with the counter; messageTimer allows for that.
    // The duration is in the units of TIMER_getcount.
    const std::int32_t deadline = std::int32_t(std::uint32_t(TIMER_getcount()) + duration);
    if (!GMENU_AddFrameTask(messageTimer, deadline, 0, 0, 0))
        GMENU_PopLevel(nullptr); // no room for its timer: it would never leave
}

// ---- small accessors ----

void GMENU_SetVisible(GmenuControl* control, std::int32_t on) {
    if (!control)
        return;
    // Changes the flag alone and does not mark the control as changed, unlike the setters for
    // spinner, slider and toggle.
    if (on)
        control->flags |= GMFLAG_VISIBLE;
    else
        control->flags &= ~GMFLAG_VISIBLE;
}

void GMENU_SetColour(GmenuControl* control, std::uint32_t colour) {
    if (!control || control->itemCount < 1 || !control->items)
        return;
    // Looks at the first item only, so on a button this recolours the normal text and leaves the
    // focused and pressed ones.
    DrawItem& item = control->items[0];
    if (item.Kind == GMKIND_TEXT)
        item.K.text.colour = colour;
    else if (item.Kind == GMKIND_RECT)
        item.Data.colour = colour;
}

std::int32_t GMENU_GetValue(const GmenuControl* control) {
    if (!control)
        return 0;
    // The kind must be checked before the data is read, since it tells which of the data members
    // is in use. For a spinner the result is the index in its list, for a slider the step from 0
    // to its maximum.
    if (control->kind == GMKIND_SPINNER)
        return control->data.spinner.index;
    if (control->kind == GMKIND_SLIDER)
        return control->data.slider.value;
    return 0;
}

void GMENU_SetDestroyCallback(GmenuControl* control, GmenuDestroy destroy) {
    if (control)
        control->destroy = destroy;
}
