/*
 * Simulates an output device in memory: buffers are byte rings whose play cursor is moved by the
 * time source, caught up only when status, position or stop is asked for, or by a frame count
 * given to the factory. Devices and buffers share the factory's state and its one mutex. A
 * secondary buffer with BUF_GLOBALFOCUS registers itself there as the stream, the target of
 * injected loss and manual advances. Bytes the cursor passes go to the capture when that is on, to
 * be read back as samples or a WAV file.
 */
#include "sys/sound_null.h"

#include "sys/clock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sys::sound {

class NullBuffer final : public Buffer {
public:
    NullBuffer(std::shared_ptr<NullAudioState> s, const BufferDesc& d)
        : s_(std::move(s)), primary_((d.flags & BUF_PRIMARY) != 0) {
        if (d.format)
            format_ = *d.format;
        ring_.assign(d.bytes, 0);
        // The latest such buffer takes the slot from an earlier one.
        if (!primary_ && (d.flags & BUF_GLOBALFOCUS)) {
            std::lock_guard<std::mutex> g(s_->m);
            s_->stream = this;
        }
    }
    ~NullBuffer() override {
        std::lock_guard<std::mutex> g(s_->m);
        // Clears the slot only if it is still this buffer's, since a newer stream may have taken
        // it; a pointer left behind would dangle in advance_frames.
        if (s_->stream == this)
            s_->stream = nullptr;
    }

    int get_status(std::uint32_t* status) override {
        std::lock_guard<std::mutex> g(s_->m);
        follow();
        std::uint32_t st = 0;
        if (playing_)
            st |= STATUS_PLAYING | STATUS_LOOPING;
        // Loss replaces the playing bits instead of joining them.
        if (s_->stream == this && s_->lost)
            st = STATUS_BUFFERLOST;
        if (status)
            *status = st;
        return OK;
    }
    int get_current_position(std::uint32_t* play, std::uint32_t* write) override {
        std::lock_guard<std::mutex> g(s_->m);
        follow();
        if (play)
            *play = cursor_;
        // With a ring of 1000 bytes, the cursor at 900 and a lead of 200, the write cursor is 100.
        if (write)
            *write = ring_.empty() ? 0 : (cursor_ + s_->write_lead_bytes) % ring_.size();
        return OK;
    }
    int lock(std::uint32_t offset, std::uint32_t bytes, void** p1, std::uint32_t* n1, void** p2,
             std::uint32_t* n2) override {
        std::lock_guard<std::mutex> g(s_->m);
        ++s_->locks;
        // Logged before any check, so refused locks are in the log and the count too.
        s_->lock_log.emplace_back(offset, bytes);
        if (s_->stream == this && s_->lost)
            return ERR_BUFFERLOST;
        if (s_->fail_locks > 0) {
            --s_->fail_locks;
            return ERR_GENERIC;
        }
        const std::uint32_t size = std::uint32_t(ring_.size());
        if (!p1 || !n1 || offset >= size || bytes > size || bytes == 0)
            return ERR_INVALIDPARAM;
        // In a ring of 1000 bytes, a lock of 300 at 900 gives 100 bytes there and 200 from the
        // ring's start.
        const std::uint32_t first = std::min(bytes, size - offset);
        *p1 = ring_.data() + offset;
        *n1 = first;
        if (p2)
            *p2 = first < bytes ? ring_.data() : nullptr;
        if (n2)
            *n2 = bytes - first;
        return OK;
    }
    int unlock(void*, std::uint32_t, void*, std::uint32_t) override {
        std::lock_guard<std::mutex> g(s_->m);
        ++s_->unlocks;
        return OK;
    }
    int play(std::uint32_t) override {
        std::lock_guard<std::mutex> g(s_->m);
        ++s_->plays;
        if (s_->stream == this && s_->lost)
            return ERR_BUFFERLOST;
        // Only a start from standstill resets the time; doing it on a repeated play would drop the
        // time passed since the cursor last moved.
        if (!playing_)
            last_ns_ = sys::now_ns();
        playing_ = true;
        return OK;
    }
    int stop() override {
        std::lock_guard<std::mutex> g(s_->m);
        // Catches up first: advance does nothing once playing_ is false, so the bytes played up to
        // now would be missed.
        follow();
        playing_ = false;
        return OK;
    }
    int restore() override {
        std::lock_guard<std::mutex> g(s_->m);
        ++s_->restores;
        if (s_->stream == this)
            s_->lost = false;
        // A restored buffer is stopped and needs a new play; its cursor and bytes stay as they
        // were.
        playing_ = false;
        return OK;
    }
    int set_format(const WaveFormat& f) override {
        if (!primary_)
            return ERR_UNSUPPORTED;
        std::lock_guard<std::mutex> g(s_->m);
        if (f.channels == 0 || f.channels > s_->max_channels || f.rate == 0 || f.bits != 16 ||
            f.block_align != 2 * f.channels)
            return ERR_INVALIDPARAM;
        s_->primary_format = f;
        return OK;
    }
    int set_frequency(std::uint32_t) override { return ERR_UNSUPPORTED; }
    int set_volume(std::int32_t) override { return ERR_UNSUPPORTED; }
    int set_position(float, float, float) override { return ERR_UNSUPPORTED; }
    PropertySet* property_set() override { return nullptr; }
    bool heard() override {
        std::lock_guard<std::mutex> g(s_->m);
        return s_->capture;
    }

    // Caller holds the state lock.
    void advance(std::uint32_t frames) {
        // An empty ring, such as that of a primary buffer of 0 bytes, must stop here: the modulo
        // below would divide by zero.
        if (!playing_ || ring_.empty() || format_.block_align == 0)
            return;
        std::uint64_t bytes = std::uint64_t(frames) * format_.block_align;
        // Goes piece by piece up to the ring's end. From 900 in a ring of 1000, 250 bytes are
        // taken as 100 and 150, leaving the cursor at 150; a longer advance captures the same ring
        // bytes again on each lap.
        while (bytes > 0) {
            const std::uint32_t n =
                std::uint32_t(std::min<std::uint64_t>(bytes, ring_.size() - cursor_));
            if (s_->capture)
                s_->captured.insert(s_->captured.end(), ring_.begin() + cursor_,
                                    ring_.begin() + cursor_ + n);
            cursor_ = (cursor_ + n) % std::uint32_t(ring_.size());
            bytes -= n;
        }
    }

private:
    // Brings the cursor up to the present time; the caller holds the state lock.
    void follow() {
        if (!s_->follow_clock || !playing_ || format_.rate == 0)
            return;
        const std::int64_t now = sys::now_ns();
        // Whole frames only: at 22050 Hz, 1 ms gives 22 frames, last_ns_ moves on by 997732 ns,
        // and the other 2268 ns count towards the next call.
        const std::int64_t frames = (now - last_ns_) * std::int64_t(format_.rate) / 1000000000;
        if (frames <= 0)
            return;
        // Keep the remainder so that the cursor does not drift behind the clock.
        last_ns_ += frames * 1000000000 / std::int64_t(format_.rate);
        advance(std::uint32_t(std::min<std::int64_t>(frames, 0x7FFFFFFF)));
    }

    // Shared ownership keeps the state alive for this buffer even if the factory is destroyed
    // first.
    std::shared_ptr<NullAudioState> s_;
    bool primary_;
    WaveFormat format_{};
    std::vector<std::uint8_t> ring_;
    std::uint32_t cursor_ = 0;
    bool playing_ = false;
    // The time up to which the cursor has been moved, not the time of the last call.
    std::int64_t last_ns_ = 0;
};

namespace {

class NullDevice final : public Device {
public:
    explicit NullDevice(std::shared_ptr<NullAudioState> s) : s_(std::move(s)) {}
    int get_caps(Caps* caps) override {
        if (!caps)
            return ERR_INVALIDPARAM;
        std::lock_guard<std::mutex> g(s_->m);
        *caps = s_->caps;
        return OK;
    }
    int set_cooperative_level(int) override { return OK; }
    int create_buffer(const BufferDesc& desc, Buffer** out) override {
        if (!out)
            return ERR_INVALIDPARAM;
        *out = nullptr;
        if (!(desc.flags & BUF_PRIMARY)) {
            // A zero block_align is refused because the cursor could never move: advance turns
            // frames into bytes with it.
            if (!desc.format || desc.bytes == 0 || desc.format->block_align == 0)
                return ERR_INVALIDPARAM;
            if (desc.flags & BUF_LOCHARDWARE)
                return ERR_UNSUPPORTED;
        }
        *out = new NullBuffer(s_, desc);
        return OK;
    }

private:
    std::shared_ptr<NullAudioState> s_;
};

} // namespace

NullDeviceFactory::NullDeviceFactory() : state_(std::make_shared<NullAudioState>()) {}

int NullDeviceFactory::create(Device** out) {
    if (!out)
        return ERR_INVALIDPARAM;
    *out = nullptr;
    {
        std::lock_guard<std::mutex> g(state_->m);
        if (state_->create_result != OK)
            return state_->create_result;
    }
    *out = new NullDevice(state_);
    return OK;
}

void NullDeviceFactory::advance_frames(std::uint32_t frames) {
    // The lock is taken here because advance expects it held. last_ns_ is not touched, so with
    // follow_clock on these frames come on top of the clock's.
    std::lock_guard<std::mutex> g(state_->m);
    if (state_->stream)
        state_->stream->advance(frames);
}

std::vector<std::int16_t> NullDeviceFactory::captured_samples() {
    std::lock_guard<std::mutex> g(state_->m);
    std::vector<std::int16_t> out(state_->captured.size() / 2);
    // Low byte first: 0x34, 0x12 becomes 0x1234. An odd last byte is left out by the halved size.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::int16_t(state_->captured[2 * i] | (state_->captured[2 * i + 1] << 8));
    return out;
}

bool NullDeviceFactory::dump_wav(const std::string& path) {
    std::lock_guard<std::mutex> g(state_->m);
    const WaveFormat& f = state_->primary_format;
    // No primary format was set, so there is nothing to describe the samples with; this fails
    // before a file is created.
    if (f.channels == 0)
        return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const std::uint32_t data = std::uint32_t(state_->captured.size());
    std::uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h[at + i] = std::uint8_t(v >> (8 * i));
    };
    auto put16 = [&](int at, std::uint32_t v) {
        h[at] = std::uint8_t(v);
        h[at + 1] = std::uint8_t(v >> 8);
    };
    // The RIFF size leaves out its own first 8 bytes: 1000 bytes of data give 1036 here and a file
    // of 1044.
    put32(4, 36 + data);
    put32(16, 16);
    put16(20, WAVE_FORMAT_PCM);
    put16(22, f.channels);
    put32(24, f.rate);
    put32(28, f.rate * f.block_align);
    put16(32, f.block_align);
    put16(34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(40, data);
    bool ok = std::fwrite(h, 1, sizeof h, file) == sizeof h &&
              std::fwrite(state_->captured.data(), 1, data, file) == data;
    // fclose comes first so that the file is closed even after a failed write, and its own result
    // counts because buffered bytes may only be written then.
    return std::fclose(file) == 0 && ok;
}

NullDeviceFactory& null_device_factory() {
    // Built on the first call and kept for the whole run, so its devices all share one state.
    static NullDeviceFactory factory;
    return factory;
}

} // namespace sys::sound
