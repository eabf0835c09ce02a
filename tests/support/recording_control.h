// A root automation object for tests of objects that tell the pages about
// changes: installed as the front-end host's root while a test's front end
// is open (no browser needed), it records every page event fired through
// the host, in order.
#pragma once

#include "cmn/shell/fehost.h"

#include <string>
#include <vector>

namespace testsupport {

class RecordingControl final : public IFrontEndControl {
public:
    // Opens a front end whose root is this object; Close (or the
    // destructor) closes it and removes the host.
    RecordingControl() {
        current() = this;
        FEHOST_SetControlMaker(&make);
        if (FEHOST_CreateHost())
            FEHOST_GetHost()->OpenFrontEnd(true);
    }
    ~RecordingControl() {
        if (CFrontEndHost* host = FEHOST_GetHost()) {
            host->CloseFrontEnd();
            host->Release();
        }
        FEHOST_SetControlMaker(nullptr);
        current() = nullptr;
    }
    RecordingControl(const RecordingControl&) = delete;
    RecordingControl& operator=(const RecordingControl&) = delete;

    std::uint32_t AddRef() override { return std::uint32_t(++refs); }
    std::uint32_t Release() override { return std::uint32_t(--refs); }
    sys::HRESULT GetIDsOfNames(const char*, std::int32_t*) override {
        return sys::DISP_E_UNKNOWNNAME;
    }
    sys::HRESULT Invoke(std::int32_t, sys::InvokeKind, const sys::Variant*, int,
                        sys::Variant*) override {
        return sys::DISP_E_MEMBERNOTFOUND;
    }
    void FireEvent(const char* name) override { fired.emplace_back(name ? name : ""); }
    void SetExpectedLoadScreens(std::int32_t) override {}
    void ReleaseAudioObject() override {}

    // The events fired since the last call.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(fired);
        return out;
    }

    int refs = 1;
    std::vector<std::string> fired;

private:
    static RecordingControl*& current() {
        static RecordingControl* control = nullptr;
        return control;
    }
    static IFrontEndControl* make() {
        RecordingControl* c = current();
        if (c != nullptr)
            c->AddRef();
        return c;
    }
};

} // namespace testsupport
