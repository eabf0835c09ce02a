// A test source for the sound library's processing chains: a node that makes
// a known signal, counts what it was asked for and can end after a length.
#pragma once

#include "lib/sound/sndchain.h"

#include <cstdint>

struct TestSoundSource {
    SndChainNode head;
    std::int32_t kind;     // 0 ramp, 1 sine, 2 constant
    float a, b;            // ramp: start, step; sine: amplitude, period in samples; constant: a
    std::int32_t wrap;     // ramp: values repeat after this many samples (0 never)
    std::int32_t position; // samples produced so far
    std::int32_t length;   // -1 endless
    std::int32_t largest_request;
    std::int32_t requests;

    float value(std::int32_t i) const;
};

// Allocates a source in the library block (null when there is no room).
TestSoundSource* test_source_ramp(float start, float step, std::int32_t wrap, std::int32_t length);
TestSoundSource* test_source_sine(float amplitude, float period, std::int32_t length);
TestSoundSource* test_source_constant(float value, std::int32_t length);
