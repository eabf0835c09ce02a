/*
 * Runs single filter units outside the mixer: a unit is set up by its FXUNIT function, linked to a
 * source that repeats a fixed signal, and pulled through SNDCHAIN_process. The output is compared
 * with known gains, with the unit's own taps or with the closed form of the recursion. A unit
 * keeps its filter history between pulls, so a measurement that must start clean needs a new unit.
 */
#include "lib/sound/fxunit.h"

#include "lib/sound/sndheap.h"
#include "support/sound_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A source node that plays a fixed signal.
struct Signal {
    SndChainNode node;
    const std::vector<float>* samples;
    int at;
};

int signalProcess(SndChainNode* node, int n, float*, float* out, int) {
    auto* s = reinterpret_cast<Signal*>(node);
    // The position wraps at the end of the signal, so a one-element vector acts as a constant
    // input.
    for (int k = 0; k < n; ++k)
        out[k] = (*s->samples)[std::size_t(s->at++) % s->samples->size()];
    return n;
}

struct FxUnitTest : SoundLibraryTest {
    void SetUp() override {
        SoundLibraryTest::SetUp();
        ASSERT_TRUE(start(1));
    }

    // Runs `frames` of the signal through unit and returns the output.
    std::vector<float> Run(SndChainNode* unit, const std::vector<float>& signal, int frames) {
        auto* src = static_cast<Signal*>(SNDHEAP_alloc(sizeof(Signal)));
        *src = Signal{{}, &signal, 0};
        src->node.process = signalProcess;
        unit->upstream = SNDHEAP_ref(src);
        std::vector<float> out(static_cast<std::size_t>(frames));
        std::vector<float> work(out.size());
        EXPECT_EQ(SNDCHAIN_process(unit, frames, work.data(), out.data()), frames);
        // unit->upstream still refers to the freed source, so the unit must not be pulled again
        // without a new one.
        SNDHEAP_free(src);
        return out;
    }

    // The largest magnitude over the settled part of the output.
    static float Peak(const std::vector<float>& out) {
        float peak = 0.0f;
        // The first 64 samples are skipped so that the filter's start-up, when its history is not
        // yet filled, does not count.
        for (std::size_t k = 64; k < out.size(); ++k)
            peak = std::max(peak, std::fabs(out[k]));
        return peak;
    }
};

std::vector<float> Tone(double cycles_per_sample) {
    std::vector<float> s(4000);
    for (std::size_t k = 0; k < s.size(); ++k)
        s[k] = float(std::cos(2.0 * M_PI * cycles_per_sample * double(k)));
    return s;
}

TEST_F(FxUnitTest, FirUnitsHaveUnitGainInTheirPassBand) {
    const struct {
        SndFirKind kind;
        int hz, hz2;
        double pass, stop; // tone frequencies in cycles per sample
    } cases[] = {
        {FIR_LOWPASS, 3000, 0, 0.0, 0.5},
        {FIR_HIGHPASS, 8000, 0, 0.5, 0.0},
        {FIR_BANDPASS, 6000, 10000, 8000.0 / 44100, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        SndFirUnit unit{};
        FXUNIT_fir(&unit, c.kind, c.hz, c.hz2, 44100);
        // The band-pass tone steps through 441 phases, since 8000 / 44100 is 80 / 441, and so
        // comes within about 3e-5 of its crest, inside the 1e-4 tolerance.
        EXPECT_NEAR(Peak(Run(&unit.node, Tone(c.pass), 1024)), 1.0f, 1e-4);
        SndFirUnit fresh{};
        FXUNIT_fir(&fresh, c.kind, c.hz, c.hz2, 44100);
        EXPECT_LT(Peak(Run(&fresh.node, Tone(c.stop), 1024)), 0.35f);
    }
}

TEST_F(FxUnitTest, FirOutputIsDelayedByFourSamplesAcrossBlocks) {
    // An impulse split over two pulls comes out as the taps, centre at 4.
    SndFirUnit unit{};
    FXUNIT_fir(&unit, FIR_LOWPASS, 5000, 0, 44100);
    std::vector<float> impulse(16, 0.0f);
    impulse[2] = 1.0f;
    auto* src = static_cast<Signal*>(SNDHEAP_alloc(sizeof(Signal)));
    *src = Signal{{}, &impulse, 0};
    src->node.process = signalProcess;
    unit.node.upstream = SNDHEAP_ref(src);
    std::vector<float> out(16), work(16);
    // Outputs 2 to 4 come from the first pull and 5 to 10 from the second, so the later taps are
    // right only if the unit carries the impulse over.
    ASSERT_EQ(SNDCHAIN_process(&unit.node, 5, work.data(), out.data()), 5);
    ASSERT_EQ(SNDCHAIN_process(&unit.node, 11, work.data(), out.data() + 5), 11);
    SNDHEAP_free(src);
    for (int k = 0; k <= 8; ++k)
        EXPECT_FLOAT_EQ(out[std::size_t(2 + k)], unit.h[std::abs(k - 4)]) << k;
    EXPECT_FLOAT_EQ(out[11], 0.0f);
}

TEST_F(FxUnitTest, OnePoleSettlesToTheGainAndSeriesMatchTheLibrary) {
    SndOnePoleUnit unit{};
    FXUNIT_onepole(&unit, 1000, 128, 44100);
    const std::vector<float> ones(1, 1.0f);
    const std::vector<float> out = Run(&unit.node, ones, 2048);
    // y = g(1-c) y + g c x settles at g c / (1 - g (1 - c)).
    const double c = 2000.0 / 44100, g = 0.5;
    // With c = 0.04535 and g = 0.5 the level is 0.022676 / 0.522676, about 0.0434.
    EXPECT_NEAR(out.back(), g * c / (1 - g * (1 - c)), 1e-5);
    // The values cover negative input and many turns, 100 being almost sixteen.
    for (const double x : {0.0, 0.3, 1.5, 3.0, 6.0, 7.0, -2.0, 100.0}) {
        EXPECT_NEAR(FX_sin(x), std::sin(x), 1e-12) << x;
        EXPECT_NEAR(FX_cos(x), std::cos(x), 1e-12) << x;
    }
}

} // namespace
