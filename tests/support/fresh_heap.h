// A fixture base that gives each test a fresh heap 0 of the real heap mode.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

namespace testsupport {

class FreshHeap : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    static constexpr std::int32_t kHeapSize = 48 << 20;
};

} // namespace testsupport
