/*
 * Computes coefficients for one-pole, nine-tap FIR and gain units and supplies the callbacks that
 * run them. The set-up functions work on a node the caller already owns, while the two chain
 * functions create, retune or remove a filter inside a chain. When processed, a unit pulls its
 * upstream samples into work and writes the result to out, keeping its history in the node between
 * blocks.
 */
#include "lib/sound/fxunit.h"

#include "lib/sound/sndheap.h"

#include <algorithm>
#include <cmath>

namespace {

// Removes a chain's filter node (ref names it).
void dropFilter(SndRef* head, SndRef* ref) {
    // Unlinked before it is freed, so the chain does not keep a reference to released memory.
    if (auto* node = SNDHEAP_get<SndChainNode>(*ref)) {
        SNDCHAIN_remove(head, node);
        SNDHEAP_free(node);
    }
    *ref = SNDREF_NULL;
}

// The filter node named by ref, made (and marked fresh) when missing.
template <class Unit> Unit* filterNode(SndRef* ref, std::uint16_t key, bool* fresh) {
    *fresh = false;
    // An existing unit comes back untouched, so retuning keeps its history and the sound runs on
    // without a restart.
    if (auto* u = SNDHEAP_get<Unit>(*ref))
        return u;
    auto* u = static_cast<Unit*>(SNDHEAP_alloc(sizeof(Unit)));
    if (!u)
        return nullptr;
    *u = Unit{};
    u->node.order = key;
    *ref = SNDHEAP_ref(u);
    *fresh = true;
    return u;
}

constexpr double kPi = 3.14159265358979323846;

double reduce(double x) {
    // Brings the angle into 0 to 2 pi, where the 39 series steps of FX_sin and FX_cos are ample;
    // fmod keeps the sign, so -pi/2 needs a turn added and becomes 3 pi/2.
    const double turn = 2.0 * kPi;
    x = std::fmod(x, turn);
    return x < 0 ? x + turn : x;
}

int onePoleProcess(SndChainNode* node, int n, float* work, float* out, int) {
    auto* u = reinterpret_cast<SndOnePoleUnit*>(node);
    const int got = SNDCHAIN_pull(node, n, work, out);
    if (got <= 0)
        return got;
    float y = u->y;
    for (int k = 0; k < got; ++k) {
        y = u->feedback * y + u->input * work[k] + 1e-20f;
        out[k] = y;
    }
    u->y = y;
    return got;
}

int firProcess(SndChainNode* node, int n, float* work, float* out, int) {
    auto* u = reinterpret_cast<SndFirUnit*>(node);
    const int got = SNDCHAIN_pull(node, n, work, out);
    if (got <= 0)
        return got;
    // x[m] for m in -8..got-1, the negative ones from the history.
    auto x = [&](int m) { return m < 0 ? u->history[8 + m] : work[m]; };
    for (int k = 0; k < got; ++k) {
        // Centred four samples back so that no future input is needed, which delays the output by
        // four samples. For k = 0 the taps span the eight history samples and work[0].
        const int c = k - 4;
        float y = u->h[0] * x(c);
        for (int t = 1; t <= 4; ++t)
            y += u->h[t] * (x(c - t) + x(c + t));
        out[k] = y;
    }
    // Collected separately because a block shorter than 8 still reads the old history: with got =
    // 3, five old samples move down and three new ones follow.
    float keep[8];
    for (int m = 0; m < 8; ++m)
        keep[m] = x(got - 8 + m);
    std::copy(keep, keep + 8, u->history);
    return got;
}

int gainProcess(SndChainNode* node, int n, float* work, float* out, int) {
    const float g = reinterpret_cast<SndGainUnit*>(node)->gain;
    const int got = SNDCHAIN_pull(node, n, work, out);
    for (int k = 0; k < got; ++k)
        out[k] = g * work[k];
    return got;
}

} // namespace

double FX_sin(double x) {
    x = reduce(x);
    double term = x, sum = x;
    for (int i = 1; i < 40; ++i) {
        term *= -x * x / double((2 * i) * (2 * i + 1));
        sum += term;
    }
    return sum;
}

double FX_cos(double x) {
    x = reduce(x);
    double term = 1.0, sum = 1.0;
    for (int i = 1; i < 40; ++i) {
        term *= -x * x / double((2 * i - 1) * (2 * i));
        sum += term;
    }
    return sum;
}

void FXUNIT_onepole(SndOnePoleUnit* u, int cutoff, int gain, std::uint32_t rate) {
    u->node.process = onePoleProcess;
    // Cutoff as a fraction of half the rate. For 6000 Hz at 48000 and gain 256, c is 0.25,
    // feedback 0.75 and input 0.25, so a constant signal passes at its own level.
    const double c = rate ? std::clamp(2.0 * cutoff / rate, 0.0, 1.0) : 1.0;
    const double g = gain / 256.0;
    u->feedback = float(g * (1.0 - c));
    u->input = float(g * c);
}

void FXUNIT_fir(SndFirUnit* u, SndFirKind kind, int hz, int hz2, std::uint32_t rate) {
    u->node.process = firProcess;
    const double r = rate ? double(rate) : 1.0;
    double h[5];
    double f = std::clamp(2.0 * hz / r, 0.0, 1.0);
    if (kind != FIR_LOWPASS)
        f = std::min(f, 0.8);
    double centre = 0.0; // normalised frequency where the gain is made 1
    if (kind == FIR_BANDPASS) {
        const double f2 = std::clamp(2.0 * hz2 / r, f, 1.0);
        // Difference of two low-passes, with the sines combined into a product.
        h[0] = f2 - f;
        for (int k = 1; k <= 4; ++k)
            h[k] =
                2.0 * FX_cos(k * kPi * (f + f2) / 2) * FX_sin(k * kPi * (f2 - f) / 2) / (k * kPi);
        centre = (f + f2) / 2;
    } else {
        h[0] = f;
        for (int k = 1; k <= 4; ++k)
            h[k] = FX_sin(k * kPi * f) / (k * kPi);
        if (kind == FIR_HIGHPASS) {
            // A unit impulse minus the low-pass leaves the high part, whose gain is then measured
            // at half the rate.
            for (double& t : h)
                t = -t;
            h[0] += 1.0;
            centre = 1.0;
        }
    }
    // Hamming window, from 1 at the middle tap down to 0.08 at the outer ones.
    for (int k = 0; k <= 4; ++k)
        h[k] *= 0.54 - 0.46 * FX_cos((4 - k) * kPi / 4);
    // Response of the symmetric filter at centre; dividing by it makes the gain there 1, unless it
    // is almost zero.
    double gain = h[0];
    for (int k = 1; k <= 4; ++k)
        gain += 2.0 * h[k] * FX_cos(k * kPi * centre);
    gain = std::fabs(gain);
    for (int k = 0; k <= 4; ++k)
        u->h[k] = float(gain > 1e-9 ? h[k] / gain : h[k]);
}

void FXUNIT_gain(SndGainUnit* u, int gain) {
    u->node.process = gainProcess;
    u->gain = float(gain) / 256.0f;
}

int FXUNIT_chainlowpass(SndRef* head, SndRef* node, int hz, std::uint32_t rate) {
    // A cutoff at or above half the rate, such as 24000 at 48000, removes the filter.
    if (hz <= 0 || hz >= 0xFFFF || std::uint32_t(hz) * 2 >= rate) {
        dropFilter(head, node);
        return SND_OK;
    }
    bool fresh = false;
    auto* u = filterNode<SndOnePoleUnit>(node, SNDKEY_LOWPASS, &fresh);
    if (!u)
        return SND_ERR_NOSLOT;
    FXUNIT_onepole(u, hz, 256, rate);
    // Only a new node is linked in; an existing one is already in the chain.
    if (fresh)
        SNDCHAIN_insert(head, &u->node);
    return SND_OK;
}

int FXUNIT_chainhighpass(SndRef* head, SndRef* node, int hz, std::uint32_t rate) {
    // There is no upper limit here because FXUNIT_fir caps the cutoff at 0.8 of half the rate.
    if (hz <= 0) {
        dropFilter(head, node);
        return SND_OK;
    }
    bool fresh = false;
    auto* u = filterNode<SndFirUnit>(node, SNDKEY_HIGHPASS, &fresh);
    if (!u)
        return SND_ERR_NOSLOT;
    FXUNIT_fir(u, FIR_HIGHPASS, hz, 0, rate);
    if (fresh)
        SNDCHAIN_insert(head, &u->node);
    return SND_OK;
}
