// The pause menu and the pause flow. The menu opens only through the
// controller queue's pause (command 14), so every machine of a match pauses
// on the same tick; it ends by posting a resume (15) or restart (17) back
// through the queue, or by leaving the game through the quit word. While it
// is up the frame loop draws without simulating: pausing only holds ticks
// back, so a paused and resumed match plays the ticks of one never paused.
#pragma once

#include "cmn/ingame_ui/toolkit.h"

#include <cstdint>

class CtrlMenus;

// What the leave step does once the menu's sprite has ended.
enum : std::int32_t {
    PM_LEAVE_SUBSCREEN = 0, // runs slot 0's deferred call (the chosen page)
    PM_LEAVE_RESUME = 1,
    PM_LEAVE_RESTART = 2,
    PM_LEAVE_QUIT = 3,
};

// The entries' ids (their control id byte), in their order on the page.
enum : std::uint8_t {
    PM_ENTRY_RESUME = 1,
    PM_ENTRY_RESTART,
    PM_ENTRY_REPLAY,
    PM_ENTRY_STARS,
    PM_ENTRY_SETTINGS,
    PM_ENTRY_STATS,
    PM_ENTRY_CAMERA,
    PM_ENTRY_AWAYOPTIONS,
    PM_ENTRY_HOMEOPTIONS,
    PM_ENTRY_CONTROLLERS,
    PM_ENTRY_QUIT,
};

// The queue's callbacks (command 14's pause level, 15, 17, 16).
void GMENU_OnPauseRequested(std::int32_t kind);
void GMENU_OnResume();
void GMENU_OnRestart();
void GMENU_OnPeerPauseReply(std::int32_t terminal);
// The four as the queue's menus interface.
CtrlMenus& GMENU_PauseMenus();

// Freezes the presentation before the menu shows (kind 1: the audio too).
void GMENU_PrePause(std::int32_t kind);
// {mode, kind, value, slot}: mode 0 opens afresh, 1 re-opens after an online
// interruption, 2 returns from a page. Also a frame task of slot 0.
void GMENU_ShowPauseMenu(std::int32_t* request);
// Closes the menu at once and gives the input back to the game.
void GMENU_ClosePauseMenu();
void GMENU_LeavePauseMenu(std::int32_t action);
// 1 resume, 2 restart; anything else leaves with that action.
void GMENU_RequestResume(std::int32_t which);
void GMENU_RunLeaveAction();
void GMENU_OnPauseSpriteDone(std::int32_t reason);
void GMENU_RetryPendingResume();
void GMENU_EnterMenuInput();
// The background's appear callback: the menu takes input from here on.
void PM_OnPanelShown(std::int32_t);

bool GMENU_IsPauseMenuOpen();
std::int32_t GMENU_PauseRequestKind();
bool GMENU_IsPauseAwaitingPeer();
// The entry list of the open menu (null while none).
GmenuControl* GMENU_PauseEntries(std::int32_t* count);
// The match's exit status when it was left through the menu's quit, else -1.
std::int32_t GMENU_QuitStatus();
// A new match: the flow's state back to idle.
void GMENU_ResetPauseFlow();
