// Software voices: the mixer column of the voice operations. A channel's
// sound plays as one mixer voice per sample channel (the voice of a channel
// has the channel's index); these records keep each one's pan gains,
// speaker levels and layout placement.
#pragma once

#include "lib/sound/chan.h"
#include "lib/sound/mix.h"

struct SndSwVoice {
    float pan[MIX_MAXSPEAKERS];   // pan-law gains
    float level[MIX_MAXSPEAKERS]; // speaker levels, 1 by default
    float rate_scale;             // sample rate x 16 / output rate
    std::int16_t channel;
    std::uint8_t subs;
};

bool SWVOICE_createtable(int count);
void SWVOICE_freetable();
SndSwVoice* SWVOICE_record(int channel);

// Builds the voice of the channel's sound (one mixer voice per sample channel)
// and installs the software operations in its slot.
int SWVOICE_create(int channel, const SndVoiceSource& source);
int SWVOICE_start(int channel);
// Recomputes every sub-voice's target gains from the volume, mix level, pan
// gains and speaker levels.
void SWVOICE_updategains(int channel);
// Sets the speaker levels of every sub-voice of a software channel's sound
// from 6 bytes per sub-voice (0..127; more clamps); -7 for a hardware
// channel, -8 for a channel that is not playing.
int MIX_setspeakerlevels(int channel, const std::uint8_t* levels);
// The resampler ratio of every sub-voice of a software channel's sound: the
// pitch ratio (4.12) times the voice's rate scale, in 16.16.
int SWVOICE_setpitch(int channel, std::int32_t ratio);
// Per-voice filters of a software channel's sound: a one-pole low-pass (off
// at 0, 0xFFFF or half the output rate and above) and a 9-tap high-pass (off
// at 0 Hz). Setting again retunes the node in place.
int SWVOICE_setlowpass(int channel, int hz);
int SWVOICE_sethighpass(int channel, int hz);
