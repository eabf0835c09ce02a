/*
 * Routes the main window's messages through a sorted handler table and keeps the input and
 * activation state they produce. setmainwindow installs WINDOW_proc, but handlers run only after
 * WINDOW_enable. WINDOW_proc tries WINDOW_callhandler first; a key-down left unhandled is
 * translated from its scan code and sent round again as a character message. The key handlers fill
 * the ring that KEYQ_get and KEYQ_peek read. gLock covers dispatch, the table and mouse updates,
 * gKeyLock the ring. Handlers take gKeyLock while gLock is held, so code holding gKeyLock must not
 * wait for gLock.
 */
#include "lib/platform/input/window.h"

#include "lib/platform/core/print.h"
#include "lib/platform/input/input.h"
#include "lib/platform/input/singleinstance.h"
#include "lib/platform/threads/critsec.h"
#include "sys/keymap.h"
#include "sys/winmsg.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

struct HandlerEntry {
    std::uint32_t message;
    WindowHandler handler;
};

struct KeyEntry {
    std::uint8_t scan;
    std::uint16_t code;
};

MainWindowRecord gRecord = {};
WindowDisplayRect gDisplay = {0, 0, 0, 0};
bool gLockMade = false;
CritSec gLock;
bool gKeyLockMade = false;
CritSec gKeyLock;
bool gDefaultsRegistered = false;
bool gHasInstance = false;
// Atomic because WINDOW_callhandler tests it before it takes gLock.
std::atomic<bool> gDispatch{false};
bool gActive = true;
bool gWindowActive = false;
bool gMarkedForDestroy = false;
std::atomic<bool> gQuit{false};

// Entries 0 to gHandlerCount - 1 are sorted by message with no duplicates, which the binary
// searches rely on.
HandlerEntry gHandlers[WINDOW_MAXHANDLERS];
int gHandlerCount = 0;

KeyEntry gKeyQueue[KEYQ_SIZE];
// The read and write positions are equal both when the ring is empty and when it is full; the
// count tells the two apart.
int gKeyRead = 0, gKeyWrite = 0, gKeyCount = 0;
std::uint8_t gKeyDown[128];
std::uint8_t gShift[2];

std::int32_t gMouseX = 0, gMouseY = 0, gMouseButtons = 0;
std::int32_t gMinX = 0, gMinY = 0, gMaxX = 0x7FFFFFFF, gMaxY = 0x7FFFFFFF;

bool gScreenSaverSaved = false;
bool gScreenSaverWas = false;

// Holds a critical section for the enclosing scope, so early returns release it too.
struct Lock {
    explicit Lock(CritSec* l) : lock(l) { CRITSEC_enter(lock); }
    ~Lock() { CRITSEC_leave(lock); }
    CritSec* lock;
};

void makeLock() {
    if (!gLockMade) {
        CRITSEC_init(&gLock);
        gLockMade = true;
    }
}

void makeKeyLock() {
    if (!gKeyLockMade) {
        CRITSEC_init(&gKeyLock);
        gKeyLockMade = true;
    }
}

// The low 16 bits hold the repeat count. It is capped at the ring size, since more copies would
// only push out earlier ones; a count of 0 queues nothing.
int repeatCount(std::int64_t lParam) {
    return std::min(int(lParam & 0xFFFF), KEYQ_SIZE);
}

// Bits 16 to 23 hold the scan code: an lParam of 0x001E0001 gives scan 0x1E with a repeat count of
// 1.
std::uint8_t scanOf(std::int64_t lParam) {
    return std::uint8_t((lParam >> 16) & 0xFF);
}

// Key-down translation: the PC keyboard's extended-key codes.
std::uint16_t translateVirtualKey(std::uint64_t vk) {
    switch (vk) {
    case sys::VK_PRIOR:
    case sys::VK_NUMPAD0 + 9:
        return 0x4900;
    case sys::VK_NEXT:
    case sys::VK_NUMPAD0 + 3:
        return 0x5100;
    case sys::VK_END:
    case sys::VK_NUMPAD0 + 1:
        return 0x4F00;
    case sys::VK_HOME:
    case sys::VK_NUMPAD0 + 7:
        return 0x4700;
    case sys::VK_LEFT:
    case sys::VK_NUMPAD0 + 4:
        return 0x4B00;
    case sys::VK_UP:
    case sys::VK_NUMPAD0 + 8:
        return 0x4800;
    case sys::VK_RIGHT:
    case sys::VK_NUMPAD0 + 6:
        return 0x4D00;
    case sys::VK_DOWN:
    case sys::VK_NUMPAD0 + 2:
        return 0x5000;
    case sys::VK_INSERT:
    case sys::VK_NUMPAD0:
        return 0x5200;
    case sys::VK_DELETE:
        return 0x5300;
    case sys::VK_NUMPAD0 + 5:
        return 0x4C00;
    case sys::VK_F11:
        return 0x8700;
    case sys::VK_F12:
        return 0x8800;
    default:
        // The function keys are consecutive, so F3 gives 0x3B00 + 2 * 0x100 = 0x3D00 and F10 gives
        // 0x4400. F11 and F12 do not continue the series and have their own cases.
        if (vk >= sys::VK_F1 && vk <= sys::VK_F10)
            return std::uint16_t(0x3B00 + (vk - sys::VK_F1) * 0x100);
        // 0 means no extended code; onKeyDown then leaves the key to default processing.
        return 0;
    }
}

// Clamps the point to the cursor limits; true when it moved.
bool clampPoint(std::int32_t& x, std::int32_t& y) {
    // std::clamp needs its low bound to be no greater than its high one. If the limits are
    // reversed, say 100 and 50, the upper one is raised to 100 and the point is pinned there.
    std::int32_t cx = std::clamp(x, gMinX, std::max(gMinX, gMaxX));
    std::int32_t cy = std::clamp(y, gMinY, std::max(gMinY, gMaxY));
    bool moved = cx != x || cy != y;
    x = cx;
    y = cy;
    return moved;
}

// --- default handlers ------------------------------------------------------

int onCreate(MainWindowRecord*, sys::WindowId, std::uint32_t, std::uint64_t, std::int64_t,
             std::int64_t*) {
    return 0; // keyboard hooks have nothing to do here
}

int onActivateApp(MainWindowRecord*, sys::WindowId, std::uint32_t, std::uint64_t wParam,
                  std::int64_t, std::int64_t*) {
    gActive = wParam == 1;
    return 0;
}

int onActivate(MainWindowRecord*, sys::WindowId, std::uint32_t, std::uint64_t wParam, std::int64_t,
               std::int64_t*) {
    if (wParam & 0xFFFF) {
        gWindowActive = true;
    } else {
        gWindowActive = false;
        sys::show_cursor(true);
        // The key-up of a key still held may go to another window, which would leave the key
        // marked as down here.
        std::memset(gKeyDown, 0, sizeof gKeyDown);
    }
    return 0;
}

int onMoveSize(MainWindowRecord* record, sys::WindowId window, std::uint32_t message, std::uint64_t,
               std::int64_t lParam, std::int64_t*) {
    // The size is packed as two 16-bit halves: 0x02580320 is 800 wide and 600 high. A move message
    // carries no size, so it only refreshes the origin below.
    if (message == sys::WM_SIZE) {
        record->width = std::int32_t(lParam & 0xFFFF);
        record->height = std::int32_t((lParam >> 16) & 0xFFFF);
    }
    if (!record->fullScreen)
        sys::window_client_origin(window, &record->originX, &record->originY);
    return 0;
}

// Does not destroy the window: it sets the flag that WINDOW_quitposted reports and posts the quit
// message for the message loop.
int onClose(MainWindowRecord*, sys::WindowId, std::uint32_t, std::uint64_t, std::int64_t,
            std::int64_t* result) {
    gQuit = true;
    sys::post_message(0, sys::WM_QUIT, 0, 0);
    *result = 0;
    return 1;
}

int onPaint(MainWindowRecord* record, sys::WindowId window, std::uint32_t, std::uint64_t,
            std::int64_t, std::int64_t* result) {
    if (record->fullScreen)
        sys::window_raise(window);
    *result = 0;
    return 1;
}

// In full screen the background is reported as erased without drawing anything; a windowed program
// leaves the message to default processing.
int onEraseBackground(MainWindowRecord* record, sys::WindowId, std::uint32_t, std::uint64_t,
                      std::int64_t, std::int64_t* result) {
    if (!record->fullScreen)
        return 0;
    *result = 1;
    return 1;
}

int onSettingChange(MainWindowRecord* record, sys::WindowId, std::uint32_t, std::uint64_t,
                    std::int64_t, std::int64_t*) {
    if (record->fullScreen)
        SCREENSAVER_set(0);
    return 0;
}

int onSysCommand(MainWindowRecord* record, sys::WindowId, std::uint32_t, std::uint64_t wParam,
                 std::int64_t, std::int64_t* result) {
    // The low four bits are masked off before the comparison, so 0xF063 counts as 0xF060. The
    // listed commands pass on in either mode; full screen swallows the others.
    switch (wParam & 0xFFF0) {
    case 0xF020:
    case 0xF030:
    case 0xF060:
    case 0xF120:
        return 0;
    default:
        if (!record->fullScreen)
            return 0;
        *result = 0;
        return 1;
    }
}

int onDestroyRequest(MainWindowRecord*, sys::WindowId, std::uint32_t, std::uint64_t, std::int64_t,
                     std::int64_t*) {
    gMarkedForDestroy = true;
    return 0;
}

int onChar(MainWindowRecord*, sys::WindowId, std::uint32_t, std::uint64_t wParam,
           std::int64_t lParam, std::int64_t* result) {
    for (int i = repeatCount(lParam); i > 0; --i)
        KEYQ_put(std::uint16_t(wParam), scanOf(lParam));
    *result = 0;
    return 1;
}

int onKeyDown(MainWindowRecord*, sys::WindowId, std::uint32_t, std::uint64_t wParam,
              std::int64_t lParam, std::int64_t* result) {
    std::uint8_t scan = scanOf(lParam);
    // The table is updated before translation, so keys without an extended code are tracked as
    // well. Its index is the low 7 bits of the scan code.
    gKeyDown[scan & 0x7F] = 1;
    if (scan == 0x2A || scan == 0x36)
        gShift[scan == 0x36] = 1;
    std::uint16_t code = translateVirtualKey(wParam);
    // Returning 0 lets WINDOW_proc turn the key into a character. Queuing it here as well would
    // enter it twice.
    if (!code)
        return 0;
    for (int i = repeatCount(lParam); i > 0; --i)
        KEYQ_put(code, scan);
    *result = 0;
    return 1;
}

int onKeyUp(MainWindowRecord*, sys::WindowId, std::uint32_t, std::uint64_t, std::int64_t lParam,
            std::int64_t*) {
    std::uint8_t scan = scanOf(lParam);
    if (scan == 0x2A || scan == 0x36)
        gShift[0] = gShift[1] = 0;
    gKeyDown[scan & 0x7F] = 0;
    return 0;
}

int onMouse(MainWindowRecord* record, sys::WindowId, std::uint32_t, std::uint64_t wParam,
            std::int64_t lParam, std::int64_t*) {
    // Each half is a signed 16-bit coordinate, so 0xFFFF is read as -1 and not 65535. With the
    // default limits that clamps to 0.
    std::int32_t x = std::int16_t(lParam & 0xFFFF);
    std::int32_t y = std::int16_t((lParam >> 16) & 0xFFFF);
    bool moved = clampPoint(x, y);
    gMouseX = x;
    gMouseY = y;
    // The left and right flags already sit in bits 0 and 1; the middle one is moved to bit 2. Left
    // and middle together give 1 + 4 = 5.
    gMouseButtons = std::int32_t((wParam & (sys::MK_LBUTTON | sys::MK_RBUTTON)) |
                                 ((wParam & sys::MK_MBUTTON) ? 4 : 0));
    // The visible pointer is moved only when clamping changed the point, so ordinary motion does
    // not cause a warp.
    if (moved)
        sys::window_warp_mouse(record->main, x, y);
    return 0;
}

int onPowerBroadcast(MainWindowRecord*, sys::WindowId, std::uint32_t, std::uint64_t, std::int64_t,
                     std::int64_t* result) {
    *result = 0x424D5144; // BROADCAST_QUERY_DENY
    return 1;
}

int onRaise(MainWindowRecord* record, sys::WindowId, std::uint32_t, std::uint64_t, std::int64_t,
            std::int64_t* result) {
    sys::window_raise(record->main);
    *result = 0;
    return 1;
}

// Runs on the listener thread, so it only posts a message. onRaise does the raising when that
// message is dispatched.
void raiseFromAnotherInstance() {
    WINDOW_requestraise();
}

// WINDOW_sethandler replaces an existing entry, so a custom handler for one of these messages has
// to be set after the first setmainwindow call to stay in force.
void registerDefaults() {
    const std::pair<std::uint32_t, WindowHandler> defaults[] = {
        {sys::WM_CREATE, onCreate},
        {sys::WM_ACTIVATEAPP, onActivateApp},
        {sys::WM_ACTIVATE, onActivate},
        {sys::WM_SIZE, onMoveSize},
        {sys::WM_MOVE, onMoveSize},
        {sys::WM_CLOSE, onClose},
        {sys::WM_DESTROY, onCreate},
        {sys::WM_PAINT, onPaint},
        {sys::WM_ERASEBKGND, onEraseBackground},
        {sys::WM_SETTINGCHANGE, onSettingChange},
        {sys::WM_SYSCOMMAND, onSysCommand},
        {sys::WM_APP_DESTROYWINDOW, onDestroyRequest},
        {sys::WM_CHAR, onChar},
        {sys::WM_KEYDOWN, onKeyDown},
        {sys::WM_SYSKEYDOWN, onKeyDown},
        {sys::WM_KEYUP, onKeyUp},
        {sys::WM_SYSKEYUP, onKeyUp},
        {sys::WM_LBUTTONDOWN, onMouse},
        {sys::WM_RBUTTONDOWN, onMouse},
        {sys::WM_MBUTTONDOWN, onMouse},
        {sys::WM_LBUTTONDBLCLK, onMouse},
        {sys::WM_RBUTTONDBLCLK, onMouse},
        {sys::WM_MBUTTONDBLCLK, onMouse},
        {sys::WM_LBUTTONUP, onMouse},
        {sys::WM_RBUTTONUP, onMouse},
        {sys::WM_MBUTTONUP, onMouse},
        {sys::WM_MOUSEMOVE, onMouse},
        {sys::WM_POWERBROADCAST, onPowerBroadcast},
        {WINDOW_RAISEMESSAGE, onRaise},
    };
    for (const auto& [message, handler] : defaults)
        WINDOW_sethandler(message, handler);
}

} // namespace

void setmainwindow(sys::WindowId mainWindow, sys::WindowId focusWindow, int fullScreen) {
    makeLock();
    makeKeyLock();
    PRINT(PRINT_SYSTEM, "setmainwindow\n");
    if (!gDefaultsRegistered) {
        gDefaultsRegistered = true;
        registerDefaults();
        SINGLEINSTANCE_setraisehook(raiseFromAnotherInstance);
    }
    // Taken after registration, which locks for each entry by itself.
    Lock hold(&gLock);
    gRecord.main = mainWindow;
    gRecord.second = focusWindow;
    gRecord.fullScreen = fullScreen;
    gHasInstance = true;
    sys::set_window_proc(WINDOW_proc);
}

sys::WindowId WINDOW_getmainwindow() {
    return gRecord.main;
}
sys::WindowId WINDOW_getfocuswindow() {
    return gRecord.second;
}
int WINDOW_isfullscreen() {
    return gRecord.fullScreen;
}
MainWindowRecord* WINDOW_record() {
    return &gRecord;
}

void WINDOW_setdisplayrect(int x, int y, int width, int height) {
    gDisplay = {x, y, width, height};
}

WindowDisplayRect WINDOW_getdisplayrect() {
    return gDisplay;
}

void WINDOW_enable() {
    gDispatch = true;
}

void WINDOW_disable() {
    gDispatch = false;
}

int WINDOW_sethandler(std::uint32_t message, WindowHandler handler) {
    makeLock();
    Lock hold(&gLock);
    HandlerEntry* end = gHandlers + gHandlerCount;
    HandlerEntry* at =
        std::lower_bound(gHandlers, end, message,
                         [](const HandlerEntry& e, std::uint32_t m) { return e.message < m; });
    bool found = at != end && at->message == message;
    if (!handler) {
        if (found) {
            // The removed key sorts last and the table is one shorter.
            at->message = 0x7FFFFFFF;
            std::stable_sort(gHandlers, end, [](const HandlerEntry& a, const HandlerEntry& b) {
                return a.message < b.message;
            });
            --gHandlerCount;
        }
        return 1;
    }
    if (found) {
        at->handler = handler;
        return 1;
    }
    if (gHandlerCount >= WINDOW_MAXHANDLERS)
        return 1;
    // Moves the later entries up one place to open a gap at the sorted position. The capacity
    // check above guarantees room for the last one.
    std::move_backward(at, end, end + 1);
    *at = {message, handler};
    ++gHandlerCount;
    return 1;
}

WindowHandler WINDOW_gethandler(std::uint32_t message) {
    makeLock();
    Lock hold(&gLock);
    HandlerEntry* end = gHandlers + gHandlerCount;
    HandlerEntry* at =
        std::lower_bound(gHandlers, end, message,
                         [](const HandlerEntry& e, std::uint32_t m) { return e.message < m; });
    return at != end && at->message == message ? at->handler : nullptr;
}

bool WINDOW_callhandler(sys::WindowId window, std::uint32_t message, std::uint64_t wParam,
                        std::int64_t lParam, std::int64_t* result) {
    if (!gDispatch)
        return false;
    makeLock();
    // The lock stays held while the handler runs, and WINDOW_gethandler takes it again on the same
    // thread, so it must be re-entrant. A slow handler also delays other threads that need the
    // table or the mouse position.
    Lock hold(&gLock);
    WindowHandler handler = WINDOW_gethandler(message);
    // Only a return value of exactly 1 counts as handled; anything else continues to default
    // processing.
    return handler && handler(&gRecord, window, message, wParam, lParam, result) == 1;
}

std::int64_t WINDOW_proc(sys::WindowId window, std::uint32_t message, std::uint64_t wParam,
                         std::int64_t lParam) {
    std::int64_t result = 0;
    if (WINDOW_callhandler(window, message, wParam, lParam, &result))
        return result;
    // Default processing: a key that the key-down handler left untranslated
    // becomes a character, as the PC keyboard's tables give it.
    if (message == sys::WM_KEYDOWN) {
        std::int32_t code = KEYBOARD_translate(scanOf(lParam));
        // Only codes 1 to 0xFF become characters. The same lParam is passed on, so onChar sees the
        // original scan code and repeat count, and the nested call ends there because its message
        // is no longer a key-down.
        if (code > 0 && code < 0x100)
            return WINDOW_proc(window, sys::WM_CHAR, std::uint64_t(code), lParam);
    }
    return 0;
}

bool WINDOW_exists() {
    return gRecord.main != 0;
}
sys::WindowId WINDOW_getmain() {
    return gRecord.main;
}
sys::WindowId WINDOW_getsecond() {
    return gRecord.second;
}
bool WINDOW_hasinstance() {
    return gHasInstance;
}
bool WINDOW_isactive() {
    return gActive;
}
bool WINDOW_quitposted() {
    return gQuit;
}

void WINDOW_setcursor(int x, int y) {
    makeLock();
    Lock hold(&gLock);
    std::int32_t cx = x, cy = y;
    clampPoint(cx, cy);
    sys::window_warp_mouse(gRecord.main, cx, cy);
    gMouseX = cx;
    gMouseY = cy;
}

void WINDOW_setcursorlimits(int minX, int minY, int maxX, int maxY) {
    makeLock();
    {
        Lock hold(&gLock);
        gMinX = minX;
        gMinY = minY;
        gMaxX = maxX;
        gMaxY = maxY;
    }
    // Applies the new limits to the current position: a pointer at x = 700 with a new maximum of
    // 639 moves to 639.
    WINDOW_setcursor(gMouseX, gMouseY);
}

void WINDOW_getmouse(std::int32_t* buttons, std::int32_t* x, std::int32_t* y) {
    makeLock();
    // One lock spans all three reads, so the buttons and coordinates belong to the same update.
    Lock hold(&gLock);
    if (buttons)
        *buttons = gMouseButtons;
    if (x)
        *x = gMouseX;
    if (y)
        *y = gMouseY;
}

int WINDOW_keydown(int scan) {
    return gKeyDown[scan & 0x7F];
}

void KEYQ_put(std::uint16_t code, std::uint8_t scan) {
    makeKeyLock();
    Lock hold(&gKeyLock);
    // Dropping the oldest entry frees the very slot that the write position has come round to.
    if (gKeyCount == KEYQ_SIZE) { // full: the oldest goes
        gKeyRead = (gKeyRead + 1) % KEYQ_SIZE;
        --gKeyCount;
    }
    gKeyQueue[gKeyWrite] = {scan, code};
    gKeyWrite = (gKeyWrite + 1) % KEYQ_SIZE;
    ++gKeyCount;
}

namespace {

// Returns the oldest usable key, removing it only when consume is set. Entries that yield no code
// are discarded even on a peek, so they cannot block the keys behind them.
std::uint32_t takeKey(bool consume) {
    makeKeyLock();
    Lock hold(&gKeyLock);
    while (gKeyCount > 0) {
        const KeyEntry& e = gKeyQueue[gKeyRead];
        // An entry queued with code 0 is translated from its scan code only now, when it is read.
        std::uint32_t code = e.code ? e.code : std::uint32_t(KEYBOARD_translate(e.scan)) & 0xFFFF;
        if (code) {
            // Scan 0x48 with code 0x4800 gives 0x00484800. As the code is never 0 here, a result
            // of 0 can only mean an empty queue.
            std::uint32_t out = std::uint32_t(e.scan) << 16 | code;
            if (consume) {
                gKeyRead = (gKeyRead + 1) % KEYQ_SIZE;
                --gKeyCount;
            }
            return out;
        }
        gKeyRead = (gKeyRead + 1) % KEYQ_SIZE;
        --gKeyCount;
    }
    return 0;
}

} // namespace

std::uint32_t KEYQ_get() {
    return takeKey(true);
}

std::uint32_t KEYQ_peek() {
    return takeKey(false);
}

void SCREENSAVER_set(int active) {
    if (!gScreenSaverSaved) {
        gScreenSaverWas = sys::screensaver_enabled();
        gScreenSaverSaved = true;
    }
    // The system setting is written only when it differs from the requested one.
    if (sys::screensaver_enabled() != (active != 0))
        sys::screensaver_enable(active != 0);
}

void WINDOW_requestraise() {
    sys::post_message(gRecord.main, WINDOW_RAISEMESSAGE, 0, 0);
}

void WINDOW_reset() {
    makeLock();
    makeKeyLock();
    {
        Lock hold(&gLock);
        gRecord = {};
        gHandlerCount = 0;
        // Clearing this makes the next setmainwindow register the default handlers and the raise
        // hook again.
        gDefaultsRegistered = false;
        gHasInstance = false;
        gDispatch = false;
        gActive = true;
        gWindowActive = false;
        gMarkedForDestroy = false;
        gQuit = false;
        gMouseX = gMouseY = gMouseButtons = 0;
        gMinX = gMinY = 0;
        gMaxX = gMaxY = 0x7FFFFFFF;
        std::memset(gKeyDown, 0, sizeof gKeyDown);
        gShift[0] = gShift[1] = 0;
    }
    Lock hold(&gKeyLock);
    gKeyRead = gKeyWrite = gKeyCount = 0;
    // The procedure is removed only if it is still this one; one installed by other code stays in
    // place.
    if (sys::window_proc() == WINDOW_proc)
        sys::set_window_proc(nullptr);
    SINGLEINSTANCE_setraisehook(nullptr);
}
