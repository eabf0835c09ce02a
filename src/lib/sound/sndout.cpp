/*
 * Opens the sound device and keeps a looping buffer filled ahead of its play position.
 * SND_startoutput allocates working memory, opens the device and, when enabled, starts a thread
 * paced at 10 ms that calls SND_servicetick. Under the library lock, that tick chooses how far to
 * write and has SND_render fill the range. SND_render splits the work at control ticks, 100 per
 * second of sound, and runs channel ticks and listeners between pieces of mixing. SND_stopoutput
 * must see the thread finish before it releases the device, mixer and heap memory they share.
 */
#include "lib/sound/sndout.h"
#include "lib/sound/stream.h"

#include "lib/platform/core/exitfunc.h"
#include "lib/sound/chan.h"
#include "lib/sound/hwvoice.h"
#include "lib/sound/mix.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndheap.h"
#include "sys/clock.h"
#include "sys/sound_device.h"
#include "sys/thread.h"

#include <cmath>
#include <cstring>

namespace ds = sys::sound;

namespace {

SndDevice gDev{};
SndRenderClock gClock{};
SndVoiceSlot* gSlots = nullptr;
int gSlotCount = 0;
SndHwKey* gKeyTable = nullptr;
float* gTransfer[2] = {};
sys::Thread* gThread = nullptr;
bool gThreadEnabled = true;
bool gExitRegistered = false;

// Stands in when no observer is set, so the thread loop needs no null test.
SndTickObserver gNoObserver;
SndTickObserver* gObserver = &gNoObserver;

constexpr std::uint8_t kPcmSubformat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

void releaseBuffers() {
    delete gDev.stream;
    gDev.stream = nullptr;
    delete gDev.primary;
    gDev.primary = nullptr;
}

// The buffers go before the device that created them. Cleared pointers make a repeated call
// harmless, which the failure paths rely on.
void releaseDevice() {
    releaseBuffers();
    delete gDev.device;
    gDev.device = nullptr;
}

// Creates the device and sets its cooperative level; the library's code on failure.
int createDevice() {
    ds::Device* device = nullptr;
    const int r = ds::create_device(&device);
    // Success without a device is treated as a generic driver error, so callers can rely on
    // gDev.device after SND_OK.
    if (r != ds::OK || !device)
        return SND_driverresult(r == ds::OK ? ds::ERR_GENERIC : r);
    gDev.device = device;
    device->set_cooperative_level(2);
    return SND_OK;
}

int createPrimary(bool ctrl3d) {
    ds::BufferDesc desc{};
    desc.flags = ds::BUF_PRIMARY | (ctrl3d ? ds::BUF_CTRL3D : 0);
    ds::Buffer* primary = nullptr;
    if (gDev.device->create_buffer(desc, &primary) != ds::OK || !primary)
        return SND_ERR_OPEN;
    gDev.primary = primary;
    return SND_OK;
}

void exitShutdown() {
    SND_shutdown();
}

void serviceThread(void*) {
    sys::current_thread_set_name("hockey-sound");
    std::uint32_t next = sys::now_ms();
    gDev.tick_start = next;
    while (gDev.running) {
        gObserver->before_tick();
        SND_servicetick();
        // The deadline moves by a fixed 10 ms, so time spent in a tick does not add up as drift.
        // From 1000, a tick of 3 ms leaves a wait of 7; a tick of 14 ms is late, waits 1 ms and
        // aims for 1020 next.
        next += 10;
        std::int32_t wait = std::int32_t(next - sys::now_ms());
        if (wait < 0 || wait > 200)
            wait = 1;
        gObserver->after_tick();
        // Paced by the time source: a stepped clock holds the thread until
        // its time comes instead of waking it every millisecond.
        sys::pace_until_ns(sys::now_ns() + std::int64_t(wait) * 1000000);
    }
    // The thread's last write to shared state: once it is seen, SND_stopoutput goes on to free
    // what the ticks used.
    gDev.alive = 0;
}

} // namespace

SndTickObserver* SND_settickobserver(SndTickObserver* observer) {
    SndTickObserver* previous = gObserver == &gNoObserver ? nullptr : gObserver;
    gObserver = observer ? observer : &gNoObserver;
    return previous;
}

int SND_driverresult(int result) {
    switch (result) {
    case ds::OK:
        return SND_OK;
    case ds::ERR_ALLOCATED:
        return SND_ERR_ALLOCATED;
    case ds::ERR_NODRIVER:
        return SND_ERR_NOTSTARTED;
    default:
        return SND_ERR_OPEN;
    }
}

// Sets the primary buffer's format and replaces the looping stream buffer with one of about half a
// second. Returns driver codes rather than library codes. After a failed creation the stream stays
// null, which SND_writeahead checks for.
int SND_setoutputformat(int channels, std::uint32_t rate) {
    if (!gDev.device || !gDev.primary || channels < 1 || channels > 6 || rate == 0 || rate > 0xFFFF)
        return ds::ERR_INVALIDPARAM;
    ds::WaveFormat f{};
    gDev.frame_bytes = std::uint8_t(2 * channels);
    f.tag = channels <= 2 ? ds::WAVE_FORMAT_PCM : ds::WAVE_FORMAT_EXTENSIBLE;
    f.channels = std::uint16_t(channels);
    f.rate = rate;
    f.bits = 16;
    f.block_align = std::uint16_t(2 * channels);
    f.avg_bytes = rate * f.block_align;
    if (channels > 2) {
        // The extended part is 22 bytes: 2 for the valid bits, 4 for the channel mask and 16 for
        // the subformat.
        f.extra_size = 22;
        f.valid_bits = 16;
        f.channel_mask = channels == 6 ? 0x3F : 0x33;
        std::memcpy(f.subformat, kPcmSubformat, sizeof f.subformat);
    }
    if (int r = gDev.primary->set_format(f); r != ds::OK)
        return r;
    delete gDev.stream;
    gDev.stream = nullptr;
    gDev.rate = rate;
    // Rounded down to 16 frames so that write targets, also multiples of 16, wrap exactly at the
    // end. At 44100 Hz this gives 22048 frames, a half of 11024 and, in stereo, 88192 bytes.
    gDev.frames = (rate * 500 / 1000) & ~15u;
    gDev.half = gDev.frames / 2;
    gDev.bytes = gDev.frames * gDev.frame_bytes;
    ds::BufferDesc desc{};
    desc.flags = ds::BUF_GLOBALFOCUS | ds::BUF_GETCURRENTPOSITION2;
    desc.bytes = gDev.bytes;
    desc.format = &f;
    ds::Buffer* stream = nullptr;
    if (int r = gDev.device->create_buffer(desc, &stream); r != ds::OK || !stream)
        return r != ds::OK ? r : ds::ERR_GENERIC;
    gDev.stream = stream;
    gClock.frames_to_tick = 0;
    gClock.tick_count = 0;
    gClock.frames_emitted = 0;
    return ds::OK;
}

// Opens the device briefly, tries the output formats and closes it again. Each output pointer may
// be null, and the results are zeroed first so that an early error leaves defined values.
int SND_probedevice(std::int32_t* hw_voices, std::int32_t* eax, std::int32_t* best_layout,
                    std::int32_t flags[4]) {
    if (hw_voices)
        *hw_voices = 0;
    if (eax)
        *eax = 0;
    if (best_layout)
        *best_layout = 0;
    if (flags)
        std::memset(flags, 0, 4 * sizeof(std::int32_t));
    if (gDev.device) // the device is open: the probe would disturb it
        return SND_ERR_ALLOCATED;
    if (int r = createDevice(); r != SND_OK)
        return r;
    ds::Caps caps{};
    gDev.device->get_caps(&caps);
    if (hw_voices)
        *hw_voices = std::int32_t(caps.max_hw3d_buffers);
    if (createPrimary(false) == SND_OK) {
        std::uint32_t rate = caps.max_secondary_rate;
        if (rate > 44100)
            rate = 44100;
        if (rate == 0)
            rate = 11025;
        static constexpr int kChannels[4] = {1, 2, 4, 6};
        static constexpr int kLayouts[4] = {1, 2, 4, 5};
        // Layouts are tried in rising order and a failure does not end the loop, so the last
        // success is the best. If only six channels fail, the flags are 1, 1, 1, 0 and the best
        // layout is 4.
        for (int i = 0; i < 4; ++i) {
            if (SND_setoutputformat(kChannels[i], rate) != ds::OK)
                continue;
            if (flags)
                flags[i] = 1;
            if (best_layout)
                *best_layout = kLayouts[i];
        }
        const int listener = SND_openlistener(1);
        if (eax)
            *eax = listener > 0 ? 1 : 0;
        SND_closelistener();
    }
    releaseDevice();
    gDev.frame_bytes = 0;
    return SND_OK;
}

// The mixer is set up first and freed if no device can be created; later failures go through
// SND_closedevice. Needs an applied configuration, which supplies the rate and channel counts.
int SND_opendevice() {
    const SndRunConfig& run = SND_runconfig();
    const int channels = run.output_channels;
    if (!MIX_init(run.c.rate, run.c.sw_channels, channels, channels > 1 ? 1 : 0,
                  CHAN_voicefinished))
        return SND_ERR_NOSLOT;
    if (int r = createDevice(); r != SND_OK) {
        MIX_free();
        return r;
    }
    bool ok = createPrimary(run.hw_in_use != 0) == SND_OK &&
              SND_setoutputformat(channels, run.c.rate) == ds::OK;
    if (ok && run.hw_in_use) {
        SND_openlistener(run.c.eax_wanted);
        SND_applyenvironment();
    }
    if (ok) {
        void *p1 = nullptr, *p2 = nullptr;
        std::uint32_t n1 = 0, n2 = 0;
        ok = gDev.stream->lock(0, gDev.bytes, &p1, &n1, &p2, &n2) == ds::OK;
        if (ok) {
            // The buffer is filled with silence before looping starts, so undefined contents are
            // not played before the first tick writes.
            std::memset(p1, 0, n1);
            if (p2)
                std::memset(p2, 0, n2);
            gDev.stream->unlock(p1, n1, p2, n2);
            ok = gDev.stream->play(ds::PLAY_LOOPING) == ds::OK;
        }
    }
    if (!ok) {
        SND_closedevice();
        return SND_ERR_OPEN;
    }
    return SND_OK;
}

int SND_closedevice() {
    SND_releasehardware();
    releaseDevice();
    MIX_free();
    return SND_OK;
}

// Needs an open heap and an applied configuration. Failures from the allocations onwards are
// unwound by SND_stopoutput, which copes with a partly started state because null frees are
// ignored.
int SND_startoutput() {
    const SndRunConfig& run = SND_runconfig();
    SND_lock();
    bool keys = false;
    // The key table is needed only when one mode carries both bits: 0x11 asks for it, 0x24 does
    // not.
    for (int i = 0; i < run.c.mode_count; ++i)
        if ((run.c.modes[i] & SNDMODE_HARDWARE) && (run.c.modes[i] & SNDMODE_HWSAMPLES))
            keys = true;
    gKeyTable =
        keys ? static_cast<SndHwKey*>(SNDHEAP_alloc(sizeof(SndHwKey) * SND_HWKEYS)) : nullptr;
    gSlotCount = run.channel_count;
    gSlots = static_cast<SndVoiceSlot*>(SNDHEAP_alloc(std::uint32_t(sizeof(SndVoiceSlot)) *
                                                      std::uint32_t(gSlotCount ? gSlotCount : 1)));
    if (run.hw_streams) {
        gTransfer[0] = static_cast<float*>(SNDHEAP_alloc(2048 * sizeof(float)));
        gTransfer[1] = static_cast<float*>(SNDHEAP_alloc(2048 * sizeof(float)));
    }
    SND_unlock();
    if (!gSlots || (keys && !gKeyTable) || (run.hw_streams && (!gTransfer[0] || !gTransfer[1]))) {
        SND_stopoutput();
        return SND_ERR_NOSLOT;
    }
    if (!gExitRegistered) {
        EXITFUNC_add(exitShutdown);
        gExitRegistered = true;
    }
    if (int r = SND_opendevice(); r != SND_OK) {
        SND_stopoutput();
        return r;
    }
    gDev.last_written = 0;
    // Zero makes the first full pass of SND_writeahead close a measuring window at once. If that
    // pass took 10 ms or less, the latency drops from 15 to 10.
    gDev.countdown = 0;
    gDev.latency = 15.0f;
    gDev.latency_ceiling = 200.0f;
    gDev.interval_max = 15;
    gDev.interval_peak = 10;
    gDev.lock_failures = 0;
    gDev.restore_pending = 0;
    gDev.prev_tick_start = gDev.tick_start = sys::now_ms();
    // The offset keeps the sum away from exact halves, where rounding to even would make service
    // ticks uneven. With a 20 ms period the step is 0.5, so the sums 0.6, 1.1, 1.6, 2.1 round to
    // 1, 1, 2, 2: a service tick on every second control tick.
    gClock.accumulator = 0.1f;
    gClock.service_counter = 0;
    if (gThreadEnabled) {
        // Set before the thread exists, so a stop that follows at once still waits for it. If the
        // thread cannot start, both flags must be cleared or SND_stopoutput would wait forever.
        gDev.alive = 1;
        gDev.running = 1;
        gThread = sys::thread_start(serviceThread, nullptr, 0, false);
        if (!gThread) {
            gDev.alive = 0;
            gDev.running = 0;
            SND_stopoutput();
            return SND_ERR_OPEN;
        }
        sys::thread_set_priority(gThread, 3);
    }
    return SND_OK;
}

// Must be called without the library lock, because the thread may need it to finish its current
// tick. With no thread running the wait is skipped, so it also serves as cleanup for a failed
// start.
int SND_stopoutput() {
    gDev.running = 0;
    // Woken until it is gone: a wake that lands between the thread's check
    // of running and its wait would be lost, and a stepped clock stands
    // still while this waits.
    while (gDev.alive) {
        if (gThread)
            sys::wake_paced();
        sys::yield();
    }
    if (gThread) {
        sys::thread_release(gThread);
        gThread = nullptr;
    }
    SND_closedevice();
    SND_lock();
    SNDHEAP_free(gSlots);
    gSlots = nullptr;
    gSlotCount = 0;
    SNDHEAP_free(gKeyTable);
    gKeyTable = nullptr;
    SNDHEAP_free(gTransfer[0]);
    SNDHEAP_free(gTransfer[1]);
    gTransfer[0] = gTransfer[1] = nullptr;
    SND_unlock();
    return SND_OK;
}

void SND_servicetick() {
    // The previous start time is kept so that SND_writeahead can measure the whole interval
    // between ticks, including the thread's wait.
    gDev.prev_tick_start = gDev.tick_start;
    gDev.tick_start = sys::now_ms();
    SND_lock();
    SND_writeahead();
    const SndRunConfig& run = SND_runconfig();
    if (run.hw_samples)
        SND_pollhwvoices();
    if (run.hw_streams)
        SND_feedhwstreams();
    SND_unlock();
}

void SND_writeahead() {
    ds::Buffer* b = gDev.stream;
    if (!b || gDev.frames == 0)
        return;
    if (gDev.restore_pending) {
        // A lock failed last tick: restore and let the next tick play it again.
        gDev.restore_pending = 0;
        b->restore();
        return;
    }
    std::uint32_t status = 0;
    b->get_status(&status);
    // A lost or stopped buffer only gets restored or restarted in this tick. last_written is
    // untouched, so a later tick carries on from there.
    if (status & ds::STATUS_BUFFERLOST) {
        b->restore();
        return;
    }
    if (!(status & ds::STATUS_PLAYING)) {
        b->play(ds::PLAY_LOOPING);
        return;
    }
    std::uint32_t cursor = 0;
    b->get_current_position(nullptr, &cursor);
    const std::uint32_t w = cursor / gDev.frame_bytes;
    // The lead is the latency plus 30 ms. At 44100 Hz with a latency of 10 that is 1764 frames;
    // from frame 20800 the target is 22564, rounded to 22560 and wrapped to 512.
    const double lead = std::nearbyint((double(gDev.latency) + 30.0) * 0.001 * gDev.rate);
    std::uint32_t target = (w + std::uint32_t(lead)) & 0x0FFFFFF0u;
    target %= gDev.frames;
    const std::int32_t d = std::int32_t(target) - std::int32_t(gDev.last_written);
    const std::int32_t half = std::int32_t(gDev.half);
    // Rejects a target that lies behind the last write, which shows as a small negative distance
    // or, across the wrap, as one above half the buffer. With a half of 11024, both -320 and 22000
    // are skipped.
    if (!((d < 0 && d > -half) || d > half)) {
        MIX_setsilent(!b->heard());
        std::uint32_t starts[2], counts[2];
        int pieces = 0;
        if (d >= 0) {
            starts[0] = gDev.last_written;
            counts[0] = std::uint32_t(d);
            pieces = 1;
        } else {
            // The range crosses the buffer's end and is written in two parts. From 21600 to a
            // target of 512 in 22048 frames, these are 448 frames at the end and 512 at the start.
            starts[0] = gDev.last_written;
            counts[0] = gDev.frames - gDev.last_written;
            starts[1] = 0;
            counts[1] = target;
            pieces = 2;
        }
        for (int i = 0; i < pieces; ++i) {
            if (counts[i] == 0)
                continue;
            void *p1 = nullptr, *p2 = nullptr;
            std::uint32_t n1 = 0, n2 = 0;
            const std::uint32_t bytes = counts[i] * gDev.frame_bytes;
            // Each piece is contiguous, so a first part shorter than requested counts as a
            // failure. Returning here leaves last_written alone.
            if (b->lock(starts[i] * gDev.frame_bytes, bytes, &p1, &n1, &p2, &n2) != ds::OK || !p1 ||
                n1 < bytes) {
                if (p1)
                    b->unlock(p1, n1, p2, n2);
                ++gDev.lock_failures;
                gDev.restore_pending = 1;
                return;
            }
            SND_render(p1, std::int32_t(counts[i]));
            b->unlock(p1, n1, p2, n2);
        }
    }
    // Latency follows the longest recent thread interval.
    std::uint32_t e = sys::now_ms() - gDev.prev_tick_start;
    // An interval above 300 ms is treated as an exceptional stall and replaced by the current
    // peak, so it cannot push up the latency.
    if (e > 300)
        e = gDev.interval_peak;
    else if (e > gDev.interval_peak)
        gDev.interval_peak = e;
    // Latency rises at once, so a 25 ms interval lifts a value of 15 to 25, but it falls only when
    // a measuring window ends.
    if (e > gDev.interval_max) {
        gDev.interval_max = std::uint16_t(e);
        gDev.latency = float(e);
    }
    // A window is 3000 passes, about 30 seconds at 10 ms. If its peak was 12 while the maximum
    // still stood at 40, the latency drops to 12; it does not go below 10.
    if (--gDev.countdown <= 0) {
        if (gDev.interval_peak < gDev.interval_max)
            gDev.interval_max = std::uint16_t(gDev.interval_peak);
        gDev.countdown = 3000;
        gDev.latency = float(gDev.interval_max);
        gDev.interval_peak = 10;
        if (gDev.latency < 10.0f)
            gDev.latency = 10.0f;
    }
    if (gDev.latency > gDev.latency_ceiling)
        gDev.latency = gDev.latency_ceiling;
    // Also stored when the range was skipped, so the next distance counts from this target.
    gDev.last_written = target;
}

// Writes interleaved 16-bit frames. The clock persists between calls, so control ticks fall at the
// same frames however the caller divides the buffer.
void SND_render(void* destination, std::int32_t frames) {
    const SndRunConfig& run = SND_runconfig();
    auto* d = static_cast<std::uint8_t*>(destination);
    const std::int32_t rate = std::int32_t(gDev.rate ? gDev.rate : run.c.rate);
    const int channels = run.output_channels ? run.output_channels : 1;
    while (frames > 0) {
        if (gClock.frames_to_tick <= 0) {
            ++gClock.tick_count;
            SND_channeltick();
            gClock.accumulator += run.service_increment;
            const std::int32_t counter = std::int32_t(std::nearbyint(gClock.accumulator));
            if (gClock.accumulator > 30.0f)
                gClock.accumulator -= 30.0f;
            // Only a change of the rounded value counts, so the wrap at 30 keeps the rhythm: 30.1
            // rounds to 30 and becomes 0.1, and the next sum of 0.6 gives 1, a new value.
            if (counter != gClock.service_counter) {
                gClock.service_counter = counter;
                SND_countservicetick();
                SND_runticklisteners();
            }
            // Frames due in total minus frames already given, cut to a multiple of 16, so the
            // remainder carries over. At 44100 Hz the first ticks last 432, 448 and 432 frames
            // against an ideal of 441.
            gClock.frames_to_tick =
                std::int32_t(std::int64_t(rate) * gClock.tick_count / 100 - gClock.frames_emitted) &
                0x0FFFFFF0;
            gClock.frames_emitted += gClock.frames_to_tick;
            // Restarting the count about every 300 seconds of sound bounds both counters and drops
            // less than 16 frames of remainder.
            if (gClock.tick_count > 30000) {
                gClock.tick_count = 0;
                gClock.frames_emitted = 0;
            }
            if (gClock.frames_to_tick <= 0) // a rate below 1600 Hz cannot make a tick
                gClock.frames_to_tick = 16;
        }
        const std::int32_t m = gClock.frames_to_tick < frames ? gClock.frames_to_tick : frames;
        gClock.frames_to_tick -= m;
        frames -= m;
        MIX_render(d, m);
        d += std::size_t(m) * std::size_t(channels) * 2;
    }
    SND_flushstreams();
}

// The result uses the bits of cpu_mask in SndRunConfig: 3 means plain and SSE kernels, 1 plain
// only.
std::uint32_t SND_detectcpu() {
#if defined(__x86_64__) || defined(__SSE__)
    // SSE is part of the 64-bit instruction set; no 3DNow! kernels exist here.
    return 3;
#else
    return 1;
#endif
}

SndDevice& SND_device() {
    return gDev;
}

SndHwKey* SND_keytable() {
    return gKeyTable;
}

// Null for other indexes, and also while hardware streams are off or the output is stopped.
float* SND_transferblock(int i) {
    return i == 0 || i == 1 ? gTransfer[i] : nullptr;
}

SndRenderClock& SND_renderclock() {
    return gClock;
}

// Slots exist only between a successful start and the stop, so callers must expect null.
SndVoiceSlot* SND_voiceslot(int channel) {
    if (!gSlots || channel < 0 || channel >= gSlotCount)
        return nullptr;
    return &gSlots[channel];
}

// Read only when the output starts; a running thread is not affected. Without the thread,
// SND_servicetick has to be called from elsewhere to keep the buffer filled.
void SND_setservicethread(bool enabled) {
    gThreadEnabled = enabled;
}

bool SND_servicethreadenabled() {
    return gThreadEnabled;
}
