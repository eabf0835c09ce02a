/*
 * Tests animation stored as deltas: each value has a start and two floats that turn a small code
 * into a step, and a frame is the start plus the steps up to it. Records are built by the
 * animwrite helpers, loaded as a bank, sampled through channels and compared with the source
 * curves. Kinds 10 and 11 store every frame, for floats and rotations; 12 and 13 store only keys,
 * with a list of their times. A channel keeps state between samples, so the tests also play it
 * backwards, at random times and with changing masks.
 */
#include "channel_fixture.h"
#include "lib/zqgl/anim/delta.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

// values[frame][value]: smooth curves, different per value.
std::vector<std::vector<float>> Curves(int frames, int count) {
    std::vector<std::vector<float>> v(static_cast<std::size_t>(frames),
                                      std::vector<float>(static_cast<std::size_t>(count)));
    // Value i swings within i + 1 either side of 0 with a phase of its own, so two values mixed up
    // show as a large error.
    for (int f = 0; f < frames; ++f)
        for (int i = 0; i < count; ++i)
            v[std::size_t(f)][std::size_t(i)] = std::sin(0.2f * float(f) + float(i)) * float(i + 1);
    return v;
}

// Unit quaternions turning about changing axes.
std::vector<std::vector<float>> Rotations(int frames, int groups) {
    std::vector<std::vector<float>> v(static_cast<std::size_t>(frames));
    for (int f = 0; f < frames; ++f)
        for (int g = 0; g < groups; ++g) {
            // Half the turning angle; group 1 turns twice as fast as group 0. The axis (0.6, 0.8,
            // 0) has length 1, which makes each group a unit quaternion.
            const float a = 0.05f * float(f * (g + 1));
            const float x = std::sin(a) * 0.6f, y = std::sin(a) * 0.8f;
            for (float c : {x, y, 0.0f, std::cos(a)})
                v[std::size_t(f)].push_back(c);
        }
    return v;
}

} // namespace

TEST_F(Channels, DeltaStreamLayoutAndRestart) {
    // Three values of 4 bits: two bytes a frame, the third code in the low
    // nibble of the second byte.
    RecordSpec raw;
    // The header: the value count 3, low byte first, then the code width 4. Three floats follow
    // for each value: the step at code 0 (0.5), the growth per code (0.25) and the start (0, 10 or
    // 20).
    raw.bytes = {3, 0, 4, 0};
    for (int v = 0; v < 3; ++v)
        for (float f : {0.5f, 0.25f, float(10 * v)}) {
            std::uint8_t b[4];
            std::memcpy(b, &f, 4);
            raw.bytes.insert(raw.bytes.end(), b, b + 4);
        }
    // The low nibble comes first: 0x21 holds codes 1 and 2, and 0xF3 holds 3 with F as padding.
    // The second row is 5, 4, 6. Twelve bits round up to two bytes, so each row starts on a byte.
    raw.bytes.insert(raw.bytes.end(), {0x21, 0xF3, 0x45, 0x06});
    ArenaBytes copy(raw.bytes);
    const DeltaStream s{copy.data()};
    EXPECT_EQ(s.FrameBytes(), 2u);
    EXPECT_EQ(s.Code(0, 0), 1u);
    EXPECT_EQ(s.Code(0, 1), 2u);
    EXPECT_EQ(s.Code(0, 2), 3u);
    EXPECT_EQ(s.Code(1, 2), 6u);
    float v[3] = {99, 99, 99};
    DELTA_Accumulate(s, 0, 3, 1, 0, v, v); // end 0: the initial values
    EXPECT_EQ(v[2], 20);
    // From -1 the sum restarts at the initial values. Frame 2 adds both rows: v[0] = 0 + 0.75 +
    // 1.75 = 2.5 and v[2] = 20 + 1.25 + 2 = 23.25. Row f leads to frame f + 1, as frame 0 is the
    // start itself.
    DELTA_Accumulate(s, 0, 3, -1, 2, v, v);
    EXPECT_FLOAT_EQ(v[0], 0 + (0.5f + 0.25f) + (0.5f + 5 * 0.25f));
    EXPECT_FLOAT_EQ(v[2], 20 + (0.5f + 3 * 0.25f) + (0.5f + 6 * 0.25f));
    // The output is packed: when decoding begins at value 1, w[0] receives value 1 (10 + 0.5 + 0.5
    // = 11) and w[1] value 2. A restart needs no earlier values, so the source may be null.
    float w[3];
    DELTA_Accumulate(s, 0, 3, 2, 2, v, w);        // nothing happens
    DELTA_Accumulate(s, 1, 2, -1, 1, nullptr, w); // values 1 and 2 only
    EXPECT_FLOAT_EQ(w[0], 10 + 0.5f + 2 * 0.25f);
    EXPECT_FLOAT_EQ(w[1], 20 + 0.5f + 3 * 0.25f);
}

TEST_F(Channels, DeltaKindsRoundTripForwardsAndBackwards) {
    const int frames = 24;
    const auto curves = Curves(frames, 5);
    const auto rotations = Rotations(frames, 2);
    std::vector<std::vector<float>> keyed, keyedRotations;
    // Key 0 lies at frame 0 and has no stored time, so six keys go with five times. The keyed
    // streams hold just these frames, and their deltas run from key to key.
    const std::vector<std::uint16_t> times = {3, 7, 8, 15, 23};
    for (int f : {0, 3, 7, 8, 15, 23}) {
        keyed.push_back(curves[std::size_t(f)]);
        keyedRotations.push_back(rotations[std::size_t(f)]);
    }
    for (int width : {4, 8, 16}) {
        // A 4-bit code has 16 levels and a 16-bit code 65536, so the allowed error shrinks as the
        // width grows.
        const float tolerance = width == 4 ? 0.5f : width == 8 ? 0.02f : 0.0005f;
        const std::vector<std::uint16_t> floatTargets = {1, 3, 5, 7, 9};
        const std::vector<std::uint16_t> quatTargets = {16, 28};
        // Records refer to each other by position in this list: 0 to 3 are the channels, 4 to 7
        // the streams and 8 the key times. A record inserted before the end shifts those numbers.
        const AnimationBank* bank =
            Load({animwrite::DeltaRecord(10, 4, frames, floatTargets),
                  animwrite::DeltaRecord(11, 5, frames, quatTargets),
                  animwrite::KeyedDeltaRecord(12, 6, 8, 6, floatTargets),
                  animwrite::KeyedDeltaRecord(13, 7, 8, 6, quatTargets),
                  animwrite::DeltaStream(curves, width), animwrite::DeltaStream(rotations, width),
                  animwrite::DeltaStream(keyed, width),
                  animwrite::DeltaStream(keyedRotations, width), animwrite::KeyTimes(times)},
                 4);
        // A target is the float offset in the output where a group begins. For rotations, value 5
        // is component 1 of group 1 and lands at 28 + 1 = 29; for floats each value has its own
        // target.
        struct {
            int record;
            const std::vector<std::vector<float>>* expect;
            const std::vector<std::uint16_t>* targets;
            int group;
        } kinds[] = {{0, &curves, &floatTargets, 1},
                     {1, &rotations, &quatTargets, 4},
                     {2, &curves, &floatTargets, 1},
                     {3, &rotations, &quatTargets, 4}};
        for (const auto& k : kinds) {
            Channel* c = Make(bank, k.record);
            ASSERT_NE(c, nullptr) << k.record;
            float length = 0;
            EXPECT_TRUE(c->GetNumFrames(&length));
            // Holds for the keyed kinds too, where the length is the last key time plus one: 23 +
            // 1.
            EXPECT_EQ(length, frames);
            const bool keyedKind = k.record >= 2;
            // One channel plays up and then down, so on the way back each frame asked for lies
            // before the one decoded last, and stepping on from that one can't reach it.
            std::vector<int> order;
            for (int f = 0; f < frames; ++f)
                order.push_back(f);
            for (int f = frames - 1; f >= 0; --f)
                order.push_back(f);
            for (int f : order) {
                // Between keys the result is a blend and needn't match the curve, so only key
                // frames are compared. Frame 0 is a key that isn't in times, hence the last test.
                if (keyedKind && std::find(times.begin(), times.end(), f) == times.end() && f)
                    continue;
                float out[40] = {};
                EXPECT_TRUE(c->Sample(0, float(f), out));
                const auto& want = (*k.expect)[std::size_t(f)];
                for (std::size_t i = 0; i < want.size(); ++i)
                    EXPECT_NEAR(
                        out[(*k.targets)[i / std::size_t(k.group)] + i % std::size_t(k.group)],
                        want[i], tolerance)
                        << "kind " << c->Kind() << " width " << width << " frame " << f;
            }
            // Between keys 3 (at 8) and 4 (at 15) of the keyed kinds: a blend.
            float out[40] = {};
            // 11.5 is halfway for both sorts: between frames 11 and 12, and between keys 8 and 15,
            // as 3.5 / 7 = 0.5. So one formula serves, with other end points.
            EXPECT_TRUE(c->Sample(0, 11.5f, out));
            if (k.group == 1) {
                const float a = keyedKind ? curves[8][2] : curves[11][2];
                const float b = keyedKind ? curves[15][2] : curves[12][2];
                EXPECT_NEAR(out[5], a + (b - a) * 0.5f, 2 * tolerance) << c->Kind();
            } else {
                const float norm = std::sqrt(out[16] * out[16] + out[17] * out[17] +
                                             out[18] * out[18] + out[19] * out[19]);
                // The keyed rotations must come out at unit length; the per-frame ones are allowed
                // the error of the codes.
                EXPECT_NEAR(norm, 1, keyedKind ? 1e-5 : 0.1) << c->Kind();
            }
        }
    }
}

TEST_F(Channels, DeltaKindsGiveFreshBitsWhateverCameBefore) {
    const int frames = 40;
    const std::vector<std::uint16_t> times = {5, 9, 20, 39};
    std::vector<std::vector<float>> keyed;
    const auto curves = Curves(frames, 8);
    for (int f : {0, 5, 9, 20, 39})
        keyed.push_back(curves[std::size_t(f)]);
    // Eight floats, or two rotations starting at 0 and 12. The curves aren't unit quaternions,
    // which doesn't matter here, as only equal bits are checked.
    const std::vector<std::uint16_t> targets = {0, 1, 2, 3, 12, 13, 14, 15};
    const AnimationBank* bank =
        Load({animwrite::DeltaRecord(10, 4, frames, targets),
              animwrite::DeltaRecord(11, 5, frames, {0, 12}),
              animwrite::KeyedDeltaRecord(12, 6, 8, 5, targets),
              animwrite::KeyedDeltaRecord(13, 7, 8, 5, {0, 12}), animwrite::DeltaStream(curves, 8),
              animwrite::DeltaStream(curves, 16), animwrite::DeltaStream(keyed, 8),
              animwrite::DeltaStream(keyed, 4), animwrite::KeyTimes(times)},
             4);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> time(-3, 45);
    for (int record = 0; record < 4; ++record) {
        Channel* played = Make(bank, record);
        for (int i = 0; i < 200; ++i) {
            // Two draws in three are whole frames and the third usually falls between frames. The
            // range runs past both ends of the 40 frames, so times before the start and after the
            // end are covered.
            const float t = i % 3 ? std::floor(time(random)) : time(random);
            float a[16], b[16];
            // The whole arrays are compared, including floats that no target writes, so both must
            // start out equal.
            std::memset(a, 0, sizeof a);
            std::memset(b, 0, sizeof b);
            played->Sample(0, t, a);
            // A new channel has no history. The played one must add up its steps to the very same
            // floats, so a shortcut that sums in another order, and rounds differently, fails
            // here.
            Channel* fresh = Make(bank, record);
            fresh->Sample(0, t, b);
            Drop(fresh);
            EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << "kind " << played->Kind() << " t " << t;
        }
    }
}

TEST_F(Channels, DeltaSelectionIsFixedByTheFirstMask) {
    const int frames = 10;
    const auto curves = Curves(frames, 4);
    // Targets 0, 12 and 24 with 25 belong to bones 0, 1 and 2, at 12 floats a bone.
    const AnimationBank* bank = Load({animwrite::DeltaRecord(10, 1, frames, {0, 12, 24, 25}),
                                      animwrite::DeltaStream(curves, 16)},
                                     1);
    Channel* c = Make(bank, 0);
    BoneMask bone1{}, bone2{};
    bone1.Set(1, true);
    bone2.Set(2, true);
    float out[32] = {};
    EXPECT_TRUE(c->SampleMasked(3, out, &bone1));
    EXPECT_NEAR(out[12], curves[3][1], 1e-3);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[24], 0);
    // Cleared so that what is read next comes from the second call and not from the first.
    std::memset(out, 0, sizeof out);
    EXPECT_TRUE(c->SampleMasked(5, out, &bone2)); // still bone 1's components
    EXPECT_NEAR(out[12], curves[5][1], 1e-3);
    EXPECT_EQ(out[24], 0);
    // Unmasked after masked decodes: every value right, not only the selection.
    EXPECT_TRUE(c->Sample(0, 6, out));
    // The masked calls left values 0, 2 and 3 behind, so the unmasked call has to bring all four
    // to frame 6, not just step the selected one on from frame 5.
    const int at[] = {0, 12, 24, 25};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(out[at[i]], curves[6][std::size_t(i)], 1e-3) << i;
}

TEST_F(Channels, DamagedDeltaRecordsAreRefused) {
    const auto curves = Curves(6, 4);
    auto stream = animwrite::DeltaStream(curves, 8);
    auto badWidth = stream;
    badWidth.bytes[2] = 5;
    auto tooMany = stream;
    // The count is stored low byte first, so 0x00, 0x04 reads as 0x0400.
    tooMany.bytes[0] = 0x00;
    tooMany.bytes[1] = 0x04; // 1024 values
    // Each case breaks one rule: the frames must lie within the stream, a keyed record needs more
    // than one key, times must rise strictly (4, 4 fails) and start above 0, where key 0 already
    // lies, and rotations need values in fours.
    struct {
        const char* what;
        std::vector<RecordSpec> records;
    } damaged[] = {
        {"width 5", {animwrite::DeltaRecord(10, 1, 6, {0, 1, 2, 3}), badWidth}},
        {"frames past the stream", {animwrite::DeltaRecord(10, 1, 6000, {0, 1, 2, 3}), stream}},
        {"no frames", {animwrite::DeltaRecord(10, 1, 0, {0, 1, 2, 3}), stream}},
        {"1024 values", {animwrite::DeltaRecord(10, 1, 1, {0, 1, 2, 3}), tooMany}},
        {"one key",
         {animwrite::KeyedDeltaRecord(12, 1, 2, 1, {0, 1, 2, 3}), stream, animwrite::KeyTimes({})}},
        {"times not ascending",
         {animwrite::KeyedDeltaRecord(12, 1, 2, 3, {0, 1, 2, 3}), stream,
          animwrite::KeyTimes({4, 4})}},
        {"first time 0",
         {animwrite::KeyedDeltaRecord(12, 1, 2, 3, {0, 1, 2, 3}), stream,
          animwrite::KeyTimes({0, 4})}},
        {"odd values for rotations",
         {animwrite::DeltaRecord(11, 1, 6, {0}), animwrite::DeltaStream(Curves(6, 3), 8)}},
    };
    for (const auto& d : damaged) {
        // Without this, the message from an earlier case would satisfy the check below.
        ClearPrinted();
        const AnimationBank* bank = Load(d.records, 1);
        EXPECT_EQ(GetMemoryManager()->CreateChannel(bank->records.get()[0].get()), nullptr)
            << d.what;
        EXPECT_NE(Printed().find("refused"), std::string::npos) << d.what;
    }
    // Keyed length: times (10, 20) give 21.
    Channel* c = Make(Load({animwrite::KeyedDeltaRecord(12, 1, 2, 3, {0, 1, 2, 3}), stream,
                            animwrite::KeyTimes({10, 20})},
                           1),
                      0);
    ASSERT_NE(c, nullptr);
    // The same stream that was refused above with bad times loads with good ones. Its three keys
    // lie at 0, 10 and 20.
    float length = 0;
    EXPECT_TRUE(c->GetNumFrames(&length));
    EXPECT_EQ(length, 21);
}
