// The platform's record of the program's main window: which window the game
// draws into and takes focus with, whether it covers the screen, and the
// rectangle it displays.
#pragma once

#include "sys/gfx_window.h"

struct WindowDisplayRect {
    int x, y, width, height; // pixels
};

// Records the main window, the focus window and the full-screen flag.
void setmainwindow(sys::WindowId mainWindow, sys::WindowId focusWindow, int fullScreen);
sys::WindowId WINDOW_getmainwindow();
sys::WindowId WINDOW_getfocuswindow();
int WINDOW_isfullscreen();

// Records the main window's display rectangle.
void WINDOW_setdisplayrect(int x, int y, int width, int height);
WindowDisplayRect WINDOW_getdisplayrect();
