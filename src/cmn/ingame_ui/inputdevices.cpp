/*
 * Supplies the input sources the in-game menus read: an object that forwards to the platform's
 * window, keyboard and pad layer, and a camera whose heading stays 0. Each can be replaced through
 * an atomic pointer in which null selects the built-in object, so the getters have something to
 * return before anything is installed. Installed objects are not owned here and must outlive their
 * use. GMENU_CameraHeading turns the current camera's radians into integer steps for the packet
 * code.
 */
#include "cmn/ingame_ui/inputdevices.h"

#include "lib/platform/input/window.h"
#include "sys/winmsg.h"

#include <atomic>

void GmenuInputDevices::Mouse(std::int32_t* buttons, std::int32_t* x, std::int32_t* y) {
    WINDOW_getmouse(buttons, x, y);
}

void GmenuInputDevices::WarpMouse(std::int32_t x, std::int32_t y) {
    WINDOW_setcursor(x, y);
}

std::int32_t GmenuInputDevices::ShowSystemCursor(bool show) {
    return sys::show_cursor(show);
}

// Gives 0 by 0 while there is no window record, so a caller must not divide by the size unchecked.
void GmenuInputDevices::ScreenSize(std::int32_t* width, std::int32_t* height) {
    const MainWindowRecord* record = WINDOW_record();
    *width = record ? record->width : 0;
    *height = record ? record->height : 0;
}

namespace {

class PlatformDevices final : public GmenuInputDevices {
public:
    bool WindowExists() override { return WINDOW_exists(); }
    std::int32_t NextKey() override { return INPUT_callhook(); }
    void FlushKeys() override { INPUT_flush(); }
    const std::uint8_t* KeyState() override {
        return static_cast<const std::uint8_t*>(KEYBOARD_getstate(INPUT_STATE_READ));
    }
    bool KeyPresses(std::uint32_t counts[256]) override {
        sys::key_presses(counts);
        return true;
    }
    bool LeftMouseHeld() override {
        std::int32_t buttons = 0;
        WINDOW_getmouse(&buttons, nullptr, nullptr);
        return (buttons & 1) != 0;
    }
    bool StartDevices() override { return INPUT_init(); }
    std::int32_t DeviceCount() override {
        return std::int32_t(INPUT_getstate(0, INPUT_STATE_COUNT));
    }
    const InputCaps* DeviceCaps(std::int32_t device) override {
        return reinterpret_cast<const InputCaps*>(INPUT_getstate(device, INPUT_STATE_ABOUT));
    }
    // The record's bytes are a pad state only when its type is joystick, so the type is tested
    // before the copy. On false, *state is left as it was.
    bool ReadPad(std::int32_t device, sys::PadState* state) override {
        const auto* record =
            reinterpret_cast<const InputRecord*>(INPUT_getstate(device, INPUT_STATE_READ));
        if (!record || record->type != INPUT_TYPE_JOYSTICK)
            return false;
        static_assert(sizeof(sys::PadState) <= sizeof record->state);
        *state = *reinterpret_cast<const sys::PadState*>(record->state);
        return true;
    }
};

class BroadcastCamera final : public GmenuCameraHeading {
public:
    float HeadingRadians() override { return 0.0f; }
};

std::atomic<GmenuInputDevices*> g_devices{nullptr};
std::atomic<GmenuCameraHeading*> g_camera{nullptr};

} // namespace

GmenuInputDevices& GMENU_PlatformDevices() {
    static PlatformDevices devices;
    return devices;
}

GmenuInputDevices& GMENU_Devices() {
    GmenuInputDevices* d = g_devices.load();
    return d ? *d : GMENU_PlatformDevices();
}

void GMENU_SetDevices(GmenuInputDevices* devices) {
    g_devices.store(devices);
}

GmenuCameraHeading& GMENU_DefaultCamera() {
    static BroadcastCamera camera;
    return camera;
}

void GMENU_SetCamera(GmenuCameraHeading* camera) {
    g_camera.store(camera);
}

// Truncates toward zero and does not wrap: 1.0 radian gives 40 and -1.0 gives -40. A caller that
// needs 0 to 255 has to mask the result.
std::int32_t GMENU_CameraHeading() {
    GmenuCameraHeading* c = g_camera.load();
    const float radians = (c ? *c : GMENU_DefaultCamera()).HeadingRadians();
    // 256 / (2 pi)
    return std::int32_t(radians * 40.743665f);
}
