// The output side: the device with its looping 16-bit stream buffer, the
// 10-ms service thread that keeps the buffer filled ahead of the device's
// write cursor, the render clock of the library's control ticks, the
// per-channel voice-operation records and the processor probe.
#pragma once

#include "lib/sound/snd.h"

#include <atomic>
#include <cstdint>

namespace sys::sound {
class Device;
class Buffer;
} // namespace sys::sound

struct SndDevice {
    sys::sound::Device* device;
    sys::sound::Buffer* primary;
    sys::sound::Buffer* stream;
    std::uint8_t frame_bytes;   // 2 x output channels
    std::uint32_t rate;         // Hz
    std::uint32_t frames;       // L: the stream buffer's length in frames, a multiple of 16
    std::uint32_t half;         // L / 2
    std::uint32_t bytes;        // L x frame bytes
    std::uint32_t last_written; // frame up to which the buffer holds mixed data
    std::atomic<std::uint8_t> running;
    std::atomic<std::uint8_t> alive;
    std::uint32_t tick_start; // ms
    std::uint32_t prev_tick_start;
    float latency;               // ms
    float latency_ceiling;       // ms
    std::uint16_t interval_max;  // ms
    std::uint32_t interval_peak; // ms
    std::int16_t countdown;      // ticks until the latency estimate is re-armed
    std::uint32_t lock_failures; // ticks skipped because the buffer would not lock
    std::uint8_t restore_pending;
};

struct SndRenderClock {
    std::int32_t frames_to_tick;
    std::int32_t tick_count;
    std::int32_t frames_emitted;
    float accumulator;
    std::int32_t service_counter;
};

// One operation of a voice: a function and its context (a record in the block).
struct SndVoiceOp {
    int (*fn)(SndRef context, std::int32_t a, std::int32_t b);
    SndRef context;
};
enum SndVoiceOpIndex {
    SNDOP_RELEASE,
    SNDOP_SETPITCH,
    SNDOP_SETSTRETCH,
    SNDOP_SETREVERBSEND,
    SNDOP_SETPAN,
    SNDOP_SETLOWPASS,
    SNDOP_SETHIGHPASS,
    SNDOP_SETLEAD,
    SNDOP_AVAILABLE,
    SNDOP_GETPOSITION,
    SNDOP_ISDONE,
    SNDOP_COUNT
};
// The voice state of whichever path plays a channel; an empty operation is skipped.
struct SndVoiceSlot {
    SndRef voice; // hardware voice record or software voice
    SndRef chain; // head of the voice's processing chain
    SndVoiceOp ops[SNDOP_COUNT];
};

// Watches the service thread around each tick, outside the lock.
class SndTickObserver {
public:
    virtual ~SndTickObserver() = default;
    virtual void before_tick() {}
    virtual void after_tick() {}
};
// Installs observer (null = the default that does nothing); returns the previous one.
SndTickObserver* SND_settickobserver(SndTickObserver* observer);

// Driver result codes mapped to the library's.
int SND_driverresult(int result);

int SND_probedevice(std::int32_t* hw_voices, std::int32_t* eax, std::int32_t* best_layout,
                    std::int32_t flags[4]);
int SND_startoutput();
int SND_stopoutput();
int SND_opendevice();
int SND_closedevice();
int SND_setoutputformat(int channels, std::uint32_t rate);
void SND_render(void* destination, std::int32_t frames);
std::uint32_t SND_detectcpu();
// One iteration of the service thread's work, under the lock.
void SND_servicetick();
void SND_writeahead();

SndDevice& SND_device();
// The hardware samples' key table (null unless a descriptor has 0x10 with
// 0x01) and the two 2048-float transfer blocks of the hardware-stream feed.
struct SndHwKey;
SndHwKey* SND_keytable();
float* SND_transferblock(int i);
SndRenderClock& SND_renderclock();
SndVoiceSlot* SND_voiceslot(int channel);
// Whether the service thread is running (tests: false runs ticks by hand only).
void SND_setservicethread(bool enabled);
bool SND_servicethreadenabled();
