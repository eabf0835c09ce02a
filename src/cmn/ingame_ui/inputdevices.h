// Where the in-game input reads the machine: the key queue, the key state
// table, the mouse button, the pad devices, and the camera heading that turns
// stick directions relative to the view. The defaults read the platform's
// input layer; tests install their own.
#pragma once

#include "lib/platform/input/input.h"
#include "sys/pad.h"

#include <cstdint>

class GmenuInputDevices {
public:
    virtual ~GmenuInputDevices() = default;
    virtual bool WindowExists() = 0;
    // Next key code of the key queue (characters below 256, extended keys as
    // scan code << 8), 0 when empty.
    virtual std::int32_t NextKey() = 0;
    virtual void FlushKeys() = 0;
    // 256 bytes by DirectInput key number, non-zero while down.
    virtual const std::uint8_t* KeyState() = 0;
    // How often each key went down so far, by the same numbers; false when
    // the devices do not count (only the state then tells of a key).
    virtual bool KeyPresses(std::uint32_t counts[256]) {
        (void)counts;
        return false;
    }
    virtual bool LeftMouseHeld() = 0;
    virtual bool StartDevices() = 0;
    virtual std::int32_t DeviceCount() = 0;
    // Null for a device out of range.
    virtual const InputCaps* DeviceCaps(std::int32_t device) = 0;
    // False when the device gives no state.
    virtual bool ReadPad(std::int32_t device, sys::PadState* state) = 0;
    // The menus' pointer: buttons (bit 0 left, bit 1 right) and position in
    // window pixels, the warp, the system cursor's display counter (new
    // value returned) and the window's size. The defaults use the window.
    virtual void Mouse(std::int32_t* buttons, std::int32_t* x, std::int32_t* y);
    virtual void WarpMouse(std::int32_t x, std::int32_t y);
    virtual std::int32_t ShowSystemCursor(bool show);
    virtual void ScreenSize(std::int32_t* width, std::int32_t* height);
};

// The platform's devices (the default).
GmenuInputDevices& GMENU_PlatformDevices();
GmenuInputDevices& GMENU_Devices();
// Null puts the platform's devices back.
void GMENU_SetDevices(GmenuInputDevices* devices);

// The active camera's heading in radians; the cameras install theirs.
class GmenuCameraHeading {
public:
    virtual ~GmenuCameraHeading() = default;
    virtual float HeadingRadians() = 0;
};
// Until the cameras install theirs: the broadcast view's heading, 0.
GmenuCameraHeading& GMENU_DefaultCamera();
void GMENU_SetCamera(GmenuCameraHeading* camera);
// The heading in 256 steps per turn (radians x 256 / 2 pi, truncated).
std::int32_t GMENU_CameraHeading();
