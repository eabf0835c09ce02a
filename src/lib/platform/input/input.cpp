/*
 * Supplies keyboard, mouse and pad input through polled state, plus a get-key hook. The keyboard
 * and mouse each have their own init and shutdown, while INPUT_init builds a device table with the
 * mouse first, the keyboard second and the describable pads after them. Reading the mouse through
 * that table goes through MOUSE_getstate, so both routes share one running position, and the
 * table's mouse record is filled only while MOUSE_init is in force. Each init does nothing when
 * repeated and registers its shutdown to run at exit; each shutdown withdraws that registration.
 * State is returned as pointers into static storage that later reads overwrite.
 */
#include "lib/platform/input/input.h"

#include "lib/platform/core/exitfunc.h"
#include "lib/platform/core/print.h"
#include "lib/platform/input/window.h"
#include "sys/pad.h"
#include "sys/winmsg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

// The PC keyboard's tables by scan code: below 0x80 a character, 0x80..0x8F
// an extended code e << 8, 0x90 and above (e & 0x7F) << 8.
constexpr std::uint8_t kTables[5][96] = {
    // normal
    {
        0x00, 0x1B, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30, 0x2D, 0x3D,
        0x08, 0x09, 0x71, 0x77, 0x65, 0x72, 0x74, 0x79, 0x75, 0x69, 0x6F, 0x70, 0x5B, 0x5D,
        0x0D, 0x00, 0x61, 0x73, 0x64, 0x66, 0x67, 0x68, 0x6A, 0x6B, 0x6C, 0x3B, 0x27, 0x60,
        0x00, 0x5C, 0x7A, 0x78, 0x63, 0x76, 0x62, 0x6E, 0x6D, 0x2C, 0x2E, 0x2F, 0x00, 0x2A,
        0x00, 0x20, 0x00, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0x00,
        0x00, 0xC7, 0xC8, 0xC9, 0x2D, 0xCB, 0xCC, 0xCD, 0x2B, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3,
        0x00, 0x00, 0x00, 0x87, 0x88, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    },
    // shift
    {
        0x00, 0x1B, 0x21, 0x40, 0x23, 0x24, 0x25, 0x5E, 0x26, 0x2A, 0x28, 0x29, 0x5F, 0x2B,
        0x08, 0x8F, 0x51, 0x57, 0x45, 0x52, 0x54, 0x59, 0x55, 0x49, 0x4F, 0x50, 0x7B, 0x7D,
        0x0D, 0x00, 0x41, 0x53, 0x44, 0x46, 0x47, 0x48, 0x4A, 0x4B, 0x4C, 0x3A, 0x22, 0x7E,
        0x00, 0x7C, 0x5A, 0x58, 0x43, 0x56, 0x42, 0x4E, 0x4D, 0x3C, 0x3E, 0x3F, 0x00, 0x2A,
        0x00, 0x20, 0x00, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0x00,
        0x00, 0xC7, 0xC8, 0xC9, 0x2D, 0xCB, 0xCC, 0xCD, 0x2B, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3,
        0x00, 0x00, 0x00, 0x89, 0x8A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    },
    // caps
    {
        0x00, 0x1B, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30, 0x2D, 0x3D,
        0x08, 0x8F, 0x51, 0x57, 0x45, 0x52, 0x54, 0x59, 0x55, 0x49, 0x4F, 0x50, 0x5B, 0x5D,
        0x0D, 0x00, 0x41, 0x53, 0x44, 0x46, 0x47, 0x48, 0x4A, 0x4B, 0x4C, 0x3B, 0x27, 0x60,
        0x00, 0x5C, 0x5A, 0x58, 0x43, 0x56, 0x42, 0x4E, 0x4D, 0x2C, 0x2E, 0x2F, 0x00, 0x00,
        0x00, 0x20, 0x00, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0x00,
        0x00, 0xC7, 0xC8, 0xC9, 0x2D, 0xCB, 0xCC, 0xCD, 0x2B, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3,
        0x00, 0x00, 0x00, 0x89, 0x8A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    },
    // control
    {
        0x00, 0x1B, 0x21, 0x00, 0x23, 0x24, 0x25, 0x1E, 0x26, 0x2A, 0x28, 0x29, 0x1F, 0xB3,
        0x7F, 0x09, 0x11, 0x17, 0x05, 0x12, 0x14, 0x19, 0x15, 0x09, 0x0F, 0x10, 0x1B, 0x1D,
        0x0D, 0x00, 0x01, 0x13, 0x04, 0x06, 0x07, 0x08, 0x0A, 0x0B, 0x0C, 0x3B, 0x2C, 0x60,
        0x00, 0x1C, 0x1A, 0x18, 0x03, 0x16, 0x02, 0x0E, 0xB2, 0x3C, 0x3E, 0x3F, 0x00, 0x00,
        0x00, 0x20, 0x00, 0xDE, 0xDF, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0x00,
        0x00, 0xC7, 0xC8, 0xC9, 0x2D, 0xCB, 0xCC, 0xCD, 0x2B, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3,
        0x00, 0x00, 0x00, 0x8B, 0x8C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    },
    // alt
    {
        0x00, 0x1B, 0x21, 0x40, 0x23, 0x24, 0x25, 0x5E, 0x26, 0x2A, 0x28, 0x29, 0x5F, 0x2B,
        0x08, 0x8F, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x7B, 0x7D,
        0x0D, 0x00, 0x9E, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0x3A, 0x22, 0x7E,
        0x00, 0x7C, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0x3C, 0x3E, 0x3F, 0x00, 0x00,
        0x00, 0x20, 0x00, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0x80, 0x81, 0x00,
        0x00, 0xC7, 0xC8, 0xC9, 0x2D, 0xCB, 0xCC, 0xCD, 0x2B, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3,
        0x00, 0x00, 0x00, 0x8D, 0x8E, 0x00, 0x00, 0x00, 0x4C, 0x51, 0x73, 0x00,
    },
};
// Row numbers of kTables, so the order here must match the order of the tables.
enum { kNormal, kShift, kCaps, kControl, kAlt };

// Caps lock as toggled by KEYBOARD_translate, not read from the key state; KEYBOARD_shutdown
// clears it.
bool gCaps = false;

// --- get-key hook -------------------------------------------------------------

using GetKeyFn = std::int32_t (*)();

// The console: a key typed on the terminal, when there is one.
std::int32_t consoleReader() {
    if (!isatty(0))
        return 0;
    // A zero timeout makes this a check without waiting, so a caller can poll for keys in a loop.
    // No input, end of file and a failed read all come back as 0.
    pollfd p = {0, POLLIN, 0};
    if (poll(&p, 1, 0) != 1 || !(p.revents & POLLIN))
        return 0;
    unsigned char c;
    return ::read(0, &c, 1) == 1 ? c : 0;
}

std::int32_t keyQueueReader() {
    return std::int32_t(KEYQ_get() & 0xFFFF);
}

// Keys come from the terminal until KEYBOARD_init switches to the window's key queue;
// KEYBOARD_shutdown switches back.
GetKeyFn gGetKey = consoleReader;

// --- keyboard -----------------------------------------------------------------

bool gKeyboard = false;
InputCaps gKeyboardCaps;

// --- mouse --------------------------------------------------------------------

bool gMouse = false;
InputCaps gMouseCaps;
MouseState gMouseState;
// Limits applied when a position is read, not when MOUSE_setstate stores one. MOUSE_init opens
// them to the full 32-bit range.
std::int32_t gMinX, gMinY, gMinZ, gMaxX, gMaxY, gMaxZ;
int gAccess = MOUSE_ACCESS_WINDOW;
int gAxis = MOUSE_AXIS_RELATIVE;
int gClamp = 1;
// Movement collects here between reads; a read in window mode adds it to z and resets it.
std::int32_t gWheel = 0; // fed by the window's wheel messages

std::int32_t clampTo(std::int32_t v, std::int32_t lo, std::int32_t hi) {
    // Unlike std::clamp, this stays defined when lo exceeds hi: lo wins.
    return std::max(lo, std::min(v, hi));
}

int onWheel(MainWindowRecord*, sys::WindowId window, std::uint32_t, std::uint64_t wParam,
            std::int64_t, std::int64_t*) {
    // The wheel step is the signed upper half of the low 32 bits of wParam, so 0xFF88 there counts
    // as -120. Messages for other windows are ignored.
    if (window == WINDOW_getsecond())
        gWheel += std::int16_t((wParam >> 16) & 0xFFFF);
    return 0;
}

// --- devices ------------------------------------------------------------------

struct Device {
    InputCaps caps;
    InputRecord record;
    int pad; // sys pad index, -1 for the mouse and keyboard
};

bool gInput = false;
// Only the first gDeviceCount entries are valid. The count is 0 before INPUT_init and after
// INPUT_shutdown, which makes the index checks refuse every device.
Device gDevices[INPUT_MAXDEVICES];
int gDeviceCount = 0;

void nameCaps(InputCaps& caps, const char* name) {
    // The name goes through "%s" so that a percent sign in a pad's name is not taken as a format.
    // Names too long for the field are cut and still terminated.
    std::snprintf(caps.instanceName, sizeof caps.instanceName, "%s", name);
    std::snprintf(caps.productName, sizeof caps.productName, "%s", name);
}

void fillMouseCaps(InputCaps& caps) {
    caps = {};
    caps.type = INPUT_TYPE_MOUSE;
    caps.flags = 1;
    // One bit per axis and per button: 7 covers three axes, 0xF four buttons.
    caps.axisMask = 7;
    caps.buttonMask = 0xF;
    nameCaps(caps, "Mouse");
}

void fillKeyboardCaps(InputCaps& caps) {
    caps = {};
    caps.type = INPUT_TYPE_KEYBOARD;
    caps.flags = 1;
    nameCaps(caps, "Keyboard");
}

bool fillPadCaps(InputCaps& caps, int pad) {
    sys::PadInfo info;
    caps = {};
    caps.type = INPUT_TYPE_JOYSTICK;
    bool attached = sys::pad_info(pad, &info);
    nameCaps(caps, info.name);
    if (!attached)
        return false;
    caps.flags = 1 | (info.rumble ? 2 : 0);
    // A count n becomes n low bits: 6 axes give 0x3F.
    caps.axisMask = (1u << info.axes) - 1;
    // Shifting a 32-bit value by 32 is undefined, so 32 or more buttons take the full mask
    // directly.
    caps.buttonMask = info.buttons >= 32 ? 0xFFFFFFFFu : (1u << info.buttons) - 1;
    caps.povMask = (1u << info.povs) - 1;
    return true;
}

} // namespace

// --- keyboard -------------------------------------------------------------------

std::int32_t KEYBOARD_translate(int scan) {
    // Each call with this code flips the lock, so the caller must pass it once per press and not
    // again on release.
    if (scan == 58) {
        gCaps = !gCaps;
        return 0;
    }
    if (scan < 0 || scan >= 96)
        return 0; // beyond the tables
    // The modifiers are looked up at the moment of translation, not when the key was pressed. Bit
    // 0x80 marks a held key, and either key of a pair will do. Alt outranks control, control
    // outranks shift, and shift outranks caps lock, so shift with caps lock on uses the plain
    // shift table.
    const std::uint8_t* keys = sys::key_state();
    int table = kNormal;
    if ((keys[0x38] | keys[0xB8]) & 0x80)
        table = kAlt;
    else if ((keys[0x1D] | keys[0x9D]) & 0x80)
        table = kControl;
    else if ((keys[0x2A] | keys[0x36]) & 0x80)
        table = kShift;
    else if (gCaps)
        table = kCaps;
    std::uint8_t e = kTables[table][scan];
    // Three ranges share one byte: 0x41 is returned unchanged, 0x87 becomes 0x8700, and 0xBB loses
    // its top bit and becomes 0x3B00. An extended result therefore has a zero low byte, and 0
    // means the key yields nothing.
    if (e < 0x80)
        return e;
    if (e < 0x90)
        return std::int32_t(e) << 8;
    return std::int32_t(e & 0x7F) << 8;
}

bool KEYBOARD_init() {
    if (gKeyboard)
        return true;
    fillKeyboardCaps(gKeyboardCaps);
    gKeyboard = true;
    EXITFUNC_add(KEYBOARD_shutdown);
    gGetKey = keyQueueReader;
    return true;
}

void KEYBOARD_shutdown() {
    if (!gKeyboard)
        return;
    gKeyboard = false;
    gGetKey = consoleReader;
    gCaps = false;
    EXITFUNC_remove(KEYBOARD_shutdown);
}

const void* KEYBOARD_getstate(int selector) {
    // Any other selector yields the key state, without an error report. The capabilities stay
    // zeroed until KEYBOARD_init has run.
    if (selector == INPUT_STATE_ABOUT)
        return &gKeyboardCaps;
    return sys::key_state();
}

std::int32_t INPUT_callhook() {
    // Returns without a key as 0, whichever reader is installed.
    return gGetKey();
}

void INPUT_flush() {
    if (!WINDOW_hasinstance())
        return;
    // Empties the window's key queue only; characters waiting on the terminal stay there.
    while (KEYQ_get() != 0) {
    }
}

// --- mouse ----------------------------------------------------------------------

bool MOUSE_init() {
    if (gMouse)
        return true;
    WINDOW_sethandler(sys::WM_MOUSEWHEEL, onWheel);
    fillMouseCaps(gMouseCaps);
    gMouseState = {};
    // Starts with no effective limits, so clamping changes nothing until MOUSE_setlimits is
    // called.
    gMinX = gMinY = gMinZ = INT32_MIN;
    gMaxX = gMaxY = gMaxZ = INT32_MAX;
    gAxis = MOUSE_AXIS_RELATIVE;
    gClamp = 1;
    gWheel = 0;
    gAccess = MOUSE_ACCESS_WINDOW;
    sys::mouse_capture(false);
    int dx, dy, dz;
    // Taking the pending motion and dropping it keeps movement from before this point out of the
    // first relative read.
    sys::mouse_take_relative(&dx, &dy, &dz);
    std::int32_t buttons;
    // Seeds the position from the window's cursor; the buttons are not kept.
    WINDOW_getmouse(&buttons, &gMouseState.x, &gMouseState.y);
    gMouse = true;
    EXITFUNC_add(MOUSE_shutdown);
    return true;
}

void MOUSE_shutdown() {
    if (!gMouse)
        return;
    gMouse = false;
    // The handler is removed only if it is still this one, so a replacement installed later stays
    // in place.
    if (WINDOW_gethandler(sys::WM_MOUSEWHEEL) == onWheel)
        WINDOW_sethandler(sys::WM_MOUSEWHEEL, nullptr);
    sys::mouse_capture(false);
    EXITFUNC_remove(MOUSE_shutdown);
}

void MOUSE_setlimits(int minX, int minY, int minZ, int maxX, int maxY, int maxZ) {
    gMinX = minX;
    gMinY = minY;
    gMinZ = minZ;
    gMaxX = maxX;
    gMaxY = maxY;
    gMaxZ = maxZ;
    // The window receives the x and y limits because reads in window mode take its cursor position
    // as it is and clamp only z here.
    WINDOW_setcursorlimits(minX, minY, maxX, maxY);
}

bool MOUSE_setstate(int selector, std::int32_t value) {
    switch (selector) {
    case INPUT_STATE_X:
    case INPUT_STATE_Y:
        (selector == INPUT_STATE_X ? gMouseState.x : gMouseState.y) = value;
        // In window mode the next read fetches the position from the window again, so the cursor
        // itself must move or the new value would be lost.
        if (gAccess == MOUSE_ACCESS_WINDOW)
            WINDOW_setcursor(gMouseState.x, gMouseState.y);
        return true;
    case INPUT_STATE_Z:
        gMouseState.z = value;
        return true;
    case INPUT_STATE_ACCESSMODE:
        // Choosing the current mode again must not touch the capture or discard pending motion.
        if (value == gAccess)
            return true;
        gAccess = value;
        if (value == MOUSE_ACCESS_WINDOW) {
            sys::mouse_capture(false);
            // Puts the cursor where the tracked position ended up, so the pointer does not jump
            // back on leaving a captured or shared mode.
            WINDOW_setcursor(gMouseState.x, gMouseState.y);
            return true;
        }
        if (value == MOUSE_ACCESS_EXCLUSIVE || value == MOUSE_ACCESS_SHARED) {
            int dx, dy, dz;
            sys::mouse_take_relative(&dx, &dy, &dz); // start from here
            // Exclusive mode reports whether the capture succeeded; shared mode passes false to
            // release it and succeeds whatever the call returns.
            return sys::mouse_capture(value == MOUSE_ACCESS_EXCLUSIVE) ||
                   value == MOUSE_ACCESS_SHARED;
        }
        return true;
    case INPUT_STATE_AXISMODE:
        gAxis = value;
        return true;
    case INPUT_STATE_CLAMP:
        gClamp = value;
        return true;
    default:
        REPORT_error("[MOUSE] - Invalid setstate\n");
        return false;
    }
}

std::intptr_t MOUSE_getstate(int selector) {
    switch (selector) {
    case INPUT_STATE_ABOUT:
        return reinterpret_cast<std::intptr_t>(&gMouseCaps);
    case INPUT_STATE_READ:
        if (gAccess == MOUSE_ACCESS_WINDOW) {
            std::int32_t buttons = 0;
            WINDOW_getmouse(&buttons, &gMouseState.x, &gMouseState.y);
            gMouseState.z += gWheel;
            // The clamped value is stored back, so wheel steps beyond a limit are dropped and
            // turning back takes effect at once.
            if (gClamp)
                gMouseState.z = clampTo(gMouseState.z, gMinZ, gMaxZ);
            gWheel = 0;
            // A held button reads as 112 and a released one as 0, taken from bits 0 to 2 of the
            // window's button mask.
            gMouseState.buttons[0] = (buttons & 1) ? 112 : 0;
            gMouseState.buttons[1] = (buttons & 2) ? 112 : 0;
            gMouseState.buttons[2] = (buttons & 4) ? 112 : 0;
            gMouseState.buttons[3] = 0;
        } else {
            int x, y, z;
            if (gAxis == MOUSE_AXIS_ABSOLUTE) {
                // Absolute values replace the position and are not clamped, whatever gClamp says.
                sys::mouse_absolute(&x, &y, &z);
                gMouseState.x = x;
                gMouseState.y = y;
                gMouseState.z = z;
            } else {
                sys::mouse_take_relative(&x, &y, &z);
                // Relative motion is added to the stored position. With a maximum of 639, x = 630
                // and a step of 20 stores 639, and a following step of -5 gives 634.
                gMouseState.x += x;
                gMouseState.y += y;
                gMouseState.z += z;
                if (gClamp) {
                    gMouseState.x = clampTo(gMouseState.x, gMinX, gMaxX);
                    gMouseState.y = clampTo(gMouseState.y, gMinY, gMaxY);
                    gMouseState.z = clampTo(gMouseState.z, gMinZ, gMaxZ);
                }
            }
            sys::mouse_buttons(gMouseState.buttons);
        }
        return reinterpret_cast<std::intptr_t>(&gMouseState);
    case INPUT_STATE_ACCESSMODE:
        return gAccess;
    case INPUT_STATE_AXISMODE:
        return gAxis;
    case INPUT_STATE_CLAMP:
        return gClamp;
    default:
        REPORT_error("[MOUSE] - Invalid getstate\n");
        return 0;
    }
}

// --- devices ----------------------------------------------------------------------

bool INPUT_init() {
    if (gInput)
        return true;
    gDeviceCount = 0;
    std::memset(gDevices, 0, sizeof gDevices);
    // The mouse is always device 0 and the keyboard device 1, so they are listed even when no pad
    // is found.
    Device& mouse = gDevices[gDeviceCount++];
    fillMouseCaps(mouse.caps);
    mouse.pad = -1;
    Device& keyboard = gDevices[gDeviceCount++];
    fillKeyboardCaps(keyboard.caps);
    keyboard.pad = -1;
    int pads = sys::pads_open();
    // Skipped pads make device numbers differ from pad numbers, so each entry keeps its pad index
    // for later reads and rumble. Pads beyond the table's size are ignored.
    for (int i = 0; i < pads && gDeviceCount < INPUT_MAXDEVICES; ++i) {
        Device& d = gDevices[gDeviceCount];
        d.pad = i;
        // A pad that cannot be described leaves its entry to the next one.
        if (fillPadCaps(d.caps, i))
            ++gDeviceCount;
    }
    // The type is copied into each record once here; reads later fill only the state part.
    for (int i = 0; i < gDeviceCount; ++i)
        gDevices[i].record.type = gDevices[i].caps.type;
    gInput = true;
    EXITFUNC_add(INPUT_shutdown);
    return true;
}

void INPUT_shutdown() {
    if (!gInput)
        return;
    gInput = false;
    sys::pads_close();
    gDeviceCount = 0;
    EXITFUNC_remove(INPUT_shutdown);
}

std::intptr_t INPUT_getstate(int device, int selector) {
    // The count needs no valid device number, so it is answered before the range check and is 0
    // when INPUT_init has not run.
    if (selector == INPUT_STATE_COUNT)
        return gDeviceCount;
    if (device < 0 || device >= gDeviceCount)
        return 0;
    Device& d = gDevices[device];
    switch (selector) {
    case INPUT_STATE_ABOUT:
        return reinterpret_cast<std::intptr_t>(&d.caps);
    case INPUT_STATE_READ:
        if (d.pad >= 0) {
            sys::PadState state;
            // A failed read keeps the previous state.
            if (sys::pad_read(d.pad, &state))
                std::memcpy(d.record.state, &state, sizeof state);
        } else if (d.caps.type == INPUT_TYPE_KEYBOARD) {
            // Copies the 256 key bytes, so the record is a snapshot that changes only on the next
            // read.
            std::memcpy(d.record.state, sys::key_state(), 256);
        } else {
            // This read also takes up pending wheel or relative motion, but the totals stay in
            // gMouseState, so a direct MOUSE_getstate caller loses nothing.
            const auto* m = reinterpret_cast<const MouseState*>(MOUSE_getstate(INPUT_STATE_READ));
            if (gMouse)
                std::memcpy(d.record.state, m, sizeof *m);
        }
        return reinterpret_cast<std::intptr_t>(&d.record);
    case INPUT_STATE_AXISMODE:
        return d.caps.type == INPUT_TYPE_JOYSTICK ? 2 : 3;
    default:
        REPORT_error("[INPUT] - Invalid getstate (%d)\n", selector);
        return 0;
    }
}

bool INPUT_rumble(int device, std::uint16_t low, std::uint16_t high, std::uint32_t milliseconds) {
    // The mouse and keyboard have pad -1 and are refused here, as is any number outside the table.
    if (device < 0 || device >= gDeviceCount || gDevices[device].pad < 0)
        return false;
    return sys::pad_rumble(gDevices[device].pad, low, high, milliseconds);
}
