// A fixture that runs the sound library on the null audio device with a
// cursor that moves only when the test says, every passed frame captured,
// and no service thread unless a test starts one. Time is stepped with the
// cursor: the library sizes its write-ahead by the time between service
// ticks, which on the real clock a loaded machine would stretch.
#pragma once

#include "sys/clock.h"
#include "sys/sound_null.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class SoundLibraryTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kBlock = 0x5f000;

    void SetUp() override;
    void TearDown() override;

    // SND_setmemory, SND_setmode and SND_start; true when the library started.
    bool start(int mode = 1);
    // Moves the device's play cursor and the clock by frames, then runs one
    // service tick.
    void tick(std::uint32_t frames);
    // The stepped clock the library runs on.
    sys::SteppedClock& clock() { return clock_; }
    // Plays node on software voice `voice` at the given per-speaker gains.
    void play(int voice, struct SndChainNode* node, std::vector<float> gains);

    sys::sound::NullDeviceFactory null_;
    std::vector<std::uint8_t> block_;

private:
    sys::sound::DeviceFactory* previous_ = nullptr;
    sys::SteppedClock clock_{0};
    sys::TimeSource* previousClock_ = nullptr;
};
