// The controller set-up screen: lists the keyboard and the pads, shows and
// edits which key or button triggers each of the eleven configurable control
// events of a device's profile, restores the defaults, saves the profile,
// captures the next key or button pressed, and polls the devices for a
// direction press so a page can tell which device the user holds.
#pragma once

#include "cmn/shell/userlog.h"
#include "sys/automation.h"

#include <cstdint>
#include <string>

constexpr int DEVICEOBJ_DEVICES = 6; // 0 the keyboard, 1-5 pads
constexpr int DEVICEOBJ_EVENTS = 11;

class CZRVDeviceObject final : public sys::IDispatch {
public:
    // One reference for the caller; null when it cannot be made.
    static CZRVDeviceObject* Create();

    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;

    // The name the page shows for a scan code; empty when the key has none.
    static std::string KeyName(std::int32_t code);
    // The profile slot of control event 0..10.
    static int EventSlot(int event);
    const UserRecord& LoadedProfile() const { return profile_; }
    bool IsCapturing() const { return capturing_; }

    // The capture and poll tasks' steps (true when the capture finished).
    bool CaptureKeyboardStep();
    bool CapturePadStep();
    void PollStep();

private:
    CZRVDeviceObject();
    ~CZRVDeviceObject();
    bool loadProfile(int device);
    void finishCapture();
    sys::HRESULT getInputDevices(sys::IDispatch* page);
    sys::HRESULT showConfig(int device, sys::IDispatch* page);

    std::int32_t refs_ = 1;
    InputDeviceEntry devices_[DEVICEOBJ_DEVICES] = {};
    UserRecord profile_ = {};
    int loaded_ = DEVICEOBJ_DEVICES; // device id + 1 of the loaded profile; 6 none
    bool capturing_ = false;
    int captureEvent_ = DEVICEOBJ_EVENTS;
    int captureDevice_ = DEVICEOBJ_DEVICES;
    std::int32_t pollResult_[DEVICEOBJ_DEVICES] = {4, 4, 4, 4, 4, 4};
    std::int32_t pollNext_[DEVICEOBJ_DEVICES] = {};
};
