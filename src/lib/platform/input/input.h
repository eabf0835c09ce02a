// The input layer: the system mouse (from the window's messages or read
// directly), the keyboard as a 256-byte key state by DirectInput index with
// the PC keyboard's translation to key codes, a key source for get-key loops,
// and every pad of the machine, enumerated once and read on request.
#pragma once

#include <cstdint>

enum : int {
    INPUT_STATE_COUNT = 1,
    INPUT_STATE_ABOUT = 2,
    INPUT_STATE_X = 3,
    INPUT_STATE_Y = 4,
    INPUT_STATE_Z = 5,
    INPUT_STATE_READ = 6,
    INPUT_STATE_ACCESSMODE = 7,
    INPUT_STATE_AXISMODE = 8,
    INPUT_STATE_CLAMP = 9,
};

// Mouse access modes and axis modes.
enum : int {
    MOUSE_ACCESS_WINDOW = 4,
    MOUSE_ACCESS_EXCLUSIVE = 5,
    MOUSE_ACCESS_SHARED = 6,
    MOUSE_AXIS_RELATIVE = 2,
    MOUSE_AXIS_ABSOLUTE = 3,
};

// Device types (low byte of the capability record's type).
enum : std::uint32_t { INPUT_TYPE_MOUSE = 2, INPUT_TYPE_KEYBOARD = 3, INPUT_TYPE_JOYSTICK = 4 };

struct InputCaps {
    std::uint32_t type;
    std::uint32_t flags;      // bit 0 attached, bit 1 force feedback
    std::uint32_t axisMask;   // bits 0..7: X, Y, Z, Rx, Ry, Rz, slider 0, slider 1
    std::uint32_t buttonMask; // one bit per button
    std::uint32_t povMask;    // 4 bits
    char instanceName[260];
    char productName[260];
};

struct MouseState {
    std::int32_t x, y, z;
    std::uint8_t buttons[4]; // left, right, middle, fourth
};

// A device's last state read, after its type word: 80 bytes for pads
// (sys::PadState), 16 for mice, 256 for keyboards.
struct InputRecord {
    std::uint32_t type;
    std::uint8_t state[256];
};

constexpr int INPUT_MAXDEVICES = 32;

bool MOUSE_init();
void MOUSE_setlimits(int minX, int minY, int minZ, int maxX, int maxY, int maxZ);
bool MOUSE_setstate(int selector, std::int32_t value);
// ABOUT: const InputCaps*; READ: const MouseState*; ACCESSMODE, AXISMODE,
// CLAMP: the value; otherwise 0.
std::intptr_t MOUSE_getstate(int selector);

bool KEYBOARD_init();
// ABOUT: the capability record; otherwise the 256-byte key state.
const void* KEYBOARD_getstate(int selector);
std::int32_t KEYBOARD_translate(int scan);

std::int32_t INPUT_callhook();
void INPUT_flush();
bool INPUT_init();
// COUNT: devices; ABOUT: const InputCaps* or 0; READ: const InputRecord*;
// AXISMODE: 2 absolute axes, 3 relative; 0 for a device out of range.
std::intptr_t INPUT_getstate(int device, int selector);
// Force feedback on a pad device: strengths 0..65535.
bool INPUT_rumble(int device, std::uint16_t low, std::uint16_t high, std::uint32_t milliseconds);
// Releases the devices (also an exit function).
void INPUT_shutdown();
void MOUSE_shutdown();
void KEYBOARD_shutdown();
