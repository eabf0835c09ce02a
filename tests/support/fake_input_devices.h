// Keyboard, mouse button, pads and camera heading for the in-game input, set
// by the test. Install with GMENU_SetDevices / GMENU_SetCamera.
#pragma once

#include "cmn/ingame_ui/inputdevices.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

class FakeInputDevices final : public GmenuInputDevices {
public:
    struct Pad {
        InputCaps caps{};
        sys::PadState state{};
        bool answers = true;
    };

    bool WindowExists() override { return window; }
    std::int32_t NextKey() override;
    void FlushKeys() override;
    const std::uint8_t* KeyState() override { return keys; }
    bool LeftMouseHeld() override { return leftmouse; }
    bool StartDevices() override { return true; }
    std::int32_t DeviceCount() override;
    const InputCaps* DeviceCaps(std::int32_t device) override;
    bool ReadPad(std::int32_t device, sys::PadState* state) override;
    void Mouse(std::int32_t* buttons, std::int32_t* x, std::int32_t* y) override {
        if (buttons)
            *buttons = mouseButtons;
        if (x)
            *x = mouseX;
        if (y)
            *y = mouseY;
    }
    void WarpMouse(std::int32_t x, std::int32_t y) override {
        mouseX = x;
        mouseY = y;
        ++warps;
    }
    std::int32_t ShowSystemCursor(bool show) override { return cursorCount += show ? 1 : -1; }
    void ScreenSize(std::int32_t* width, std::int32_t* height) override {
        *width = 800;
        *height = 600;
    }

    // A pad with 16 buttons and its sticks at the centre; device index
    // = 2 + pad (devices 0 and 1 are the mouse and the keyboard).
    Pad& AddPad(const std::string& name);
    void Type(std::int32_t key);
    void Press(int dik, bool down) { keys[dik] = down ? 0x80 : 0; }

    bool window = true;
    bool leftmouse = false;
    std::uint8_t keys[256] = {};
    std::vector<Pad> pads;
    int flushes = 0;
    // The pointer in window pixels, its buttons (bit 0 left, bit 1 right),
    // the warps made and the system cursor's display counter.
    std::int32_t mouseX = 0, mouseY = 0, mouseButtons = 0;
    int warps = 0;
    std::int32_t cursorCount = 0;

private:
    std::mutex m_;
    std::deque<std::int32_t> queue_;
};

class FakeCamera final : public GmenuCameraHeading {
public:
    float HeadingRadians() override { return radians.load(); }
    std::atomic<float> radians{0.0f};
};

} // namespace testsupport
