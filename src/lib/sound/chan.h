// Channels: the unit of playback, one per sample channel of a playing sound.
// The table is sized at start; a handle names a leader (with its
// sub-channels) or a group of notes. This file owns the record, allocation
// and stealing, handles and groups, the per-tick update (fades, envelopes,
// modulation), volume and pitch, the per-handle setters, and the start,
// release and stop of a channel's voice.
#pragma once

#include "lib/sound/snd.h"

#include <cstdint>

struct SndChannel {
    std::int32_t handle;      // -1 on the non-leading channels of a sound
    std::int16_t sub[6];      // the leader's own index, then its other channels
    std::int16_t program;     //
    std::int16_t bank;        // bank slot, -1 for streams
    std::int32_t frames;      // frame count of the sample
    std::int32_t loop_start;  // -1 none
    std::uint16_t pan;        // 65536 = full circle
    std::int16_t elevation;   // -0x4000..0x3FFF
    std::uint16_t rate;       // Hz
    std::uint8_t codec;       //
    std::uint8_t channels;    // audio channels of the sound
    std::uint16_t flags;      // the matched output-mode descriptor flags
    std::uint8_t group;       // 0 none
    std::uint8_t master;      // the channel whose handle was returned for the group
    std::int16_t leader;      // -1 on a leader
    std::uint8_t priority;    //
    std::uint8_t volume;      // volume byte, 0..127
    std::uint32_t stamp;      // control tick of the last allocation or free
    std::int32_t fade_step;   // 16.16
    std::int32_t fade_target; // 16.16
    std::int32_t level;       // 16.16, 0..127 in the high half
    std::int32_t env_step;    // 16.16
    std::int32_t env_value;   // 16.16, 0..127 in the high half
    std::int32_t env_length;  // control ticks; the largest int holds
    float computed;           // computed volume 0..1
    std::uint16_t region_pan; // added to the caller's pan angle
    std::int16_t angle[6];    // per sample channel
    std::uint8_t env_count;
    std::uint8_t env_segment;
    std::uint8_t env_byte;
    std::uint8_t mix;         // mix level 0..127
    std::uint8_t region_send; //
    std::uint8_t send;        // effect send byte (slot 0)
    std::uint16_t computed_send;
    std::uint8_t mod; // modulation byte, 64 = centre
    std::uint8_t mod1_length;
    std::uint8_t mod2_length;
    std::uint8_t mod1_phase;
    std::uint8_t mod2_phase;
    std::uint8_t state;         // 0 free, 1 playing, 2 finished but reserved as a group's master
    std::uint16_t stretch;      // 4.12
    SndRef envelope;            // pairs {i32 duration, i32 target}; negative duration holds
    SndRef volume_curve;        // 128 bytes, null = none
    SndRef mod_curve;           // 128 signed bytes, null = none
    SndRef mod1;                // bytes 0..127 scaling the volume
    SndRef mod2;                // bytes centred on 64 bending the pitch
    std::int16_t depth2;        // cents at full swing of the second table
    std::int16_t depth1;        // cents for 64 steps of the modulation byte
    std::int16_t base_pitch;    // cents
    std::uint16_t cached;       // 4.12, 0 = recompute
    std::uint16_t pitch_factor; // 4.12
    std::uint16_t ratio;        // final pitch ratio, 4.12
};
static_assert(sizeof(SndChannel) == 140);

// Flags of the matched output mode.
constexpr std::uint16_t SNDCH_HELD = 0x01;
constexpr std::uint16_t SNDCH_STREAMED = 0x02;
constexpr std::uint16_t SNDCH_SOFTWARE = 0x04;
constexpr std::uint16_t SNDCH_HARDWARE = 0x10;

// Allocates the table in the library block (null when there is no room).
SndChannel* CHAN_createtable(int count);
void CHAN_freetable();
SndChannel* CHAN_table();
int CHAN_count();

// What a voice plays, per sample channel: data and loop-body references with
// their byte lengths, as resolved from the bank (or a stream's blocks).
struct SndVoiceSource {
    SndRef data[6];
    std::uint32_t bytes[6];
    SndRef aux[6];
    std::uint32_t aux_bytes[6];
    std::int32_t loop_end;  // <= 0 no loop
    std::int32_t parameter; // decoder parameter
    SndRef stretch_table;
    std::int32_t stretch_bytes;
    std::int32_t stream;   // stream player of a streamed voice, -1 none
    std::int16_t lowpass;  // Hz
    std::int16_t highpass; // Hz
    SndRef region;         // the region's tag list (key of its hardware sample)
};

// Allocation: the leading index of count channels in [first, end) at
// priority, with the new handle in *handle; -9 when not enough can be had.
int CHAN_alloc(int count, int priority, std::int32_t* handle, int first, int end);
void CHAN_free(int index);
// Channel index of a live handle, or -8.
int CHAN_validate(std::int32_t handle);
// Walks the handle's group: *iterator starts at -1; false after the last.
bool CHAN_next(int index, int* iterator);
int CHAN_isfree(std::int32_t handle);
int CHAN_newgroup();
int CHAN_getposition(int index);
int CHAN_stopall();
int CHAN_leader(int index);
int CHAN_subindex(int index);

// Per-handle setters: the channel index or a negative code.
int CHAN_setlevel(std::int32_t handle, int level);
int CHAN_setpan(std::int32_t handle, int pan, int elevation);
int CHAN_setstretch(std::int32_t handle, int stretch);
int CHAN_setsend(std::int32_t handle, int slot, int send);
int CHAN_setlowpass(std::int32_t handle, int hz);
int CHAN_sethighpass(std::int32_t handle, int hz);
int CHAN_setmix(std::int32_t handle, int volume);

int SND_stopsound(std::int32_t sound);
int SND_fadesound(std::int32_t sound, int ticks, int volume);
int SND_setsoundpitch(std::int32_t sound, int factor);

// Per-channel operations of the setters.
void SND_channelvolume(int channel);
void SND_applyvolume(int channel);
void SND_channelpitch(int channel);
void SND_applypitch(int channel);
void SND_applypan(int channel);
void SND_applystretch(int channel);
void SND_channelsend(int channel, int slot);
void SND_applysend(int channel, int slot);
void SND_applylowpass(int channel, int hz);
void SND_applyhighpass(int channel, int hz);
void SND_mixlevelchanged(int channel);

int SND_startvoice(int channel, const SndVoiceSource& source);
void SND_releasevoice(int channel);
// Every 10-ms control tick, for every active channel with a valid sound.
void SND_channeltick();
// The mixer's report that software voice `voice` has ended.
void CHAN_voicefinished(int voice);

// Cents to a 4.12 ratio.
int SND_centstoratio(int cents);
// A random value in [-range, range) (range clamped to 0..65536).
int SND_randomoffset(int range);
// The quarter-wave sine of a 10-bit angle (1024 = full circle), scaled to +-65535.
int SND_sine(int angle);
// Hardware attenuation (hundredths of a dB) of a computed volume.
int SND_attenuation(float volume);
