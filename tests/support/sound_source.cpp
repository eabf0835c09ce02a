/*
 * Makes known signals as chain nodes. The public functions allocate a source in the sound heap and
 * install produce as its process callback; produce then fills each request from value() at a
 * running position.
 */
#include "support/sound_source.h"

#include "lib/sound/sndheap.h"

#include <algorithm>
#include <cmath>

namespace {

int produce(SndChainNode* node, int n, float*, float* out, int) {
    // The cast needs head to stay the first member, so that node and source share one address.
    auto* s = reinterpret_cast<TestSoundSource*>(node);
    ++s->requests;
    s->largest_request = std::max(s->largest_request, n);
    // The end is reported on the call after the last sample: a length of 100 asked for 64 at a
    // time gives 64, 36, then -1. A negative length never ends.
    if (s->length >= 0 && s->position >= s->length)
        return -1;
    int count = n;
    if (s->length >= 0)
        count = std::min(n, s->length - s->position);
    for (int k = 0; k < count; ++k)
        out[k] = s->value(s->position + k);
    s->position += count;
    return count;
}

TestSoundSource* make(std::int32_t kind, float a, float b, std::int32_t wrap, std::int32_t length) {
    auto* s = static_cast<TestSoundSource*>(SNDHEAP_alloc(sizeof(TestSoundSource)));
    if (!s)
        return nullptr;
    s->head.process = produce;
    s->head.order = SNDKEY_SOURCE;
    s->kind = kind;
    s->a = a;
    s->b = b;
    s->wrap = wrap;
    s->length = length;
    return s;
}

} // namespace

float TestSoundSource::value(std::int32_t i) const {
    switch (kind) {
    case 0:
        // With start 0, step 1 and wrap 4 the values run 0, 1, 2, 3, 0.
        return a + b * float(wrap > 0 ? i % wrap : i);
    case 1:
        return a * float(std::sin(2.0 * 3.14159265358979323846 * double(i) / double(b)));
    default:
        return a;
    }
}

TestSoundSource* test_source_ramp(float start, float step, std::int32_t wrap, std::int32_t length) {
    return make(0, start, step, wrap, length);
}

TestSoundSource* test_source_sine(float amplitude, float period, std::int32_t length) {
    return make(1, amplitude, period, 0, length);
}

TestSoundSource* test_source_constant(float value, std::int32_t length) {
    return make(2, value, 0.0f, 0, length);
}
