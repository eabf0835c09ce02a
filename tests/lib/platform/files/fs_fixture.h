// A started file system for the tests of the file layers, with reports
// captured and a fresh folder.
#pragma once

#include "lib/platform/files/filesys.h"

#include "support/report_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FILESYS_init(16, 0, opcount())); }
    void TearDown() override { FILESYS_shutdown(); }
    virtual int opcount() const { return 64; }

    ReportCapture reports;
    testsupport::TempDir dir;
};
