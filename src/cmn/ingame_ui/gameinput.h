// In-match input that does not steer a player: the UI, pointer, key-event and
// key-history rings, the function-key handler table, the keyboard task, the
// per-frame game keys that turn into controller commands, the menu mode of
// every controller, and the set-up and release of all of it at match start
// and end.
#pragma once

#include "cmn/shell/ctrlqueue.h"

#include <cstdint>

// Key codes of the key queue.
enum : std::int32_t {
    GMKEY_ESCAPE = 0x1B,
    GMKEY_ENTER = 0x0D,
    GMKEY_SPACE = 0x20,
    GMKEY_UP = 0x4800,
    GMKEY_DOWN = 0x5000,
    GMKEY_LEFT = 0x4B00,
    GMKEY_RIGHT = 0x4D00,
    GMKEY_F1 = 0x3B00, // F1..F10 are 0x3B00..0x4400
    GMKEY_F11 = 0x8700,
    GMKEY_F12 = 0x8800,
};

// Key-event ring entry: bits 0-7 code, 8-14 controller position (7 = a
// function key of the keyboard), bit 15 side.
enum : std::int32_t {
    GMKEYEV_PAUSE = 1,
    GMKEYEV_LINECHANGE = 3,
    GMKEYEV_STRATEGY_UP = 9, // 9..12: strategy steps
    GMKEYEV_FUNCTIONKEY = 7, // the position of a keyboard function key
};

// Menu modes of a controller or side.
enum : std::int16_t { GMMODE_PLAY = 0, GMMODE_HOMEMENU = 1, GMMODE_AWAYMENU = 2 };

constexpr int GMENU_CONTROLLERS = 6; // 0 the keyboard, 1..5 pads
constexpr int GMENU_KEYHANDLERS = 384;
constexpr std::int32_t GMENU_LOCALRING = 832;
constexpr std::int32_t GMENU_LINEGUARD = 30; // timer ticks between accepted line-change keys

struct GmenuPointerEvent {
    std::int32_t code; // 56 moved, 57 button down, 58 button up
    std::int32_t button;
    std::int32_t x, y;
};

// --- rings ---
void GMENU_PostUiEvent(std::int32_t code);
std::int32_t GMENU_GetUiEvent(std::int32_t* code);
std::int32_t GMENU_PostPointerEvent(std::int32_t code, std::int32_t button, std::int32_t x,
                                    std::int32_t y);
// The record stays valid until its slot is reused.
std::int32_t GMENU_GetPointerEvent(const GmenuPointerEvent** record);
void GMENU_ClearUiEvents();
// Safe from any thread; 0 when the ring is full.
std::int32_t GMENU_PostKeyEvent(std::int32_t side, std::int32_t position, std::int32_t code);
std::int32_t GMENU_TakeKeyEvent(std::uint16_t* entry);
void GMENU_ClearKeyEvents();
std::int32_t GMENU_ReadKeyHistory();
void GMENU_ClearKeyHistory();

// --- key handlers ---
using GmenuKeyHandler = void (*)(std::int32_t code);
// Index of a key code in the handler table, -1 for a code that has none.
std::int32_t GMENU_KeyHandlerIndex(std::int32_t code);
GmenuKeyHandler GMENU_SetKeyHandler(std::int32_t code, GmenuKeyHandler handler,
                                    std::int32_t enabled);
void GMENU_EnableKeyHandlers();
void GMENU_DisableKeyHandlers();
void GMENU_InstallKeyHandlers();
// Calls the handler of the code (after the modifier offsets), if any.
void GMENU_DispatchKey(std::int32_t code);

// --- commands ---
// Local command ring of the match (null before GMENU_InitInput).
CtrlRing* GMENU_LocalRing();
std::int32_t GMENU_PostCommand(std::int32_t side, std::int32_t command, const void* payload,
                               std::int32_t length);
std::int32_t GMENU_RequestPause(std::int32_t level);
std::int32_t GMENU_HasPendingCommand();

// --- per frame and task ---
void GMENU_HandleGameKeys();
std::int32_t GMENU_KeyboardTask(std::int32_t argument, std::int32_t lateness);
void GMENU_OnPauseKey();

// --- menu modes ---
void GMENU_SetMenuMode(std::int32_t sideSelector, std::int32_t mode);
std::int16_t GMENU_GetMenuCount(std::int32_t side);
std::int16_t GMENU_GetKeyboardMenuOwner();
std::int16_t GMENU_GetControllerMode(std::int32_t controller);
std::int16_t GMENU_GetSideMode(std::int32_t side);
void GMENU_ResetInput();

// --- lifecycle ---
void GMENU_InitInput();
// When people play (a local controller has a position), posts the set-up's
// assignment as controller command 23, so that the match counts each side's
// controllers from its first tick, as when the controller set-up closes; a
// match of the computer's alone is left as it is. 0 when nothing was posted.
std::int32_t GMENU_PostAssignment();
void GMENU_ShutdownInput();

// Mouse buttons while a menu is up.
void GMENU_InstallMouseHooks();
void GMENU_RemoveMouseHooks();
