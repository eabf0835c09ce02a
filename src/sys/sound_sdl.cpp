/*
 * Plays 16-bit stream buffers through SDL. Each secondary buffer opens an SDL device of its own,
 * whose callback pulls bytes from the buffer's ring on another thread while the caller fills that
 * ring between lock and unlock. The primary buffer opens nothing: it only checks a format and
 * stores it in the device. create_sdl_device starts the audio subsystem and the device's
 * destructor shuts it down, so buffers must be deleted before their device.
 */
#include "sys/sound_sdl.h"

#include "sys/sound_ring.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>

namespace sys::sound {

namespace {

class SdlDevice;

class SdlBuffer final : public Buffer {
public:
    SdlBuffer(SdlDevice* device, const BufferDesc& d, bool primary)
        : device_(device), primary_(primary), ring_(d.bytes) {
        if (d.format)
            format_ = *d.format;
    }
    ~SdlBuffer() override {
        // Closing ends the callback before the ring it reads is destroyed with the members.
        if (audio_)
            SDL_CloseAudioDevice(audio_);
    }

    // Opens the SDL device for a looping stream buffer.
    int open() {
        SDL_AudioSpec want{}, have{};
        want.freq = int(format_.rate);
        want.format = AUDIO_S16LSB;
        want.channels = std::uint8_t(format_.channels);
        want.samples = 512;
        want.callback = &SdlBuffer::callback;
        want.userdata = this;
        // The 0 for allowed changes makes SDL convert to the hardware's format, so the callback
        // keeps getting the one asked for. The device opens paused and is silent until play.
        audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (audio_ == 0)
            return ERR_GENERIC;
        // The size of one callback, used as the write cursor's lead: 512 frames of 4 bytes are
        // 2048 bytes.
        chunk_bytes_ = std::uint32_t(have.samples) * format_.block_align;
        return OK;
    }

    int get_status(std::uint32_t* status) override {
        // Reports what play and stop last set; SDL itself is not asked.
        if (status)
            *status = playing_.load() ? STATUS_PLAYING | STATUS_LOOPING : 0;
        return OK;
    }
    int get_current_position(std::uint32_t* play, std::uint32_t* write) override {
        const std::uint32_t p = ring_.play_offset();
        if (play)
            *play = p;
        if (write)
            *write = ring_.size() == 0 ? 0 : std::uint32_t((p + chunk_bytes_) % ring_.size());
        return OK;
    }
    int lock(std::uint32_t offset, std::uint32_t bytes, void** p1, std::uint32_t* n1, void** p2,
             std::uint32_t* n2) override {
        std::uint8_t *a = nullptr, *b = nullptr;
        std::uint32_t na = 0, nb = 0;
        // The pointers are checked before the ring is locked, because a lock may take back
        // published bytes and should not do so for a call that fails.
        if (!p1 || !n1 || !ring_.lock(offset, bytes, &a, &na, &b, &nb))
            return ERR_INVALIDPARAM;
        *p1 = a;
        *n1 = na;
        if (p2)
            *p2 = b;
        if (n2)
            *n2 = nb;
        return OK;
    }
    int unlock(void*, std::uint32_t, void*, std::uint32_t) override {
        // Publishes the bytes written under the lock to the audio callback.
        ring_.unlock();
        return OK;
    }
    int play(std::uint32_t) override {
        // A primary buffer has no SDL device, so playing it succeeds without doing anything.
        if (!audio_)
            return primary_ ? OK : ERR_GENERIC;
        playing_.store(true);
        SDL_PauseAudioDevice(audio_, 0);
        return OK;
    }
    int stop() override {
        if (audio_)
            SDL_PauseAudioDevice(audio_, 1);
        playing_.store(false);
        return OK;
    }
    int restore() override { return OK; }
    int set_format(const WaveFormat& f) override;
    int set_frequency(std::uint32_t) override { return ERR_UNSUPPORTED; }
    int set_volume(std::int32_t) override { return ERR_UNSUPPORTED; }
    int set_position(float, float, float) override { return ERR_UNSUPPORTED; }
    PropertySet* property_set() override { return nullptr; }

private:
    static void callback(void* user, Uint8* out, int len) {
        // Runs on SDL's audio thread and touches only the ring, which is made for use by two
        // threads.
        static_cast<SdlBuffer*>(user)->ring_.read(out, std::uint32_t(len));
    }

    SdlDevice* device_;
    bool primary_;
    WaveFormat format_{};
    PlayRing ring_;
    std::atomic<bool> playing_{false};
    std::uint32_t chunk_bytes_ = 0;
    SDL_AudioDeviceID audio_ = 0;
};

class SdlDevice final : public Device {
public:
    ~SdlDevice() override { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
    int get_caps(Caps* caps) override {
        if (!caps)
            return ERR_INVALIDPARAM;
        *caps = Caps{0, 8000, 48000, 0};
        return OK;
    }
    int set_cooperative_level(int) override { return OK; }
    int create_buffer(const BufferDesc& desc, Buffer** out) override {
        if (!out)
            return ERR_INVALIDPARAM;
        *out = nullptr;
        if (desc.flags & BUF_PRIMARY) {
            *out = new SdlBuffer(this, desc, true);
            return OK;
        }
        if (desc.flags & BUF_LOCHARDWARE)
            return ERR_UNSUPPORTED;
        // open always asks SDL for 16-bit samples, so other sample sizes and padded frames are
        // refused here.
        if (!desc.format || desc.bytes == 0 || desc.format->bits != 16 ||
            desc.format->block_align != 2 * desc.format->channels)
            return ERR_INVALIDPARAM;
        auto* b = new SdlBuffer(this, desc, false);
        if (int r = b->open(); r != OK) {
            // A failed open leaves audio_ at 0, so the destructor closes nothing.
            delete b;
            return r;
        }
        *out = b;
        return OK;
    }
    WaveFormat primary{};
};

// Defined after SdlDevice because it needs the complete type to store the format there.
int SdlBuffer::set_format(const WaveFormat& f) {
    if (!primary_)
        return ERR_UNSUPPORTED;
    // SDL plays 1, 2, 4 and 6 channels of 16-bit samples.
    if (f.bits != 16 || f.rate == 0 ||
        !(f.channels == 1 || f.channels == 2 || f.channels == 4 || f.channels == 6))
        return ERR_INVALIDPARAM;
    device_->primary = f;
    return OK;
}

} // namespace

int create_sdl_device(Device** out) {
    if (!out)
        return ERR_INVALIDPARAM;
    *out = nullptr;
    // SDL counts these starts, so each successful one is matched by the quit in the destructor of
    // the device made below.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return ERR_NODRIVER;
    *out = new SdlDevice();
    return OK;
}

} // namespace sys::sound
