/*
 * Plays one impulse through an effect graph and compares the captured speaker output with the
 * filter's impulse response. Graph data is built in memory and installed with SND_seteffectdata
 * before the sound starts. The source feeds one speaker directly, so the other carries the effect
 * alone and the two can be separated. A second test passes malformed graph data and checks that it
 * is refused and leaves no graph behind.
 */
#include "lib/sound/fx.h"

#include "lib/sound/mix.h"
#include "lib/sound/sndheap.h"
#include "sndwrite/sndwrite.h"
#include "support/sound_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using sndwrite::Bytes;
using sndwrite::FxFile;
using sndwrite::FxLayout;
using sndwrite::FxUnitRecord;

// A source that plays one impulse of 10000 at frame 600 (after the voice's
// gain ramps), silence otherwise.
struct Impulse {
    // Must stay the first member, because impulseProcess casts the node pointer back to the whole
    // Impulse.
    SndChainNode node;
    int at;
};

int impulseProcess(SndChainNode* node, int n, float*, float* out, int) {
    auto* s = reinterpret_cast<Impulse*>(node);
    std::fill(out, out + n, 0.0f);
    // The frame is found by position, so the split into pulls does not matter: a pull of 441 that
    // starts at 441 covers 441 to 881 and writes index 159.
    if (s->at <= 600 && 600 < s->at + n)
        out[600 - s->at] = 10000.0f;
    s->at += n;
    return n;
}

// Input -> all-pass delay of 50 ms (coefficient c) on the mono layout.
Bytes MonoAllpass(int coefficient) {
    FxLayout mono;
    mono.units = {FxUnitRecord(0, 0), FxUnitRecord(7, 1, {{2, coefficient}, {4, 50}})};
    mono.links = {{0, 1, 1, 1}};
    return FxFile(11, {mono});
}

struct FxTest : SoundLibraryTest {
    void SetUp() override {
        SoundLibraryTest::SetUp();
        ASSERT_TRUE(start(1));
        // The delays expected below and the left/right split of the capture hold for 44100 Hz
        // stereo, so another mix format stops the test here.
        ASSERT_EQ(MIX_state().rate, 44100u);
        ASSERT_EQ(MIX_state().channels, 2);
    }

    // Sends an impulse (direct sound on the left speaker only) and captures
    // `frames` of output; the left and right channels.
    void Capture(int frames, std::vector<int>* left, std::vector<int>* right) {
        auto* src = static_cast<Impulse*>(SNDHEAP_alloc(sizeof(Impulse)));
        *src = Impulse{};
        src->node.process = impulseProcess;
        src->node.order = SNDKEY_SOURCE;
        play(0, &src->node, {1.0f, 0.0f});
        SND_lock();
        MIX_setsend(0, 1.0f);
        SND_unlock();
        tick(0);
        for (int done = 0; done < frames; done += 441)
            tick(441);
        const std::vector<std::int16_t> all = null_.captured_samples();
        for (std::size_t k = 0; k + 1 < all.size(); k += 2) {
            left->push_back(all[k]);
            right->push_back(all[k + 1]);
        }
    }
};

TEST_F(FxTest, AMonoAllpassReachesBothSpeakersAtItsDelays) {
    const Bytes fx = MonoAllpass(127); // g = 0.5
    ASSERT_EQ(SND_seteffectdata(0x10, 127, 1, fx.data(), int(fx.size())), 0);
    EXPECT_TRUE(FX_on());
    EXPECT_EQ(FX_unitcount(), 2);
    std::vector<int> left, right;
    Capture(8000, &left, &right);
    std::size_t t0 = 0;
    while (t0 < left.size() && left[t0] == 0 && right[t0] == 0)
        ++t0;
    // The last echo checked must lie inside the capture. 50 ms is 2205 samples, which the 16 x 137
    // delay shortens to 2192, so two trips take 4384.
    ASSERT_LT(t0 + 2 * 2192, left.size());
    // One speaker has the direct sound as well; the other only the effect.
    const bool leftDirect = std::abs(left[t0]) > std::abs(right[t0]);
    const std::vector<int>& effect = leftDirect ? right : left;
    const std::vector<int>& direct = leftDirect ? left : right;
    // Both speakers carry the same effect signal, so the difference is the direct impulse alone.
    // With a at 10000 the effect should read about -5000, 7500 and 3750.
    const int a = direct[t0] - effect[t0];
    ASSERT_NEAR(a, 10000, 300);
    // The all-pass gives -g, then 1 - g^2 after 16 x 137 samples, then g (1 - g^2).
    const double g = 0.5;
    EXPECT_NEAR(effect[t0], -g * a, 2);
    EXPECT_NEAR(effect[t0 + 2192], (1 - g * g) * a, 2);
    EXPECT_NEAR(effect[t0 + 2 * 2192], g * (1 - g * g) * a, 2);
    EXPECT_EQ(effect[t0 + 2191], 0);
    EXPECT_EQ(direct[t0 + 2192], effect[t0 + 2192]) << "fanned out from the mono layout";
}

TEST_F(FxTest, RefusedDataBuildsNothing) {
    FxLayout ok;
    ok.units = {FxUnitRecord(0, 0), FxUnitRecord(6, 1, {{2, 256}})};
    ok.links = {{0, 1, 1, 1}};
    Bytes shortData = FxFile(11, {ok});
    shortData.resize(40);
    // badKind, badIndex, badLink and badRoute are copies of the good layout with one thing
    // changed, so a refusal can be traced to that change.
    FxLayout badKind = ok;
    badKind.units[1][0] = 10;
    FxLayout badIndex = ok;
    badIndex.links = {{0, 2, 1, 1}};
    FxLayout badLink = ok;
    badLink.links = {{0, 1, 3, 1}};
    FxLayout badRoute = ok;
    badRoute.units[1][1] = 2; // the mono layout has one speaker
    FxLayout hugeDelay;
    hugeDelay.units = {FxUnitRecord(0, 0), FxUnitRecord(7, 1, {{2, 10}, {4, 65535}})};
    hugeDelay.links = {{0, 1, 1, 1}};
    FxLayout loop = ok; // gain -> mixer -> gain
    loop.units.push_back(FxUnitRecord(8, 0));
    // Unit 2 is fed by the input and by unit 1, which it feeds itself, so no processing order can
    // satisfy the links.
    loop.links = {{0, 2, 1, 1}, {2, 1, 1, 1}, {1, 2, 1, 2}};
    Bytes cut = FxFile(11, {ok});
    cut.resize(cut.size() - 1);
    const struct {
        const char* name;
        Bytes data;
    } cases[] = {{"short", shortData},
                 {"kind 10", FxFile(11, {badKind})},
                 {"index", FxFile(11, {badIndex})},
                 {"link 3", FxFile(11, {badLink})},
                 {"routing", FxFile(11, {badRoute})},
                 {"huge delay", FxFile(11, {hugeDelay})},
                 {"loop", FxFile(11, {loop})},
                 {"cut", cut}};
    const Bytes good = FxFile(11, {ok});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A valid graph is installed before each bad one, so FX_on turning false shows that the
        // refused call also removed the graph in place.
        ASSERT_EQ(SND_seteffectdata(0x10, 100, 1, good.data(), int(good.size())), 0);
        ASSERT_TRUE(FX_on());
        EXPECT_EQ(SND_seteffectdata(0x10, 100, 1, c.data.data(), int(c.data.size())),
                  SND_ERR_BADARG);
        EXPECT_FALSE(FX_on());
        EXPECT_EQ(FX_unitcount(), 0);
    }
    // Type 0 removes the graph and silences the sends.
    ASSERT_EQ(SND_seteffectdata(0x10, 100, 1, good.data(), int(good.size())), 0);
    ASSERT_EQ(SND_seteffectdata(0x10, 100, 0, nullptr, 0), 0);
    EXPECT_FALSE(FX_on());
    EXPECT_EQ(SND_effectlevel(0), 0);
    // With no graph the level can still be set, and a level set at index 0 reads back at index 1
    // too.
    ASSERT_EQ(SND_seteffectlevel(0, 90), 0);
    EXPECT_EQ(SND_effectlevel(0), 90);
    EXPECT_EQ(SND_effectlevel(1), 90);
}

} // namespace
