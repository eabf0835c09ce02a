// A graphics library started on the null graphics system, with a test-visible
// handle on that system's script and log.
#pragma once

#include "lib/zqgl/device.h"
#include "lib/zqgl/device_caps.h"
#include "lib/zqgl/device_record.h"
#include "support/zqgl_fixture.h"
#include "sys/gfx_null.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class ZqglTest : public ZqglFixture {
protected:
    sys::NullGfxSystem* gfx = nullptr; // owned by the library once started
    ZQGL::DeviceRecord* record = nullptr;

    void SetUp() override {
        ZqglFixture::SetUp();
        ZQGL::ResetDeviceModule();
        auto system = std::make_unique<sys::NullGfxSystem>();
        gfx = system.get();
        ZQGL::InstallGfxSystem(std::move(system));
        record = new ZQGL::DeviceRecord();
    }
    void TearDown() override {
        ZQGL::ShutdownDevice();
        ZQGL::ResetDeviceModule();
        delete record;
        ZqglFixture::TearDown();
    }

    // Starts the library and makes the PC device (not yet mode-set).
    ZQGL::Device* Start() {
        EXPECT_TRUE(ZQGL::InitDevice());
        ZQGL::Device* device = record->CreateDevice();
        EXPECT_NE(device, nullptr);
        gfx->log.clear();
        return device;
    }

    // Index of the first log line starting with `prefix` at or after `from`, or -1.
    int FindPrefix(const std::string& prefix, int from = 0) const {
        for (int i = std::max(from, 0); i < int(gfx->log.size()); ++i)
            if (gfx->log[i].compare(0, prefix.size(), prefix) == 0)
                return i;
        return -1;
    }
    int CountPrefix(const std::string& prefix) const {
        int n = 0;
        for (const std::string& line : gfx->log)
            n += line.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
};
