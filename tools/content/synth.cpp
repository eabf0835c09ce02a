/*
 * Makes sound one float sample at a time and turns finished buffers into 16-bit samples. Filters
 * and partials carry state from call to call, so each voice needs its own object, stepped once per
 * sample in order.
 */
#include "content/synth.h"

#include "lib/platform/math/trig.h"

#include <algorithm>
#include <cmath>

namespace sndc {
namespace {
constexpr float kPi = 3.14159265358979f;
} // namespace

BandPass::BandPass(float hz, float q, int rate) {
    const float w = 2.0f * kPi * hz / float(rate);
    const float alpha = MATH_sin(w) / (2.0f * q);
    const float a0 = 1.0f + alpha;
    b0_ = alpha / a0;
    a1_ = -2.0f * MATH_cos(w) / a0;
    a2_ = (1.0f - alpha) / a0;
}

float BandPass::Step(float x) {
    // The formula has no x1_ term; x1_ is kept because it becomes x2_ on the next step.
    const float y = b0_ * (x - x2_) - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
}

// Capped at 1, where Low returns its input; above 1 each step would overshoot.
OnePole::OnePole(float hz, int rate) : k_(std::min(1.0f, 2.0f * kPi * hz / float(rate))) {}

float OnePole::Low(float x) {
    y_ += k_ * (x - y_);
    return y_;
}

Partial::Partial(float hz, int rate) : step_(2.0f * kPi * hz / float(rate)) {}

void Partial::SetHz(float hz, int rate) {
    step_ = 2.0f * kPi * hz / float(rate);
}

float Partial::Step() {
    const float s = MATH_sin(phase_);
    phase_ += step_;
    // One subtraction is enough while step_ is at most two pi, that is, hz up to rate.
    if (phase_ > kPi)
        phase_ -= 2.0f * kPi;
    return s;
}

float DecayFactor(float perSecond, int rate) {
    // e^-x by its series to the fourth power; x is small per sample.
    const float x = perSecond / float(rate);
    return 1.0f - x + x * x / 2.0f - x * x * x / 6.0f + x * x * x * x / 24.0f;
}

float PeakScale(const std::vector<float>& x, float peak) {
    float most = 0;
    for (float v : x)
        most = std::max(most, std::fabs(v));
    return most > 0 ? peak / most : 0.0f;
}

std::vector<std::int16_t> Scaled(const std::vector<float>& x, float scale) {
    std::vector<std::int16_t> out(x.size(), 0);
    for (std::size_t i = 0; i < x.size(); ++i)
        out[i] = std::int16_t(std::clamp(x[i] * scale, -32767.0f, 32767.0f));
    return out;
}

std::vector<std::int16_t> Normalised(const std::vector<float>& x, float peak) {
    return Scaled(x, PeakScale(x, peak));
}

} // namespace sndc
