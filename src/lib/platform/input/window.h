// The platform's record of the program's main window and its message
// services: a sorted table of handlers by message id that the window
// procedure consults first, default handlers for activation, painting,
// closing and power requests, and the key queue, key-down table and clamped
// mouse position that the input layer reads.
#pragma once

#include "sys/gfx_window.h"

#include <cstdint>

struct WindowDisplayRect {
    int x, y, width, height; // pixels
};

struct MainWindowRecord {
    std::int32_t width, height;    // client size
    sys::WindowId main;            // 0 before setmainwindow
    sys::WindowId second;          // the render window; the main one when there is one
    std::int32_t fullScreen;       // 0 windowed
    std::int32_t originX, originY; // client area's top-left on the screen
    std::uint8_t ownWindow;        // opened by the platform itself (never here)
};

// Returns 1 when it handled the message; *result is then the procedure's.
using WindowHandler = int (*)(MainWindowRecord* record, sys::WindowId window, std::uint32_t message,
                              std::uint64_t wParam, std::int64_t lParam, std::int64_t* result);

constexpr int WINDOW_MAXHANDLERS = 128;
constexpr int KEYQ_SIZE = 32;
// Asks the main thread to bring the main window to the front.
constexpr std::uint32_t WINDOW_RAISEMESSAGE = 0x8001;

// Records the main window, the focus window and the full-screen flag; the
// first call registers the default handlers and the window procedure.
void setmainwindow(sys::WindowId mainWindow, sys::WindowId focusWindow, int fullScreen);
sys::WindowId WINDOW_getmainwindow();
sys::WindowId WINDOW_getfocuswindow();
int WINDOW_isfullscreen();
MainWindowRecord* WINDOW_record();

// Records the main window's display rectangle.
void WINDOW_setdisplayrect(int x, int y, int width, int height);
WindowDisplayRect WINDOW_getdisplayrect();

void WINDOW_enable();
void WINDOW_disable();
int WINDOW_sethandler(std::uint32_t message, WindowHandler handler);
WindowHandler WINDOW_gethandler(std::uint32_t message);
bool WINDOW_callhandler(sys::WindowId window, std::uint32_t message, std::uint64_t wParam,
                        std::int64_t lParam, std::int64_t* result);
// The window procedure: the handlers first, then default processing.
std::int64_t WINDOW_proc(sys::WindowId window, std::uint32_t message, std::uint64_t wParam,
                         std::int64_t lParam);
bool WINDOW_exists();
sys::WindowId WINDOW_getmain();
sys::WindowId WINDOW_getsecond();
bool WINDOW_hasinstance();
// Whether the application is active (the last activate-app message).
bool WINDOW_isactive();
// Set by the close handler's quit message.
bool WINDOW_quitposted();

void WINDOW_setcursor(int x, int y);
void WINDOW_setcursorlimits(int minX, int minY, int maxX, int maxY);
// Button mask: bit 0 left, bit 1 right, bit 2 middle. Each address may be null.
void WINDOW_getmouse(std::int32_t* buttons, std::int32_t* x, std::int32_t* y);
// 1 while the key of that scan code (low 7 bits) is down.
int WINDOW_keydown(int scan);

void KEYQ_put(std::uint16_t code, std::uint8_t scan);
// (scan << 16) | code, or 0 when empty.
std::uint32_t KEYQ_get();
std::uint32_t KEYQ_peek();

void SCREENSAVER_set(int active);

// Raises the main window on the main thread (the single-instance hook posts
// the request; the message pump carries it out).
void WINDOW_requestraise();

// Back to the state before any window (tests).
void WINDOW_reset();
