// The resampler node: converts a voice to the output rate and applies its
// pitch, with linear or four-point cubic interpolation.
#pragma once

#include "lib/sound/sndchain.h"

#include <cstdint>

constexpr std::uint32_t RESAMPLE_UNITY = 0x10000;    // 16.16
constexpr std::uint32_t RESAMPLE_MAXRATIO = 0x40000; // 4.0

struct SndResampler {
    SndChainNode head;
    std::uint32_t ratio;    // 16.16 input samples per output sample
    std::uint32_t position; // integer part within the block, 16-bit fraction
    std::uint8_t kernel;    // bit 0 cubic, bit 1 SSE
    std::int16_t primed;
    std::int16_t history_offset; // 1 for the cubic kernel, 0 for linear
    float history[4];            // the last four input samples
};

// The quality from the configuration; 50 or more makes later resamplers cubic.
void RESAMPLE_setquality(int quality);
int RESAMPLE_quality();
void RESAMPLE_init(SndResampler* node, std::uint32_t mask, bool cubic);
void RESAMPLE_setratio(SndResampler* node, std::uint32_t ratio);
int RESAMPLE_process(SndChainNode* node, int n, float* work, float* out, int flag);
// A node in the library block with the configured quality (null when there is no room).
SndResampler* RESAMPLE_create(std::uint32_t mask);

// The kernels over a block: in[idx] is x0; frac is the 32-bit fraction.
struct SndInterp {
    const float* in;
    std::int32_t idx;
    std::uint32_t frac;
    std::int32_t istep;
    std::uint32_t fstep;
};
void RESAMPLE_linear_plain(SndInterp& s, float* out, int n);
void RESAMPLE_cubic_plain(SndInterp& s, float* out, int n);
void RESAMPLE_linear_sse(SndInterp& s, float* out, int n);
void RESAMPLE_cubic_sse(SndInterp& s, float* out, int n);
