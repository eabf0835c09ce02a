/*
 * Owns the main window and switches it between the 800 x 600 front end and the match size.
 * SHELL_InitDisplay fills the shared gState and must come before the mode calls, which read its
 * window and windowed flag. Focus changes arrive through onActivateApp, which minimises or
 * restores, and restoring picks its size from modeKind and the remembered match size.
 * SHELL_RestoreDesktop undoes the set-up and is registered as an exit function.
 */
#include "cmn/shell/display.h"

#include "cmn/shell/settings.h"
#include "lib/platform/core/exitfunc.h"
#include "lib/platform/input/input.h"
#include "lib/platform/input/window.h"
#include "lib/platform/threads/synctask.h"
#include "sys/winmsg.h"

#include <climits>
#include <cstring>

namespace {

constexpr int kFrontWidth = 800;
constexpr int kFrontHeight = 600;
constexpr const char* kTitle = "ZRV\xAE 2004";

ShellDisplayState gState = {};
std::uint8_t gModeTable[5] = {};
// SHELL_ApplyDisplayMode overwrites this on each call, so a full-screen return to the front end
// leaves 32 here.
int gBits = 32;
// The last match size, kept apart from gState.width and height because those also follow the front
// end.
int gGameWidth = 640, gGameHeight = 480;
WindowHandler gPreviousActivate = nullptr;
ShellDeviceResetFn gDeviceReset = nullptr;

// The upper limits are the last pixel, not the size: 800 x 600 gives 0..799 and 0..599. The third
// axis keeps the whole int range.
void setMouseArea(int width, int height) {
    MOUSE_setlimits(0, 0, INT_MIN, width - 1, height - 1, INT_MAX);
}

// Acts only for the main window, but hands every message on to the handler that was installed
// before and returns its answer.
int onActivateApp(MainWindowRecord* record, sys::WindowId window, std::uint32_t message,
                  std::uint64_t wParam, std::int64_t lParam, std::int64_t* result) {
    if (window == gState.window) {
        if (wParam)
            SHELL_RestoreDisplay();
        else
            SHELL_MinimiseDisplay();
    }
    return gPreviousActivate ? gPreviousActivate(record, window, message, wParam, lParam, result)
                             : 0;
}

int onClose(MainWindowRecord*, sys::WindowId window, std::uint32_t, std::uint64_t, std::int64_t,
            std::int64_t* result) {
    // The program ends only through the front end's quit.
    if (window != gState.window)
        return 0;
    *result = 0;
    return 1;
}

} // namespace

void SHELL_GetDisplayModeSize(int index, int* width, int* height) {
    static const int sizes[5][2] = {
        {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
    // An index outside 0..4 falls back to 640 x 480; index 3 gives 1280 x 1024.
    const int* s = index >= 0 && index < 5 ? sizes[index] : sizes[0];
    *width = s[0];
    *height = s[1];
}

int SHELL_IsDisplayModeSupported(int index) {
    return index >= 0 && index < 5 ? gModeTable[index] : 0;
}

void SHELL_SetDisplayModeTable(const std::uint8_t table[5]) {
    std::memcpy(gModeTable, table, sizeof gModeTable);
}

const ShellDisplayState* SHELL_DisplayState() {
    return &gState;
}

void SHELL_SetDeviceResetHook(ShellDeviceResetFn hook) {
    gDeviceReset = hook;
}

void SHELL_MarkDeviceLost() {
    gState.deviceLost = true;
}

// Goes to full screen whatever gState.windowed says, so callers test that flag first. They also
// update gState.width and height themselves.
void SHELL_ApplyDisplayMode(int width, int height, int bits) {
    gBits = bits;
    sys::window_set_client_size(gState.window, width, height);
    sys::window_set_fullscreen(gState.window, true);
}

sys::WindowId SHELL_CreateMainWindow() {
    bool windowed = gState.windowed;
    gState.window = sys::window_create(kTitle, kFrontWidth, kFrontHeight, false);
    if (!gState.window)
        return 0;
    if (windowed) {
        sys::window_center(gState.window);
    } else {
        SHELL_ApplyDisplayMode(kFrontWidth, kFrontHeight, 32);
        sys::window_move(gState.window, 0, 0);
    }
    sys::window_show(gState.window, sys::WindowShow::Show);
    // From here on window messages are handled whenever the cooperative tasks are serviced, also
    // inside waiting loops.
    SYNCTASK_add(SHELL_PumpMessages, 1, 0);
    return gState.window;
}

void SHELL_InitDisplay() {
    gState = {};
    // Must follow the clearing of gState and precede SHELL_CreateMainWindow, which reads the flag.
    gState.windowed = SHELL_Settings()->displayInAWindow != 0;
    sys::video_init();
    gState.screenSaverWasOn = sys::screensaver_enable(false);
    SHELL_CreateMainWindow();
    gState.modeKind = 0;
    EXITFUNC_add(SHELL_RestoreDesktop);
    setmainwindow(gState.window, gState.window, gState.windowed ? 0 : 1);
    gState.width = kFrontWidth;
    gState.height = kFrontHeight;
    gState.active = 1;
    WINDOW_enable();
    setMouseArea(kFrontWidth, kFrontHeight);
}

void SHELL_SetGameDisplayMode(int width, int height) {
    if (!gState.windowed) {
        SHELL_ApplyDisplayMode(width, height, gBits);
        sys::window_move(gState.window, 0, 0);
    }
    // Windowed mode gets its size only here, since the full-screen branch was skipped.
    sys::window_set_client_size(gState.window, width, height);
    sys::window_show(gState.window, sys::WindowShow::Restore);
    gState.width = width;
    gState.height = height;
    gGameWidth = width;
    gGameHeight = height;
    setMouseArea(width, height);
    gState.modeKind = 1;
}

void SHELL_SetFrontEndDisplayMode() {
    if (!gState.windowed) {
        SHELL_ApplyDisplayMode(kFrontWidth, kFrontHeight, 32);
        sys::window_move(gState.window, 0, 0);
    }
    sys::window_set_client_size(gState.window, kFrontWidth, kFrontHeight);
    sys::window_show(gState.window, sys::WindowShow::Restore);
    gState.width = kFrontWidth;
    gState.height = kFrontHeight;
    setMouseArea(kFrontWidth, kFrontHeight);
    gState.modeKind = 0;
}

// Does nothing in windowed mode, so active stays 1 there when the focus goes.
void SHELL_MinimiseDisplay() {
    if (gState.windowed)
        return;
    gState.active = 0;
    sys::window_show(gState.window, sys::WindowShow::Minimize);
    // Leaving full screen gives the desktop its own mode back.
    sys::window_set_fullscreen(gState.window, false);
}

void SHELL_RestoreDisplay() {
    if (!gState.windowed) {
        if (gState.modeKind == 1)
            SHELL_ApplyDisplayMode(gGameWidth, gGameHeight, gBits);
        else
            SHELL_ApplyDisplayMode(kFrontWidth, kFrontHeight, 32);
        sys::window_show(gState.window, sys::WindowShow::Restore);
        // The reset comes after the mode is applied and the window shown. With no hook installed
        // the flag stays set for a later restore.
        if (gState.deviceLost && gDeviceReset) {
            gDeviceReset();
            gState.deviceLost = false;
        }
    }
    gState.active = 1;
}

void SHELL_RegisterWindowHandlers() {
    WindowHandler current = WINDOW_gethandler(sys::WM_ACTIVATEAPP);
    // On a second registration the current handler is already onActivateApp; saving it would make
    // the function call itself without end.
    if (current != onActivateApp)
        gPreviousActivate = current;
    WINDOW_sethandler(sys::WM_ACTIVATEAPP, onActivateApp);
    WINDOW_sethandler(sys::WM_CLOSE, onClose);
}

void SHELL_RestoreDesktop() {
    SYNCTASK_remove(SHELL_PumpMessages);
    // Takes itself off the exit list, so a direct call is not repeated at exit.
    EXITFUNC_remove(SHELL_RestoreDesktop);
    if (!gState.windowed)
        sys::window_set_fullscreen(gState.window, false);
    sys::window_destroy(gState.window);
    if (gState.screenSaverWasOn)
        sys::screensaver_enable(true);
    // Needs the old window id, so gState.window is cleared only afterwards.
    if (WINDOW_getmain() == gState.window)
        setmainwindow(0, 0, 0);
    gState.window = 0;
}

std::int32_t SHELL_PumpMessages(std::int32_t, std::int32_t) {
    sys::pump_messages(30);
    return 0;
}

int SHELL_CameraListIndexToMode(int index) {
    static const int modes[6] = {5, 4, 2, 3, 11, 9};
    return index >= 0 && index < 6 ? modes[index] : 1;
}

// Reverse lookup: mode 11 gives index 4. A mode that is not listed, such as the fallback 1 of
// SHELL_CameraListIndexToMode, gives index 0.
int SHELL_CameraModeToListIndex(int mode) {
    static const int modes[6] = {5, 4, 2, 3, 11, 9};
    for (int i = 0; i < 6; ++i)
        if (modes[i] == mode)
            return i;
    return 0;
}
