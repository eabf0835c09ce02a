/*
 * Stands in for a DirectSound device and plays nothing: the calls made on it are written as text
 * to one shared log, and buffer memory is plain bytes a test can inspect. The factory makes the
 * device, the device makes buffers, and a buffer carries its property set; all hold the same Log.
 * The log also steers them: its fields decide the cursor, whether one-shots have ended, how many
 * plays fail and whether property sets exist.
 */
#include "support/recording_sound_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ds = sys::sound;

namespace {

// A line longer than 159 characters is cut off.
std::string format(const char* fmt, auto... args) {
    char text[160];
    std::snprintf(text, sizeof text, fmt, args...);
    return text;
}

// Property calls succeed whatever the set or id; only the log entry and the answers from
// query_support and get tell them apart.
class RecordingProperties final : public ds::PropertySet {
public:
    explicit RecordingProperties(std::shared_ptr<RecordingSoundFactory::Log> log)
        : log_(std::move(log)) {}
    int query_support(std::uint32_t set, std::uint32_t id, std::uint32_t* support) override {
        log_->calls.push_back(format("QuerySupport(%08x, %u)", set, id));
        if (support)
            *support = log_->eax ? 3 : 0;
        return ds::OK;
    }
    int set(std::uint32_t set, std::uint32_t id, const void* data, std::uint32_t bytes) override {
        std::uint32_t word = 0;
        if (data && bytes == 4)
            std::memcpy(&word, data, 4);
        // Four bytes may be an integer or a float, and the bits decide how they are logged. The
        // integer 5 gives "#5"; 1.0f has the bits 0x3F800000, far above the limit, and gives "1".
        // 0.0f has no bits set and so is logged as "#0".
        if (data && bytes == 4 && word < 0x10000) { // a small integer (an environment number)
            log_->calls.push_back(format("Set(%08x, %u, #%u)", set, id, word));
        } else if (data && bytes == 4) {
            float value;
            std::memcpy(&value, data, 4);
            log_->calls.push_back(format("Set(%08x, %u, %g)", set, id, double(value)));
        } else {
            log_->calls.push_back(format("Set(%08x, %u, %u bytes)", set, id, bytes));
        }
        return ds::OK;
    }
    int get(std::uint32_t set, std::uint32_t id, void* data, std::uint32_t bytes,
            std::uint32_t* returned) override {
        log_->calls.push_back(format("Get(%08x, %u, %u bytes)", set, id, bytes));
        // The caller gets zeros, not a value set earlier.
        if (data)
            std::memset(data, 0, bytes);
        if (returned)
            *returned = bytes;
        return ds::OK;
    }

private:
    std::shared_ptr<RecordingSoundFactory::Log> log_;
};

class RecordingBuffer final : public ds::Buffer {
public:
    // props_ takes the member log_, not the parameter, which is empty after the move; this works
    // because log_ is declared before props_.
    RecordingBuffer(std::shared_ptr<RecordingSoundFactory::Log> log,
                    std::shared_ptr<std::vector<std::uint8_t>> ring)
        : log_(std::move(log)), ring_(std::move(ring)), props_(log_) {
        // The log shares the sample memory, so a test can still read it after the buffer is
        // released. A duplicate adds the same memory once more, keeping one entry per buffer made.
        log_->memory.push_back(ring_);
    }
    std::shared_ptr<std::vector<std::uint8_t>> ring() const { return ring_; }
    ~RecordingBuffer() override { log_->calls.push_back("Release"); }
    int get_status(std::uint32_t* status) override {
        log_->calls.push_back("GetStatus");
        // With one_shots_end set, a buffer played without looping reads as finished at once, while
        // a looping one goes on until stop.
        const bool ended = log_->one_shots_end && !looping_;
        if (status)
            *status = playing_ && !ended ? ds::STATUS_PLAYING | ds::STATUS_LOOPING : 0;
        return ds::OK;
    }
    // Nothing advances by itself: both cursors are the log's write_cursor, which the test moves.
    int get_current_position(std::uint32_t* play, std::uint32_t* write) override {
        log_->calls.push_back("GetCurrentPosition");
        if (play)
            *play = log_->write_cursor;
        if (write)
            *write = log_->write_cursor;
        return ds::OK;
    }
    int lock(std::uint32_t offset, std::uint32_t bytes, void** p1, std::uint32_t* n1, void** p2,
             std::uint32_t* n2) override {
        log_->calls.push_back(format("Lock(%u, %u)", offset, bytes));
        const std::uint32_t size = std::uint32_t(ring_->size());
        if (!p1 || !n1 || offset >= size || bytes > size || bytes == 0)
            return ds::ERR_INVALIDPARAM;
        // A lock past the end wraps to the start. In a ring of 1000 bytes, Lock(900, 300) gives
        // 100 bytes at offset 900 and the other 200 from offset 0; a lock that fits gets a null
        // second part of length 0.
        const std::uint32_t first = std::min(bytes, size - offset);
        *p1 = ring_->data() + offset;
        *n1 = first;
        if (p2)
            *p2 = first < bytes ? ring_->data() : nullptr;
        if (n2)
            *n2 = bytes - first;
        return ds::OK;
    }
    int unlock(void*, std::uint32_t n1, void*, std::uint32_t n2) override {
        log_->calls.push_back(format("Unlock(%u, %u)", n1, n2));
        return ds::OK;
    }
    int play(std::uint32_t flags) override {
        log_->calls.push_back(format("Play(%u)", flags));
        // Fails as many plays as the test asked for, counting down: with 2, the next two calls
        // fail and the third starts. A failed call is still logged and leaves the playing state as
        // it was.
        if (log_->fail_play > 0) {
            --log_->fail_play;
            return ds::ERR_GENERIC;
        }
        playing_ = true;
        looping_ = (flags & ds::PLAY_LOOPING) != 0;
        return ds::OK;
    }
    int stop() override {
        log_->calls.push_back("Stop");
        playing_ = false;
        return ds::OK;
    }
    int restore() override {
        log_->calls.push_back("Restore");
        return ds::OK;
    }
    int set_format(const ds::WaveFormat& f) override {
        log_->calls.push_back(
            format("SetFormat(tag %u, %u channels, %u Hz)", f.tag, f.channels, f.rate));
        return ds::OK;
    }
    int set_frequency(std::uint32_t hz) override {
        log_->calls.push_back(format("SetFrequency(%u)", hz));
        return ds::OK;
    }
    int set_volume(std::int32_t v) override {
        log_->calls.push_back(format("SetVolume(%d)", v));
        return ds::OK;
    }
    int set_position(float x, float y, float z) override {
        log_->calls.push_back(format("SetPosition(%g, %g, %g)", x, y, z));
        return ds::OK;
    }
    // The set is a member of the buffer, so the pointer is good only as long as the buffer is.
    // Without eax there is none, and callers must handle null.
    ds::PropertySet* property_set() override { return log_->eax ? &props_ : nullptr; }

private:
    std::shared_ptr<RecordingSoundFactory::Log> log_;
    std::shared_ptr<std::vector<std::uint8_t>> ring_;
    RecordingProperties props_;
    bool playing_ = false;
    bool looping_ = false;
};

class RecordingDevice final : public ds::Device {
public:
    explicit RecordingDevice(std::shared_ptr<RecordingSoundFactory::Log> log)
        : log_(std::move(log)) {}
    ~RecordingDevice() override { log_->calls.push_back("ReleaseDevice"); }
    int get_caps(ds::Caps* caps) override {
        log_->calls.push_back("GetCaps");
        if (caps)
            *caps = ds::Caps{0, 4000, 48000, log_->hw_voices};
        return ds::OK;
    }
    int set_cooperative_level(int level) override {
        log_->calls.push_back(format("SetCooperativeLevel(%d)", level));
        return ds::OK;
    }
    // The memory starts as zeros. The device keeps no pointer to the new buffer, so it belongs to
    // the caller.
    int create_buffer(const ds::BufferDesc& desc, ds::Buffer** out) override {
        log_->calls.push_back(
            format("CreateSoundBuffer(flags %x, %u bytes)", desc.flags, desc.bytes));
        if (!out)
            return ds::ERR_INVALIDPARAM;
        *out = new RecordingBuffer(log_, std::make_shared<std::vector<std::uint8_t>>(desc.bytes));
        return ds::OK;
    }
    int duplicate_buffer(ds::Buffer* original, ds::Buffer** out) override {
        log_->calls.push_back("DuplicateSoundBuffer");
        // The cast gives null for a null original or another kind of buffer, and both are refused.
        auto* from = dynamic_cast<RecordingBuffer*>(original);
        // The duplicate shares the original's memory, so samples written through one are seen
        // through the other, but it starts stopped and has its own playing state.
        if (!out || !from)
            return ds::ERR_INVALIDPARAM;
        *out = new RecordingBuffer(log_, from->ring());
        return ds::OK;
    }

private:
    std::shared_ptr<RecordingSoundFactory::Log> log_;
};

} // namespace

// Shared ownership lets devices and buffers log their release even after the factory is gone.
RecordingSoundFactory::RecordingSoundFactory() : log_(std::make_shared<Log>()) {}

// Logged before the check, so a refused call shows too. Devices from repeated calls write to the
// same log.
int RecordingSoundFactory::create(ds::Device** out) {
    log_->calls.push_back("DirectSoundCreate");
    if (!out)
        return ds::ERR_INVALIDPARAM;
    *out = new RecordingDevice(log_);
    return ds::OK;
}
