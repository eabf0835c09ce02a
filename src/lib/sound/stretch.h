// The time-stretch node: changes a sound's duration without changing its
// pitch by splicing windows of the source at lags computed offline (the
// region's table: byte 1 half window H, bytes 2..5 big-endian source length,
// then one lag byte per window).
#pragma once

#include "lib/sound/sndchain.h"

#include <cstdint>

constexpr int STRETCH_MAXWINDOW = 510;

struct SndStretch {
    SndChainNode head;
    SndRef table;        // the table's first lag byte
    std::int32_t lags;   // lag bytes left in the table
    std::int32_t stream; // the feeding stream player, -1 for samples in memory
    float stretch;       // output duration / input duration, 0.5..2.0
    float error;         // samples produced minus stretch x samples consumed
    std::int32_t window; // W = 2 H samples
    std::int32_t input_left;
    std::int32_t pending; // input samples held for the next splice
    std::int32_t out_count;
    std::int32_t out_read;
    float held[2 * STRETCH_MAXWINDOW];
    float output[2 * STRETCH_MAXWINDOW];
};

// table is a SndRef to the table header in the library block, bytes its length.
int STRETCH_init(SndStretch* node, SndRef table, std::int32_t bytes, std::int32_t stream);
// Stretch as 4.12 fixed point, clamped to 0.5..2.0.
void STRETCH_setfactor(SndStretch* node, std::int32_t value);
// 0 plain window, L insert L samples, -L remove L samples. *lag points at the
// next lag byte and *left counts the bytes left; both advance.
int STRETCH_decide(int window, float stretch, const std::uint8_t** lag, std::int32_t* left,
                   float* error);
// Input samples needed for n more output samples.
int STRETCH_needed(const SndStretch* node, int n);
int STRETCH_process(SndChainNode* node, int n, float* work, float* out, int flag);
