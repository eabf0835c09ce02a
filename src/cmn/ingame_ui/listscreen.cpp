/*
 * Builds a full-panel screen with a column of buttons in slot 0 and tears it down again.
 * GMENU_BeginListScreen allocates the controls for a fixed capacity, GMENU_AddListItem fills them
 * in order, and GMENU_EndListScreen links them, opens the slot and adds the sprite. gBuild lives
 * only between the first and last of these calls, while gOpen keeps what the closing needs.
 * Leaving for the pause menu first stores a deferred call and then closes the slot; the call is
 * requested once the slot has been freed.
 */
#include "cmn/ingame_ui/listscreen.h"

#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/msound.h"
#include "cmn/ingame_ui/pauseflow.h"
#include "cmn/ingame_ui/pausepanel.h"
#include "cmn/ingame_ui/pauseprefs.h"
#include "cmn/ingame_ui/pausestate.h"
#include "cmn/render_zqgl/r2d.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/text/wordapi.h"

#include <cstring>

namespace {

constexpr int kFirstItem = 2; // after the panel and the done button

// A non-null controls pointer marks a build in progress: a second begin is refused, and adding or
// ending without one does nothing.
struct ListBuild {
    GmenuControl* controls = nullptr;
    std::int32_t capacity = 0, count = 0;
    std::int32_t done = 0;
    GmenuHandler handler = nullptr;
};
ListBuild gBuild;

// What the open screen frees when it closes.
struct ListOpen {
    // Non-zero when the screen has a done button, which also decides what back on an item does.
    std::int32_t done = 0;
    // The two texts are set only if the caller handed them over; otherwise they stay null and the
    // caller keeps them.
    char* title = nullptr;
    char* subtitle = nullptr;
    GmenuTask close = nullptr;
    std::int32_t closeArgs[4] = {};
    // True while a sprite is up whose end will free the slot.
    bool sprite = false;
};
ListOpen gOpen;

// Does nothing on a screen without a done button or while an online menu request is pending.
void backToPause() {
    if (!gOpen.done || GMENU_Online().MenuRequestPending())
        return;
    // Must be stored before the slot closes, because the end of the slot is what requests the
    // deferred call.
    GMENU_SetDeferredCall(GMENU_ShowPauseMenu, 2, 2, 0, 0);
    GMENU_CloseSlot(0);
}

// Back on an item returns to the pause menu when the screen has a done button.
GmenuHandler gItemHandler = nullptr;

// Stands between the toolkit and the page's handler, so that back can be caught before the page
// sees it.
int listItem(GmenuControl* control, std::int32_t event) {
    if (event == GMEV_BACK && gOpen.done) {
        backToPause();
        return 1;
    }
    return gItemHandler ? gItemHandler(control, event) : 0;
}

int doneButton(GmenuControl*, std::int32_t event) {
    if (event != GMEV_ACTIVATE && event != GMEV_BACK)
        return 0;
    backToPause();
    return 1;
}

void closeList(std::int32_t*) {
    // Read before the hide, since the sprite's stop clears the flag; read later, it could make the
    // slot be freed twice.
    const bool sprite = gOpen.sprite;
    GMENU_HideSlot(0);
    if (GmenuTask close = gOpen.close) {
        // Cleared before the call, so the callback runs once and may itself set another without
        // losing it.
        gOpen.close = nullptr;
        close(gOpen.closeArgs);
    }
    MEM_freebuffer(gOpen.title);
    MEM_freebuffer(gOpen.subtitle);
    gOpen.title = gOpen.subtitle = nullptr;
    // Without a sprite no end comes to free the slot.
    if (!sprite) {
        GMENU_FreeHomeSlotOn(1);
        GMENU_RequestDeferredCall(0);
    }
}

// The sprite's end frees the slot and runs its deferred call.
int listSprite(int op, int slot, std::intptr_t) {
    if (op == R2D_OP_STOP) {
        gOpen.sprite = false;
        GMENU_FreeHomeSlotOn(1);
        GMENU_RequestDeferredCall(0);
        return 0;
    }
    return GMENU_DrawSlot(op, slot, 0);
}

} // namespace

void GMENU_BeginListScreen(char* title, std::int32_t ownTitle, char* subtitle,
                           std::int32_t ownSubtitle, std::int32_t style, std::int32_t capacity,
                           std::int32_t done, GmenuHandler handler) {
    if (gBuild.controls || capacity < 1)
        return;
    // The two extra controls are the panel at index 0 and the done button at index 1, allocated
    // even if no button is wanted.
    GmenuControl* c = GMENU_AllocControls(capacity + kFirstItem, 0, 0);
    if (!c)
        return;
    gBuild = ListBuild{};
    gBuild.controls = c;
    gBuild.capacity = capacity;
    gBuild.done = done;
    gBuild.handler = handler;
    gOpen.title = ownTitle ? title : nullptr;
    gOpen.subtitle = ownSubtitle ? subtitle : nullptr;
    PAUSEPREFS_Load();
    GMENU_InitPanel(&c[0], 0, 0, 550, 400, title, subtitle, style, 0, 0);
}

void GMENU_AddListItem(std::int32_t id, const char* text, std::intptr_t argument,
                       std::int32_t second) {
    // Items past the capacity are dropped.
    if (!gBuild.controls || gBuild.count >= gBuild.capacity)
        return;
    const std::int32_t k = gBuild.count++;
    // Rows are 22 pixels apart, so the fourth item lies 66 below the first.
    GmenuControl& item = gBuild.controls[kFirstItem + k];
    GMENU_InitTextButton(&item, MainNavListX, MainNavListY + 22 * k, 0, 300, 20, text ? text : "",
                         listItem, 0);
    item.flags = (item.flags & ~GMFLAG_ID) | (std::uint32_t(id) & GMFLAG_ID);
    item.data.user = reinterpret_cast<void*>(argument);
    (void)second;
}

void GMENU_EndListScreen() {
    if (!gBuild.controls)
        return;
    GmenuControl* c = gBuild.controls;
    const std::int32_t n = gBuild.count;
    GmenuControl* items = &c[kFirstItem];
    // The slot is opened with the full capacity, so places without an item need a valid control
    // that is neither drawn nor reachable.
    for (std::int32_t k = n; k < gBuild.capacity; ++k) {
        GMENU_InitControl(&items[k], 0, 0, 0, nullptr);
        items[k].flags &= ~(GMFLAG_VISIBLE | GMFLAG_ENABLED);
    }
    GMENU_LinkVertical(items, n, 0);
    if (gBuild.done) {
        GMENU_InitTextButton(&c[1], DoneButtonHintX, DoneButtonHintY, 0, 300, 20,
                             WORDAPI_get() ? WORDAPI_getstring(0, 341) : "", doneButton, 0);
        // Puts the done button into the ring between the last item and the first: up from the
        // first item and down from the last both lead to it.
        if (n > 0) {
            items[0].neighbour[GMEV_UP] = &c[1];
            items[n - 1].neighbour[GMEV_DOWN] = &c[1];
            c[1].neighbour[GMEV_UP] = &items[n - 1];
            c[1].neighbour[GMEV_DOWN] = &items[0];
        }
    } else {
        GMENU_InitControl(&c[1], 0, 0, 0, nullptr);
        c[1].flags &= ~(GMFLAG_VISIBLE | GMFLAG_ENABLED);
    }
    // Copied out of gBuild, which is emptied at the end of this function while the items go on
    // sending events.
    gItemHandler = gBuild.handler;
    gOpen.done = gBuild.done;
    const std::int32_t total = gBuild.capacity + kFirstItem;
    GMENU_OpenSlot(c, total, 0);
    GMENU_SetParents(c, total, nullptr);
    // An empty list puts the focus on the done button, or on nothing if there is none.
    GMENU_SetFocus(n > 0 ? &items[0] : gBuild.done ? &c[1] : nullptr, 0);
    const std::int32_t close[4] = {0, 0, 0, 0};
    GMENU_SetCloseFunction(closeList, close);
    const int sprite = R2D_AddSprite(30, 35, 550, 400, nullptr, listSprite, -1, 0, 2, 0);
    GMENU_SetSlotSprite(0, sprite);
    // A negative number means no sprite was added, and closeList then frees the slot itself.
    gOpen.sprite = sprite >= 0;
    gBuild = ListBuild{};
}

void GMENU_SetListCloseCallback(GmenuTask callback, const std::int32_t* request) {
    gOpen.close = callback;
    // A null request leaves the argument record as it was.
    if (request)
        std::memcpy(gOpen.closeArgs, request, sizeof gOpen.closeArgs);
}

void GMENU_SetListTextWidth(std::int32_t width) {
    GmenuControl* c = GMENU_GetSlotControls(0);
    const std::int32_t count = GMENU_GetSlotControlCount(0);
    // Starts past the panel and the done button and limits up to three draw items of each button.
    for (std::int32_t i = kFirstItem; c && i < count; ++i)
        for (int k = 0; k < 3 && k < c[i].itemCount; ++k)
            if (c[i].kind == GMKIND_BUTTON)
                GMENU_SetTextWidth(&c[i].items[k], width);
}

void GMENU_ReturnToPauseMenu() {
    GMENU_SetDeferredCall(GMENU_ShowPauseMenu, 2, GMENU_PauseRequestKind(), 0, 0);
    GMENU_CloseSlot(0);
}

// Returns 1 for an event that is used up, 0 for one it does not know and -1 when the caller should
// act on the activation.
int GMENU_ListMenuEvent(GmenuControl* control, std::int32_t event) {
    if (!control)
        return 0;
    if (event == GMEV_BACK) {
        MSOUND_Play(21);
        GMENU_ReturnToPauseMenu();
        return 1;
    }
    if (event != GMEV_ACTIVATE)
        return 0;
    return GMENU_Online().MenuRequestPending() ? 1 : -1;
}
