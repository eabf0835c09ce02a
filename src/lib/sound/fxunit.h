// Float processing units shared by the voice filters and the effect graph:
// a one-pole low-pass, 9-tap FIR low-, high- and band-pass filters and a
// gain. Filter design uses series for sine and cosine so that coefficients
// are the same on every machine.
#pragma once

#include "lib/sound/sndchain.h"

#include <cstdint>

// sin and cos by their Taylor series after reducing the angle below 2 pi.
double FX_sin(double x);
double FX_cos(double x);

struct SndOnePoleUnit {
    SndChainNode node;
    float y;
    float feedback; // g (1 - c)
    float input;    // g c
};
// c = 2 cutoff / rate, g = gain / 256.
void FXUNIT_onepole(SndOnePoleUnit* u, int cutoff, int gain, std::uint32_t rate);

enum SndFirKind { FIR_LOWPASS = 2, FIR_HIGHPASS = 3, FIR_BANDPASS = 4 };
struct SndFirUnit {
    SndChainNode node;
    float h[5];       // centre tap, then taps 1..4 away from it
    float history[8]; // the last 8 inputs, oldest first
};
// Designs the taps; hz2 is the band-pass's upper edge.
void FXUNIT_fir(SndFirUnit* u, SndFirKind kind, int hz, int hz2, std::uint32_t rate);

// A chain's filter nodes (*node names the one in use): hz off removes it,
// otherwise it is made and inserted at its order key, or retuned in place.
// The low-pass is off at 0, 0xFFFF or half the rate and above; the high-pass
// at 0. 0, or -9 when the block is full.
int FXUNIT_chainlowpass(SndRef* head, SndRef* node, int hz, std::uint32_t rate);
int FXUNIT_chainhighpass(SndRef* head, SndRef* node, int hz, std::uint32_t rate);

struct SndGainUnit {
    SndChainNode node;
    float gain;
};
void FXUNIT_gain(SndGainUnit* u, int gain);
