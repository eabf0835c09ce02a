// A started file system for the tests of the file layers, with reports
// captured and a fresh folder.
#pragma once

#include "lib/platform/files/filesys.h"

#include "support/report_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FILESYS_init(16, 0, opcount())); }
    void TearDown() override { FILESYS_shutdown(); }
    virtual int opcount() const { return 64; }

    ReportCapture reports;
    testsupport::TempDir dir;
};

// Holds a device: another thread keeps an atomic section open at priority
// 0, so that the device runs nothing queued at a less urgent priority until
// release().
class DeviceHold {
public:
    explicit DeviceHold(int device) : device_(device) {
        thread_ = std::thread([this] {
            FILESYS_atomic(
                [](int, void* self) -> std::intptr_t {
                    auto* hold = static_cast<DeviceHold*>(self);
                    std::unique_lock<std::mutex> lock(hold->lock_);
                    hold->holding_ = true;
                    hold->changed_.notify_all();
                    hold->changed_.wait(lock, [&] { return hold->released_; });
                    return 0;
                },
                device_, 0, this);
        });
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait(lock, [&] { return holding_; });
    }
    ~DeviceHold() {
        release();
        thread_.join();
    }
    void release() {
        std::lock_guard<std::mutex> lock(lock_);
        released_ = true;
        changed_.notify_all();
    }

private:
    int device_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool holding_ = false;
    bool released_ = false;
};
