/*
 * Checks the shell's display layer on SDL's dummy video driver: mode and camera tables, windowed
 * and full-screen start, and the effect of activation messages. The fixture clears the
 * process-wide window, mouse and settings state around each test. start() sets up the window, the
 * mouse and the shell's handlers in that order; send() then passes messages through WINDOW_proc,
 * and the tests read the outcome from SHELL_DisplayState() and the SDL window flags.
 */
#include "cmn/shell/display.h"

#include "cmn/shell/settings.h"
#include "lib/platform/core/exitfunc.h"
#include "lib/platform/input/input.h"
#include "lib/platform/input/window.h"
#include "sys/winmsg.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

int g_resets = 0;
void countReset() {
    ++g_resets;
}

int g_previous = 0;
// Plays an activate-app handler that was there first. The 7 it writes is easy to recognise when it
// comes back out of WINDOW_proc, which shows that the shell's handler passes the message on.
int previousActivate(MainWindowRecord*, sys::WindowId, std::uint32_t, std::uint64_t, std::int64_t,
                     std::int64_t* result) {
    ++g_previous;
    *result = 7;
    return 1;
}

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The final 1 overwrites a driver already set in the environment. SDL reads the variable
        // when video starts, so it is set before start() runs.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        WINDOW_reset();
        g_resets = g_previous = 0;
        SHELL_SetDeviceResetHook(countReset);
    }
    void TearDown() override {
        SHELL_RestoreDesktop();
        MOUSE_shutdown();
        WINDOW_reset();
        SHELL_SetDeviceResetHook(nullptr);
        SHELL_Settings()->displayInAWindow = 0;
    }
    // previous: an activate-app handler installed before the shell's.
    void start(bool windowed, WindowHandler previous = nullptr) {
        SHELL_Settings()->displayInAWindow = windowed ? 1 : 0;
        SHELL_InitDisplay();
        ASSERT_NE(SHELL_DisplayState()->window, 0u);
        MOUSE_init();
        if (previous)
            WINDOW_sethandler(sys::WM_ACTIVATEAPP, previous);
        SHELL_RegisterWindowHandlers();
    }
    bool fullScreen() {
        SDL_Window* w = SDL_GetWindowFromID(SHELL_DisplayState()->window);
        // A window that no longer exists counts as not full screen. SDL's desktop full-screen flag
        // contains this bit too, so either kind of full screen is recognised.
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN);
    }
    std::int64_t send(std::uint32_t message, std::uint64_t wParam) {
        return WINDOW_proc(SHELL_DisplayState()->window, message, wParam, 0);
    }
};

TEST_F(DisplayTest, ModeTableAndCameraList) {
    int w = 0, h = 0;
    SHELL_GetDisplayModeSize(3, &w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 1024);
    SHELL_GetDisplayModeSize(9, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    const std::uint8_t table[5] = {1, 1, 0, 1, 0};
    SHELL_SetDisplayModeTable(table);
    EXPECT_EQ(SHELL_IsDisplayModeSupported(2), 0);
    EXPECT_EQ(SHELL_IsDisplayModeSupported(3), 1);
    // The table is read from index 0: entry 2 is 0, entry 3 is 1, and 5 lies past the last entry,
    // so it counts as unsupported.
    EXPECT_EQ(SHELL_IsDisplayModeSupported(5), 0);
    const int kinds[6] = {5, 4, 2, 3, 11, 9};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(SHELL_CameraListIndexToMode(i), kinds[i]);
        EXPECT_EQ(SHELL_CameraModeToListIndex(kinds[i]), i);
    }
    // Values outside the list fall back instead of failing: index 6 gives mode 1, and mode 7,
    // which is not in kinds, gives index 0.
    EXPECT_EQ(SHELL_CameraListIndexToMode(6), 1);
    EXPECT_EQ(SHELL_CameraModeToListIndex(7), 0);
    // The front end's window is made from scratch each time; nothing else here.
    start(true);
}

TEST_F(DisplayTest, WindowedStartLeavesTheDesktopAlone) {
    start(true);
    EXPECT_FALSE(fullScreen());
    EXPECT_EQ(WINDOW_getmain(), SHELL_DisplayState()->window);
    SHELL_SetGameDisplayMode(1024, 768);
    EXPECT_FALSE(fullScreen());
    EXPECT_EQ(SHELL_DisplayState()->modeKind, 1);
    send(sys::WM_ACTIVATEAPP, 0);
    EXPECT_EQ(SHELL_DisplayState()->active, 1); // windowed: never minimised
    // Closing from the system menu does nothing.
    EXPECT_EQ(send(sys::WM_CLOSE, 0), 0);
    EXPECT_FALSE(WINDOW_quitposted());
}

TEST_F(DisplayTest, FocusLossGivesTheDesktopBackAndReturnRestoresTheMode) {
    start(false, previousActivate);
    EXPECT_TRUE(fullScreen());
    SHELL_SetGameDisplayMode(1024, 768);
    EXPECT_EQ(SHELL_DisplayState()->width, 1024);
    // With the device marked lost, the return to the foreground below has to run the reset hook,
    // and exactly once.
    SHELL_MarkDeviceLost();

    EXPECT_EQ(send(sys::WM_ACTIVATEAPP, 0), 7); // the previous handler's result
    EXPECT_EQ(g_previous, 1);
    EXPECT_EQ(SHELL_DisplayState()->active, 0);
    EXPECT_FALSE(fullScreen());

    send(sys::WM_ACTIVATEAPP, 1);
    EXPECT_EQ(SHELL_DisplayState()->active, 1);
    EXPECT_TRUE(fullScreen());
    EXPECT_EQ(SHELL_DisplayState()->modeKind, 1);
    EXPECT_EQ(g_resets, 1);

    SHELL_SetFrontEndDisplayMode();
    EXPECT_EQ(SHELL_DisplayState()->modeKind, 0);
    EXPECT_EQ(SHELL_DisplayState()->width, 800);
    // The mouse area follows the mode.
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SHELL_DisplayState()->window;
    e.motion.x = 1000;
    e.motion.y = 1000;
    SDL_PushEvent(&e);
    SHELL_PumpMessages(0, 0);
    std::int32_t x = 0, y = 0;
    WINDOW_getmouse(nullptr, &x, &y);
    // The motion to 1000, 1000 is clamped to the last pixel of the 800-wide front-end mode, not to
    // the earlier 1024x768.
    EXPECT_EQ(x, 799);
    EXPECT_EQ(y, 599);
}

} // namespace
