// The toolkit's input: the dispatch of UI and pointer events, focus moves,
// the pointer and its modes, the once-a-frame poll, and the slots' drawing.
#include "cmn/audio/soundevent.h"
#include "cmn/ingame_ui/cursor/mousecursor.h"
#include "cmn/ingame_ui/gameinput.h"
#include "cmn/ingame_ui/inputdevices.h"
#include "cmn/ingame_ui/menustate.h"
#include "cmn/ingame_ui/msound.h"
#include "cmn/ingame_ui/pauseflow.h"
#include "cmn/ingame_ui/toolkit.h"
#include "cmn/ingame_ui/toolkit_state.h"
#include "cmn/overlays/overlayart.h"
#include "cmn/render_zqgl/r2d.h"
#include "cmn/render_zqgl/screencam.h"
#include "cmn/replay/gamecam/camera.h"
#include "cmn/replay/replay.h"
#include "lib/platform/threads/timer.h"

#include <cmath>

namespace {

GmenuConnection g_connected;
// Never null: GMENU_SetConnection puts the default object back when it is given null, so the poll
// can call it without a test.
GmenuConnection* g_connection = &g_connected;

GmenuPointerState& pointer() {
    return GMENU_Block().pointer;
}

// Cut to 32 bits without sign, so the difference of two readings stays right when the counter
// wraps: from 0xFFFFFFF0 to 0x10 is 32 ticks.
std::uint32_t now() {
    return std::uint32_t(TIMER_getcount());
}

// The system cursor: the game draws its own while the menus use the
// pointer, so the system one stays hidden (display counter exactly -1).
void hideSystemCursor() {
    GmenuInputDevices& dev = GMENU_Devices();
    // Each call moves the counter by one and returns it. From 1 the first call gives 0 and the
    // loop one more, to -1; from -3 the first gives -4 and three calls bring it back. The limit of
    // 64 keeps a counter that does not move from hanging the game.
    std::int32_t count = dev.ShowSystemCursor(false);
    for (int i = 0; count >= 0 && i < 64; ++i)
        count = dev.ShowSystemCursor(false);
    for (int i = 0; count < -1 && i < 64; ++i)
        count = dev.ShowSystemCursor(true);
}

// Keeps the toolkit's cursor record and the overlay's cursor object in step; the latter may not
// exist yet.
void showCursor(bool show) {
    GmenuPointerState& p = pointer();
    p.cursor.visible = show ? 1 : 0;
    if (MouseCursor* cursor = OVERLAYART_GetCursor())
        cursor->Visible = p.cursor.visible;
    hideSystemCursor();
}

// Window pixels to the slot-0 sprite's coordinates.
void toSprite(std::int32_t* x, std::int32_t* y) {
    // Undoes the screen scale, adds the offset of camera mode 1 and takes off the sprite's origin.
    // In mode 1 with scale 2 and the sprite at x 30, window x 100 becomes 50 + 25 - 30 = 45. A
    // scale of zero or less counts as 1, and without a sprite the origin is 0.
    const R2DSlot* s = R2D_GetSlot(GMENU_Block().slot[0].sprite);
    const ScreenCamState& cam = SCREENCAM_State();
    const float sx = cam.scaleX > 0 ? cam.scaleX : 1.0f;
    const float sy = cam.scaleY > 0 ? cam.scaleY : 1.0f;
    const float ox = cam.mode == 1 ? 25.0f : 0.0f;
    const float oy = cam.mode == 1 ? 15.0f : 0.0f;
    *x = std::int32_t(std::floor(float(*x) / sx + ox)) - (s ? s->x : 0);
    *y = std::int32_t(std::floor(float(*y) / sy + oy)) - (s ? s->y : 0);
}

void hover(std::int32_t x, std::int32_t y) {
    GmenuSlot& s = GMENU_Block().slot[0];
    GmenuControl* current = s.current;
    // A control that has captured the pointer gets every move as a drag, even outside its own
    // area, and nothing else can become current meanwhile.
    if (current && (current->flags & GMFLAG_CAPTURE)) {
        GMENU_Deliver(current, GMEV_DRAG);
        return;
    }
    GmenuControl* hit = GMENU_HitTest(s.levels, s.depth + 1, x, y);
    if (hit != current) {
        if (current) {
            // The old control is left completely before the new one is entered, so two controls
            // are never hovered at once.
            current->state = GMSTATE_NORMAL;
            GMENU_Deliver(current, GMEV_BLUR);
            s.current = nullptr;
        }
        if (hit) {
            // Silent if the control is already lit, as when the pointer reaches the one the keys
            // had chosen.
            if (hit->state == GMSTATE_NORMAL)
                AUDIO_PlaySoundEvent(72, 0, nullptr);
            s.current = hit;
            hit->state = GMSTATE_FOCUSED;
            // Only a control that the keys can leave again takes the key focus along, so a later
            // key press goes on from the hovered place.
            const bool linked =
                hit->neighbour[0] || hit->neighbour[1] || hit->neighbour[2] || hit->neighbour[3];
            if (linked && !(hit->flags & GMFLAG_NOHOVERFOCUS)) {
                if (s.focus && s.focus != hit)
                    s.focus->state = GMSTATE_NORMAL;
                s.focus = hit;
            }
            GMENU_Deliver(hit, GMEV_FOCUS);
        }
    }
    // With the button held on the control the move is a drag, given to its kind handler alone.
    if (hit && hit == s.current && hit->state == GMSTATE_PRESSED && hit->kindHandler)
        hit->kindHandler(hit, GMEV_DRAG);
}

// The right button over the current control, tested with its draw items.
void rightButton(std::int32_t event, std::int32_t x, std::int32_t y) {
    // The current control may be one that a hover left behind, so the point is tested against its
    // draw items first. Sound 2 answers a click nobody handled.
    GmenuControl* c = GMENU_Block().slot[0].current;
    if (!c)
        return;
    std::int32_t ox = 0, oy = 0;
    GMENU_GetOrigin(c, &ox, &oy);
    if (!DITEM_HitTest(ox + c->x, oy + c->y, c->items, c->itemCount, x, y))
        return;
    if (!GMENU_Deliver(c, event))
        MSOUND_Play(2);
}

// Code 56 is a move, 57 a button going down and 58 a button going up. Outside pointer mode they
// are ignored.
void pointerEvent(std::int32_t code, std::int32_t button, std::int32_t x, std::int32_t y) {
    GmenuPointerState& p = pointer();
    if (!p.enabled || !p.pointerMode)
        return;
    toSprite(&x, &y);
    GmenuSlot& s = GMENU_Block().slot[0];
    GmenuControl* c = s.current;
    if (code == 56) {
        hover(x, y);
    } else if (code == 57) {
        if (button == 2) {
            rightButton(GMEV_RIGHTDOWN, x, y);
        } else if (c) {
            GMENU_PlaySound(c, 1);
            c->state = GMSTATE_PRESSED;
            GMENU_Deliver(c, GMEV_POINTERPRESS);
        }
    } else if (code == 58) {
        if (button == 2) {
            rightButton(GMEV_RIGHTUP, x, y);
        } else if (c) {
            // Read before the state is overwritten. Hovering away sets a control back to normal,
            // so a release activates only the control on which the press began and still rests.
            const bool pressed = c->state == GMSTATE_PRESSED;
            GMENU_PlaySound(c, 2);
            c->state = GMSTATE_FOCUSED;
            if (pressed)
                GMENU_Deliver(c, GMEV_ACTIVATE);
        }
    }
}

// A mouse move passes true: the old current control is dropped and the dispatch that follows finds
// the one under the pointer. An event from the pointer ring passes false and keeps the current
// control lit.
void toPointerMode(bool clearCurrent) {
    GmenuPointerState& p = pointer();
    GmenuSlot& s = GMENU_Block().slot[0];
    if (clearCurrent) {
        if (s.focus)
            s.focus->state = GMSTATE_NORMAL;
        if (s.current)
            s.current->state = GMSTATE_NORMAL;
        s.current = nullptr;
    } else {
        if (s.focus && s.focus != s.current)
            s.focus->state = GMSTATE_NORMAL;
        if (s.current)
            s.current->state = GMSTATE_FOCUSED;
    }
    showCursor(true);
    p.pointerMode = 1;
}

void dispatch(std::int32_t code, std::int32_t button, std::int32_t x, std::int32_t y) {
    if (GmenuDispatcher d = GMENU_Block().dispatcher)
        d(code, button, x, y);
}

} // namespace

void GMENU_SetConnection(GmenuConnection* connection) {
    g_connection = connection ? connection : &g_connected;
}

const GmenuCursorRecord& GMENU_Cursor() {
    return pointer().cursor;
}

// ---- events ----

void GMENU_MoveFocus(GmenuControl* control, std::int32_t direction, std::int32_t slot) {
    // Directions 0 to 3 index neighbour and are also the event numbers. Both handlers are asked
    // first and can use the direction up, as a control that changes its own value with left and
    // right would.
    if (!control || direction < 0 || direction > 3 || (slot != 0 && slot != 1))
        return;
    if (control->kindHandler && control->kindHandler(control, direction))
        return;
    if (control->userHandler && control->userHandler(control, direction))
        return;
    GmenuControl* next = control->neighbour[direction];
    // A ring of disabled controls ends where it started.
    while (next && next != control && !(next->flags & GMFLAG_ENABLED))
        next = next->neighbour[direction];
    if (!next || next == control)
        return;
    GMENU_PlaySound(next, 0);
    // Blur goes out before focus, and the slot's own pointer changes only after both, so handlers
    // still find the old control there.
    control->state = GMSTATE_NORMAL;
    GMENU_Deliver(control, GMEV_BLUR);
    next->state = GMSTATE_FOCUSED;
    GMENU_Deliver(next, GMEV_FOCUS);
    // Slot 0 keeps the key focus in focus, apart from the hovered control in current; slot 1 has
    // no pointer and uses current for the keys.
    GmenuSlot& s = GMENU_Block().slot[slot];
    (slot == 0 ? s.focus : s.current) = next;
}

void GMENU_Press(GmenuControl* control) {
    if (!control)
        return;
    GMENU_PlaySound(control, 1);
    // Shows the pressed look without acting; GMENU_Activate sets the state back to focused and
    // sends the event that acts.
    control->state = GMSTATE_PRESSED;
    GMENU_Deliver(control, GMEV_PRESS);
}

void GMENU_Activate(GmenuControl* control) {
    if (!control)
        return;
    GMENU_PlaySound(control, 2);
    control->state = GMSTATE_FOCUSED;
    GMENU_Deliver(control, GMEV_ACTIVATE);
}

// Codes up to 13 and back go to slot 0, 26 to 32 are the same set for slot 1, and 33 and 34 step
// down in slot 0 and 1. Code 28, for example, is direction 2 in slot 1. The controls are read once
// at the start, so one code works on the focus as it was when it arrived.
void GMENU_Dispatch(std::int32_t code, std::int32_t button, std::int32_t x, std::int32_t y) {
    GmenuBlock& b = GMENU_Block();
    GmenuControl* home = b.slot[0].focus;
    GmenuControl* away = b.slot[1].current;
    if (code >= 0 && code <= 3) {
        GMENU_MoveFocus(home, code, 0);
    } else if ((code >= 4 && code <= 11) || code == GMEV_BACK) {
        GMENU_SendEvent(home, code);
    } else if (code == 12) {
        GMENU_Press(home);
    } else if (code == 13) {
        GMENU_Activate(home);
    } else if (code >= 26 && code <= 29) {
        GMENU_MoveFocus(away, code - 26, 1);
    } else if (code == 30) {
        GMENU_Press(away);
    } else if (code == 31) {
        GMENU_Activate(away);
    } else if (code == 32) {
        GMENU_SendEvent(away, GMEV_BACK);
    } else if (code == 33) {
        GMENU_MoveFocus(home, GMEV_DOWN, 0);
    } else if (code == 34) {
        GMENU_MoveFocus(away, GMEV_DOWN, 1);
    } else if (code >= 35 && code <= 44) {
        // Shortcuts keep their code as the event number, so a control can tell which key it was.
        MSOUND_Play(21);
        GMENU_SendEvent(b.slot[0].current, code);
        // One shortcut acts once on a control that is both.
        if (home != b.slot[0].current)
            GMENU_SendEvent(home, code);
    } else if (code >= 45 && code <= 54) {
        MSOUND_Play(21);
        GMENU_SendEvent(away, code);
    } else if (code >= 56 && code <= 58) {
        pointerEvent(code, button, x, y);
    }
}

// ---- pointer ----

void GMENU_EnablePointer() {
    // Starts in key mode; the first mouse movement switches over. The hide delay and the callback
    // are cleared, so they have to be set after this call. The warp point begins at the centre,
    // 400 and 300 on a screen of 800 by 600.
    GmenuPointerState& p = pointer();
    std::int32_t w = 0, h = 0;
    GMENU_Devices().ScreenSize(&w, &h);
    p.pointerMode = 0;
    p.hidden = 0;
    p.hideDelay = 0;
    p.callback = nullptr;
    p.warpX = w / 2;
    p.warpY = h / 2;
    p.enabled = 1;
    p.lastActivity = now();
}

void GMENU_DisablePointer() {
    GmenuPointerState& p = pointer();
    p.enabled = 0;
    p.hideDelay = 0;
    p.callback = nullptr;
    showCursor(false);
}

bool GMENU_IsPointerActive() {
    return pointer().enabled && pointer().pointerMode;
}

// Returns 0 and leaves both outputs alone when the pointer is off or hidden; otherwise gives the
// place in slot 0's sprite. Either output may be null.
std::int32_t GMENU_GetPointer(std::int32_t* x, std::int32_t* y) {
    const GmenuPointerState& p = pointer();
    if (!p.enabled || !p.pointerMode || p.hidden)
        return 0;
    std::int32_t px = p.warpX, py = p.warpY;
    // In relative mode the real mouse is pulled back all the time, so the fixed warp point is
    // reported.
    if (!p.relative)
        GMENU_Devices().Mouse(nullptr, &px, &py);
    toSprite(&px, &py);
    if (x)
        *x = px;
    if (y)
        *y = py;
    return 1;
}

void GMENU_BeginRelative() {
    GmenuPointerState& p = pointer();
    if (p.relative)
        return;
    // The place where the mode begins becomes the anchor, to which the mouse returns after each
    // movement.
    GMENU_Devices().Mouse(nullptr, &p.warpX, &p.warpY);
    p.accX = p.accY = 0;
    p.relative = 1;
}

void GMENU_EndRelative() {
    GmenuPointerState& p = pointer();
    if (!p.relative)
        return;
    p.relative = 0;
    GMENU_Devices().WarpMouse(p.warpX, p.warpY);
    // Without this the next poll would take the warp back for a mouse move.
    p.lastX = p.warpX;
    p.lastY = p.warpY;
}

// Reading empties the sums, so each movement is handed out once. Outside relative mode the result
// is 0.
void GMENU_TakeRelativeMotion(std::int32_t* dx, std::int32_t* dy) {
    GmenuPointerState& p = pointer();
    if (dx)
        *dx = p.relative ? p.accX : 0;
    if (dy)
        *dy = p.relative ? p.accY : 0;
    p.accX = p.accY = 0;
}

void GMENU_SetPointerCallback(GmenuPointerCallback callback) {
    // Ignored in relative mode, where the callback in place stays.
    if (!pointer().relative)
        pointer().callback = callback;
}

void GMENU_SetPointerHideDelay(std::int32_t milliseconds) {
    // Worked out in 64 bits, so a long delay times a high timer frequency does not overflow before
    // the division. Zero or less gives 0, which turns hiding off.
    const std::int64_t ticks =
        std::int64_t(milliseconds > 0 ? milliseconds : 0) * TIMER_getfrequency() / 1000;
    pointer().hideDelay = std::uint32_t(ticks);
}

void GMENU_HidePointerNow() {
    GmenuPointerState& p = pointer();
    // Never hides during relative mode, when a control is being worked with the mouse at rest on
    // its anchor.
    if (p.hidden || p.relative)
        return;
    p.hidden = 1;
    if (p.pointerMode)
        showCursor(false);
    if (p.callback)
        p.callback(0);
}

// Returns 1 only if the pointer was hidden and this call woke it. The poll then drops the event,
// so the click or key that brings the pointer back does nothing else.
std::int32_t GMENU_NotePointerActivity() {
    GmenuPointerState& p = pointer();
    p.lastActivity = now();
    if (!p.hidden)
        return 0;
    p.hidden = 0;
    if (p.pointerMode)
        showCursor(true);
    if (p.callback)
        p.callback(1);
    return 1;
}

void GMENU_PostPointerMove() {
    std::int32_t buttons = 0, x = 0, y = 0;
    GMENU_Devices().Mouse(&buttons, &x, &y);
    GMENU_PostPointerEvent(56, buttons, x, y);
}

// ---- per frame ----

void GMENU_PollInput() {
    // One pass a frame, in a fixed order: lost controller, hide delay, queued pointer events,
    // mouse position, one UI event, and last the frame tasks.
    GmenuBlock& b = GMENU_Block();
    GmenuPointerState& p = b.pointer;
    if (GMENU_IsMenuActive() && CReplay::GetMode() == 1)
        CM_Update();
    if (g_connection->Disconnected() == 1 && CReplay::GetMode() == 1) {
        // An open pause menu is closed before the new one is queued as a frame task, which the end
        // of this same pass can run. Handled keeps the loss from being acted on again next frame.
        GMENU_ClosePauseMenu();
        GMENU_PrePause(1);
        GMENU_AddFrameTask(GMENU_ShowPauseMenu, 1, 1, 0, 0);
        g_connection->Handled();
    }
    // Counted from the last pointer or key activity; a delay of 0 never hides.
    if (p.hideDelay > 0 && !p.hidden && now() - p.lastActivity > p.hideDelay)
        GMENU_HidePointerNow();
    bool pointerDispatched = false;
    if (p.enabled) {
        const GmenuPointerEvent* e = nullptr;
        while (GMENU_GetPointerEvent(&e)) {
            // Copied, because the entry belongs to the ring and the handlers called below may post
            // to it.
            const GmenuPointerEvent ev = *e;
            if (!GMENU_NotePointerActivity() && b.dispatcher) {
                if (p.pointerMode) {
                    b.dispatcher(ev.code, ev.button, ev.x, ev.y);
                    pointerDispatched = true;
                } else {
                    // The event that switches the mode is not passed on, so a first click only
                    // brings up the pointer.
                    toPointerMode(false);
                }
            }
            p.eventX = ev.x;
            p.eventY = ev.y;
        }
        std::int32_t buttons = 0, x = 0, y = 0;
        GMENU_Devices().Mouse(&buttons, &x, &y);
        if (p.relative) {
            // With the anchor at x 400 and the mouse at 407, 7 is added and the mouse put back, so
            // movement never stops at the edge of the screen.
            if (x != p.warpX || y != p.warpY) {
                p.accX += x - p.warpX;
                p.accY += y - p.warpY;
                GMENU_Devices().WarpMouse(p.warpX, p.warpY);
                GmenuControl* c = b.slot[0].current;
                GMENU_Deliver(c, GMEV_RELATIVEMOVE);
            }
        } else if (x != p.lastX || y != p.lastY) {
            p.lastX = x;
            p.lastY = y;
            if (!GMENU_NotePointerActivity()) {
                if (!p.pointerMode)
                    toPointerMode(true);
                dispatch(56, buttons, x, y);
                pointerDispatched = true;
            }
        }
        if (p.pointerMode && !p.hidden) {
            // The cursor stands still on the anchor in relative mode.
            std::int32_t cx = p.relative ? p.warpX : x, cy = p.relative ? p.warpY : y;
            toSprite(&cx, &cy);
            p.cursor.x = cx;
            p.cursor.y = cy;
            if (MouseCursor* cursor = OVERLAYART_GetCursor()) {
                cursor->X = cx;
                cursor->Y = cy;
            }
        }
    }
    std::int32_t code = 0;
    // At most one UI event is taken per frame; the others wait in the ring.
    if (GMENU_GetUiEvent(&code) && !(p.enabled && GMENU_NotePointerActivity())) {
        if (p.pointerMode) {
            GmenuControl* c = b.slot[0].current;
            if (c)
                c->state = GMSTATE_NORMAL;
            // Tells the control that a key has broken into its relative movement.
            if (p.relative && c)
                GMENU_Deliver(c, GMEV_RELATIVEBROKEN);
            showCursor(false);
            p.pointerMode = 0;
            if (GmenuControl* focus = b.slot[0].focus) {
                focus->state = GMSTATE_FOCUSED;
                // When the pointer has already acted in this frame, the key only switches back to
                // key mode and its own action is dropped.
                if (!pointerDispatched)
                    dispatch(code, 0, 0, 0);
            }
        } else {
            dispatch(code, 0, 0, 0);
        }
    }
    // Run after the dispatch, so tasks that free controls do not do so under a handler. The list
    // is compacted only when both sides' runs are over.
    GMENU_RunFrameTasks(0);
    GMENU_RunFrameTasks(1);
    GMENU_CompactFrameTasks();
}

// Draws all open levels of the slot. The cursor comes last, to lie on top, and only with slot 0,
// whose coordinates it uses.
int GMENU_DrawSlot(int op, int, std::intptr_t slotArg) {
    if (op != R2D_OP_DRAW || (slotArg != 0 && slotArg != 1))
        return 0;
    GmenuSlot& s = GMENU_Block().slot[slotArg];
    GMENU_DrawTree(s.levels, s.depth + 1, 0, 0);
    const GmenuCursorRecord& cursor = pointer().cursor;
    if (slotArg == 0 && cursor.visible && pointer().enabled)
        if (CTexture* texture = CURSOR_Texture(OVERLAYART_GetCursor()))
            R2D_DrawShape(float(cursor.x), float(cursor.y), texture, 0);
    return 0;
}
