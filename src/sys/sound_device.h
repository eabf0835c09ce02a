// The audio output device: a small interface shaped like the DirectSound one
// the sound library was written against (a device, a primary buffer carrying
// the output format, looping secondary buffers locked in one or two regions,
// play and write cursors, restore after loss). Backends: SDL audio for the
// product, a null device on virtual time for tests and headless runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sys::sound {

// Results: 0 success, negative failure.
enum Result : int {
    OK = 0,
    ERR_GENERIC = -1,
    ERR_ALLOCATED = -2,  // the device belongs to another program
    ERR_NODRIVER = -3,   // no audio driver at all
    ERR_BUFFERLOST = -4, // the buffer must be restored first
    ERR_INVALIDPARAM = -5,
    ERR_UNSUPPORTED = -6, // this backend has no such buffer or format
};

constexpr std::uint16_t WAVE_FORMAT_PCM = 1;
constexpr std::uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// A wave format with the extensible tail (only read when the tag says so).
struct WaveFormat {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t avg_bytes = 0;
    std::uint16_t block_align = 0;
    std::uint16_t bits = 0;
    std::uint16_t extra_size = 0; // 22 for the extensible tail
    std::uint16_t valid_bits = 0;
    std::uint32_t channel_mask = 0;
    std::uint8_t subformat[16] = {};
};

// Buffer description flags.
constexpr std::uint32_t BUF_PRIMARY = 0x1;
constexpr std::uint32_t BUF_LOCHARDWARE = 0x4;
constexpr std::uint32_t BUF_CTRL3D = 0x10;
constexpr std::uint32_t BUF_CTRLFREQUENCY = 0x20;
constexpr std::uint32_t BUF_CTRLVOLUME = 0x80;
constexpr std::uint32_t BUF_GLOBALFOCUS = 0x8000;
constexpr std::uint32_t BUF_GETCURRENTPOSITION2 = 0x10000;
constexpr std::uint32_t BUF_LOCDEFER = 0x40000;

// Status bits.
constexpr std::uint32_t STATUS_PLAYING = 0x1;
constexpr std::uint32_t STATUS_BUFFERLOST = 0x2;
constexpr std::uint32_t STATUS_LOOPING = 0x4;

constexpr std::uint32_t PLAY_LOOPING = 0x1;
constexpr std::uint32_t PLAY_LOCHARDWARE = 0x2;

struct BufferDesc {
    std::uint32_t flags = 0;
    std::uint32_t bytes = 0;            // 0 for the primary buffer
    const WaveFormat* format = nullptr; // null for the primary buffer
};

struct Caps {
    std::uint32_t flags = 0;
    std::uint32_t min_secondary_rate = 0;
    std::uint32_t max_secondary_rate = 0; // 0 when the device does not say
    std::uint32_t max_hw3d_buffers = 0;   // hardware 3D voices
};

// The EAX 1.0 property sets of hardware buffers, named by their first GUID
// word: the listener's reverb (ids 0 all, 1 environment, 2 volume, 3 decay
// time, 4 damping) and a buffer's (id 1 reverb mix).
constexpr std::uint32_t PROPSET_EAX_LISTENER = 0x4A4E6FC1;
constexpr std::uint32_t PROPSET_EAX_BUFFER = 0x4A4E6FC0;
constexpr std::uint32_t PROPSUPPORT_GET = 0x1;
constexpr std::uint32_t PROPSUPPORT_SET = 0x2;

// The EAX-style property set of a hardware buffer.
class PropertySet {
public:
    virtual ~PropertySet() = default;
    virtual int query_support(std::uint32_t set, std::uint32_t id, std::uint32_t* support) = 0;
    virtual int set(std::uint32_t set, std::uint32_t id, const void* data, std::uint32_t bytes) = 0;
    virtual int get(std::uint32_t set, std::uint32_t id, void* data, std::uint32_t bytes,
                    std::uint32_t* returned) = 0;
};

class Buffer {
public:
    virtual ~Buffer() = default;
    virtual int get_status(std::uint32_t* status) = 0;
    // Byte positions; either pointer may be null.
    virtual int get_current_position(std::uint32_t* play, std::uint32_t* write) = 0;
    // Locks bytes from offset (wrapping at the end): one or two regions.
    virtual int lock(std::uint32_t offset, std::uint32_t bytes, void** p1, std::uint32_t* n1,
                     void** p2, std::uint32_t* n2) = 0;
    virtual int unlock(void* p1, std::uint32_t n1, void* p2, std::uint32_t n2) = 0;
    virtual int play(std::uint32_t flags) = 0;
    virtual int stop() = 0;
    virtual int restore() = 0;
    // Primary buffer only.
    virtual int set_format(const WaveFormat& format) = 0;
    // Hardware voices.
    virtual int set_frequency(std::uint32_t hz) = 0;
    virtual int set_volume(std::int32_t hundredths_db) = 0;
    virtual int set_position(float x, float y, float z) = 0;
    // Null when the buffer has no property set.
    virtual PropertySet* property_set() = 0;
    // False when nothing plays or records what is written to the buffer.
    virtual bool heard() { return true; }
};

class Device {
public:
    virtual ~Device() = default;
    virtual int get_caps(Caps* caps) = 0;
    virtual int set_cooperative_level(int level) = 0;
    // The caller owns the buffer and deletes it before the device.
    virtual int create_buffer(const BufferDesc& desc, Buffer** out) = 0;
    // A second buffer playing the same memory as original (hardware samples);
    // devices without hardware buffers have none.
    virtual int duplicate_buffer(Buffer* original, Buffer** out) {
        (void)original;
        if (out)
            *out = nullptr;
        return ERR_UNSUPPORTED;
    }
};

// Makes devices: the backend chosen by HOCKEY_AUDIO unless a test installed its own.
class DeviceFactory {
public:
    virtual ~DeviceFactory() = default;
    virtual int create(Device** out) = 0;
};

// Opens the output device of the backend in use (owned by the caller).
int create_device(Device** out);
// Installs factory (null = the backend from HOCKEY_AUDIO again); returns the previous one.
DeviceFactory* set_device_factory(DeviceFactory* factory);
// False when the device made is HOCKEY_AUDIO's null one, which nobody hears
// and nobody reads (no factory installed): where the listener stands cannot
// reach anyone then.
bool device_heard();

// Sample frames in a byte count of a format.
inline std::uint32_t frames_in(const WaveFormat& f, std::uint32_t bytes) {
    return f.block_align ? bytes / f.block_align : 0;
}

} // namespace sys::sound
