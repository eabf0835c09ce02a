// The null audio device: a stream buffer nobody hears. Its play cursor moves
// with the time source (virtual time in tests) or only when told to, and every
// byte the cursor passes while playing can be captured for exact checks.
#pragma once

#include "sys/sound_device.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace sys::sound {

// What every device made by one null factory shares; it outlives the devices,
// so a test still reads the capture after the library has closed its device.
struct NullAudioState {
    std::mutex m;
    Caps caps{0, 100, 48000, 0};
    bool follow_clock = true; // false: the cursor moves only through advance_frames
    bool capture = false;     // without it nothing hears the stream buffer: heard() is false
    std::uint32_t write_lead_bytes = 0; // write cursor ahead of the play cursor
    std::uint16_t max_channels = 6;     // wider primary formats are refused
    std::vector<std::uint8_t> captured;
    WaveFormat primary_format{};
    // Failures to inject: the next n locks fail; the stream buffer reads as lost.
    int fail_locks = 0;
    bool lost = false;
    int create_result = OK; // a device creation result to return instead of a device
    int locks = 0, unlocks = 0, restores = 0, plays = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> lock_log; // {offset, bytes} of each lock
    class NullBuffer* stream = nullptr; // the looping secondary buffer, while it exists
};

class NullDeviceFactory final : public DeviceFactory {
public:
    NullDeviceFactory();
    int create(Device** out) override;

    NullAudioState& state() { return *state_; }
    // Moves the play cursor of the stream buffer (only while it plays).
    void advance_frames(std::uint32_t frames);
    // The captured bytes as 16-bit samples.
    std::vector<std::int16_t> captured_samples();
    // Writes the capture as a WAV file of the primary format; false on failure.
    bool dump_wav(const std::string& path);

private:
    std::shared_ptr<NullAudioState> state_;
};

// The factory of HOCKEY_AUDIO=null: clock-driven, no capture.
NullDeviceFactory& null_device_factory();

} // namespace sys::sound
