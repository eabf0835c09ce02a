// An audio device that advertises hardware voices and EAX and logs every call
// with its arguments, for the hardware-voice path of the sound library.
// Property values of four bytes are logged as "#n" when they are small
// integers (environment numbers), else as floats.
#pragma once

#include "sys/sound_device.h"

#include <memory>
#include <string>
#include <vector>

class RecordingSoundFactory final : public sys::sound::DeviceFactory {
public:
    struct Log {
        std::vector<std::string> calls;
        std::uint32_t hw_voices = 32;
        bool eax = true;
        std::uint32_t write_cursor = 0; // bytes, reported by every buffer
        int fail_play = 0;              // Play calls that fail from now on
        bool one_shots_end = false;     // buffers played without looping report stopped
        // The memory of every buffer made, in creation order (a duplicate shares its original's).
        std::vector<std::shared_ptr<std::vector<std::uint8_t>>> memory;
    };
    RecordingSoundFactory();
    int create(sys::sound::Device** out) override;
    const std::vector<std::string>& calls() const { return log_->calls; }
    Log& log() { return *log_; }

private:
    std::shared_ptr<Log> log_;
};
