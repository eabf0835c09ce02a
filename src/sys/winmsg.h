// Window messages in the shape the game's window code dispatches on: SDL's
// events become message ids with a first and a second parameter (virtual-key
// codes and set-1 scan codes for keys, packed client coordinates for the
// mouse), handed to one window procedure. Also the key state by DirectInput
// index, the cursor's display counter and the main window's SDL operations.
#pragma once

#include "sys/gfx_window.h"

#include <cstdint>

namespace sys {

enum : std::uint32_t {
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_ERASEBKGND = 0x0014,
    WM_SETTINGCHANGE = 0x001A,
    WM_ACTIVATEAPP = 0x001C,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCOMMAND = 0x0112,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
    WM_MOUSEWHEEL = 0x020A,
    WM_POWERBROADCAST = 0x0218,
    WM_APP_DESTROYWINDOW = 0x0466,
};

// First parameter of the mouse messages.
enum : std::uint32_t {
    MK_LBUTTON = 0x01,
    MK_RBUTTON = 0x02,
    MK_SHIFT = 0x04,
    MK_CONTROL = 0x08,
    MK_MBUTTON = 0x10,
};

constexpr std::int64_t WHEEL_DELTA = 120;

struct WinMessage {
    WindowId window;
    std::uint32_t message;
    std::uint64_t wParam;
    std::int64_t lParam;
};

// Packs a client position as the mouse messages carry it.
inline std::int64_t make_lparam(int low, int high) {
    return std::int64_t(std::uint32_t(std::uint16_t(low)) | std::uint32_t(std::uint16_t(high))
                                                                << 16);
}

// The window procedure: returns the message's result. One for the process;
// null drops every message.
using WindowProc = std::int64_t (*)(WindowId window, std::uint32_t message, std::uint64_t wParam,
                                    std::int64_t lParam);
void set_window_proc(WindowProc proc);
WindowProc window_proc();

// Turns one SDL event (an SDL_Event) into messages; returns how many were
// written (at most max). Updates the key state as a side effect.
int translate_event(const void* sdlEvent, WinMessage* out, int max);
// Translates and hands the messages to the window procedure.
void dispatch_event(const void* sdlEvent);
// Messages posted by the program, delivered by the pump before SDL's events.
void post_message(WindowId window, std::uint32_t message, std::uint64_t wParam,
                  std::int64_t lParam);
// Blocks until a posted message waits (another thread may post) or the
// milliseconds pass; true when one waits.
bool wait_posted(int milliseconds);
// Delivers posted messages and up to max SDL events; returns the number of
// SDL events taken. WM_QUIT is not delivered: it sets quit_posted().
int pump_messages(int max);
bool quit_posted();
void clear_quit();

// Key state by DirectInput index: 0x80 while down.
const std::uint8_t* key_state();
// How often each key went down since the program started (a held key's
// repeats not counted), by DirectInput index.
void key_presses(std::uint32_t counts[256]);
void clear_key_state();
// A key that went down or up in a browser window over the program's: the
// key state sees it as the keyboard device sees every key, whichever window
// has the focus. No window message comes of it.
void key_from_page(std::uint8_t dik, bool down);

// Mouse movement summed since the last call (relative reading), the last
// absolute position, the wheel in notches of WHEEL_DELTA, and the buttons held
// (left, right, middle, fourth: 0x80 while held).
void mouse_take_relative(int* dx, int* dy, int* dz);
void mouse_absolute(int* x, int* y, int* wheel);
void mouse_buttons(std::uint8_t buttons[4]);
// Exclusive use of the mouse (relative mode); false when refused.
bool mouse_capture(bool on);

// ShowCursor's counter: the cursor shows while it is 0 or more. Returns the
// new count.
int show_cursor(bool show);

// The window that has the keyboard focus: one of the program's own windows
// or a browser window it was handed to; 0 when none has it.
WindowId keyboard_focus();
void set_keyboard_focus(WindowId window);

// SDL video, started once (SDL_VIDEODRIVER chooses the driver, "dummy" for
// runs without a display; the dummy driver is also the fallback when no other
// starts). False when no video driver works.
bool video_init();
bool video_headless();

// The OpenGL attributes of the graphics device's context (3.3 core, double
// buffered, no depth: the device draws into its own buffers), set before an
// OpenGL window is made.
void gl_window_attributes();

// The program's own windows (SDL windows; the id is SDL's window id).
// A hidden window is never shown unless asked: a drawing target only read
// back.
WindowId window_create(const char* title, int width, int height, bool fullScreen,
                       bool hidden = false);
void window_destroy(WindowId window);
void window_set_client_size(WindowId window, int width, int height);
void window_move(WindowId window, int x, int y);
void window_center(WindowId window);
void window_show(WindowId window, WindowShow how);
void window_raise(WindowId window);
void window_set_fullscreen(WindowId window, bool on);
bool window_client_origin(WindowId window, int* x, int* y);
void window_warp_mouse(WindowId window, int x, int y);

// Desktop size.
void desktop_size(int* width, int* height);
// The screen saver on or off; returns whether it was on.
bool screensaver_enable(bool on);
bool screensaver_enabled();

} // namespace sys
