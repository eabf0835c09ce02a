// The in-game menus' widget toolkit. Every in-match menu and screen is a tree
// of control records in one of two menu slots: slot 0 belongs to the home side
// and is the only one that the mouse pointer drives and that stacks levels
// (sub-panels); slot 1 belongs to the away side and is driven by its keys and
// pad codes alone. Once a frame GMENU_PollInput turns the UI and pointer rings
// into focus moves and control events, runs each slot's frame tasks, close
// request and deferred call; each slot's 2D sprite draws its tree. The menus
// reach the match only through controller commands.
#pragma once

#include "cmn/ingame_ui/drawitem.h"

#include <cstdint>

struct GmenuControl;

// A handler (control, event) returns non-zero when it consumed the event.
using GmenuHandler = int (*)(GmenuControl* control, std::int32_t event);
using GmenuDestroy = void (*)(GmenuControl* control);
// Frame tasks, close functions and deferred calls receive their record of
// four words (for deferred calls {a, b, c, slot}).
using GmenuTask = void (*)(std::int32_t* request);
// A level's close function: (argument, request); request[3] is the phase, 0
// before the level is freed and 1 after.
using GmenuLevelClose = void (*)(std::int32_t argument, std::int32_t* request);
// Receives every UI event (button, x and y 0) and pointer event.
using GmenuDispatcher = void (*)(std::int32_t code, std::int32_t button, std::int32_t x,
                                 std::int32_t y);
using GmenuPointerCallback = void (*)(std::int32_t shown);

enum : std::uint8_t { GMSTATE_NORMAL = 1, GMSTATE_FOCUSED = 2, GMSTATE_PRESSED = 4 };

// Control flags (bits 0-7 the control's id).
enum : std::uint32_t {
    GMFLAG_ID = 0xFF,
    GMFLAG_VISIBLE = 0x100,
    GMFLAG_ENABLED = 0x200,
    GMFLAG_CHANGED = 0x400,
    GMFLAG_AWAY = 0x800,   // belongs to slot 1 (inherited by its arrays)
    GMFLAG_ARRAY = 0x1000, // first record of an allocated array
    GMFLAG_PANEL = 0x2000, // root of a pushed level or of a composite
    GMFLAG_VERTICAL = 0x4000,
    GMFLAG_CAPTURE = 0x20000,
    GMFLAG_NOHOVERFOCUS = 0x40000,
    GMFLAG_SCROLLHIDDEN = 0x80000,
    GMFLAG_SELECTABLE = 0x100000,
};

// Event codes the handlers receive.
enum : std::int32_t {
    GMEV_UP = 0,
    GMEV_RIGHT = 1,
    GMEV_DOWN = 2,
    GMEV_LEFT = 3,
    GMEV_ACTIVATE = 12,
    GMEV_FOCUS = 14,
    GMEV_BLUR = 15,
    GMEV_DRAG = 16,
    GMEV_BACK = 18,
    GMEV_RIGHTUP = 19,
    GMEV_PRESS = 20,
    GMEV_RIGHTDOWN = 21,
    GMEV_POINTERPRESS = 57,
    GMEV_RELATIVEBROKEN = 61,
    GMEV_RELATIVEMOVE = 62,
};

constexpr int GMENU_SLOTS = 2;
constexpr int GMENU_LEVELS = 5;
constexpr int GMENU_TASKS = 20;
constexpr int GMENU_SOUNDSETS = 28;
constexpr std::uint8_t GMENU_DEFAULTSOUNDSET = 25;

struct GmenuSpinnerData {
    const char* const* texts;
    std::int16_t count, index;
    GmenuHandler change;
};
struct GmenuSliderData {
    std::int16_t maximum, length, value;
};
struct GmenuScrollData {
    std::int16_t visible, total, maxFirst, first, user1, user2, focusIndex;
};
struct GmenuStatTable;
struct GmenuLevelData {
    GmenuControl* savedFocus;
    std::int32_t argument;
    GmenuLevelClose close;
};

struct GmenuControl {
    std::uint32_t kind; // DITEM_Tag of the control's kind
    std::uint8_t state; // GMSTATE_*
    std::uint8_t soundSet;
    std::uint32_t flags;
    std::int16_t itemCount, childCount;
    std::int16_t x, y; // relative to the parent's origin
    DrawItem* items;
    GmenuHandler kindHandler, userHandler;
    GmenuDestroy destroy;
    GmenuControl* neighbour[4]; // up, right, down, left
    GmenuControl* children;
    GmenuControl* parent;
    union {
        GmenuSpinnerData spinner;
        GmenuSliderData slider;
        GmenuScrollData scroll;
        GmenuStatTable* table;
        GmenuLevelData level;
        std::uint32_t edit; // an entry control's edit settings (GMEDIT_*)
        void* user;
    } data;
};

// The sound-set rows: focus gained, pressed, activated (-1 silent).
const std::int8_t* GMENU_SoundSet(std::int32_t set);

// ---- slots and levels ----
void GMInitMENU();
void GMENU_Shutdown();
void GMENU_OpenSlot(GmenuControl* controls, std::int32_t count, std::int32_t slot);
void GMENU_SetSlotSprite(std::int32_t slot, std::int32_t handle);
std::int32_t GMENU_GetSlotSprite(std::int32_t slot);
void GMENU_HideSlot(std::int32_t slot);
void GMENU_FreeSlot(std::int32_t slot);
void GMENU_FreeHomeSlotOn(std::int32_t phase);
void GMENU_FreeAwaySlotOn(std::int32_t phase);
void GMENU_PushLevel(GmenuControl* controls, std::int32_t count, GmenuControl* focus,
                     std::int32_t argument, GmenuLevelClose close);
void GMENU_PopLevel(std::int32_t* request);
std::int32_t GMENU_GetDepth();
void GMENU_SetFocus(GmenuControl* control, std::int32_t slot);
void GMENU_SetKeyFocus(GmenuControl* control, std::int32_t slot);
GmenuControl* GMENU_GetFocus(std::int32_t slot);
GmenuControl* GMENU_GetCurrent(std::int32_t slot);
GmenuControl* GMENU_GetSlotControls(std::int32_t slot);
std::int32_t GMENU_GetSlotControlCount(std::int32_t slot);

// ---- frame tasks, deferred calls, close requests ----
// Added to the list of slot d; false when full, d is no slot, or the same
// function with the same first argument is listed.
bool GMENU_AddFrameTask(GmenuTask task, std::int32_t a, std::int32_t b, std::int32_t c,
                        std::int32_t d);
void GMENU_RemoveFrameTask(std::int32_t slot, GmenuTask task);
void GMENU_RemoveFrameTaskFor(std::int32_t slot, GmenuTask task, std::int32_t a);
void GMENU_CompactFrameTasks();
void GMENU_ClearFrameTasks();
// Runs the slot's frame tasks, close request and deferred call as the poll
// does (its step 6, one slot).
void GMENU_RunFrameTasks(std::int32_t slot);
void GMENU_SetCloseFunction(GmenuTask close, const std::int32_t* request);
void GMENU_ClearCloseFunction(std::int32_t slot);
void GMENU_CloseSlot(std::int32_t slot);
void GMENU_SetDeferredCall(GmenuTask call, std::int32_t a, std::int32_t b, std::int32_t c,
                           std::int32_t slot);
void GMENU_RequestDeferredCall(std::int32_t slot);
void GMENU_SetDispatcher(GmenuDispatcher dispatcher);
void GMENU_ClearDispatcher(GmenuDispatcher dispatcher);
GmenuDispatcher GMENU_GetDispatcher();

// ---- control trees ----
// count zeroed records from the MEM pool flags; inherit bit 0 marks them
// slot 1's. Null when count < 1 or no memory.
GmenuControl* GMENU_AllocControls(std::int32_t count, std::uint32_t allocFlags,
                                  std::uint32_t inherit);
void GMENU_FreeControls(GmenuControl* controls, std::int32_t count);
void GMENU_Show(GmenuControl* control);
void GMENU_Hide(GmenuControl* control);
void GMENU_MarkChanged(GmenuControl* control);
void GMENU_MarkTreeChanged(GmenuControl* controls, std::int32_t count);
void GMENU_SetParents(GmenuControl* controls, std::int32_t count, GmenuControl* parent);
void GMENU_LinkVertical(GmenuControl* controls, std::int32_t count, std::int32_t wrap);
void GMENU_GetOrigin(const GmenuControl* control, std::int32_t* x, std::int32_t* y);
void GMENU_SendEvent(GmenuControl* control, std::int32_t event);
GmenuControl* GMENU_HitTest(GmenuControl* controls, std::int32_t count, std::int32_t x,
                            std::int32_t y);

// ---- events ----
void GMENU_Dispatch(std::int32_t code, std::int32_t button, std::int32_t x, std::int32_t y);
void GMENU_MoveFocus(GmenuControl* control, std::int32_t direction, std::int32_t slot);
void GMENU_Press(GmenuControl* control);
void GMENU_Activate(GmenuControl* control);

// ---- per frame ----
void GMENU_PollInput();
// The draw callback of a slot's sprite (userData: the slot).
int GMENU_DrawSlot(int op, int sprite, std::intptr_t slot);
void GMENU_DrawTree(GmenuControl* controls, std::int32_t count, std::int32_t x, std::int32_t y);

// ---- pointer ----
void GMENU_EnablePointer();
void GMENU_DisablePointer();
bool GMENU_IsPointerActive();
// 0 unless enabled, in pointer mode and not hidden.
std::int32_t GMENU_GetPointer(std::int32_t* x, std::int32_t* y);
void GMENU_BeginRelative();
void GMENU_EndRelative();
void GMENU_TakeRelativeMotion(std::int32_t* dx, std::int32_t* dy);
void GMENU_SetPointerCallback(GmenuPointerCallback callback);
void GMENU_SetPointerHideDelay(std::int32_t milliseconds);
void GMENU_HidePointerNow();
std::int32_t GMENU_NotePointerActivity();
void GMENU_PostPointerMove();

// The cursor record the 2D layer draws (the menu's coordinates).
struct GmenuCursorRecord {
    std::int32_t visible, x, y;
};
const GmenuCursorRecord& GMENU_Cursor();

// Whether the online connection is lost; online sits above the menus and
// installs its own. The default answers "connected".
class GmenuConnection {
public:
    virtual ~GmenuConnection() = default;
    // 1 lost and not yet handled; the menus call Handled once they reacted.
    virtual std::int32_t Disconnected() { return 0; }
    virtual void Handled() {}
};
// nullptr restores the default.
void GMENU_SetConnection(GmenuConnection* connection);
