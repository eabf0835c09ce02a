// The software mixer: voices pull float samples through their processing
// chains into one buffer per speaker and an effect-send buffer, in blocks of
// at most 256 frames; gain changes ramp over 16 frames and a stopped voice
// fades its last sample over 16; each speaker's output stage makes 16-bit
// samples that are interleaved in the layout's speaker order.
#pragma once

#include "lib/sound/decode.h"
#include "lib/sound/mixkernel.h"
#include "lib/sound/sndchain.h"

#include <cstdint>

constexpr int MIX_BLOCK = 256;
constexpr int MIX_WORK = 2048;
constexpr int MIX_MAXSPEAKERS = 6;
constexpr int MIX_RAMP = 16;

struct SndMixVoice {
    std::uint8_t state; // 0 free, 1 prepared, 2 playing
    std::uint8_t gains_changed;
    float gain[MIX_MAXSPEAKERS];
    float target[MIX_MAXSPEAKERS];
    float send;
    float send_target;
    float last;             // the last sample the voice produced
    SndRef chain;           // the node the mixer pulls from
    SndPositionFn position; // the source's play position, from its decoder
    SndRef source;
    SndRef stretch;
    SndRef resampler;
    SndRef lowpass;
    SndRef highpass;
};

// A one-pole low-pass: y += coefficient x (x - y).
struct SndOnePole {
    SndChainNode head;
    float coefficient;
    float y;
};

using SndVoiceFinishedFn = void (*)(int voice);

struct SndMixer {
    std::uint32_t rate;
    int voices;
    int channels; // output speakers, at most 6
    int interleave;
    SndVoiceFinishedFn finished;
    float* work[2];
    float* mix[MIX_MAXSPEAKERS];
    float declick[MIX_MAXSPEAKERS];
    SndOnePole* filter[MIX_MAXSPEAKERS];
    float* send;
    float send_declick;
    std::uint8_t effects_on;
    std::uint32_t effect_idle;
    std::int16_t* planar;
    std::uint32_t stride; // bytes between pieces of a plane
    SndAccumulateFn accumulate;
    SndConvertFn convert;
    std::uint32_t mask;
    SndMixVoice* voice;
};

bool MIX_init(std::uint32_t rate, int voices, int channels, int interleave,
              SndVoiceFinishedFn finished);
void MIX_free();
const SndMixer& MIX_state();
// Renders n interleaved 16-bit frames (or one plane without interleaving).
void MIX_render(void* destination, int frames);
void MIX_mixblock(std::int16_t* const* planes, int frames);
// While silent (the device says nothing plays or records its output), the
// mixer moves every voice on as it would but makes no sample and writes
// nothing to the destination.
void MIX_setsilent(bool silent);
bool MIX_silent();

SndMixVoice* MIX_voice(int voice);
// Prepares a voice: its stretch node when a table is given (a SndRef of its
// bytes); the source node comes from the decoder of the codec, when there is
// one and a decoder set-up is given (mode by frame count and loop end).
int MIX_setupvoice(int voice, int codec, SndRef stretch_table, std::int32_t table_bytes,
                   std::int32_t stream, int sub, const SndDecoderSetup* setup = nullptr);
// The source and stretch nodes of a voice, inserted into the chain at head
// (the stretch at stretch_key); on -9 what was made stays in the chain.
struct SndSourceNodes {
    SndRef source;
    SndRef stretch;
    SndPositionFn position;
};
int MIX_buildsource(SndRef* head, int codec, SndRef stretch_table, std::int32_t table_bytes,
                    std::int32_t stream, int sub, const SndDecoderSetup* setup,
                    std::uint16_t stretch_key, SndSourceNodes* out);
// The voice's source position, or -1 without a source.
int MIX_position(int voice);
// A caller-defined processing node: its size, initialiser and chain place.
struct SndNodeDesc {
    std::uint32_t size; // bytes, at least sizeof(SndChainNode)
    void (*init)(SndChainNode* node, std::uint32_t user, int sub);
    std::uint32_t user;
    std::uint16_t order;
    SndProcessFn process;
    SndCleanupFn cleanup;
};
// Adds one node to every sub-voice of a software channel; -7 for a channel
// played by hardware, -8 for no such channel, -9 when the block is full.
int MIX_addnode(int channel, const SndNodeDesc* desc);
// Inserts a node into a voice's chain by its order key (sources, custom nodes).
int MIX_insertnode(int voice, SndChainNode* node);
void MIX_startvoice(int voice);
void MIX_stopvoice(int voice);
void MIX_setgain(int voice, int speaker, float gain);
void MIX_setsend(int voice, float gain);
// The voice's resampler ratio (16.16), the node made on first use.
int MIX_setratio(int voice, std::uint32_t ratio);
// The voice's stretch factor (4.12), only with a stretch node.
void MIX_setstretch(int voice, std::int32_t value);
// The effect hook: run once per mixer block after the voices, with the block's
// frame count; installing one turns the send buffer on, null turns it off.
using SndEffectHookFn = void (*)(int frames);
void MIX_seteffecthook(SndEffectHookFn hook);
// Blocks since a voice last sent into the send buffer (the hook counts them).
std::uint32_t& MIX_effectidle();
// Per-speaker one-pole low-pass on the output; a ratio of 1 or more removes it.
void MIX_setoutputlowpass(float ratio);
