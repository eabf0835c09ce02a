// Hardware voices and the EAX listener: sounds played by the device's own 3D
// buffers instead of the mixer, when the device offers them and the output
// configuration has a hardware descriptor (0x10). Two kinds:
// - samples held whole (0x01): at bank load every mono region is decoded once
//   into a static 16-bit buffer (a hardware sample, keyed by the region), and
//   each voice that plays it gets a duplicate of that buffer;
// - streamed voices (0x02): a 16384-sample ring per voice that the service
//   thread fills from the voice's chain (decoder, time-stretch, filters and
//   the 16-bit output stage here).
// The pan angle becomes a 3D direction at unit distance; the reverb is the
// listener's EAX environment with a reverb mix per buffer. The SDL device
// offers neither, so on it this path stays dormant.
#pragma once

#include "lib/sound/chan.h"
#include "lib/sound/decode.h"
#include "lib/sound/sndchain.h"

#include <cstdint>

namespace sys::sound {
class Buffer;
class PropertySet;
} // namespace sys::sound

struct SndRegion;

constexpr int SND_HWKEYS = 256;
constexpr int SND_HWSAMPLES = 255;          // slots 1..255; 0 names none
constexpr std::uint32_t SND_HWRING = 16384; // samples in a streamed voice's ring

// Key table entry: the region's reference (its bank segment and offset, 0 =
// free) and the hardware sample made for it.
struct SndHwKey {
    std::uint32_t key;
    std::uint32_t slot;
};
static_assert(sizeof(SndHwKey) == 8);

struct SndHwSample {
    SndRef data; // the encoded sample in its bank, 0 = slot free
    std::uint32_t bytes;
    SndRef aux; // the loop body
    std::uint32_t aux_bytes;
    sys::sound::Buffer* buffer; // the static buffer
    std::uint32_t frames;
    std::uint32_t loop_start;
    std::int32_t loop_end; // <= 0 no loop
    std::uint32_t parameter;
    std::uint16_t rate;  // Hz
    std::uint8_t codec;  //
    std::uint8_t format; // 8: 16-bit PCM
};

struct SndHwVoice {
    SndChainNode head; // streamed voices: upstream is the chain the service thread pulls
    float pitch_scale; // the sample's rate / 4096
    std::uint32_t streamed;
    std::uint32_t loops;     // samples held whole
    std::uint32_t frequency; // Hz, as last set
    std::uint32_t lead;      // ms
    std::uint32_t lead_frames;
    std::uint32_t write; // samples into the ring, wrapping at 16384
    std::int32_t tail;   // -1 until the source ends, then samples still to play
    sys::sound::Buffer* buffer;
    sys::sound::PropertySet* properties; // null without EAX
    std::int16_t channel;
    std::uint16_t rate; // the source's nominal rate (filter design)
    SndRef source;
    SndPositionFn position;
    SndRef stretch;
    SndRef lowpass;
    SndRef highpass;
};

// --- bank side ----------------------------------------------------------------
// Makes the hardware samples a one-channel region may use (descriptors with
// 0x01); key is the region's reference, data_base its bank's data. 8.
int SND_loadhwsamples(const SndRegion* region, SndRef key, SndRef data_base);
// Frees the sample of a region; 0.
int SND_unloadhwsample(SndRef key);
// Slot 1..255, or 0 (device closed, table full, or the buffer failed).
int SND_createhwsample(int codec, int rate, int frames, int loop_start, int loop_end, int parameter,
                       SndRef data, std::uint32_t bytes, SndRef aux, std::uint32_t aux_bytes);
int SND_fillhwsample(int slot);
int SND_freehwsample(int slot);
const SndHwSample* SND_hwsample(int slot);
// Decodes a whole sample (the loop part when it loops) into 16-bit samples
// at destination, which holds `length` of them; codecs 4, 8, 9, 10 and 22.
int SND_decodesample(SndRef data, std::uint32_t bytes, SndRef aux, std::uint32_t aux_bytes,
                     int codec, int loop_start, int loop_end, int parameter, int frames,
                     std::int16_t* destination, std::uint32_t length, int format);
// Key table: the entry index, or -9 (full, or no such key).
int SND_allockey(SndRef key);
int SND_freekey(SndRef key);
int SND_findkey(SndRef key);

// --- voices -------------------------------------------------------------------
// Builds the voice of a hardware channel (held sample or streamed chain) and
// installs its operations; 0 or -9.
int HWVOICE_setup(int channel, const SndVoiceSource& source);
// Starts it: 0 or -1 (the voice is then released).
int HWVOICE_start(int channel);
// The buffer's volume in hundredths of a dB.
void HWVOICE_setvolume(int channel, int attenuation);
SndHwVoice* HWVOICE_record(int channel);

// --- service thread -------------------------------------------------------------
void SND_pollhwvoices();
void SND_feedhwstreams();

// --- listener -------------------------------------------------------------------
// Opens the EAX listener; 1 when EAX is there and wanted (flag), else 0.
int SND_openlistener(int flag);
void SND_closelistener();
// Stores the environment (applied again at the next open); 0, or -1 without
// EAX or when a property cannot be set. Decay and damping -1 leave them.
int SND_setenvironment(int code, int decay, int damping);
// Applies the stored environment.
int SND_applyenvironment();
// Releases every hardware voice and sample (the device is closing).
void SND_releasehardware();
// Forgets the stored environment and the device's rate bounds (library reset).
void SND_resethardware();
