// The building blocks of the synthesized sounds and songs: a fixed noise
// generator, resonant filters, decaying partials and a peak normaliser.
// Only platform math and plain float arithmetic, so two builds write the
// same samples.
#pragma once

#include <cstdint>
#include <vector>

namespace sndc {

// White noise in [-1, 1) from a linear congruential generator.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
    float Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return float(std::int32_t(state_ >> 8) - (1 << 23)) / float(1 << 23);
    }

private:
    std::uint32_t state_;
};

// A two-pole band-pass whose peak gain is 1 at hz; q sets its width
// (bandwidth = hz / q).
class BandPass {
public:
    BandPass(float hz, float q, int rate);
    float Step(float x);

private:
    float b0_, a1_, a2_;
    float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// A one-pole low-pass (cutoff hz) and its complement, the high-pass.
class OnePole {
public:
    OnePole(float hz, int rate);
    float Low(float x);
    float High(float x) { return x - Low(x); }

private:
    float k_;
    float y_ = 0;
};

// A sine partial from a phase that wraps, so long notes stay accurate.
class Partial {
public:
    Partial(float hz, int rate);
    float Step();
    void SetHz(float hz, int rate);

private:
    float phase_ = 0, step_;
};

// The per-sample factor of a level that falls by e every 1/perSecond s.
float DecayFactor(float perSecond, int rate);

// Scales the samples so the largest magnitude is `peak` (of 32767) and
// rounds them to 16 bits; all-zero input stays silent.
std::vector<std::int16_t> Normalised(const std::vector<float>& x, float peak);
// The factor that brings x's largest magnitude to `peak` (0 for silence).
float PeakScale(const std::vector<float>& x, float peak);
// The samples times `scale`, rounded to 16 bits within full scale.
std::vector<std::int16_t> Scaled(const std::vector<float>& x, float scale);

} // namespace sndc
