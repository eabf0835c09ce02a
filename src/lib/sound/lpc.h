// The linear-predictive speech codec: 432-sample frames of four 108-sample
// subframes (adaptive codebook plus a pulse excitation), shaped by a
// 12th-order lattice given as reflection coefficients.
#pragma once

#include <cstdint>

constexpr int LPC_FRAME = 432;
constexpr int LPC_SUBFRAME = 108;
constexpr int LPC_CODEBOOK = 324;

struct LPCDecoder {
    const std::uint8_t* base; // the block being read (re-resolved by the owner)
    std::uint32_t bytes;
    std::uint32_t pos; // next byte to load into the bit buffer
    std::uint32_t buffer;
    std::int32_t bits;
    std::uint8_t reduced;
    std::uint8_t header;
    std::uint8_t aligned;
    std::uint8_t raw_pending;
    std::uint8_t active;
    std::int32_t threshold;
    float gains[64];
    float rc[12];
    float memory[12];
    float history[LPC_CODEBOOK + LPC_FRAME];
    std::int32_t left;  // samples left in the current frame
    std::int32_t total; // samples left in the block
};

// Starts a block of `samples` samples; reads the header when the header flag
// is set. -1 when data is missing or a block is still active.
int LPC_begin(LPCDecoder* state, const std::uint8_t* data, std::uint32_t bytes, int samples);
int LPC_read(LPCDecoder* state, float* destination, int n);
void LPC_setmode(LPCDecoder* state, int aligned);
// Points the reader at the block's current address (the same bytes).
void LPC_rebase(LPCDecoder* state, const std::uint8_t* data);
// Reflection coefficients to the predictor a[0..11].
void LPC_predictor(const float* rc, float* a);
