// The pause flow as the toolkit needs it: closing and re-opening the pause
// menu when the other player of an online match has left, and the reset of
// the pause panel's hints. The pause menu's pages come later; these are its
// least forms.
#pragma once

#include <cstdint>

// Closes the pause menu at once and gives the input back to the game.
void GMENU_ClosePauseMenu();
// Freezes the presentation before the menu shows (kind 1: the audio too).
void GMENU_PrePause(std::int32_t kind);
// Frame task of slot 0 {mode, kind, value, slot}: opens or re-opens the menu.
void GMENU_ShowPauseMenu(std::int32_t* request);
// Clears the pause panel's hint lines.
void GMUTIL_ResetHints();
const char* GMUTIL_HintLine(int line);
