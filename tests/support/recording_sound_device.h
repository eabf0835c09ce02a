// An audio device that advertises hardware voices and EAX and logs every call
// with its arguments, for the hardware-voice path of the sound library.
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
    };
    RecordingSoundFactory();
    int create(sys::sound::Device** out) override;
    const std::vector<std::string>& calls() const { return log_->calls; }
    Log& log() { return *log_; }

private:
    std::shared_ptr<Log> log_;
};
