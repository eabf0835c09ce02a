/*
 * Turns SDL events into Win32-style window messages and hands them, together with messages posted
 * by the program, to a single window procedure; it also wraps SDL's window, cursor and display
 * calls. pump_messages first drains the posted queue and then polls SDL. Each polled event goes
 * through translate_event, which also updates the key, button and pointer state that the query
 * functions report later. The posted queue sits behind a mutex, and the procedure, focus, quit
 * flag and press counts are atomics; the other input state is plain data.
 */
#include "sys/winmsg.h"

#include "sys/stopsignal.h"

#include "sys/cp1252.h"
#include "sys/keymap.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

namespace sys {

namespace {

std::atomic<WindowProc> gProc{nullptr};
std::mutex gPostLock;
std::condition_variable gPostedNew; // signalled by post_message
std::deque<WinMessage> gPosted;
std::atomic<bool> gQuit{false};
// Indexed by DirectInput key code, 0x80 while held and 0 otherwise. Entry 0 is never written, so
// keyDown(0) is false for keys that have no code.
std::uint8_t gKeys[256];
// Presses by DirectInput index: a reader on another thread that looks now
// and then still learns of a key pressed and let go between its looks.
std::atomic<std::uint32_t> gPresses[256];
std::uint32_t gButtons = 0; // MK_ mask of the buttons held
int gMouseX = 0, gMouseY = 0;
// The gRel sums restart whenever mouse_take_relative reads them, while gWheel runs on until
// clear_key_state.
int gRelX = 0, gRelY = 0, gRelZ = 0, gWheel = 0;
// Left, right, middle and X1 in that order, 0x80 while held.
std::uint8_t gMouseButtons[4];
int gCursorCount = 0;
std::atomic<WindowId> gFocus{0};

bool keyDown(std::uint8_t dik) {
    return gKeys[dik] & 0x80;
}

std::uint32_t modifierBits() {
    std::uint32_t bits = 0;
    if (keyDown(0x2A) || keyDown(0x36))
        bits |= MK_SHIFT;
    if (keyDown(0x1D) || keyDown(0x9D))
        bits |= MK_CONTROL;
    return bits;
}

int keyMessage(const SDL_KeyboardEvent& key, WinMessage* out) {
    std::uint8_t dik = dik_from_scancode(key.keysym.scancode);
    std::uint8_t vk = vk_from_scancode(key.keysym.scancode);
    if (!dik && !vk)
        return 0;
    bool down = key.type == SDL_KEYDOWN;
    // Must be read before the table is overwritten: it keeps auto-repeat from counting as a new
    // press and feeds bit 30 below.
    bool wasDown = keyDown(dik);
    if (dik)
        gKeys[dik] = down ? 0x80 : 0;
    if (dik && down && !wasDown)
        gPresses[dik].fetch_add(1, std::memory_order_relaxed);
    // Alt held (or released itself) makes the system-key forms.
    bool alt = keyDown(0x38) || keyDown(0xB8) || dik == 0x38 || dik == 0xB8;
    // The Win32 key layout: repeat count 1 in the low word, the low seven bits of the code from
    // bit 16, and bit 24 for extended keys. Code 0x9D gives 0x1D plus the extended bit, so
    // 0x011D0001.
    std::uint32_t lParam = 1 | std::uint32_t(dik & 0x7F) << 16;
    if (dik & 0x80)
        lParam |= 1u << 24;
    if (alt)
        lParam |= 1u << 29;
    // Bit 30 says the key was down before, which holds for every release; bit 31 marks the release
    // itself. Letting go of 0x9D without Alt therefore gives 0xC11D0001.
    if (!down || wasDown || key.repeat)
        lParam |= 1u << 30;
    if (!down)
        lParam |= 1u << 31;
    std::uint32_t message =
        down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    *out = {key.windowID, message, vk, std::int64_t(lParam)};
    return 1;
}

std::uint32_t buttonBit(int button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return MK_LBUTTON;
    case SDL_BUTTON_RIGHT:
        return MK_RBUTTON;
    case SDL_BUTTON_MIDDLE:
        return MK_MBUTTON;
    default:
        return 0;
    }
}

int buttonMessage(const SDL_MouseButtonEvent& b, WinMessage* out) {
    std::uint32_t bit = buttonBit(b.button);
    // X1 is kept for mouse_buttons only. It has no bit in buttonBit, so the function returns below
    // without a message.
    if (b.button == SDL_BUTTON_X1)
        gMouseButtons[3] = b.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
    if (!bit)
        return 0;
    bool down = b.type == SDL_MOUSEBUTTONDOWN;
    // Updated before the message is built, so a press carries its own button's bit and a release
    // no longer does.
    if (down)
        gButtons |= bit;
    else
        gButtons &= ~bit;
    gMouseX = b.x;
    gMouseY = b.y;
    // Buttons other than these three have already returned, so the last case is the middle one.
    int slot = b.button == SDL_BUTTON_LEFT ? 0 : b.button == SDL_BUTTON_RIGHT ? 1 : 2;
    gMouseButtons[slot] = down ? 0x80 : 0;
    std::uint32_t base = bit == MK_LBUTTON   ? WM_LBUTTONDOWN
                         : bit == MK_RBUTTON ? WM_RBUTTONDOWN
                                             : WM_MBUTTONDOWN;
    // Win32 numbers a button's release and double click directly after its press: 0x201, 0x202 and
    // 0x203 for the left one. Only a click count of exactly 2 makes a double click; a third quick
    // click is a plain press again.
    std::uint32_t message = !down ? base + 1 : b.clicks == 2 ? base + 2 : base;
    *out = {b.windowID, message, gButtons | modifierBits(), make_lparam(b.x, b.y)};
    return 1;
}

// Builds the messages locally and copies at most max of them, so a short output array is not
// overrun. The focus changes even when messages are cut off.
int windowMessages(const SDL_WindowEvent& w, WinMessage* out, int max) {
    WinMessage m[2];
    int n = 0;
    switch (w.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        gFocus = w.windowID;
        m[n++] = {w.windowID, WM_ACTIVATEAPP, 1, 0};
        m[n++] = {w.windowID, WM_ACTIVATE, 1, 0};
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST: {
        // Clears the focus only if this window still holds it. If another window's gain was
        // handled first, gFocus already names that window and stays. The local copy is needed
        // because a failed exchange writes the current value into it.
        WindowId had = w.windowID;
        gFocus.compare_exchange_strong(had, 0);
        m[n++] = {w.windowID, WM_ACTIVATE, 0, 0};
        m[n++] = {w.windowID, WM_ACTIVATEAPP, 0, 0};
        break;
    }
    case SDL_WINDOWEVENT_CLOSE:
        m[n++] = {w.windowID, WM_CLOSE, 0, 0};
        break;
    case SDL_WINDOWEVENT_MOVED:
        m[n++] = {w.windowID, WM_MOVE, 0, make_lparam(w.data1, w.data2)};
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        m[n++] = {w.windowID, WM_SIZE, 0, make_lparam(w.data1, w.data2)};
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        m[n++] = {w.windowID, WM_PAINT, 0, 0};
        break;
    default:
        break;
    }
    n = std::min(n, max);
    std::copy(m, m + n, out);
    return n;
}

// WM_QUIT never reaches the procedure; it only raises the flag that quit_posted reads. Other
// messages are dropped while no procedure is set. The pointer is loaded once, so the one tested is
// the one called.
void deliver(const WinMessage& m) {
    if (m.message == WM_QUIT) {
        gQuit = true;
        return;
    }
    if (WindowProc proc = gProc.load())
        proc(m.window, m.message, m.wParam, m.lParam);
}

SDL_Window* find(WindowId id) {
    return id ? SDL_GetWindowFromID(id) : nullptr;
}

} // namespace

void set_window_proc(WindowProc proc) {
    gProc = proc;
}

WindowProc window_proc() {
    return gProc.load();
}

// Returns the number of messages written to out, 0 for events that have none. Pass each event once
// only: motion and wheel steps are added to the running sums on every call. With max below 1 it
// returns before any state changes.
int translate_event(const void* sdlEvent, WinMessage* out, int max) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
    if (max < 1)
        return 0;
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return keyMessage(e.key, out);
    case SDL_MOUSEMOTION:
        gMouseX = e.motion.x;
        gMouseY = e.motion.y;
        gRelX += e.motion.xrel;
        gRelY += e.motion.yrel;
        *out = {e.motion.windowID, WM_MOUSEMOVE, gButtons | modifierBits(),
                make_lparam(e.motion.x, e.motion.y)};
        return 1;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return buttonMessage(e.button, out);
    case SDL_MOUSEWHEEL: {
        // One wheel step counts as WHEEL_DELTA, 120, so y = -1 gives -120. A flipped direction
        // reverses the sign, so both kinds of device sum the same way.
        int delta = e.wheel.y * int(WHEEL_DELTA);
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            delta = -delta;
        gRelZ += delta;
        gWheel += delta;
        // The signed delta belongs in the high word. Going through 16 bits turns -120 into 0xFF88
        // and stops the sign from spreading upward: with no button or modifier held, the result is
        // 0xFF880000.
        std::uint64_t w =
            std::uint64_t(std::uint16_t(std::int16_t(delta))) << 16 | (gButtons | modifierBits());
        *out = {e.wheel.windowID, WM_MOUSEWHEEL, w, make_lparam(gMouseX, gMouseY)};
        return 1;
    }
    case SDL_WINDOWEVENT:
        return windowMessages(e.window, out, max);
    case SDL_QUIT:
        // The desktop's close of the program's last window: a quit as a
        // stop signal asks it.
        stop_request();
        return 0;
    default:
        return 0;
    }
}

void dispatch_event(const void* sdlEvent) {
    WinMessage m[4];
    int n = translate_event(sdlEvent, m, 4);
    for (int i = 0; i < n; ++i)
        deliver(m[i]);
}

// Only queues the message; the procedure runs later, on the thread that calls pump_messages. The
// lock is released before the notify so that a woken waiter does not run straight into it.
void post_message(WindowId window, std::uint32_t message, std::uint64_t wParam,
                  std::int64_t lParam) {
    {
        std::lock_guard<std::mutex> hold(gPostLock);
        gPosted.push_back({window, message, wParam, lParam});
    }
    gPostedNew.notify_all();
}

// Returns at once if something is already queued, and false on timeout. It takes nothing out of
// the queue, and the predicate absorbs spurious wakeups.
bool wait_posted(int milliseconds) {
    std::unique_lock<std::mutex> hold(gPostLock);
    return gPostedNew.wait_for(hold, std::chrono::milliseconds(milliseconds),
                               [] { return !gPosted.empty(); });
}

int pump_messages(int max) {
    // The lock covers only the removal, not the delivery, so the procedure may call post_message
    // itself without deadlock; what it posts is delivered in this same loop. max and the result
    // count SDL events only.
    for (;;) {
        WinMessage m;
        {
            std::lock_guard<std::mutex> hold(gPostLock);
            if (gPosted.empty())
                break;
            m = gPosted.front();
            gPosted.pop_front();
        }
        deliver(m);
    }
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return 0;
    int taken = 0;
    SDL_Event e;
    while (taken < max && SDL_PollEvent(&e)) {
        ++taken;
        dispatch_event(&e);
    }
    return taken;
}

bool quit_posted() {
    return gQuit;
}

void clear_quit() {
    gQuit = false;
}

// The live table rather than a copy: its contents change as later events are translated.
const std::uint8_t* key_state() {
    return gKeys;
}

// The counts are never reset, not even by clear_key_state, so a reader finds new presses by
// comparing with the counts it saw last.
void key_presses(std::uint32_t counts[256]) {
    for (int i = 0; i < 256; ++i)
        counts[i] = gPresses[i].load(std::memory_order_relaxed);
}

// Keeps the same books as keyMessage but makes no window message. The count is tested before the
// store, so two downs in a row are one press.
void key_from_page(std::uint8_t dik, bool down) {
    if (dik == 0)
        return;
    if (down && !keyDown(dik))
        gPresses[dik].fetch_add(1, std::memory_order_relaxed);
    gKeys[dik] = down ? 0x80 : 0;
}

// Sends no release messages, and leaves the pointer position and the press counts as they are.
void clear_key_state() {
    std::memset(gKeys, 0, sizeof gKeys);
    std::memset(gMouseButtons, 0, sizeof gMouseButtons);
    gButtons = 0;
    gRelX = gRelY = gRelZ = gWheel = 0;
}

void mouse_take_relative(int* dx, int* dy, int* dz) {
    *dx = gRelX;
    *dy = gRelY;
    *dz = gRelZ;
    gRelX = gRelY = gRelZ = 0;
}

void mouse_absolute(int* x, int* y, int* wheel) {
    *x = gMouseX;
    *y = gMouseY;
    *wheel = gWheel;
}

void mouse_buttons(std::uint8_t buttons[4]) {
    std::memcpy(buttons, gMouseButtons, sizeof gMouseButtons);
}

bool mouse_capture(bool on) {
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    // Without a real display a refusal by SDL still counts as success.
    return SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0 || video_headless();
}

// A counter, as in Win32: after two hides it stands at -2, and two shows are needed before the
// cursor is visible again. It moves even before video starts, when SDL is not told.
int show_cursor(bool show) {
    gCursorCount += show ? 1 : -1;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(gCursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return gCursorCount;
}

WindowId keyboard_focus() {
    return gFocus;
}

// Only records the window; SDL is not asked to move the real focus, and later focus events
// overwrite the value.
void set_keyboard_focus(WindowId window) {
    gFocus = window;
}

bool video_init() {
    // SDL counts subsystem starts, so repeated calls must not start it again.
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0)
        return true;
    // No display at all: run on the dummy driver rather than not at all.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
}

bool video_headless() {
    const char* driver = SDL_GetCurrentVideoDriver();
    // No driver name means that video is not running, which counts as headless too.
    return !driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0;
}

// SDL applies these to windows and contexts created afterwards, so the call has to come before
// SDL_CreateWindow.
void gl_window_attributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0); // depth lives in the offscreen buffer
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

WindowId window_create(const char* title, int width, int height, bool fullScreen, bool hidden) {
    if (!video_init())
        return 0;
    Uint32 flags =
        (hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN) | (fullScreen ? SDL_WINDOW_FULLSCREEN : 0);
    const std::string name = utf8_from_cp1252(title);
    auto make = [&](Uint32 f) {
        return SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                std::max(width, 1), std::max(height, 1), f);
    };
    // The graphics device draws into this window, so it asks for OpenGL with
    // the device's own pixel format (an EGL surface of another format cannot
    // take the device's context); a driver without it (the dummy one) gets a
    // plain window.
    gl_window_attributes();
    SDL_Window* window = make(flags | SDL_WINDOW_OPENGL);
    if (!window)
        window = make(flags);
    return window ? SDL_GetWindowID(window) : 0;
}

void window_destroy(WindowId window) {
    if (SDL_Window* w = find(window))
        SDL_DestroyWindow(w);
}

void window_set_client_size(WindowId window, int width, int height) {
    if (SDL_Window* w = find(window)) {
        // The display mode governs exclusive full screen and the window size governs windowed use,
        // so both are set. Starting from the current mode keeps its refresh rate and pixel format.
        SDL_DisplayMode mode{};
        if (SDL_GetWindowDisplayMode(w, &mode) == 0) {
            mode.w = width;
            mode.h = height;
            SDL_SetWindowDisplayMode(w, &mode);
        }
        SDL_SetWindowSize(w, std::max(width, 1), std::max(height, 1));
    }
}

void window_move(WindowId window, int x, int y) {
    if (SDL_Window* w = find(window))
        SDL_SetWindowPosition(w, x, y);
}

void window_center(WindowId window) {
    // SDL recognises this special value in SDL_SetWindowPosition, so it passes through window_move
    // like a coordinate.
    window_move(window, int(SDL_WINDOWPOS_CENTERED), int(SDL_WINDOWPOS_CENTERED));
}

void window_show(WindowId window, WindowShow how) {
    SDL_Window* w = find(window);
    if (!w)
        return;
    switch (how) {
    case WindowShow::Show:
        SDL_ShowWindow(w);
        break;
    case WindowShow::Minimize:
        SDL_MinimizeWindow(w);
        break;
    case WindowShow::Restore:
        SDL_RestoreWindow(w);
        break;
    case WindowShow::Hide:
        SDL_HideWindow(w);
        break;
    }
}

void window_raise(WindowId window) {
    if (SDL_Window* w = find(window)) {
        // Raising alone does not bring back a minimized window.
        SDL_RestoreWindow(w);
        SDL_RaiseWindow(w);
    }
}

void window_set_fullscreen(WindowId window, bool on) {
    if (SDL_Window* w = find(window))
        SDL_SetWindowFullscreen(w, on ? SDL_WINDOW_FULLSCREEN : 0);
}

bool window_client_origin(WindowId window, int* x, int* y) {
    SDL_Window* w = find(window);
    if (!w)
        return false;
    SDL_GetWindowPosition(w, x, y);
    return true;
}

void window_warp_mouse(WindowId window, int x, int y) {
    if (SDL_Window* w = find(window))
        SDL_WarpMouseInWindow(w, x, y);
}

void desktop_size(int* width, int* height) {
    SDL_DisplayMode mode{};
    // The first display stands for the desktop; 640 by 480 is the answer when video is not running
    // or the query fails.
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDesktopDisplayMode(0, &mode) != 0)
        mode.w = 640, mode.h = 480;
    *width = mode.w;
    *height = mode.h;
}

bool screensaver_enabled() {
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_IsScreenSaverEnabled();
}

bool screensaver_enable(bool on) {
    // Read before the change, so the caller can later put the old setting back.
    bool was = screensaver_enabled();
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        if (on)
            SDL_EnableScreenSaver();
        else
            SDL_DisableScreenSaver();
    }
    return was;
}

} // namespace sys
