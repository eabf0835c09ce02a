// The power of one frequency in a signal (Goertzel), for tests that listen
// for a synthesized sound's signature frequency.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

inline double PowerAt(const float* x, std::size_t n, int rate, double hz) {
    if (n == 0)
        return 0;
    const double w = 2.0 * 3.14159265358979 * hz / rate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / double(n);
}

inline double PowerAt(const std::vector<float>& x, int rate, double hz) {
    return PowerAt(x.data(), x.size(), rate, hz);
}

// The strongest power within `spread` (a fraction) of hz, in steps of a
// quarter of the window's resolution: a sound tuned a little off still counts.
inline double BandPower(const std::vector<float>& x, int rate, double hz, double spread) {
    const double step = x.empty() ? 1.0 : double(rate) / double(x.size()) / 4.0;
    double best = 0;
    for (double f = hz * (1.0 - spread); f <= hz * (1.0 + spread); f += step) {
        const double p = PowerAt(x, rate, f);
        best = p > best ? p : best;
    }
    return best;
}

// Interleaved 16-bit frames summed to one channel.
inline std::vector<float> Mono(const std::vector<std::int16_t>& pcm, int channels) {
    std::vector<float> mono;
    channels = channels > 0 ? channels : 1;
    mono.reserve(pcm.size() / std::size_t(channels));
    for (std::size_t i = 0; i + std::size_t(channels) <= pcm.size(); i += std::size_t(channels)) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += pcm[i + std::size_t(c)];
        mono.push_back(sum);
    }
    return mono;
}

} // namespace testsupport
