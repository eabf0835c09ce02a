/*
 * Holds the main window's ids, full-screen flag and display rectangle as plain values for others
 * to read. Setters store what they are given without checking it or touching the window;
 * everything reads zero before that.
 */
#include "lib/platform/window.h"

namespace {

sys::WindowId gMain = 0;
sys::WindowId gFocus = 0;
int gFullScreen = 0;
WindowDisplayRect gDisplay = {0, 0, 0, 0};

} // namespace

void setmainwindow(sys::WindowId mainWindow, sys::WindowId focusWindow, int fullScreen) {
    gMain = mainWindow;
    gFocus = focusWindow;
    gFullScreen = fullScreen;
}

sys::WindowId WINDOW_getmainwindow() {
    return gMain;
}
sys::WindowId WINDOW_getfocuswindow() {
    return gFocus;
}
int WINDOW_isfullscreen() {
    return gFullScreen;
}

void WINDOW_setdisplayrect(int x, int y, int width, int height) {
    gDisplay = {x, y, width, height};
}

WindowDisplayRect WINDOW_getdisplayrect() {
    return gDisplay;
}
