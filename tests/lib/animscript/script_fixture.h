// Shared set-up of the animation-script tests: the engine's generator seeded,
// its allocator and the library's printer reset (messages captured), and
// small builders of script specs.
#pragma once

#include "lib/animscript/bank_data.h"
#include "scriptwrite/scriptwrite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ScriptFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    static const std::string& Printed();
};

// A command of `length` frames on segment `segment` with a six-channel
// transform layout; `keys` (when given) keys channel 0.
scriptwrite::CommandSpec Command(std::uint8_t segment, std::int16_t length, std::int16_t delay = 0,
                                 std::vector<scriptwrite::KeySpec> keys = {});
// An entity with one track per command list.
scriptwrite::EntitySpec Entity(std::vector<std::vector<scriptwrite::CommandSpec>> tracks);
// A script of `entities` and `lastFrame`.
scriptwrite::ScriptSpec Script(std::vector<scriptwrite::EntitySpec> entities,
                               std::uint16_t lastFrame = 30, std::uint16_t mapped = 0);
