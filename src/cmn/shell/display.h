// The main window (800 x 600) and the display modes: full-screen use switches
// the display itself, 800 x 600 for the front end and the chosen mode for a
// match, and gives the desktop its own mode back when the program loses the
// focus or ends. The window's message pump runs as a cooperative task.
#pragma once

#include "sys/gfx_window.h"

#include <cstdint>

void SHELL_GetDisplayModeSize(int index, int* width, int* height);
int SHELL_IsDisplayModeSupported(int index);
// The five support bytes that main fills from the device's modes.
void SHELL_SetDisplayModeTable(const std::uint8_t table[5]);

// Brings the window up (windowed when the settings say so).
void SHELL_InitDisplay();
sys::WindowId SHELL_CreateMainWindow();
void SHELL_ApplyDisplayMode(int width, int height, int bits);
void SHELL_SetGameDisplayMode(int width, int height);
void SHELL_SetFrontEndDisplayMode();
void SHELL_MinimiseDisplay();
void SHELL_RestoreDisplay();
void SHELL_RegisterWindowHandlers();
void SHELL_RestoreDesktop();
std::int32_t SHELL_PumpMessages(std::int32_t argument, std::int32_t lateness);

// Reset of a lost render device when the display comes back (the render
// layer installs it); returns after the reset.
using ShellDeviceResetFn = void (*)();
void SHELL_SetDeviceResetHook(ShellDeviceResetFn hook);
void SHELL_MarkDeviceLost();

int SHELL_CameraListIndexToMode(int index);
int SHELL_CameraModeToListIndex(int mode);

struct ShellDisplayState {
    sys::WindowId window;
    int width, height;     // current client size
    int modeKind;          // 0 front end 800 x 600, 1 game size
    std::uint8_t active;   // 0 while minimised
    std::uint8_t windowed; // "DisplayInAWindow"
    bool screenSaverWasOn;
    bool deviceLost;
};
const ShellDisplayState* SHELL_DisplayState();
