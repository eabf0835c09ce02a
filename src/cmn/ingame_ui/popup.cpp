/*
 * Builds a modal box of buttons in three steps and pushes it as a menu level. GMENU_BeginPopup
 * allocates the controls and settles the width, GMENU_AddPopupItem fills button after button, and
 * GMENU_EndPopup fixes the height, centres the box and pushes it. The build in progress is kept in
 * gBuild, while gHandler outlives it so that itemHandler can pass events on to the caller once the
 * popup is up.
 */
#include "cmn/ingame_ui/popup.h"

#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/pausepanel.h"
#include "cmn/render_zqgl/r2d.h"

#include <algorithm>
#include <cmath>

namespace {

struct PopupBuild {
    GmenuControl* controls = nullptr; // mode, box, title, the items, closing mode
    std::int32_t capacity = 0, count = 0;
    std::int32_t defaultItem = -1;
    std::int32_t x = 0, y = 0, width = 0, height = 0; // the rectangle to centre in
    std::int32_t popupWidth = GMENU_POPUPWIDTH;
    GmenuHandler handler = nullptr;
};
PopupBuild gBuild;
GmenuHandler gHandler = nullptr; // the pushed popup's
GmenuPopupBox gLast{};

constexpr int kFirstItem = 3;

int itemHandler(GmenuControl* control, std::int32_t event) {
    if (event == GMEV_BACK) {
        GMENU_ClosePopup();
        return 1;
    }
    return gHandler ? gHandler(control, event) : 0;
}

} // namespace

void GMENU_BeginPopup(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                      const char* title, std::int32_t titleWidth, std::int32_t capacity,
                      GmenuHandler handler) {
    // One build at a time: while another is open this call changes nothing, and the open build
    // keeps its own title and handler.
    if (gBuild.controls || capacity < 1)
        return;
    // The four extra controls are the opening mode, box, title and closing mode. The box waits for
    // GMENU_EndPopup, since its height depends on the items added.
    GmenuControl* c = GMENU_AllocControls(capacity + 4, 0, 0);
    if (!c)
        return;
    gBuild = PopupBuild{};
    gBuild.controls = c;
    gBuild.capacity = capacity;
    gBuild.handler = handler;
    gBuild.x = x;
    gBuild.y = y;
    gBuild.width = width;
    gBuild.height = height;
    const float measured = R2D_FontTextWidth(GMENU_MenuFont(), title ? title : "");
    // A title measuring 300.4 gives 301 + 20 = 321 pixels; a short one keeps the minimum of 280.
    // The width must be settled before any item is added, because the buttons are sized and
    // centred from it.
    gBuild.popupWidth = std::max(GMENU_POPUPWIDTH, std::int32_t(std::ceil(measured)) + 20);
    GMENU_InitControl(&c[0], 0, 0, 1, nullptr);
    c[0].flags &= ~GMFLAG_ENABLED;
    GMENU_InitRenderMode(c[0].items, -50.0f, 0);
    GMENU_InitLabel(&c[2], gBuild.popupWidth / 2, 12, 0x01, title ? title : "", GMENU_MenuFont(),
                    0xFFF0F000, 0);
    if (titleWidth > 0 && c[2].items)
        GMENU_SetTextWidth(c[2].items, titleWidth);
}

void GMENU_AddPopupItem(std::int32_t id, const char* text, std::intptr_t argument,
                        std::int32_t isDefault) {
    if (!gBuild.controls || gBuild.count >= gBuild.capacity)
        return;
    const std::int32_t k = gBuild.count++;
    GmenuControl& item = gBuild.controls[kFirstItem + k];
    GMENU_InitTextButton(&item, gBuild.popupWidth / 2, 36 + 22 * k, 0x01, gBuild.popupWidth - 30,
                         20, text ? text : "", itemHandler, 0);
    // Only the id byte is replaced. Masking the id keeps a large value from spilling into the
    // other flags.
    item.flags = (item.flags & ~GMFLAG_ID) | (std::uint32_t(id) & GMFLAG_ID);
    item.data.user = reinterpret_cast<void*>(argument);
    if (isDefault)
        gBuild.defaultItem = k;
}

GmenuControl* GMENU_EndPopup() {
    if (!gBuild.controls)
        return nullptr;
    GmenuControl* c = gBuild.controls;
    const std::int32_t n = gBuild.count;
    const std::int32_t total = gBuild.capacity + 4;
    const std::int32_t width = gBuild.popupWidth;
    // Two items give 43 + 44 = 87. In a 640 by 480 rectangle at the origin, a popup 280 wide then
    // lands at x 180, y 196.
    const std::int32_t height = 43 + 22 * n;
    const std::int32_t px = gBuild.x + (gBuild.width - width) / 2;
    const std::int32_t py = gBuild.y + (gBuild.height - height) / 2;
    gLast = {px, py, width, height};
    GMENU_InitShadedBox(&c[1], 0, 0, width, height);
    // Unused item records stay empty and hidden; the closing control follows them.
    for (std::int32_t k = n; k < gBuild.capacity; ++k) {
        GMENU_InitControl(&c[kFirstItem + k], 0, 0, 0, nullptr);
        c[kFirstItem + k].flags &= ~(GMFLAG_VISIBLE | GMFLAG_ENABLED);
    }
    GmenuControl& closing = c[total - 1];
    GMENU_InitControl(&closing, 0, 0, 1, nullptr);
    closing.flags &= ~GMFLAG_ENABLED;
    GMENU_InitRenderMode(closing.items, -100.0f, 0);
    // Everything lies inside the popup's box, placed by the level's first control.
    for (std::int32_t i = 0; i < total; ++i) {
        c[i].x = std::int16_t(c[i].x + px);
        c[i].y = std::int16_t(c[i].y + py);
    }
    if (n > 0)
        GMENU_LinkVertical(&c[kFirstItem], n, 1);
    // Without a default item the focus starts on the first button; without any items there is no
    // focus.
    GmenuControl* focus =
        n > 0 ? &c[kFirstItem + (gBuild.defaultItem >= 0 ? gBuild.defaultItem : 0)] : nullptr;
    gHandler = gBuild.handler;
    const std::int32_t depth = GMENU_GetDepth();
    GMENU_PushLevel(c, total, focus, 0, nullptr);
    gBuild = PopupBuild{};
    // An unchanged depth means the push was refused, so the controls are still owned here and must
    // be freed. gBuild has been reset by then, which lets a new build begin either way.
    if (GMENU_GetDepth() == depth) {
        GMENU_FreeControls(c, total); // a sixth level is refused
        return nullptr;
    }
    return c;
}

void GMENU_ClosePopup() {
    // At the next task pass: the control that asked is still being handled.
    GMENU_AddFrameTask(GMENU_PopLevel, 0, 0, 0, 0);
}

GmenuPopupBox GMENU_LastPopupBox() {
    return gLast;
}
