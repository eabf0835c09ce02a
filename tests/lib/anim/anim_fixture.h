// Animation-runtime tests: a fresh heap with the animation pool (heap 1), and
// skeleton objects written by the content writer.
#pragma once

#include "animwrite/animwrite.h"
#include "support/zqgl_fixture.h"

#include <cstdint>
#include <string>
#include <vector>

class AnimRuntime : public ZqglFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A heap block holding the object's bytes, as a file load gives it.
    std::uint8_t* Image(const std::vector<std::uint8_t>& bytes);

    std::vector<std::uint8_t*> images_;
};

// A chain-and-branch skeleton: bone i hangs from (i - 1) / 2, bone names "b<i>".
animwrite::SkeletonSpec TestSkeleton(int bones, const std::string& name = "skel");
