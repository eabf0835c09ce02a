/*
 * Serves the input layer from fields the test sets. Typed keys pass through a queue under a mutex,
 * from Type to NextKey; pads are a plain vector that DeviceCount, DeviceCaps and ReadPad index by
 * device number minus 2.
 */
#include "support/fake_input_devices.h"

#include <cstdio>

namespace testsupport {

std::int32_t FakeInputDevices::NextKey() {
    std::lock_guard lock(m_);
    // 0 means no key is waiting, so a typed 0 would look like an empty queue.
    if (queue_.empty())
        return 0;
    const std::int32_t k = queue_.front();
    queue_.pop_front();
    return k;
}

void FakeInputDevices::FlushKeys() {
    std::lock_guard lock(m_);
    queue_.clear();
    ++flushes;
}

void FakeInputDevices::Type(std::int32_t key) {
    std::lock_guard lock(m_);
    queue_.push_back(key);
}

std::int32_t FakeInputDevices::DeviceCount() {
    return 2 + std::int32_t(pads.size());
}

const InputCaps* FakeInputDevices::DeviceCaps(std::int32_t device) {
    static InputCaps mouse{INPUT_TYPE_MOUSE, 1, 7, 0xF, 0, "Mouse", "Mouse"};
    static InputCaps keyboard{INPUT_TYPE_KEYBOARD, 1, 0, 0, 0, "Keyboard", "Keyboard"};
    if (device == 0)
        return &mouse;
    if (device == 1)
        return &keyboard;
    const std::size_t pad = std::size_t(device - 2);
    // With one pad, device 2 gives pads[0] and device 3 gives null. The test for device >= 2
    // rejects negative numbers, which the cast turns into huge indexes.
    return device >= 2 && pad < pads.size() ? &pads[pad].caps : nullptr;
}

bool FakeInputDevices::ReadPad(std::int32_t device, sys::PadState* state) {
    const std::size_t pad = std::size_t(device - 2);
    if (device < 2 || pad >= pads.size() || !pads[pad].answers)
        return false;
    *state = pads[pad].state;
    return true;
}

// The returned reference, like the caps pointers, lasts only until another AddPad makes the vector
// reallocate.
FakeInputDevices::Pad& FakeInputDevices::AddPad(const std::string& name) {
    Pad p;
    p.caps.type = INPUT_TYPE_JOYSTICK;
    p.caps.flags = 1;
    p.caps.axisMask = 0x3F;
    p.caps.buttonMask = 0xFFFF;
    p.caps.povMask = 1;
    std::snprintf(p.caps.instanceName, sizeof p.caps.instanceName, "%s", name.c_str());
    std::snprintf(p.caps.productName, sizeof p.caps.productName, "%s", name.c_str());
    for (int a = 0; a < 6; ++a)
        p.state.axes[a] = 0x8000;
    p.state.pov[0] = sys::POV_CENTRED;
    pads.push_back(p);
    return pads.back();
}

} // namespace testsupport
